/*
 * Exercises a convolution filter from setup to the finished sample. The order of calls matters: a
 * target is set, then an impulse, a frequency response or noise is loaded, Process computes the
 * filtered signal for a range, and Mix writes it into the target. MixTail then adds what rings on
 * past the range. The range is passed by reference, because resampling or a tail can move it.
 */
#include "audio/DSP_FFTFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/DebugLog.h"

namespace kw {
namespace {

// A stereo float sample of two sines.
void Sines(TWAVSample& s, int32_t frames, double rate = 44100) {
  s.SetFormatInfo(2, kSampleFloat32);
  s.SetLength(frames, true);
  s.SetSampleRate(0, rate);
  for (int32_t f = 0; f < frames; ++f) {
    // The left channel peaks at 0.5 and the right at 0.25; the peak limit test relies on the
    // louder one.
    s.SetValue(f, 0, float(0.5 * std::sin(2 * std::numbers::pi * 440 * f / rate)));
    s.SetValue(f, 1, float(0.25 * std::sin(2 * std::numbers::pi * 1000 * f / rate)));
  }
}

void Mono(TWAVSample& s, const std::vector<float>& values, double rate = 44100) {
  s.SetFormatInfo(1, kSampleFloat32);
  s.SetLength(int32_t(values.size()), true);
  s.SetSampleRate(0, rate);
  for (size_t i = 0; i < values.size(); ++i) s.SetValue(int32_t(i), 0, values[i]);
}

// Both ends are included. The channel count comes from a, so b must have at least as many.
double MaxDifference(TWAVSample& a, TWAVSample& b, int32_t first, int32_t last) {
  double worst = 0;
  for (int32_t f = first; f <= last; ++f)
    for (int c = 0; c < a.Channels; ++c) worst = std::max(worst, double(std::fabs(a.GetValue(f, c) - b.GetValue(f, c))));
  return worst;
}

// A single 1 has an energy of 1 and so a gain of 1. The comparison covers the whole sample, which
// also shows that frames outside 1000 to 3999 are untouched.
TEST(FFTFilter, UnitImpulseChangesNothing) {
  TWAVSample target, original, impulse;
  Sines(target, 5000);
  Sines(original, 5000);
  Mono(impulse, {1});
  TFFTFilter filter;
  filter.SetTarget(&target);
  filter.SetImpulse(impulse, 0);
  EXPECT_EQ(filter.Latency, 0);
  EXPECT_EQ(filter.Gain, 1);
  int32_t first = 1000, last = 3999;
  filter.Process(first, last);
  filter.Mix(first, last);
  EXPECT_LT(MaxDifference(target, original, 0, 4999), 1e-6);
}

// A recorded impulse with leading silence: the output lines up with the input delayed by the
// impulse's echo, the tail rings on past the range and lengthens the sample.
TEST(FFTFilter, RecordedImpulseDelaysAndAddsTheTail) {
  TWAVSample target, impulse;
  std::vector<float> x(1000, 0.0f);
  x[100] = 1;
  Mono(target, x);
  Mono(impulse, {0, 0, 0, 0.5f, 0, 0.25f});  // energy gain: 1 / sqrt(0.3125)
  TFFTFilter filter;
  filter.SetTarget(&target);
  filter.SetImpulse(impulse, 0);
  // The three leading zeros are cut off and remembered in ImpulseStart, leaving 0.5, 0 and 0.25.
  // The delay they stood for must still appear in the output, so the pulse at 100 comes out at 103
  // and 105.
  EXPECT_EQ(filter.ImpulseStart, 3);
  EXPECT_EQ(filter.Impulse.Length, 3);
  EXPECT_EQ(filter.Latency, 5);
  EXPECT_NEAR(filter.Gain, 1 / std::sqrt(0.3125), 1e-6);
  int32_t first = 0, last = 998;
  filter.Process(first, last);
  // The gain is about 1.789 and this level 0.559. Their product is 1, so the impulse's own values
  // can be read in the output.
  filter.WetLevel = std::sqrt(0.3125f);  // undo the normalisation
  filter.Mix(first, last);
  EXPECT_NEAR(target.GetValue(103, 0), 0.5f, 1e-6);
  EXPECT_NEAR(target.GetValue(105, 0), 0.25f, 1e-6);
  EXPECT_NEAR(target.GetValue(100, 0), 0, 1e-6);
  // A pulse at the end rings past it.
  TWAVSample end;
  std::vector<float> e(10, 0.0f);
  e[9] = 1;
  Mono(end, e);
  filter.SetTarget(&end);
  filter.SetImpulse(impulse, 0);
  filter.WetLevel = std::sqrt(0.3125f);
  first = 0;
  last = 9;
  filter.Process(first, last);
  filter.Mix(first, last);
  // Mix stops at frame 9. MixTail adds the 5 frames still ringing, which moves last to 14 and
  // lengthens the sample to 15.
  filter.MixTail(first, last);
  EXPECT_EQ(last, 14);
  ASSERT_EQ(end.Length, 15);
  EXPECT_NEAR(end.GetValue(12, 0), 0.5f, 1e-6);
  EXPECT_NEAR(end.GetValue(14, 0), 0.25f, 1e-6);
}

// 1025 rows are the bins from 0 to half the rate of a 2048-point transform, 2048 / 2 + 1. A flat
// response turns into a single 1 at the middle frame, 1024, and the latency makes up for that
// shift so that the output lines up with the input.
TEST(FFTFilter, FlatResponseBuildsACentredImpulse) {
  TWAVSample response, target, original;
  Mono(response, std::vector<float>(1025, 1.0f));
  Sines(target, 6000);
  Sines(original, 6000);
  TFFTFilter filter;
  filter.SetTarget(&target);
  filter.SetResponse(response, false);
  ASSERT_EQ(filter.Impulse.Length, 2048);
  EXPECT_EQ(filter.Latency, 1023);
  EXPECT_NEAR(filter.Impulse.GetValue(1024, 0), 1, 1e-3);
  EXPECT_FALSE(filter.AddTail);
  int32_t first = 0, last = 5999;
  filter.Process(first, last);
  filter.Mix(first, last);
  EXPECT_LT(MaxDifference(target, original, 0, 5999), 1e-3);
}

TEST(FFTFilter, ResponseOfAnotherLengthIsLoggedAndPadded) {
  // Clears earlier entries, so the last line found below comes from this test.
  ClearDebugLog();
  TWAVSample response, target;
  Mono(response, std::vector<float>(1000, 1.0f));
  Sines(target, 100);
  TFFTFilter filter;
  filter.SetTarget(&target);
  filter.SetResponse(response, false);
  EXPECT_EQ(filter.Impulse.Length, 2048);
  const auto lines = DebugLogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("Wrong EQ length."), std::string::npos);
  // The missing rows read as 0: a low-pass at about 1000/1024 of the band.
  float sum = 0;
  // The sum of an impulse's frames is its response at frequency 0. That row was given as 1, so the
  // padding must leave the sum at 1.
  for (int32_t f = 0; f < 2048; ++f) sum += filter.Impulse.GetValue(f, 0);
  EXPECT_NEAR(sum, 1, 0.01);
}

// PeakLimit goes in as a limit and comes out as a result. A peak of 0.5 exceeds 0.4, so the run
// stops and leaves -1. Passing -1 in sets no limit and gives 0 back, and a limit that isn't
// reached is replaced by the peak measured. It must be set again before each run.
TEST(FFTFilter, PeakLimitStopsEarly) {
  TWAVSample target, impulse;
  Sines(target, 200000);
  Mono(impulse, {1});
  TFFTFilter filter;
  filter.SetTarget(&target);
  filter.SetImpulse(impulse, 0);
  filter.PeakLimit = 0.4f;
  int32_t first = 0, last = 199999;
  filter.Process(first, last);
  EXPECT_EQ(filter.PeakLimit, -1);
  filter.PeakLimit = -1;
  filter.Process(first, last);
  EXPECT_EQ(filter.PeakLimit, 0);
  filter.PeakLimit = 0.9f;
  filter.Process(first, last);
  EXPECT_NEAR(filter.PeakLimit, 0.5f, 1e-3);
}

TEST(FFTFilter, NoiseImpulseKeepsTheLoudness) {
  TWAVSample target;
  Sines(target, 20000);
  const float before = target.GetRMS(2000, 17999);
  TFFTFilter filter;
  filter.SetTarget(&target);
  filter.SetNoiseImpulse(300, 77);
  EXPECT_EQ(filter.Mode, 2);
  EXPECT_FALSE(filter.AddTail);
  EXPECT_EQ(filter.Impulse.Channels, 2);
  // 149 is 300 / 2 - 1: the noise is centred like a built impulse, with any skipped leading frames
  // added.
  EXPECT_EQ(filter.Latency, 149 + filter.ImpulseStart);
  int32_t first = 2000, last = 17999;
  filter.Process(first, last);
  filter.Mix(first, last);
  EXPECT_NEAR(target.GetRMS(2000, 17999), before, 1e-3 * before);
}

// The target takes on the impulse's rate. Going from 22050 to 44100 Hz doubles every position, so
// callers must go on with the updated first and last and not with their old ones.
TEST(FFTFilter, TargetIsResampledToTheImpulseRate) {
  TWAVSample target, impulse;
  Sines(target, 1000, 22050);
  Mono(impulse, {1}, 44100);
  TFFTFilter filter;
  filter.SetTarget(&target);
  filter.SetImpulse(impulse, 0);
  int32_t first = 100, last = 400;
  filter.Process(first, last);
  EXPECT_EQ(target.SampleRate, 44100);
  EXPECT_EQ(target.Length, 2000);
  EXPECT_EQ(first, 200);
  EXPECT_EQ(last, 800);
}

// The step is at frame 200. Frame 195 must already have risen and frame 205 not yet have arrived,
// so the smoothing reaches to both sides and doesn't just lag behind.
TEST(FFTFilter, SmoothSampleFollowsSlowlyAndKeepsConstants) {
  TWAVSample step;
  std::vector<float> v(400, 0.0f);
  std::fill(v.begin() + 200, v.end(), 1.0f);
  Mono(step, v);
  TFFTFilter::SmoothSample(step, 0.05);
  ASSERT_EQ(step.Length, 400);
  EXPECT_NEAR(step.GetValue(0, 0), 0, 1e-3);
  EXPECT_NEAR(step.GetValue(399, 0), 1, 1e-3);
  EXPECT_GT(step.GetValue(195, 0), 0.01f);
  EXPECT_LT(step.GetValue(205, 0), 0.99f);
  for (int f = 1; f < 400; ++f) EXPECT_GE(step.GetValue(f, 0), step.GetValue(f - 1, 0) - 1e-4f) << f;
}

}  // namespace
}  // namespace kw
