// Services of the main window that the song model calls. The main window's own work
// fills them in; until then each keeps the least behaviour its callers rely on.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "song/RecChannel.h"

namespace kw {

// The re-entrant song lock: every edit of song data and the player take it.
extern std::recursive_mutex SongLock;

// Asks the GUI thread to run one refresh kind (0..24): when the kind's flag is set it is
// cleared and (0, kind, 0) is posted; the GUI thread runs the kind and sets it again.
extern std::atomic<uint32_t> GUIUpdateFlags;
void RequestGUIUpdate(int kind);
// Sends again the last controller values before a tick (the song jumped or changed).
void ChaseEventsAt(int32_t tick);
// Drains the main thread's message queue.
void ProcessMessageQueue();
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
// Sets the tempo in BPM, held to 10..522, and everything derived from it.
void SetTempo(double bpm, bool notify);
// The PPQ selector of the Settings dialog shows a value.
void ShowPPQInSettings(int32_t ppq);
// 0 stops, 1 starts, 2 pauses playback; flag bit 0 suppresses view updates.
void SetTransportState(int state, int flags);
// True when the slot's length is 0 or less, its valid byte is set and (withName) it has
// no name.
bool IsPatternEmpty(int pattern, bool withName);
// A project is being loaded.
extern bool ProjectLoading;
// The project's modified mark; changing it refreshes the caption (kind 7).
extern bool ProjectModified;
void SetProjectModified(bool on);
// The data folder of the user's settings (ends with a separator, or is empty).
std::string UserDataFolder();
// Presents the event IDs the main window keeps, and the main automation view's event ID,
// to a walk routine (see ForEachSongEvent).
void WalkMainWindowEventIds(TEventProc routine);
void WalkMainAutomationView(TEventProc routine);
void RefreshMainWindow();

}  // namespace kw
