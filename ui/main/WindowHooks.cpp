#include "ui/main/WindowHooks.h"

#include "core/EngineState.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

void TWindowHooks::EnableGUITick(bool on) {
  if (MainForm) MainForm->EnableGUITick(on);
}

void TWindowHooks::ProcessMessageQueue() {
  if (MainForm) MainForm->ProcessMessageQueue();
}

void TWindowHooks::SetTransportState(int32_t state, int32_t flags) {
  TModelHooks::SetTransportState(state, flags);
  if (!MainForm) return;
  MainForm->PlayButtonDown = state == 1;
  // An autosave that waited for the song to stop runs now.
  if (state == 0 && MainForm->AutoSavePending) MainForm->AutoSaveProject(0);
}

bool TWindowHooks::MainWindowVisible() { return MainForm && MainForm->Visible(); }

bool TWindowHooks::PlayButtonDown() { return MainForm && MainForm->PlayButtonDown; }

int32_t TWindowHooks::AskSaveChanges() { return MainForm ? MainForm->AskSaveChanges() : TModelHooks::AskSaveChanges(); }

TWindowHooks& WindowHooks() {
  static TWindowHooks hooks;
  return hooks;
}

}  // namespace kw
