// Bulk pixel routines of the bitmap: rectangles of rows given by a first pixel, a stride in
// bytes, a width in pixels and a height. bpp is the bytes per pixel (3 or 4 unless said).
// Results are exact to the bitmap's blend rules.
#pragma once

#include <cstdint>

#include "core/VectorTypes.h"

namespace kw::pixops {

inline uint8_t Clamp255(int v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }
// One byte d moved towards c at opacity a (0..256): d + floor((c - d) * a / 256), clamped.
inline uint8_t BlendByte(int d, int c, int a) { return Clamp255(d + (((c - d) * a) >> 8)); }
inline uint8_t ColourByte(uint32_t colour, int i) { return uint8_t(colour >> (8 * i)); }
// The 32-bit blend two bytes at a time: d + floor((c - d) a / 256) is floor((c a + d (256 - a))
// / 256), which fits a 16-bit lane for opacities 0..256.
inline uint32_t Blend32(uint32_t d, uint32_t c, uint32_t a) {
  const uint32_t ia = 256 - a;
  const uint32_t rb = (((c & 0xFF00FF) * a + (d & 0xFF00FF) * ia) >> 8) & 0xFF00FF;
  const uint32_t ga = (((c >> 8) & 0xFF00FF) * a + ((d >> 8) & 0xFF00FF) * ia) & 0xFF00FF00;
  return rb | ga;
}

// A rectangle whose edges may lie beyond the int range (a target point plus a size), and its
// part inside an int rectangle: false when nothing is left.
struct TRect64 {
  int64_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};
inline bool ClipRect64(const TRect64& r, const TRect& area, TRect& out) {
  const int64_t l = r.Left > area.Left ? r.Left : area.Left, t = r.Top > area.Top ? r.Top : area.Top;
  const int64_t rr = r.Right < area.Right ? r.Right : area.Right, b = r.Bottom < area.Bottom ? r.Bottom : area.Bottom;
  if (rr <= l || b <= t) return false;
  out = {int32_t(l), int32_t(t), int32_t(rr), int32_t(b)};
  return true;
}

void SetRect(uint8_t* p, int stride, int w, int h, int bpp, uint32_t colour);
// Mode-0 fill below opacity 256: 32-bit floor((c*a + d*(256-a)) / 256); 24-bit
// floor(c*a / 256) + floor(d*(256-a) / 256).
void BlendRect(uint8_t* p, int stride, int w, int h, int bpp, uint32_t colour, int opacity);
// Saturating add or subtract of the colour's bytes (all bpp bytes).
void AddRect(uint8_t* p, int stride, int w, int h, int bpp, uint32_t colour);
void SubRect(uint8_t* p, int stride, int w, int h, int bpp, uint32_t colour);
// Only byte `channel` of each pixel, with the mode-0 fill rule of the depth.
void ChannelRect(uint8_t* p, int stride, int w, int h, int bpp, int channel, uint8_t value, int opacity);
// Every byte to min(255, floor(byte * f / 256)).
void ScaleRectFloor(uint8_t* p, int stride, int w, int h, int bpp, int f);
// Every byte to byte * multiplier / 2^scale, rounded to nearest (ties to even), saturated.
void MulRectScaled(uint8_t* p, int stride, int w, int h, int bpp, int multiplier, int scale);
void OrRect32(uint8_t* p, int stride, int w, int h, uint32_t mask);

// Copies rowBytes per row; source and destination may overlap.
void CopyRows(const uint8_t* s, int sstride, uint8_t* d, int dstride, int rowBytes, int h);
void Copy3To4(const uint8_t* s, int sstride, uint8_t* d, int dstride, int w, int h);  // alpha kept
void Copy4To3(const uint8_t* s, int sstride, uint8_t* d, int dstride, int w, int h);  // alpha dropped

// Premultiplied "over" of 32-bit pixels at opacity 1..256.
void DrawAlphaRows(const uint8_t* s, int sstride, uint8_t* d, int dstride, int w, int h, int opacity);
// Every byte moved towards the source byte at opacity 0..256.
void BlendTowards(const uint8_t* s, int sstride, uint8_t* d, int dstride, int w, int h, int bpp, int opacity);

}  // namespace kw::pixops
