/*
 * Checks the channel filter in its stages: the setups that turn a cutoff and a resonance into
 * FilterAngle and FilterQ, the biquad coefficients for each kind, and the loops that run
 * interleaved stereo frames through a TFilterState. Setups and coefficients are compared with
 * closed formulas, the loops with short signals worked out by hand or with their settled output.
 * The mixing rate and the filter rate are global, so tests that change them must put 44100 back.
 */
#include "audio/ChanFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "audio/SoundProcs.h"

namespace kw {
namespace {

class ChanFilterTest : public ::testing::Test {
 protected:
  // The filter's tables are set up at load by the channel sample's row, which is above this
  // layer.
  void SetUp() override {
    InitChanFilter();
    SetMixingRate(44100);
  }
  // BiquadSetupAngleAndQ ends at 22050, which would otherwise carry over into the next test.
  void TearDown() override { SetMixingRate(44100); }
};

TEST_F(ChanFilterTest, BiquadSetupAngleAndQ) {
  const float kQ1 = static_cast<float>((std::pow(51.0, 0.625) - 1) * 0.4 + 0.1);
  EXPECT_NEAR(kQ1, 4.37f, 0.005f);
  const struct {
    int32_t Rate;
    float Cutoff, Resonance;
    float Angle, Q;
  } cases[] = {
      {44100, 1.0f, 0.0f, 3.0f, 0.1f},    // clamped at 3.0
      {44100, 0.0f, 1.0f, 0.02f, kQ1},  // (51^0.625 - 1) x 0.4 + 0.1, about 4.37
      {44100, 0.5f, 2.0f, static_cast<float>((std::sqrt(51.0) - 1) * 0.0596 + 0.02), kQ1},
      {88200, 0.0f, -1.0f, 0.01f, 0.1f},  // at least 0.02 x r
      {22050, 1.0f, 0.0f, 3.0f, 0.1f},
  };
  // Resonances of 2 and -1 must give the same Q as 1 and 0. The lower limit of the angle follows
  // the rate, 0.02 * 44100 / 88200 = 0.01, while the upper limit of 3 stays the same at 22050.
  for (const auto& c : cases) {
    SetMixingRate(c.Rate);
    TChanFilter f;
    f.BiquadKind = bkLowPass;
    BiquadSetup(f, c.Cutoff, c.Resonance);
    EXPECT_NEAR(f.FilterAngle, c.Angle, 1e-5) << c.Rate << " " << c.Cutoff;
    EXPECT_NEAR(f.FilterQ, c.Q, 1e-4) << c.Resonance;
  }
}

TEST_F(ChanFilterTest, BiquadKindsAtAQuarterTurn) {
  // w = pi/2: c = 0, s = 1; alpha 1, gain 1.
  const struct {
    int32_t Kind;
    float B0, B1, B2, A1, A2;
  } cases[] = {
      {bkLowPass, 0.25f, 0.5f, 0.25f, 0, 0},
      {bkBandPass, 0.5f, 0, -0.5f, 0, 0},
      {bkHighPass, 0.25f, -0.5f, 0.25f, 0, 0},
      {bkBandStop, 0.5f, 0, 0.5f, 0, 0},
      {bkPeaking, 1, 0, 0, 0, 0},  // gain 1: flat
      {bkAllPass, 0, 0, 1, 0, 0},
      {bkLowShelf, 1, 0, 1 / 3.0f, 0, 1 / 3.0f},  // A = 1: flat (b = a)
      {bkHighShelf, 1, 0, 1 / 3.0f, 0, 1 / 3.0f},
  };
  for (const auto& c : cases) {
    TChanFilter f;
    f.BiquadKind = c.Kind;
    // The arguments are cosine, sine, alpha and gain. For the low-pass a0 = 1 + alpha = 2, so B0 =
    // (1 - 0) / 2 / 2 = 0.25, and A2 = (1 - 1) / 2 = 0.
    BiquadCoefficients(f, 0, 1, 1, 1);
    EXPECT_NEAR(f.B0, c.B0, 1e-6) << c.Kind;
    EXPECT_NEAR(f.B1, c.B1, 1e-6) << c.Kind;
    EXPECT_NEAR(f.B2, c.B2, 1e-6) << c.Kind;
    EXPECT_NEAR(f.A1, c.A1, 1e-6) << c.Kind;
    EXPECT_NEAR(f.A2, c.A2, 1e-6) << c.Kind;
  }
  TChanFilter unknown;
  unknown.BiquadKind = 9;
  unknown.B0 = 7;
  BiquadCoefficients(unknown, 0, 1, 1, 1);
  // An unknown kind leaves the coefficients as they were.
  EXPECT_EQ(unknown.B0, 7);
}

TEST_F(ChanFilterTest, ShelvesBoostTheirSideOfTheSpectrum) {
  // Gain at DC (z = 1) and at Nyquist (z = -1) of a shelf with A = 2.
  auto dc = [](const TChanFilter& f) { return (f.B0 + f.B1 + f.B2) / (1 + f.A1 + f.A2); };
  // At z = -1 the one-frame delay changes sign and the two-frame delay does not, so only B1 and A1
  // are negated.
  auto nyquist = [](const TChanFilter& f) { return (f.B0 - f.B1 + f.B2) / (1 - f.A1 + f.A2); };
  const double w = 0.3;
  TChanFilter low, high;
  low.BiquadKind = bkLowShelf;
  high.BiquadKind = bkHighShelf;
  BiquadCoefficients(low, std::cos(w), std::sin(w), 0.5f, 2);
  BiquadCoefficients(high, std::cos(w), std::sin(w), 0.5f, 2);
  EXPECT_NEAR(dc(low), 4.0, 1e-4);  // A^2
  EXPECT_NEAR(nyquist(low), 1.0, 1e-4);
  EXPECT_NEAR(dc(high), 1.0, 1e-4);
  EXPECT_NEAR(nyquist(high), 4.0, 1e-4);
}

TEST_F(ChanFilterTest, OnePoleAndStateVariableSetups) {
  const struct {
    float Cutoff, Resonance;
    float OneCoef, OneFeedback, SvfF, SvfQ;
  } cases[] = {
      {0, 0, 0, 0, 0, 1},
      {1, 1, 1, static_cast<float>(1 - (std::pow(601.0, 0.375) - 1) / 600), 1, 0.2f},
      {0.5f, 0.5f, static_cast<float>((std::sqrt(601.0) - 1) / 600), static_cast<float>(1 - (std::pow(601.0, 0.6875) - 1) / 600),
       static_cast<float>((std::sqrt(26.0) - 1) * 0.04), 0.6f},
      {-1, 2, 0, static_cast<float>(1 - (std::pow(601.0, 0.375) - 1) / 600), 0, 0.2f},
  };
  // The last row lies outside 0 to 1 and must match cutoff 0 and resonance 1. Both setups write
  // the same two fields with different meanings, hence two filters. For resonance 0.5 the state
  // variable filter's FilterQ is 1 - 0.8 * 0.5 = 0.6.
  for (const auto& c : cases) {
    TChanFilter one, svf;
    OnePoleSetup(one, c.Cutoff, c.Resonance);
    SVFSetup(svf, c.Cutoff, c.Resonance);
    EXPECT_NEAR(one.FilterAngle, c.OneCoef, 1e-6) << c.Cutoff;
    EXPECT_NEAR(one.FilterQ, c.OneFeedback, 1e-6) << c.Resonance;
    EXPECT_NEAR(svf.FilterAngle, c.SvfF, 1e-6) << c.Cutoff;
    EXPECT_NEAR(svf.FilterQ, c.SvfQ, 1e-6) << c.Resonance;
  }
}

TEST_F(ChanFilterTest, BiquadProcessRunsTheDifferenceEquationPerChannelInPlace) {
  TChanFilter f;
  // The feedback terms are subtracted, so an A1 of -0.5 adds half of the previous output.
  f.B0 = 0.5f, f.B1 = 0.25f, f.B2 = 0.125f, f.A1 = -0.5f, f.A2 = 0.25f;
  // An impulse on the left only: the right stays silent.
  std::vector<float> buf = {1, 0, 0, 0, 0, 0, 0, 0};
  TFilterState st;
  BiquadProcess(f, st, buf.data(), 4, buf.data());
  // y0 = 0.5; y1 = 0.25 + 0.5 * 0.5 = 0.5; y2 = 0.125 + 0.5 * 0.5 - 0.25 * 0.5 = 0.25;
  // y3 = 0.5 * 0.25 - 0.25 * 0.5 = 0.
  const float left[] = {0.5f, 0.5f, 0.25f, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(buf[2 * i], left[i]) << i;
    EXPECT_EQ(buf[2 * i + 1], 0) << i;
  }
  // After the fourth frame the newest output is y3 = 0 and the one before it y2 = 0.25.
  EXPECT_FLOAT_EQ(st.S[4], 0);     // y1 left
  EXPECT_FLOAT_EQ(st.S[6], 0.25f);  // y2 left
}

TEST_F(ChanFilterTest, StateVariableFilterIsSilentAtZeroFrequencyAndLowPassesOtherwise) {
  TChanFilter f;
  SVFSetup(f, 0, 0.3f);
  // The output starts at 1, so samples the filter failed to write would show up.
  std::vector<float> in(256, 0.8f), out(256, 1);
  TFilterState st;
  SVFProcess(f, st, in.data(), 128, out.data());
  for (float v : out) EXPECT_EQ(v, 0);

  SVFSetup(f, 0.5f, 0);
  TFilterState st2;
  // The state carries over from block to block, giving the filter 20 * 128 = 2560 frames to
  // settle. Index 254 is the left sample of the last frame.
  for (int block = 0; block < 20; ++block) SVFProcess(f, st2, in.data(), 128, out.data());
  EXPECT_NEAR(out[254], 0.8f, 1e-3);  // a constant passes the low-pass output
}

TEST_F(ChanFilterTest, DenormalStateIsClearedAfterTheBlock) {
  TChanFilter f;
  f.B0 = 1e-30f;
  TFilterState st;
  // 1e-9 is still a normal float, far above the denormal range, so the clearing must start well
  // before values become denormal.
  st.S[4] = 1e-9f;
  float frame[2] = {1e-20f, 0};
  BiquadProcess(f, st, frame, 1, frame);
  for (float v : st.S) EXPECT_EQ(v, 0);
  TFilterState sv;
  sv.S[0] = 1e-9f;
  TChanFilter g;
  SVFProcess(g, sv, frame, 1, frame);
  for (float v : sv.S) EXPECT_EQ(v, 0);
}

TEST_F(ChanFilterTest, FilterRateGlobals) {
  SetFilterRate(48000);
  EXPECT_DOUBLE_EQ(FilterAngleScale, 2 * std::numbers::pi / 48000);
  // The limit is 50 Hz below half the rate: 24000 - 50.
  EXPECT_FLOAT_EQ(FilterMaxFreq, 23950);
  SetFilterRate(0);  // refused
  // The refused rate must leave the earlier limit in place.
  EXPECT_FLOAT_EQ(FilterMaxFreq, 23950);
  SetFilterRate(44100);
}

}  // namespace
}  // namespace kw
