// The windows' side of the model's hooks (song/ModelHooks): what the model asks of the
// windows in its own flow, answered by the main window and the editors. Start-up installs it.
#pragma once

#include "engine/TransportHooks.h"
#include "song/ModelHooks.h"

namespace kw {

class TWindowHooks : public TModelHooks {
 public:
  void EnableGUITick(bool on) override;
  void ProcessMessageQueue() override;
  // The play state follows, and the main window's play button with it.
  void SetTransportState(int32_t state, int32_t flags) override;
  bool MainWindowVisible() override;
  bool PlayButtonDown() override;
  // The main window asks whether to save the modified project.
  int32_t AskSaveChanges() override;
};

TWindowHooks& WindowHooks();

}  // namespace kw
