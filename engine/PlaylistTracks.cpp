/*
 * Edits the playlist's track table and the clips on it as one model. Structural edits follow one
 * path: change PlaylistTrackTable, pass every clip through RemapClips with the matching old-to-new
 * map, both under the mixer lock, then report through TracksChanged once the lock is released. The
 * naming methods carry names and colours between a track and the sources of its clips.
 * LayoutPlaylistTracks stores tops and heights in the same table, and has to run before the total
 * height or a row lookup is asked for, since both read only those stored values.
 */
#include "engine/PlaylistTracks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/ColorTools.h"
#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "engine/Channel.h"
#include "engine/PublicChannel.h"
#include "song/ModelHooks.h"
#include "song/PLTrackInfo.h"
#include "song/Patterns.h"
#include "song/ProjectSettings.h"
#include "song/SongContainers.h"

namespace kw {

namespace {

int32_t ClampPLTrack(int32_t t) { return std::clamp(t, kFirstPlaylistTrack, kLastPlaylistTrack); }
bool ValidPLTrack(int32_t t) { return t >= kFirstPlaylistTrack && t <= kLastPlaylistTrack; }

// Clips (channel and pattern clips) live on tracks; old pattern-list items keep their keys.
bool IsTrackClip(const TPLEvent* item) { return item->Reference() <= 0x5FFFFFFFu; }
// Keys count upwards from the bottom track: key 0 is track 199 and key 198 is track 1.
// SetItemTrack is the exact inverse.
int32_t ClipItemTrack(const TPLEvent* item) { return 199 - item->Key; }
void SetItemTrack(TPLEvent* item, int32_t track) { item->Key = static_cast<int16_t>(199 - track); }

// Applies map (old track -> new track, 0 deletes the clip) to every clip of the playlist.
template <typename F>
void RemapClips(F map) {
  TPLRecChannel* list = SongPlaylist;
  if (!list) return;
  bool deleted = false;
  // Each clip goes through map once with its old track, so a swap map cannot send a clip back
  // again. Clips to delete are only marked here, because removing them inside the loop would shift
  // the indices still to be visited.
  for (int i = 0; i < list->Count; ++i) {
    TPLEvent* item = list->Item(i);
    if (!IsTrackClip(item)) continue;
    const int32_t to = map(ClipItemTrack(item));
    if (to == 0) {
      item->SetId(-1);
      deleted = true;
    } else {
      SetItemTrack(item, to);
    }
  }
  if (deleted) list->DeleteMarked();
}

void TracksChanged() {
  ModelHooks().NotifyPlaylistTracksChanged(0);
  RequestGUIUpdate(TRefresh::EventEditors);
}

// A fresh entry with a released size lock of the default height.
void ResetInsertedTrack(int32_t t) {
  ResetPlaylistTrack(t);
  // A negative height means released: the layout obeys only values above 0, so -16 lets the track
  // follow the row height.
  PlaylistTrackTable[t].LockedHeight = -kDefaultTrackHeight;
}

void SwapEntries(int32_t a, int32_t b) {
  // The whole entry is exchanged, the Grouped flag included, so group membership travels with the
  // track.
  TPLTrackInfo keep = PlaylistTrackTable[a];
  PlaylistTrackTable[a] = PlaylistTrackTable[b];
  PlaylistTrackTable[b] = keep;
}

}  // namespace

// Grouped on an entry joins it to the track above. With 4 ungrouped, 5 and 6 grouped and 7
// ungrouped, asking for 4, 5 or 6 gives 4..6.
void TrackGroupRange(int32_t track, int32_t& first, int32_t& last, bool withGroup) {
  first = last = ClampPLTrack(track);
  if (!withGroup) return;
  while (first > kFirstPlaylistTrack && PlaylistTrackTable[first].Grouped) --first;
  while (last < kLastPlaylistTrack && PlaylistTrackTable[last + 1].Grouped) ++last;
}

bool TrackSoloState(int32_t track, bool withGroup) {
  int32_t first, last;
  TrackGroupRange(track, first, last, withGroup);
  // One mismatch settles it, whether a disabled track inside the range or an enabled one outside.
  for (int32_t t = kFirstPlaylistTrack; t <= kLastPlaylistTrack; ++t)
    if ((PlaylistTrackTable[t].Enabled != 0) != (t >= first && t <= last)) return false;
  return true;
}

void SetPlaylistTracksEnabled(int32_t first, int32_t last, bool on) {
  // Both ends are clamped, so 0..3 sets tracks 1 to 3; 5..3 sets nothing.
  for (int32_t t = ClampPLTrack(first); t <= ClampPLTrack(last); ++t) PlaylistTrackTable[t].Enabled = on ? 1 : 0;
}

void SoloPlaylistTrack(int32_t track, bool withGroup) {
  int32_t first, last;
  TrackGroupRange(track, first, last, withGroup);
  // Must be read before the loop below, which overwrites the flags it is computed from. If the
  // range is already solo, every track is enabled.
  const bool all = TrackSoloState(track, withGroup);
  for (int32_t t = kFirstPlaylistTrack; t <= kLastPlaylistTrack; ++t)
    PlaylistTrackTable[t].Enabled = all || (t >= first && t <= last) ? 1 : 0;
}

void InsertPlaylistTrack(int32_t track) {
  if (!ValidPLTrack(track)) return;
  {
    TMixerLockScope lock;
    // Runs from the bottom up so that each entry is copied before it is overwritten. The old entry
    // of track 199 drops out.
    for (int32_t t = kLastPlaylistTrack; t > track; --t) PlaylistTrackTable[t] = PlaylistTrackTable[t - 1];
    ResetInsertedTrack(track);
    // The track pushed down was grouped with the one above, so the new track joins too; otherwise
    // it would split the group in two.
    if (track < kLastPlaylistTrack && PlaylistTrackTable[track + 1].Grouped) PlaylistTrackTable[track].Grouped = 1;
    // Inserting at 10 leaves a clip on 9 alone, moves 10 to 11, and maps 199 to 0, which deletes
    // the clip.
    RemapClips([track](int32_t t) { return t < track ? t : t + 1 > kLastPlaylistTrack ? 0 : t + 1; });
  }
  TracksChanged();
}

void DeletePlaylistTrack(int32_t track) {
  if (!ValidPLTrack(track)) return;
  {
    TMixerLockScope lock;
    for (int32_t t = track; t < kLastPlaylistTrack; ++t) PlaylistTrackTable[t] = PlaylistTrackTable[t + 1];
    // After the shift tracks 198 and 199 hold the same entry, so the last one is cleared.
    ResetPlaylistTrack(kLastPlaylistTrack);
    // Deleting 10 maps 10 to 0, which deletes its clips, and 11 to 10.
    RemapClips([track](int32_t t) { return t < track ? t : t == track ? 0 : t - 1; });
  }
  TracksChanged();
}

void SwapPlaylistTracks(int32_t a, int32_t b) {
  if (!ValidPLTrack(a) || !ValidPLTrack(b) || a == b) return;
  {
    TMixerLockScope lock;
    SwapEntries(a, b);
    RemapClips([a, b](int32_t t) { return t == a ? b : t == b ? a : t; });
  }
  TracksChanged();
}

int32_t MovePlaylistTrack(int32_t track, int32_t delta) {
  if (!ValidPLTrack(track) || delta == 0) return track;
  // Only the sign of delta counts: a call moves by one track or past one group.
  delta = delta < 0 ? -1 : 1;
  int32_t first, last;
  TrackGroupRange(track, first, last, true);
  if (track != first) {
    // Inside its group the track moves alone and never becomes the group's head.
    const int32_t to = std::min(std::max(first + 1, track + delta), last);
    if (to == track) return track;
    SwapPlaylistTracks(track, to);
    return to;
  }
  // The head moves the whole group past the adjacent group, one track per step.
  int32_t steps;
  if (delta > 0) {
    if (last >= kLastPlaylistTrack) return track;
    int32_t f, l;
    // An ungrouped neighbour comes back as a range of one, so a single step passes it.
    TrackGroupRange(last + 1, f, l, true);
    steps = l - f + 1;
  } else {
    if (first <= kFirstPlaylistTrack) return track;
    int32_t f, l;
    TrackGroupRange(first - 1, f, l, true);
    steps = l - f + 1;
  }
  int32_t moved = track;
  // Moving 4..5 down past 6..8 takes 3 steps and ends at 7..8. Grouped flags travel with their
  // entries, so both groups come out whole. Each swap takes the lock and notifies by itself.
  for (int32_t s = 0; s < steps; ++s) {
    if (first + delta < kFirstPlaylistTrack || last + delta > kLastPlaylistTrack) continue;
    // Each track swaps with its neighbour, starting at the leading end.
    if (delta > 0)
      for (int32_t t = last; t >= first; --t) SwapPlaylistTracks(t, t + 1);
    else
      for (int32_t t = first; t <= last; ++t) SwapPlaylistTracks(t, t - 1);
    first += delta;
    last += delta;
    moved += delta;
  }
  return moved;
}

int32_t MostUsedTrackClip(int32_t track) {
  const TPLRecChannel* list = SongPlaylist;
  if (!list || !ValidPLTrack(track)) return -1;
  std::vector<std::pair<int32_t, int32_t>> counts;  // ID, count, in order of first use
  int32_t best = -1, bestCount = 0;
  // For IDs 7, 9, 9, 7 the best is 7 at count 1, then 9 at count 2; the last 7 only equals that,
  // so 9 is returned.
  for (int i = 0; i < list->Count; ++i) {
    const TPLEvent* item = list->Item(i);
    if (!IsTrackClip(item) || ClipItemTrack(item) != track) continue;
    const int32_t id = item->Id();
    auto it = std::find_if(counts.begin(), counts.end(), [id](const auto& c) { return c.first == id; });
    if (it == counts.end()) it = counts.insert(counts.end(), {id, 0});
    // A later ID only wins by passing the count, so ties stay with the first to reach it.
    if (++it->second > bestCount) {
      bestCount = it->second;
      best = id;
    }
  }
  return best;
}

void AutoNamePlaylistTrack(int32_t track) {
  if (!ValidPLTrack(track)) return;
  const int32_t id = MostUsedTrackClip(track);
  TPublicChannel* channel = nullptr;
  int32_t pattern = -1;
  if (id >= 0) DecodeEditorKey(id, channel, pattern);
  TPLTrackInfo& info = PlaylistTrackTable[track];
  // These defaults stand when the track has no clips or the ID gives neither a channel nor a
  // usable pattern.
  std::string name;
  int32_t colour = kDefaultTrackNameColour, icon = 0;
  if (channel) {
    name = channel->GetName(0);
    colour = static_cast<int32_t>(ColorAdd(channel->Color, -20));
    // The channel's own icon wins; without one the kind of channel decides.
    icon = channel->IconIndex ? channel->IconIndex
                              : channel->Kind == ckAutomation ? kIconAutomationTrack : kIconChannelTrack;
  } else if (pattern >= 0 && pattern < kPatternSlots) {
    name = PatternTable[pattern].Name;
    colour = PatternTable[pattern].Colour;
    icon = kIconPatternTrack;
  }
  // An icon already set is kept, which is why SetTrackLockToContent can set its own icon before
  // calling here.
  if (info.Icon == 0) info.Icon = icon;
  SetPLTrackNameAndColor(track, name, colour);
  // Flipping the sign releases the lock but keeps the size: 40 becomes -40.
  if (info.LockedHeight > 0) info.LockedHeight = -info.LockedHeight;
  TracksChanged();
}

bool AutoNameTrackClips(int32_t track) {
  if (!ValidPLTrack(track)) return false;
  TPLTrackInfo& info = PlaylistTrackTable[track];
  if (info.Name.empty()) RenamePlaylistTrack(0, 0, track, 0);
  // Checked again because the rename above may still leave the track unnamed.
  if (info.Name.empty() || !SongPlaylist) return false;
  // One leading '-' is not passed on to the sources. A track named just "-" gives an empty base,
  // and its first source then keeps its name but still takes the colour.
  const std::string base = info.Name[0] == '-' ? info.Name.substr(1) : info.Name;
  std::vector<int32_t> seen;
  for (int i = 0; i < SongPlaylist->Count; ++i) {
    const TPLEvent* item = SongPlaylist->Item(i);
    if (!IsTrackClip(item) || ClipItemTrack(item) != track) continue;
    const int32_t id = item->Id();
    if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
    // A source is handled at its first clip only; the size of the list after adding it is its
    // number.
    seen.push_back(id);
    const std::string name = seen.size() == 1 ? base : base + " #" + std::to_string(seen.size());
    TPublicChannel* channel = nullptr;
    int32_t pattern = -1;
    DecodeEditorKey(id, channel, pattern);
    if (channel) {
      if (!name.empty()) channel->SetName(name);
      channel->SetColor(ColorAdd(static_cast<uint32_t>(info.Colour), 20));
    } else if (pattern >= 1 && pattern < kPatternSlots) {
      if (!name.empty()) SetPatternName(pattern, name);
      PatternTable[pattern].Colour = static_cast<int32_t>(SoftenColor(static_cast<uint32_t>(info.Colour)));
    }
  }
  TracksChanged();
  return true;
}

void SetTrackLockToContent(int32_t track, bool on) {
  if (!ValidPLTrack(track)) return;
  TPLTrackInfo& info = PlaylistTrackTable[track];
  info.LockToContent = on ? 1 : 0;
  if (on) {
    if (info.Icon == 0) info.Icon = kIconContentLock;
    if (info.Name.empty()) AutoNamePlaylistTrack(track);
  } else if (info.Icon == kIconContentLock) {
    // Only the lock's own icon is taken away; another icon stays, and so does the name.
    info.Icon = 0;
  }
  TracksChanged();
}

int32_t BaseTrackHeight(double scale) { return static_cast<int32_t>(std::floor(16 * scale)); }

void LayoutPlaylistTracks(int32_t rowHeight, double scale, bool performance) {
  const int32_t base = BaseTrackHeight(scale), p = performance ? 1 : 0;
  const auto scaled = [scale](double v) { return static_cast<int32_t>(std::floor(v * scale)); };
  int32_t top = 0;
  for (int32_t t = kFirstPlaylistTrack; t <= kLastPlaylistTrack; ++t) {
    TPLTrackInfo& info = PlaylistTrackTable[t];
    info.Top = top;
    // A released track scales between base and row height by Size: with base 16, row height 56 and
    // Size 0.5 it gets 16 + 20 = 36.
    int32_t h = info.LockedHeight > 0
                    ? info.LockedHeight
                    : base + static_cast<int32_t>(std::lround((rowHeight - base) * double(info.Size)));
    // Made even before clamping, so a result raised to an odd base stays odd.
    h = std::clamp(h & ~1, base, base + 512);
    if (info.Grouped) {
      int32_t first, last;
      TrackGroupRange(t, first, last, true);
      // A positive lock on the group's head shrinks the tracks grouped under it to a thin strip,
      // at least 6 high.
      if (PlaylistTrackTable[first].LockedHeight > 0) h = std::max(scaled(4), 6);
    }
    info.Height = h;
    top += h;
    // At scale 1 without the performance flag, height 100 gives 14 + 2 = 16, and height 200 gives
    // 19, clamped to 18. Below height 36, or 66 with the flag, there is no title bar.
    int32_t title = std::clamp(scaled(14) + h / 40 + scaled(2) * p, scaled(14), scaled(18)) & ~1;
    if (h < scaled(36 + 30 * p)) title = -2;
    info.TitleHeight = title;
  }
}

int32_t PlaylistTracksHeight() {
  const TPLTrackInfo& last = PlaylistTrackTable[kLastPlaylistTrack];
  return last.Top + last.Height;
}

int32_t PlaylistYToRow(int32_t y) {
  // Binary search for the first track whose bottom edge lies below y. It relies on tops growing
  // down the table; 200 stands for past the end.
  int32_t lo = kFirstPlaylistTrack, hi = kLastPlaylistTrack + 1;
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    const TPLTrackInfo& info = PlaylistTrackTable[mid];
    if (info.Top + info.Height > y) hi = mid;
    else lo = mid + 1;
  }
  // With tracks 20 high, y = 20 belongs to track 2, row 197. A y past the end gives row 0, the
  // same as track 199.
  return lo > kLastPlaylistTrack ? 0 : 199 - lo;
}

bool GetTrackName(int32_t track, std::string& name) {
  track = ClampPLTrack(track);
  name = PlaylistTrackTable[track].Name;
  if (!name.empty()) return true;
  // The made-up name goes only to the caller; the table entry stays unnamed.
  name = "Track " + std::to_string(track);
  return false;
}

}  // namespace kw
