// Cutting frames out of an integer sample that becomes float: the frames that stay are
// converted and joined in one pass over them.
#pragma once

#include <cstdint>

#include "audio/WAVSample.h"

namespace kw {

// The frames outside first..last converted to 32-bit floats and joined in a new block; false,
// with nothing done, for frames not in memory, already float, of more than two channels, or
// when there is no memory for the new block.
bool ConvertToFloatWithout(TWAVSample& sample, int32_t first, int32_t last);
// DeleteFrames, then ConvertFormat to 32-bit floats: the same frames and regions, in one pass
// where ConvertToFloatWithout can.
void DeleteFramesToFloat(TWAVSample& sample, int32_t first, int32_t last);

}  // namespace kw
