// Services of the main window that the song model calls. The main window's own work
// fills them in; until then each keeps the least behaviour its callers rely on.
#pragma once

#include <cstdint>
#include <string>

#include "gui/controls/ValueControl.h"
#include "song/RecChannel.h"

namespace kw {

// Sends again the last controller values before a tick (the song jumped or changed).
void ChaseEventsAt(int32_t tick);
// Moves the playlist items recorded in performance mode into the playlist.
void CommitPerformanceRecording();
void RepaintPatternSelector();
// Selects a pattern through the pattern selector, and the selector's change handler.
void SelectPattern(int pattern);
void PatSelectChange();
// The channel rack's visible step count, and the set-up of its step scroll bar.
extern int32_t StepScrollVisibleSteps;
void UpdateStepScrollBar(int32_t visibleSteps);
void RepaintChannelRows();
// Measures the time display again after the grid changed.
void LayoutTimeDisplay();
void RepaintTimeLabel();
// The song position slider: range and ruler, and its position.
void UpdateSongPosSlider();
void RefreshSongPosSlider();
// The PPQ selector of the Settings dialog shows a value.
void ShowPPQInSettings(int32_t ppq);
// True when the slot's length is 0 or less, its valid byte is set and (withName) it has
// no name.
bool IsPatternEmpty(int pattern, bool withName);
// Sets or clears the project's modified mark; the caption refreshes (kind 7).
void SetProjectModified(bool on);
// The data folder of the user's settings (ends with a separator, or is empty).
std::string UserDataFolder();
// Presents the event IDs the main window keeps, and the main automation view's event ID,
// to a walk routine (see ForEachSongEvent).
void WalkMainWindowEventIds(TEventProc routine);
void WalkMainAutomationView(TEventProc routine);
void RefreshMainWindow();

// The main window's song controls: main volume (0..12800), main pitch (cents) and tempo (in
// 1/1000 BPM).
TValueControl& MainVolSlider();
TValueControl& MainPitchSlider();
TValueControl& TempoSelect();
// Switches of the project settings window.
extern bool UndoKnobTweaks;          // "Undo knob tweaks"
extern bool DontInitControls;        // "Don't initialize controls automatically"
extern bool MultilinkToControllers;  // "Multilink to controllers"
// Automation recording is on, and the tick it records at.
extern bool AutomationRecording;
int32_t CurrentRecordPosition();
// Shows a text in the hint bar unless it is the one shown last; the text shown last.
void ShowHintBarText(const std::string& text);
const std::string& HintBarText();
// The main window is told that the user touched a value (refresh kind 21).
void NotifyValueTouched();
// The project's modified mark.
bool IsProjectModified();
// Adds the wall-clock time since the last call to the project's work-time counter.
void UpdateWorkTime();

}  // namespace kw

namespace kw {

// The main window's recording and editing switches.
extern bool StepEditing;      // "Step editing mode"
extern bool PerformanceMode;  // "Performance mode"
extern bool BlendRecording;   // "Blend recording (overdub)"
extern bool LoopRecording;    // "Loop recording"
extern bool AutoUnarm;        // "&Auto-unarm"
// Releases the record button (its handler runs when it was down); the previous state.
bool DisarmRecording();
// Resets the whole song before a project is loaded.
void ClearSong();
// Shows the song info window once when "Show info on opening" is set.
void ShowSongInfoOnOpen();
// Re-checks every channel after a load: plugin channels without a plugin become samplers,
// layer children that name no channel are dropped.
void ValidateChannelLinks();
// Moves an existing file into the backup folder of the data folder (deleting it when that
// fails) and renames the temporary file into its place; false when that could not be done.
bool ReplaceFileKeepingBackup(const std::string& fileName, const std::string& tempName);
// Switches between pattern mode (0) and song mode (1).
void SetPlayMode(int32_t mode, int32_t flags);
// Moves the song position (ticks; negative = pre-roll).
void SetSongPosition(int32_t flags, double ticks);
// The project file "Data\System\Empty.kwp" of the program folder, loaded as a new project.
void LoadEmptyProject();

}  // namespace kw
