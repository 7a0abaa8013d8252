// The frequency axis of spectrum and equalizer displays: positions 0..1 to frequencies and
// back, linear or logarithmic, the logarithmic form optionally starting with a linear part
// from 0 Hz up to the low frequency.
#pragma once

#include <cstdint>

namespace kw {

// ScaleFlags bits.
enum : int32_t {
  kFreqScaleFromLow = 0x01,  // set by the caller: the axis starts at FreqLow
  kFreqScaleLinear = 0x10,   // set by the setup
};

struct TFreqScale {
  double FreqLow = 0;
  double LinearSplit = 0;  // position where the logarithmic part begins (0: none)
  double CurveK = 0;
  double CurveLn = 0;      // ln(k + 1)
  double CurveInvLn = 0;
  double CurveRate = 0;    // ln(k + 1) / (1 - LinearSplit)
  double CurveSlope = 0;   // k / (high - low); linear: 1 / (high - low)
  double CurveInvK = 0;
  int32_t ScaleFlags = 0;
  double FreqTop = 0;
  double FreqHigh = 0;
  double InvFreqHigh = 0;
};

// curvature^3 is the curve constant; 2^-20 or less makes the axis linear.
void SetupFreqScale(TFreqScale& axis, int32_t flags, double low, double high, double curvature);
double FreqScaleToHz(const TFreqScale& axis, double position);
double HzToFreqScale(const TFreqScale& axis, double frequency);
// n frequencies (each times inputScale) to positions times outputScale, in place; work and
// work2 hold n floats each. Below the low frequency the curved axis from FreqLow gives minus
// infinity far down, and the axis from 0 Hz continues its linear part.
void HzToFreqScaleArray(const TFreqScale& axis, float* values, float* work, float* work2, int32_t n,
                        float inputScale, float outputScale);

}  // namespace kw
