// The main window's way into the editor windows: the piano roll (F7) and the playlist (F5)
// views, the parameter menu's automation items, the editors' place in the window
// arrangement and the editors' refreshes.
#include <algorithm>

#include "engine/ChanList.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/WPControl.h"
#include "gui/controls/WAVWheel.h"
#include "gui/vcl/Menus.h"
#include "platform/WinInput.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/mixer/FXForm.h"
#include "ui/rack/StepSeqForm.h"

namespace kw {

void TTarlomixMainForm::ViewPRMenuClick(TObject* sender) {
  if (GetCapture()) return;
  // From a menu item the view button (of the shortcut panel) shows a press once it exists.
  // (The channel menu's "&Piano roll" toggles always: the channel menus pass it as the sender.)
  TPublicChannel* selected = GetSelectedChannel(1, 0);
  const bool fromChannelMenu = sender && sender == ChannelMenuPRItem;
  if (!fromChannelMenu && LastPianoRollForm && selected && LastPianoRollForm->ChannelIndex == selected->Index) {
    LastPianoRollForm->ShowAndActivate();
    return;
  }
  if (selected && selected->TogglePianoRoll()) return;
  for (int32_t i = 0; i < ChanList().Count(); ++i) {
    TPublicChannel* c = ChanList().GetChannel(i);
    if (!c->TogglePianoRoll()) continue;
    for (int32_t k = 0; k < ChanList().Count(); ++k) ChanList().GetChannel(k)->SetSelected(k == i);
    return;
  }
}

void TTarlomixMainForm::ViewPlaylistMenuClick(TObject*) { TogglePlaylist(); }

bool TTarlomixMainForm::EditorViewKey(uint16_t key, TShiftState shift, bool repeat) {
  if (repeat || (shift & (ssCtrl | ssAlt | ssShift))) return false;
  if (key == VK_F7) ViewPRMenuClick(nullptr);
  else if (key == VK_F5) ViewPlaylistMenuClick(nullptr);
  else if (key == VK_F1 + 8) ToggleMixerWindow(WorkPanel);  // F9
  else if (key == VK_F1 + 5) ToggleChannelRack(WorkPanel);  // F6
  else return false;
  return true;
}

// ---- the parameter menu's automation items

void TTarlomixMainForm::MakeAutomationMenuItems() {
  if (!WheelMenu) return;
  TMenuItem* items = WheelMenu->Items();
  AddQuickMenuItem(items, 0, "-Automation", TNotifyEvent());
  Param_EditMenu =
      AddQuickMenuItem(items, 1, "&Edit events", MakeNotify<&TTarlomixMainForm::Param_EditMenuClick>(this));
  Param_EditMenu->SetName("Param_EditMenu");
  Param_EditNewMenu = AddQuickMenuItem(items, 2, "Edit events in new window",
                                       MakeNotify<&TTarlomixMainForm::Param_EditMenuClick>(this));
  Param_EditNewMenu->SetName("Param_EditNewMenu");
  Param_EditNewMenu->Tag = oeNewWindow;
  Param_EditPRMenu = AddQuickMenuItem(items, 3, "Edit events in piano roll",
                                      MakeNotify<&TTarlomixMainForm::Param_EditMenuClick>(this));
  Param_EditPRMenu->SetName("Param_EditPRMenu");
  Param_EditPRMenu->Tag = oeInPianoRoll;
}

void TTarlomixMainForm::UpdateAutomationMenuItems() {
  if (!Param_EditMenu) return;
  // MenuTargetID is the parameter the menu opened for.
  const bool valid = MenuTargetID != 0x7FFFFFFF;
  const bool shown = valid && FindEventEditForm(MenuTargetID);
  const int32_t pianoRolls = LastPianoRollForm ? 1 : 0;
  Param_EditMenu->SetEnabled(valid);
  Param_EditMenu->SetChecked(shown);
  Param_EditNewMenu->SetEnabled(valid && !shown && int32_t(OpenEditors.size()) > pianoRolls);
  Param_EditPRMenu->SetEnabled(valid && !shown && LastPianoRollForm != nullptr);
}

void TTarlomixMainForm::Param_EditMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item || MenuTargetID == 0x7FFFFFFF) return;
  OpenEventEdit(MenuTargetID, kEventEditor, int32_t(item->Tag), 0);
}

// ---- arrangement

void ArrangeEditorWindows(int32_t kind) {
  if (!MainForm || !MainForm->WorkPanel) return;
  TWPControl* work = MainForm->WorkPanel;
  if (TEventEditForm* p = PlaylistForm) {
    // Right of the channel rack (not there yet: the work area's left), the full height.
    if (kind >= 2) p->SetMaximized(false);
    if (!p->Maximized()) p->SetBounds(0, 0, work->ClientWidth(), work->ClientHeight());
    if (kind >= 2) p->SetMaximized(true);
  }
  for (TEventEditForm* e : OpenEditors)
    if (!e->Maximized() && !e->Captionized())
      e->SetClientSize(work->ClientWidth() * 2 / 3, work->ClientHeight() * 3 / 4);
}

}  // namespace kw
