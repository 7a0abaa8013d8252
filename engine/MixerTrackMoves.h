// Reordering the mixer tracks and their effect slots. Track numbers name a track everywhere in
// the song (routes, event IDs, channels' targets, voices), so a reorder rewrites all of them in
// one step under the mixer lock; the audio thread never sees half-renumbered tracks.
#pragma once

#include <array>
#include <cstdint>

#include "engine/FXTrack.h"

namespace kw {

// order[new] = the old index of the track that goes to place new.
using TTrackOrder = std::array<int32_t, kMixerTrackCount>;

// The order that moves every track taking part in the selection one place left (-1) or right
// (+1) among the inserts 1..103, wrapping at the ends; current follows the current track.
TTrackOrder TrackMoveOrder(int32_t direction, int32_t& current);
// Renumbers the 105 tracks: records (each track's lock stays with its index), routes, slot
// holders, song events, voices and channels. False (nothing changed) when order is not a
// permutation.
bool RemapTracks(const TTrackOrder& order);
// Moves the selected tracks (the model's part of "Move left" / "Move right"): the remap, the
// new current track, the project modified and the controllers told. Answers 1.
int32_t MoveTracks(int32_t direction);
// Moves the effect of (track, slot) to target (wrapping into 0..9), exchanging it with the
// holder there together with both slots' automation; answers the slot moved to, -1 when the
// place is invalid.
int32_t MoveEffectToSlot(int32_t track, int32_t slot, int32_t target);

}  // namespace kw
