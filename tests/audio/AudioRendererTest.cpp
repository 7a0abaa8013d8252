/*
 * Checks that the values a renderer derives from its sample rate are recomputed by SetSampleRate,
 * and that a renderer built from another starts at that one's rate.
 */
#include "audio/AudioRenderer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kw {
namespace {

class TOwnRenderer : public TAudioRenderer {
 public:
  using TAudioRenderer::TAudioRenderer;
  void SetSampleRate(int32_t rate) override {
    TAudioRenderer::SetSampleRate(rate);
    ++Changes;
  }
  int Changes = 0;
};

TEST(AudioRenderer, DerivedFieldsFollowTheRate) {
  TAudioRenderer first;
  EXPECT_EQ(first.SampleRate, 44100);
  EXPECT_DOUBLE_EQ(first.RateScale, 1);
  EXPECT_FLOAT_EQ(first.MsScale32768, 32.768f);
  // The coefficient is applied once a frame and leaves 1 % after 15 ms, here 15 * 44.1 = 661.5
  // frames.
  EXPECT_NEAR(std::pow(double(first.SmoothCoef), 15 * 44.1), 0.01, 1e-4);

  first.SetSampleRate(48000);
  EXPECT_DOUBLE_EQ(first.InvRate, 1.0 / 48000);
  EXPECT_DOUBLE_EQ(first.RateScale, 44100.0 / 48000);
  EXPECT_DOUBLE_EQ(first.RadPerFrame, 2 * M_PI / 48000);
  EXPECT_FLOAT_EQ(first.TopFrequency, 0.4999f * 48000);
  EXPECT_FLOAT_EQ(first.MsScale, 0.001f * 44100 / 48000);
  EXPECT_FLOAT_EQ(first.MsScale10, first.MsScale * 10);
  EXPECT_NEAR(std::pow(double(first.SmoothCoef), 15 * 48.0), 0.01, 1e-4);
  EXPECT_DOUBLE_EQ(first.MsToFrames(10), 480);

  // A renderer made from another takes its rate; an override sees later changes.
  TOwnRenderer second(&first);
  EXPECT_EQ(second.SampleRate, 48000);
  second.SetSampleRate(96000);
  // Only the explicit call counts: taking over 48000 during construction can't reach this
  // override.
  EXPECT_EQ(second.Changes, 1);
  second.Buffers.resize(2);
  EnsureBuffer(second.Buffers[0], 100);  // freed by the destructor
}

}  // namespace
}  // namespace kw
