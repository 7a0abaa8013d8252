// The transport state the render step moves the song by: the play range, the next tick at
// which the transport has something to do, queued jumps, marker actions, the offline
// render's state and the transport effects (tempo nudge, fade-in). The main window's
// transport sets these; until it exists they keep the values of a plain start.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace kw {

// The GUI thread sets the range while the audio thread reads it without a lock.
extern std::atomic<int32_t> PlayRangeStart;  // ticks
extern std::atomic<int32_t> PlayRangeEnd;    // ticks; 2147483647 open
extern std::atomic<int32_t> NextStopTick;    // the next range end, queued jump or marker action
extern int32_t PendingJumpTick;   // -1 none
extern bool MarkerActionsOn;      // skip and pause markers act, the range wraps in song mode
extern bool RenderingOffline;     // the offline renderer drives the engine
extern int32_t RenderState;       // 0 pre-roll, 1 writing, 2 tail after the song stopped, -1 done
extern int32_t OfflineEndMode;    // the offline renderer's end mode (1: keep the tail open)
extern double TempoNudgeFactor;   // 1.0 when none
extern int32_t TransportFXFlags;  // bit 0 tempo nudge, bit 1 fade-in
extern int32_t PausePosition;     // where a pause marker stopped the song, -1 none

enum : int32_t { tfTempoNudge = 1, tfFadeIn = 2 };

// The tick, or at or past the range end (pattern mode, or marker actions on) moved back into
// the range by whole range lengths (to the range end for an empty range).
int32_t WrapIntoRange(int32_t tick);
// NextStopTick from the range end, a queued jump and the next skip or pause marker.
void UpdateNextStopTick();
// In song mode the tick less the playlist's first-bar offset.
int32_t SongRelativeTick(int32_t tick);
// A change of the play state: the precount hint, the holders told, the transport effects off.
void SetPlayState(int32_t state);

// The offline renderer's part: a time marker's name reached in song mode (a slice marker),
// and the end of the range in pre-roll (writing begins); both are counted too.
void OfflineMarkerReached(const std::string& name);
void OfflineSongEndReached();
extern int32_t OfflineMarkerCount;
extern int32_t OfflineSongEnds;

}  // namespace kw
