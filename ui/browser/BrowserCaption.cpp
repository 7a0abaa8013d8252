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
#include "gui/base/SysBtn.h"
#include "gui/controls/CommonDialog.h"
#include "gui/vcl/Menus.h"
#include "core/UserQuestions.h"
#include "gui/controls/NameEditForm.h"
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
  // The dialog buttons' light text does not read on the pane's bright colour: dark text does.
  SBPresetBtn->QuickFont().SetColor(TColor(kBrowserPaneTextColour));
  SBPresetBtn->SetParent(NewCaption);
  SBPresetBtn->OnClick = MakeNotify<&TSampleListForm::SBPresetBtnClick>(this);
  SBPresetBtn->OnMouseDown = MakeEvent<&TSampleListForm::SBPresetBtnMouseDown>(this);
  SBPresetsMenu = new TQuickPopupMenu(this);
  SBPresetsMenu->SetName("SBPresetsMenu");
  SBPresetsMenu->OnPopup = MakeNotify<&TSampleListForm::SBPresetsMenuPopup>(this);
  AddPaneItems(SBPresetsMenu->Items(), fPaneItems, SBRenameMenu, SBFrozenMenu);
  SBFrozenMenu->SetName("SBFrozenMenu");
  SBRenameMenu->SetName("SBRenameMenu");
  MakeCaptionTools();
  UpdateCaption();
}

void TSampleListForm::AddPaneItems(TMenuItem* parent, std::array<TMenuItem*, kBrowserPanes>& items, TMenuItem*& rename,
                                   TMenuItem*& frozen) {
  for (int32_t i = 0; i < kBrowserPanes; ++i) {
    TMenuItem* item = AddQuickMenuItem(parent, -1, PaneCaption(i), MakeNotify<&TSampleListForm::SBSnap1MenuClick>(this));
    item->Tag = i;
    // Keys 1..9 and 0 choose the panes while the tree has the keys (SBTreeKeyDown).
    item->SecondaryText = std::to_string((i + 1) % 10);
    items[size_t(i)] = item;
  }
  AddQuickMenuItem(parent, -1, "-", TNotifyEvent());
  rename = AddQuickMenuItem(parent, -1, "&Rename / color...", MakeNotify<&TSampleListForm::SBRenameMenuClick>(this));
  frozen = AddQuickMenuItem(parent, -1, "&Frozen", MakeNotify<&TSampleListForm::SBFrozenMenuClick>(this));
}

void TSampleListForm::ShowPaneChecks(const std::array<TMenuItem*, kBrowserPanes>& items, TMenuItem* rename,
                                     TMenuItem* frozen) {
  for (int32_t i = 0; i < kBrowserPanes; ++i) {
    TMenuItem* item = items[size_t(i)];
    std::string caption = PaneCaption(i);
    if (Panes[size_t(i)].Frozen) caption += " (frozen)";
    item->SetCaption(caption);
    item->SetDefault(i == CurrentPane);
    // The icon column shows the pane's icon; a frozen pane without one shows the lock.
    const TBrowserState& pane = Panes[size_t(i)];
    const uint32_t icon = pane.Icon != 0 ? 0xF400u + uint32_t(pane.Icon) : pane.Frozen ? 0xE5BCu : 0xFFFFu;
    item->SetImageIndex(int32_t((icon << 16) | 0xFFFFu));
    item->SetChecked(i == CurrentPane);
  }
  frozen->SetChecked(Panes[size_t(CurrentPane)].Frozen);
  // "Auto" follows the focused window and keeps its own name.
  rename->SetEnabled(CurrentPane != kBrowserAutoPane);
}

void TSampleListForm::NewCaptionMouseWheel(TObject*, TShiftState, int32_t delta, TPoint, bool& handled) {
  // Up the previous pane, down the next, round all ten.
  SelectPane((CurrentPane + (delta > 0 ? kBrowserPanes - 1 : 1)) % kBrowserPanes);
  handled = true;
}

void TSampleListForm::NewCaptionResize(TObject*) { UpdateCaption(); }

void TSampleListForm::SBPresetBtnClick(TObject*) {
  // The menu opens left of the press and a little above it, its first items beside the pointer.
  const TPoint p = SBPresetBtn->ClientToScreen(fPresetPress);
  SBPresetsMenu->Popup(p.X - int32_t(40 * Scale()), p.Y - SBPresetBtn->Height() / 8);
}

void TSampleListForm::SBPresetBtnMouseDown(TObject*, TMouseButton button, TShiftState, int32_t x, int32_t y) {
  // The right or middle button names the current pane at the click.
  if (button == TMouseButton::mbLeft) {
    fPresetPress = {x, y};
    return;
  }
  const TPoint at = SBPresetBtn->ClientToScreen({x, y});
  EditPaneNameColor(CurrentPane, &at);
}

void TSampleListForm::SBRenameMenuClick(TObject*) { EditPaneNameColor(CurrentPane, nullptr); }

bool TSampleListForm::EditPaneNameColor(int32_t index, const TPoint* at) {
  // The Auto pane keeps its name, whichever way the rename is asked for.
  if (index < 0 || index >= kBrowserPanes || index == kBrowserAutoPane) return false;
  TBrowserState& pane = Panes[size_t(index)];
  std::string name = pane.Name;
  uint32_t colour = pane.Color;
  int32_t icon = pane.Icon;
  bool ok = false;
  {
    // A pane's colour tints a button, so the palette offers its lighter range meanwhile.
    struct TLighterPalette {
      double SatLow = NamePaletteSatLow, SatHigh = NamePaletteSatHigh, LightHigh = NamePaletteLightHigh;
      TLighterPalette() {
        NamePaletteSatLow = 0.6;
        NamePaletteSatHigh = 0.8;
        NamePaletteLightHigh = 0.9;
      }
      ~TLighterPalette() {
        NamePaletteSatLow = SatLow;
        NamePaletteSatHigh = SatHigh;
        NamePaletteLightHigh = LightHigh;
      }
    } lighter;
    ok = EditNameColorIcon(at ? at->X : -1, at ? at->Y : -1, "Snapshot " + std::to_string(index + 1) + " name", 0,
                           std::string(), colour, icon, name);
  }
  if (!ok) return false;
  pane.Name = name;
  pane.Color = colour & 0xFFFFFF;
  pane.Icon = IsNameDialogIcon(icon) ? icon : 0;
  UpdateCaption();
  return true;
}

void TSampleListForm::SBSnap1MenuClick(TObject* sender) { SelectPane(static_cast<TMenuItem*>(sender)->Tag); }

void TSampleListForm::SBFrozenMenuClick(TObject*) {
  SetPaneFrozen(!Panes[size_t(CurrentPane)].Frozen);
  UpdateCaption();
}

void TSampleListForm::SBPresetsMenuPopup(TObject*) { ShowPaneChecks(fPaneItems, SBRenameMenu, SBFrozenMenu); }

void TSampleListForm::UpdatePaneButtons() {
  if (!NewCaption || !SBCollapseBtn) return;
  const float s = Scale();
  int32_t count = 0;
  for (const TBrowserState& pane : Panes)
    if (pane.Icon != 0) ++count;
  // Folded to its caption the window shows no pane buttons, and the bar is one row.
  if (fCollapsed) count = 0;
  // With any pane button the bar grows a second row; the text stays in the first.
  const int32_t row = int32_t(std::floor(23 * s));
  const int32_t height = count > 0 ? int32_t(std::floor(48 * s)) : row;
  if (NewCaption->Height() != height) {
    NewCaption->SetTextTop(-(height - row) / 2);
    for (TQuickBtn* b : {SBFindBtn, SBRereadBtn, SBCollapseBtn, static_cast<TQuickBtn*>(CaptionizeBtn),
                         static_cast<TQuickBtn*>(CloseBtn)})
      if (b) b->Margins().SetBounds(0, 1, -2, 1 + height - row);
    NewCaption->SetHeight(height);
  }
  const int32_t overlap = int32_t(2 * s);
  const int32_t width = count > 0 ? std::max(row, (NewCaption->Width() + (count - 1) * overlap) / count) : 0;
  int32_t k = 0;
  for (int32_t i = 0; i < kBrowserPanes; ++i) {
    const TBrowserState& pane = Panes[size_t(i)];
    TQuickBtn*& b = PaneButtons[size_t(i)];
    if (pane.Icon == 0 || fCollapsed) {
      // Hidden rather than freed: the button may be the one whose press led here.
      if (b) b->SetVisible(false);
      continue;
    }
    if (!b) {
      b = new TQuickBtn(this);
      b->SetName("SBPaneBtn" + std::to_string(i + 1));
      b->SetOptions(SBCollapseBtn->Options());
      b->SetStyle(SBCollapseBtn->Style());
      b->SetAllCorners(BC_Rounded_Medium);
      b->QuickFont().SetName(SBCollapseBtn->QuickFont().Name());
      b->SetFXType(TFXType::FX_Blend);
      b->SetCursor(crHandPoint);
      // It stays down while its pane is current; its click puts the pane's state right again.
      b->SetStayDown(true);
      b->Tag = i;
      b->OnClick = MakeNotify<&TSampleListForm::PaneButtonClick>(this);
      b->OnMouseDown = MakeEvent<&TSampleListForm::PaneButtonMouseDown>(this);
      b->SetParent(NewCaption);
    }
    b->SetColor(TColor(pane.Color));
    // A frozen pane's button shows the lock after its icon.
    b->SetCaption(IconCaption(pane.Icon) + (pane.Frozen ? "\xEE\x96\xB0\xEF\x82\x80" : ""));
    b->SetHint(std::string("|") + (pane.Frozen ? "^\xC3\x96" : "") + "^^" + std::to_string(i + 1) + "^" + PaneCaption(i));
    b->SetDown(i == CurrentPane);
    b->SetBounds(k * (width - overlap), row, width, height - row - overlap);
    b->SetVisible(true);
    ++k;
  }
}

void TSampleListForm::PaneButtonClick(TObject* sender) { SelectPane(static_cast<TQuickBtn*>(sender)->Tag); }

void TSampleListForm::PaneButtonMouseDown(TObject* sender, TMouseButton button, TShiftState, int32_t x, int32_t y) {
  // The middle button chooses the pane and names it at the press.
  if (button != TMouseButton::mbMiddle) return;
  auto* b = static_cast<TQuickBtn*>(sender);
  const int32_t index = int32_t(b->Tag);
  const TPoint at = b->ClientToScreen({x, y});
  SelectPane(index);
  EditPaneNameColor(index, &at);
}

void TSampleListForm::UpdateCaption() {
  if (!NewCaption) return;
  UpdatePaneButtons();
  // Folded to its caption the window names no pane.
  SBPresetBtn->SetVisible(!fCollapsed);
  NewCaption->SetCaption(fCollapsed ? "Browser" : "Browser -");
  if (fCollapsed) return;
  SBPresetBtn->SetCaption(PaneCaption(CurrentPane));
  const float s = Scale();
  const int32_t gap = int32_t(2 * s);
  const int32_t height = int32_t(std::floor(23 * s)) - 2 * gap;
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
