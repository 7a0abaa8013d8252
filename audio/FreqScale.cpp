/*
 * Maps between frequency and display position with a shifted logarithm whose bend depends on the
 * curvature. SetupFreqScale must run first: it computes the constants that the conversions only
 * read. Both directions and the array form branch on the same two flags, so a change to one
 * formula has to be made in all three.
 */
#include "audio/FreqScale.h"

#include <algorithm>
#include <cmath>

#include "audio/DSP_IPP.h"

namespace kw {

void SetupFreqScale(TFreqScale& axis, int32_t flags, double low, double high, double curvature) {
  const double k = curvature * curvature * curvature;
  axis.ScaleFlags = flags;
  // The limit is about 0.00000095: a curvature of 0.01 gives 0.000001 and is still curved. Without
  // it, a k of zero would make CurveLn zero and its inverse infinite.
  if (k <= 1.0 / (1 << 20)) axis.ScaleFlags |= kFreqScaleLinear;
  axis.FreqLow = low;
  axis.FreqHigh = high;
  axis.InvFreqHigh = 1 / high;
  axis.FreqTop = high;
  axis.LinearSplit = 0;
  // The linear form needs only high != low and leaves the Curve fields other than CurveSlope
  // untouched; the curved form also divides by low, which must be above zero.
  if (axis.ScaleFlags & kFreqScaleLinear) {
    axis.CurveSlope = 1 / (high - low);
    return;
  }
  if (!(axis.ScaleFlags & kFreqScaleFromLow))
    axis.LinearSplit = (std::log(2.0) / std::log(2 * high / low)) * k + low * (1 / high) * (1 - k);
  // With 20 to 20000 Hz and curvature 1, CurveK is 1000, CurveLn about 6.909 and LinearSplit ln 2
  // / ln 2000, about 0.091. At position 1 the exponential minus 1 equals CurveK, which gives
  // exactly high.
  axis.CurveK = k * high / low;
  axis.CurveLn = std::log(axis.CurveK + 1);
  axis.CurveInvLn = 1 / axis.CurveLn;
  axis.CurveRate = axis.CurveLn / (1 - axis.LinearSplit);
  axis.CurveSlope = axis.CurveK / (high - low);
  axis.CurveInvK = 1 / axis.CurveK;
}

double FreqScaleToHz(const TFreqScale& a, double p) {
  const bool linear = a.ScaleFlags & kFreqScaleLinear;
  if (a.ScaleFlags & kFreqScaleFromLow) {
    if (linear) return a.FreqLow + p * (a.FreqHigh - a.FreqLow);
    return a.FreqLow + (std::exp(a.CurveRate * p) - 1) * (a.FreqHigh - a.FreqLow) * a.CurveInvK;
  }
  if (linear) return p * a.FreqHigh;
  // Both parts give FreqLow at LinearSplit, so the axis has no jump there.
  if (p < a.LinearSplit) return p * a.FreqLow / a.LinearSplit;
  return a.FreqLow + (std::exp(a.CurveRate * (p - a.LinearSplit)) - 1) * (a.FreqHigh - a.FreqLow) * a.CurveInvK;
}

double HzToFreqScale(const TFreqScale& a, double f) {
  const bool linear = a.ScaleFlags & kFreqScaleLinear;
  if (a.ScaleFlags & kFreqScaleFromLow) {
    if (linear) return (f - a.FreqLow) * a.CurveSlope;
    // Anything below FreqLow lands on position 0 here, unlike in the array form.
    const double c = std::max((f - a.FreqLow) * a.CurveSlope, 0.0);
    return std::log(c + 1) * a.CurveInvLn;
  }
  if (linear) return f * a.InvFreqHigh;
  if (f >= a.FreqLow)
    return a.LinearSplit + std::log((f - a.FreqLow) * a.CurveSlope + 1) * a.CurveInvLn * (1 - a.LinearSplit);
  return f * a.LinearSplit / a.FreqLow;
}

void HzToFreqScaleArray(const TFreqScale& a, float* values, float* work, float* work2, int32_t n,
                        float inputScale, float outputScale) {
  if (n < 1) return;
  const bool linear = a.ScaleFlags & kFreqScaleLinear;
  const double low = a.FreqLow;
  if (linear) {
    for (int32_t i = 0; i < n; ++i) {
      const double f = double(values[i]) * inputScale;
      const double p = a.ScaleFlags & kFreqScaleFromLow ? (f - low) * a.CurveSlope : f * a.InvFreqHigh;
      values[i] = float(p * outputScale);
    }
    return;
  }
  // work: the argument of the logarithm; work2: the part below low (axis from 0 Hz).
  for (int32_t i = 0; i < n; ++i) {
    const double f = double(values[i]) * inputScale;
    if (a.ScaleFlags & kFreqScaleFromLow) {
      // Clamped at 0, so the logarithm gets no negative argument.
      work[i] = float(std::max((f - low) * a.CurveSlope + 1, 0.0));
    } else {
      // Below low the logarithm's argument is 1 and adds nothing, and work2 pulls the result under
      // the split: at half of low it is minus half the split, leaving split / 2 as in
      // HzToFreqScale.
      work[i] = float(std::max(f - low, 0.0) * a.CurveSlope + 1);
      work2[i] = float(std::min(f - low, 0.0) * outputScale * a.LinearSplit / low);
    }
  }
  ippsLn_32f_A24(work, work, n);
  if (a.ScaleFlags & kFreqScaleFromLow) {
    const float scale = float(a.CurveInvLn * outputScale);
    for (int32_t i = 0; i < n; ++i) values[i] = work[i] * scale;
  } else {
    const float scale = float(a.CurveInvLn * (1 - a.LinearSplit) * outputScale);
    const float split = float(a.LinearSplit * outputScale);
    for (int32_t i = 0; i < n; ++i) values[i] = split + work[i] * scale + work2[i];
  }
}

}  // namespace kw
