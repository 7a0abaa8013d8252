// The value side of a channel editor (the plugin window of a channel) as the event-ID
// dispatch reads and sets it: its controls by parameter number, with the ranges, defaults
// and hints the editor creates them with, and whether the window is shown. A channel without
// an editor of its own is served by the shared template editor. The window binds its drawn
// controls to these records.
#pragma once

#include <cstdint>
#include <map>

#include "song/ValueControl.h"

namespace kw {

class TPluginFormControls {
 public:
  TPluginFormControls();

  // The control that shows channel parameter L (the low 16 bits of an event ID), or null.
  // The envelope/LFO controls serve all five sets and the tracking controls both sources.
  TValueControl* Control(int32_t L);
  // Sets the pitch wheel's range to +-range x 100 cents (the pitch knob range).
  void SetPitchRange(int32_t semitones);

  bool Visible = false;
  // The envelope/LFO set (0..4) the window shows: only its values set the shared controls.
  int32_t EnvTarget = 1;

 private:
  std::map<int32_t, TValueControl> Controls;  // by control key
};

// The shared editor whose controls give a channel without an editor its ranges and names.
TPluginFormControls& ChannelTemplateEditor();

// Set while a channel's window reloads its controls: the channel's sample-changed handling
// waits, since the values set then only show what the channel holds (GUI thread).
extern bool SettingsRefreshing;

// Control keys of the envelope/LFO controls: 4096 + parameter index in the set.
constexpr int32_t kEnvLFOBase = 4096;

}  // namespace kw
