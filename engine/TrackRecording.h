// Disk recording of mixer tracks as the live recording ends it. The track recorder fills
// these in; until then no track records to disk, so there is never data to close or turn
// into a clip.
#pragma once

#include <cstdint>

namespace kw {

// The recording state of the transport: above 1 while a recording pass writes. The main
// window's recording sets it; armed tracks write only then.
extern int32_t TrackRecordingState;

// Closes a mixer track's disk-recording stream; true when data was written.
bool CloseTrackRecordingData(int32_t track, bool discard);
// Turns a finished disk recording into a clip (looped with loopRecording).
void FinishTrackRecording(int32_t track, bool loopRecording);

}  // namespace kw
