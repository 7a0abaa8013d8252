/*
 * Turns nudges, step moves and marker jumps from live input into song positions, each handed to
 * SetSongPosition. While step editing is on, a nudge becomes a step move on the snap grid;
 * otherwise it goes to bar starts. Bar nudges and marker jumps start from a jump that is still
 * queued, so quick repeats add up, while step moves start from the stored position.
 */
#include "midi/StepEditing.h"

#include <algorithm>
#include <cmath>

#include "core/AllTools.h"
#include "core/HintBar.h"
#include "engine/EngineServices.h"
#include "engine/MixThread.h"
#include "engine/RenderStep.h"
#include "engine/SongTransport.h"
#include "song/ModelHooks.h"
#include "song/ModelSwitches.h"
#include "song/Patterns.h"
#include "song/SongClock.h"

namespace kw {

int32_t StepEditHeldKeys = 0;

namespace {

// The position nudges and jumps start from: a queued jump when one waits.
int32_t JumpBasePosition() { return QueuedJumpPosition >= 0 ? QueuedJumpPosition : GetSongPos(); }

// Rounds towards minus infinity where the plain division rounds towards zero: -1 by 384 gives -1,
// not 0.
int32_t FloorDiv(int32_t a, int32_t b) {
  int32_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

int32_t StepEditStepTicks() {
  TModelHooks& hooks = ModelHooks();
  int32_t ticks = hooks.PianoRollChannel() >= 0 ? hooks.PianoRollSnapSizeTicks()
                                                : hooks.MainSnapSizeTicks(TicksPerStep, TicksPerBar);
  // With 24 ticks per step, a snap of 5 (5 x 4 = 20) is raised to 6. The minimum of 1 matters when
  // a step has fewer than 4 ticks, since SetStepEditing divides by the result.
  if (ticks * 4 < TicksPerStep) ticks = TicksPerStep >> 2;
  return std::max(ticks, 1);
}

void StepEditMove(int32_t steps, bool click) {
  // The sum is made in 64 bits and then held to 0..INT32_MAX, so a large step count can't wrap
  // round.
  const int64_t position = RoundClampInt64(StoredSongPos) + int64_t(steps) * StepEditStepTicks();
  SetSongPosition(3, static_cast<double>(std::clamp<int64_t>(position, 0, INT32_MAX)));
  ModelHooks().ShowSongPositionHint();
  StepEditHeldKeys = 0;
  if (click && MetronomeOn) PlayMetronomeTick(1);
}

void SetStepEditing(bool on) {
  if (on == StepEditing) return;
  TModelHooks& hooks = ModelHooks();
  if (on) {
    if (PlayState != 0) SetTransportState(0, 0);
    if (SongMode == 1) SetPlayMode(0, 0);
    hooks.DisarmRecording();
    const int32_t s = StepEditStepTicks();
    // Rounds to the nearest grid line, halves going to the even multiple in the default rounding
    // mode: with a grid of 6, position 16 goes to 18 and 15 to 12.
    SetSongPosition(0, std::nearbyint(StoredSongPos / s) * s);
    StepEditHeldKeys = 0;
  }
  StepEditing = on;
  UpdatePlaybackRange();
  hooks.StepEditingChanged();
  MarkTransportStateDirty();
}

void NudgeSongPosition(int32_t n) {
  if (StepEditing) {
    StepEditMove(n, true);
  } else if (SongPosEditable) {
    const int64_t bar = int64_t(FloorDiv(JumpBasePosition(), TicksPerBar)) + n;
    // With 384 ticks per bar, position 500 lies in bar 1, so +1 leads to 768 and -1 to 0. The bar
    // is limited before the multiplication to keep the product within 32 bits.
    const int64_t ticks = std::clamp<int64_t>(bar, 0, INT32_MAX / TicksPerBar) * TicksPerBar;
    SetSongPosition(8, static_cast<double>(ticks));
    ModelHooks().ShowSongPositionHint();
  }
  ModelHooks().FollowPlayPosition();
}

TTimeMarkerChan& CurrentMarkerList() {
  // A pattern number outside the table falls back to the song's markers, so there is always a list
  // to refer to.
  if (SongMode == 1 || CurrentPattern < 0 || CurrentPattern >= kPatternSlots) return SongMarkers;
  return PatternTable[CurrentPattern].Markers;
}

int32_t JumpToMarker(int32_t direction, bool select) {
  if (!SongPosEditable) return -1;
  TModelHooks& hooks = ModelHooks();
  const TTimeMarkerChan& list = CurrentMarkerList();
  if (list.empty()) {
    hooks.FollowPlayPosition();
    return -1;
  }
  const TEditorKind editor = SongMode == 1 ? ekPlaylist : ekPianoRoll;
  const bool hasEditor = hooks.EditorExists(editor);
  const int32_t p = JumpBasePosition();
  const int32_t n = static_cast<int32_t>(list.size());
  // Finds the first marker after the position, or 0 when there is none; this relies on markers
  // sorted by position.
  int32_t i = 0;
  while (i < n && list[i].Pos <= p) ++i;
  if (i == n) i = 0;
  const int32_t wrap = 1024 * n;
  // With markers at 0, 384 and 768 and the position at 384, i is 2: direction +1 gives index 2 and
  // -1 gives index 0. Past the last marker, +1 wraps to the first.
  int32_t result = static_cast<int32_t>(((int64_t(i) + wrap + direction - 1) % n + n) % n);
  int32_t start, end;
  if (select && hasEditor) {
    const int32_t to = result + 1 < n ? list[result + 1].Pos : GetLastMarkerPos(list);
    hooks.SetEditorTimeSelection(editor, list[result].Pos, to);
  } else if (!select && hasEditor && hooks.EditorTimeSelection(editor, start, end) && end >= 0) {
    const int32_t step = (direction > 0) - (direction < 0);
    // Steps on in the same direction until a marker lies inside the selection. After n - 1 steps
    // the marker reached is taken without a test, so the loop ends even when the selection holds
    // none.
    for (int32_t k = 0; k < n - 1; ++k) {
      if (list[result].Pos >= start && list[result].Pos <= end) break;
      result = (wrap + result + step) % n;
    }
  }
  SetSongPosition(8, list[result].Pos);
  ShowHintBarText("Jumped to " + GetMarkerName(list, result, true));
  hooks.FollowPlayPosition();
  return result;
}

void JumpToMarkerIndex(int32_t index) {
  const TTimeMarkerChan& list = CurrentMarkerList();
  if (index < 0 || index >= static_cast<int32_t>(list.size())) return;
  SetSongPosition(8, list[index].Pos);
  ShowHintBarText("Jumped to " + GetMarkerName(list, index, true));
  ModelHooks().FollowPlayPosition();
}

// The piano roll goes first whenever it exists, whatever the song mode.
void MarkSelectionAtEditPosition(bool release) {
  TModelHooks& hooks = ModelHooks();
  if (hooks.EditorExists(ekPianoRoll)) hooks.EditorMarkSelection(ekPianoRoll, release);
  else if (hooks.EditorExists(ekPlaylist)) hooks.EditorMarkSelection(ekPlaylist, release);
}

}  // namespace kw
