// The channel the metronome clicks play on: a sampler channel of its own, outside the song's
// channel list, on the master track, holding one of the four click sounds of the program's
// data folder.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// The click sound: 0 "Hi-hat", 1 "Tick", 2 "Beep", 3 "Cowbell".
extern int32_t MetronomeSound;
constexpr int32_t kMetronomeSoundCount = 4;

// The file of a sound number (clamped to 0..3): "Metronome.wav", "Metronome2.wav", ...
std::string MetronomeSoundFile(int32_t sound);
// Makes MetronomeChannel (once) and frees it; the main window's creation and the program's
// end call them.
void CreateMetronomeChannel();
void FreeMetronomeChannel();
// Clamps MetronomeSound to 0..3 and loads its file from the data folder into the channel;
// clears the hint bar unless keepHint (the start, whose hint may tell that the audio output
// failed). False when there is no channel or the file gave no sound.
bool LoadMetronomeSound(bool keepHint = false);

}  // namespace kw
