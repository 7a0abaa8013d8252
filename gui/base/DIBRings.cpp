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
inline double Falloff(double s, double curvature, double logBase) {
  if (curvature == 0) return std::min(1.0, 1 - s);
  return std::min(1.0, (std::exp((1 - s) * logBase) - 1) / curvature);
}

// Rounds a value; with noise a per-pixel fraction 0..255/256 is added before dropping the
// fraction.
inline int RoundValue(double v, bool noise, int x, int y) {
  if (!noise) return int(std::nearbyint(v));
  return int(std::floor(v + PixelNoise(x, y) / 256.0));
}

}  // namespace

void TDIB::FillEllipseGlow(uint32_t colour, float cx, float cy, float radius, float aspect, float opacity,
                           float curvature) {
  if (!AllFinite(cx, cy, radius, aspect, opacity, curvature)) return;
  if (radius <= 0 || aspect <= 0 || curvature <= -1 || opacity <= 0) return;
  TRect box;
  if (!ShapeBox(cx, cy, radius, double(radius) * aspect, box)) return;
  const double a = std::min(opacity, 1.0f), logBase = std::log1p(double(curvature));
  const bool noise = Noise >= 1, grey = GreyAddMode(colour);
  const double greyAmount = a * double(colour & 0xFF);
  for (int y = box.Top; y < box.Bottom; ++y) {
    const double dy = (y - cy) / aspect;
    for (int x = box.Left; x < box.Right; ++x) {
      const double dx = x - cx;
      const double f = Falloff(std::sqrt(dx * dx + dy * dy) / radius, curvature, logBase);
      if (f <= 0) continue;
      if (grey) {
        const int amount = RoundValue(f * greyAmount, noise, x, y);
        if (amount > 0) AddGrey(x, y, amount);
        continue;
      }
      const int v = RoundValue(f * a * 256, noise, x, y);
      if (v > 0) BlendPixel(x, y, colour, v);
    }
  }
}

void TDIB::FillGlowRingAA(uint32_t colour, float cx, float cy, float innerRadius, float outerRadius,
                          float opacity, float curvature) {
  if (!AllFinite(cx, cy, innerRadius, outerRadius, opacity, curvature)) return;
  if (!(outerRadius > innerRadius) || curvature <= -1 || opacity <= 0) return;
  TRect box;
  if (!ShapeBox(cx, cy, outerRadius, outerRadius, box)) return;
  const double a = std::min(opacity, 1.0f) * 256, width = double(outerRadius) - innerRadius;
  const double logBase = std::log1p(double(curvature));
  for (int y = box.Top; y < box.Bottom; ++y) {
    const double dy = y - cy;
    for (int x = box.Left; x < box.Right; ++x) {
      const double dx = x - cx, dist = std::sqrt(dx * dx + dy * dy);
      const double f = Falloff((dist - innerRadius) / width, curvature, logBase);
      const double edge = std::min(1.0, dist - innerRadius + 1);
      if (f <= 0 || edge <= 0) continue;
      const int v = int(std::nearbyint(f * edge * a));
      if (v > 0) BlendPixel(x, y, colour, v);
    }
  }
}

void TDIB::FillRingAA(uint32_t colour, bool steep, float cx, float cy, float innerRadius, float outerRadius,
                      float opacity) {
  if (!AllFinite(cx, cy, innerRadius, outerRadius, opacity)) return;
  if (!(outerRadius > innerRadius) || opacity <= 0) return;
  TRect box;
  if (!ShapeBox(cx, cy, outerRadius, outerRadius, box)) return;
  const double a = std::min(opacity, 1.0f) * 256, width = double(outerRadius) - innerRadius;
  for (int y = box.Top; y < box.Bottom; ++y) {
    const double dy = y - cy;
    for (int x = box.Left; x < box.Right; ++x) {
      const double dx = x - cx, dist = std::sqrt(dx * dx + dy * dy);
      // Inside the hole the ramp is 0 (raised to the 4th power it would turn positive).
      double ramp = std::max(0.0, (dist - innerRadius) / width);
      if (steep) ramp = ramp * ramp * ramp * ramp;
      const double edge = std::min(1.0, outerRadius - dist);
      if (ramp > 0 && edge > 0) WriteValue(x, y, colour, int(std::nearbyint(ramp * edge * a)));
    }
  }
}

namespace {

// The angle term of the shaded ring for the pixels of one row (step 1 of its recipe and the
// flags after it); dx and dist per pixel, dy for the row.
void ShadeTerms(const std::vector<float>& dx, const std::vector<float>& dist, double dy, int lobes, int flags,
                double angleOffset, double frequency, double amplitude, double bias, double radius,
                std::vector<float>& t, std::vector<float>& scratch) {
  const int n = int(dx.size());
  t.resize(dx.size());
  scratch.resize(dx.size());
  const double invDy = std::fabs(dy) < 1.0 / 65536 ? 65536.0 : 1 / dy;
  if (flags & 0x20) {
    for (int i = 0; i < n; ++i) {
      const double ratio = dx[size_t(i)] * invDy;
      t[size_t(i)] = float(2 / kPi * std::atan(ratio * ratio));
    }
  } else {
    const double turn = angleOffset + 1.5 * kPi + (dy >= 0 ? 1.5 * kPi : 0.5 * kPi);
    for (int i = 0; i < n; ++i) scratch[size_t(i)] = float(std::atan(dx[size_t(i)] * invDy) + turn);
    TriangleWave(scratch.data(), t.data(), n, float(lobes / (2 * kPi)), 1.0f);
    if (!(flags & 1))
      for (float& v : t) v *= v;
  }
  if (bias < 0)
    for (float& v : t) v = float(std::max(0.0, v + bias) / (1 + bias));
  if (flags & 2)
    for (float& v : t) v *= v;
  if (flags & 4) BumpCurve(t.data(), t.data(), n);
  if (bias > 0)
    for (float& v : t) v = float(v + bias);
  if (flags & 8)
    for (int i = 0; i < n; ++i) {
      const double k = 1 - dist[size_t(i)] / radius;
      t[size_t(i)] = float(t[size_t(i)] * (1 - k * k));
    }
  if (flags & 0x10) {
    TriangleWave(dist.data(), scratch.data(), n, float(frequency / 2), float(amplitude));
    for (int i = 0; i < n; ++i) t[size_t(i)] = t[size_t(i)] * scratch[size_t(i)] - scratch[size_t(i)];
  }
}

}  // namespace

void TDIB::FillRingShadedAA(uint32_t colour, int lobes, float cx, float cy, float innerRadius, float outerRadius,
                            float opacity, int flags, float angleOffset, float waveFrequency, float waveAmplitude,
                            float bias) {
  if (!AllFinite(cx, cy, innerRadius, outerRadius, opacity, angleOffset, waveFrequency, waveAmplitude, bias)) return;
  if (outerRadius <= 0 || opacity <= 0 || bias <= -1) return;
  TRect box;
  if (!ShapeBox(cx, cy, outerRadius, outerRadius, box)) return;
  const double r = outerRadius, h = innerRadius, a = std::min(opacity, 1.0f);
  // With a hole only the bands between the outer and the inner chord are touched; without
  // one every pixel of the chord is shaded.
  const bool hole = h > 0;
  const double q = std::max(h - 1, 1.0 / 1024);
  const int mid = std::clamp(RoundInt(cx), RoundInt(cx - (r + 0.5)) + 1, RoundInt(cx + r + 0.5) - 1);
  const bool grey = GreyAddMode(colour);
  const double g = double(colour & 0xFF);
  std::vector<int> xs;
  std::vector<float> dx, dist, edge, t, scratch;
  for (int y = box.Top; y < box.Bottom; ++y) {
    const double dy = y - cy;
    const double outerChord = std::sqrt(std::max(0.0, r * r - dy * dy)) + 0.5;
    const double innerChord = std::sqrt(std::max(0.0, q * q - dy * dy)) - 0.5;
    xs.clear(), dx.clear(), dist.clear(), edge.clear();
    auto band = [&](int from, int to) {
      for (int x = std::max(from, box.Left); x <= std::min(to, box.Right - 1); ++x) {
        const double px = x - cx, d = std::sqrt(px * px + dy * dy);
        double e = std::max(0.0, std::min(1.0, r - d));
        if (hole) e *= std::max(0.0, std::min(1.0, d - h + 1));
        if (e <= 0) continue;
        xs.push_back(x), dx.push_back(float(px)), dist.push_back(float(d)), edge.push_back(float(e));
      }
    };
    if (hole) {
      band(RoundInt(cx - outerChord), std::min(RoundInt(cx - innerChord), mid - 1));
      band(std::max(RoundInt(cx + innerChord), mid), RoundInt(cx + outerChord));
    } else {
      band(RoundInt(cx - outerChord), RoundInt(cx + outerChord));
    }
    if (xs.empty()) continue;
    ShadeTerms(dx, dist, dy, lobes, flags, angleOffset, waveFrequency, waveAmplitude, bias, r, t, scratch);
    for (size_t i = 0; i < xs.size(); ++i) {
      const double level = edge[i] * a * double(t[i]);
      if (!(level > 0)) continue;
      if (grey) {
        const int amount = int(std::nearbyint(std::min(level, 1.0) * g));
        if (amount > 0) AddGrey(xs[i], y, amount);
      } else {
        const int v = std::min(256, int(std::nearbyint(level * 256)));
        if (v > 0) BlendPixel(xs[i], y, colour, v);
      }
    }
  }
}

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
    for (int x = box.Left; x < box.Right; ++x) {
      const double dxo = x - outerX;
      const double outer = std::min(1.0, outerRadius - std::sqrt(dxo * dxo + dyo * dyo));
      if (outer <= 0) continue;
      const double dxi = x - innerX, di = std::sqrt(dxi * dxi + dyi * dyi);
      const double inner = std::min(1.0, di - (innerRadius - 1));
      if (inner <= 0) continue;
      const double theta = PointAngle(float(x - angleX), float(y - angleY));
      const double delta = std::remainder(mid - theta, 2 * kPi);
      const double angular =
          delta > 0 ? std::min(1.0, 0.5 + di * (delta + a1 - mid)) : std::min(1.0, 0.5 + di * ((mid - a2) - delta));
      if (angular > 0) WriteValue(x, y, colour, int(std::nearbyint(outer * inner * angular * a)));
    }
  }
}

void TDIB::FillWedgeAA(uint32_t colour, float cx, float cy, float a1, float a2, float opacity) {
  if (!AllFinite(cx, cy, a1, a2, opacity) || opacity <= 0) return;
  const TRect clip = DrawableClip();
  const double a = std::min(opacity, 1.0f) * 256, mid = (double(a1) + a2) / 2;
  for (int y = clip.Top; y < clip.Bottom; ++y) {
    double dy = y - cy;
    if (dy == 0) dy = 1.0 / 65536;
    const double p = dy >= 0 ? mid - 1.5 * kPi : mid - 0.5 * kPi;
    for (int x = clip.Left; x < clip.Right; ++x) {
      const double dx = x - cx, dist = std::sqrt(dx * dx + dy * dy);
      double turn = p - std::atan(dx / dy);
      if (turn > kPi) turn -= 2 * kPi;
      const double cover = turn > 0 ? std::min(1.0, (turn + a1 - mid) * dist + 0.5)
                                    : std::min(1.0, (mid - a2 - turn) * dist + 0.5);
      if (cover > 0) WriteValue(x, y, colour, int(std::nearbyint(cover * a)));
    }
  }
}

}  // namespace kw
