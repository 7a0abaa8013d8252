// The host callback object handed to native plugins. It is made at the engine's start.
#pragma once

#include <cstdint>

namespace kw {

class TTarloHost {
 public:
  // A plugin's MIDI for the host's output port, at the current render position.
  void MIDIOutToHost(uint32_t message, int32_t renderPosition);
};

extern TTarloHost* PluginHost;

}  // namespace kw
