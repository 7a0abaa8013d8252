// Groups of mixer tracks: a separator mark before a track splits the strips of its dock side,
// and the run of neighbours on one side between two marks is a group. Here are the group
// queries and the marks the group commands set; the mixer window shows the gaps.
#pragma once

#include <cstdint>

namespace kw {

// The size of the track's group, or -1 when it belongs to none; with select, every track of
// the group is added to the selection.
int32_t FindTrackGroup(int32_t track, bool select);
// The separator mark of every track that takes part in the selection.
void SetSelectedTrackSeparators(bool on);
// Separators around every contiguous run of selected tracks (among the tracks of their dock
// side), so that each run becomes a group.
void MarkSelectedTrackGroups();
// The dock side (0 left, 1 middle, 2 right) of every track that takes part in the selection.
void DockSelectedTracks(int32_t side);

}  // namespace kw
