// Segment shapes: their coefficients, their evaluation, and rendering a curve into arrays.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/CustomMEnvelope.h"
#include "audio/TensionCurve.h"

namespace kw {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kHalfPi = std::numbers::pi / 2;
// Floor for the spans and span ratios that the smooth shape divides by, and the limit under which
// its rise counts as flat.
constexpr double kTiny = 1.0 / 16777216;  // 2^-24

// Rounding to nearest, ties to even, kept in floating point.
double RoundEven(double x) { return std::nearbyint(x); }

// The tension curve of type 0 from the point's coefficients.
double TypeZeroCurve(const TMEnvPoint& p, double x) {
  return TensionCurveValue(TTensionCurve{p.CoefA, p.CoefB, p.CoefC}, static_cast<float>(x));
}

// The term u^6 - u is 0 at u = 0 and u = 1, so the ends stay at 0 and 1 for any CoefA. Tension 1
// gives 1 - (1 - h)^6, about 0.984 at h = 0.5; tension -1 gives h^6, about 0.016 there.
double PowerCurve(const TMEnvPoint& p, double h, bool positive) {
  const double u = positive ? 1 - h : h;
  return h - p.CoefA * (std::pow(u, 6) - u);
}

// Types 11 and 12 below the midpoint.
double RationalCurve(const TMEnvPoint& p, double h, bool positive) {
  return p.CoefB / (1 - p.CoefA * (positive ? 1 - h : h)) - p.CoefC;
}

}  // namespace

// The count falls as the tension moves away from 0 in either direction: tension 0 gives 1000 and
// tension 1 or -1 gives 0, before the extra step for stairs.
int32_t TCustomMEnvelope::GetStepCount(int32_t n) const {
  if (!IsPoint(n)) return -1;
  const TMEnvPoint& p = Points[n];
  // A range test: it relies on the stepped types having consecutive constants from stairs to wave.
  if (p.CurveType < kCurveStairs || p.CurveType > kCurveWave) return -1;
  const double t = std::isfinite(p.Tension) ? p.Tension : 0.0;
  int32_t j = static_cast<int32_t>(RoundEven((std::pow(1000001.0, 1 - 0.6 * std::fabs(t)) - 1) * 0.001));
  // ComputeCoefficients divides by j + 1 - g, which is just j when the tension is not negative.
  // The extra step keeps that divisor at 1 or more.
  if (p.CurveType == kCurveStairs && t >= 0) ++j;
  return j;
}

// Prepares what SegmentShape reads, so it has to run again when the type or tension changes. A
// smooth segment also depends on the values and times of its neighbours.
void TCustomMEnvelope::ComputeCoefficients(int32_t i) {
  TMEnvPoint& p = Points[i];
  const float t = p.Tension;
  p.SegmentKind = t < 0 ? kSegmentNegative : t > 0 ? kSegmentPositive : kSegmentZero;
  const double j = GetStepCount(i);
  const double g = t >= 0 ? 1 : -1;
  switch (p.CurveType) {
    case kCurveSingle:
    case kCurveDouble: {
      TTensionCurve c;  // k = sign(t) x (1000001^|t| - 1), 0 for a straight segment
      if (t != 0) SetTension(c, static_cast<float>(std::copysign(std::pow(1000001.0, std::fabs(double(t))) - 1, double(t))));
      p.CoefA = c.Tension;
      p.CoefB = c.InvAbs;
      p.CoefC = c.LnOnePlus;
      break;
    }
    case kCurveStairs:
      // The sign of the offset decides where the first step falls. Tension 1 (j = 1) stays at 0 up
      // to the middle and then jumps to 1; tension -1 (j = 0) leaves 0 at once and stays at 0.5
      // inside the segment.
      p.CoefC = static_cast<float>(g * 0.5);
      p.CoefA = static_cast<float>(j + 1);
      p.CoefB = static_cast<float>(1 / (j + 1 - g));
      break;
    case kCurveSmoothStairs:
      p.CoefA = static_cast<float>(j + 1);
      p.CoefB = static_cast<float>(1 / (j + 1));
      break;
    case kCurvePulse:
      p.CoefC = static_cast<float>(g * 0.5);
      p.CoefA = static_cast<float>(2 * (j + 1));
      p.CoefB = static_cast<float>(kTwoPi);
      break;
    case kCurveWave:
      // The extra half cycle makes the wave end at 1 instead of back at 0. With j = 0 and positive
      // tension, that half triangle is simply a line.
      p.CoefA = static_cast<float>(j + 0.5);
      p.CoefB = static_cast<float>(kTwoPi);
      if (j == 0 && p.SegmentKind == kSegmentPositive) p.SegmentKind = kSegmentStraight;
      break;
    case kCurveSingle2:
    case kCurveDouble2: p.CoefA = t; break;
    case kCurveHalfSine: p.CoefA = std::fabs(t); break;
    case kCurveSmooth: ComputeSmoothCoefficients(i); break;
    case kCurveSingle3:
    case kCurveDouble3: {
      // The lower bound keeps n above 0, since b divides by it. The factor 0.9 keeps n at 0.999
      // for tension 1 or -1, so the denominator in RationalCurve does not reach 0.
      const double m = std::max(std::fabs(double(t)) * 0.9, 1.0 / 65536);
      const double c = 1 - m;
      const double n = 1 - c * c * c;
      double b = (1 - n) / n, cc = b;
      if (p.SegmentKind == kSegmentPositive) {
        b = -b;
        cc = b - 1;
      }
      // Halved coefficients make each half of the double shape span 0 to 0.5, which is why
      // SegmentShape does not scale this type again.
      if (p.CurveType == kCurveDouble3) {
        b *= 0.5;
        cc *= 0.5;
      }
      p.CoefA = static_cast<float>(n);
      p.CoefB = static_cast<float>(b);
      p.CoefC = static_cast<float>(cc);
      break;
    }
    default: break;  // Hold and unknown types keep the start value
  }
  if (t == 0 && IsStraightAtZeroTension(p.CurveType)) p.SegmentKind = kSegmentStraight;
}

// Neighbours of point i; inside a loop they wrap around it, so a looped smooth curve joins
// its end to its start.
int32_t TCustomMEnvelope::NeighbourIndex(int32_t i, int32_t j) const {
  // With a loop start of 2 and a sustain end of 5, the point before 3 is 5 and the point after 5
  // is 3. A loop of a single segment does not wrap.
  const int32_t l = LoopStartPoint, s = SustainEndIndex;
  if (l >= 0 && l + 1 < s && i > l && i <= s) {
    const int32_t len = s - l;
    while (j <= l) j += len;
    while (j > s) j -= len;
  }
  return IsPoint(j) ? j : -1;
}

// A monotone cubic through the neighbours: the tangents at both ends from the slopes of the
// neighbouring smooth segments, normalised so that this segment's own slope is 1.
void TCustomMEnvelope::ComputeSmoothCoefficients(int32_t i) {
  TMEnvPoint& p = Points[i];
  const double span = std::max(double(p.TimeOffset), kTiny);
  const double vb = p.Value;
  const int32_t prev = NeighbourIndex(i, i - 1), next = NeighbourIndex(i, i + 1);
  const double va = prev >= 0 ? Points[prev].Value : vb;
  // These defaults stand for a missing or non-smooth neighbour: they make the outer slope 0, so
  // the curve is level at that end.
  double a = 1, vp = va, b = 1, vq = vb;
  if (prev >= 0 && Points[prev].CurveType == kCurveSmooth) {
    a = Points[prev].TimeOffset / span;
    const int32_t before = NeighbourIndex(i, prev - 1);
    vp = before >= 0 ? Points[before].Value : va;
  }
  if (next >= 0 && Points[next].CurveType == kCurveSmooth) {
    b = Points[next].TimeOffset / span;
    vq = Points[next].Value;
  }
  const double dv = vb - va;
  // The slopes below divide by dv. The first point of a curve, having no previous value, also ends
  // here unless a loop gives it one.
  if (std::fabs(dv) < kTiny) {
    p.SegmentKind = kSegmentStraight;
    return;
  }
  const double a1 = std::max(a, kTiny), b1 = std::max(b, kTiny);
  const double sp = -((vp - va) / dv) / a1;
  const double sq = ((vq - va) / dv - 1) / b1;
  double w1 = 2 * b1 + 1, w2 = 2 + b1;
  // The end tangent is a weighted harmonic mean of this segment's slope, 1, and the next one's.
  // With equal spans, a next slope of 3 gives 1.5; a level or opposite slope gives 0, so the curve
  // does not overshoot the point.
  p.CoefA = sq > 0 ? static_cast<float>(sq * (w1 + w2) / (w1 * sq + w2)) : 0.0f;
  w1 = 2 + a1;
  w2 = 2 * a1 + 1;
  p.CoefB = sp > 0 ? static_cast<float>(sp * (w1 + w2) / (w1 + w2 * sp)) : 0.0f;
  // Tension of either sign blends towards a straight line, which is reached at 1 or -1.
  p.CoefC = static_cast<float>(1 - std::fabs(double(p.Tension)));
}

// Maps the position h within the segment to the share of Delta that has been covered. Types
// without a case return 0, so the start value holds until the next point is passed.
float TCustomMEnvelope::SegmentShape(const TMEnvPoint& p, double h) const {
  if (p.SegmentKind == kSegmentStraight) return static_cast<float>(h);
  const bool positive = p.SegmentKind == kSegmentPositive;
  const bool negative = p.SegmentKind == kSegmentNegative;
  double y = 0;
  switch (p.CurveType) {
    case kCurveSingle: y = TypeZeroCurve(p, h); break;
    case kCurveDouble: y = h < 0.5 ? TypeZeroCurve(p, 2 * h) * 0.5 : 1 - TypeZeroCurve(p, 2 * (1 - h)) * 0.5; break;
    case kCurveStairs: y = RoundEven(h * p.CoefA - p.CoefC) * p.CoefB; break;
    case kCurveSmoothStairs: {
      // d picks the step and e runs from -1 to 1 around its level. The cube lingers at the levels,
      // the negative form between them: with CoefA = 1 and h = 0.25, e is 0.5 and y is 0.0625 or
      // 0.4375.
      const double q = h * p.CoefA - 0.5;
      const double d = RoundEven(q - 0.5);
      const double e = (q - d) * 2 - 1;
      double f = e * e * e;
      if (negative) {
        const double r = 1 - std::fabs(e);
        f = (e < 0 ? -1 : 1) * (1 - r * r * r);
      }
      y = (f * 0.5 + d + 1) * p.CoefB;
      break;
    }
    case kCurvePulse: y = std::fabs(std::fmod(RoundEven(h * p.CoefA - p.CoefC), 2.0)) == 1 ? 1 : 0; break;
    case kCurveWave:
      if (negative) {
        y = (std::sin(p.CoefB * (h * p.CoefA + 0.75)) + 1) * 0.5;
      } else {
        const double q = h * p.CoefA - 0.5;
        y = std::fabs((q - RoundEven(q - 0.5)) * 2 - 1);
      }
      break;
    case kCurveSingle2: y = PowerCurve(p, h, positive); break;
    case kCurveDouble2:
      // The second half is the first turned about the middle, so both meet at 0.5.
      y = h < 0.5 ? PowerCurve(p, 2 * h, positive) * 0.5 : 1 - PowerCurve(p, 2 * (1 - h), positive) * 0.5;
      break;
    case kCurveHalfSine: {
      const double c = positive ? std::sin(h * kHalfPi) : 1 - std::cos(h * kHalfPi);
      y = h - (h - c) * p.CoefA;
      break;
    }
    case kCurveSmooth:
      y = h + p.CoefC * (3 * h * h - 2 * h * h * h + p.CoefA * h * h * (h - 1) + p.CoefB * h * (h - 1) * (h - 1) - h);
      break;
    case kCurveSingle3: y = RationalCurve(p, h, positive); break;
    case kCurveDouble3:
      y = h < 0.5 ? RationalCurve(p, 2 * h, positive) : 1 - RationalCurve(p, 2 * (1 - h), positive);
      break;
    default: break;
  }
  return static_cast<float>(y);
}

// ---- Render states ----

void TCustomMEnvelope::InitRenderState(TMEnvPlayState& state) const {
  state.Index = 0;
  state.Modulation = 0;
  state.State = Points.empty() ? 9 : 1;
  const double t0 = Points.empty() ? 0 : Points[0].TimeOffset;
  if (t0 != 0) {
    state.Rate = 1 / t0;
    state.Position = 0;
  } else {
    // Starting at 1 makes the next AdvanceState pass point 0 at once, even with a dt of 0.
    state.Position = Points.empty() ? 0 : 1;
    state.Rate = Points.empty() ? 0 : 1;
  }
  state.StartValue = state.Value = static_cast<float>(GetPointValue(0, 0));
  state.Delta = 0;
}

// Plays straight through all points, without loop, sustain or section scales; dt is in the units
// of TimeOffset. One call may pass several points.
void TCustomMEnvelope::AdvanceState(TMEnvPlayState& s, double dt) const {
  s.Position += dt * s.Rate;
  while (s.Position >= 1) {
    // The time left beyond the point carries over. From position 0 in a segment of 4, a dt of 5
    // leaves 1, which is position 0.5 in a following segment of 2.
    const double excess = s.Rate != 0 ? (s.Position - 1) / s.Rate : dt;
    s.StartValue = static_cast<float>(GetPointValue(s.Index, s.Modulation));
    const int32_t old = s.Index;
    if (s.Index < LastIndex()) ++s.Index;
    else s.State = 9;
    s.Delta = static_cast<float>(GetPointValue(s.Index, s.Modulation) - s.StartValue);
    // At the last point the rate becomes 0 and Delta is 0, so later calls keep returning its
    // value.
    if (s.Index == old) {
      s.Position = 0;
      s.Rate = 0;
      break;
    }
    const double t = Points[s.Index].TimeOffset;
    if (t > 0) {
      s.Rate = 1 / t;
      s.Position = excess * s.Rate;
    } else {
      // A segment without duration is passed in the next turn of the loop; rate 1 and position
      // excess + 1 hand the remaining time on unchanged.
      s.Rate = 1;
      s.Position = excess + 1;
    }
  }
  s.Value = s.Delta == 0 || !IsPoint(s.Index) ? s.StartValue
                                               : s.StartValue + SegmentShape(Points[s.Index], s.Position) * s.Delta;
}

// Walks from the start on each call, so the Render methods suit a series of values better. Times
// before 0 give the starting value.
float TCustomMEnvelope::GetValueAt(double x) const {
  TMEnvPlayState s;
  InitRenderState(s);
  AdvanceState(s, std::max(x, 0.0));
  return s.Value;
}

namespace {

template <class T>
void Render(const TCustomMEnvelope& e, T* out, int32_t n, double step) {
  if (n <= 0 || !out) return;
  // Without a usable step, the n values spread over the whole Length with both ends included: 5
  // values over a length of 2 are 0.5 apart.
  if (!(step > 0)) step = n > 1 ? e.Length / (n - 1) : 0;
  TMEnvPlayState s;
  e.InitRenderState(s);
  for (int32_t i = 0; i < n; ++i) {
    out[i] = s.Value;
    if (i + 1 < n) e.AdvanceState(s, step);
  }
}

}  // namespace

void TCustomMEnvelope::RenderSingles(float* out, int32_t n, double step) const { Render(*this, out, n, step); }

void TCustomMEnvelope::RenderDoubles(double* out, int32_t n, double step) const { Render(*this, out, n, step); }

// startOffset counts output slots, and slots before it hold the starting value. Slot i then gets
// the curve at i + 1 - startOffset steps: with 2.25, slot 2 is 0.75 steps in, and with 0, slot 0
// is already one step in.
void TCustomMEnvelope::RenderSinglesFrom(float* out, int32_t n, double stepsPerLength, double startOffset) const {
  if (n <= 0 || !out || !(stepsPerLength > 0)) return;
  const double step = Length / stepsPerLength;
  const double o = std::max(startOffset, 0.0);
  // Comparing before the cast keeps an offset too large for int32_t from being converted.
  const int32_t first = o >= n ? n : static_cast<int32_t>(o);
  TMEnvPlayState s;
  InitRenderState(s);
  for (int32_t i = 0; i < first; ++i) out[i] = s.Value;
  if (first >= n) return;
  AdvanceState(s, (1 - (o - first)) * step);
  for (int32_t i = first; i < n; ++i) {
    out[i] = s.Value;
    if (i + 1 < n) AdvanceState(s, step);
  }
}

}  // namespace kw
