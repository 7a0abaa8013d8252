// The plugin host's MIDI output operations: a native plugin's MIDI goes to the plugins that
// listen, else (live) to the host's own MIDI port or to the MIDI output queue.
#pragma once

#include <cstdint>

#include "engine/NativePluginApi.h"

namespace kw {

// Offered to every listening plugin but the sender (one setting it to -1 takes it); while
// rendering to a file nothing goes out; then the host's MIDI port or the output queue.
void HostMidiOut(TarloPlugHost* host, intptr_t sender, uint32_t message);
// Out at once through the ports (the sender is not used).
void HostMidiOutNow(TarloPlugHost* host, intptr_t sender, uint32_t message);

}  // namespace kw
