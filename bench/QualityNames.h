// The resampling qualities by the names the user chooses them by: the export dialog's and the
// Settings' interpolation list ("2-point linear" .. "512-point sinc", a sinc of N points being
// N/2 kernel points a side), with the two defaults marked, so that every benchmark figure says
// which quality it is.
#pragma once

#include <string>

#include "audio/SoundProcs.h"

namespace kw::bench {

// The interpolation choice (0..8) the export dialog starts with, and the live default.
constexpr int kExportDefaultInterpolation = 4;  // "32-point sinc"
constexpr int kLiveDefaultInterpolation = 3;    // "24-point sinc"

// The name of a kernel size (the resampler's points a side).
inline std::string KernelSizeName(int points) {
  std::string name = points <= 2 ? "2-point linear" : points == 3 ? "6-point Hermite" : std::to_string(2 * points) + "-point sinc";
  if (points == 16) name += " (export default)";
  if (points == 12) name += " (live default)";
  return name;
}

// The name of an interpolation choice (0..8): it selects the resampling quality choice + 1.
inline std::string InterpolationName(int interpolation) { return KernelSizeName(KernelSizeForQuality(interpolation + 1)); }

}  // namespace kw::bench
