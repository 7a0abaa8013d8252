/*
 * Checks a running maximum over the last WindowLength samples, computed in place or from mono and
 * stereo magnitudes. SetLength chooses the window and its block structure, and the Process calls
 * carry history from one call to the next, so results must not depend on how the input is split.
 */
#include "audio/DSP_Lookahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace kw {
namespace {

TEST(PeakLookahead, BlockStructureFollowsTheWindow) {
  TPeakLookahead p;
  EXPECT_EQ(p.WindowLength, 1);
  p.SetLength(4410);
  EXPECT_EQ(p.BlockShift, 6);
  EXPECT_EQ(p.BlockCount, 72);
  EXPECT_EQ(p.RingSize, 4412);
  for (int32_t n = 1; n <= 6; ++n) {
    // Windows of up to six samples use no blocks at all.
    p.SetLength(n);
    EXPECT_EQ(p.BlockShift, 0) << n;
    EXPECT_EQ(p.BlockMask, 0) << n;
    EXPECT_EQ(p.BlockCount, 0) << n;
  }
  // Both ends of the range with blocks of four are covered; 73 is the first length to need eight.
  for (int32_t n = 7; n <= 72; ++n) {
    p.SetLength(n);
    EXPECT_EQ(p.BlockSize, 4) << n;
  }
  p.SetLength(73);
  EXPECT_EQ(p.BlockSize, 8);
  p.SetLength(-5);
  EXPECT_EQ(p.WindowLength, 1);
}

TEST(PeakLookahead, AnImpulseHoldsForExactlyTheWindow) {
  for (int32_t n : {1, 2, 5, 7, 64, 73, 441}) {
    TPeakLookahead p;
    p.SetLength(n);
    // The buffer runs well past the window, so the fall back to zero is seen too: for n = 5 the
    // impulse at 3 holds through index 7.
    std::vector<float> v(3 * size_t(n) + 10, 0.0f);
    v[3] = 1;
    p.Process(v.data(), int32_t(v.size()));
    for (size_t i = 0; i < v.size(); ++i) EXPECT_EQ(v[i], i >= 3 && i < 3 + size_t(n) ? 1.0f : 0.0f) << n << " " << i;
  }
}

// Random magnitudes against the plain window maximum, in blocks of varying size.
TEST(PeakLookahead, MatchesTheWindowMaximum) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> d(0, 1);
  for (int32_t n : {1, 3, 6, 7, 15, 16, 17, 72, 100, 441, 1000}) {
    TPeakLookahead p;
    p.SetLength(n);
    std::vector<float> in(5000);
    // The product of three uniform values is mostly small, so occasional peaks stand out and hold
    // for long stretches.
    for (float& x : in) x = d(rng) * d(rng) * d(rng);
    std::vector<float> out = in;
    // Chunk sizes run 1, 4, 13, 40, 24, 73 and so on, staying within 1 to 97; the last is cut to
    // what remains.
    for (size_t pos = 0, chunk = 1; pos < out.size(); pos += chunk, chunk = chunk * 3 % 97 + 1)
      p.Process(out.data() + pos, int32_t(std::min(chunk, out.size() - pos)));
    for (size_t i = 0; i < in.size(); ++i) {
      // The window is clipped at the start; the test precedes the subtraction because size_t would
      // wrap below zero.
      const size_t from = i + 1 >= size_t(n) ? i + 1 - n : 0;
      const float expected = *std::max_element(in.begin() + from, in.begin() + i + 1);
      ASSERT_EQ(out[i], expected) << n << " " << i;
    }
  }
}

TEST(PeakLookahead, SameLengthKeepsTheHistoryAnotherClearsIt) {
  TPeakLookahead p;
  p.SetLength(10);
  float v = 0.5f;
  p.Process(&v, 1);
  p.SetLength(10);
  float next = 0;
  p.Process(&next, 1);
  EXPECT_EQ(next, 0.5f);
  p.SetLength(11);
  next = 0;
  p.Process(&next, 1);
  EXPECT_EQ(next, 0);
}

TEST(PeakLookahead, MonoAndStereoTakeMagnitudes) {
  TPeakLookahead p;
  p.SetLength(2);
  const float mono[4] = {-0.5f, 0.25f, -0.1f, 0};
  float out[4];
  p.ProcessMono(mono, out, 4);
  EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0.5f, 0.5f, 0.25f, 0.1f}));
  // Reset keeps the length: the window of two still applies below.
  p.Reset();
  const float stereo[6] = {0.1f, -0.7f, 0.2f, 0, 0, 0};
  p.ProcessStereo(stereo, out, 3);
  EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{0.7f, 0.7f, 0.2f}));
}

}  // namespace
}  // namespace kw
