// Glows, lit and shaded rings, ring sectors and wedges, computed per pixel and written
// through the draw mode's pixel routines.
#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/SampleProcs.h"
#include "core/VectorTypes.h"
#include "gui/base/DIB.h"
#include "gui/base/ShapeMath.h"

namespace kw {

using namespace shapes;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The glow falloff from the centre (s = 0) to the rim (s = 1); curvature 0 is its linear
// limit. `logBase` is ln(curvature + 1).
inline float Falloff(float s, float curvature, float logBase) {
  // Kept apart because the formula below would divide zero by zero here; the straight line gives
  // 0.75 at s = 0.25.
  if (curvature == 0) return std::min(1.0f, 1 - s);
  // This equals ((curvature + 1)^(1 - s) - 1) / curvature, so it is 1 at s = 0 and 0 at s = 1.
  // Halfway, curvature 3 gives (2 - 1) / 3 = 0.33 and curvature -0.75 gives 0.67, against 0.5 for
  // the line. The cap matters for a negative s, which FillGlowRingAA passes.
  return std::min(1.0f, (std::exp((1 - s) * logBase) - 1) / curvature);
}

// Rounds a value; with noise a per-pixel fraction 0..255/256 is added before dropping the
// fraction.
inline int RoundValue(float v, bool noise, int x, int y) {
  if (!noise) return int(std::nearbyint(v));
  // With 10.3 a pixel gets 11 where its noise is 180 or more and 10 elsewhere, so neighbouring
  // levels mix instead of forming bands. The added part stays below 1, so a full 256 can't become
  // 257.
  return int(std::floor(v + float(PixelNoise(x, y)) / 256));
}

}  // namespace

void TDIB::FillEllipseGlow(uint32_t colour, float cx, float cy, float radius, float aspect, float opacity,
                           float curvature) {
  if (!AllFinite(cx, cy, radius, aspect, opacity, curvature)) return;
  // A curvature of -1 or less has no finite logarithm for log1p, and the radius and the aspect are
  // divisors below.
  if (radius <= 0 || aspect <= 0 || curvature <= -1 || opacity <= 0) return;
  TRect box;
  if (!ShapeBox(cx, cy, radius, double(radius) * aspect, box)) return;
  const float a = std::min(opacity, 1.0f), logBase = std::log1p(curvature), r2 = radius * radius;
  const bool noise = Noise >= 1, grey = GreyAddMode(colour);
  // The grey path adds an amount to each byte, so it scales by the grey level; the other path
  // needs an opacity of 0..256. At opacity 0.5 and falloff 0.5, grey level 128 adds 32, while a
  // blend gets 64.
  const float scale = grey ? a * float(colour & 0xFF) : a * 256;
  for (int y = box.Top; y < box.Bottom; ++y) {
    // Dividing by the aspect turns the ellipse into a circle of `radius`, so one squared distance
    // serves both the rim test and the falloff.
    const float dy = (float(y) - cy) / aspect;
    uint8_t* p = PixelAddress(box.Left, y);
    for (int x = box.Left; x < box.Right; ++x, p += fBytesPerPixel) {
      const float dx = float(x) - cx, d2 = dx * dx + dy * dy;
      if (d2 >= r2) continue;  // at or beyond the rim the falloff is 0
      const float f = Falloff(std::sqrt(d2) / radius, curvature, logBase);
      if (f <= 0) continue;
      const int v = RoundValue(f * scale, noise, x, y);
      if (v <= 0) continue;
      if (grey) AddGreyAt(p, v);
      else BlendAt(p, colour, v);
    }
  }
}

// Brightest at the inner radius and fading to nothing at the outer one; only the inner edge needs
// anti-aliasing, as the falloff already ends at 0 outside.
void TDIB::FillGlowRingAA(uint32_t colour, float cx, float cy, float innerRadius, float outerRadius,
                          float opacity, float curvature) {
  if (!AllFinite(cx, cy, innerRadius, outerRadius, opacity, curvature)) return;
  if (!(outerRadius > innerRadius) || curvature <= -1 || opacity <= 0) return;
  TRect box;
  if (!ShapeBox(cx, cy, outerRadius, outerRadius, box)) return;
  const float a = std::min(opacity, 1.0f) * 256, width = outerRadius - innerRadius;
  const float logBase = std::log1p(curvature);
  for (int y = box.Top; y < box.Bottom; ++y) {
    const float dy = float(y) - cy;
    uint8_t* p = PixelAddress(box.Left, y);
    for (int x = box.Left; x < box.Right; ++x, p += fBytesPerPixel) {
      const float dx = float(x) - cx, dist = std::sqrt(dx * dx + dy * dy);
      // The inner edge fades in over the pixel before innerRadius: with radius 10, a distance of
      // 9.25 gives 0.25 and 10 or more gives 1.
      const float edge = std::min(1.0f, dist - innerRadius + 1);
      if (edge <= 0 || dist >= outerRadius) continue;
      // On that soft edge the first argument is negative and Falloff holds it at 1, so `edge`
      // alone sets the strength there.
      const float f = Falloff((dist - innerRadius) / width, curvature, logBase);
      if (f <= 0) continue;
      const int v = int(std::nearbyint(f * edge * a));
      if (v > 0) BlendAt(p, colour, v);
    }
  }
}

// The reverse of the glow ring: strength climbs from 0 at the inner radius to full at the outer
// one, where a one-pixel edge cuts it off.
void TDIB::FillRingAA(uint32_t colour, bool steep, float cx, float cy, float innerRadius, float outerRadius,
                      float opacity) {
  if (!AllFinite(cx, cy, innerRadius, outerRadius, opacity)) return;
  if (!(outerRadius > innerRadius) || opacity <= 0) return;
  TRect box;
  if (!ShapeBox(cx, cy, outerRadius, outerRadius, box)) return;
  const float a = std::min(opacity, 1.0f) * 256, width = outerRadius - innerRadius;
  for (int y = box.Top; y < box.Bottom; ++y) {
    const float dy = float(y) - cy;
    uint8_t* p = PixelAddress(box.Left, y);
    for (int x = box.Left; x < box.Right; ++x, p += fBytesPerPixel) {
      const float dx = float(x) - cx, dist = std::sqrt(dx * dx + dy * dy);
      // Inside the hole the ramp is 0 (raised to the 4th power it would turn positive).
      float ramp = std::max(0.0f, (dist - innerRadius) / width);
      // Halfway through the ring the ramp drops from 0.5 to 0.0625, so at full opacity the value
      // written falls from 128 to 16 and the light gathers at the rim.
      if (steep) ramp = ramp * ramp * ramp * ramp;
      const float edge = std::min(1.0f, outerRadius - dist);
      if (ramp > 0 && edge > 0) WriteAt(p, colour, int(std::nearbyint(ramp * edge * a)));
    }
  }
}

namespace {

// The pixels of one row of the shaded ring, with the angle term computed for them.
struct TShadeRow {
  // X, Dx, Dist and Edge run in parallel: index i is the same pixel in each, so they must be
  // filled together. ShadeTerms sizes T and Scratch to match, which is why Clear leaves those two
  // alone.
  std::vector<int> X;
  std::vector<float> Dx, Dist, Edge, T, Scratch;
  void Clear() { X.clear(), Dx.clear(), Dist.clear(), Edge.clear(); }
};

// The lobes' angle term of a row at dy, shaped by the flags and the bias.
void ShadeTerms(TShadeRow& row, float dy, int lobes, int flags, float angleOffset, float frequency, float amplitude,
                float bias, float radius) {
  const int n = int(row.X.size());
  std::vector<float>& t = row.T;
  t.resize(size_t(n));
  row.Scratch.resize(size_t(n));
  // On the centre row the reciprocal is replaced by a large finite value: the arctangent still
  // comes close to a quarter turn at the sides, and Dx = 0 gives 0 instead of a NaN.
  const float invDy = std::fabs(dy) < 1.0f / 65536 ? 65536.0f : 1 / dy;
  // This variant ignores lobes and angleOffset. Squaring the ratio makes all four quadrants alike:
  // 0 straight above and below the centre, 0.5 on the diagonals and nearly 1 at the sides.
  if (flags & 0x20) {
    for (int i = 0; i < n; ++i) {
      const float ratio = row.Dx[size_t(i)] * invDy;
      t[size_t(i)] = float(2 / kPi) * std::atan(ratio * ratio);
    }
  } else {
    // The arctangent covers only half a turn, so each half of the ring gets its own offset.
    // Without angleOffset the upper rows span 1.5 to 2.5 pi and the lower ones 2.5 to 3.5 pi; they
    // meet on the left and differ by exactly one turn on the right.
    const float turn = angleOffset + float(1.5 * kPi + (dy >= 0 ? 1.5 * kPi : 0.5 * kPi));
    for (int i = 0; i < n; ++i) row.Scratch[size_t(i)] = std::atan(row.Dx[size_t(i)] * invDy) + turn;
    TriangleWave(row.Scratch.data(), t.data(), n, float(lobes / (2 * kPi)), 1.0f);
    if (!(flags & 1))
      for (float& v : t) v *= v;
  }
  // A negative bias cuts off the low part and stretches the rest so that 1 stays 1: with -0.5,
  // 0.75 becomes 0.5 and anything up to 0.5 becomes 0. The caller rejects -1 and below, which
  // keeps the divisor positive.
  if (bias < 0)
    for (float& v : t) v = std::max(0.0f, v + bias) / (1 + bias);
  if (flags & 2)
    for (float& v : t) v *= v;
  if (flags & 4) BumpCurve(t.data(), t.data(), n);
  // Added after the squaring and the bump so that those don't reshape it. The sum may pass 1; the
  // caller limits the level when it writes.
  if (bias > 0)
    for (float& v : t) v += bias;
  if (flags & 8)
    for (int i = 0; i < n; ++i) {
      // Darkens towards the centre: the factor is 0 there, 0.75 at half the outer radius and 1 at
      // the rim.
      const float k = 1 - row.Dist[size_t(i)] / radius;
      t[size_t(i)] *= 1 - k * k;
    }
  // Scratch is reused for a wave over the distance, as the angles are no longer needed. The result
  // is wave * (t - 1), so t = 0.25 with a wave of -0.8 gives 0.6; results of 0 or less are skipped
  // by the caller.
  if (flags & 0x10) {
    TriangleWave(row.Dist.data(), row.Scratch.data(), n, frequency / 2, amplitude);
    for (int i = 0; i < n; ++i) t[size_t(i)] = t[size_t(i)] * row.Scratch[size_t(i)] - row.Scratch[size_t(i)];
  }
}

}  // namespace

// Works a row at a time: the bands collect the covered pixels, ShadeTerms computes their angle
// term in one go, and the last loop multiplies it by edge and opacity and writes.
void TDIB::FillRingShadedAA(uint32_t colour, int lobes, float cx, float cy, float innerRadius, float outerRadius,
                            float opacity, int flags, float angleOffset, float waveFrequency, float waveAmplitude,
                            float bias) {
  if (!AllFinite(cx, cy, innerRadius, outerRadius, opacity, angleOffset, waveFrequency, waveAmplitude, bias)) return;
  if (outerRadius <= 0 || opacity <= 0 || bias <= -1) return;
  TRect box;
  if (!ShapeBox(cx, cy, outerRadius, outerRadius, box)) return;
  const float r = outerRadius, h = innerRadius, a = std::min(opacity, 1.0f);
  // With a hole only the bands between the outer and the inner chord are touched; without
  // one every pixel of the chord is shaded.
  const bool hole = h > 0;
  // Radius at which the hole's soft edge begins. The lower limit is needed because the value gets
  // squared: a hole of 0.25 would give -0.75 and with it an inner chord that doesn't exist.
  const double q = std::max(double(h) - 1, 1.0 / 1024);
  // Column that separates the two bands. Above and below the hole the inner chord is -0.5, so with
  // cx = 10.2 both bands would claim columns 10 and 11; split at 10, the left one ends at 9 and no
  // pixel is blended twice.
  const int mid = std::clamp(RoundInt(cx), RoundInt(cx - (r + 0.5)) + 1, RoundInt(cx + r + 0.5) - 1);
  const bool grey = GreyAddMode(colour);
  const float g = float(colour & 0xFF);
  TShadeRow row;
  for (int y = box.Top; y < box.Bottom; ++y) {
    const float dy = float(y) - cy;
    const double outerChord = std::sqrt(std::max(0.0, double(r) * r - double(dy) * dy)) + 0.5;
    const double innerChord = std::sqrt(std::max(0.0, q * q - double(dy) * dy)) - 0.5;
    row.Clear();
    auto band = [&](int from, int to) {
      // Clipping to the box happens here, since the write loop takes each pixel's address without
      // another check.
      for (int x = std::max(from, box.Left); x <= std::min(to, box.Right - 1); ++x) {
        const float px = float(x) - cx, d = std::sqrt(px * px + dy * dy);
        float e = std::max(0.0f, std::min(1.0f, r - d));
        if (hole) e *= std::max(0.0f, std::min(1.0f, d - h + 1));
        if (e <= 0) continue;
        row.X.push_back(x), row.Dx.push_back(px), row.Dist.push_back(d), row.Edge.push_back(e);
      }
    };
    if (hole) {
      band(RoundInt(cx - outerChord), std::min(RoundInt(cx - innerChord), mid - 1));
      band(std::max(RoundInt(cx + innerChord), mid), RoundInt(cx + outerChord));
    } else {
      band(RoundInt(cx - outerChord), RoundInt(cx + outerChord));
    }
    if (row.X.empty()) continue;
    ShadeTerms(row, dy, lobes, flags, angleOffset, waveFrequency, waveAmplitude, bias, r);
    for (size_t i = 0; i < row.X.size(); ++i) {
      const float level = row.Edge[i] * a * row.T[i];
      // Written as a negated test so that a NaN is skipped too.
      if (!(level > 0)) continue;
      uint8_t* p = PixelAddress(row.X[i], y);
      if (grey) {
        const int amount = int(std::nearbyint(std::min(level, 1.0f) * g));
        if (amount > 0) AddGreyAt(p, amount);
      } else {
        const int v = int(std::nearbyint(std::min(level, 1.0f) * 256));
        if (v > 0) BlendAt(p, colour, v);
      }
    }
  }
}

// Strength is the product of three coverages: inside the outer ellipse, outside the inner one, and
// within the angles. Each ellipse has its own centre and aspect, and the angle is taken from a
// third point.
void TDIB::FillArcAA(uint32_t colour, float innerX, float innerY, float innerRadius, float innerAspect,
                     float outerX, float outerY, float outerRadius, float outerAspect, float a1, float a2,
                     float angleX, float angleY, float opacity) {
  if (!AllFinite(innerX, innerY, innerRadius, innerAspect, outerX, outerY, outerRadius, outerAspect, a1, a2, angleX,
                 angleY, opacity))
    return;
  if (innerAspect <= 0 || outerAspect <= 0 || outerRadius <= 0 || opacity <= 0) return;
  TRect box;
  if (!ShapeBox(outerX, outerY, outerRadius, double(outerRadius) * outerAspect, box)) return;
  const double a = std::min(opacity, 1.0f) * 256, mid = (double(a1) + a2) / 2;
  for (int y = box.Top; y < box.Bottom; ++y) {
    const double dyo = (y - outerY) / outerAspect, dyi = (y - innerY) / innerAspect;
    uint8_t* p = PixelAddress(box.Left, y);
    for (int x = box.Left; x < box.Right; ++x, p += fBytesPerPixel) {
      const double dxo = x - outerX;
      const double outer = std::min(1.0, outerRadius - std::sqrt(dxo * dxo + dyo * dyo));
      if (outer <= 0) continue;
      const double dxi = x - innerX, di = std::sqrt(dxi * dxi + dyi * dyi);
      // With an inner radius of 0 or less this is 1 everywhere, so there is no hole.
      const double inner = std::min(1.0, di - (innerRadius - 1));
      if (inner <= 0) continue;
      const double theta = PointAngle(float(x - angleX), float(y - angleY));
      // Brings the difference into -pi..pi, so angles a whole turn apart count as the same.
      const double delta = std::remainder(mid - theta, 2 * kPi);
      // For a1 below a2, `mid` is the centre of the gap and the arc runs from a2 round to a1. With
      // a1 = 1 and a2 = 2, angle 0.5 gives 0.5 + 0.5 * di and is drawn; angle 1.5 gives 0.5 - 0.5
      // * di and fades out. Multiplying by the distance turns radians into pixels, so the edge is
      // equally soft at any radius.
      const double angular =
          delta > 0 ? std::min(1.0, 0.5 + di * (delta + a1 - mid)) : std::min(1.0, 0.5 + di * ((mid - a2) - delta));
      if (angular > 0) WriteAt(p, colour, int(std::nearbyint(outer * inner * angular * a)));
    }
  }
}

// There is no radius: the wedge reaches to the clip rectangle, so that rectangle sets both its
// extent and its cost. As in FillArcAA, a1 to a2 with a1 the smaller is the part left out.
void TDIB::FillWedgeAA(uint32_t colour, float cx, float cy, float a1, float a2, float opacity) {
  if (!AllFinite(cx, cy, a1, a2, opacity) || opacity <= 0) return;
  const TRect clip = DrawableClip();
  const double a = std::min(opacity, 1.0f) * 256, mid = (double(a1) + a2) / 2;
  for (int y = clip.Top; y < clip.Bottom; ++y) {
    double dy = y - cy;
    // Avoids dividing by zero on the centre row, and 0 / 0 at the centre itself.
    if (dy == 0) dy = 1.0 / 65536;
    // `turn` becomes mid minus the pixel's angle, which is pi / 2 straight above the centre, pi to
    // the left and 1.5 pi below.
    const double base = dy >= 0 ? mid - 1.5 * kPi : mid - 0.5 * kPi;
    uint8_t* p = PixelAddress(clip.Left, y);
    for (int x = clip.Left; x < clip.Right; ++x, p += fBytesPerPixel) {
      const double dx = x - cx, dist = std::sqrt(dx * dx + dy * dy);
      double turn = base - std::atan(dx / dy);
      if (turn > kPi) turn -= 2 * kPi;
      const double cover = turn > 0 ? std::min(1.0, (turn + a1 - mid) * dist + 0.5)
                                    : std::min(1.0, (mid - a2 - turn) * dist + 0.5);
      if (cover > 0) WriteAt(p, colour, int(std::nearbyint(cover * a)));
    }
  }
}

}  // namespace kw
