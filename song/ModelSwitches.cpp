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

int32_t CurrentRecordPosition() { return GetSongPos(); }

}  // namespace kw
