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
  bool MainWindowVisible() override;
  bool PlayButtonDown() override;
  // The tempo tapper's window: whether it has the focus, and a tap shown on its button.
  bool TempoTapperFocused() override;
  void TempoTap() override;
  // Step editing switched on or off from anywhere shows on the main window's button.
  void StepEditingChanged() override;
  // The song position as the main window's position slider shows it, in the hint bar.
  void ShowSongPositionHint() override;
  // The main window asks whether to save the modified project.
  int32_t AskSaveChanges() override;
};

TWindowHooks& WindowHooks();

}  // namespace kw
