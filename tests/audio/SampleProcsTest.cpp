#include "audio/SampleProcs.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kw
