/*
 * Edits whole patterns by number: inserting, deleting, swapping, cloning, splitting and
 * flattening. A pattern is spread over its PatternTable record, a step line in the channel grids
 * and the song events that name its number, so a renumbering has to move all three together under
 * the mixer lock. InsertPatternAt, DeletePatternAt and SwapPatterns do that: they shift step lines
 * and records, renumber the container owners, fill gPatternMap and remap the references. The other
 * edits build on these and then refresh lengths, play position and editors. Slot 0 is no pattern
 * but the template for blank ones.
 */
#include "song/PatternTable.h"

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <vector>

#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "core/MsgForm.h"
#include "engine/Channel.h"
#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "engine/PublicChannel.h"
#include "engine/SongPlayback.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"
#include "song/PLRecChannel.h"
#include "song/PLTrackInfo.h"
#include "song/Patterns.h"
#include "song/ProjectSettings.h"
#include "song/CtrlRecChannel.h"
#include "song/SSGrid.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/Undo.h"

namespace kw {

namespace {

constexpr int kLastPattern = kPatternSlots - 1;

// ---- Step lines

template <typename F>
void ForEachGrid(F f) {
  for (int32_t c = 0; c < ChanList().Count(); ++c)
    if (TSSGrid* g = ChanList().GetChannel(c)->Grid()) f(g);
}

// to takes from's step line (or none); from is left without one.
void MoveStepLine(TSSGrid* g, int from, int to) {
  // When from has no line, to loses its own too; otherwise the steps of the pattern that was there
  // would show up in the one moving in.
  const TStepLine* source = g->StepLine(from);
  if (!source) {
    g->FreeStepLine(to);
    return;
  }
  g->AllocStepLine(to);
  *g->StepLine(to) = *source;
  g->FreeStepLine(from);
}

// Unlike MoveStepLine, a missing source leaves the target alone, so the target slot has to be
// blank beforehand.
void CopyStepLine(TSSGrid* g, int from, int to) {
  const TStepLine* source = g->StepLine(from);
  if (!source) return;
  g->AllocStepLine(to);
  *g->StepLine(to) = *source;
}

// ---- Records

// Everything of a record but its containers and play counter.
void CopyRecordFields(const TPatInfo& from, TPatInfo& to) {
  // Fields are copied one by one, so a field added to TPatInfo must be added here, or clones and
  // blanked slots would miss it.
  to.Name = from.Name;
  to.Colour = from.Colour;
  to.Reserved = from.Reserved;
  to.BeatsPerBar = from.BeatsPerBar;
  to.StepLoop = from.StepLoop;
  to.Markers = from.Markers;
  to.ContentLength = from.ContentLength;
  to.Length = from.Length;
  to.StepCount = from.StepCount;
  to.LoopLength = from.LoopLength;
  to.LowestKey = from.LowestKey;
  to.HighestKey = from.HighestKey;
  to.AutomatedIds = from.AutomatedIds;
  to.PlaySource = from.PlaySource;
  to.PlayStart = from.PlayStart;
  to.PlayEnd = from.PlayEnd;
  to.Valid = from.Valid;
}

// The slot becomes a copy of the blank template (slot 0); its containers were moved away.
void BlankRecord(int n) {
  TPatInfo& p = PatternTable[n];
  p.Ctrl.reset();
  p.Notes.reset();
  // A record that was moved from has unspecified contents, its name for one, so every plain field
  // is written again.
  CopyRecordFields(PatternTable[0], p);
  p.Play = TPlayCounter();
}

// ---- References: new number of every old pattern number, -1 for a pattern that went.

std::array<int16_t, kPatternSlots> gPatternMap;

// For edits that renumber just a few patterns. The map is shared and keeps the values of the
// previous edit, so it must be filled completely before each remap.
void IdentityMap() {
  for (int i = 0; i < kPatternSlots; ++i) gPatternMap[size_t(i)] = int16_t(i);
}

void RemapPatternReference(TEventHead* item) {
  const uint32_t ref = static_cast<uint32_t>(item->Id);
  if (IsPatternItemRef(ref)) {
    const int p = RefPattern(ref);
    if (p >= kPatternSlots) return;
    const int np = gPatternMap[size_t(p)];
    // Pattern 3 moved to 4 turns 0x50035000 into 0x50045000, the low half kept. A pattern that
    // went leaves its items marked with -1.
    if (np < 0) item->Id = -1;
    else item->Id = static_cast<int32_t>(0x50000000u + (static_cast<uint32_t>(np) << 16) + (ref & 0xFFFFu));
  } else if (ref == kPatternBlockRef && dynamic_cast<TPLRecChannel*>(CurrentRecChannel)) {
    // A block names its pattern by its key: 999 - p.
    auto* block = reinterpret_cast<TPLEvent*>(item);
    // The cast to a playlist event is allowed because the container was checked first. If pattern
    // 3 becomes 4, the key goes from 996 to 995.
    const int p = kLastPattern - block->Key;
    if (p < 0 || p >= kPatternSlots) return;
    const int np = gPatternMap[size_t(p)];
    if (np < 0) item->Id = -1;
    else block->Key = static_cast<int16_t>(kLastPattern - np);
  }
}

void RemapPatternReferences() { ForEachSongEvent(RemapPatternReference); }

// ---- Names

// "Bass #3" -> "Bass"; names without a trailing " #number" stay.
std::string StripCloneNumber(const std::string& name) {
  const size_t at = name.rfind(" #");
  // "Bass #" has nothing after the mark and stays whole, and so does "Bass #3b", where a letter
  // follows the digit.
  if (at == std::string::npos || at + 2 >= name.size()) return name;
  for (size_t i = at + 2; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return name;
  return name.substr(0, at);
}

bool PatternNameTaken(const std::string& name) {
  for (int i = 1; i < kPatternSlots; ++i)
    if (PatternTable[i].Name == name) return true;
  return false;
}

// A clone of "Bass #3" tries "Bass #2" first and takes the lowest number free, which may be below
// that of its source. The loop ends because the table holds a limited number of names.
std::string CloneName(const std::string& name) {
  if (name.empty()) return name;  // nameless clones stay "Pattern n"
  const std::string base = StripCloneNumber(name);
  for (int k = 2;; ++k) {
    std::string candidate = base + " #" + std::to_string(k);
    if (!PatternNameTaken(candidate)) return candidate;
  }
}

// ---- Channels of a pattern

bool ChannelUsesPattern(int32_t channel, int n) {
  const TPublicChannel* c = ChanList().GetChannel(channel);
  // An allocated step line isn't enough: one with no steps set doesn't count as use.
  if (c && c->Grid() && c->Grid()->StepLine(n) && !c->Grid()->HasNoSteps(n)) return true;
  const TPatInfo& p = PatternTable[n];
  if (p.Notes)
    for (int i = 0; i < p.Notes->Count; ++i)
      if (p.Notes->Note(i)->Id() != -1 && p.Notes->Note(i)->Channel == channel) return true;
  if (p.Ctrl)
    for (int i = 0; i < p.Ctrl->Count; ++i) {
      // Control events carry their channel in the upper half of the ID, notes in a field of their
      // own. Events marked -1 fail the range test and are passed over.
      const int32_t id = p.Ctrl->Head(i)->Id;
      if (id >= 0 && id < kChannelIDEnd && (id >> 16) == channel) return true;
    }
  return false;
}

// Every clip of pattern n (by number or by key) gets a copy for pattern j at the same place,
// moved by shift; only blocks when blocksOnly.
void CopyClips(int n, int j, int32_t shift, bool blocksOnly) {
  if (!SongPlaylist) return;
  // The copies are gathered first, since adding to the playlist during the walk would change the
  // list being walked.
  std::vector<TPLEvent> copies;
  for (int i = 0; i < SongPlaylist->Count; ++i) {
    TPLEvent item = *SongPlaylist->Item(i);
    const uint32_t ref = item.Reference();
    if (!blocksOnly && IsPatternItemRef(ref) && RefPattern(ref) == n) {
      // An item changes pattern through its ID word, a block through its key; the rest of the copy
      // stays as it was apart from the shift.
      item.SetId(static_cast<int32_t>(0x50000000u + (static_cast<uint32_t>(j) << 16) + (ref & 0xFFFFu)));
    } else if (ref == kPatternBlockRef && kLastPattern - item.Key == n) {
      item.Key = static_cast<int16_t>(kLastPattern - j);
    } else {
      continue;
    }
    item.Pos += shift;
    copies.push_back(item);
  }
  for (const TPLEvent& item : copies) SongPlaylist->AddEvent(&item);
}

// Items of the container that belong to a channel become free (ID word -1).
void MarkChannelEvents(TRecChannel* from, TRecChannel* to, int32_t channel, bool notes) {
  if (!from) return;
  for (int i = 0; i < from->Count; ++i) {
    TEventHead* h = from->Head(i);
    bool mine;
    if (notes) mine = h->Id != -1 && reinterpret_cast<TNoteEvent*>(h)->Channel == channel;
    else mine = h->Id >= 0 && h->Id < kChannelIDEnd && (h->Id >> 16) == channel;
    if (!mine) continue;
    // The event is handed over before it is marked, or the other container would be given an ID of
    // -1. Marked events stay in the source until the caller runs DeleteMarked, so the indices hold
    // during the walk.
    if (to) to->AddEvent(h);
    h->Id = -1;
  }
}

void ShowProgress(const char* text, int32_t position, int32_t count) {
  ModelHooks().ShowProgressHint(text, position, count);
}

}  // namespace

std::string PatternDisplayName(int n) {
  std::string name;
  GetPatternName(n, name, true);
  return name;
}

void InsertPatternAt(int n) {
  // Inserting drops whatever the last slot held, as the table has a fixed size.
  if (n < 1 || n > kLastPattern) return;
  {
    TMixerLockScope mixer;
    ForEachGrid([&](TSSGrid* g) {
      g->FreeStepLine(kLastPattern);
      // The walk goes from the top down, so each line moves into a slot already vacated. Going
      // upwards would carry the first line through all the slots.
      for (int i = kLastPattern - 1; i >= n; --i) MoveStepLine(g, i, i + 1);
    });
    ResetPattern(kLastPattern);
    for (int i = kLastPattern - 1; i >= n; --i) PatternTable[i + 1] = std::move(PatternTable[i]);
    BlankRecord(n);
    // The containers moved along with their records, so the owner numbers they hold must be
    // brought in line with the new slots.
    RenumberContainerOwners();
    // Inserting at 3 maps 2 to 2, 3 to 4, and the last pattern to -1 because it fell off the end.
    for (int p = 0; p < kPatternSlots; ++p) gPatternMap[size_t(p)] = int16_t(p < n ? p : p == kLastPattern ? -1 : p + 1);
    RemapPatternReferences();
  }
  PatternTableChanged();
}

// Closes the gap by moving the later patterns down one. It doesn't call PatternTableChanged:
// callers delete several in a row and announce the change once at the end.
void DeletePatternAt(int n) {
  if (n < 1 || n > kLastPattern) return;
  TMixerLockScope mixer;
  ForEachGrid([&](TSSGrid* g) {
    g->FreeStepLine(n);
    for (int i = n; i < kLastPattern; ++i) MoveStepLine(g, i + 1, i);
  });
  ResetPattern(n);
  for (int i = n; i < kLastPattern; ++i) PatternTable[i] = std::move(PatternTable[i + 1]);
  BlankRecord(kLastPattern);
  RenumberContainerOwners();
  // Deleting 3 maps 2 to 2, 3 to -1 and 4 to 3.
  for (int p = 0; p < kPatternSlots; ++p) gPatternMap[size_t(p)] = int16_t(p < n ? p : p == n ? -1 : p - 1);
  RemapPatternReferences();
}

void SwapPatterns(int a, int b) {
  if (a < 1 || b < 1 || a > kLastPattern || b > kLastPattern || a == b) return;
  {
    TMixerLockScope mixer;
    ForEachGrid([&](TSSGrid* g) {
      TStepLine *la = g->StepLine(a), *lb = g->StepLine(b);
      // When both lines exist their contents are swapped; when one exists it moves across and
      // leaves its old slot without a line. With neither there is nothing to do.
      if (la && lb) std::swap(*la, *lb);
      else if (la) MoveStepLine(g, a, b);
      else if (lb) MoveStepLine(g, b, a);
    });
    std::swap(PatternTable[a], PatternTable[b]);
    RenumberContainerOwners();
    // Apart from the two swapped numbers, the map must leave all patterns where they are.
    IdentityMap();
    gPatternMap[size_t(a)] = int16_t(b);
    gPatternMap[size_t(b)] = int16_t(a);
    RemapPatternReferences();
  }
  PatternTableChanged();
}

void ClonePattern(int n) {
  // The last pattern can't be cloned, as there is no slot after it.
  if (n < 1 || n >= kLastPattern) return;
  InsertPatternAt(n + 1);
  {
    TMixerLockScope mixer;
    const TPatInfo& source = PatternTable[n];
    TPatInfo& copy = PatternTable[n + 1];
    CopyRecordFields(source, copy);
    copy.Name.clear();
    // The new slot was left without containers, so a clone gets one just where its source has one.
    if (source.Ctrl) PatternCtrlChannel(n + 1, false)->Assign(source.Ctrl.get());
    if (source.Notes) PatternNoteChannel(n + 1, false)->Assign(source.Notes.get());
    ForEachGrid([&](TSSGrid* g) { CopyStepLine(g, n, n + 1); });
    copy.Name = CloneName(source.Name);
    RenumberContainerOwners();
  }
  // The length is worked out once the contents are in place.
  UpdatePatternLength(n + 1);
  ModelHooks().SelectPattern(n + 1);
}

bool SplitPatternByChannel(int n) {
  if (n < 1 || n > kLastPattern) return false;
  std::vector<int32_t> used;
  // The list comes out in channel order, which becomes the order of the parts.
  for (int32_t c = 0; c < ChanList().Count(); ++c)
    if (ChannelUsesPattern(c, n)) used.push_back(c);
  if (used.size() < 2) return false;

  const std::string baseName = PatternTable[n].Name;
  auto partName = [&](int32_t channel) {
    const std::string channelName = ChanList().GetChannel(channel)->GetName(0);
    return baseName.empty() ? channelName : baseName + " - " + channelName;
  };
  // Looping steps are written out as notes first and then travel with the other notes. Without the
  // loop, a channel's step line moves to its part as it is.
  if (PatternTable[n].StepLoop)
    for (int32_t c : used) StepsToNotes(c, n);

  int last = n;
  for (size_t k = 1; k < used.size(); ++k) {
    // If pattern 4 uses channels 0, 2 and 5, it keeps 0, while 5 receives channel 2 and 6 receives
    // channel 5. When the slots run out, the channels left over stay in the source pattern.
    const int j = n + int(k);
    if (j > kLastPattern) break;
    InsertPatternAt(j);
    const int32_t channel = used[k];
    {
      TMixerLockScope mixer;
      TPatInfo& source = PatternTable[n];
      TPatInfo& part = PatternTable[j];
      part.BeatsPerBar = source.BeatsPerBar;
      part.StepLoop = source.StepLoop;
      MarkChannelEvents(source.Notes.get(), source.Notes ? PatternNoteChannel(j, false) : nullptr, channel, true);
      MarkChannelEvents(source.Ctrl.get(), source.Ctrl ? PatternCtrlChannel(j, false) : nullptr, channel, false);
      if (TSSGrid* g = ChanList().GetChannel(channel)->Grid()) MoveStepLine(g, n, j);
      // Each part is placed wherever the source plays, so its channel is still heard at the same
      // places in the song.
      CopyClips(n, j, 0, false);
      part.Name = partName(channel);
    }
    UpdatePatternLength(j);
    last = j;
  }
  {
    TMixerLockScope mixer;
    PatternTable[n].Name = partName(used[0]);
    // The events handed to the parts are still in the source, marked, and go in one sweep here.
    if (PatternTable[n].Notes) PatternTable[n].Notes->DeleteMarked();
    if (PatternTable[n].Ctrl) PatternTable[n].Ctrl->DeleteMarked();
  }
  // The source lost its events just now, so its length has to be worked out again.
  for (int i = n; i <= last; ++i) UpdatePatternLength(i);
  RequestGUIUpdate(TRefresh::ChannelRack);
  return true;
}

// Replaces a channel's steps in one pattern by notes. A channel without a grid or without steps is
// left alone, existing notes included.
void StepsToNotes(int channel, int pattern) {
  TPublicChannel* c = ChanList().GetChannel(channel);
  TSSGrid* g = c ? c->Grid() : nullptr;
  if (!g || pattern < 1 || pattern > kLastPattern) return;
  const TStepLine* line = g->StepLine(pattern);
  if (!line || g->HasNoSteps(pattern)) return;
  const TPatInfo& p = PatternTable[pattern];
  const int32_t tps = std::max(TicksPerStep, 1);
  const int32_t spb = std::max(StepsPerBeat, 1);
  const int32_t beats = p.BeatsPerBar > 0 ? p.BeatsPerBar : BeatsPerBar;
  // The loop length in steps is one bar, capped at the whole beats that fit in 64. With 4 steps
  // per beat and 4 beats it is 16; with 6 and 12 the bar of 72 is cut to 60. The outer max keeps
  // it from being 0, which would break the remainder below.
  const int32_t cycle = std::max(std::min({64 - 64 % spb, spb * beats, 64}), 1);
  // At least one full loop is covered, even if the pattern is shorter.
  const int32_t end = std::max(cycle * tps, p.Length);
  // Odd steps lag by the song's swing, as the channel takes it.
  const int32_t swing = (MainSwing * tps * c->SwingMix) >> 15;
  const int32_t idWord = c->HolderID() + 0x4000;
  TMixerLockScope mixer;
  TNoteRecChannel* notes = PatternNoteChannel(pattern, false);
  // The channel's old notes in this pattern are cleared first, so the steps take their place
  // rather than adding to them.
  MarkChannelEvents(notes, nullptr, channel, true);
  notes->DeleteMarked();
  for (int32_t pos = 0; pos < end; pos += tps) {
    int32_t step = pos / tps;
    // With a loop of 16, step 18 reads step 2. Positions past the pattern's length don't wrap and
    // read their own step.
    if (p.StepLoop && pos < p.Length) step %= cycle;
    if (step >= p.StepCount || step >= kStepLineSteps) continue;
    const uint8_t flags = line->At(kStepSwitchLane, step);
    const uint8_t velocity = line->At(1, step);
    // A step sounds if its switch bit is set and its velocity isn't 0.
    if (!(flags & 1) || velocity == 0) continue;
    // Lane 6 shifts the note in 48ths of a step: at 24 ticks per step, a value of 12 adds 6 ticks.
    // Multiplying before dividing keeps small shifts from vanishing.
    const int32_t tick = pos + line->At(6, step) * tps / 48 + ((step & 1) ? swing : 0);
    const uint8_t noteFlags = (flags & 0x40) ? 0x10 : 0;  // portamento
    const uint32_t bytes16 = line->At(5, step) | (64u << 16) | (uint32_t(noteFlags) << 24);
    const uint32_t bytes20 = line->At(0, step) | (uint32_t(velocity) << 8) | (uint32_t(line->At(3, step)) << 16) |
                             (uint32_t(line->At(4, step)) << 24);
    notes->AddNoteFields(tick, idWord, 0, line->At(kNoteLane, step), bytes16, bytes20);
  }
  // The line goes under the same lock, or the pattern would hold both the steps and their notes.
  g->FreeStepLine(pattern);
}

// Cuts a pattern in two at a tick: the clone receives all the contents, then each half drops what
// belongs to the other.
void SplitPatternAt(int n, int32_t position) {
  if (n < 1 || n > kLastPattern - 1) return;
  ResetUndoHistory();
  // Steps have no ticks to cut by, so all channels are turned into notes before the clone is made.
  for (int32_t c = 0; c < ChanList().Count(); ++c) StepsToNotes(c, n);
  ClonePattern(n);
  {
    TMixerLockScope mixer;
    // A block of n at tick 1000, split at 96, gets a block of n + 1 at 1096, so the second half
    // comes in where it used to sound.
    CopyClips(n, n + 1, position, true);
    // n keeps what lies before the position, its notes cut there.
    for (TRecChannel* r : {static_cast<TRecChannel*>(PatternTable[n].Ctrl.get()),
                           static_cast<TRecChannel*>(PatternTable[n].Notes.get())}) {
      if (!r) continue;
      for (int i = 0; i < r->Count; ++i)
        if (r->Head(i)->Pos >= position) r->Head(i)->Id = -1;
      r->DeleteMarked();
    }
    if (TNoteRecChannel* notes = PatternTable[n].Notes.get())
      for (int i = 0; i < notes->Count; ++i) {
        TNoteEvent* e = notes->Note(i);
        // A note at 90 with length 20 is cut to 6 by a split at 96, and the remainder isn't
        // carried into the second half. The end is computed in 64 bits so that long notes can't
        // overflow it.
        if (e->Length > 0 && int64_t(e->Pos) + e->Length > position) e->Length = position - e->Pos;
      }
    // n + 1 keeps what lies from the position on, moved to its start.
    for (TRecChannel* r : {static_cast<TRecChannel*>(PatternTable[n + 1].Ctrl.get()),
                           static_cast<TRecChannel*>(PatternTable[n + 1].Notes.get())}) {
      if (!r) continue;
      for (int i = 0; i < r->Count; ++i)
        if (r->Head(i)->Pos < position) r->Head(i)->Id = -1;
      r->DeleteMarked();
      // An event at 100 lands on 4 after a split at 96. The earlier events are gone by now, so
      // none is pushed below 0.
      r->ShiftEvents(-position);
    }
    // Cloning may have pushed the last pattern off the table, which leaves its clips marked.
    if (SongPlaylist) SongPlaylist->DeleteMarked();
  }
  UpdatePatternLength(n);
  UpdatePatternLength(n + 1);
  // The value 7 covers all three kinds. It runs after the pattern lengths are updated, since
  // blocks take theirs from the pattern.
  UpdatePlaylistItemLengths(7);
  RequestGUIUpdate(TRefresh::EventEditors);
  ResyncPlayPosition();
}

// To be called after patterns have changed numbers. The playback state is reset under the lock,
// which is released before the editors are asked to redraw.
void PatternTableChanged() {
  {
    TMixerLockScope mixer;
    for (int i = 0; i < kPatternSlots; ++i) PatternTable[i].PlaySource = 0;
    ResetPlayCounts();
  }
  RequestGUIUpdate(TRefresh::EventEditors);
  RequestGUIUpdate(TRefresh::ProjectBranch);
  RequestGUIUpdate(TRefresh::ChannelRack);
  RequestGUIUpdate(TRefresh::PatternSelector);
  SetProjectModified(true);
}

bool FindEmptyPattern(int32_t flags, int x, int y) {
  // Bit 1 searches from the first pattern instead of the current one; bit 2 skips the rename
  // dialog.
  const int start = (flags & 1) ? 0 : std::clamp(CurrentPattern, 0, kLastPattern);
  for (int i = 1; i < kLastPattern; ++i) {
    // Starting at 5, the search tries 6 first, wraps from the last pattern to 1 and ends at 4, so
    // the starting pattern isn't tried.
    const int c = (start + i - 1) % kLastPattern + 1;
    if (!IsPatternEmpty(c, true)) continue;
    ModelHooks().SelectPattern(c);
    if (!(flags & 2)) RenamePatternsDialog(x, y, c);
    return true;
  }
  return false;
}

bool DeletePatternRange(int first, int last) {
  if (first < 1 || last > kLastPattern || first > last) return false;
  const std::string text = std::string("Confirm|The selected pattern") + (first == last ? " is" : "s are") +
                           " about to be deleted (no undo).";
  if (MsgBox(text, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) return false;
  {
    TMixerLockScope mixer;
    // Deleting from the top down keeps the numbers of those still to go valid.
    for (int i = last; i >= first; --i) {
      ShowProgress("Deleting", last - i, last - first + 1);
      DeletePatternAt(i);
    }
  }
  PatternTableChanged();
  // What plays at the song position may have moved to other numbers.
  ResyncPlayPosition();
  ModelHooks().SelectPattern(std::clamp(CurrentPattern, 1, kLastPattern));
  return true;
}

void MovePatternRange(int first, int last, int direction) {
  // direction is meant to be -1 or 1: the swaps below move the range by one slot, whatever its
  // size.
  if (first < 1 || first > last || first + direction < 1 || last + direction > kLastPattern) return;
  {
    TMixerLockScope mixer;
    // The neighbour is passed through the range one swap at a time. Moving 3..5 down sends old
    // pattern 2 through 3 and 4 to 5; starting at the other end would break up the range.
    if (direction < 0)
      for (int i = first; i <= last; ++i) SwapPatterns(i, i - 1);
    else
      for (int i = last; i >= first; --i) SwapPatterns(i, i + 1);
  }
  ResyncPlayPosition();
  ModelHooks().SelectPattern(first + direction);
  SetProjectModified(true);
}

void ClonePatternRange(int first, int last) {
  if (first < 1 || last > kLastPattern || first > last) return;
  TMixerLockScope mixer;
  // Going downwards, each clone lands right behind its source and the numbers still to come don't
  // shift: 3, 4 becomes 3, its clone, 4, its clone. The lock is held across calls that take it
  // again, so it has to nest.
  for (int i = last; i >= first; --i) {
    ShowProgress("Cloning", last - i, last - first + 1);
    ClonePattern(i);
  }
  ResyncPlayPosition();
}

void SplitPatternRangeByChannel(int first, int last) {
  if (first < 1 || last > kLastPattern || first > last) return;
  bool tooFew = false;
  ResetUndoHistory();
  {
    TMixerLockScope mixer;
    // Parts are inserted above the pattern being split, so the lower ones keep their numbers.
    for (int i = last; i >= first; --i) {
      ShowProgress("Splitting", last - i, last - first + 1);
      if (!SplitPatternByChannel(i)) tooFew = true;
    }
    ResyncPlayPosition();
  }
  if (tooFew)
    MsgBox("Warning|Splitting only makes sense if the pattern contains at least two channels.", MB_OK | MB_ICONEXCLAMATION);
}

namespace {

// The pattern instances (blocks named by key) of pattern p, in playlist order.
std::vector<TPLEvent*> PatternInstances(int p) {
  // The pointers lead into the playlist and hold until events are added or removed. Setting an ID
  // or a flag through them is fine.
  std::vector<TPLEvent*> out;
  if (!SongPlaylist) return out;
  for (int i = 0; i < SongPlaylist->Count; ++i) {
    TPLEvent* e = SongPlaylist->Item(i);
    if (e->Reference() == kPatternBlockRef && kLastPattern - e->Key == p) out.push_back(e);
  }
  return out;
}

// Both containers of to take from's events moved by shift, those in windowStart..windowEnd.
void LayInPattern(const TRecChannel* ctrl, const TRecChannel* notes, int to, int32_t shift, int32_t windowStart,
                  int32_t windowEnd) {
  // The target's container is asked for just when there is something to add.
  if (ctrl && ctrl->Count > 0)
    PatternCtrlChannel(to, false)->AddEventsShifted(shift, ctrl, windowStart, windowEnd, 0);
  if (notes && notes->Count > 0)
    PatternNoteChannel(to, false)->AddEventsShifted(shift, notes, windowStart, windowEnd, 0);
}

// Pattern p holds, from its first instance on, what each of its instances played: an instance
// plays the pattern from its start until the next one starts it again. The first instance stays
// (deselected) unless all go; the rest are marked free. The first one's place, or kNoPosition.
int32_t FlattenInstances(int p, bool deleteAll) {
  const std::vector<TPLEvent*> instances = PatternInstances(p);
  // A pattern that is not placed in the playlist keeps its contents as they are.
  if (instances.empty()) return kNoPosition;
  TPatInfo& info = PatternTable[p];
  TCtrlRecChannel ctrl;
  std::unique_ptr<TNoteRecChannel> notes;
  // The events are laid back into the pattern they came from, so the source has to be a copy.
  if (info.Ctrl) ctrl.Assign(info.Ctrl.get());
  if (info.Notes) {
    notes = info.Notes->NewOfSameClass();
    notes->Assign(info.Notes.get());
    info.Notes->Clear();
  }
  if (info.Ctrl) info.Ctrl->Clear();
  const int32_t start = instances.front()->Pos;
  for (size_t k = 0; k < instances.size(); ++k) {
    const int32_t at = instances[k]->Pos;
    // The window includes its end: instances at 0 and 384 give the first one 0..383. The last
    // instance has no successor and plays everything. Two at the same tick give -1, and the
    // earlier one adds nothing.
    const int32_t end = k + 1 < instances.size() ? instances[k + 1]->Pos - at - 1 : INT32_MAX;
    // Instances at 384 and 768 lay their events in with shifts of 0 and 384, so the pattern begins
    // at its first instance.
    if (end >= 0) LayInPattern(&ctrl, notes.get(), p, at - start, 0, end);
    if (deleteAll || k > 0) instances[k]->SetId(-1);
    else instances[k]->FlagsByte &= uint8_t(~kNoteSelected);
  }
  return start;
}

}  // namespace

// Writes out the repeats of each pattern in the range and, with merge, joins them all into the
// first one, which gets a single block in the playlist.
void FlattenPatternRange(int first, int last, bool merge) {
  if (first < 1 || last > kLastPattern || first > last) return;
  ResetUndoHistory();
  const int count = last - first + 1;
  std::vector<int32_t> starts(size_t(count), kNoPosition);
  {
    TPauseOutputScope mixer;
    // The player sets them again when it plays.
    for (int i = 0; i < kPatternSlots; ++i) PatternTable[i].PlayStart = kNoPosition;
    for (int p = first; p <= last; ++p) {
      ShowProgress("Sending to piano roll", p - first, count);
      for (int32_t c = 0; c < ChanList().Count(); ++c) StepsToNotes(c, p);
      ShowProgress("Flattening", p - first, count);
      // On a merge all the blocks are marked, since one new block replaces them.
      starts[size_t(p - first)] = FlattenInstances(p, merge);
    }
    // Stays at kNoPosition when no pattern of the range is placed in the playlist; then nothing is
    // shifted and no block is added.
    int32_t earliest = kNoPosition;
    for (int32_t s : starts)
      if (s != kNoPosition && (earliest == kNoPosition || s < earliest)) earliest = s;
    if (merge) {
      std::string name;
      // The merged pattern starts where the earliest instance of the range played.
      if (starts[0] != kNoPosition && starts[0] > earliest)
        for (TRecChannel* r : {static_cast<TRecChannel*>(PatternTable[first].Ctrl.get()),
                               static_cast<TRecChannel*>(PatternTable[first].Notes.get())})
          if (r) r->ShiftEvents(starts[0] - earliest);
      for (int p = first; p <= last; ++p) {
        ShowProgress("Merging", p - first, count);
        // The names are collected while the patterns still exist under their old numbers.
        if (count > 1) name += (name.empty() ? "" : " + ") + PatternDisplayName(p);
        if (p == first) continue;
        // A pattern no instance played lies in at the start of the merged one.
        const int32_t at = starts[size_t(p - first)];
        // With the earliest instance at 384, a pattern that starts at 768 goes in shifted by 384,
        // which keeps the distance they had in the song.
        const int32_t shift = at == kNoPosition || earliest == kNoPosition ? 0 : at - earliest;
        LayInPattern(PatternTable[p].Ctrl.get(), PatternTable[p].Notes.get(), first, shift, INT32_MIN, INT32_MAX);
      }
      // Set after the loop, since the first pattern's own name is part of the joined one.
      if (count > 1) SetPatternName(first, name);
      if (earliest != kNoPosition && SongPlaylist) {
        SongPlaylist->DeleteMarked();
        TPLEvent block{};
        SongPlaylist->InitEvent(&block);
        block.SetId(static_cast<int32_t>(kPatternBlockRef));
        block.Key = static_cast<int16_t>(kLastPattern - first);
        block.Pos = earliest;
        SongPlaylist->AddEvent(&block);
      }
      // The contents are in the first pattern by now. The rest go from the top down, so the
      // numbers below stay valid.
      for (int p = last; p > first; --p) {
        ShowProgress("Deleting", last - p, count - 1);
        DeletePatternAt(p);
      }
    }
    // Sweeps up the instances marked while flattening and the clips whose pattern was deleted.
    if (SongPlaylist) SongPlaylist->DeleteMarked();
  }
  // After a merge just the first pattern of the range is left to measure. Pattern lengths come
  // before item lengths, as the new block takes its length from its pattern.
  for (int p = first; p <= (merge ? first : last); ++p) UpdatePatternLength(p);
  UpdatePlaylistItemLengths(7);
  PatternTableChanged();
  ResyncPlayPosition();
  if (merge) ModelHooks().SelectPattern(first);
}

void RandomPatternColours(int first, int last) {
  if (first < 1 || last > kLastPattern || first > last) return;
  for (int i = first; i <= last; ++i) {
    const double r1 = NextRandom(), r2 = NextRandom(), r3 = NextRandom();
    // For draws from 0 to 1, the hue lies between about 0.133 and 0.267 and the saturation between
    // about 0.317 and 0.383, so the colours stay related.
    const float hue = float(r3 * 0.4 / 3 + 0.1333);
    const float saturation = float(r2 * 0.2 / 3 + 0.3167);
    // Lightness in the band the softening keeps: a very dark draw would lose its hue.
    const float lightness = std::clamp(float(r1), 0.25f, 0.45f);
    SetPatternColour(i, static_cast<int32_t>(HSLToColor(hue, lightness, saturation)));
  }
  SetProjectModified(true);
}

void GradientPatternColours(int first, int last, uint32_t a, uint32_t b) {
  if (first < 1 || last > kLastPattern || first > last) return;
  // The end colours are softened before blending, so the steps run between the colours that will
  // really be shown.
  a = SoftenColor(a);
  b = SoftenColor(b);
  for (int i = first; i <= last; ++i) {
    // Patterns 2 to 5 get the weights 0, 85, 170 and 256. The max avoids a division by zero for a
    // single pattern, which gets weight 0.
    const int weight = (i - first) * 256 / std::max(1, last - first);
    SetPatternColour(i, static_cast<int32_t>(ColorBlend(b, a, weight)));
  }
  SetProjectModified(true);
}

}  // namespace kw
