// Two TWAVSample members that belong to the sample-editing and sample-processing code; until
// it lands they leave the frames unchanged, as the editing code does when it cannot map the
// frames.
#include "audio/WAVSample.h"

namespace kw {

bool TWAVSample::Resample(int quality, double ratio) { return false; }

int32_t TWAVSample::FindNearestZeroCrossing(int32_t frame) { return ClampFrame(frame); }

}  // namespace kw
