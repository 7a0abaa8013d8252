/*
 * Connects the transport to the main window in both directions. The toggle methods work the
 * window's buttons, so a command from elsewhere takes the same path as a click, and they fall back
 * to TTransportHooks when the window or button does not exist. The methods that show a transport
 * state set a button's look without clicking it, so that reporting a state does not trigger it
 * again. The window can be absent at any call, which is why MainForm is tested each time.
 */
#include "ui/main/TransportWindowHooks.h"

#include <iterator>

#include "core/EngineState.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickToolBar.h"
#include "gui/controls/VectorSlider.h"
#include "gui/vcl/Application.h"
#include "ui/editors/EditorTimeView.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/MainSettings.h"
#include "ui/main/SnapPanel.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

int32_t TTransportWindowHooks::PopupMenuTransport(uint32_t command, int32_t value) {
  return QuickPopupControllerCommand(int32_t(command), value);
}

bool TTransportWindowHooks::PopupMenuOpen() { return IsQuickPopupOpen(); }

void TTransportWindowHooks::ClosePopupMenu() { CloseOpenQuickPopup(); }

int32_t TTransportWindowHooks::SnapItem() { return MainSwitches.Snap; }

int32_t TTransportWindowHooks::SnapItemCount() { return int32_t(std::size(MainSnapItems)); }

int32_t TTransportWindowHooks::SnapOffItem() { return snapNone; }

// An item outside the list is ignored, not clamped, so stepping past either end keeps the present
// snap. Row 2 is never selected: going down from 3 to 2 gives 1, and going up from 1 to 2 gives 3.
void TTransportWindowHooks::SetSnapItem(int32_t item) {
  if (item < 0 || item >= SnapItemCount()) return;
  // A step onto the separator row passes over it, in the step's direction.
  if (item == 2) item = MainSwitches.Snap > 2 ? 1 : 3;
  SelectMainSnap(item);
}

// SaveMenuClick's own result is not used; success is read from SaveSucceeded straight after it.
// Without a window, or while the window is not free, no save is tried and the answer is false.
bool TTransportWindowHooks::SaveProject(bool newVersion) {
  if (!MainForm || !IsMainWindowFree()) return false;
  MainForm->SaveMenuClick(newVersion);
  return MainForm->SaveSucceeded;
}

void TTransportWindowHooks::TogglePlayButton() {
  if (!MainForm || !MainForm->StartBtn) return TTransportHooks::TogglePlayButton();
  MainForm->StartBtn->SetDownAndClick(!MainForm->StartBtn->Down(), true);
}

// A full press takes two calls: true only puts the button down, and the following false raises it
// and runs StopBtnClick.
void TTransportWindowHooks::SetStopButton(bool down) {
  if (!MainForm || !MainForm->StopBtn) return TTransportHooks::SetStopButton(down);
  // The stop button acts on its release, as under the mouse.
  MainForm->StopBtn->SetDown(down);
  if (!down) MainForm->StopBtnClick(MainForm->StopBtn);
}

void TTransportWindowHooks::ToggleRecordButton() {
  if (!MainForm || !MainForm->RecBtn) return TTransportHooks::ToggleRecordButton();
  MainForm->RecBtn->SetDownAndClick(!MainForm->RecBtn->Down(), true);
}

void TTransportWindowHooks::TogglePlayMode() {
  if (!MainForm || !MainForm->PatBtn) return TTransportHooks::TogglePlayMode();
  MainForm->PatBtn->SetDownAndClick(!MainForm->PatBtn->Down(), true);
}

// A missing window and a number without a button both end as null here, so one test covers the
// fallback.
void TTransportWindowHooks::ToggleModeButton(int32_t button) {
  TQuickBtn* btn = MainForm ? MainForm->TransportOptionButton(button) : nullptr;
  if (!btn) return TTransportHooks::ToggleModeButton(button);
  btn->SetDownAndClick(!btn->Down(), true);
}

void TTransportWindowHooks::TogglePrecount() {
  TQuickBtn* btn = MainForm ? MainForm->TransportOptionButton(TTarlomixMainForm::kPrecountBtnTag) : nullptr;
  if (!btn) return TTransportHooks::TogglePrecount();
  btn->SetDownAndClick(!btn->Down(), true);
}

// The pulse is skipped while the record tool bar is hidden.
void TTransportWindowHooks::FlashWaitForInputButton() {
  if (MainForm && MainForm->StartOnInputBtn && MainForm->RecordToolBar && MainForm->RecordToolBar->Visible())
    MainForm->StartOnInputBtn->Pulse();
}

// The flag and the editors' play buttons are updated before the test for StartBtn, so they follow
// the transport even when the main window has no start button.
void TTransportWindowHooks::ShowStartButton(bool down, char glyph, uint32_t colour) {
  if (!MainForm) return;
  MainForm->PlayButtonDown = down;
  ShowEditorPlayButtons(down, glyph);
  TQuickBtn* btn = MainForm->StartBtn;
  if (!btn) return;
  btn->SetDown(down);
  btn->SetCaption(std::string(1, glyph));
  btn->QuickFont().SetColor(TColor(colour));
  btn->Invalidate();
}

void TTransportWindowHooks::ShowPlayMode(bool patternMode) {
  if (MainForm && MainForm->PatBtn) MainForm->PatBtn->SetDown(patternMode);
}

void TTransportWindowHooks::ShowRecordButton(bool down) {
  if (MainForm && MainForm->RecBtn) MainForm->RecBtn->SetDown(down);
}

// The argument is ignored: the hint is built from RecordFilter, which must hold the new value
// before this is called.
void TTransportWindowHooks::ShowRecordFilter(int32_t) {
  if (MainForm) MainForm->UpdateRecordButtonHint();
}

// An automatic save marked as pending is carried out once the song stops; otherwise nothing
// happens.
void TTransportWindowHooks::SongStopped() {
  if (MainForm && MainForm->AutoSavePending) MainForm->AutoSaveProject(0);
}

bool TTransportWindowHooks::ShowHelp(int32_t context) { return Application && Application->HelpContext(context); }

void TTransportWindowHooks::ShowSongPosSliderColours(uint32_t colour, bool dimOutside) {
  if (MainForm) MainForm->ShowSongPosSliderColours(colour, dimOutside);
}

// The position is not passed on, so the slider's marker has to find it by itself.
void TTransportWindowHooks::ShowSeekMarker(int32_t) {
  if (MainForm) MainForm->ShowSongPosSliderMarker();
}

// On false the three outputs are left untouched, so a caller must check the result before using
// them.
bool TTransportWindowHooks::SongPositionSlider(int32_t& position, int32_t& start, int32_t& end) {
  if (!MainForm || !MainForm->SongPosSlider) return false;
  position = MainForm->SongPosSlider->Value();
  start = MainForm->SongPosSlider->Min();
  end = MainForm->SongPosSlider->Max();
  return true;
}

// The one shared instance, created at the first call; later calls return the same object.
TTransportWindowHooks& TransportWindowHooks() {
  static TTransportWindowHooks hooks;
  return hooks;
}

bool TTransportWindowHooks::BrowserShown() { return MainForm && MainForm->BrowserShown(); }

// The test makes a repeated call harmless, as the menu handler runs only while the browser is not
// shown.
void TTransportWindowHooks::ShowBrowser() {
  if (MainForm && !MainForm->BrowserShown()) MainForm->ViewSampleBrowserMenuClick(nullptr);
}

}  // namespace kw
