/*
 * Keeps one current track, SelectedTrack, beside a Selected flag in each FXTracks record, and
 * drives channel routing, route marking and effect editors from the two. Making a track current
 * changes the model at once, then hands EngineSelectedTrack to the engine under the mixer lock.
 * Selecting by routes takes two steps: MixerRouteMarks collects its result in a separate array, so
 * the flags it reads stay unchanged during the scan, and ApplyMixerTrackMarks then writes that
 * array back as the selection.
 */
#include "engine/MixerSelection.h"

#include <algorithm>

#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "engine/ChanList.h"
#include "engine/ChannelCommands.h"
#include "engine/ControllerBroadcasts.h"
#include "engine/FXTrack.h"
#include "engine/PluginRack.h"
#include "midi/FocusedPlugin.h"
#include "song/EventIDs.h"
#include "song/ProjectSettings.h"

namespace kw {

// The sum is formed in 64 bits so that a large n cannot overflow it. The remainder keeps the sign
// of the sum: -300 % 105 gives -90, and adding 105 once brings it to 15.
int32_t WrapMixerTrack(int32_t track, int32_t n) {
  // Euclidean: a step of -300 from track 0 lands on a valid track, not a negative one.
  const int64_t v = (int64_t(track) + n) % kMixerTrackCount;
  return int32_t(v < 0 ? v + kMixerTrackCount : v);
}

int32_t MakeMixerTrackCurrent(int32_t track, uint32_t flags) {
  if (track < 0 || track >= kMixerTrackCount) return -1;
  const int32_t old = SelectedTrack;
  SelectedTrack = track;
  // This test must read the track's flag before the next line sets it, or kSelectKeep would hold
  // for an unselected track too.
  if (!((flags & kSelectKeep) && FXTracks[track].Selected)) ClearMixerTrackSelection();
  FXTracks[track].Selected = 1;
  // An empty pass through the lock lets a block being rendered finish with the old track.
  { TMixerLockScope wait; }
  {
    TMixerLockScope lock;
    EngineSelectedTrack = track == kCurrentTrack ? 0 : track;
  }
  MarkMixerSelectionDirty();
  return old;
}

bool SetMixerTrackSelected(int32_t track, bool on) {
  if (track < 0 || track >= kMixerTrackCount || bool(FXTracks[track].Selected) == on) return false;
  FXTracks[track].Selected = on;
  return true;
}

void ClearMixerTrackSelection() {
  for (int32_t i = 0; i < kMixerTrackCount; ++i) FXTracks[i].Selected = 0;
}

int32_t NextLoadedEffectSlot(int32_t track, int32_t start, int32_t direction) {
  if (track < 0 || track >= kMixerTrackCount) return -1;
  const int32_t d = direction < 0 ? -1 : 1;
  // From slot 8 forwards the walk tries 9, 0, 1 and on to 7, so a start within 0..9 is not tested
  // itself.
  for (int32_t k = 1; k <= kMixerSlots - 1; ++k) {
    int32_t s = (start + k * d) % kMixerSlots;
    if (s < 0) s += kMixerSlots;  // backwards from -1 reaches 8, never a negative slot
    if (FXTracks[track].Slots[s].IsLoaded()) return s;
  }
  return -1;
}

int32_t ShowNextEffectSlot(int32_t direction) {
  if (SelectedTrack < 0 || SelectedTrack >= kMixerTrackCount) return -1;
  // Repeated, the command walks on from the editor it showed last, which the user now works in.
  const auto* working = dynamic_cast<const TPluginRack*>(GetFocusedPluginHolder());
  const int32_t start = working && working->Track == SelectedTrack ? working->Slot : -1;
  const int32_t slot = NextLoadedEffectSlot(SelectedTrack, start, direction);
  if (slot >= 0) FXTracks[SelectedTrack].Slots[slot].SetEditorVisible(1);
  return slot;
}

// With tracks 3 and 7 selected, four channels go to 3, 7, 7 and 7. Startingfrom with track 102
// current, they go to 102, 103, 103 and 103. Channels that are skipped use up no target.
int32_t RouteSelectedChannelsToTracks(bool startingFrom) {
  if (SelectedTrack == kCurrentTrack) return 0;
  auto nextSelected = [](int32_t from) {
    for (int32_t t = from; t <= kLastInsertTrack; ++t)
      if (IsTrackSelected(t)) return t;
    return -1;
  };
  int32_t target = nextSelected(0);
  if (target < 0) target = SelectedTrack;
  if (startingFrom) target = SelectedTrack;
  int32_t routed = 0;
  for (int32_t i = 0; i < ChanList().Count(); ++i) {
    TPublicChannel* c = ChanList().GetChannel(i);
    if (!c->Selected || !c->OutputsAudio()) continue;
    ProcessEventValue(c->HolderID() + 8, target, REC_Apply | REC_SetControl);
    c->SetMixerTrack(target);
    ++routed;
    if (startingFrom) {
      target = std::min(target + 1, kLastInsertTrack);
    } else if (const int32_t next = nextSelected(target + 1); next >= 0) {
      target = next;
    }
  }
  if (routed) SetProjectModified(true);
  return routed;
}

std::array<bool, kMixerTrackCount> MixerRouteMarks(bool targets) {
  std::array<bool, kMixerTrackCount> marks{};
  for (int32_t i = 0; i <= kLastInsertTrack; ++i) {
    if (!IsTrackSelected(i)) continue;
    for (int32_t j = 0; j <= kLastInsertTrack; ++j) {
      if (targets && FXTracks[i].Sends[j].On) marks[size_t(j)] = true;
      if (!targets && j != i && FXTracks[j].Sends[i].On) marks[size_t(j)] = true;
    }
  }
  return marks;
}

// Entry 104 of what MixerRouteMarks returns is always false, so applying those marks deselects
// track 104.
int32_t ApplyMixerTrackMarks(const std::array<bool, kMixerTrackCount>& marks) {
  int32_t changed = 0;
  for (int32_t t = 0; t < kMixerTrackCount; ++t) changed += SetMixerTrackSelected(t, marks[size_t(t)]) ? 1 : 0;
  return changed;
}

int32_t SelectChannelsRoutedToSelectedTracks() {
  ShowChannelFilterGroup(-1);
  int32_t selected = 0;
  for (int32_t i = 0; i < ChanList().Count(); ++i) {
    TPublicChannel* c = ChanList().GetChannel(i);
    const int32_t track = c->MixerTrack;
    // The range tests stand before IsTrackSelected, so a channel with an invalid track number is
    // deselected without a lookup.
    const bool on = c->OutputsAudio() && track >= 0 && track < kMixerTrackCount && IsTrackSelected(track);
    c->SetSelected(on);
    selected += c->Selected ? 1 : 0;
  }
  RequestGUIUpdate(TRefresh::ChannelRack);
  return selected;
}

// The division truncates: 12800 gives 818 (from 818.4) and 16000 gives 1023. Nothing is clamped,
// so a volume above 16000 passes 1023.
int32_t MixerVolumeToPosition(int32_t volume) { return int32_t(int64_t(volume) * 1023 / 16000); }

}  // namespace kw
