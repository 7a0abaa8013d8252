// Services of the mixer window that the song model calls. The mixer's own work fills them
// in; until then there is no disk recording and nothing to refresh.
#pragma once

#include <cstdint>

namespace kw {

// Closes a mixer track's disk-recording stream; true when data was written.
bool CloseTrackRecordingData(int32_t track, bool discard);
// Turns a finished disk recording into a clip (looped with loopRecording).
void FinishTrackRecording(int32_t track, bool loopRecording);
// The mixer window shows a track's values again (reason 17: after a load).
void UpdateTrackControls(int32_t track, int32_t reason);
void RefreshMixerView();

}  // namespace kw
