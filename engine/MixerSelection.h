// The mixer's current track and its multi-selection as the model keeps them: the one routine
// that makes a track current (the mixer window and the controller hooks' default both run it),
// the relative steps with their wrap, the walk over a track's loaded effect slots and the
// routing of the selected channels to the selected tracks.
#pragma once

#include <array>
#include <cstdint>

#include "engine/FXTrack.h"

namespace kw {

// Flag bits of a selection: 1 scroll into view, 2 stop the middle panel's scrolling, 4 keep
// the selection when the new current track is already part of it.
constexpr uint32_t kSelectScroll = 1, kSelectStopScroll = 2, kSelectKeep = 4;

// The track index n places after track (negative: before), wrapping through 0..104 however
// far n reaches (a controller may step by hundreds).
int32_t WrapMixerTrack(int32_t track, int32_t n);

// Makes the track current: the selection cleared unless kSelectKeep finds the track already
// selected, the track flagged, and the engine's copy (0 for track 104) written once the block
// being rendered is done. Answers the track that was current before; out-of-range tracks
// change nothing and answer -1.
int32_t MakeMixerTrackCurrent(int32_t track, uint32_t flags);

// One track's selection flag; true when it changed.
bool SetMixerTrackSelected(int32_t track, bool on);
void ClearMixerTrackSelection();

// The slot after start (-1: none) in the direction (+1 / -1), wrapping through 0..9, that
// holds a plugin; -1 when no other slot does.
int32_t NextLoadedEffectSlot(int32_t track, int32_t start, int32_t direction);

// The next-effect keys and commands: the editor of the next (+1) or previous (-1) loaded effect
// slot of the current track is shown, counted from the slot whose plugin window the user works
// in when that slot belongs to the current track (else from -1). Answers the slot shown, or -1.
int32_t ShowNextEffectSlot(int32_t direction);

// The selected channels that output audio go to the tracks taking part in the selection: to
// each selected track in turn (the last collects the rest), or, startingFrom, to the current
// track and the ones after it (up to 103). Nothing while track 104 is current. Answers how
// many channels were routed.
int32_t RouteSelectedChannelsToTracks(bool startingFrom);

// The "&Select" items' marks over tracks 0..104: with targets, every track 0..103 that a track
// taking part in the selection routes to; otherwise every track 0..103 that routes to one.
std::array<bool, kMixerTrackCount> MixerRouteMarks(bool targets);
// The marks become the selection (the current track stays current, marked or not); answers
// the tracks whose flag changed.
int32_t ApplyMixerTrackMarks(const std::array<bool, kMixerTrackCount>& marks);
// "Channels routed to this track": every channel is shown (filter group "All") and selected
// exactly when it outputs audio into a track taking part in the selection. Answers how many
// are selected.
int32_t SelectChannelsRoutedToSelectedTracks();

// The position 0..1023 of a track's volume on its fader's travel (the volume x 1023 / 16000).
int32_t MixerVolumeToPosition(int32_t volume);

}  // namespace kw
