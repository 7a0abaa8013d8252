/*
 * Builds the value commands of a selector's menu and carries them out. Each item's event pairs a
 * plain function with the control's raw pointer, so the control must outlive the items. Copying
 * and the type-in prompt start from NormValue, while pasted and typed numbers both pass through
 * ApplyValueMenuNorm.
 */
#include "gui/controls/SelectorValueMenu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "audio/WAVFiles.h"
#include "core/UserQuestions.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/controls/Selector.h"

namespace kw {
namespace {

constexpr int32_t kValueMenuItemCount = 4;

// A number that is not finite is ignored; others are held to the range before they are set.
void ApplyValueMenuNorm(TCustomSelector* control, double x) {
  if (!std::isfinite(x)) return;
  control->SetNormValue(std::clamp(x, 0.0, 1.0));
  // SetNormValue stores without notifying, so the change event is raised here by hand, even when
  // the value came out the same.
  if (control->OnChange) control->OnChange(control);
}

void ValueMenuReset(void* data, TObject*) { static_cast<TCustomSelector*>(data)->ResetToDefault(); }

void ValueMenuCopy(void* data, TObject*) { CopyValueToClipboard(static_cast<TCustomSelector*>(data)->NormValue()); }

void ValueMenuPaste(void* data, TObject*) {
  double x = 0;
  if (GetClipboardValue(x)) ApplyValueMenuNorm(static_cast<TCustomSelector*>(data), x);
}

void ValueMenuTypeIn(void* data, TObject*) {
  auto* control = static_cast<TCustomSelector*>(data);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", control->NormValue());
  std::string text = buf;
  // A cancelled dialog leaves the text as passed: the current value is applied again.
  EditText("Value", text);
  double x = 0;
  if (ParseValueText(text, x)) ApplyValueMenuNorm(control, x);
}

TNotifyEvent ValueMenuEvent(void (*code)(void*, TObject*), TCustomSelector* control) { return {code, control}; }

}  // namespace

std::string PasteValueCaption(bool& found) {
  // A text that is no finite number is nothing to paste.
  double x = 0;
  // The same finite test that applying uses, so the item is not enabled for a number that pasting
  // would ignore.
  found = GetClipboardValue(x) && std::isfinite(x);
  std::string caption = "&Paste value";
  // 0.376 shows as 38%, and 1.7 as 100%.
  if (found) caption += " (" + std::to_string(int64_t(std::lround(std::clamp(x, 0.0, 1.0) * 100))) + "%)";
  return caption;
}

void AddValueMenuItems(TCustomSelector* control, TQuickPopupMenu* menu, int32_t index) {
  TMenuItem* items = menu->Items();
  index = std::clamp(index, 0, items->Count());
  // Items are removed by position alone, so index must be the end of the menu or the place of the
  // earlier value items. With 6 items and index 2 four go; with index 6 none.
  const int32_t stale = std::min(items->Count() - index, kValueMenuItemCount);
  for (int32_t i = 0; i < stale; ++i) items->Delete(index);

  AddQuickMenuItem(items, index, "&Reset", ValueMenuEvent(&ValueMenuReset, control));
  AddQuickMenuItem(items, index + 1, "&Copy value", ValueMenuEvent(&ValueMenuCopy, control));
  bool found = false;
  const std::string caption = PasteValueCaption(found);
  TQuickMenuItem* paste = AddQuickMenuItem(items, index + 2, caption, ValueMenuEvent(&ValueMenuPaste, control));
  paste->SetEnabled(found);
  AddQuickMenuItem(items, index + 3, "&Type in value...", ValueMenuEvent(&ValueMenuTypeIn, control));
}

}  // namespace kw
