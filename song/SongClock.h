// The song clock: the tick grid, the tempo, and the position and transport state as the
// song model sees them. The audio engine advances the position; everything else reads it.
#pragma once

#include <cstdint>

namespace kw {

extern int32_t SongPPQ;         // ticks per quarter note
extern float PPQFactor;         // SongPPQ / 768
extern double SongTempo;        // beats per minute, 10..522
extern int32_t SongTempoMilli;  // tempo in 1/1000 beat per minute
extern double SamplesPerTick;   // mixing rate * 60 / (SongTempo * SongPPQ)
extern int32_t SongPosition;    // the tick being played
extern int32_t SongMode;        // 1 the playlist plays; 0 the current pattern loops
extern int32_t PlayState;       // 0 stopped, 1 playing, 2 precounting

// Sets the song tempo (held to 10..522) and what derives from it. With notify the
// generator plugins are told.
void SetTempo(double tempo, bool notify);

}  // namespace kw
