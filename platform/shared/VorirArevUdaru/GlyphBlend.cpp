// Coverage blended into premultiplied BGRA (or BGR) pixels: the colour, premultiplied, is laid
// over the target with coverage x opacity as its strength.
#include <algorithm>

#include "platform/shared/VorirArevUdaru/GlyphFont.h"

namespace qf {

namespace {

// Strength 0..65536 of a coverage value 0..255 at an opacity 0..256.
inline uint32_t Strength(uint32_t coverage, uint32_t opacity) { return coverage ? (coverage + 1) * opacity : 0; }

inline uint8_t Over(uint32_t target, uint32_t colourByte, uint32_t strength, uint32_t alphaStrength) {
  return static_cast<uint8_t>((colourByte * strength + target * (65536 - alphaStrength) + 32768) >> 16);
}

// alpha 0..255 turned into a factor 0..256 of a strength.
inline uint32_t AlphaStrength(uint32_t alpha, uint32_t strength) { return ((alpha + (alpha >> 7)) * strength) >> 8; }

// Grey coverage; a fully covered pixel under an opaque colour at full opacity is the colour.
template <int Bytes>
void BlendGrey(const TTarget& t, const TCoverage& c, int x, int y, int x0, int y0, int x1, int y1,
               const uint32_t (&col)[4], uint32_t o) {
  uint8_t solid[4];
  for (int ch = 0; ch < 4; ++ch) solid[ch] = static_cast<uint8_t>(col[ch]);
  const bool opaque = col[3] == 255 && o >= 256;
  const uint32_t alpha = col[3] + (col[3] >> 7);
  for (int row = y0; row < y1; ++row) {
    const uint8_t* src = c.Values.data() + size_t(row) * c.Width + x0;
    uint8_t* p = t.Pixels + ptrdiff_t(y + row) * t.Stride + ptrdiff_t(x + x0) * Bytes;
    for (int n = x1 - x0; n > 0; --n, ++src, p += Bytes) {
      const uint32_t v = *src;
      if (!v) continue;
      if (v == 255 && opaque) {
        for (int ch = 0; ch < Bytes; ++ch) p[ch] = solid[ch];
        continue;
      }
      const uint32_t k = (v + 1) * o, inverse = 65536 - ((alpha * k) >> 8);
      for (int ch = 0; ch < Bytes; ++ch) p[ch] = static_cast<uint8_t>((col[ch] * k + p[ch] * inverse + 32768) >> 16);
    }
  }
}

}  // namespace

void BlendCoverage(const TTarget& t, const TCoverage& c, int x, int y, uint32_t colour, int opacity) {
  if (opacity <= 0 || c.Width <= 0 || c.Height <= 0 || !t.Pixels) return;
  const int x0 = std::max(0, -x), y0 = std::max(0, -y);
  const int x1 = std::min(c.Width, t.Width - x), y1 = std::min(c.Height, t.Height - y);
  if (x0 >= x1 || y0 >= y1) return;
  const uint32_t o = static_cast<uint32_t>(std::min(opacity, 256));
  const uint32_t col[4] = {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, colour >> 24};
  if (!c.Lcd) {
    if (t.Bytes == 4) BlendGrey<4>(t, c, x, y, x0, y0, x1, y1, col, o);
    else BlendGrey<3>(t, c, x, y, x0, y0, x1, y1, col, o);
    return;
  }
  for (int row = y0; row < y1; ++row) {
    const uint8_t* src = c.Values.data() + (size_t(row) * c.Width + x0) * 3;
    uint8_t* p = t.Pixels + ptrdiff_t(y + row) * t.Stride + ptrdiff_t(x + x0) * t.Bytes;
    for (int col0 = x0; col0 < x1; ++col0, src += 3, p += t.Bytes) {
      // Subpixels run red, green, blue from the left; the pixel stores blue first.
      const uint32_t k[3] = {Strength(src[2], o), Strength(src[1], o), Strength(src[0], o)};
      const uint32_t kMax = std::max({k[0], k[1], k[2]});
      if (kMax == 0) continue;
      for (int ch = 0; ch < 3; ++ch) p[ch] = Over(p[ch], col[ch], k[ch], AlphaStrength(col[3], k[ch]));
      if (t.Bytes == 4) p[3] = Over(p[3], col[3], kMax, AlphaStrength(col[3], kMax));
    }
  }
}

void BlendRect(const TTarget& t, int left, int top, int right, int bottom, uint32_t colour, int opacity) {
  left = std::max(left, 0), top = std::max(top, 0);
  right = std::min(right, t.Width), bottom = std::min(bottom, t.Height);
  if (left >= right || top >= bottom) return;
  TCoverage full;
  full.Left = full.Top = 0;
  full.Width = right - left;
  full.Height = bottom - top;
  full.Values.assign(size_t(full.Width) * full.Height, 255);
  BlendCoverage(t, full, left, top, colour, opacity);
}

}  // namespace qf
