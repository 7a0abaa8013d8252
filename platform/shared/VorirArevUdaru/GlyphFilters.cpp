// The filters of a font: passes over a glyph's grey coverage after rendering. Shadows and
// glows become the glyph's back layer, drawn under every glyph of the text.
#include <algorithm>

#include "platform/shared/VorirArevUdaru/GlyphFont.h"

namespace qf {

namespace {

// The coverage with n empty pixels added on every side.
TCoverage Padded(const TCoverage& c, int n) {
  TCoverage out;
  out.Left = c.Left - n;
  out.Top = c.Top - n;
  out.Width = c.Width + 2 * n;
  out.Height = c.Height + 2 * n;
  out.Values.assign(size_t(out.Width) * out.Height, 0);
  for (int y = 0; y < c.Height; ++y)
    std::copy_n(c.Values.begin() + size_t(y) * c.Width, c.Width, out.Values.begin() + size_t(y + n) * out.Width + n);
  return out;
}

// Weights a, b, a along x (horizontal) or y; edge pixels see zeros outside.
void Pass3(TCoverage& c, bool horizontal, int a, int b) {
  const int w = c.Width, h = c.Height, total = 2 * a + b;
  std::vector<uint8_t> src = c.Values;
  auto at = [&](int x, int y) -> int { return x < 0 || y < 0 || x >= w || y >= h ? 0 : src[size_t(y) * w + x]; };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int s = horizontal ? a * at(x - 1, y) + b * at(x, y) + a * at(x + 1, y)
                               : a * at(x, y - 1) + b * at(x, y) + a * at(x, y + 1);
      c.Values[size_t(y) * w + x] = static_cast<uint8_t>((s + total / 2) / total);
    }
  }
}

void Box3(TCoverage& c) {
  Pass3(c, true, 1, 1);
  Pass3(c, false, 1, 1);
}

// Every pixel becomes the largest value of its 3 x 3 neighbourhood.
void Dilate(TCoverage& c) {
  const int w = c.Width, h = c.Height;
  std::vector<uint8_t> src = c.Values;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t m = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int sx = x + dx, sy = y + dy;
          if (sx >= 0 && sy >= 0 && sx < w && sy < h) m = std::max(m, src[size_t(sy) * w + sx]);
        }
      c.Values[size_t(y) * w + x] = m;
    }
}

void MakeBack(TGlyph& glyph, int pad, int dilations, int blurs, int shift, uint8_t alpha, bool black) {
  TCoverage back = Padded(glyph.Front, pad);
  for (int i = 0; i < dilations; ++i) Dilate(back);
  for (int i = 0; i < blurs; ++i) Box3(back);
  back.Left += shift;
  back.Top += shift;
  glyph.Back = std::move(back);
  glyph.BackAlpha = alpha;
  glyph.BackBlack = black;
}

}  // namespace

void ApplyFilter(TGlyph& glyph, uint16_t filter) {
  if (glyph.Front.Width <= 0 || glyph.Front.Height <= 0) return;
  switch (filter) {
    case QFF_Smoother:
      glyph.Front = Padded(glyph.Front, 1);
      Pass3(glyph.Front, true, 1, 2);
      break;
    case QFF_Blur:
      glyph.Front = Padded(glyph.Front, 1);
      Box3(glyph.Front);
      break;
    case QFF_LightShadow: MakeBack(glyph, 1, 0, 1, 1, 96, true); break;
    case QFF_StrongShadow: MakeBack(glyph, 2, 0, 2, 1, 192, true); break;
    case QFF_Glow: MakeBack(glyph, 3, 1, 2, 0, 128, false); break;
    case QFF_OutGlow: MakeBack(glyph, 5, 2, 3, 0, 96, false); break;
    default: break;
  }
}

}  // namespace qf
