#include "engine/TrackRecording.h"

namespace kw {

int32_t TrackRecordingState = 0;

bool CloseTrackRecordingData(int32_t, bool) { return false; }
void FinishTrackRecording(int32_t, bool) {}

}  // namespace kw
