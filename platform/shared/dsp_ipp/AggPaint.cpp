#include "platform/shared/dsp_ipp/AggPaint.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace kw::aggr {

namespace {

// a * b / 255, rounded, for bytes.
inline uint32_t Mul255(uint32_t a, uint32_t b) {
  const uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

inline uint32_t Byte(uint32_t v, int i) { return (v >> (8 * i)) & 0xFF; }

// A table word (colour byte x 128) back to a byte; out-of-range words are clamped.
inline uint32_t TableByte(int16_t word) {
  const int v = std::clamp(int(word), 0, 255 * 128);
  return uint32_t((v + 64) >> 7);
}

// Source over destination with the coverage: exact for a full cover of an opaque colour.
inline uint32_t Over(uint32_t d, uint32_t s, uint32_t cover) {
  if (cover == 255 && (s >> 24) == 255) return s;
  const uint32_t inv = 255 - Mul255(s >> 24, cover);
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    const uint32_t v = std::min<uint32_t>(255, Mul255(Byte(s, i), cover) + Mul255(Byte(d, i), inv));
    out |= v << (8 * i);
  }
  return out;
}

// The separable blends of the other operations on premultiplied channels 0..1: sc, sa the
// source colour and alpha, dc, da the destination's.
inline float Blend(int operation, float sc, float sa, float dc, float da) {
  const float rest = sc * (1 - da) + dc * (1 - sa);
  switch (operation) {
    case CompositeScreen: return sc + dc - sc * dc;
    case CompositeOverlay:
      if (2 * dc <= da) return 2 * sc * dc + rest;
      return sa * da - 2 * (da - dc) * (sa - sc) + rest;
    default:  // hard light: overlay with the roles of source and destination exchanged
      if (2 * sc <= sa) return 2 * sc * dc + rest;
      return sa * da - 2 * (da - dc) * (sa - sc) + rest;
  }
}

// The other operations: the composite at full strength, then the pixel moved towards it by
// the coverage.
inline uint32_t Composite(int operation, uint32_t d, uint32_t s, uint32_t cover) {
  const float k = 1.0f / 255;
  const float sa = Byte(s, 3) * k, da = Byte(d, 3) * k;
  const float ra = sa + da - sa * da;
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    const float r = i == 3 ? ra : Blend(operation, Byte(s, i) * k, sa, Byte(d, i) * k, da);
    const float full = std::clamp(r, 0.0f, 1.0f) * 255;
    const float dv = float(Byte(d, i));
    const float v = dv + (full - dv) * float(cover) * k;
    out |= uint32_t(std::lrint(std::clamp(v, 0.0f, 255.0f))) << (8 * i);
  }
  return out;
}

inline bool KnownOperation(int operation) {
  return operation == CompositeScreen || operation == CompositeOverlay || operation == CompositeHardLight;
}

}  // namespace

uint32_t PremultipliedPixel(uint32_t colour) {
  const uint32_t r = Byte(colour, 0), g = Byte(colour, 1), b = Byte(colour, 2), a = Byte(colour, 3);
  return Mul255(b, a) | Mul255(g, a) << 8 | Mul255(r, a) << 16 | a << 24;
}

TSpanPainter::TSpanPainter(uint8_t* pixels, int stride, const TClip& clip, const TPaintSource& source,
                           const agg::trans_affine& transform, int compositing)
    : fPixels(pixels), fStride(stride), fClip(clip), fSource(source),
      fCompositing(KnownOperation(compositing) ? compositing : CompositeNormal), fInverse(transform) {
  if (source.Kind == TPaintSource::Solid) {
    fSolid = PremultipliedPixel(source.Colour);
    // A transparent colour changes nothing in the normal blend.
    fVisible = (fSolid >> 24) != 0 || fCompositing != CompositeNormal;
    return;
  }
  for (int i = 0; i < GradientTableEntries; ++i) {
    const int16_t* e = source.Table + 4 * i;
    const uint32_t colour = TableByte(e[0]) | TableByte(e[1]) << 8 | TableByte(e[2]) << 16 | TableByte(e[3]) << 24;
    fTable[i] = PremultipliedPixel(colour);
  }
  fInverse.invert();
  const int width = std::max(0, clip.Right - clip.Left);
  fColours.resize(size_t(width));
  fIndexes.resize(size_t(width));
}

void TSpanPainter::GradientIndexes(int x, int y, int len, uint8_t* out) const {
  // Pixel centres back in drawing units: a start point and a step per pixel.
  double u = x + 0.5, v = y + 0.5;
  fInverse.transform(&u, &v);
  const double du = fInverse.sx, dv = fInverse.shy;
  const TPaintSource& s = fSource;
  auto entry = [](double t) {
    if (!(t > 0)) return uint8_t(0);
    return t >= 1 ? uint8_t(255) : uint8_t(std::lrint(t * 255));
  };
  switch (s.Kind) {
    case TPaintSource::Linear: {
      const double ax = s.X2 - s.X1, ay = s.Y2 - s.Y1, len2 = ax * ax + ay * ay;
      // Two equal points: everything lies beyond the second.
      const double kx = len2 > 0 ? ax / len2 : 0, ky = len2 > 0 ? ay / len2 : 0;
      for (int i = 0; i < len; ++i, u += du, v += dv)
        out[i] = len2 > 0 ? entry((u - s.X1) * kx + (v - s.Y1) * ky) : 255;
      break;
    }
    case TPaintSource::Circular:
      for (int i = 0; i < len; ++i, u += du, v += dv)
        out[i] = s.R > 0 ? entry(std::hypot(u - s.Cx, v - s.Cy) / s.R) : 255;
      break;
    default: {  // radial: r x aspect along the angle's direction, r across it
      const double c = std::cos(s.Angle), sn = std::sin(s.Angle);
      const double along = s.R * s.Aspect, across = s.R;
      const bool ok = along > 0 && across > 0;
      for (int i = 0; i < len; ++i, u += du, v += dv) {
        const double px = u - s.Cx, py = v - s.Cy;
        out[i] = ok ? entry(std::hypot((px * c + py * sn) / along, (py * c - px * sn) / across)) : 255;
      }
      break;
    }
  }
}

void TSpanPainter::PaintSpan(int x, int y, int len, const uint8_t* covers, bool solidCover) {
  // Cut the span to the clip columns.
  int skip = 0;
  if (x < fClip.Left) {
    skip = fClip.Left - x;
    x = fClip.Left;
    len -= skip;
  }
  len = std::min(len, fClip.Right - x);
  if (len <= 0 || !fVisible) return;
  if (!solidCover) covers += skip;
  uint32_t* row = reinterpret_cast<uint32_t*>(fPixels + std::ptrdiff_t(y) * fStride) + x;
  const bool gradient = fSource.Kind != TPaintSource::Solid;
  if (gradient) {
    GradientIndexes(x, y, len, fIndexes.data());
    for (int i = 0; i < len; ++i) fColours[size_t(i)] = fTable[fIndexes[size_t(i)]];
  }
  for (int i = 0; i < len; ++i) {
    const uint32_t cover = solidCover ? covers[0] : covers[i];
    if (cover == 0) continue;
    const uint32_t s = gradient ? fColours[size_t(i)] : fSolid;
    uint32_t d;
    std::memcpy(&d, row + i, 4);
    d = fCompositing == CompositeNormal ? Over(d, s, cover) : Composite(fCompositing, d, s, cover);
    std::memcpy(row + i, &d, 4);
  }
}

}  // namespace kw::aggr
