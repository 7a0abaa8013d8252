/*
 * These functions ignore their arguments and change nothing; closing a recording returns false.
 */
#include "ui/mixer/MixerServices.h"

namespace kw {

bool CloseTrackRecordingData(int32_t, bool) { return false; }
void FinishTrackRecording(int32_t, bool) {}
void UpdateTrackControls(int32_t, int32_t) {}
void RefreshMixerView() {}

}  // namespace kw
