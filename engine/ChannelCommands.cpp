/*
 * Carries out channel rack commands, mostly on the selected channels, with step and note commands
 * working on CurrentPattern. A typical command saves undo first, edits under the mixer lock (plus
 * the song lock where it edits notes directly), then asks for repaints and marks the project
 * modified once the locks are gone. Copied step rows and notes are stored relative to the first
 * copied channel, and the paste adds its own first channel back. Selection lives in the channels
 * themselves, so commands that change it while working gather their channels in a vector
 * beforehand.
 */
#include "engine/ChannelCommands.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "core/EngineLocks.h"
#include "core/EngineState.h"
#include "core/GUIUpdate.h"
#include "core/HostGlobals.h"
#include "core/Stream.h"
#include "engine/ChanList.h"
#include "engine/ChanWAVSample.h"
#include "engine/EngineServices.h"
#include "engine/PublicChannel.h"
#include "song/FilterGroups.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/ProjectFile.h"
#include "song/ProjectSettings.h"
#include "song/SSGrid.h"
#include "song/SongClock.h"
#include "song/Undo.h"

namespace kw {

TDSPPlugin* ActivePluginHolder = nullptr;

// Null both when there is no active holder and when the holder is not a song channel, so callers
// need only one test.
TPublicChannel* ActiveHolderChannel() { return dynamic_cast<TPublicChannel*>(ActivePluginHolder); }

namespace {

// Must hold before PatternTable is indexed with CurrentPattern.
bool CurrentPatternValid() { return CurrentPattern >= 0 && CurrentPattern < kPatternSlots; }

// Every note of a channel (its whole ID range), at any time.
void DeleteChannelNotes(TNoteRecChannel& notes, const TPublicChannel* c) {
  // The range is taken from the channel's present ID, so this must run before the notes are
  // shifted to other channels.
  notes.DeleteInRange(c->HolderID(), c->HolderID() + 0xFFFF, INT32_MIN, INT32_MAX);
}

// Both callers run this after their lock scopes have closed.
void StepDataChanged() {
  RepaintStepGrids();
  PatternDataChanged();
  SetProjectModified(true);
}

}  // namespace

// ---- Step rows on the clipboard ----------------------------------------------------------

void CopyChannelSteps(bool cut, bool wholeRack) {
  const int32_t first = wholeRack ? 0 : GetSelectedChannelNum(1, 0);
  // Leaves before the clipboard is reset, so a copy that cannot be done keeps the earlier
  // contents.
  if (first < 0 || !CurrentPatternValid()) return;
  ResetInternalClipboard(kClipChannelSteps);
  if (cut) SaveUndo("cut", ukPatternCtrl | ukPatternNotes);
  {
    TMixerLockScope lock;
    const int32_t count = ChanList().Count();
    std::vector<uint8_t>& rows = InternalClipboard.StepData;
    // One row per channel from the first copied one to the end of the list, so row k belongs to
    // channel first + k. With 10 channels and channels 3 and 5 selected there are 7 rows: rows 0
    // and 2 carry data, the others are marked as skipped.
    rows.assign(static_cast<size_t>(std::max(count - first, 0)) * sizeof(TStepLine), 0);
    // Steps and notes both use this test, so they cover the same channels.
    auto takesPart = [&](const TPublicChannel* c) { return c->Index >= first && (wholeRack || c->Selected); };
    for (int32_t k = 0; first + k < count; ++k) {
      TPublicChannel* c = ChanList().GetChannel(first + k);
      uint8_t* row = rows.data() + static_cast<size_t>(k) * sizeof(TStepLine);
      if (!takesPart(c)) {
        // A skipped row makes the paste leave its channel alone, while a kRowNoLine row makes it
        // free the channel's steps and delete its notes.
        row[kRowMarkerByte] = kRowSkip;
        continue;
      }
      const TStepLine* line = c->Grid() ? c->Grid()->StepLine(CurrentPattern) : nullptr;
      if (line) std::memcpy(row, line->Data, sizeof(TStepLine));
      else row[kRowMarkerByte] = kRowNoLine;
      // Comes after the memcpy because line points at the step line freed here.
      if (cut && c->Grid()) c->Grid()->FreeStepLine(CurrentPattern);
    }
    TNoteRecChannel& clip = InternalClipboard.Notes;
    clip.Clear();
    TSongLockScope song;
    TNoteRecChannel* pattern = PatternTable[CurrentPattern].Notes.get();
    // The clip takes the whole pattern and is then thinned out. The loop below therefore starts at
    // channel 0, not at first, or notes of the channels above the selection would stay in the
    // clip.
    if (pattern) clip.Assign(pattern);
    for (int32_t i = 0; i < count; ++i) {
      const TPublicChannel* c = ChanList().GetChannel(i);
      if (!takesPart(c)) DeleteChannelNotes(clip, c);
      else if (cut && pattern) DeleteChannelNotes(*pattern, c);
    }
    // The first copied channel becomes channel 0.
    clip.OffsetEventChannel(-first);
  }
  if (cut) StepDataChanged();
}

void PasteChannelSteps(bool wholeRack) {
  if (InternalClipboard.ContentKind != kClipChannelSteps || !CurrentPatternValid()) return;
  const int32_t first = wholeRack ? 0 : GetSelectedChannelNum(1, 0);
  if (first < 0) return;
  SaveUndo("paste", ukPatternCtrl | ukPatternNotes);
  {
    // Mixer lock before song lock, the same order as in the copy; opposite orders could deadlock.
    TMixerLockScope lock;
    TSongLockScope song;
    const TNoteRecChannel& clip = InternalClipboard.Notes;
    // Without notes to add, a pattern without notes stays without a container.
    TNoteRecChannel* target =
        clip.Count > 0 ? PatternNoteChannel(CurrentPattern, false) : PatternTable[CurrentPattern].Notes.get();
    const std::vector<uint8_t>& rows = InternalClipboard.StepData;
    const int32_t count = ChanList().Count();
    const int32_t rowCount = static_cast<int32_t>(rows.size() / sizeof(TStepLine));
    // Rows that would fall past the end of the list are dropped: 4 rows pasted at channel 8 of 10
    // give min(1, 3), so only k = 0 and 1 are used.
    for (int32_t k = 0; k <= std::min(count - first - 1, rowCount - 1); ++k) {
      const uint8_t* row = rows.data() + static_cast<size_t>(k) * sizeof(TStepLine);
      TPublicChannel* c = ChanList().GetChannel(first + k);
      // Tested before the note deletion below, so a channel between two copied ones keeps its
      // steps and its notes.
      if (row[kRowMarkerByte] == kRowSkip) continue;
      if (TSSGrid* grid = c->Grid()) {
        if (row[kRowMarkerByte] == kRowNoLine) {
          grid->FreeStepLine(CurrentPattern);
        } else {
          grid->AllocStepLine(CurrentPattern);
          std::memcpy(grid->StepLine(CurrentPattern)->Data, row, sizeof(TStepLine));
        }
      }
      // The old notes go before the clip's are added, so the paste replaces a channel's notes
      // instead of mixing with them. This also happens when the clip has no notes.
      if (target) DeleteChannelNotes(*target, c);
    }
    if (clip.Count > 0 && target) {
      // The shift is done on a separate container, so the clipboard stays based at channel 0 and
      // can be pasted again elsewhere.
      TNoteRecChannel moved;
      moved.Assign(&clip);
      moved.OffsetEventChannel(first);
      for (int i = 0; i < moved.Count; ++i) {
        const TNoteEvent* n = moved.Note(i);
        // Notes shifted past the last channel are left out, as their rows were.
        if (n->Channel < count) target->AddEvent(n);
      }
    }
  }
  StepDataChanged();
}

// ---- The channel list --------------------------------------------------------------------

bool DeleteSelectedChannels() {
  if (CountSelectedChannels() == 0) return false;
  {
    TChannelListBatch batch;
    // Runs backwards because a deletion moves the later channels down one index; those still to be
    // visited keep theirs.
    for (int32_t i = ChanList().Count() - 1; i >= 0; --i)
      if (ChanList().GetChannel(i)->Selected) DeleteChannel(i);
    // The rack never stays empty.
    while (ChanList().Count() == 0 && AddChannel(-1, 0)) {
    }
  }
  PatternDataChanged();
  RequestGUIUpdate(TRefresh::ChannelRack);
  return true;
}

// Copies by saving the source to memory and loading that into the target; the filter group is set
// separately.
void CopyChannelState(TPublicChannel* source, TPublicChannel* target) {
  if (!source || !target || source == target) return;
  target->SetFilterGroup(source->FilterGroup);
  TMemoryStream stream;
  KwPSaveToStream(stream, 32, source);
  // Writing leaves the position at the end, where the load would find nothing to read.
  stream.SetPosition(0);
  {
    // CloneSelectedChannels calls this with the mixer lock already held, so the lock has to allow
    // nesting.
    TMixerLockScope lock;
    KwPLoadFromStream(stream, 32, target);
  }
  // With the source's group number the two channels would cut each other, so the target gets a
  // free group of its own.
  if (IsCutByItself(target)) SetCutBySelf(target, true, false);
}

void CloneSelectedChannels(int32_t windowOffset) {
  std::vector<std::pair<TPublicChannel*, TPublicChannel*>> clones;
  {
    TChannelListBatch batch;
    TMixerLockScope lock;
    for (int32_t i = 0; i < ChanList().Count(); ++i) {
      TPublicChannel* s = ChanList().GetChannel(i);
      if (!s->Selected) continue;
      s->StoreEditorState();
      // The clone goes directly below its source. With channels 1 and 3 selected, the clone of 1
      // lands at 2, old channel 3 moves to 4 and its clone lands at 5.
      TPublicChannel* c = AddChannel(i + 1, 0);
      if (!c) break;  // the list is full
      CopyChannelState(s, c);
      // The clone's window opens beside its source's, not over it.
      c->EditorLeft = s->EditorLeft + windowOffset;
      c->EditorTop = s->EditorTop + windowOffset;
      // Set after the state is copied, so that loading the state cannot replace the unique name.
      c->SetName(UniqueChannelName(c, s->GetName(1)));
      clones.emplace_back(s, c);
      ++i;  // a clone is not cloned again
    }
  }
  // The selection passes to the clones only after the loop, which reads the Selected marks to find
  // its sources.
  for (auto [s, c] : clones) {
    s->SetSelected(false);
    c->SetSelected(true);
  }
  RequestGUIUpdate(TRefresh::ChannelRack);
  SetProjectModified(true);
}

void MoveSelectedChannels(int32_t direction) {
  ShowChannelFilterGroup(-1);
  {
    TChannelListBatch batch;
    TMixerLockScope lock;
    const int32_t count = ChanList().Count();
    auto selected = [](int32_t i) { return ChanList().GetChannel(i)->Selected != 0; };
    if (direction < 0) {
      int32_t i = 0;
      while (i < count && selected(i)) ++i;  // the run at the top stays
      // Going up, the lowest index is handled first: A B C D with B and C selected becomes B A C
      // D, then B C A D. In the other direction a moved channel would be met again at i - 1 and
      // carried further.
      for (; i < count; ++i)
        if (selected(i)) MoveChannel(ChanList().GetChannel(i), i - 1);
    } else {
      // The mirror of the upward case, from the bottom, so no channel moves more than one place.
      int32_t i = count - 1;
      while (i >= 0 && selected(i)) --i;  // the run at the bottom stays
      for (; i >= 0; --i)
        if (selected(i)) MoveChannel(ChanList().GetChannel(i), i + 1);
    }
    RebuildChannelKindLists();
  }
  RequestGUIUpdate(TRefresh::ChannelRack);
  SetProjectModified(true);
}

void ShowChannelFilterGroup(int32_t group) {
  ShownFilterGroup = group;
  SelectChannelFilterGroup(group);
  RebuildShownChannels();
  RequestGUIUpdate(TRefresh::ChannelRack);
}

int32_t GroupSelectedChannels(const std::string& name) {
  // The group is found or created even when no channel is selected, and is then shown.
  const std::string wanted = name.empty() ? std::string("Unsorted") : name;
  const int32_t group = FindOrAddChannelFilterGroup(wanted);
  for (int32_t i = 0; i < ChanList().Count(); ++i) {
    TPublicChannel* c = ChanList().GetChannel(i);
    if (c->Selected) c->SetFilterGroup(group);
  }
  ShowChannelFilterGroup(group);
  SetProjectModified(true);
  return group;
}

// ---- Colours -----------------------------------------------------------------------------

namespace {
std::vector<TPublicChannel*> SelectedChannels() {
  std::vector<TPublicChannel*> out;
  for (int32_t i = 0; i < ChanList().Count(); ++i)
    if (ChanList().GetChannel(i)->Selected) out.push_back(ChanList().GetChannel(i));
  return out;
}
}  // namespace

void GradientStartColors(uint32_t& first, uint32_t& last) {
  // The selection made here remains, so GradientSelectedChannels later colours the same channels
  // these two colours came from.
  if (CountSelectedChannels() < 2) SelectAllChannels();
  const std::vector<TPublicChannel*> sel = SelectedChannels();
  first = sel.empty() ? 0 : sel.front()->Color;
  last = sel.empty() ? 0 : sel.back()->Color;
}

void GradientSelectedChannels(uint32_t first, uint32_t last) {
  const std::vector<TPublicChannel*> sel = SelectedChannels();
  const int32_t count = static_cast<int32_t>(sel.size());
  // The last channel gets the full weight 256: four channels give 0, 85, 170 and 256. A single
  // channel uses divisor 1, which avoids dividing by zero, and gets weight 0.
  const int32_t d = count >= 2 ? count - 1 : 1;
  first = NormalizeChannelColor(first);
  last = NormalizeChannelColor(last);
  for (int32_t k = 0; k < count; ++k) sel[static_cast<size_t>(k)]->SetColor(ColorBlend(last, first, k * 256 / d));
  RequestGUIUpdate(TRefresh::ChannelRack);
  SetProjectModified(true);
}

void RandomColorSelectedChannels() {
  for (TPublicChannel* c : SelectedChannels()) c->RandomChannelColor();
  RequestGUIUpdate(TRefresh::ChannelRack);
  SetProjectModified(true);
}

void ZipSelectedChannels() {
  // Compacting a channel deselects it, so the loop runs over a list gathered beforehand.
  for (TPublicChannel* c : SelectedChannels()) SetChannelButtonCompact(c, true);
  RequestGUIUpdate(TRefresh::ChannelRack);
  SetProjectModified(true);
}

// Returns true only when the state changed, which lets FollowCurrentPatternInRack skip needless
// repaints.
bool SetChannelButtonCompact(TPublicChannel* channel, bool on) {
  if (!channel || (channel->CompactRow != 0) == on) return false;
  channel->CompactRow = on ? 1 : 0;
  if (on) channel->SetSelected(false);
  return true;
}

namespace {
// The channel has notes or steps in the pattern.
bool ChannelPlaysInPattern(const TPublicChannel* c, int pattern) {
  if (const TSSGrid* g = c->Grid(); g && g->StepLine(pattern) && !g->HasNoSteps(pattern)) return true;
  const TNoteRecChannel* notes = PatternTable[pattern].Notes.get();
  if (!notes) return false;
  // Entries whose Id() is -1 are passed over and do not make the channel count as playing.
  for (int i = 0; i < notes->Count; ++i)
    if (notes->Note(i)->Id() != -1 && notes->Note(i)->Channel == c->Index) return true;
  return false;
}
}  // namespace

// Switches the shown filter group to that of the channels playing in the pattern and, with
// autoZip, compacts the silent ones. Without autoZip it acts only while a group is shown.
void FollowCurrentPatternInRack(bool autoZip) {
  if (LoadingProject || (ShownFilterGroup < 0 && !autoZip)) return;
  if (CurrentPattern < 1 || CurrentPattern >= kPatternSlots) return;
  constexpr int32_t kNoGroupYet = INT32_MIN;
  std::vector<bool> empty(size_t(ChanList().Count()));
  int32_t emptyCount = 0, common = kNoGroupYet;
  for (int32_t i = 0; i < ChanList().Count(); ++i) {
    const TPublicChannel* c = ChanList().GetChannel(i);
    empty[size_t(i)] = !ChannelPlaysInPattern(c, CurrentPattern);
    if (empty[size_t(i)]) {
      ++emptyCount;
      continue;
    }
    // Folds the playing channels' groups into one: groups 2, 2 give 2, and a following 5 gives -1
    // for mixed, which then stays. INT32_MIN is kept apart from -1 so that a pattern where nothing
    // plays does not switch the group.
    common = common == kNoGroupYet || common == c->FilterGroup ? c->FilterGroup : -1;
  }
  if (ShownFilterGroup >= 0 && common != kNoGroupYet && common != ShownFilterGroup) ShowChannelFilterGroup(common);
  if (!autoZip) return;
  // When nothing plays, the rows are all opened rather than all compacted.
  const bool anyPlays = emptyCount < ChanList().Count();
  bool changed = false;
  for (int32_t i = 0; i < ChanList().Count(); ++i)
    changed |= SetChannelButtonCompact(ChanList().GetChannel(i), anyPlays && empty[size_t(i)]);
  if (changed) RequestGUIUpdate(TRefresh::ChannelRack);
}

// ---- One channel -------------------------------------------------------------------------

bool IsCutByItself(const TPublicChannel* channel) {
  // Group 0 means none, so 0 and 0 is false, 3 and 3 is true, 3 and 5 is false.
  return channel && channel->CutGroup != 0 && channel->CutGroup == channel->CutByGroup;
}

void ToggleCutItself(TPublicChannel* channel) {
  if (!channel) return;
  SetCutBySelf(channel, !IsCutByItself(channel), true);
  SetProjectModified(true);
  channel->RefreshEditor();
}

void FillChannelSteps(TPublicChannel* channel, int32_t every) {
  if (!channel || !channel->Grid() || every <= 0 || !CurrentPatternValid()) return;
  SaveUndo("fill", ukPatternNotes);
  // Each step takes the song lock itself; the count is the pattern's whole beats.
  const int32_t steps = PatternLengthInSteps(CurrentPattern);
  // Writes both states, so steps between the hits are cleared: every = 4 sets 0, 4, 8 and so on.
  // The check above keeps the modulo from dividing by zero.
  for (int32_t i = 0; i < steps; ++i) channel->Grid()->SetStep(i, i % every == 0);
  RequestGUIUpdate(TRefresh::ChannelRack);
}

void SplitLayerChildren(TPublicChannel* layer) {
  if (!layer) return;
  {
    TMixerLockScope lock;
    SpreadLayerRootNotes(layer);
  }
  SetProjectModified(true);
}

// Tags below 100 count beats and those from 100 count bars: 2 is two beats, 104 is four bars.
int32_t StretchTagTicks(int32_t tag) { return tag < 100 ? tag * TicksPerBeat : (tag - 100) * TicksPerBar; }

// 48 units make one step. Multiplying first keeps fractions of a step: at 24 ticks per step, 12
// ticks give 24, where dividing first would give 0.
int32_t StretchWheelValue(int32_t ticks) { return ticks * 48 / std::max(TicksPerStep, 1); }

}  // namespace kw
