#include "audio/SampleProcs.h"

#include "audio/MixRoutines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "audio/DSP_IPP.h"

namespace kw {
namespace {

TEST(MakeWindow, Kinds) {
  struct Case {
    int32_t kind;
    int32_t n;
    float parameter;
    std::vector<float> expected;
  } cases[] = {
      {wkHann, 5, 0, {0, 0.5f, 1, 0.5f, 0}},
      {wkHamming, 3, 0, {0.07672f, 1, 0.07672f}},
      {wkTriangular, 5, 0, {0, 0.5f, 1, 0.5f, 0}},
      {wkBlackmanHarris, 3, 0, {0.00006f, 1, 0.00006f}},
      {wkBlackman, 3, 0.16f, {0, 1, 0}},
      {wkFlatTop, 3, 0, {-0.000421f, 1, -0.000421f}},
      {wkGaussian, 5, 0.5f, {std::exp(-2.0f), std::exp(-0.5f), 1, std::exp(-0.5f), std::exp(-2.0f)}},
      // t = round(0.5 x 8 x 0.5) = 2: two tapered values at each end.
      {wkTukey, 8, 0.5f, {0, 0.5f, 1, 1, 1, 1, 0.5f, 0}},
      {wkTukey, 4, 1, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " n " << c.n);
    std::vector<float> w(c.n + 1, 42.0f);
    const double sum = MakeWindow(w.data(), c.n, c.kind, c.parameter);
    for (int32_t i = 0; i < c.n; ++i) EXPECT_NEAR(w[i], c.expected[i], 1e-5) << i;
    EXPECT_NEAR(sum, std::accumulate(c.expected.begin(), c.expected.end(), 0.0), 1e-5);
    EXPECT_EQ(w[c.n], 42.0f);
  }
  std::vector<float> hann(5);
  EXPECT_DOUBLE_EQ(MakeWindow(hann.data(), 5, wkHann, 0), 2.0);

  // Kaiser: symmetric, 1 in the middle, falling toward the ends by the beta.
  std::vector<float> kaiser(9);
  MakeWindow(kaiser.data(), 9, wkKaiser, 8);
  EXPECT_NEAR(kaiser[4], 1, 1e-6);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(kaiser[i], kaiser[8 - i], 1e-6);
    EXPECT_LT(kaiser[i], kaiser[i + 1]);
  }
  EXPECT_LT(kaiser[0], 0.01f);

  // Unknown kinds leave the buffer alone and return its sum.
  std::vector<float> keep = {1, 2, 3.5f};
  EXPECT_DOUBLE_EQ(MakeWindow(keep.data(), 3, 10, 0), 6.5);
  EXPECT_EQ(keep, (std::vector<float>{1, 2, 3.5f}));

  // A single value is finite.
  float one = 0;
  MakeWindow(&one, 1, wkHann, 0);
  EXPECT_TRUE(std::isfinite(one));
}

// Without the vector library's window and sum routines the plain loops give the same window.
TEST(MakeWindow, SameWindowWithoutTheVectorLibrary) {
  for (int32_t kind : {int32_t(wkKaiser), int32_t(wkHann)}) {
    SCOPED_TRACE(kind);
    std::vector<float> bound(33), plain(33);
    const double boundSum = MakeWindow(bound.data(), 33, kind, 6);
    auto* kaiser = ippsWinKaiser_32f_I;
    auto* sum = ippsSum_32f;
    ippsWinKaiser_32f_I = nullptr;
    ippsSum_32f = nullptr;
    const double plainSum = MakeWindow(plain.data(), 33, kind, 6);
    ippsWinKaiser_32f_I = kaiser;
    ippsSum_32f = sum;
    ASSERT_NE(kaiser, nullptr);
    for (size_t i = 0; i < bound.size(); ++i) EXPECT_NEAR(plain[i], bound[i], 1e-6) << i;
    EXPECT_NEAR(plainSum, boundSum, 1e-5);
  }
}

// A loud constant signal, so that the fade's shape is plain to see.
std::vector<float> Constant(int32_t frames, int channels, float value) {
  return std::vector<float>(size_t(frames) * channels, value);
}

TEST(DeclickBuffer, FadesTheEdgeAndLeavesTheRestAlone) {
  const double rate = 44100;
  // Start: 5 ms = round(220.5) = 220 frames are processed; the first frame ends near silence.
  std::vector<float> start = Constant(1000, 2, 0.8f);
  DeclickBuffer(start.data(), 1000, 2, rate, false, 1);
  EXPECT_LT(std::fabs(start[0]), 0.01f);
  EXPECT_LT(std::fabs(start[1]), 0.01f);
  EXPECT_EQ(start[2 * 220], 0.8f);
  EXPECT_EQ(start[2 * 999 + 1], 0.8f);
  EXPECT_NE(start[2 * 219], 0.8f);
  // Both channels get the same treatment.
  for (int i = 0; i < 220; ++i) EXPECT_EQ(start[2 * i], start[2 * i + 1]) << i;

  // End: `data` is the last frame; 40 ms = 1764 frames walking backward.
  std::vector<float> end = Constant(2000, 1, -0.5f);
  DeclickBuffer(end.data() + 1999, 2000, 1, rate, true, 1);
  EXPECT_LT(std::fabs(end[1999]), 0.01f);
  EXPECT_EQ(end[2000 - 1765], -0.5f);
  EXPECT_NE(end[2000 - 1764], -0.5f);

  // Leading zeros are skipped: the fade starts at the first non-zero frame.
  std::vector<float> padded = Constant(600, 1, 0.8f);
  for (int i = 0; i < 10; ++i) padded[i] = 0;
  DeclickBuffer(padded.data(), 600, 1, rate, false, 1);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(padded[i], 0);
  EXPECT_LT(std::fabs(padded[10]), 0.01f);
  EXPECT_EQ(padded[10 + 220], 0.8f);
  EXPECT_NE(padded[10 + 219], 0.8f);

  // A silent range stays silent; a short range is processed over its own length.
  std::vector<float> silent(50, 0.0f);
  DeclickBuffer(silent.data(), 50, 1, rate, false, 1);
  EXPECT_EQ(silent, std::vector<float>(50, 0.0f));
  std::vector<float> shortRange = Constant(20, 1, 0.8f);
  DeclickBuffer(shortRange.data(), 20, 1, rate, false, 1);
  EXPECT_LT(std::fabs(shortRange[0]), 0.01f);
  EXPECT_NE(shortRange[19], 0.8f);
}

TEST(ZeroCrossing, Mono) {
  struct Case {
    const char* name;
    std::vector<float> data;
    int32_t at, back, forward, expected;
  } cases[] = {
      // The sample at the position is below 2^-14: it is the crossing.
      {"quiet at the position", {0.5f, 0.4f, 0.00001f, 0.3f, 0.6f}, 2, -2, 2, 0},
      // Sign change between offsets -2 and -1 (backward) and between +2 and +3 (forward):
      // the backward one is nearer.
      {"backward nearer", {-0.5f, 0.4f, 0.5f, 0.6f, 0.7f, -0.3f}, 2, -2, 3, -1},
      {"forward nearer", {-0.5f, 0.4f, 0.5f, 0.6f, -0.7f, -0.3f}, 3, -3, 2, 0},
      {"equal distance keeps backward", {-0.5f, 0.4f, 0.5f, 0.6f, -0.7f}, 2, -2, 2, -1},
      // No crossing: the quietest frame, the first visited on equal levels.
      {"quietest", {0.5f, 0.2f, 0.9f, 0.3f, 0.2f}, 2, -2, 2, -1},
      {"quietest forward", {0.5f, 0.6f, 0.9f, 0.3f, 0.7f}, 2, -2, 2, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindZeroCrossingMono(c.data.data() + c.at, c.back, c.forward, true), c.expected) << c.name;
  }
  // 16-bit data: 1 is below 2^-14 x 32768 = 2.
  const std::vector<int16_t> ints = {1000, 1, 900, 800};
  EXPECT_EQ(FindZeroCrossingMono(ints.data() + 2, -2, 1, false), -1);
  const std::vector<int16_t> loud = {1000, 2000, 900, 800};
  EXPECT_EQ(FindZeroCrossingMono(loud.data() + 2, -2, 1, false), 1);
}

TEST(ZeroCrossing, StereoPrefersBothChannels) {
  // Frames (L, R). The left channel crosses between offsets -1 and -2; both cross between
  // +2 and +3.
  const std::vector<float> data = {-0.5f, 0.5f, 0.5f, 0.5f, 0.6f, 0.6f, 0.7f, 0.7f, 0.8f, 0.8f, -0.8f, -0.8f};
  const float* at = data.data() + 2 * 2;
  EXPECT_EQ(FindZeroCrossingStereo(at, -2, 3, true), 2);
  // Without the forward window, the one-channel candidate is taken.
  EXPECT_EQ(FindZeroCrossingStereo(at, -2, 1, true), -1);
  // Nothing crosses: the quietest frame by sqrt((L^2 + R^2) / 2).
  const std::vector<float> calm = {0.5f, 0.5f, 0.1f, 0.9f, 0.6f, 0.6f};
  EXPECT_EQ(FindZeroCrossingStereo(calm.data() + 2, -1, 1, true), -1);
}

// The positive half of x -> x / 2 over N = 8 steps: entry j is 2048 j (2^-15 units); a wet
// level of 2 makes it x -> x. Entries past N repeat the last one.
std::vector<int16_t> LinearTable(int32_t size, int extra) {
  std::vector<int16_t> t(size + 1 + extra);
  for (size_t j = 0; j < t.size(); ++j) t[j] = int16_t(std::min<size_t>(j, size) * 2048);
  return t;
}

TEST(Waveshape, DryCopiesAndTheCurveIsOdd) {
  const auto table = LinearTable(8, 1);
  const std::vector<float> in = {0, 0.1f, 0.3f, 0.5f, 0.99f, 1.7f, -0.1f, -0.3f, -0.5f, -1.7f};
  std::vector<float> out(in.size());
  Waveshape(in.data(), out.data(), int32_t(in.size()), table.data(), 8, 1, 0, 1);
  EXPECT_EQ(out, in);
  WaveshapeInterpolated(in.data(), out.data(), int32_t(in.size()), table.data(), 8, 1, 0, 1);
  EXPECT_EQ(out, in);

  // Wet only: x 8 rounds to the table index; 1.7 reads past the end, so the last entry.
  Waveshape(in.data(), out.data(), int32_t(in.size()), table.data(), 8, 0, 2, 1);
  const std::vector<float> stepped = {0, 0.125f, 0.25f, 0.5f, 1, 1, -0.125f, -0.25f, -0.5f, -1};
  EXPECT_EQ(out, stepped);
  // Interpolated, the linear table gives x back inside the table's range.
  WaveshapeInterpolated(in.data(), out.data(), int32_t(in.size()), table.data(), 8, 0, 2, 1);
  for (size_t i = 0; i < in.size(); ++i) EXPECT_NEAR(out[i], std::clamp(in[i], -1.0f, 1.0f), 1e-6) << i;
  // Odd symmetry: -x gives the negated output of x, in both forms.
  for (auto shaper : {&Waveshape, &WaveshapeInterpolated}) {
    std::vector<float> neg(in.size()), a(in.size()), b(in.size());
    for (size_t i = 0; i < in.size(); ++i) neg[i] = -in[i];
    shaper(in.data(), a.data(), int32_t(in.size()), table.data(), 8, 0.5f, 0.7f, 0.9f);
    shaper(neg.data(), b.data(), int32_t(in.size()), table.data(), 8, 0.5f, 0.7f, 0.9f);
    for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(b[i], -a[i]) << i;
  }
}

TEST(TwoPole, LowPassSettlesOnTheInputAndFlushesTinyState) {
  TTwoPole f;
  f.Damping = 0.5f;
  ResetTwoPole(f);
  std::vector<float> in(2 * 400), out(in.size());
  for (size_t i = 0; i < in.size(); i += 2) {
    in[i] = 1;
    in[i + 1] = -0.5f;
  }
  TwoPoleLowPassStereo(f, in.data(), out.data(), 400, 0.05f, 0);
  EXPECT_NEAR(out[798], 1, 1e-6);
  EXPECT_NEAR(out[799], -0.5f, 1e-6);
  EXPECT_GT(out[0], 0);
  EXPECT_LT(out[0], 0.1f);
  // A growing pull reaches the input sooner than a fixed one.
  TTwoPole g = {};
  g.Damping = 0.5f;
  std::vector<float> ramped(in.size());
  TwoPoleLowPassStereo(g, in.data(), ramped.data(), 40, 0.05f, 0.01f);
  EXPECT_GT(ramped[78], out[78]);
  // Silence decays the state to exactly 0 after the block.
  std::vector<float> zeros(2 * 4000, 0.0f);
  TwoPoleLowPassStereo(f, zeros.data(), zeros.data(), 4000, 0.05f, 0);
  EXPECT_EQ(f.PosL, 0);
  EXPECT_EQ(f.PosR, 0);
  EXPECT_EQ(f.VelL, 0);
  EXPECT_EQ(f.VelR, 0);
  f.Spare[2] = 3;
  f.PosL = 1;
  ResetTwoPole(f);
  EXPECT_EQ(f.PosL, 0);
  EXPECT_EQ(f.Spare[2], 0);
}

TEST(TwoPole, HighPassTakesOutDC) {
  TTwoPole f;
  f.Coef = 0.05f;
  f.Damping = 0.5f;
  std::vector<float> in(500, 0.8f), out(500);
  TwoPoleHighPassMono(f, in.data(), out.data(), 500);
  EXPECT_NEAR(out[0], 0.8f - 0.04f, 1e-6);
  EXPECT_NEAR(out[499], 0, 1e-6);
  EXPECT_EQ(f.PosR, 0);  // the right state is not used
}

TEST(RampTowards, CapsTheStepAndReportsTheReachedValue) {
  struct Case {
    float current, target;
    int32_t n;
    float largest, step, reached;
  } cases[] = {
      {0, 1, 100, 0.001f, 0.001f, 0.1f},  // capped: a tenth of the way
      {1, -1, 10, 0.1f, -0.1f, 0},        // reaches 0 exactly
      {0, 0.5f, 10, 0.1f, 0.05f, 0.5f},   // within the cap: unchanged target
      {0.25f, 0.25f, 10, 0.1f, 0, 0.25f}, // no difference: no step
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.current << " -> " << c.target);
    float step = 42, target = c.target;
    RampTowards(step, target, c.n, c.current, FloatBits(c.largest));
    EXPECT_FLOAT_EQ(step, c.step);
    EXPECT_FLOAT_EQ(target, c.reached);
    float value = c.current, start = 42;
    RampFrom(step, value, start, c.target, FloatBits(c.largest), c.n);
    EXPECT_EQ(start, c.current);
    EXPECT_FLOAT_EQ(step, c.step);
    EXPECT_FLOAT_EQ(value, c.reached);
  }
  // The landing on 0 is exact, with the step that gets there.
  float step = 0, target = -1;
  RampTowards(step, target, 10, 1, FloatBits(0.1f));
  EXPECT_EQ(FloatBits(target), 0u);
  EXPECT_EQ(step, -0.1f);
}

TEST(FixedPos, AdvanceByEqualsSingleAdvances) {
  for (double ratio : {1.0, 0.7071, 3.999999, 1234.5678, -0.25, -2.75}) {
    for (uint32_t k : {0u, 1u, 2u, 7u, 1000u, 123457u}) {
      TFixedPos a;
      FixedPosSetStep(a, ratio);
      a.Int = -5;
      a.Frac = 0xFFFFFF00u;  // close to a carry
      TFixedPos b = a;
      for (uint32_t i = 0; i < k; ++i) FixedPosAdvance(a);
      FixedPosAdvanceBy(b, k);
      EXPECT_EQ(a.Int, b.Int) << ratio << " " << k;
      EXPECT_EQ(a.Frac, b.Frac) << ratio << " " << k;
    }
  }
  TFixedPos p;
  FixedPosSetStep(p, 1.5);
  EXPECT_EQ(p.StepInt, 1);
  EXPECT_EQ(p.StepFrac, 0x80000000u);
  FixedPosAdvance(p);
  FixedPosAdvance(p);
  EXPECT_EQ(p.Int, 3);
  EXPECT_EQ(p.Frac, 0u);
  FixedPosSetStep(p, -0.25);
  EXPECT_EQ(p.StepInt, -1);
  EXPECT_EQ(p.StepFrac, 0xC0000000u);
  FixedPosReset(p);
  EXPECT_EQ(p.Int, 0);
  EXPECT_EQ(p.Frac, 0u);
  EXPECT_EQ(p.StepInt, -1);
}

TEST(Curves, Values) {
  EXPECT_FLOAT_EQ(PowerCurve(1, 2), 3);
  EXPECT_FLOAT_EQ(PowerCurve(0, 5), 0);
  EXPECT_EQ(GainToDB(1), 0);
  EXPECT_NEAR(GainToDB(10), 20, 1e-5);
  EXPECT_NEAR(GainToDB(0.5f), -6.0206f, 1e-4);
  for (float x : {0.0f, -0.0f, -1.0f}) {
    EXPECT_TRUE(std::isinf(GainToDB(x)) && GainToDB(x) < 0) << x;
  }

  const std::vector<float> x = {0, 0.25f, 0.5f, 0.75f, 1, 1.5f, 2};
  std::vector<float> y(x.size());
  TriangleWave(x.data(), y.data(), int32_t(x.size()), 1, 2);
  EXPECT_EQ(y, (std::vector<float>{2, 1, 0, 1, 2, 0, 2}));
  BumpCurve(x.data(), y.data(), int32_t(x.size()));
  EXPECT_EQ(y[0], 0);
  EXPECT_EQ(y[4], 1);
  EXPECT_EQ(y[6], 0);
  EXPECT_FLOAT_EQ(y[2], 2.25f * 0.25f);
  std::vector<float> e(4);
  ExpApproachCurve(e.data(), 4, 1, 0.5f);
  EXPECT_EQ(e, (std::vector<float>{0, 0.5f, 0.75f, 0.875f}));
}

}  // namespace
}  // namespace kw
