// The tool bars' own commands: the hint bar switch, locking the bars (no grips) and hiding
// both docks, the menu on a right release over a dock, and the work panel's part (a press
// there brings hidden bars back; its size redraws the wallpaper).
#include "gui/base/QuickControlBar.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickToolBar.h"
#include "gui/base/TouchInput.h"
#include "gui/base/WPControl.h"
#include "gui/vcl/Menus.h"
#include "platform/WinCursor.h"
#include "platform/WinTypes.h"
#include "ui/main/MainSettings.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/WorkWallpaper.h"

namespace kw {

void TTarlomixMainForm::MakeToolBarCommands() {
  ViewTBMenu->OnPopup = MakeNotify<&TTarlomixMainForm::ViewTBMenuPopup>(this);
  AddQuickMenuItem(ViewTBMenu->Items(), -1, "-", TNotifyEvent());
  ViewHintBarMenu =
      AddQuickMenuItem(ViewTBMenu->Items(), -1, "Hint bar", MakeNotify<&TTarlomixMainForm::ViewHintBarMenuClick>(this));
  ViewHintBarMenu->SetName("ViewHintBarMenu");
  ViewHintBarMenu->Tag = -1;
  TBLockMenu = AddQuickMenuItem(ViewTBMenu->Items(), -1, "Lock", MakeNotify<&TTarlomixMainForm::TBLockMenuClick>(this));
  TBLockMenu->SetName("TBLockMenu");
  TBLockMenu->Tag = -1;
  TBLockMenu->SetShortCut(ShortCut(VK_F11, ssShift));
  TBHideMenu = AddQuickMenuItem(ViewTBMenu->Items(), -1, "Hide", MakeNotify<&TTarlomixMainForm::TBHideMenuClick>(this));
  TBHideMenu->SetName("TBHideMenu");
  TBHideMenu->Tag = -1;
  TBHideMenu->SetShortCut(ShortCut(VK_F11, ssCtrl));
  const TMouseEvent dockUp = MakeEvent<&TTarlomixMainForm::DockSiteMouseUp>(this);
  TopDockSite->OnMouseUp = dockUp;
  BottomDockSite->OnMouseUp = dockUp;
  // The bars fill the dock: a release on a bar's own empty part counts as over the dock.
  for (TQuickToolBar* bar : ToolBars)
    if (bar) bar->OnMouseUp = dockUp;
  WorkPanel->OnMouseDown = MakeEvent<&TTarlomixMainForm::WorkPanelMouseDown>(this);
  WorkPanel->OnResize = MakeNotify<&TTarlomixMainForm::WorkPanelResize>(this);
}

void TTarlomixMainForm::ViewTBMenuPopup(TObject*) {
  for (int32_t i = 0; i < ViewTBMenu->Items()->Count(); ++i) {
    TMenuItem* item = ViewTBMenu->Items()->Items(i);
    if (item->Tag >= 1 && item->Tag <= 10) item->SetChecked(ToolBars[item->Tag]->Visible());
  }
  ViewHintBarMenu->SetChecked(InfoBox && InfoBox->Visible());
  TBLockMenu->SetChecked(MainSwitches.LockToolbars);
  TBHideMenu->SetChecked(!TopDockSite->Visible());
}

void TTarlomixMainForm::ViewHintBarMenuClick(TObject*) {
  if (InfoBox) InfoBox->SetVisible(!InfoBox->Visible());
}

void TTarlomixMainForm::ApplyToolBarLock(bool locked) {
  MainSwitches.LockToolbars = locked;
  const int32_t grip = locked ? -1 : RecordToolBar->Height() / 5;
  for (TQuickToolBar* bar : ToolBars) {
    bar->HandleSize = grip;
    bar->Invalidate();
  }
  if (TBLockMenu) TBLockMenu->SetChecked(locked);
}

void TTarlomixMainForm::TBLockMenuClick(TObject*) { ApplyToolBarLock(!MainSwitches.LockToolbars); }

void TTarlomixMainForm::TBHideMenuClick(TObject*) {
  // Both docks change in one step: the work panel is laid out once.
  const bool show = !TopDockSite->Visible();
  DisableAlign();
  TopDockSite->SetVisible(show);
  BottomDockSite->SetVisible(show);
  EnableAlign();
  Realign();
  if (TBHideMenu) TBHideMenu->SetChecked(!show);
}

void TTarlomixMainForm::DockSiteMouseUp(TObject*, TMouseButton button, TShiftState, int32_t, int32_t) {
  if (button != TMouseButton::mbRight) return;
  TPoint at;
  GetCursorPos(at);
  ViewTBMenu->Popup(at.X, at.Y);
}

void TTarlomixMainForm::WorkPanelMouseDown(TObject*, TMouseButton button, TShiftState, int32_t x, int32_t y) {
  if (!TopDockSite->Visible()) TBHideMenuClick(nullptr);
  // The middle button (the left one with a pen) pans the panel's windows until released.
  if (button == TMouseButton::mbMiddle || (button == TMouseButton::mbLeft && InputDeviceType == 1)) {
    fPanning = true;
    fPanLast = WorkPanel->ClientToScreen({x, y});
    WorkPanel->SetCursor(crHandPoint);
    WorkPanel->SetMouseCapture(true);
  }
}

void TTarlomixMainForm::WorkPanelResize(TObject*) { WorkPanelResized(); }

bool TTarlomixMainForm::ToolBarKey(uint16_t key, TShiftState shift) {
  if (key != VK_F11) return false;
  const TShiftState mods = shift & (ssShift | ssCtrl | ssAlt);
  if (mods == TShiftState(ssShift)) TBLockMenuClick(nullptr);
  else if (mods == TShiftState(ssCtrl)) TBHideMenuClick(nullptr);
  else return false;
  return true;
}

}  // namespace kw
