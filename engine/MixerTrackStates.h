// Mixer track state files: a track's setup (look, switches, delay, effect slots with their
// plugins' states, volume, pan, separation, EQ; never its routing or device input and output)
// in the project format's mixer-track variant, saved and loaded for one track.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// The file both state dialogs propose.
extern std::string LastMixerStateFile;

// The first slot 0..9 of the track without a plugin, or -1.
int32_t FindFreeEffectSlot(int32_t track);
// Loads the file into the track with the output paused under the mixer lock. A state of
// another kind goes where it belongs: a channel state becomes a channel routed to the track,
// a plugin state fills the track's first free slot. True when something was loaded.
bool LoadMixerTrackState(int32_t track, const std::string& fileName);
// Writes the track's state through a temporary file; the writer's result code.
int32_t SaveMixerTrackState(int32_t track, const std::string& fileName);

}  // namespace kw
