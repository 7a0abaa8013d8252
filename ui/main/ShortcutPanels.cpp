// The third shortcut panel's buttons.
#include "ui/main/ShortcutPanels.h"

#include <algorithm>
#include <cstdint>

#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickToolBar.h"
#include "gui/controls/CommonDialog.h"
#include "platform/KeyboardState.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinTypes.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

namespace {

// The modifier buttons' tags select their keys: 500 Ctrl, 501 Alt, 502 Shift.
constexpr int32_t kCtrlKeyBtnTag = 500;
constexpr uint32_t kModifierKeys[3] = {VK_CONTROL, VK_MENU, VK_SHIFT};
constexpr int32_t kBtnMargin = 3, kBtnWidth = 40;
// The application commands the clipboard buttons send.
constexpr uint32_t kAppCommandCut = 37, kAppCommandCopy = 36, kAppCommandPaste = 38;

const char* const kModifierBtnNames[3] = {"CtrlKeyBtn", "AltKeyBtn", "ShiftKeyBtn"};

struct TShortcutPanel3 {
  // Flips the key's down bit in the thread's key state: the next key or click sees the
  // modifier latched, or released.
  void CtrlKeyBtnClick(TObject* sender) {
    auto* btn = dynamic_cast<TQuickBtn*>(sender);
    if (!btn || btn->Tag < kCtrlKeyBtnTag || btn->Tag > kCtrlKeyBtnTag + 2) return;
    uint8_t state[256];
    GetKeyboardState(state);
    state[kModifierKeys[btn->Tag - kCtrlKeyBtnTag]] ^= 0x80;
    SetKeyboardState(state);
    UpdateModifierButtons();
  }
  void ClipboardBtnClick(TObject* sender) {
    auto* btn = dynamic_cast<TControl*>(sender);
    HWND focus = GetFocus();
    if (!btn || !focus) return;
    SendMessage(focus, WM_APPCOMMAND, uintptr_t(focus), intptr_t(btn->Tag - 600) << 16);
  }
  void AddBtnClick(TObject* sender) {
    auto* btn = dynamic_cast<TControl*>(sender);
    if (!btn || !MainForm || !MainForm->MainMenu || !MainForm->AddMenu) return;
    // The page's states as the menu bar's opening sets them.
    MainForm->MainMenuPopup(MainForm->MainMenu);
    const TPoint at = btn->ClientToScreen({0, btn->Height()});
    MainForm->MainMenu->PopupAt(at.X, at.Y, MainForm->AddMenu, btn);
  }
};

TShortcutPanel3 gPanel3;

}  // namespace

void UpdateModifierButtons() {
  if (!MainForm) return;
  for (int32_t i = 0; i < 3; ++i) {
    auto* btn = dynamic_cast<TQuickBtn*>(MainForm->FindComponent(kModifierBtnNames[i]));
    if (btn && btn->Visible()) btn->SetDown(GetKeyState(kModifierKeys[i]) < 0);
  }
}

void MakeShortcutPanel3Buttons(TTarlomixMainForm& form) {
  TQuickToolBar* bar = form.ShortcutToolBar3;
  if (!bar) return;
  int32_t x = bar->HandleSize + kBtnMargin;
  for (int32_t i = 0; i < bar->ControlCount(); ++i)
    x = std::max(x, bar->Controls(i)->Left() + bar->Controls(i)->Width() + kBtnMargin);
  auto make = [&](const char* name, const char* caption, const char* hint, intptr_t tag, const TNotifyEvent& click) {
    auto* btn = new TQuickBtn(&form);
    btn->SetName(name);
    StyleDialogButton(btn);
    btn->SetCaption(caption);
    btn->SetHint(hint);
    btn->Tag = tag;
    const int32_t width = CaptionFitWidth(btn, kBtnWidth);
    btn->SetBounds(x, kBtnMargin, width, bar->Height() - 2 * kBtnMargin);
    btn->SetParent(bar);
    btn->OnClick = click;
    x += width + kBtnMargin;
    if (bar->Width() < x) bar->SetWidth(x);
    return btn;
  };
  const TNotifyEvent modifier = MakeNotify<&TShortcutPanel3::CtrlKeyBtnClick>(&gPanel3);
  const char* const captions[3] = {"Ctrl", "Alt", "Shift"};
  const char* const hints[3] = {"Ctrl key", "Alt key", "Shift key"};
  for (int32_t i = 0; i < 3; ++i)
    make(kModifierBtnNames[i], captions[i], hints[i], kCtrlKeyBtnTag + i, modifier)->SetStayDown(true);
  // The clipboard buttons' tags are 600 + their application command.
  const TNotifyEvent clip = MakeNotify<&TShortcutPanel3::ClipboardBtnClick>(&gPanel3);
  make("CutBtn", "Cut", "Cut", 600 + kAppCommandCut, clip);
  make("CopyBtn", "Copy", "Copy", 600 + kAppCommandCopy, clip);
  make("PasteBtn", "Paste", "Paste", 600 + kAppCommandPaste, clip);
  make("AddBtn", "Add", "Add", 700, MakeNotify<&TShortcutPanel3::AddBtnClick>(&gPanel3));
}

}  // namespace kw
