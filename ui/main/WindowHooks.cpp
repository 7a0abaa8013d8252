/*
 * Passes requests from the model's side to the main window and the tempo tapper. Either window may
 * not exist, so each method checks its pointer first and otherwise does nothing, answers false or
 * falls back to the TModelHooks answer.
 */
#include "ui/main/WindowHooks.h"

#include <filesystem>

#include "core/EngineState.h"
#include "gui/base/QuickBtn.h"
#include "platform/MessageBox.h"
#include "song/SongReset.h"
#include "ui/main/TapTempoForm.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

void TWindowHooks::EnableGUITick(bool on) {
  if (MainForm) MainForm->EnableGUITick(on);
}

void TWindowHooks::ProcessMessageQueue() {
  if (MainForm) MainForm->ProcessMessageQueue();
}

bool TWindowHooks::MainWindowVisible() { return MainForm && MainForm->Visible(); }

bool TWindowHooks::PlayButtonDown() { return MainForm && MainForm->PlayButtonDown; }

bool TWindowHooks::TempoTapperFocused() { return TapTempoForm && TapTempoForm->Active(); }

void TWindowHooks::TempoTap() {
  if (!TapTempoForm) {
    TModelHooks::TempoTap();
    return;
  }
  // The button is pulsed as well, so a tap from elsewhere shows like a click.
  TapTempoForm->TapBtn->PulseDown(true);
  TapTempoForm->Tap();
}

void TWindowHooks::StepEditingChanged() {
  if (MainForm && MainForm->StepEditBtn) MainForm->ShowTransportOptions();
}

void TWindowHooks::ShowSongPositionHint() {
  if (!MainForm || !MainForm->SongPosSlider) return TModelHooks::ShowSongPositionHint();
  // The slider is brought to the song's new position first, unless the user holds it.
  MainForm->ShowSongPosOnSlider();
  MainForm->ShowSongPositionHint();
}

int32_t TWindowHooks::AskSaveChanges() { return MainForm ? MainForm->AskSaveChanges() : TModelHooks::AskSaveChanges(); }

// Without an Empty.kwp file the import is refused before NewProject runs. The error code overload
// keeps a failed file check from throwing, and any answer but IDCANCEL counts as opened.
bool TWindowHooks::OpenNewProjectForImport() {
  if (!MainForm) return TModelHooks::OpenNewProjectForImport();
  const std::string empty = DataSystemPath("Empty.kwp");
  std::error_code ec;
  if (empty.empty() || !std::filesystem::is_regular_file(empty, ec)) return false;
  return MainForm->NewProject(std::string()) != IDCANCEL;
}

TWindowHooks& WindowHooks() {
  static TWindowHooks hooks;
  return hooks;
}

}  // namespace kw
