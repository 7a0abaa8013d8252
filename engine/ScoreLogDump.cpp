/*
 * Turns a log of played notes into pattern notes. All timing work is done on a private copy: one
 * pass closes long pauses, a second moves the newest part to the front, and notes to be dropped
 * get a negative position until DeleteMarked removes them. Only the finished copy is added to the
 * pattern, under the mixer and song locks.
 */
#include "engine/ScoreLogDump.h"

#include <algorithm>
#include <memory>

#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "engine/EngineServices.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/Undo.h"

namespace kw {

TScoreLogDump DumpScoreLog(const TNoteRecChannel& log, int32_t pattern) {
  if (log.Count == 0) return TScoreLogDump::EmptyLog;
  if (pattern < 1) return TScoreLogDump::NoPattern;
  std::unique_ptr<TNoteRecChannel> copy = log.NewOfSameClass();
  copy->Assign(&log);
  const int64_t bar = std::max(TicksPerBar, 1);
  const int32_t minLength = std::max(MinNoteLength, 1);
  // Starting two bars before zero puts the first limit at tick 0, so silence before the first note
  // is removed entirely.
  int64_t runningEnd = -2 * bar, shift = 0, overallEnd = 0;
  for (int i = 0; i < copy->Count; ++i) {
    TNoteEvent* n = copy->Note(i);
    // A note still sounding has no end yet: a negative position marks it for the purge.
    if (n->Length >= kHeldLength) {
      n->Pos = -1;
      continue;
    }
    const int64_t start = n->Pos, end = int64_t(n->Pos) + n->Length;
    n->Length = int32_t(std::max<int64_t>(end - start, minLength));
    // A pause longer than two bars shrinks to two bars.
    if (start > runningEnd + 2 * bar) shift -= start - (runningEnd + 2 * bar);
    // Kept in the log's own ticks, while shift adds up the time removed. With 384-tick bars, an
    // end at 1000 and a next start at 3000, the limit is 1768 and shift drops by 1232.
    runningEnd = std::max(runningEnd, end);
    n->Pos = int32_t(start + shift);
    overallEnd = std::max(overallEnd, int64_t(n->Pos) + n->Length);
  }
  // Only the last three minutes at the current tempo stay.
  const int64_t keep = int64_t(MsToTicks(180000.0));
  if (overallEnd > keep) {
    const int64_t by = overallEnd - keep;
    for (int i = 0; i < copy->Count; ++i) {
      TNoteEvent* n = copy->Note(i);
      if (n->Pos < 0) continue;
      // A note starting before the kept span lands on -1 and is purged like the held ones.
      n->Pos = int32_t(std::max<int64_t>(int64_t(n->Pos) - by, -1));
    }
  }
  copy->SortByPos();
  copy->DeleteMarked();
  {
    TMixerLockScope mixer;
    TSongLockScope song;
    // Saved before AddEvents, so undo returns to the pattern without the dump.
    SaveUndo("score log dump", ukPatternNotes);
    TNoteRecChannel* notes = PatternNoteChannel(pattern, true);
    if (!notes) return TScoreLogDump::NoPattern;
    notes->AddEvents(copy.get(), 0);
  }
  RepaintStepGrids();
  PatternDataChanged();
  SetProjectModified(true);
  UpdateWorkTime();
  return TScoreLogDump::Dumped;
}

}  // namespace kw
