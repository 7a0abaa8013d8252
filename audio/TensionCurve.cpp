/*
 * Bends 0..1 ramps by a tension and builds an LFO cycle from straight segments bent by the same
 * curve. SetTension and SetupLFOShape do the costly work once and store it in the caller's struct;
 * the value functions then just read it, so set-up has to come first and be repeated when a
 * parameter changes.
 */
#include "audio/TensionCurve.h"

#include <cmath>

namespace kw {

namespace {
constexpr double kCycle = 4294967296.0;  // 2^32

uint32_t RoundPhase(double x) { return static_cast<uint32_t>(static_cast<int64_t>(std::nearbyint(x))); }
}  // namespace

void SetTension(TTensionCurve& curve, float t) {
  curve.Tension = t;
  // Zero tension leaves the derived fields alone; the value and inverse functions return their
  // input before reading them.
  if (t != 0) {
    const float a = std::fabs(t);
    curve.InvAbs = 1 / a;
    curve.LnOnePlus = static_cast<float>(std::log1p(double(a)));
  }
}

float TensionCurveValue(const TTensionCurve& c, float x) {
  if (c.Tension == 0) return x;
  // This is ((1 + |t|)^x - 1) / |t|: t = -3 at x = 0.5 gives (2 - 1) / 3 = 0.333. Positive tension
  // mirrors it, giving 0.667 for t = 3.
  if (c.Tension < 0) return static_cast<float>(std::expm1(double(x) * c.LnOnePlus) * c.InvAbs);
  return static_cast<float>(1 - std::expm1((1 - double(x)) * c.LnOnePlus) * c.InvAbs);
}

void SetTension(TTensionCurveD& curve, double t) {
  curve.Tension = t;
  curve.Abs = std::fabs(t);
  curve.LnOnePlus = std::log1p(curve.Abs);
}

double TensionCurveValue(const TTensionCurveD& c, double x) {
  if (c.Tension == 0) return x;
  if (c.Tension < 0) return std::expm1(x * c.LnOnePlus) / c.Abs;
  return 1 - std::expm1((1 - x) * c.LnOnePlus) / c.Abs;
}

double TensionCurveAt(double x, double t) {
  TTensionCurveD c;
  SetTension(c, t);
  return TensionCurveValue(c, x);
}

float TensionCurveInverse(const TTensionCurve& c, float y) {
  const double a = std::fabs(double(c.Tension));
  if (c.Tension == 0) return y;
  if (c.Tension < 0) return static_cast<float>(std::log1p(double(y) * a) / c.LnOnePlus);
  return static_cast<float>(1 - std::log1p(a * (1 - double(y))) / c.LnOnePlus);
}

void SetupLFOShape(TLFOShape& shape, bool unipolar, float width, float skew, float tension) {
  SetTension(shape.ShapeTension, tension);
  shape.ShapeUnipolar = unipolar ? 1 : 0;
  const double s = width, w = skew;
  // Without a positive width the period is the largest phase, so no phase lies beyond it.
  shape.ShapePeriod = s > 0 ? RoundPhase((1 - s) * kCycle - 1) : 0xFFFFFFFFu;
  double f = ((1 - s) / 2 - (1 - std::fabs(s)) * w) * kCycle;
  // These bounds leave at least one phase step before and after the rise start, which keeps both
  // divisors below from being zero.
  if (f > double(shape.ShapePeriod) - 1) {
    f = double(shape.ShapePeriod) - 1;
  } else if (f < 1) {
    f = 1;
  }
  shape.RiseStart = RoundPhase(f);
  if (s >= 0) {
    shape.HoldStart = shape.RiseStart;
  } else {
    // The hold takes |s| of the cycle before the rise: width -0.25 with skew 0 holds from 0.375 to
    // 0.625 of it.
    const double h = std::nearbyint(f + s * kCycle);
    shape.HoldStart = h < 1 ? 1u : static_cast<uint32_t>(h);
  }
  shape.FallRate = static_cast<float>(2.0 / shape.HoldStart);
  shape.RiseRate = static_cast<float>(2.0 / uint32_t(shape.ShapePeriod - shape.RiseStart));
}

float GetLFOShapeValue(const TLFOShape& shape, uint32_t p) {
  if (p > shape.ShapePeriod) return 1.0f;
  double c;
  if (p < shape.HoldStart) {
    c = 1 - double(p) * shape.FallRate;
  } else if (p < shape.RiseStart) {
    c = -1;
  } else {
    c = double(p - shape.RiseStart) * shape.RiseRate - 1;
  }
  const float v = static_cast<float>(c);
  if (shape.ShapeUnipolar) return 2 * TensionCurveValue(shape.ShapeTension, (v + 1) * 0.5f) - 1;
  // Bending the magnitude and restoring the sign keeps the two halves symmetric around 0.
  const float m = TensionCurveValue(shape.ShapeTension, std::fabs(v));
  return std::signbit(v) ? -m : m;
}

uint32_t LFOShapeZeroPhase(const TLFOShape& shape) {
  return shape.RiseStart + (shape.ShapePeriod - shape.RiseStart) / 2 + 1;
}

}  // namespace kw
