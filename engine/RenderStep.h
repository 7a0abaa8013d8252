// The render step's operations besides RenderSongBlock (engine/MixThread.h): the song clock's
// moves, the metronome and the position map of jumps.
#pragma once

#include <cstdint>
#include <vector>

namespace kw {

// (render frame, frame offset of the song position) at every jump, for the position display;
// under the tempo-list lock.
struct TPositionMapEntry {
  int32_t Frame;
  int32_t Offset;
};
extern std::vector<TPositionMapEntry> PositionMap;

// The tick wrapped into the play range; true (and SongPosition set) when it moved.
bool SetSongPosWrapped(int32_t tick);
void ClearPositionMap();
// Play state 0, song voices and portamento voices released.
void StopPlayback();
// A jump: the position map, the pattern restarted in pattern mode, controller values chased.
void RecordJump();
// One click on the metronome channel: note 62 gain 2.4 on a bar, else 60 gain 1.6.
void PlayMetronomeTick(int32_t step);
// The tick clock starts at the render position, the master gain at its target.
void ResetRenderClock();
// Under the mixer lock: the next tick falls on the next frame rendered, so a transport just
// started plays its first tick there rather than up to a tick later. The song position (the
// tick before the one due) reads that coming tick from this frame on.
void StartTickClockNow();
// Under the mixer lock, the song inside its tick by fraction (0..1): the next tick falls
// (1 - fraction) ticks from the render position.
void PlaceTickClock(double fraction);
// The tick length changed by ratio (new samples per tick / old): the part of the current
// tick still to come is stretched with it, so the position within the tick stays.
void RescaleTickClock(double ratio);

}  // namespace kw
