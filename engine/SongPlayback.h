// The song-event side of a tick: the playlist read up to the song position, the playing
// controller and note containers read up to the engine tick, patterns started from the
// playlist or live blocks, and the containers that stop.
#pragma once

#include <cstdint>
#include <vector>

#include "song/PLRecChannel.h"

namespace kw {

class TCtrlRecChannel;
class TNoteRecChannel;
class TTarloRecChannel;

extern std::vector<TCtrlRecChannel*> PlayingCtrlContainers;
extern std::vector<TNoteRecChannel*> PlayingNoteContainers;
extern std::vector<int32_t> PlayingPatterns;
extern bool CutNotesAtEnd;  // the song's setting: notes end with their clip
// "Play truncated notes on transport": where playback starts or jumps to, the notes that
// began before and still sound there are played from there for what is left of them.
extern bool PlayTruncatedNotesOnTransport;

// An event ID a user drag or a link holds: playback and links leave it alone.
bool IsEventHeldNow(int32_t id);
// Under the song lock, at a playing tick.
void ProcessSongEvents();
// Starts a playlist item (pattern or channel clip) of a playlist track whose position is
// itemPos: its pattern plays from the clip's start offset. A channel clip's voice is as far
// in at the next tick as that tick lies past itemPos (the tick: the song position's, or the
// one a chase between ticks is for).
void StartPlaylistItem(const TPLEvent& item, int32_t track, int32_t itemPos);
void StartPlaylistItem(const TPLEvent& item, int32_t track, int32_t itemPos, int32_t tick);
// Starts a pattern at a source code with a clip range.
void StartPatternPlayback(int32_t pattern, int32_t source, int32_t offset, int32_t end, int32_t itemPos);
// Releases a source's voices and stops its containers now.
void StopPatternNotes(int32_t source);
// A container leaves the playing lists (its pattern slot is about to free it).
void RemoveContainerFromPlaying(TTarloRecChannel* container);
// Playback starts at a tick: lists emptied, the play range set (pattern mode: the current
// pattern's length), the playlist's cursor there, in pattern mode the current pattern
// started. The transport calls it before the play state becomes 1 (or 2).
void BeginSongPlayback(int32_t startTick);
// Pattern mode: the current pattern plays again from the song position (after a jump).
void RestartCurrentPattern();
// The length in ticks the playlist window holds and a render plays: in pattern mode the
// current pattern's length (brought up to date first), in song mode the end of the last
// playlist item; at least one bar.
int32_t PlaylistLengthTicks();
// Empties the lists of containers and patterns being played.
void ClearActivePlayLists();
// Under the mixer lock: with release, every voice is released; every mixer track's playback
// state (its effect chains' latency counters) is reset; mode 1 flushes every plugin, mode 2
// too when plugins are reset on transport, mode 0 nothing more.
void ResetPlaybackState(int32_t mode, bool releaseVoices);
// "Reset plugins on transport" (the Settings dialog's box): mode 2 of ResetPlaybackState
// flushes the plugins only when it is set.
extern bool ResetPluginsOnTransport;
// Restores after a jump what the song would have set up at the tick: the patterns and
// channel clips that cover it start part-way (their controller values sent again), the
// playlist is read on from the tick. Under the mixer lock.
// With truncatedNotes the notes crossing the tick sound too (playback starting there).
void ChaseEventsAt(int32_t tick, bool truncatedNotes = false);
// The song goes on from tick after a jump or a loop: tempo-synced LFOs take the phase they have
// at the tick, and what was playing there sounds again (ChaseEventsAt).
void RestartPatternLoop(int32_t tick, bool truncatedNotes = false);
// After an edit that changes what plays (a channel deleted), the play position is chased
// again while the song plays.
void ResyncPlayPosition();
// Set while ResyncPlayPosition chases: resumed clips carry their declick on.
extern bool PlayPositionResyncing;

}  // namespace kw
