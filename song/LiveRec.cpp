/*
 * Moves what was recorded during playback into the current pattern and finishes the audio takes of
 * armed mixer tracks. MergeRecordedEvents drives it: under the mixer and song locks it works out a
 * shift and a wrap length, lets the two Prepare functions rework the recorded events in place, and
 * adds them to the pattern's channels after deleting what they replace. It also empties the
 * recording buffers and resets the shared state for the next pass. RecordOffset, taken from the
 * pattern's PlayStart by UpdateRecordOffset, supplies the shift unless it is kNoPosition.
 */
#include "song/LiveRec.h"

#include <algorithm>
#include <map>

#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "core/UserQuestions.h"
#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "engine/FXTrack.h"
#include "engine/TrackRecording.h"
#include "platform/MessageBox.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"
#include "song/ModelSwitches.h"
#include "song/PLTrackInfo.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/Undo.h"

namespace kw {

// Holds event IDs cast to pointers, not addresses, so its entries must not be dereferenced.
TQuickList RecordedEventIds(true);
TQuickList MergedEventIds(true);
int32_t RecordOffset = kNoPosition;
int32_t RecordEndTick = -1;
bool MergingRecording = false;

namespace {

// A position taken modulo the wrap length (no wrap: 2147483647).
int64_t WrapPos(int64_t pos, int32_t wrap) {
  if (wrap <= 0 || wrap == kNoEnd) return pos;
  // The remainder of a negative number is negative in C++, hence the second step: with a wrap of
  // 384, -10 gives 374 and 400 gives 16.
  return ((pos % wrap) + wrap) % wrap;
}

bool PlaylistHoldsBlockOf(int pattern) {
  if (!SongPlaylist) return false;
  for (int i = 0; i < SongPlaylist->Count; ++i) {
    const TPLEvent* item = SongPlaylist->Item(i);
    // A pattern's block is known by its key, counted down from 999: pattern 1 has key 998.
    // PlacePatternBlock must write the same form.
    if (item->Reference() == kPatternBlockRef && item->Key == 999 - pattern) return true;
  }
  return false;
}

void PlacePatternBlock(int pattern, int32_t tick) {
  if (!SongPlaylist || pattern < 1 || pattern >= kPatternSlots) return;
  TPLEvent item;
  SongPlaylist->InitEvent(&item);
  item.Pos = tick;
  item.SetId(static_cast<int32_t>(kPatternBlockRef));
  item.Key = static_cast<int16_t>(999 - pattern);
  item.Length = std::max(PatternTable[pattern].LoopLength, 1);
  SongPlaylist->AddEvent(&item);
}

}  // namespace

void UpdateRecordOffset() {
  if (CurrentPattern < 0 || CurrentPattern >= kPatternSlots) {
    RecordOffset = kNoPosition;
    return;
  }
  RecordOffset = PatternTable[CurrentPattern].PlayStart;
}

// Shifts, snaps and wraps the recorded controller events in place and returns the earliest
// position, or kNoEnd if there are none. A second call adds its shift to the first one's result.
int32_t PrepareRecordedCtrlEvents(int32_t shift, int32_t wrap) {
  TCtrlRecChannel* rec = RecordedCtrlEvents;
  int32_t m = kNoEnd;
  if (!rec) return m;
  for (int i = 0; i < rec->Count; ++i) {
    PRecEvent e = rec->GetEventAtPos(i);
    int64_t pos = std::max<int64_t>(int64_t(e->Pos) + shift, 0);
    // Wrapping comes after snapping, so an event snapped up to 384 in a pattern of length 384
    // lands on 0 and not past the end.
    pos = WrapPos(QuantizeToMainSnap(static_cast<int32_t>(std::min<int64_t>(pos, kNoEnd))), wrap);
    e->Pos = static_cast<int32_t>(pos);
    m = std::min(m, e->Pos);
    if (RecordedEventIds.IndexOf(reinterpret_cast<void*>(static_cast<intptr_t>(e->Id))) < 0)
      RecordedEventIds.Add(reinterpret_cast<void*>(static_cast<intptr_t>(e->Id)));
  }
  rec->SortByPos();
  rec->DeleteMarked();
  return m;
}

// Works in place like PrepareRecordedCtrlEvents, but on notes, which also need their ends snapped
// and cut. Rejected notes do not count for the returned minimum.
int32_t PrepareRecordedNotes(int32_t shift, int32_t wrap) {
  TNoteRecChannel* rec = RecordedNotes;
  int32_t m = kNoEnd;
  if (!rec) return m;
  const bool wrapping = wrap > 0 && wrap != kNoEnd;
  for (int i = 0; i < rec->Count; ++i) {
    TNoteEvent* n = rec->Note(i);
    const int64_t pos = int64_t(n->Pos) + shift;
    // Notes still sounding never get an end, and notes far before the start are noise.
    if (pos < -4 * int64_t(TicksPerStep) || n->Length >= kHeldLength) {
      // Only marks the note; DeleteMarked removes it after the loop, so the indices stay steady
      // meanwhile.
      n->SetId(-1);
      continue;
    }
    int64_t start = std::max<int64_t>(pos, 0);
    // The end comes from the unclamped position, so a note that began too early loses its head and
    // keeps its end: position -10 with length 50 becomes 0 to 40.
    int64_t end = pos + n->Length;
    if (!StepEditing) {
      start = QuantizeToMainSnap(static_cast<int32_t>(std::min<int64_t>(start, kNoEnd)));
      end = QuantizeToMainSnap(static_cast<int32_t>(std::clamp<int64_t>(end, INT32_MIN, kNoEnd)));
    }
    // Start and end can snap to the same tick; the minimum keeps such a note from having no
    // length.
    int64_t length = std::max<int64_t>(end - start, MinNoteLength);
    if (wrapping) {
      start = std::min<int64_t>(WrapPos(start, wrap), wrap - MinNoteLength);
      // A note is cut at the pattern's end and its tail is not carried to the start: with a wrap
      // of 384, a start of 360 and a length of 48, 24 remain.
      length = std::min<int64_t>(wrap - start, length);
    }
    n->Pos = static_cast<int32_t>(start);
    n->Length = static_cast<int32_t>(std::min<int64_t>(length, kNoEnd));
    m = std::min(m, n->Pos);
  }
  rec->DeleteMarked();
  rec->SortByPos();
  return m;
}

void MergeRecordedEvents() {
  if (MergingRecording) return;
  // Stays set until the updates at the end are done, so a call made from within the merge returns
  // at once.
  MergingRecording = true;
  // Bit 1 stands for controller events, 2 for notes and 4 for finished audio takes.
  int32_t flags = 0;
  {
    TMixerLockScope mixer;
    TSongLockScope song;
    if (RecordedCtrlEvents && RecordedCtrlEvents->Count > 0) flags |= 1;
    if (RecordedNotes && RecordedNotes->Count > 0) flags |= 2;
    const bool validPattern = CurrentPattern >= 1 && CurrentPattern < kPatternSlots;
    int32_t wrap = kNoEnd;
    if (LoopRecording && !SongMode && !StepEditing && validPattern && PatternTable[CurrentPattern].Length > 0)
      wrap = PatternTable[CurrentPattern].Length;
    if (flags != 0 && validPattern) {
      int32_t shift = 0;
      if (RecordOffset == kNoPosition) {
        if (SongMode && !PerformanceMode) {
          if (PlaylistHoldsBlockOf(CurrentPattern)) {
            flags = 0;
          } else {
            // This pass with shift 0 finds the earliest tick, so that the block can be placed
            // before the events are made relative to it.
            const int32_t m = std::min(PrepareRecordedCtrlEvents(0, wrap), PrepareRecordedNotes(0, wrap));
            // Rounds down to the start of the bar: with 192 ticks per bar, 500 gives 384, and the
            // later shift of -384 puts that event at 116 in the pattern.
            int32_t b = m == kNoEnd || TicksPerBar <= 0 ? 0 : m - m % TicksPerBar;
            if (LoopRecording) b = std::min(b, EngineLoopStartTick());
            PlacePatternBlock(CurrentPattern, b);
            shift = -b;
          }
        }
      } else {
        shift = -RecordOffset;
      }
      if (flags != 0) {
        SaveUndo("recorded stuff", flags);
        if (flags & 1) {
          PrepareRecordedCtrlEvents(shift, wrap);
          TCtrlRecChannel* target = PatternCtrlChannel(CurrentPattern, false);
          // Each recorded ID replaces its own events from its first recorded tick on.
          std::map<int32_t, int32_t> earliest;
          for (int i = 0; i < RecordedCtrlEvents->Count; ++i) {
            const TRecEvent* e = RecordedCtrlEvents->GetEventAtPos(i);
            auto it = earliest.find(e->Id);
            if (it == earliest.end()) earliest.emplace(e->Id, e->Pos);
            else it->second = std::min(it->second, e->Pos);
          }
          for (const auto& [id, from] : earliest) target->DeleteInRange(id, id, from, RecordEndTick);
          target->AddEvents(RecordedCtrlEvents, 0);
          target->DeleteMarked();
        }
        if (flags & 2) {
          PrepareRecordedNotes(shift, wrap);
          TNoteRecChannel* target = PatternNoteChannel(CurrentPattern, false);
          if (!BlendRecording) {
            // Per channel: its recorded span replaces what the channel had there.
            std::map<int32_t, std::pair<int64_t, int64_t>> spans;
            for (int i = 0; i < RecordedNotes->Count; ++i) {
              const TNoteEvent* n = RecordedNotes->Note(i);
              // The upper 16 bits of the ID select the channel, so the deletion below covers
              // channel to channel + 0xFFFF. A span reaches from the first recorded start to the
              // last end, gaps included.
              const int32_t channel = n->Id() & static_cast<int32_t>(0xFFFF0000u);
              const int64_t end = int64_t(n->Pos) + n->Length;
              auto it = spans.find(channel);
              if (it == spans.end()) spans.emplace(channel, std::make_pair(int64_t(n->Pos), end));
              else it->second = {std::min(it->second.first, int64_t(n->Pos)), std::max(it->second.second, end)};
            }
            for (const auto& [channel, span] : spans)
              target->DeleteInRange(channel, channel + 0xFFFF, static_cast<int32_t>(span.first),
                                    static_cast<int32_t>(std::min<int64_t>(span.second - 1, kNoEnd)));
          }
          int32_t idLow, idHigh;
          if (StepEditing && ModelHooks().EventEditorRange(idLow, idHigh)) {
            // The target's old selection gives way to the recorded notes within the editor's
            // range, which are selected before they are added.
            target->DeselectAll();
            for (int i = 0; i < RecordedNotes->Count; ++i) {
              TNoteEvent* n = RecordedNotes->Note(i);
              if (n->Id() >= idLow && n->Id() <= idHigh) SelectEvent(n);
            }
          }
          target->AddEvents(RecordedNotes, 1);
          target->DeleteMarked();
        }
      }
    }
    // Emptied even when nothing was merged, so leftovers cannot enter the next pass.
    if (RecordedCtrlEvents) RecordedCtrlEvents->Clear();
    if (RecordedNotes) RecordedNotes->Clear();

    bool anyArmed = false;
    for (const TFXTrack& t : FXTracks) anyArmed = anyArmed || t.Armed;
    if (anyArmed) {
      bool taken = false;
      // A take whose file failed is gone; the user hears which and why.
      auto reportFailure = [](int32_t t) {
        if (!TrackRecordingError(t).empty()) PostHintMessageBox("Error|" + TrackRecordingError(t), MB_ICONHAND);
      };
      for (int32_t t = 0; t < kMixerTrackCount; ++t) {
        if (!FXTracks[t].Armed) continue;
        if (!CloseTrackRecordingData(t, false)) {
          reportFailure(t);
          continue;
        }
        // Runs for the first closed take at most, so several takes do not open a step each. flags
        // does not change until the loop is over.
        if (!taken && flags == 0) SaveUndo("recorded stuff", ukRecordedFiles);
        taken = true;
        AddRecordedFileUndo(FXTracks[t].ArmedFileName);
        // A take cut at the WAV format's limit, or with audio lost while the disk fell
        // behind, is kept; the user hears what it lost.
        const std::string loss = TrackRecordingError(t);
        if (!FinishTrackRecording(t, LoopRecording && !BlendRecording)) reportFailure(t);
        else if (!loss.empty()) PostHintMessageBox("Warning|" + loss, MB_ICONEXCLAMATION);
        // During playback with loop recording the track stays armed even if AutoUnarm is set.
        if (AutoUnarm && !(PlayState != 0 && LoopRecording)) FXTracks[t].Armed = 0;
      }
      if (taken) {
        RequestGUIUpdate(TRefresh::MixerView);
        flags |= 4;
      }
    }
    RecordedEventIds.Clear();
    MergedEventIds.Clear();
    // Values the user held during the pass give their automation and links back.
    AutomationHoldList.clear();
    LinkHoldList.clear();
    for (int32_t i = 0; i < ChanList().Count(); ++i) ChanList().GetChannel(i)->RecordingMark = 0;
    RecordEndTick = -1;
    RecordOffset = kNoPosition;
  }
  // The lock scope has ended here, so these updates run without the two locks taken above.
  if (flags != 0) {
    if (flags & 3) PatternDataChanged();
    if (flags & 4) UpdatePlaylistItemLengths(7);
    RequestGUIUpdate(TRefresh::EventEditors);
    RequestGUIUpdate(TRefresh::ProjectBranch);
  }
  MergingRecording = false;
}

}  // namespace kw
