/*
 * Gives the shared switches their values at start-up, before a window sets them, and takes the
 * recording tick straight from the song clock.
 */
#include "song/ModelSwitches.h"

#include "song/SongClock.h"

namespace kw {

bool UndoKnobTweaks = true;
bool DontInitControls = false;
bool MultilinkToControllers = false;
bool StepEditing = false;
bool PerformanceMode = false;
bool BlendRecording = false;
bool LoopRecording = false;
bool AutoUnarm = false;
bool AutomationRecording = false;
std::atomic<bool> SongPosEditable{true};
int32_t QueuedJumpPosition = -1;

int32_t CurrentRecordPosition() { return GetSongPos(); }

}  // namespace kw
