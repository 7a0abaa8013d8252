// The input device that receives the host's MIDI when the engine runs inside a host.
#pragma once

#include "midi/MIDIInDevice.h"

namespace kw {

class TMIDIInDevice_Plugin : public TMIDIInDevice {
 public:
  TMIDIInDevice_Plugin() {
    Kind = 0;
    Port = 16;
  }
};

// The one plugin input device, or null while it does not exist.
extern TMIDIInDevice_Plugin* PluginInDevice;

}  // namespace kw
