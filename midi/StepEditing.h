// Step editing and moves of the song position from live input: the step-edit position moves
// by the step grid (the piano roll's snap, or the main snap), nudges move by bars, and marker
// jumps go to the next or previous time marker of the song (song mode) or the current pattern.
#pragma once

#include <cstdint>

#include "song/TimeMarkerChan.h"

namespace kw {

// Keys held while step editing (the channels' live-note handling counts them); reset to 0
// whenever the step position moves.
extern int32_t StepEditHeldKeys;

// Switches step editing: switching on stops playback, chooses pattern mode, switches
// recording off and snaps the song position to the step grid.
void SetStepEditing(bool on);
// The step grid in ticks, never below a quarter of a step.
int32_t StepEditStepTicks();
// Moves the step position by steps of the grid (not before 0); with click a metronome tick
// when the metronome is on.
void StepEditMove(int32_t steps, bool click);
// Moves the song position by n bars (while step editing: by n steps).
void NudgeSongPosition(int32_t n);
// The song's markers in song mode, else the current pattern's.
TTimeMarkerChan& CurrentMarkerList();
// Jumps to the next (+1) or previous (-1) marker; with select the marker's span becomes the
// editor's time selection, without it a jump stays inside the editor's time selection. The
// marker's index, -1 when the position may not move or there is no marker.
int32_t JumpToMarker(int32_t direction, bool select);
void JumpToMarkerIndex(int32_t index);
// The two-step selection by position in the piano roll (else the playlist).
void MarkSelectionAtEditPosition(bool release);

}  // namespace kw
