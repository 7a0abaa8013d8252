#include "audio/GainRamps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kw {
namespace {

std::vector<float> Pan(bool triangular, float pan, float volume) {
  float g[4];
  PanMatrix(g, triangular, pan, volume);
  return {g[0], g[1], g[2], g[3]};
}

std::vector<float> PanSep(bool triangular, float pan, float volume, float separation) {
  float g[4];
  PanMatrixSeparation(g, triangular, pan, volume, separation);
  return {g[0], g[1], g[2], g[3]};
}

void ExpectGains(const std::vector<float>& got, const std::vector<float>& expected) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], expected[i], 1e-5) << i;
}

TEST(PanMatrix, CentreSidesAndVolume) {
  for (bool triangular : {false, true}) {
    EXPECT_EQ(Pan(triangular, 0.0f, 0.8f), (std::vector<float>{0.8f, 0.8f, 0, 0}));
    EXPECT_EQ(Pan(triangular, 0.3f, 0), (std::vector<float>{0, 0, 0, 0}));
  }
  // Circular, full left: both inputs go to the left output.
  ExpectGains(Pan(false, -1, 1), {0.70710678f, 0, 0.70710678f, 0});
  ExpectGains(Pan(false, 1, 1), {0, 0.70710678f, 0, 0.70710678f});
  // -0.0 is not +0.0: the general path, which at the centre of the circular law gives the
  // volume on both sides.
  ExpectGains(Pan(false, -0.0f, 0.5f), {0.5f, 0.5f, 0, 0});
  // Triangular, half right: L = 0.7071 x 0.5, R = 0.7071; b = 1 - L, and half of b of the
  // left input goes to the right output.
  const float v = 0.70710678f, b2 = (1 - 0.5f * v) / 2;
  ExpectGains(Pan(true, 0.5f, 1), {0.5f * v, v * (1 - b2), 0, v * b2});
}

TEST(PanMatrix, Separation) {
  ExpectGains(PanSep(false, 0, 1, 1), {0.5f, 0.5f, 0.5f, 0.5f});    // mono
  ExpectGains(PanSep(false, 0, 1, -1), {1.5f, 1.5f, -0.5f, -0.5f});  // wider
  ExpectGains(PanSep(false, 0, 1, 0.5f), {1 - 0.1545085f, 1 - 0.1545085f, 0.1545085f, 0.1545085f});
  EXPECT_EQ(PanSep(true, 0, 0.7f, 0), (std::vector<float>{0.7f, 0.7f, 0, 0}));
  // With a separation -0.0 pans to the centre, not to the left.
  ExpectGains(PanSep(false, -0.0f, 1, -0.0f), {1, 1, 0, 0});
  // Pan and separation together: full left, separation 1.
  ExpectGains(PanSep(false, -1, 1, 1), {0.70710678f, 0, 0.70710678f, 0});
}

TEST(RampStereoMatrix, StartsAtTheCurrentGainsAndKeepsTheReachedOnes) {
  TMatrixGains gains;
  gains.Target[0] = 1;     // LL: capped
  gains.Target[1] = 0.5f;  // RR: reached within the block
  gains.Current[1] = 0.4f;
  gains.Current[2] = 0.25f;  // RL stays
  gains.Target[2] = 0.25f;
  TStereoMatrix m;
  RampStereoMatrix(gains, m, 100, 0.001f);
  EXPECT_EQ(m.LL, 0);
  EXPECT_FLOAT_EQ(m.StepLL, 0.001f);
  EXPECT_FLOAT_EQ(gains.Current[0], 0.1f);
  EXPECT_EQ(m.RR, 0.4f);
  EXPECT_FLOAT_EQ(m.StepRR, 0.001f);
  EXPECT_EQ(gains.Current[1], 0.5f);
  EXPECT_EQ(m.RL, 0.25f);
  EXPECT_EQ(m.StepRL, 0);
  EXPECT_EQ(m.LR, 0);
  EXPECT_EQ(m.StepLR, 0);
}

TEST(SmoothedAdd, UnityZeroFixedAndRamped) {
  const std::vector<float> mono = {1, 2, 3, 4};
  const std::vector<float> stereo = {1, -1, 2, -2, 3, -3, 4, -4};
  // Gains at targets of exactly 1: plain adds.
  std::vector<float> dst(8, 0.5f);
  float l = 1, r = 1;
  AddMonoToStereoSmoothed(mono.data(), dst.data(), 4, 1, 1, l, r, 0.01f);
  EXPECT_EQ(dst, (std::vector<float>{1.5f, 1.5f, 2.5f, 2.5f, 3.5f, 3.5f, 4.5f, 4.5f}));
  dst.assign(8, 0.5f);
  AddStereoSmoothed(stereo.data(), dst.data(), 4, 1, 1, l, r, 0.01f);
  EXPECT_EQ(dst, (std::vector<float>{1.5f, -0.5f, 2.5f, -1.5f, 3.5f, -2.5f, 4.5f, -3.5f}));
  // Both at 0: nothing added.
  l = r = 0;
  dst.assign(8, 0.5f);
  AddStereoSmoothed(stereo.data(), dst.data(), 4, 0, 0, l, r, 0.01f);
  EXPECT_EQ(dst, std::vector<float>(8, 0.5f));
  // Fixed gains.
  l = 0.5f;
  r = 2;
  dst.assign(8, 0);
  AddMonoToStereoSmoothed(mono.data(), dst.data(), 4, 0.5f, 2, l, r, 0.01f);
  EXPECT_EQ(dst, (std::vector<float>{0.5f, 2, 1, 4, 1.5f, 6, 2, 8}));
  // Ramped: the left glides from 0 toward 1 at most 0.1 a frame; the right reaches 0.5.
  l = 0;
  r = 0.3f;
  dst.assign(8, 0);
  AddStereoSmoothed(stereo.data(), dst.data(), 4, 1, 0.5f, l, r, 0.1f);
  EXPECT_FLOAT_EQ(l, 0.4f);
  EXPECT_EQ(r, 0.5f);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(dst[2 * i], stereo[2 * i] * 0.1f * i, 1e-6) << i;
    EXPECT_NEAR(dst[2 * i + 1], stereo[2 * i + 1] * (0.3f + 0.05f * i), 1e-6) << i;
  }
}

}  // namespace
}  // namespace kw
