// Fills, frames, brightness and colour offsets, dithered rows, gradients and colour tiles.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/DIBStore.h"
#include "gui/base/PixelOps.h"

namespace kw {

using namespace pixops;

namespace {

// Masking keeps the result in 0..3 for negative v too (-1 gives 3, where -1 % 4 gives -1), so it
// can index the four-entry tables left of or above the pattern origin.
inline int Mod4(int v) { return v & 3; }

}  // namespace

// Opacity runs from 0 to 256, with 256 as whole cover; larger values are capped and 0 or less
// draws nothing.
void TDIB::FillRect(const TRect& rect, uint32_t colour, int opacity) {
  if (opacity <= 0 || !Drawable()) return;
  if (opacity > 256) opacity = 256;
  TRect r = rect;
  if (!ClipDraw(r)) return;
  uint8_t* p = PixelAddress(r.Left, r.Top);
  const int w = r.Width(), h = r.Height(), bpp = fBytesPerPixel;
  switch (fDrawMode) {
    case DrawModeAdd: AddRect(p, fStride, w, h, bpp, ColorScaleARGB(colour, opacity)); break;
    case DrawModeSubtract: SubRect(p, fStride, w, h, bpp, ColorScaleARGB(colour, opacity)); break;
    case DrawModeChannel:
      ChannelRect(p, fStride, w, h, bpp, ChannelIndex, ColourByte(colour, ChannelIndex & 3), opacity);
      break;
    default:
      if (opacity >= 256) SetRect(p, fStride, w, h, bpp, colour);
      else BlendRect(p, fStride, w, h, bpp, colour, opacity);
      break;
  }
}

// The top and bottom strips take the full width and the side strips only the rows between them, so
// corners are not blended twice while the height is at least 2t. For {0, 0, 10, 8} and t = 2 the
// strips cover rows 0-1 and 6-7, the sides rows 2-5.
void TDIB::FrameRect(const TRect& rect, uint32_t colour, int opacity, int thickness) {
  const int t = thickness;
  const TRect& r = rect;
  FillRect({r.Left, r.Top, r.Right, std::min(r.Bottom, r.Top + t)}, colour, opacity);
  FillRect({r.Left, std::max(r.Top, r.Bottom - t), r.Right, r.Bottom}, colour, opacity);
  FillRect({r.Left, r.Top + t, std::min(r.Right, r.Left + t), r.Bottom - t}, colour, opacity);
  FillRect({std::max(r.Left, r.Right - t), r.Top + t, r.Right, r.Bottom - t}, colour, opacity);
}

// The fill takes only the rectangle inside the frame, so with partial opacity the fill colour does
// not mix into the frame.
void TDIB::FillFramedRect(const TRect& rect, uint32_t frameColour, uint32_t fillColour, int opacity, int thickness) {
  FrameRect(rect, frameColour, opacity, thickness);
  TRect inner = rect;
  InflateRectAll(inner, -thickness);
  FillRect(inner, fillColour, opacity);
}

// Each border pixel belongs to one strip: dark takes the top right and both bottom corners, light
// the top left. A 4 x 4 rectangle gets 5 light and 7 dark pixels, 12 in all.
void TDIB::Frame3D(const TRect& rect, uint32_t light, uint32_t dark, int opacity) {
  const TRect& r = rect;
  FillRect({r.Left, r.Top, r.Right - 1, r.Top + 1}, light, opacity);
  FillRect({r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1}, light, opacity);
  FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, dark, opacity);
  FillRect({r.Right - 1, r.Top, r.Right, r.Bottom - 1}, dark, opacity);
}

// Four bands that do not overlap: those above and below span the clip's width, the side ones only
// the rectangle's rows. Parts that reach past the clip are cut by FillRect.
void TDIB::FillOutside(const TRect& rect, uint32_t colour, int opacity) {
  const TRect c = fClip, r = rect;
  FillRect({c.Left, c.Top, c.Right, r.Top}, colour, opacity);
  FillRect({c.Left, r.Bottom, c.Right, c.Bottom}, colour, opacity);
  FillRect({c.Left, r.Top, r.Left, r.Bottom}, colour, opacity);
  FillRect({r.Right, r.Top, c.Right, r.Bottom}, colour, opacity);
}

void TDIB::PutPixel(int x, int y, uint32_t colour) {
  TRect r{x, y, x + 1, y + 1};
  if (ClipDraw(r)) SetPixel(x, y, colour);
}

// kind 0: saturating add of the colour's bytes; 1: saturating subtract.
void TDIB::ApplyPixelOp(const TRect& rect, int kind, uint32_t colour) {
  if (!Drawable()) return;
  TRect r = rect;
  if (!ClipDraw(r)) return;
  uint8_t* p = PixelAddress(r.Left, r.Top);
  // The operation is chosen by kind alone; unlike in FillRect, the draw mode has no say here.
  if (kind == 0) AddRect(p, fStride, r.Width(), r.Height(), fBytesPerPixel, colour);
  else SubRect(p, fStride, r.Width(), r.Height(), fBytesPerPixel, colour);
}

void TDIB::LightenRect(const TRect& rect, int amount) {
  // The multiplication copies the amount into all four bytes: 16 becomes 0x10101010. The sign only
  // picks adding or subtracting below.
  const uint32_t grey = uint32_t(std::min(std::abs(amount), 255)) * 0x01010101u;
  if (grey == 0) return;
  ApplyPixelOp(rect, amount > 0 ? 0 : 1, grey);
}

void TDIB::FadeRect(const TRect& rect, float factor) {
  if (!Drawable()) return;
  TRect r = rect;
  if (!ClipDraw(r)) return;
  // The factor becomes a multiplier in 256ths, so 0.5 gives 128.
  int f = int(std::lrint(double(factor) * 256));
  uint8_t* p = PixelAddress(r.Left, r.Top);
  if (fBitCount == 32) {
    ScaleRectFloor(p, fStride, r.Width(), r.Height(), 4, f);
    return;
  }
  // 24 bits: the multiplier is kept below 256 by lowering the scale factor, so the
  // results are rounded rather than floored.
  int scale = 8;
  if (f < 0) f = 0;
  // Halving the multiplier and lowering the scale together keeps their ratio, but for a bit lost
  // from odd values: 1.5 starts as 384 / 2^8 and ends as 192 / 2^7.
  while (f >= 256) {
    f /= 2;
    --scale;
  }
  MulRectScaled(p, fStride, r.Width(), r.Height(), 3, f, scale);
}

// Shifts an area by the difference of two colours, so pixels equal to baseColour end as colour.
// Packed bytes carry no sign, so rises and falls are collected apart and applied in two passes:
// from 0x304050 to 0x204060, up is 0x000010 and down 0x100000.
void TDIB::OffsetColor(const TRect& rect, uint32_t colour, uint32_t baseColour) {
  uint32_t up = 0, down = 0;
  for (int i = 0; i < 4; ++i) {
    const int d = int(ColourByte(colour, i)) - int(ColourByte(baseColour, i));
    if (d > 0) up |= uint32_t(d) << (8 * i);
    else down |= uint32_t(-d) << (8 * i);
  }
  // There is no alpha byte at 24 bits; a difference in alpha alone must not start a pass.
  if (fBitCount == 24) {
    up &= 0xFFFFFF;
    down &= 0xFFFFFF;
  }
  if (up != 0) ApplyPixelOp(rect, 0, up);
  if (down != 0) ApplyPixelOp(rect, 1, down);
}

void TDIB::MakeOpaque(const TRect& rect) {
  if (fBitCount != 32) return;
  TRect r = rect;
  if (!ClipDraw(r)) return;
  OrRect32(PixelAddress(r.Left, r.Top), fStride, r.Width(), r.Height(), 0xFF000000u);
}

// Scales the colour bytes by alpha, rounded: 200 at alpha 128 becomes 100. A second call would
// darken the pixels again. The rectangle is relative to the origin, which is why LoadPNGData
// shifts it by fOriginX and fOriginY.
void TDIB::Premultiply(const TRect& rect) {
  if (fBitCount != 32) return;
  TRect r = rect;
  if (!ClipToBounds(r)) return;  // only the part inside the bitmap
  for (int y = r.Top; y < r.Bottom; ++y) {
    uint8_t* p = PixelAddress(r.Left, y);
    for (int x = r.Left; x < r.Right; ++x, p += 4) {
      const int a = p[3];
      for (int i = 0; i < 3; ++i) p[i] = uint8_t((p[i] * a + 127) / 255);
    }
  }
}

void TDIB::Unpremultiply(const TRect& rect) {
  if (fBitCount != 32) return;
  TRect r = rect;
  if (!ClipToBounds(r)) return;  // only the part inside the bitmap
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) {
      uint8_t* p = PixelAddress(x, y);
      const int a = p[3];
      // Alpha 0 leaves nothing to divide by, and at 255 the colours are already whole.
      if (a < 1 || a > 254) continue;
      uint32_t c = uint32_t(a) << 24;
      // The division floors, so a round trip may lose a step: 200 at alpha 128 is stored as 100
      // and comes back as 199. The cap covers colours above their alpha, such as 100 at alpha 50,
      // which would give 510.
      for (int i = 0; i < 3; ++i) c |= uint32_t(std::min(255, p[i] * 255 / a)) << (8 * i);
      SetPixel(x, y, c);
    }
}

// Copies the alpha byte of each source pixel. Wrong depths or unequal sizes leave the bitmap as it
// was, without an error.
void TDIB::AlphaToGrey(TDIB& source) {
  if (fBitCount != 8 || source.fBitCount != 32 || fWidth != source.fWidth || fHeight != source.fHeight) return;
  for (int y = 0; y < fHeight; ++y) {
    const uint8_t* s = source.GetScanLine(y);
    uint8_t* d = GetScanLine(y);
    for (int x = 0; x < fWidth; ++x) d[x] = s[4 * x + 3];
  }
}

void TDIB::GreyToAlpha(TDIB& source) {
  if (fBitCount != 32 || source.fBitCount != 8 || fWidth != source.fWidth || fHeight != source.fHeight) return;
  for (int y = 0; y < fHeight; ++y) {
    const uint8_t* s = source.GetScanLine(y);
    uint8_t* d = GetScanLine(y);
    for (int x = 0; x < fWidth; ++x) {
      // Only the top byte is set, so the pixel's former colour is replaced by black.
      const uint32_t v = uint32_t(s[x]) << 24;
      std::memcpy(d + 4 * x, &v, 4);
    }
  }
}

void TDIB::ToRGB24() { SetBitCount(24); }

// Factors are in 256ths, the lowest byte's first: 256 keeps a channel, and 384 takes 200 to 300,
// held at 255. Each pixel is read before it is written, so source and destination may be the same
// array.
void ScalePixelsARGB(const uint32_t* source, uint32_t* destination, int count, const uint16_t factors[4]) {
  for (int i = 0; i < count; ++i) {
    const uint32_t s = source[i];
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
      const uint32_t v = (((s >> (8 * c)) & 0xFF) * factors[c]) >> 8;
      out |= std::min(v, 255u) << (8 * c);
    }
    destination[i] = out;
  }
}

// One dithered row from left to right (exclusive) at row y; the rectangle is clipped.
void TDIB::DitherRow(int left, int right, int y, const float colour[4], int opacity) {
  static const float T[4] = {0.25f, 0.0f, 0.75f, 0.5f};
  if (fDrawMode == DrawModeChannel || opacity <= 0) return;
  const int bpp = fBytesPerPixel;
  uint8_t pattern[4][4];
  for (int c = 0; c < bpp; ++c) {
    // Each channel uses the pattern one row further on, so the channels do not all step up at the
    // same pixels.
    const int d = Mod4(y - fPatternY + c);
    for (int j = 0; j < 4; ++j) {
      // Row and column offsets together give sixteen even steps from about -0.5 to 0.44 before
      // rounding, so a 4 x 4 block averages close to the fractional colour: 100.3 becomes 101 in 4
      // pixels and 100 in 12. Counting from fPatternX, not from left, keeps the pattern in place
      // when clipping moves the left edge.
      const float v = colour[c] * float(opacity) / 256.0f + (float(d) * 0.0625f - 0.49999997f) +
                      T[Mod4(j + left - fPatternX + 2 * d)];
      pattern[j][c] = Clamp255(int(std::lrint(v)));
    }
  }
  uint8_t* p = PixelAddress(left, y);
  const int n = right - left;
  // A partial blend takes two steps: the row is scaled down here, then the pattern, already
  // multiplied by opacity, is added below. At opacity 64 that is 192/256 of the old pixel plus
  // 64/256 of the colour.
  if (fDrawMode == DrawModeBlend && opacity < 256) ScaleRectFloor(p, fStride, n, 1, bpp, 256 - opacity);
  for (int x = 0; x < n; ++x, p += bpp) {
    const uint8_t* q = pattern[x & 3];
    for (int c = 0; c < bpp; ++c) {
      if (fDrawMode == DrawModeBlend && opacity >= 256) p[c] = q[c];
      else if (fDrawMode == DrawModeSubtract) p[c] = Clamp255(p[c] - q[c]);
      else p[c] = Clamp255(p[c] + q[c]);
    }
  }
}

void TDIB::FillRectDithered(const TRect& rect, const float colour[4], int opacity) {
  if (!Drawable()) return;
  TRect r = rect;
  if (!ClipDraw(r)) return;
  DitherRow(r.Left, r.Right, r.Top, colour, std::min(opacity, 256));
}

void TDIB::VerticalGradient(const TRect& rect, uint32_t topColour, uint32_t bottomColour, int opacity, int flags) {
  if (!Drawable()) return;
  const bool keepOrigin = (flags & 4) != 0;
  // Ties the dither to the rectangle's corner, so it moves with the rectangle; flag 4 leaves the
  // caller's origin in force.
  if (!keepOrigin) SetPatternOrigin(rect.Left, rect.Top);
  // In 64 bits: a rectangle may reach from one end of the int range to the other.
  const int64_t height = int64_t(rect.Bottom) - rect.Top;
  int64_t y0, n;
  // Flag 1 leaves out both end colours: four rows get t = 0.2, 0.4, 0.6, 0.8, against 0, 1/3, 2/3,
  // 1 without it. A single row without the flag divides by 1 and takes the top colour.
  if (flags & 1) {
    y0 = int64_t(rect.Top) - 1;
    n = height + 1;
  } else {
    y0 = rect.Top;
    n = height < 2 ? 1 : height - 1;
  }
  TRect r = rect;
  if (ClipDraw(r)) {
    // Only the visible rows are walked, but t is measured from the unclipped rectangle, so
    // clipping does not shift the colours.
    for (int y = r.Top; y < r.Bottom; ++y) {
      float t = float(y - y0) / float(n);
      // Squaring holds the top colour longer: halfway down, t is 0.25.
      if (flags & 2) t *= t;
      float c[4];
      for (int i = 0; i < 4; ++i) {
        const float a = ColourByte(topColour, i), b = ColourByte(bottomColour, i);
        c[i] = a + (b - a) * t;
      }
      DitherRow(r.Left, r.Right, y, c, std::min(opacity, 256));
    }
  }
  if (!keepOrigin) ResetPatternOrigin();
}

void TDIB::FillPattern(const TRect& rect, uint32_t a, uint32_t b, uint32_t c, int patternType) {
  if (fBitCount != 32 || fDrawMode == DrawModeChannel) return;
  TRect r = rect;
  if (!ClipDraw(r)) return;
  const uint32_t A = a, B = b, C = c;
  // The tables are indexed by row, then column, of a 4 x 4 tile counted from the pattern origin,
  // so neighbouring rectangles filled under one origin join without a seam.
  const uint32_t type2[4][4] = {{B, C, A, C}, {C, B, C, B}, {A, C, B, C}, {C, B, C, B}};
  const uint32_t type3[4][4] = {{A, C, A, A}, {A, A, A, A}, {A, C, A, A}, {C, B, C, A}};
  const uint32_t type4[4][4] = {{A, A, A, A}, {A, B, C, A}, {A, C, C, A}, {A, A, A, A}};
  const uint32_t type1[4] = {A, C, B, C};
  for (int y = r.Top; y < r.Bottom; ++y) {
    const int v = Mod4(y - fPatternY);
    uint8_t* p = PixelAddress(r.Left, y);
    for (int x = r.Left; x < r.Right; ++x, p += 4) {
      const int u = Mod4(x - fPatternX);
      uint32_t colour;
      switch (patternType) {
        // Pixels with equal u - v share a colour, which gives diagonal stripes running down to the
        // right.
        case 1: colour = type1[Mod4(u - v)]; break;
        case 2: colour = type2[v][u]; break;
        case 3: colour = type3[v][u]; break;
        case 4: colour = type4[v][u]; break;
        // Other types give a one-pixel checkerboard of a and b; c is not used.
        default: colour = ((u + v) & 1) ? B : A; break;
      }
      fSetPixel(p, colour, ChannelIndex);
    }
  }
}

}  // namespace kw
