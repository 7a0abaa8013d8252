#include "audio/DSP_Smoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kw {
namespace {

// Gain of a unit step after settling (the sum a constant input converges to).
double SteadyGain(const TSmootherCoefs& c) {
  return c.W0 / (1 - c.C0) + c.W1 / (1 - c.C1) + c.W2 / (1 - c.C2);
}

TEST(Smoothing, Coefficients) {
  EXPECT_DOUBLE_EQ(SmoothCoef(1), 0.01);
  EXPECT_NEAR(std::pow(SmoothCoef(250), 250), 0.01, 1e-12);

  struct Case {
    int32_t kind;
    double time, amount;
    int32_t kindAfter;
    double c0, c1, c2;
  } cases[] = {
      {0, 100, 0, 0, 0.954992586, 0, 0},
      {0, 0.5, 0, 0, 0.01, 0, 0},  // times below 1 count as 1
      {1, 5, 0.999, 1, 0.52, 0.52 * 0.999, 0.52 * 0.999 * 0.999},  // at least 10
      {1, 100, 0.999, 1, 0.952, 0.951048, 0.950096952},
      {2, 100 * std::sqrt(3.0), 0, 2, 0.954992586, 0.954992586, 0.954992586},
      {3, 100 * std::sqrt(2.0), 0, 3, 0.954992586, 0.954992586, 0},
      // 1.5 stages: two, the second with the fractional part of the time, the third off.
      {4, 100, 1.5, 2, std::exp(std::log(0.01) / (100 / std::sqrt(1.5))),
       std::exp(std::log(0.01) / (0.5 * 100 / std::sqrt(1.5))), 0},
      {4, 100, 3, 2, std::exp(std::log(0.01) / (100 / std::sqrt(3.0))),
       std::exp(std::log(0.01) / (100 / std::sqrt(3.0))), std::exp(std::log(0.01) / (100 / std::sqrt(3.0)))},
      {0, 0, 0, -1, 0, 0, 0},
      {2, -3, 0, -1, 0, 0, 0},
      {7, 100, 0, -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TSmootherCoefs coefs;
    SetupSmoother(coefs, c.kind, c.time, c.amount);
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " time " << c.time);
    EXPECT_EQ(coefs.Kind, c.kindAfter);
    if (c.kindAfter < 0) continue;
    EXPECT_NEAR(coefs.C0, c.c0, 1e-9);
    EXPECT_NEAR(coefs.C1, c.c1, 1e-9);
    EXPECT_NEAR(coefs.C2, c.c2, 1e-9);
    if (c.kind == 1 && c.time == 100) {
      EXPECT_NEAR(SteadyGain(coefs), 1, 1e-7);
    }
  }
}

TEST(Smoothing, StepsSettleAtTheTargetFromTheResetValue) {
  for (int32_t kind : {0, 1, 2, 3, 4}) {
    TSmootherCoefs coefs;
    SetupSmoother(coefs, kind, 50, kind == 1 ? 0.999 : 2.5);
    TSmootherState state;
    ResetSmoother(state, 0.25);
    double y = SmoothValue(coefs, state, 0.25);
    EXPECT_NEAR(y, 0.25, 1e-12) << "kind " << kind;
    double previous = y;
    for (int i = 0; i < 2000; ++i) {
      y = SmoothValue(coefs, state, 1.25);
      if (kind != 1) {
        EXPECT_GE(y, previous - 1e-12) << "kind " << kind;  // never moves back
      }
      previous = y;
    }
    EXPECT_NEAR(y, 1.25, 1e-6) << "kind " << kind;
  }
  // One pole leaves 1 % of the step after its time.
  TSmootherCoefs coefs;
  SetupSmoother(coefs, 0, 100, 0);
  TSmootherState state;
  ResetSmoother(state, 0);
  double y = 0;
  for (int i = 0; i < 100; ++i) y = SmoothValue(coefs, state, 1);
  EXPECT_NEAR(y, 0.99, 1e-9);
  // No smoothing passes values through.
  SetupSmoother(coefs, 2, 0, 0);
  EXPECT_EQ(SmoothValue(coefs, state, 7.5), 7.5);
}

TEST(Smoothing, ThreePolesGiveFiniteWeightsForEveryAmount) {
  for (double time : {5.0, 50.0, 1000.0}) {
    for (double amount : {0.0, 1e-9, 0.5, 0.999, 0.99999, 0.9999999, 1.0}) {
      SCOPED_TRACE("time " + std::to_string(time) + ", amount " + std::to_string(amount * 1e9) + "e-9");
      TSmootherCoefs coefs;
      SetupSmoother(coefs, skThreePoles, time, amount);
      ASSERT_EQ(coefs.Kind, skThreePoles);
      EXPECT_TRUE(std::isfinite(coefs.W0) && std::isfinite(coefs.W1) && std::isfinite(coefs.W2));
      TSmootherState state;
      ResetSmoother(state, -2);
      double y = 0;
      for (int i = 0; i < 20000; ++i) y = SmoothValue(coefs, state, 3);
      EXPECT_TRUE(std::isfinite(y));
      // At the ends of the range the first pole alone settles exactly.
      if (amount == 0 || amount == 1) {
        EXPECT_NEAR(y, 3, 1e-9);
      }
    }
  }
  // Amounts inside the range keep the weights of the three poles.
  TSmootherCoefs coefs;
  SetupSmoother(coefs, skThreePoles, 100, 0.999);
  EXPECT_NE(coefs.W1, 0);
  EXPECT_NEAR(SteadyGain(coefs), 1, 1e-7);
}

TEST(Smoothing, RiseFall) {
  TRiseFallSmoother s;
  SetupRiseFall(s, 0, 10);
  EXPECT_EQ(s.Up, 0);
  EXPECT_DOUBLE_EQ(s.Down, std::exp(std::log(0.01) / 10));
  EXPECT_FALSE(s.Symmetric);
  EXPECT_EQ(SmoothRiseFall(s, 1), 1);  // jumps up at once
  double y = 1;
  for (int i = 0; i < 10; ++i) y = SmoothRiseFall(s, 0);
  EXPECT_NEAR(y, 0.01, 1e-12);

  SetupRiseFall(s, 0.25, 0.5);  // both below one step: the same coefficient
  EXPECT_TRUE(s.Symmetric);
}

TEST(Smoothing, BlockFormsMatchTheSingleStepAndFlushTinyLevels) {
  TRiseFallSmoother block, single;
  SetupRiseFall(block, 3, 20);
  single = block;
  std::vector<float> mono = {1, 1, 1, 0, 0, 0.5f, -1, 0};
  std::vector<float> expected;
  for (float v : mono) expected.push_back(static_cast<float>(SmoothRiseFall(single, v)));
  SmoothRiseFallBlock(block, mono.data(), int32_t(mono.size()));
  for (size_t i = 0; i < mono.size(); ++i) EXPECT_FLOAT_EQ(mono[i], expected[i]) << i;

  // Stereo forms smooth each channel with its own level.
  TRiseFallSmoother stereo;
  SetupRiseFall(stereo, 5, 5);
  std::vector<float> frames = {1, -1, 1, -1};
  SmoothRiseFallStereo(stereo, frames.data(), 2);
  EXPECT_FLOAT_EQ(frames[0], -frames[1]);
  EXPECT_FLOAT_EQ(frames[2], -frames[3]);
  EXPECT_GT(stereo.Level, 0);
  EXPECT_LT(stereo.LevelR, 0);
  std::vector<double> doubles = {0.5, 2};
  SmoothRiseFallStereoDouble(stereo, doubles.data(), 1);
  EXPECT_NE(stereo.Level, stereo.LevelR);

  // A block that ends at 1e-9 leaves the level exactly 0; 2^-23 is kept.
  TRiseFallSmoother tiny;
  SetupRiseFall(tiny, 0, 0);
  float v[2] = {1, 1e-9f};
  SmoothRiseFallBlock(tiny, v, 2);
  EXPECT_EQ(tiny.Level, 0);
  float w[1] = {1.1920929e-7f};
  SmoothRiseFallBlock(tiny, w, 1);
  EXPECT_NE(tiny.Level, 0);
  float st[2] = {1e-9f, -1e-9f};
  SmoothRiseFallStereo(tiny, st, 1);
  EXPECT_EQ(tiny.Level, 0);
  EXPECT_EQ(tiny.LevelR, 0);
}

}  // namespace
}  // namespace kw
