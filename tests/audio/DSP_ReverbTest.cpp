/*
 * Checks the reverb from its parts up: the delay line's lag, the comb gain, then whole renders
 * done in place on a sample. A one-frame impulse is rendered once per algorithm to check the first
 * output and the trimmed length. Silent input shows how far trimming goes.
 */
#include "audio/DSP_Reverb.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/WAVSample.h"

namespace kw {
namespace {

TEST(ReverbDelayLine, DelaysByItsLength) {
  TDelayLine one(1);
  EXPECT_EQ(one.GetLength(), 1);
  one.Push(1, 2);
  EXPECT_EQ(one.Last[0], 0);
  one.Push(0, 0);
  EXPECT_EQ(one.Last[0], 1);
  EXPECT_EQ(one.Last[1], 2);
  // Delay 5: a ring of four frames; the input is the Last of the fifth push, used at frame 5.
  TDelayLine five(5);
  EXPECT_EQ(five.GetLength(), 4);
  for (int i = 0; i < 5; ++i) five.Push(i == 0 ? 1.0f : 0.0f, 0);
  EXPECT_EQ(five.Last[0], 1);
}

TEST(Reverb, CombFeedbackFallsBySixtyDecibels) {
  EXPECT_NEAR(CombFeedback(2467, 1), 0.67948, 1e-5);
  // A 44100-frame delay goes round twice in 2 seconds, so each pass loses 30 dB: a gain of
  // 10^(-30/20) = 10^-1.5.
  EXPECT_NEAR(CombFeedback(44100, 2), std::pow(10.0, -1.5), 1e-6);
}

class ReverbImpulse : public ::testing::TestWithParam<int32_t> {};

TEST_P(ReverbImpulse, FirstFramesAndTheTrimmedTail) {
  // RenderReverb takes no algorithm argument, so this global must be set before the call.
  ReverbAlgorithm = GetParam();
  TWAVSample s(2, kSampleFloat32, 100, true);
  s.SetValue(0, 0, 1);
  s.SetValue(0, 1, 1);
  RenderReverb(s, 1);
  if (GetParam() == 0) {
    EXPECT_NEAR(s.GetValue(0, 0), 0.5971, 1e-4);
    EXPECT_NEAR(s.GetValue(1, 0), -0.2058, 1e-4);
  } else {
    EXPECT_NEAR(s.GetValue(0, 0), 0.672773, 1e-6);
  }
  // The tail ends with the last frame where a channel still reaches 2^-9.
  ASSERT_GT(s.Length, 100);
  ASSERT_LT(s.Length, 100 + ReverbTail);
  const int32_t last = s.Length - 1;
  EXPECT_TRUE(std::fabs(s.GetValue(last, 0)) >= 0.001953125f || std::fabs(s.GetValue(last, 1)) >= 0.001953125f);
  ReverbAlgorithm = 1;
}

INSTANTIATE_TEST_SUITE_P(Algorithms, ReverbImpulse, ::testing::Values(0, 1));

TEST(Reverb, SilenceTrimsBackToOneFrameOrTheLoop) {
  TWAVSample s(2, kSampleFloat32, 500, true);
  RenderReverb(s, 2);
  EXPECT_EQ(s.Length, 1);
  TWAVSample looped(1, kSampleInt16, 500, true);
  looped.SetLoop(100, 299);
  RenderReverb(looped, 2);
  EXPECT_EQ(looped.Channels, 2);
  EXPECT_EQ(looped.SampleType, kSampleFloat32);
  // RegionEnd is inclusive, so a loop ending at frame 299 keeps 300 frames, silent or not.
  EXPECT_EQ(looped.Length, 300);
  EXPECT_EQ(looped.Loop.RegionEnd, 299);
}

}  // namespace
}  // namespace kw
