#include "engine/TrackRecording.h"

#include <memory>

#include "core/EngineLocks.h"
#include "core/ParallelFileStream.h"
#include "engine/FXTrack.h"

namespace kw {

int32_t TrackRecordingState = 0;

bool CloseTrackRecordingData(int32_t track, bool discard) {
  if (track < 0 || track >= kMixerTrackCount) return false;
  std::unique_ptr<TStream> stream;
  {
    TMixerLockScope lock;  // the audio thread writes the stream while it renders
    stream = std::move(FXTracks[track].RecStream);
  }
  if (!stream) return false;
  const bool written = stream->Size() > 0;
  // The background writer keeps a failed write to the disk: the recording is then lost, not
  // finished.
  bool kept = true;
  if (auto* parallel = dynamic_cast<TParallelFileStream*>(stream.get())) kept = parallel->Close();
  return written && kept && !discard;
}

void FinishTrackRecording(int32_t, bool) {}

}  // namespace kw
