// Small numeric helpers of the bitmap's anti-aliased shapes and lines.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kw::shapes {

// Round to nearest, ties to even, held to a range that no bitmap reaches, so that boxes and
// rows of absurd values stay integers.
inline int RoundInt(double v) {
  if (!(v > -1e9)) return -1000000000;
  if (v > 1e9) return 1000000000;
  return int(std::nearbyint(v));
}

// Rounding down of a single value, as round(x - 0.49999997).
inline int FloorRound(float v) { return RoundInt(double(v - 0.49999997f)); }
inline int CeilRound(float v) { return RoundInt(double(v + 0.49999997f)); }

template <class... T>
inline bool AllFinite(T... v) {
  return (std::isfinite(double(v)) && ...);
}

inline int ClampCurve(int curve) { return std::clamp(curve, 0, 3); }

// Per-pixel pseudo-random value 0..255 (the glows' stochastic rounding): a hash of the pixel,
// so that a repaint gives the same picture.
inline uint32_t PixelNoise(int x, int y) {
  uint32_t h = uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h & 0xFF;
}

}  // namespace kw::shapes
