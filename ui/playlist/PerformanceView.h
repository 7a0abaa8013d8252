// The playlist's side of performance mode: the switch as the editor menu and Ctrl+P reach it,
// and the clip launches of the mouse in the performance area.
#pragma once

#include <cstdint>

#include "gui/vcl/ShiftState.h"
#include "gui/vcl/Control.h"

namespace kw {

class TEventEditForm;
class TEventPanel_AU;
class TObject;

// The main window's track message a sideways swipe on a track header posts (WParam: the track).
constexpr uint32_t WM_LIVETRACKSWIPE = 1372;

// "Performance mode": switches the mode and lays the playlist out for it.
void SwitchPlaylistPerformanceMode();
// A left press on a clip of the area launches it (true: the press was taken); its release
// sends the release of the launched block.
bool PerformancePress(TEventPanel_AU* lanes, int32_t clip, TShiftState shift);
bool PerformanceRelease(TEventPanel_AU* lanes);
// Touch of the performance mode on a multi-touch monitor: fingers on the clip lanes and the
// track headers launch clips and tracks (a second finger on a held clip only marks the hold),
// swipes add flags or post the track message, fingers on the ruler launch scenes.
void ClipLanesTouch(TObject* sender, int32_t count);
void TimePanelTouch(TObject* sender, int32_t count);
// Gives the playlist's controls touch input while performance mode is on and the input device
// is the multi-touch monitor, and takes it away otherwise.
void UpdateLiveTouch();
// Whether the playlist takes touch input now.
bool LiveTouchOn();
// Whether the playlist's "Queue clip triggering mode" button is down: launches then queue
// (flag 4) as with Shift.
bool LiveQueueDown();
// Performance mode plays: the mode is on, the song has its start marker after 0, the song
// plays the playlist and playback runs.
bool PerformancePlaying();
// While performance mode plays, the playlist's clip focus selector gives way to the queue
// button; the main window's tick and the mode switch call it (nothing when nothing changes).
void UpdateLiveTools();
// A track's performance control (which 0..2) to a value 0..65536: with relative the control's
// base is added, taken first from its current value with refreshBase. A change is stored, sent
// to the plugin MIDI input as controller 43 on channel which + 1 from slot track + 383, and the
// headers repaint. False when nothing changed or the track or control is out of range.
bool SetTrackPerformanceValue(int32_t track, int32_t which, int32_t value, bool relative, bool refreshBase);
// Every track's performance controls read back from the parameters their links drive (an
// unlinked control keeps its value); the headers repaint. The mode switch calls it.
void RefreshTrackPerformanceValues();
// A left press on a track header while performance mode is on and the start button is down
// launches the track (false: not in that state, nothing done).
bool HeaderLaunch(int32_t track, TShiftState shift);
// A press on the playlist's ruler while performance mode plays: launches the scene of the
// marker or block under it (the right button stops it) and takes the press (true).
bool RulerLaunch(TEventEditForm* pl, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
// "&Prepare for performance mode" (Tools > Macros): after the confirmation, clips in truncated
// notes play, the mode is on in song mode, and an empty area gets 17 bars, a "Start" marker
// after them and a marker on each of the first 16 bars (one undo step). False when cancelled.
bool PrepareForPerformanceMode();

}  // namespace kw
