/*
 * Owns the pattern slots and keeps what is derived from their contents in step with them: lengths,
 * key ranges, loop lengths and play counts. Edits reach a slot through its containers, which are
 * created on first use. A length update then turns the events and markers into the cached numbers
 * that other methods here read without looking at the events again. ForEachSongEvent passes the
 * song's tick values and event IDs to one routine and afterwards recomputes the lengths that
 * routine may have changed. Containers are attached and detached under the song lock, while the
 * song walk and the play count reset hold the mixer lock. Slot 0 exists, but the loops over
 * patterns mostly start at 1.
 */
#include "song/Patterns.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <mutex>

#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "core/EngineState.h"
#include "core/GUIUpdate.h"
#include "core/LFFIFO.h"
#include "core/UserQuestions.h"
#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "engine/PerformanceMode.h"
#include "midi/RemoteControlServices.h"
#include "song/EventIDs.h"
#include "song/LiveRec.h"
#include "song/ModelHooks.h"
#include "song/PLRecChannel.h"
#include "song/PLTrackInfo.h"
#include "song/ProjectSettings.h"
#include "song/SSGrid.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/Undo.h"

namespace kw {

TPatInfo PatternTable[kPatternSlots];
TPlayCounter PlaylistTrackPlay[kPlaylistTracks];
int32_t CurrentLoopLength = 0;
int32_t EditorScrollTick = -1;
std::vector<int> EngineStatePatterns;
std::vector<int> EngineStateTracks;
// The default is 1 + 2 + 4 = 7. The value is global, so a change made for one walk also governs
// later walks until it is set back.
int32_t WalkFlags = kWalkSong | kWalkUndo | kWalkEditors;
std::atomic<int32_t> SongWalkCounter{0};

namespace {

constexpr uint32_t kPatternRefBase = 0x50000000u;
constexpr uint32_t kTrackRefBase = 0x60000000u;

// Rounds towards minus infinity, where plain C++ division rounds towards zero: FloorDiv(-1, 96) is
// -1, not 0. The divisor must be positive, which is why callers raise theirs to at least 1.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Posts a "pattern changed" (7) or "track changed" (8) notice to the GUI thread.
void PostItemChanged(int type, int number) { PostMainThreadMsgUnique(type, number); }

// The pattern or track a play-source reference names; false when it names neither.
bool DecodeReference(int32_t reference, bool& isTrack, int& index) {
  if (reference < 0) return false;
  uint32_t ref = static_cast<uint32_t>(reference);
  isTrack = ref >= kTrackRefBase;
  if (!isTrack && ref < kPatternRefBase) return false;
  // The high half gives the number once the base is taken off and the low 16 bits are dropped:
  // 0x50030000 becomes pattern 3, 0x60020000 track 2. The range check is needed because the space
  // between the two bases has room for 4096 patterns, far more than the table holds.
  index = static_cast<int>((ref - (isTrack ? kTrackRefBase : kPatternRefBase)) >> 16);
  return index < (isTrack ? kPlaylistTracks : kPatternSlots);
}

}  // namespace

void InitializePatterns() { ResetPattern(0); }

// Reads the cached content length, so the answer is only as fresh as the slot's last length update
// or reset.
bool IsPatternEmpty(int pattern, bool withName) {
  const TPatInfo& p = PatternTable[pattern];
  // Its content, not its length: every length update gives a pattern at least one bar.
  return p.ContentLength <= 0 && p.Valid != 0 && (!withName || p.Name.empty());
}

void ResetPattern(int n) {
  TPatInfo& p = PatternTable[n];
  SetPatternName(n, std::string());
  SetPatternColour(n, kDefaultPatternColour);
  p.Reserved = 0;
  p.BeatsPerBar = 0;
  p.StepLoop = 0;
  if (p.Ctrl || p.Notes) {
    // Declared outside the locked block so that they outlive it: the containers move here under
    // the lock and are destroyed once it is released.
    std::unique_ptr<TCtrlRecChannel> ctrl;
    std::unique_ptr<TNoteRecChannel> notes;
    {
      TSongLockScope lock;
      // Must come before the move, while the slot still owns the container; otherwise a playing
      // list could keep a pointer to a destroyed object.
      if (p.Ctrl) RemoveFromPlayingLists(p.Ctrl.get());
      if (p.Notes) RemoveFromPlayingLists(p.Notes.get());
      ctrl = std::move(p.Ctrl);
      notes = std::move(p.Notes);
    }
    // Freed outside the lock.
  }
  ClearMarkers(p.Markers);
  p.ContentLength = 0;
  p.Length = 0;
  p.StepCount = 16;
  p.LowestKey = 60;
  p.HighestKey = 131;
  p.Valid = 1;
  p.PlayStart = kNoPosition;
  p.PlayEnd = kNoEnd;
  p.Play.PlayCount.store(0);
  p.Play.EngineValues[0] = p.Play.EngineValues[1] = 0;
}

namespace {
template <class T>
T* SlotContainer(int n, std::unique_ptr<T>& slot, bool notify) {
  // The container is built and given its owner number before the lock is taken, so the lock covers
  // just the store into the slot. The slot keeps ownership, and the returned pointer is valid
  // until the slot is reset or its container replaced.
  if (!slot) {
    auto c = std::make_unique<T>();
    c->OwnerPattern = n;
    TSongLockScope lock;
    slot = std::move(c);
  }
  // A new container of a playing pattern is found by the pattern's next pass; the callers
  // (a recorded value, possibly on the audio thread) never chase the song from here.
  (void)notify;
  return slot.get();
}
}  // namespace

TCtrlRecChannel* PatternCtrlChannel(int n, bool notify) {
  return SlotContainer(n, PatternTable[n].Ctrl, notify);
}

TNoteRecChannel* PatternNoteChannel(int n, bool notify) {
  return SlotContainer(n, PatternTable[n].Notes, notify);
}

// Moving a slot carries its containers along, but they still hold the old number. This sets each
// one from the slot it now sits in, so it belongs after any reordering of the table.
void RenumberContainerOwners() {
  for (int i = 0; i < kPatternSlots; ++i) {
    if (PatternTable[i].Ctrl) PatternTable[i].Ctrl->OwnerPattern = i;
    if (PatternTable[i].Notes) PatternTable[i].Notes->OwnerPattern = i;
  }
}

bool GetPatternName(int n, std::string& out, bool stripDash) {
  const std::string& name = PatternTable[n].Name;
  if (name.empty()) {
    out = "Pattern " + std::to_string(n);
    return true;
  }
  // The empty name has already returned, so name[0] exists. A name that is just "-" comes out as
  // an empty string with stripDash.
  out = stripDash && name[0] == '-' ? name.substr(1) : name;
  return false;
}

void SetPatternName(int n, const std::string& name) {
  PatternTable[n].Name = name;
  RequestGUIUpdate(TRefresh::EventEditors);
  if (!LoadingProject) {
    // Only the pattern's own row of the browser's project branch is rebuilt.
    PostMainThreadMsgUnique(MainThreadMsg::PatternNode, n);
    RequestGUIUpdate(TRefresh::PatternSelector);
  }
}

// With "Bass" and "Bass #2" in use, "Bass" gives "Bass #3". The search includes the pattern about
// to be renamed, so its present name counts as taken. An empty result is returned as it is, which
// lets several patterns stay unnamed. The loop ends because 999 slots can't occupy every number.
std::string UniquePatternName(const std::string& base) {
  std::string plain = StripComment(base);
  if (plain.empty()) return plain;
  auto taken = [](const std::string& name) {
    for (int i = 1; i < kPatternSlots; ++i)
      if (PatternTable[i].Name == name) return true;
    return false;
  };
  if (!taken(plain)) return plain;
  for (int k = 2;; ++k) {
    std::string candidate = plain + " #" + std::to_string(k);
    if (!taken(candidate)) return candidate;
  }
}

void SetPatternColour(int n, int32_t colour) {
  // The softened colour is what gets stored, so reading it back can differ from the value passed
  // in.
  PatternTable[n].Colour = static_cast<int32_t>(SoftenColor(static_cast<uint32_t>(colour)));
  RequestGUIUpdate(TRefresh::EventEditors);
  RequestGUIUpdate(TRefresh::ChannelRack);
}

namespace {
// The pattern's derived lengths and keys; `notifyRow` posts its browser row's rebuild.
void ComputePatternLength(int n, bool notifyRow) {
  TPatInfo& p = PatternTable[n];
  // Start values that cross over: without notes low stays above high, and both keys then fall back
  // to 60.
  int32_t low = INT32_MAX, high = kNoPosition;
  int64_t g = p.Ctrl ? p.Ctrl->GetLength() : 0;
  if (p.Notes) {
    for (int i = 0; i < p.Notes->Count; ++i) {
      const TNoteEvent* note = p.Notes->Note(i);
      low = std::min<int32_t>(low, note->Key);
      high = std::max<int32_t>(high, note->Key);
      // Muted notes widen the key range above but don't lengthen the pattern. All notes are
      // scanned because the last one to start need not be the last to end.
      if (!IsEventMuted(note)) g = std::max<int64_t>(g, GetNoteEnd(note));
    }
  }
  p.ContentLength = ClampToInt32(std::max<int64_t>(g, GetLastMarkerPos(p.Markers)));
  p.Valid = 1;
  if (low > high) low = high = 60;
  p.LowestKey = low;
  p.HighestKey = high;
  p.AutomatedIds = p.Ctrl ? CountDistinctEventIds(p.Ctrl.get()) : 0;

  int64_t bar = std::max(TicksPerBar, 1);
  int64_t beat = std::max(TicksPerBeat, 1);
  int32_t m = GetVisualLengthMarker(p.Markers);
  int64_t t = bar + p.ContentLength;
  if (m > 0) {
    p.Length = m;
  } else {
    // Rounds the content up to whole bars. With a bar of 384, content 384 gives t = 768, remainder
    // 383 and length 384; content 385 gives t = 769, remainder 0 and length 768. Empty content
    // gives 0, which the next line raises to one bar.
    int64_t rounded = t - (t - 1 - FloorDiv(t - 1, bar) * bar) - 1;
    p.Length = ClampToInt32(std::max(rounded, bar));
  }
  // Whole beats, rounded up, times the steps per beat, but at least four times StepsPerBar, so
  // short patterns keep a minimum grid. The rack is refreshed only when the count changes.
  int64_t steps = std::max<int64_t>(FloorDiv(p.Length + beat - 1, beat) * StepsPerBeat,
                                    4 * static_cast<int64_t>(StepsPerBar));
  if (steps != p.StepCount) {
    p.StepCount = ClampToInt32(steps);
    RequestGUIUpdate(TRefresh::ChannelRack);
  }
  // The loop tolerates content that overruns a bar by less than one step. With a bar of 384 and a
  // step of 24, content 400 still loops at 384 although Length is 768; from 408 on the loop is 768
  // too. A visual-length marker overrides both.
  if (m > 0)
    p.LoopLength = m;
  else
    p.LoopLength = ClampToInt32(std::max(FloorDiv(t - TicksPerStep, bar) * bar, bar));

  RequestGUIUpdate(TRefresh::EventEditors);
  if (notifyRow && !LoadingProject) PostMainThreadMsgUnique(MainThreadMsg::PatternNode, n);
  if (n == CurrentPattern) UpdateCurrentLoopLength();
}
}  // namespace

void UpdatePatternLength(int n) { ComputePatternLength(n, true); }

void UpdateAllPatternLengths() {
  for (int i = 1; i < kPatternSlots; ++i) ComputePatternLength(i, false);
  // One rebuild of the whole project branch covers every pattern's row: a post per pattern
  // would fill the queue with rows that rebuild skips (and each unique post scans the queue).
  if (!LoadingProject) RequestGUIUpdate(TRefresh::ProjectBranch);
}

// Unlike StepCount this has no minimum: length 384 with 96 ticks and 4 steps per beat gives 16. It
// needs an up-to-date Length.
int32_t PatternLengthInSteps(int n) {
  int64_t beat = std::max(TicksPerBeat, 1);
  return ClampToInt32(FloorDiv(PatternTable[n].Length + beat - 1, beat) * StepsPerBeat);
}

// Takes the first event of each container as its earliest, so it relies on position order. An
// empty pattern gives 0, the same as one starting at tick 0.
int32_t FirstEventTick(int n) {
  const TPatInfo& p = PatternTable[n];
  int32_t first = INT32_MAX;
  if (p.Ctrl && p.Ctrl->Count > 0) first = std::min(first, p.Ctrl->Head(0)->Pos);
  if (p.Notes && p.Notes->Count > 0) first = std::min(first, p.Notes->Head(0)->Pos);
  // The first switched-on step of any channel's step line.
  const int steps = std::clamp(p.StepCount, 0, kStepLineSteps);
  for (int32_t c = 0; c < ChanList().Count(); ++c) {
    const TSSGrid* grid = ChanList().GetChannel(c)->Grid();
    const TStepLine* line = grid ? grid->StepLine(n) : nullptr;
    for (int s = 0; line && s < steps; ++s)
      if (line->At(kStepSwitchLane, s)) {
        first = std::min(first, s * TicksPerStep);
        break;
      }
  }
  return first == INT32_MAX ? 0 : first;
}

void UpdateCurrentLoopLength() {
  if (CurrentPattern >= 0 && CurrentPattern < kPatternSlots)
    CurrentLoopLength = PatternTable[CurrentPattern].LoopLength;
}

void OpenPatternEditorAt(int n, int32_t selStart, int32_t selEnd, int32_t tick) {
  ModelHooks().SelectPattern(n);
  ModelHooks().PatternSelectorChanged();
  RequestGUIUpdate(TRefresh::ChannelRack);
  int64_t unit = std::max(SongPosUnit, 1);
  // Set before an editor opens, because the new window reads it, and cleared at the end so that
  // later windows don't scroll there. Tick 100 with a unit of 96 and a selection start of 48 gives
  // 96 + 48 = 144.
  EditorScrollTick = ClampToInt32(FloorDiv(tick, unit) * unit + (selStart > 0 ? selStart : 0));
  const TPatInfo& p = PatternTable[n];
  if (p.Notes && p.Notes->Count > 0) {
    // The piano roll opens on the lowest channel number that has notes. Controller events are
    // tried only when there are no notes; with neither, no editor is opened here.
    int channel = INT_MAX;
    for (int i = 0; i < p.Notes->Count; ++i) channel = std::min<int>(channel, p.Notes->Note(i)->Channel);
    ShowChannelPianoRoll(channel);
  } else if (p.Ctrl && p.Ctrl->Count > 0) {
    ModelHooks().OpenEventEdit(p.Ctrl->Head(0)->Id, 0, 0, 0);
  }
  ModelHooks().SetAllEditorsTimeSelection(selStart, selEnd, EditorScrollTick);
  EditorScrollTick = -1;
}

namespace {
// What the slot holds, not the length a walk or an update gave it (every update gives at
// least one bar).
bool SlotHoldsNothing(int n) {
  // Looks at the containers themselves, so a pattern holding nothing but muted notes counts as
  // used here, while its content length can be 0.
  const TPatInfo& p = PatternTable[n];
  return (!p.Ctrl || p.Ctrl->Count == 0) && (!p.Notes || p.Notes->Count == 0) && p.Markers.empty();
}
}  // namespace

int NameMainAutomationPattern() {
  // When the top slot is blank, the second loop walks down to the lowest slot of that blank run:
  // with patterns 1 to 5 used and the rest blank, the result is 6.
  int n = kPatternSlots - 1;
  while (n >= 1 && !SlotHoldsNothing(n) && PatternTable[n].Name.empty()) --n;
  while (n > 1 && SlotHoldsNothing(n - 1) && PatternTable[n - 1].Name.empty()) --n;
  // In a blank song the walk reaches 1; this keeps pattern 1 free and takes 2.
  n = std::max(n, 2);
  SetPatternName(n, "Main automation");
  return n;
}

void ClearPlaylistAndPatterns() {
  if (SongPlaylist) SongPlaylist->Reset();
  ModelHooks().ClearEditorViews();
  for (int i = 1; i < kPatternSlots; ++i) ResetPattern(i);
}

void RenamePatternsDialog(int x, int y, int n) {
  int first = n, last = n;
  if (n <= 0 && !ModelHooks().GetSelectedPatternRange(first, last)) return;
  if (first < 1 || last >= kPatternSlots || first > last) return;
  std::string caption = first == last ? "Pattern " + std::to_string(first) + " name"
                                      : std::string("Name for patterns");
  std::string name = PatternTable[first].Name;
  uint32_t colour = static_cast<uint32_t>(PatternTable[first].Colour);
  std::string presets = ModelHooks().UserDataFolder() + "System/Config/NamePresets_Pattern.txt";
  if (!EditNameColor(x, y, caption, presets, colour, name)) return;
  for (int i = first; i <= last; ++i) {
    SetPatternColour(i, static_cast<int32_t>(colour));
    // The first pattern takes the name exactly and is set before the others, so they see it as
    // taken: "Bass" on 4 to 6 gives "Bass", "Bass #2", "Bass #3" if those are free. An empty name
    // clears the whole range.
    SetPatternName(i, i == first ? name : UniquePatternName(name));
  }
  SetProjectModified(true);
}

void ChangePlayCount(int32_t reference, int delta) {
  bool isTrack;
  int index;
  if (!DecodeReference(reference, isTrack, index)) return;
  TPlayCounter& c = isTrack ? PlaylistTrackPlay[index] : PatternTable[index].Play;
  // Only the sign of delta matters: +5 adds one, and zero or less subtracts one. A notice is
  // posted only when the count rises.
  if (delta > 0) {
    c.PlayCount.fetch_add(1);
    PostItemChanged(isTrack ? 8 : 7, index);
  } else {
    c.PlayCount.fetch_sub(1);
  }
}

void NotifyItemChanged(int32_t reference) {
  bool isTrack;
  int index;
  if (DecodeReference(reference, isTrack, index)) PostItemChanged(isTrack ? 8 : 7, index);
}

void ResetPlayCounts() {
  // ForEachSongEvent calls this while it already holds the mixer lock, so that lock must allow
  // nested entry by the same thread.
  TMixerLockScope mixer;
  EngineStatePatterns.clear();
  EngineStateTracks.clear();
  for (int i = 0; i < kPatternSlots; ++i) {
    PatternTable[i].Play.PlayCount.store(0);
    if (PatternTable[i].Play.EngineValues[1] > 0) EngineStatePatterns.push_back(i);
  }
  for (int t = 1; t < kPlaylistTracks; ++t) {
    PlaylistTrackPlay[t].PlayCount.store(0);
    if (PlaylistTrackPlay[t].EngineValues[1] > 0) EngineStateTracks.push_back(t);
  }
  ForgetPlaylistVoiceItems();
}

namespace {
// A record big enough for any item, so routines that look past the two words stay inside.
struct TLooseRecord {
  TEventHead Head;
  uint8_t Rest[24];
};
}  // namespace

bool WalkLooseId(int32_t& id, TEventProc routine) {
  TLooseRecord r{{kNoPosition, id}, {}};
  // A null channel tells the routine that the record lies in no container. On removal id keeps its
  // old value, whereas WalkLooseTick writes the tick back even then.
  CurrentRecChannel = nullptr;
  routine(&r.Head);
  if (r.Head.Id == -1) return false;
  id = r.Head.Id;
  return true;
}

bool WalkLooseTick(int32_t& tick, TEventProc routine) {
  TLooseRecord r{{tick, kNoEnd}, {}};
  CurrentRecChannel = nullptr;
  routine(&r.Head);
  tick = r.Head.Pos;
  return r.Head.Id != -1;
}

namespace {
// A list of event IDs kept in pointer slots: each is presented as a loose ID; a removed one
// leaves the list.
void WalkIdList(TQuickList& list, TEventProc routine) {
  // Runs backwards so that a deletion shifts only entries already visited.
  for (int i = list.Count() - 1; i >= 0; --i) {
    int32_t id = list.GetI(i);
    if (WalkLooseId(id, routine)) list.PutI(i, id);
    else list.Delete(i);
  }
}
}  // namespace

void ForEachSongEvent(TEventProc routine) {
  SongWalkCounter.fetch_sub(1);
  // Copied once, so a routine that changes WalkFlags can't alter the walk under way.
  const int32_t flags = WalkFlags;
  if (flags & kWalkSong) {
    {
      TMixerLockScope mixer;
      // Both calls come before the containers are visited, since events added by them afterwards
      // would miss the routine.
      ModelHooks().ProcessMessageQueue();
      CommitLiveRecording();
      for (TRecChannel* c : {static_cast<TRecChannel*>(InitialEventValues),
                             static_cast<TRecChannel*>(RecordedCtrlEvents),
                             static_cast<TRecChannel*>(RecordedNotes),
                             static_cast<TRecChannel*>(PlayedNotes)})
        if (c) c->ForEachAndPack(routine);
      if (!(flags & kWalkSkipPatterns)) {
        for (int i = 1; i < kPatternSlots; ++i) {
          TPatInfo& p = PatternTable[i];
          if (p.Ctrl) p.Ctrl->ForEachAndPack(routine);
          if (p.Notes) p.Notes->ForEachAndPack(routine);
          // The result is ignored: a routine can move a marker but not remove it this way. The
          // same holds for the song markers below.
          for (TTimeMarker& m : p.Markers) WalkLooseTick(m.Pos, routine);
        }
      }
      if (SongPlaylist) SongPlaylist->ForEachAndPack(routine);
      if (RecordedPlaylist) RecordedPlaylist->ForEachAndPack(routine);
      WalkIdList(RecordedEventIds, routine);
      ResetPlayCounts();
      WalkIdList(MergedEventIds, routine);
      WalkPlaylistVoices(routine);
      WalkEventRangeCache(routine);
      if (!(flags & kWalkSkipLinks)) WalkRemoteControlLinks(routine, (flags & kWalkLinkTargets) != 0);
    }
    // From here on the mixer lock taken for the containers has been released.
    WalkEventValueQueue(routine);
    WalkLastTouchedEvents(routine);
    RequestGUIUpdate(TRefresh::ProjectBranch);
    ModelHooks().WalkMainAutomationView(routine);
    for (TTimeMarker& m : SongMarkers) WalkLooseTick(m.Pos, routine);
    ModelHooks().EditorDropCachedPositions();
    if (!(flags & kWalkKeepItemLengths)) UpdatePlaylistItemLengths(7);
    ModelHooks().WalkEditorSelections(routine);
    // The routine may have moved or dropped events, which makes the cached lengths stale. With the
    // patterns skipped there is nothing to recompute.
    if (!(flags & kWalkSkipPatterns)) UpdateAllPatternLengths();
  }
  // Independent of the song flag, so the history can be walked alone. The main window's event IDs
  // on the next line are walked whatever the flags say.
  if (flags & kWalkUndo) WalkUndoHistory(routine);
  ModelHooks().WalkMainWindowEventIds(routine);
  if (flags & kWalkEditors) ModelHooks().WalkEditorEventIds(routine);
  if (flags & kWalkRefresh) RequestGUIUpdate(TRefresh::MainWindow);
  SongWalkCounter.fetch_add(1);
}

}  // namespace kw
