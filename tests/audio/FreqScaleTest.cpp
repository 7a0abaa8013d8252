/*
 * Checks the conversion between hertz and a position on a frequency axis that reaches 1 at the
 * high frequency. SetupFreqScale must fill the axis first from flags, low and high frequency and
 * curvature; the two single conversions then undo each other. The array form overwrites its input
 * with the positions and needs two more buffers of the same length.
 */
#include "audio/FreqScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kw {
namespace {

TEST(FreqScale, CurvatureZeroIsLinear) {
  TFreqScale axis;
  SetupFreqScale(axis, 0, 20, 20000, 0);
  EXPECT_TRUE(axis.ScaleFlags & kFreqScaleLinear);
  // Without the flag the linear axis begins at 0 Hz, so the middle is 0.5 x 20000 = 10000. With
  // kFreqScaleFromLow it begins at 20 Hz: 20 + 0.5 x 19980 = 10010.
  EXPECT_DOUBLE_EQ(FreqScaleToHz(axis, 0.5), 10000);
  SetupFreqScale(axis, kFreqScaleFromLow, 20, 20000, 0);
  EXPECT_DOUBLE_EQ(FreqScaleToHz(axis, 0.5), 10010);
  // 0.01^3 = 1e-6 is just above 2^-20: already curved.
  SetupFreqScale(axis, 0, 20, 20000, 0.01);
  EXPECT_FALSE(axis.ScaleFlags & kFreqScaleLinear);
}

TEST(FreqScale, LogarithmicAxisFromZeroHertz) {
  TFreqScale axis;
  // 21 semitones below 440 Hz, about 130.8 Hz.
  const double low = 440 * std::pow(2.0, -21.0 / 12);
  SetupFreqScale(axis, 0, low, 22050, 1);
  EXPECT_NEAR(HzToFreqScale(axis, low), axis.LinearSplit, 1e-12);
  EXPECT_NEAR(HzToFreqScale(axis, 22050), 1, 1e-12);
  EXPECT_NEAR(HzToFreqScale(axis, low / 2), axis.LinearSplit / 2, 1e-12);  // the linear start
}

TEST(FreqScale, RoundTripsInEveryMode) {
  for (int32_t flags : {0, int32_t(kFreqScaleFromLow)}) {
    for (double curvature : {0.0, 0.3, 1.0, 1.5}) {
      TFreqScale axis;
      SetupFreqScale(axis, flags, 50, 16000, curvature);
      // Steps by a constant ratio cover the low and high ends alike, and the tolerance is relative
      // for the same reason.
      for (double f = 50; f <= 16000; f *= 1.37) {
        EXPECT_NEAR(FreqScaleToHz(axis, HzToFreqScale(axis, f)), f, 1e-9 * f) << flags << " " << curvature;
      }
      // The position grows with the frequency.
      EXPECT_LT(HzToFreqScale(axis, 100), HzToFreqScale(axis, 101));
    }
  }
}

// The array form agrees with the single form in range, scales its input and output, and
// continues below the low frequency as its vector form does.
TEST(FreqScale, ArrayFormAgreesWithTheSingleForm) {
  for (int32_t flags : {0, int32_t(kFreqScaleFromLow)}) {
    for (double curvature : {0.0, 1.0}) {
      TFreqScale axis;
      SetupFreqScale(axis, flags, 100, 20000, curvature);
      std::vector<float> hz = {100, 250, 1000, 4410, 19999}, values(hz.size()), w1(hz.size()), w2(hz.size());
      for (size_t i = 0; i < hz.size(); ++i) values[i] = hz[i] * 2;  // input scale 0.5
      // Input scale 0.5 undoes the doubling and 300 stretches the result: on the linear axis from
      // 0 Hz, 1000 Hz is stored as 2000 and comes out as 300 x 1000 / 20000 = 15.
      HzToFreqScaleArray(axis, values.data(), w1.data(), w2.data(), int32_t(hz.size()), 0.5f, 300);
      for (size_t i = 0; i < hz.size(); ++i)
        EXPECT_NEAR(values[i], 300 * HzToFreqScale(axis, hz[i]), 1e-3) << flags << " " << curvature << " " << hz[i];
    }
  }
  TFreqScale fromZero, fromLow;
  SetupFreqScale(fromZero, 0, 100, 20000, 1);
  SetupFreqScale(fromLow, kFreqScaleFromLow, 100, 20000, 1);
  float below[2] = {50, -1e6f}, w1[2], w2[2];
  HzToFreqScaleArray(fromZero, below, w1, w2, 1, 1, 1);
  EXPECT_NEAR(below[0], HzToFreqScale(fromZero, 50), 1e-6);
  HzToFreqScaleArray(fromLow, below + 1, w1, w2, 1, 1, 1);
  // Far below the low frequency this mode gives minus infinity, neither NaN nor a position held at
  // 0.
  EXPECT_TRUE(std::isinf(below[1]) && below[1] < 0);
}

}  // namespace
}  // namespace kw
