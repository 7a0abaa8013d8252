// The switches of the main window and the Settings dialog that the song model reads. The
// windows set them; the dispatch, live recording and the project files act on them.
#pragma once

#include <atomic>
#include <cstdint>

namespace kw {

extern bool UndoKnobTweaks;          // "Undo knob tweaks"
extern bool DontInitControls;        // "Don't initialize controls automatically"
extern bool MultilinkToControllers;  // "Multilink to controllers"
extern bool StepEditing;             // "Step editing mode"
extern bool PerformanceMode;         // "Performance mode"
extern bool BlendRecording;          // "Blend recording (overdub)"
extern bool LoopRecording;           // "Loop recording"
extern bool AutoUnarm;               // "&Auto-unarm"
// The user may move the song position: false while the host plays the engine. The host's
// audio thread reads it.
extern std::atomic<bool> SongPosEditable;
// A jump the main window queued (in performance mode, while the song plays) instead of
// making it at once; -1 when none.
extern int32_t QueuedJumpPosition;
// Automation recording is on, and the tick it records at.
extern bool AutomationRecording;
int32_t CurrentRecordPosition();

}  // namespace kw
