// A hash of a picture's pixels: two builds that paint alike show the same number.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "gui/base/DIB.h"

namespace kwbench {

inline double PictureHash(kw::TDIB& dib) {
  const uint8_t* p = dib.GetPixels();
  const size_t n = size_t(std::abs(dib.Stride())) * size_t(dib.GetHeight());
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return double(h >> 8);  // exact in a double
}

}  // namespace kwbench
