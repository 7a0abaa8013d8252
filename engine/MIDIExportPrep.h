// Turning the song's channels into MIDI output channels before a MIDI file export: each
// channel that is not a clip channel takes the "MIDITrack.tst" state (the MIDI output
// plugin) and a MIDI channel of its own, drum channels channel 10 (9 from 0).
#pragma once

#include <cstdint>

namespace kw {

// The pad-based drum sampler plugin, whose channels play on the MIDI drum channel.
constexpr const char* kDrumPadsPluginName = "Drum pads";

// The MIDI channel after `channel` in the macro's order: 0..8, 10..15, then 0 again.
int32_t NextExportMIDIChannel(int32_t channel);

// Asks first (no undo). Refused with a message and nothing changed when the state file is
// missing or does not give a channel the MIDI output plugin. True when the channels were
// turned.
bool PrepareForMIDIExport();

}  // namespace kw
