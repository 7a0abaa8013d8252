// The group rules over the dock sides and separator marks of the mixer tracks.
#include "engine/MixerGroups.h"

#include "engine/FXTrack.h"
#include "engine/MixerRouting.h"
#include "engine/MixerSelection.h"

namespace kw {

int32_t FindTrackGroup(int32_t track, bool select) {
  if (track < 0 || track > kLastInsertTrack) return -1;
  const uint8_t dock = FXTracks[track].Dock;
  int32_t i = track, j = track;
  while (i > 0 && FXTracks[i - 1].Dock == dock && !FXTracks[i].GroupStart) --i;
  while (j < kLastInsertTrack && FXTracks[j + 1].Dock == dock && !FXTracks[j + 1].GroupStart) ++j;
  // A run is a group only when a separator opens it or opens the run after it on its side.
  const bool closed = j < kLastInsertTrack && FXTracks[j + 1].Dock == dock && FXTracks[j + 1].GroupStart;
  if (!FXTracks[i].GroupStart && !closed) return -1;
  if (select)
    for (int32_t k = i; k <= j; ++k) SetMixerTrackSelected(k, true);
  return j - i + 1;
}

void SetSelectedTrackSeparators(bool on) {
  for (int32_t t = 0; t < kMixerTrackCount; ++t)
    if (IsTrackSelected(t)) FXTracks[t].GroupStart = on ? 1 : 0;
}

void MarkSelectedTrackGroups() {
  bool taking[kMixerTrackCount];
  for (int32_t t = 0; t < kMixerTrackCount; ++t) taking[t] = IsTrackSelected(t);
  for (int32_t a = 0; a < kMixerTrackCount; ++a) {
    if (!taking[a]) continue;
    const int32_t p = NextTrackOnDock(a, -1);
    if (p != a && !taking[p]) FXTracks[a].GroupStart = 1;
    const int32_t n = NextTrackOnDock(a, 1);
    if (n != a && !taking[n]) FXTracks[n].GroupStart = 1;
  }
}

void DockSelectedTracks(int32_t side) {
  if (side < 0 || side > 2) return;
  for (int32_t t = 0; t < kMixerTrackCount; ++t)
    if (IsTrackSelected(t)) FXTracks[t].Dock = uint8_t(side);
}

}  // namespace kw
