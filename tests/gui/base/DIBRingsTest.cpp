// Glows, lit and shaded rings, ring sectors and wedges of the bitmap.
#include <gtest/gtest.h>

#include <cmath>

#include "gui/base/DIB.h"
#include "gui/base/DIBTestUtil.h"

namespace kw {
namespace {

using dibtest::Blended;
using dibtest::Byte;
using dibtest::FillBytes;
using dibtest::Pixel32;
using dibtest::TBlack;
using dibtest::Untouched;

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// ---- glows and rings ---------------------------------------------------------------------------

TEST(DIBShapes, GlowWithCurvatureZeroFallsLinearlyToTheRim) {
  TBlack dib(64, 64);
  dib.FillEllipseGlow(kWhite, 32, 32, 20, 1, 1, 0);
  for (int d = 0; d <= 20; ++d) {
    const int v = int(std::nearbyint((1 - d / 20.0) * 256));
    EXPECT_EQ(Byte(dib, 32 + d, 32, 0), Blended(v)) << d;
  }
  // A positive curvature falls faster near the centre: ((5 + 1)^(1/2) - 1) / 5 at half way.
  TBlack curved(64, 64);
  curved.FillEllipseGlow(kWhite, 32, 32, 20, 1, 1, 5);
  EXPECT_EQ(Byte(curved, 42, 32, 0), Blended(int(std::nearbyint((std::sqrt(6.0) - 1) / 5 * 256))));
  EXPECT_EQ(Byte(curved, 52, 32, 0), 0);
}

TEST(DIBShapes, GlowsOfNoSizeOrImpossibleShapeDrawNothing) {
  TBlack dib;
  dib.FillEllipseGlow(kWhite, 32, 32, 0, 1, 1, 1);
  dib.FillEllipseGlow(kWhite, 32, 32, 10, 0, 1, 1);
  dib.FillEllipseGlow(kWhite, 32, 32, 10, -2, 1, 1);
  dib.FillEllipseGlow(kWhite, 32, 32, 10, 1, 1, -1);
  dib.FillEllipseGlow(kWhite, 32, 32, 10, 1, 1, -3);
  dib.FillGlowRingAA(kWhite, 32, 32, 10, 10, 1, 2);
  dib.FillGlowRingAA(kWhite, 32, 32, 5, 10, 1, -1);
  dib.FillRingAA(kWhite, false, 32, 32, 10, 10, 1);
  dib.FillRingAA(kWhite, true, 32, 32, 12, 10, 1);
  dib.FillArcAA(kWhite, 32, 32, 5, 0, 32, 32, 10, 1, 0, 1, 32, 32, 1);
  dib.FillArcAA(kWhite, 32, 32, 5, 1, 32, 32, 10, -1, 0, 1, 32, 32, 1);
  EXPECT_TRUE(Untouched(dib));
}

TEST(DIBShapes, ElongatedGlowReachesFurtherDown) {
  TBlack dib(64, 64);
  dib.FillEllipseGlow(kWhite, 32, 20, 10, 3, 1, 1);
  EXPECT_GT(Byte(dib, 32, 45, 0), 0);
  EXPECT_EQ(Byte(dib, 45, 20, 0), 0);
}

TEST(DIBShapes, NoisyGlowRoundsEachPixelUpOrDown) {
  TBlack plain(64, 64), noisy(64, 64);
  noisy.Noise = 1;
  plain.FillEllipseGlow(kWhite, 32, 32, 25, 1, 0.7f, 2);
  noisy.FillEllipseGlow(kWhite, 32, 32, 25, 1, 0.7f, 2);
  int differ = 0;
  for (int x = 7; x <= 57; ++x) {
    const int a = Byte(plain, x, 32, 0), b = Byte(noisy, x, 32, 0);
    EXPECT_LE(std::abs(a - b), 1) << x;
    differ += a != b;
  }
  EXPECT_GT(differ, 0);
}

TEST(DIBShapes, GreyGlowInAddModeAddsToAllFourBytes) {
  TDIB dib(40, 40, 32);
  FillBytes(dib, 10);
  dib.SetDrawMode(DrawModeAdd);
  dib.FillEllipseGlow(0x80808080, 20, 20, 10, 1, 1, 0);
  EXPECT_EQ(Pixel32(dib, 20, 20), 0x8A8A8A8Au);  // 10 + round(1 x 1 x 128)
  const int at5 = 10 + int(std::nearbyint(0.5 * 128));
  EXPECT_EQ(Byte(dib, 25, 20, 3), at5);
  EXPECT_EQ(Byte(dib, 25, 20, 0), at5);
}

TEST(DIBShapes, GlowRingWithCurvatureZeroFallsLinearly) {
  TBlack dib(64, 64);
  dib.FillGlowRingAA(kWhite, 32, 32, 5, 25, 1, 0);
  EXPECT_EQ(Byte(dib, 32 + 15, 32, 0), Blended(128));  // s = 1/2
  EXPECT_EQ(Byte(dib, 32 + 5, 32, 0), 255);            // at the inner radius: full
  EXPECT_EQ(Byte(dib, 32 + 3, 32, 0), 0);              // beyond the soft inner edge
  EXPECT_EQ(Byte(dib, 32 + 4, 32, 0), 0);              // edge 0 exactly one pixel in
}

TEST(DIBShapes, SteepRingDrawsNothingInItsHole) {
  TBlack dib(64, 64);
  dib.FillRingAA(kWhite, true, 32, 32, 15, 25, 1);
  for (int d = 0; d <= 15; ++d) EXPECT_EQ(Pixel32(dib, 32 + d, 32), 0u) << d;
  const double ramp = std::pow((24 - 15) / 10.0, 4);
  EXPECT_EQ(Byte(dib, 32 + 24, 32, 0), Blended(int(std::nearbyint(ramp * 256))));
}

TEST(DIBShapes, ShadedRingLightsItsLobesAndCoversTheWholeDiscWithoutAHole) {
  TBlack dib(64, 64);
  dib.FillRingShadedAA(kWhite, 2, 32, 32, 0, 25, 1, 1, 0, 0, 0, 0);
  // Two lobes without squaring: dark at the sides, lit above and below (or the reverse);
  // whichever, opposite directions match and the quarter turn differs.
  const int right = Byte(dib, 50, 32, 0), left = Byte(dib, 14, 32, 0);
  const int up = Byte(dib, 32, 14, 0), down = Byte(dib, 32, 50, 0);
  EXPECT_NEAR(right, left, 2);
  EXPECT_NEAR(up, down, 2);
  EXPECT_GT(std::abs(right - up), 100);
  // Near the centre (inside any band) the shading still lands.
  EXPECT_GT(std::max(Byte(dib, 35, 32, 0), Byte(dib, 32, 35, 0)), 0);
  // With a hole the inside stays dark.
  TBlack ring(64, 64);
  ring.FillRingShadedAA(kWhite, 2, 32, 32, 20, 25, 1, 1, 0, 0, 0, 0.5f);
  EXPECT_EQ(Pixel32(ring, 32, 32), 0u);
  EXPECT_EQ(Pixel32(ring, 32 + 10, 32), 0u);
  EXPECT_GT(Byte(ring, 32 + 23, 32, 0), 0);
}

TEST(DIBShapes, ShadedRingGreyInAddModeAddsEquallyToAllBytes) {
  TBlack dib(64, 64);
  dib.SetDrawMode(DrawModeAdd);
  dib.FillRingShadedAA(0x60606060, 2, 31.5f, 31.5f, 0, 25, 0.3f, 10, 0, 1, 0.2f, -0.1f);
  int lit = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint32_t p = Pixel32(dib, x, y);
      ASSERT_EQ(p, (p & 0xFF) * 0x01010101u);
      lit += p != 0;
    }
  EXPECT_GT(lit, 100);
}

// ---- sectors and wedges ------------------------------------------------------------------------

TEST(DIBShapes, ArcLeavesOutTheGapBetweenItsAngles) {
  TBlack dib(64, 64);
  // The gap from 45 to 135 degrees: the top quarter stays empty.
  dib.FillArcAA(kWhite, 32, 32, 15, 1, 32, 32, 25, 1, float(kPi / 4), float(3 * kPi / 4), 32, 32, 1);
  EXPECT_EQ(Pixel32(dib, 32, 32 - 20), 0u);  // straight up
  EXPECT_EQ(Pixel32(dib, 32, 32 + 20), kWhite);
  EXPECT_EQ(Pixel32(dib, 32 + 20, 32), kWhite);
  EXPECT_EQ(Pixel32(dib, 32, 32), 0u);       // the hole
  EXPECT_EQ(Pixel32(dib, 32, 32 + 28), 0u);  // beyond the rim
}

TEST(DIBShapes, ArcWithoutAGapIsTheWholeRing) {
  TBlack dib(64, 64);
  dib.FillArcAA(kWhite, 32, 32, 15, 1, 32, 32, 25, 1, 2, 2, 32, 32, 1);
  for (int a = 0; a < 360; a += 15) {
    const int x = int(std::lrint(32 + 20 * std::cos(a * kPi / 180))), y = int(std::lrint(32 - 20 * std::sin(a * kPi / 180)));
    EXPECT_GE(Byte(dib, x, y, 0), 127) << a;
  }
}

TEST(DIBShapes, WedgeCoversEveryDirectionButItsGapOverTheWholeClip) {
  TBlack dib(64, 64);
  dib.SetClipRect({0, 0, 64, 48});
  dib.FillWedgeAA(kWhite, 32, 32, float(kPi / 4), float(3 * kPi / 4), 1);
  EXPECT_EQ(Pixel32(dib, 32, 2), 0u);        // straight up, far away
  EXPECT_EQ(Pixel32(dib, 2, 40), kWhite);    // lower left
  EXPECT_EQ(Pixel32(dib, 62, 32), kWhite);   // right
  EXPECT_EQ(Pixel32(dib, 32, 50), 0u);       // outside the clip
}

}  // namespace
}  // namespace kw
