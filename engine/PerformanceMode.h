// Performance mode: the playlist's start, before the song's "start" marker, becomes a clip
// launcher. The area is cut into blocks (by the song's markers, else by bars); each track's
// clips in a block launch, hold, latch and stop live, from the playlist, pads and fingers.
#pragma once

#include <cstdint>

namespace kw {

// Launch flags of TriggerLiveClip.
enum : int32_t {
  lfLockSong = 1,          // mark clips under the song lock
  lfSchedule = 2,          // schedule the launch in the player
  lfScheduleIdle = 4,      // schedule on tracks that are not playing too
  lfRelease = 0x20,        // a release, else a press
  lfGroup = 0x80,          // launch the clip's group
  lfNeedRequest = 0x100,   // refuse when nothing is requested
  lfSamePress = 0x200,     // refuse unless the track's press setting equals the given track's
  lfOpShift = 16,          // bits 16..18: 0 block, 1 clip index, 2 clip group, 3 reset, 4..7 mode only
  lfNoRefresh = 0x40000000,
  lfTrackRange = static_cast<int32_t>(0x80000000u),
};

// Shown progress switches ("Performance clip progress", "Performance track progress").
extern bool LiveClipProgress;
extern bool LiveTrackProgress;
// Without it the shown progress moves by whole grid steps ("Precise time indicator").
extern bool LivePreciseProgress;
// The number of tracks with a clip in the area (-1 none).
extern int32_t LiveTrackCount;

// The tick of the song's "start" marker (the last one), 0 without one.
int32_t PerformanceAreaLength();
// Blocks of the area: their count, the block holding a tick (-1 before the first) and the
// start of a block (-1 out of range).
int32_t LiveBlockCount();
int32_t LiveBlockAt(int32_t tick);
int32_t LiveBlockStart(int32_t block);

// Switches performance mode: playback stops; turned on, the song plays the playlist.
void SwitchPerformanceMode();
// Puts every clip of the area into its track's blocks and resets the launch state.
void RebuildLiveBlocks();
// The launch routine: track -1 (or 1..199 with lfTrackRange: its group) or one track; value a
// block, a playlist index or a group by the operation; fraction -1, or the place in the block
// a pad was struck. Tracks outside -1 and 1..199 are refused.
void TriggerLiveClip(int32_t track, int32_t value, int32_t flags, double fraction);
// The refresh tick: follows what the player plays; true when a clip's or track's progress
// changed and should be repainted.
bool UpdateLiveProgress();
void ClearLiveProgress();
// Forgets every scheduled launch position (the transport or the position changed).
void ResetLiveSchedule();
// Moves what the player recorded of the launches into the playlist.
void CommitLiveRecording();

}  // namespace kw
