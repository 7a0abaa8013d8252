#include "engine/TrackRecording.h"

namespace kw {

bool CloseTrackRecordingData(int32_t, bool) { return false; }
void FinishTrackRecording(int32_t, bool) {}

}  // namespace kw
