// The declickers: side lengths at a rate, the filter sweep's last millisecond, a cut inside
// a block, the held value fading.
#include "engine/Declicker.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio/AudioRenderer.h"

namespace kw {
namespace {

TEST(Declicker, SideLengthsFollowTheRate) {
  TAudioRenderer r;
  r.SetSampleRate(44100);
  BuildDeclickers(r);
  EXPECT_EQ(Declickers[0].Sides[0].Mode, 0);
  EXPECT_EQ(Declickers[0].Sides[0].Length, 0);
  EXPECT_EQ(Declickers[0].Sides[1].Length, 441);   // 10 ms
  // The exact figure is 4 * 44.1 = 176.4 frames, so a length that is not whole drops its fraction.
  EXPECT_EQ(Declickers[1].Sides[0].Length, 176);   // 4 ms
  EXPECT_EQ(Declickers[2].Sides[1].Length, 882);   // 20 ms
  EXPECT_EQ(Declickers[4].Sides[1].Length, 4410);  // 100 ms
  EXPECT_EQ(Declickers[5].Sides[1].Length, 8820);  // 200 ms
  // A falling end curve, a rising start fade.
  EXPECT_GT(GetDeclickCurve(Declickers[3], 1, 0), 0.99f);
  EXPECT_LT(GetDeclickCurve(Declickers[3], 1, 1), 0.01f);
  EXPECT_LT(GetDeclickCurve(Declickers[3], 0, 0), 0.01f);
  // A gain lies between 0 and 1, so -1 cannot be mistaken for a point on a curve.
  EXPECT_EQ(GetDeclickCurve(Declickers[1], 1, 0.5), -1);
}

TEST(Declicker, AFilterSweepSideFadesOnlyItsLastMillisecond) {
  TAudioRenderer r;
  r.SetSampleRate(44100);
  TDeclicker d;
  d.Build(0, 1, 0, 0, 10, 0, r);
  const TDeclickSide& s = d.Sides[1];
  ASSERT_EQ(s.Length, 441);
  // One millisecond is 44.1 frames, taken as 44, so frames 0 to 396 keep full gain and the fade
  // covers 397 to 440.
  for (int i = 0; i < 441 - 44; ++i) ASSERT_EQ(s.A[i], 1.0f) << i;
  for (int i = 441 - 44; i < 441; ++i) EXPECT_LT(s.A[i], 1.0f) << i;
  EXPECT_NEAR(s.B[440], 1.0f, 1e-6);
}

TEST(Declicker, AVoiceCutMidBlockKeepsTheFramesBeforeTheCut) {
  TAudioRenderer r;
  r.SetSampleRate(44100);
  TDeclicker d;
  d.Build(0, 3, 0, 0, 10, 0, r);
  TDeclickState s;
  InitDeclickState(d, s, false);
  std::vector<float> block(2 * 256, 0.5f);
  s.Pos1 = 0;
  // The first 100 stereo frames, 200 interleaved samples, stay ahead of the fade. The other 256 -
  // 100 = 156 frames use it up, which is where Pos1 stands afterwards.
  s.Before1 = 100;
  ApplyDeclick(d, s, block.data(), 256);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(block[i], 0.5f) << i;
  EXPECT_LT(block[2 * 255], 0.5f);
  EXPECT_EQ(s.Pos1, 156);
  // It ends at its length and the rest is silent.
  for (int k = 0; k < 3; ++k) ApplyDeclick(d, s, block.data(), 256);
  // After the first block 441 - 156 = 285 frames of fade are left, and three more blocks offer
  // 768, so the state has to be done.
  EXPECT_TRUE(DeclickDone(d, s));
  EXPECT_EQ(block[2 * 255], 0.0f);
}

TEST(Declicker, HoldAndFadeOutputsOnlyTheHeldValueFading) {
  TAudioRenderer r;
  r.SetSampleRate(44100);
  TDeclicker d;
  d.Build(0, 2, 0, 0, 10, 0, r);
  TDeclickState s;
  InitDeclickState(d, s, false);
  s.Pos1 = 0;
  std::vector<float> block(2 * 512);
  // Only frame 0 holds 0.8. The later frames step between 0 and -1.8, so any input leaking past
  // the held value would break the comparison with the curve or the steady fall.
  for (int i = 0; i < 512; ++i) block[2 * i] = block[2 * i + 1] = i == 0 ? 0.8f : -0.3f * (i % 7);
  ApplyDeclick(d, s, block.data(), 512);
  for (int i = 0; i < 441; ++i) ASSERT_NEAR(block[2 * i], 0.8f * d.Sides[1].A[i], 1e-7) << i;
  for (int i = 1; i < 441; ++i) ASSERT_LE(block[2 * i], block[2 * i - 2]);
  for (int i = 441; i < 512; ++i) ASSERT_EQ(block[2 * i], 0.0f);
}

}  // namespace
}  // namespace kw
