// The browser's caption bar: its text, the current pane's button that opens the pane menu,
// and the wheel over it stepping through the ten panes.
#include <algorithm>
#include <cmath>
#include <string>

#include "gui/base/DispMetrics.h"
#include "gui/base/NewCaption.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/controls/CommonDialog.h"
#include "gui/vcl/Menus.h"
#include "ui/browser/SampleListForm.h"

namespace kw {

namespace {
float Scale() { return MainDispMetrics ? MainDispMetrics->Scale : 1.0f; }

// The docked browser's bar: it neither moves nor maximizes the main window it stands in.
class TSBCaption : public TNewCaption {
 public:
  using TNewCaption::TNewCaption;

 protected:
  void DblClick() override {}
};
}  // namespace

void TSampleListForm::MakeCaptionBar() {
  NewCaption = new TSBCaption(this);
  NewCaption->SetName("NewCaption");
  NewCaption->EasyMove = false;
  NewCaption->SetStyle(TNewCaptionStyle::CS_Sober);
  NewCaption->SetAlign(TAlign::alTop);
  NewCaption->SetHeight(int32_t(std::floor(23 * Scale())));
  NewCaption->SetParent(this);
  NewCaption->OnMouseWheel = MakeEvent<&TSampleListForm::NewCaptionMouseWheel>(this);
  NewCaption->OnResize = MakeNotify<&TSampleListForm::NewCaptionResize>(this);
  SBPresetBtn = new TQuickBtn(this);
  SBPresetBtn->SetName("SBPresetBtn");
  SBPresetBtn->SetHint("|Current snapshot");
  StyleDialogButton(SBPresetBtn);
  SBPresetBtn->SetColor(TColor(kBrowserPaneColor));
  SBPresetBtn->SetParent(NewCaption);
  SBPresetBtn->OnClick = MakeNotify<&TSampleListForm::SBPresetBtnClick>(this);
  SBPresetsMenu = new TQuickPopupMenu(this);
  SBPresetsMenu->SetName("SBPresetsMenu");
  SBPresetsMenu->OnPopup = MakeNotify<&TSampleListForm::SBPresetsMenuPopup>(this);
  AddPaneItems(SBPresetsMenu->Items(), fPaneItems, SBFrozenMenu);
  SBFrozenMenu->SetName("SBFrozenMenu");
  MakeCaptionTools();
  UpdateCaption();
}

void TSampleListForm::AddPaneItems(TMenuItem* parent, std::array<TMenuItem*, kBrowserPanes>& items, TMenuItem*& frozen) {
  for (int32_t i = 0; i < kBrowserPanes; ++i) {
    TMenuItem* item = AddQuickMenuItem(parent, -1, PaneCaption(i), MakeNotify<&TSampleListForm::SBSnap1MenuClick>(this));
    item->Tag = i;
    // Keys 1..9 and 0 choose the panes while the tree has the keys (SBTreeKeyDown).
    item->SecondaryText = std::to_string((i + 1) % 10);
    items[size_t(i)] = item;
  }
  AddQuickMenuItem(parent, -1, "-", TNotifyEvent());
  frozen = AddQuickMenuItem(parent, -1, "&Frozen", MakeNotify<&TSampleListForm::SBFrozenMenuClick>(this));
}

void TSampleListForm::ShowPaneChecks(const std::array<TMenuItem*, kBrowserPanes>& items, TMenuItem* frozen) {
  for (int32_t i = 0; i < kBrowserPanes; ++i) {
    TMenuItem* item = items[size_t(i)];
    std::string caption = PaneCaption(i);
    if (Panes[size_t(i)].Frozen) caption += " (frozen)";
    item->SetCaption(caption);
    item->SetDefault(i == CurrentPane);
    item->SetChecked(i == CurrentPane);
  }
  frozen->SetChecked(Panes[size_t(CurrentPane)].Frozen);
}

void TSampleListForm::NewCaptionMouseWheel(TObject*, TShiftState, int32_t delta, TPoint, bool& handled) {
  // Up the previous pane, down the next, round all ten.
  SelectPane((CurrentPane + (delta > 0 ? kBrowserPanes - 1 : 1)) % kBrowserPanes);
  handled = true;
}

void TSampleListForm::NewCaptionResize(TObject*) { UpdateCaption(); }

void TSampleListForm::SBPresetBtnClick(TObject*) {
  const TPoint p = SBPresetBtn->ClientToScreen({0, SBPresetBtn->Height()});
  SBPresetsMenu->Popup(p.X, p.Y);
}

void TSampleListForm::SBSnap1MenuClick(TObject* sender) { SelectPane(static_cast<TMenuItem*>(sender)->Tag); }

void TSampleListForm::SBFrozenMenuClick(TObject*) {
  SetPaneFrozen(!Panes[size_t(CurrentPane)].Frozen);
  UpdateCaption();
}

void TSampleListForm::SBPresetsMenuPopup(TObject*) { ShowPaneChecks(fPaneItems, SBFrozenMenu); }

void TSampleListForm::UpdateCaption() {
  if (!NewCaption) return;
  NewCaption->SetCaption("Browser -");
  SBPresetBtn->SetCaption(PaneCaption(CurrentPane));
  const float s = Scale();
  const int32_t gap = int32_t(2 * s);
  const int32_t height = NewCaption->Height() - 2 * gap;
  const int32_t width = CaptionFitWidth(SBPresetBtn, int32_t(40 * s));
  // The button follows the text, moving left over it when the bar is narrow; a text with
  // less than 24 pixels left is dropped.
  int32_t left = NewCaption->GetTextWidth() + int32_t(4 * s);
  const int32_t right = CaptionToolsLeft() - gap;
  if (left + width > right) left = std::max(right - width, NewCaption->TextLeft());
  if (left - NewCaption->TextLeft() < int32_t(24 * s)) {
    NewCaption->SetCaption("");
    left = NewCaption->TextLeft();
  }
  SBPresetBtn->SetBounds(left, gap, std::min(width, std::max(right - left, 1)), height);
}

}  // namespace kw
