// Disk recording of mixer tracks as the live recording ends it. The track recorder of the
// mixing engine opens the streams and fills in the clip; until it does, no track records to
// disk on its own and nothing becomes a clip.
#pragma once

#include <cstdint>

namespace kw {

// The recording state of the transport: above 1 while a recording pass writes. The main
// window's recording sets it; armed tracks write only then.
extern int32_t TrackRecordingState;

// Closes a mixer track's disk-recording stream; true when data was written and every byte
// reached the file (a failed background write is a failure, and the recording is not kept).
// With discard the stream is closed and false returned.
bool CloseTrackRecordingData(int32_t track, bool discard);
// Turns a finished disk recording into a clip (looped with loopRecording).
void FinishTrackRecording(int32_t track, bool loopRecording);

}  // namespace kw
