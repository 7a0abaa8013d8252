#include "midi/LogScales.h"

#include <cmath>

#include "core/AllTools.h"
#include "song/SongClock.h"

namespace kw {

// Single precision all through, rounded to nearest at the end. Values from old files may lie
// anywhere: below the scale's start (no logarithm) gives 0, far above it the largest integer.
int32_t LogScale1024(int32_t x) {
  const float t = 1.0f + 26.0f * static_cast<float>(x) / 48.0f;
  if (!(t > 0.0f)) return 0;
  return RoundClampInt32(1024.0f * std::log(t) / std::log(27.0f));
}

int32_t LogScale1024Inverse(int32_t v) {
  const float x = (std::exp(std::log(27.0f) * static_cast<float>(v) / 1024.0f) - 1.0f) * 48.0f / 26.0f;
  return RoundClampInt32(x);
}

int32_t LogScale1024ToTicks(int32_t v) { return StepShiftToTicks(LogScale1024Inverse(v)); }

}  // namespace kw
