// The playlist's side of performance mode: the switch as the editor menu and Ctrl+P reach it,
// and the clip launches of the mouse in the performance area.
#pragma once

#include <cstdint>

#include "gui/vcl/ShiftState.h"

namespace kw {

class TEventPanel_AU;

// "Performance mode": switches the mode and lays the playlist out for it.
void SwitchPlaylistPerformanceMode();
// A left press on a clip of the area launches it (true: the press was taken); its release
// sends the release of the launched block.
bool PerformancePress(TEventPanel_AU* lanes, int32_t clip, TShiftState shift);
bool PerformanceRelease(TEventPanel_AU* lanes);
// "&Prepare for performance mode" (Tools > Macros): after the confirmation, clips in truncated
// notes play, the mode is on in song mode, and an empty area gets 17 bars, a "Start" marker
// after them and a marker on each of the first 16 bars (one undo step). False when cancelled.
bool PrepareForPerformanceMode();

}  // namespace kw
