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

bool TWindowHooks::MainWindowVisible() { return MainForm && MainForm->Visible(); }

bool TWindowHooks::PlayButtonDown() { return MainForm && MainForm->PlayButtonDown; }

int32_t TWindowHooks::AskSaveChanges() { return MainForm ? MainForm->AskSaveChanges() : TModelHooks::AskSaveChanges(); }

TWindowHooks& WindowHooks() {
  static TWindowHooks hooks;
  return hooks;
}

}  // namespace kw
