/*
 * Rebuilds playlist items together with the patterns they play: merging clips, giving a clip its
 * own pattern, and turning pattern instances into clips. Merging and converting edit a copy of
 * SongPlaylist, mark items for removal with reference -1, and put the copy back in one go, with
 * the output paused or the song lock held. A new pattern goes in among the existing ones, so
 * pattern numbers read before the insertion can be out of date after it. Merging and copying reset
 * the undo history; converting saves an undo step unless gLoadingConversion is set.
 */
#include "engine/PatternClips.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/EngineLocks.h"
#include "core/EngineState.h"
#include "core/MsgForm.h"
#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "engine/PlaylistClips.h"
#include "engine/PlaylistTracks.h"
#include "engine/PublicChannel.h"
#include "song/CtrlRecChannel.h"
#include "song/ModelHooks.h"
#include "song/PLRecChannel.h"
#include "song/PLTrackInfo.h"
#include "song/PatternTable.h"
#include "song/Patterns.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/Undo.h"

namespace kw {

namespace {

constexpr uint8_t kSelected = 0x80, kMuted = 0x20;

bool IsSelected(const TPLEvent* e) { return (e->FlagsByte & kSelected) != 0; }

// A clip holds its pattern in the reference, an instance in its key: key 989 is pattern 10. Other
// items, such as channel clips, give -1.
int32_t ItemPattern(const TPLEvent* e) {
  if (IsPatternItemRef(e->Reference())) return RefPattern(e->Reference());
  if (IsPatternInstance(e)) return 999 - e->Key;
  return -1;
}

bool AnySelected(const TPLRecChannel& list) {
  for (int i = 0; i < list.Count; ++i)
    if (IsSelected(list.Item(i))) return true;
  return false;
}

std::unique_ptr<TPLRecChannel> CopyOf(const TPLRecChannel& list) {
  auto copy = std::make_unique<TPLRecChannel>();
  for (int i = 0; i < list.Count; ++i) copy->AppendItem(list.Item(i));
  return copy;
}

// The playlist takes the copy's items.
void ReplacePlaylist(const TPLRecChannel& copy) {
  SongPlaylist->Clear();
  for (int i = 0; i < copy.Count; ++i) SongPlaylist->AppendItem(copy.Item(i));
  SongPlaylist->SortByPos();
}

// The part of its pattern a pattern clip or instance plays: first..end (exclusive).
void PlayedRange(const TPLEvent* e, int32_t pattern, int32_t& first, int32_t& end) {
  // A negative StartOffset means the clip is not cut, so it falls to the whole-pattern case, as
  // instances do.
  if (IsPatternItemRef(e->Reference()) && e->StartOffset >= 0) {
    first = e->StartOffset;
    end = e->EndOffset;
  } else {
    first = 0;
    // The longer of the two counts: a 384-tick pattern under a 768-tick clip gives 0..768.
    end = std::max(PatternTable[pattern].Length, e->Length);
  }
}

TPLEvent NewPatternClip(int32_t pattern, int32_t position, bool selected) {
  TPLEvent clip{};
  clip.SetId(static_cast<int32_t>(PatternItemRef(pattern)));
  clip.Pos = position;
  clip.Length = std::max(1, PatternTable[pattern].Length);
  if (selected) clip.FlagsByte |= kSelected;
  InitPLEventOffsets(&clip);
  return clip;
}

// Adds the clip on the track given (1..199), or on the track named most like it for 0.
void AddOnTrack(TPLRecChannel& list, TPLEvent clip, int32_t track) {
  if (track <= 0) {
    PlaceClipOnMatchingTrack(list, clip);
    return;
  }
  // Keys run against the track numbers: track 1 is key 198, track 199 is key 0.
  clip.Key = static_cast<int16_t>(199 - track);
  list.AddEvent(&clip);
}

// The name a merged pattern takes after its single named source: the name without its
// " #n", then " #2", " #3"... until no pattern has it.
std::string MergedName(const std::string& source) {
  // Only a number at the very end is taken off: "Bass #3" becomes "Bass" and the search starts at
  // "Bass #2", while "Lead #a" stays whole and tries "Lead #a #2".
  std::string base = source;
  const size_t hash = base.rfind(" #");
  if (hash != std::string::npos && hash + 2 < base.size() &&
      base.find_first_not_of("0123456789", hash + 2) == std::string::npos)
    base.erase(hash);
  for (int n = 2;; ++n) {
    const std::string name = base + " #" + std::to_string(n);
    bool used = false;
    for (int p = 0; p < kPatternSlots && !used; ++p) used = PatternTable[p].Name == name;
    if (!used) return name;
  }
}

// Track, length and selection are left out, so the same clips on other tracks still match. An
// instance's key is compared because it names the pattern.
bool SameMergeItem(const TPLEvent* a, const TPLEvent* b) {
  return a->Id() == b->Id() && (!IsPatternInstance(a) || a->Key == b->Key) && a->StartOffset == b->StartOffset &&
         a->EndOffset == b->EndOffset && (a->FlagsByte & kMuted) == (b->FlagsByte & kMuted);
}

bool gLoadingConversion = false;  // the conversion of a song being read takes no undo step

}  // namespace

bool IsPatternInstance(const TPLEvent* item) { return (item->Reference() & 0xFFFFFFE0u) == kPatternBlockRef; }

bool MergePatternClips(bool similar) {
  if (!SongPlaylist) return false;
  // With a selection only selected items take part; without one state is false, which every item
  // then matches.
  const bool state = AnySelected(*SongPlaylist);
  auto takesPart = [state](const TPLEvent* e) {
    return IsSelected(e) == state && !(e->FlagsByte & kMuted) && ItemPattern(e) > 0;
  };
  int32_t count = 0, smallest = kPatternSlots;
  for (int i = 0; i < SongPlaylist->Count; ++i)
    if (const TPLEvent* e = SongPlaylist->Item(i); takesPart(e)) {
      ++count;
      smallest = std::min(smallest, ItemPattern(e));
    }
  if (count < 2) {
    MsgBox("Error|Could not find enough valid pattern clips or instances to merge.", MB_OK | MB_ICONHAND);
    return false;
  }
  // The merge has no undo: the history starts anew (the ring stays, later steps are kept).
  ResetUndoHistory();
  // With patterns 4 and 7 to merge, the new one becomes 5 and the old 7 becomes 8. The last slot
  // is the upper limit.
  const int32_t merged = std::min(smallest + 1, kPatternSlots - 1);
  // Later patterns move up; the playlist's references follow them.
  InsertPatternAt(merged);
  ModelHooks().SelectPattern(merged);

  // Copied only after the insertion, so that ItemPattern gives the moved numbers from here on.
  std::unique_ptr<TPLRecChannel> copy = CopyOf(*SongPlaylist);
  std::vector<TPLEvent> items;
  int32_t mergePos = 0;
  for (int i = 0; i < copy->Count; ++i)
    if (TPLEvent* e = copy->Item(i); takesPart(e)) {
      if (items.empty()) mergePos = e->Pos;
      items.push_back(*e);
      e->SetId(-1);
    }
  copy->DeleteMarked();

  int32_t topTrack = 0, source = 0;
  {
    TPauseOutputScope pause;
    TCtrlRecChannel* ctrl = PatternCtrlChannel(merged, false);
    TNoteRecChannel* notes = PatternNoteChannel(merged, false);
    for (const TPLEvent& e : items) {
      const int32_t p = ItemPattern(&e);
      int32_t first, end;
      PlayedRange(&e, p, first, end);
      // Brings the played part to the clip's distance from the merge start: a clip at 768 playing
      // from 96, merged at 384, gives 288, so its event at 96 lands on 384.
      const int32_t shift = e.Pos - mergePos - first;
      if (PatternTable[p].Ctrl) ctrl->AddEventsShifted(shift, PatternTable[p].Ctrl.get(), first, end - 1, 0);
      if (PatternTable[p].Notes)
        notes->AddEventsShifted(shift, PatternTable[p].Notes.get(), first, end - 1,
                                ProjectSettings.PlayTruncatedNotes ? 2 : 0);
      if (IsPatternItemRef(e.Reference())) {
        // The merged clip goes on the topmost track used by the clips. Instances do not count;
        // with instances alone topTrack stays 0 and AddOnTrack looks for a matching track.
        const int32_t track = ClipTrack(&e);
        if (topTrack == 0 || track < topTrack) topTrack = track;
      }
      // Stays the pattern number while one pattern supplies everything: 3, 3 gives 3. A second one
      // makes it -2, which no later pattern equals, so 3, 5, 3 ends at -2.
      source = source == 0 || source == p ? p : -2;
    }
    ctrl->SortByPos();
    notes->SortByPos();
    // The length must be up to date before NewPatternClip reads it for the clip.
    UpdatePatternLength(merged);
    AddOnTrack(*copy, NewPatternClip(merged, mergePos, true), topTrack);

    // Each round replaces one matching group and searches again from the start, since deleting and
    // sorting shift the indices. It ends because a round takes out at least two items and adds one
    // that plays the new pattern, which none of the merged items does.
    while (similar) {
      bool replaced = false;
      for (int c = 0; c < copy->Count && !replaced; ++c) {
        if (!SameMergeItem(copy->Item(c), &items[0])) continue;
        // Marks belong to this candidate alone, so an incomplete match is dropped without touching
        // the list. They also keep one item from standing in for two of the merged ones.
        std::vector<bool> marked(copy->Count, false);
        marked[c] = true;
        int32_t found = 1, top = IsPatternItemRef(copy->Item(c)->Reference()) ? ClipTrack(copy->Item(c)) : 0;
        for (size_t m = 1; m < items.size(); ++m) {
          // Distances are taken from the first item: merged clips at 0, 384 and 768 match a group
          // starting at 1536 only with partners at 1920 and 2304.
          const int32_t distance = items[m].Pos - items[0].Pos;
          for (int j = c + 1; j < copy->Count; ++j) {
            const TPLEvent* e = copy->Item(j);
            if (marked[j] || e->Pos - copy->Item(c)->Pos != distance || !SameMergeItem(e, &items[m])) continue;
            marked[j] = true;
            ++found;
            if (IsPatternItemRef(e->Reference()) && (top == 0 || ClipTrack(e) < top)) top = ClipTrack(e);
            break;
          }
        }
        if (found != static_cast<int32_t>(items.size())) continue;
        const int32_t at = copy->Item(c)->Pos;
        for (int j = 0; j < copy->Count; ++j)
          if (marked[j]) copy->Item(j)->SetId(-1);
        copy->DeleteMarked();
        AddOnTrack(*copy, NewPatternClip(merged, at, true), top);
        copy->SortByPos();
        replaced = true;
      }
      if (!replaced) break;
    }
    ReplacePlaylist(*copy);
  }
  std::string name;
  // Only a single source pattern for which GetPatternName returns false passes on its name and a
  // softened colour.
  if (source > 0 && !GetPatternName(source, name, false)) {
    SetPatternName(merged, MergedName(name));
    SetPatternColour(merged, static_cast<int32_t>(SoftenColor(static_cast<uint32_t>(PatternTable[source].Colour))));
  } else {
    SetPatternName(merged, "Merged clips");
  }
  PatternTableChanged();
  UpdatePlaylistItemLengths(4);
  return true;
}

bool MakePatternClipUnique(int32_t index) {
  if (!SongPlaylist || index < 0 || index >= SongPlaylist->Count) return false;
  TPLEvent clip = *SongPlaylist->Item(index);
  const int32_t p = IsPatternItemRef(clip.Reference()) ? RefPattern(clip.Reference()) : -1;
  // The copy goes to p + 1, so 998 is the last pattern that leaves room for it.
  if (p < 1 || p > 998) return false;
  {
    TSongLockScope song;
    // The clip leaves the playlist before the cloning and lives on in the local copy; its
    // reference is moved by hand below.
    SongPlaylist->DeleteAt(index, 1);
  }
  ResetUndoHistory();
  ClonePattern(p);
  const int32_t clone = p + 1;
  SetPatternName(clone, "");
  if (clip.StartOffset >= 0) {
    const int32_t first = clip.StartOffset, end = clip.EndOffset;
    // Steps become notes first, because the cut below works on the note and controller lists
    // alone.
    for (int32_t c = 0; c < ChanList().Count(); ++c) StepsToNotes(c, clone);
    TNoteRecChannel* notes = PatternNoteChannel(clone, false);
    TCtrlRecChannel* ctrl = PatternCtrlChannel(clone, false);
    // Must run before the loop, which drops whatever still starts before first.
    notes->CutBefore(first, ProjectSettings.PlayTruncatedNotes);
    // What lies outside the part played goes; the rest moves to the pattern's start.
    for (TRecChannel* list : {static_cast<TRecChannel*>(notes), static_cast<TRecChannel*>(ctrl)}) {
      for (int i = 0; i < list->Count; ++i) {
        TEventHead* e = list->Head(i);
        if (e->Id == -1) continue;
        // For a part 96..288, an event at 96 moves to 0 and one at 287 to 191, while one at 288
        // goes. The clip's offsets then become 0..192.
        if (e->Pos >= end || e->Pos < first) e->Id = -1;
        else e->Pos -= first;
      }
      list->DeleteMarked();
      list->SortByPos();
    }
    clip.StartOffset = 0;
    clip.EndOffset = end - first;
  }
  UpdatePatternLength(clone);
  // Adding 65536 raises the pattern number in the reference by one, from p to the clone.
  clip.SetId(clip.Id() + 65536);
  // A clip that now covers its whole pattern gets the offsets of an uncut one. The comparison
  // needs the length updated above.
  if (clip.StartOffset <= 0 && clip.EndOffset == PatternTable[clone].Length) InitPLEventOffsets(&clip);
  {
    TSongLockScope song;
    SongPlaylist->AddEvent(&clip);
  }
  ModelHooks().SetPlaylistTemplate(clip.Id());
  PatternTableChanged();
  UpdatePlaylistItemLengths(4);
  return true;
}

int32_t PatternInstancesIntoClips(int32_t pattern, bool deleteInstances, int32_t channel, bool select, int32_t track,
                                  int32_t offset) {
  if (!SongPlaylist) return 0;
  int32_t first = 1, last = 999;
  bool anyState = false, state = false;
  if (pattern > 0) {
    first = last = pattern;
    // A pattern given by number takes its instances whether selected or not.
    anyState = true;
  } else {
    state = AnySelected(*SongPlaylist);
    // With a selection, -2 acts like -1 and takes the selected instances of all patterns.
    if (pattern == -2 && !state) first = last = CurrentPattern;
  }
  auto fits = [&](const TPLEvent* e, int32_t p) {
    return IsPatternInstance(e) && ItemPattern(e) == p && (anyState || IsSelected(e) == state);
  };
  auto inRange = [&](const TPLEvent* e) {
    const int32_t p = ItemPattern(e);
    return IsPatternInstance(e) && p >= first && p <= last && fits(e, p);
  };
  std::unique_ptr<TPLRecChannel> copy = CopyOf(*SongPlaylist);
  bool deleted = false;
  if (deleteInstances) {
    for (int i = 0; i < copy->Count; ++i)
      if (inRange(copy->Item(i))) {
        // Saved once, just before the first removal, so a call that finds no instance returns 0
        // without leaving an undo step.
        if (!deleted && !gLoadingConversion) SaveUndo("pattern instances into clips", 3);
        deleted = true;
        copy->Item(i)->SetId(-1);
      }
    copy->DeleteMarked();
    if (!deleted) return 0;
  } else if (!gLoadingConversion) {
    SaveUndo("pattern instances into clips", 3);
  }
  // Leaves the new clips as the only selected ones when select is set. The selection tests read
  // SongPlaylist, which still has its old state.
  copy->DeselectAll();
  TPublicChannel* source = channel >= 0 ? ChanList().GetChannel(channel) : nullptr;
  int32_t placed = 0;
  for (int32_t p = first; p <= last; ++p) {
    TPLEvent model{};
    model.SetId(source ? source->HolderID() + static_cast<int32_t>(kClipRefLow)
                       : static_cast<int32_t>(PatternItemRef(p)));
    model.Length = std::max(1, PatternTable[p].Length);
    if (select) model.FlagsByte |= kSelected;
    InitPLEventOffsets(&model);
    std::vector<int32_t> positions;
    // Read from SongPlaylist because the copy may already have lost these instances.
    for (int i = 0; i < SongPlaylist->Count; ++i)
      if (const TPLEvent* e = SongPlaylist->Item(i); fits(e, p)) positions.push_back(e->Pos + offset);
    if (positions.empty()) continue;
    int32_t t = track;
    if (t < 0) {
      // The first track from the top where none of them meets a clip.
      t = 199;
      // Candidates stop at 198, so 199 means that none was free and serves as the fallback. Clips
      // placed for earlier patterns are already in the copy and count as obstacles.
      for (int32_t candidate = 1; candidate <= 198 && t == 199; ++candidate) {
        bool free = true;
        for (int32_t at : positions) {
          TPLEvent probe = model;
          probe.Pos = at;
          probe.Key = static_cast<int16_t>(199 - candidate);
          if (copy->FindOverlap(&probe, 0, 0x5FFFFFFF) >= 0) {
            free = false;
            break;
          }
        }
        if (free) t = candidate;
      }
    }
    for (int32_t at : positions) {
      TPLEvent clip = model;
      // An instance at 0 moved by -96 is placed at 0.
      clip.Pos = std::max(0, at);
      clip.Key = static_cast<int16_t>(199 - t);
      copy->AddEvent(&clip);
      ++placed;
    }
  }
  // The pattern's ordinary clips get a channel clip as well, with the same key and so on the same
  // track; the pattern clips themselves stay.
  if (source && pattern > 0)
    for (int i = 0; i < SongPlaylist->Count; ++i) {
      const TPLEvent* e = SongPlaylist->Item(i);
      if (!IsPatternItemRef(e->Reference()) || RefPattern(e->Reference()) != pattern) continue;
      TPLEvent clip = *e;
      clip.SetId(source->HolderID() + static_cast<int32_t>(kClipRefLow));
      clip.Pos = std::max(0, e->Pos + offset);
      InitPLEventOffsets(&clip);
      copy->AddEvent(&clip);
      ++placed;
    }
  {
    TSongLockScope song;
    ReplacePlaylist(*copy);
  }
  PatternTableChanged();
  UpdatePlaylistItemLengths(source ? 1 | 4 : 4);
  return placed;
}

void ConvertSongInstancesToClips() {
  if (!SongPlaylist) return;
  bool any = false;
  for (int i = 0; i < SongPlaylist->Count && !any; ++i) any = IsPatternInstance(SongPlaylist->Item(i));
  if (!any) return;
  // Set around both conversions below so that neither saves an undo step; every path from here
  // reaches the reset at the end.
  gLoadingConversion = true;
  // A track is free while no clip lies on it.
  auto freeTrack = [](int32_t t) {
    for (int i = 0; i < SongPlaylist->Count; ++i) {
      const TPLEvent* e = SongPlaylist->Item(i);
      // Only references up to 0x5FFFFFFF occupy a track, the same limit the overlap search uses.
      if (e->Reference() <= 0x5FFFFFFFu && ClipTrack(e) == t) return false;
    }
    return true;
  };
  int32_t track = 1;
  for (int32_t p = 1; p <= 199; ++p) {
    while (track < kPlaylistTracks && !freeTrack(track)) ++track;
    if (track >= kPlaylistTracks) break;
    // A pattern without instances returns 0 and leaves the track to the next one: if pattern 2 has
    // none, patterns 1 and 3 take tracks 1 and 2.
    if (PatternInstancesIntoClips(p, true, -1, false, track, 0) > 0) {
      SetTrackLockToContent(track, true);
      AutoNamePlaylistTrack(track);
      ++track;
    }
  }
  // Takes what the loop left, patterns above 199 or those after the tracks ran out, and may put
  // several patterns on one track.
  PatternInstancesIntoClips(-1, true, -1, false, -1, 0);
  gLoadingConversion = false;
}

}  // namespace kw
