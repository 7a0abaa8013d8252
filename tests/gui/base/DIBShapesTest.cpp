// Anti-aliased shapes of the bitmap: rectangles with sub-pixel edges, discs and rings (both
// methods), ellipses and rounded rectangles.
#include <gtest/gtest.h>

#include <algorithm>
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

// Checks anti-aliased shapes by drawing them, mostly in white on a black bitmap, and reading
// single bytes back, so that a byte shows directly how much of its pixel was covered. Expected
// values come from three sources: Blended, which turns a coverage into a byte, a formula for the
// covered area or distance worked out in the test, or a second bitmap drawn by a simpler call.
// Coordinates are chosen so that edges fall on known fractions of a pixel. Where nothing may be
// drawn, Untouched or a comparison with 0 covers the case.
constexpr uint32_t kWhite = 0xFFFFFFFF;


// ---- sub-pixel rectangles ----------------------------------------------------------------------

TEST(DIBShapes, RectangleWithHalfPixelEdgesGivesItsEdgesHalfCoverage) {
  // Edges are held in steps of 1/256. The fraction 0.5 is 128, so the left and top pixels get 255
  // - 128 = 127 and the right and bottom ones 128. The corner multiplies two edges: 127 * 127 /
  // 256 = 63. That is why opposite sides differ by one.
  TBlack dib(32, 32);
  dib.FillRectAA({10.5f, 10.5f, 20.5f, 20.5f}, kWhite, 256, 0);
  for (int i = 11; i <= 19; ++i) {
    EXPECT_EQ(Pixel32(dib, i, 15), kWhite) << i;
    EXPECT_EQ(Pixel32(dib, 15, i), kWhite) << i;
  }
  EXPECT_EQ(Byte(dib, 10, 15, 0), Blended(127));
  EXPECT_EQ(Byte(dib, 15, 10, 0), Blended(127));
  EXPECT_EQ(Byte(dib, 20, 15, 0), Blended(128));
  EXPECT_EQ(Byte(dib, 15, 20, 0), Blended(128));
  EXPECT_EQ(Byte(dib, 10, 10, 0), Blended(63));
  EXPECT_EQ(Pixel32(dib, 9, 15), 0u);
  EXPECT_EQ(Pixel32(dib, 21, 15), 0u);
}

TEST(DIBShapes, RectangleInsideOnePixelColumnGetsTheDifferenceOfItsFractions) {
  TBlack dib(16, 16);
  // Left fraction 51, right fraction 179: (255 - 51 + 179) mod 256 = 127.
  dib.FillRectAA({5.2f, 2.0f, 5.7f, 9.0f}, kWhite, 256, 0);
  // Both edges fall in column 5, so one pixel carries the whole width of 0.5 and column 6 must
  // stay black.
  EXPECT_EQ(Byte(dib, 5, 4, 0), Blended(127));
  EXPECT_EQ(Pixel32(dib, 6, 4), 0u);
  // Empty and inverted rectangles draw nothing.
  TBlack other(16, 16);
  other.FillRectAA({5.5f, 2, 5.5f, 9}, kWhite, 256, 0);
  other.FillRectAA({8, 2, 4, 9}, kWhite, 256, 0);
  EXPECT_TRUE(Untouched(other));
}

// The last argument picks the curve that maps edge coverage. Curve 3 is a square root, so 127
// becomes about 180 of 256, and the edge comes out brighter than with curve 0.
TEST(DIBShapes, CurvesLiftTheEdgeCoverage) {
  TBlack a(32, 32), b(32, 32);
  a.FillRectAA({10.5f, 10.5f, 20.5f, 20.5f}, kWhite, 256, 0);
  b.FillRectAA({10.5f, 10.5f, 20.5f, 20.5f}, kWhite, 256, 3);
  EXPECT_EQ(Byte(b, 10, 15, 0), Blended(CoverageCurves[3][127]));
  EXPECT_GT(Byte(b, 10, 15, 0), Byte(a, 10, 15, 0));
}

// The outline is one pixel wide and lies inside the rectangle. From 5.5 it reaches to 6.5, so rows
// 5 and 6 share it; at the bottom it runs from 19.5 to 20.5 and is shared by rows 19 and 20.
TEST(DIBShapes, FrameRectOutlinesWithSubPixelEdgesAndLeavesTheInside) {
  TBlack dib(40, 40);
  // One-pixel bands on half-pixel edges: each covers half of two rows or columns.
  dib.FrameRectAA({5.5f, 5.5f, 30.5f, 20.5f}, kWhite, 256);
  EXPECT_EQ(Byte(dib, 15, 5, 0), Blended(127));
  EXPECT_EQ(Byte(dib, 15, 6, 0), Blended(128));
  EXPECT_EQ(Byte(dib, 15, 19, 0), Blended(127));
  EXPECT_EQ(Byte(dib, 15, 20, 0), Blended(128));
  EXPECT_EQ(Byte(dib, 5, 12, 0), Blended(127));
  EXPECT_EQ(Byte(dib, 6, 12, 0), Blended(128));
  EXPECT_EQ(Byte(dib, 29, 12, 0), Blended(127));
  EXPECT_EQ(Byte(dib, 30, 12, 0), Blended(128));
  for (int y = 8; y <= 18; ++y)
    for (int x = 8; x <= 27; ++x) ASSERT_EQ(Pixel32(dib, x, y), 0u) << x << "," << y;
  TBlack whole(40, 40);
  whole.FrameRectAA({5, 5, 30, 20}, kWhite, 256);
  EXPECT_EQ(Byte(whole, 15, 5, 0), Blended(255));  // a whole-pixel edge has coverage 255
  EXPECT_EQ(Pixel32(whole, 15, 6), 0u);
}

// Every pixel of a frame on fractional edges, its corners too, carries the area the outline
// covers in it: the outer rectangle less the one a pixel inside it.
TEST(DIBShapes, FramePixelsCarryTheAreaTheOutlineCoversCornersToo) {
  // Length of the part of a0..a1 that lies within pixel p, which spans p to p + 1; never negative.
  // For 5.5..30.5 and pixel 5 it is 0.5, for pixel 6 it is 1.
  auto overlap = [](double a0, double a1, double p) { return std::max(0.0, std::min(a1, p + 1) - std::max(a0, p)); };
  // The fourth frame is 1.75 wide and the fifth 1.7 high, too thin to have an inside; the last has
  // whole-pixel edges.
  const float frames[][4] = {{5.5f, 5.5f, 30.5f, 20.5f}, {3.25f, 4.75f, 17.6f, 12.1f}, {2.9f, 2.1f, 9.3f, 8.8f},
                             {6.5f, 6.5f, 8.25f, 30.5f}, {4.5f, 10.2f, 25.5f, 11.9f}, {5, 5, 30, 20}};
  for (const auto& f : frames) {
    SCOPED_TRACE(testing::Message() << f[0] << "," << f[1] << "," << f[2] << "," << f[3]);
    TBlack dib(40, 40);
    dib.FrameRectAA({f[0], f[1], f[2], f[3]}, kWhite, 256);
    // With two pixels or less in either direction the opposite bands meet, so nothing is
    // subtracted and the frame counts as a solid rectangle.
    const bool inner = f[2] - f[0] > 2 && f[3] - f[1] > 2;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        double area = overlap(f[0], f[2], x) * overlap(f[1], f[3], y);
        if (inner) area -= overlap(f[0] + 1, f[2] - 1, x) * overlap(f[1] + 1, f[3] - 1, y);
        // Within the rounding of 1/256 steps per edge and of the blend.
        ASSERT_NEAR(Byte(dib, x, y, 0), area * 255, 3.5) << x << "," << y;
      }
  }
  TBlack corner(40, 40);
  // Pixel (6, 6) lies fully within the outer rectangle, and the inner one, starting at 6.5, takes
  // 0.5 * 0.5 of it: 0.75 * 255 is about 191.
  corner.FrameRectAA({5.5f, 5.5f, 30.5f, 20.5f}, kWhite, 256);
  EXPECT_NEAR(Byte(corner, 6, 6, 0), 191, 1);  // three quarters of the pixel, blended once
}

// ---- discs and rings ---------------------------------------------------------------------------

TEST(DIBShapes, DiscInteriorIsExactlyTheColourInEveryDrawMode) {
  // The background 0x5A is neither black nor white, so that adding, subtracting or writing one
  // channel each leaves a visible result. FillRect at opacity 256 serves as the reference for the
  // disc.
  for (int mode = 0; mode < 4; ++mode) {
    TDIB disc(40, 40, 32), rect(40, 40, 32);
    FillBytes(disc, 0x5A);
    FillBytes(rect, 0x5A);
    disc.SetDrawMode(mode);
    rect.SetDrawMode(mode);
    disc.ChannelIndex = rect.ChannelIndex = 1;
    disc.FillDiscAA(0xC0336699, 20, 20, 0, 10, 1);
    rect.FillRect({0, 0, 40, 40}, 0xC0336699, 256);
    for (int y = 10; y <= 30; ++y)
      for (int x = 10; x <= 30; ++x)
        if (std::hypot(x - 20, y - 20) <= 8.5) {
          // Only pixels within 8.5 of the centre are compared. Coverage (r * r - d * d) / (2 * r)
          // for radius 10 reaches 1 at a distance of about 8.9, so these are full and the soft rim
          // is left out.
          ASSERT_EQ(Pixel32(disc, x, y), Pixel32(rect, x, y)) << mode;
        }
    EXPECT_EQ(Pixel32(disc, 20, 20 - 11), 0x5A5A5A5Au) << mode;  // outside the rim
  }
}

// The two methods differ in rounding: the row method truncates every value, the span method
// rounds the values of its bands to nearest. Each case is drawn and told apart by pixels
// where the two roundings disagree.
TEST(DIBShapes, DiscsAndRingsChooseTheirMethodByTheirRadii) {
  struct TCase {
    float Inner, Radius;
    bool Span;
  };
  // For full discs the choice changes between radius 16 and 20. For rings neither width nor radius
  // decides alone: 28/30 uses spans, but the thinner 23/24 and the equally large 20/30 use rows.
  const TCase cases[] = {{28, 30, true},  {20, 30, false}, {20, 24, false}, {23, 24, false},
                         {0, 16, false},  {0, 20, true},   {0, 40, true},   {5, 40, false}};
  for (const TCase& c : cases) {
    // A centre off the pixel grid gives the rim many different coverages, so some pixels are bound
    // to tell the two roundings apart.
    const float cx = 40.3f, cy = 39.6f;
    TBlack dib(82, 82);
    dib.FillDiscAA(kWhite, cx, cy, c.Inner, c.Radius, 1);
    // The hole's edge starts one pixel inside the inner radius. The lower bound of 1/1024 keeps q
    // above zero, because the coverage below divides by it.
    const double r = c.Radius, q = std::max(double(c.Inner) - 1, 1.0 / 1024);
    int spanEvidence = 0, rowEvidence = 0;
    for (int y = 0; y < 82; ++y)
      for (int x = 0; x < 82; ++x) {
        const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        // Coverage is 0 at distance r and close to 1 one pixel further in: for r 30 and distance
        // 29 it is 59 / 60.
        double cover = std::max(0.0, std::min(1.0, (r * r - d2) * 0.5 / r));
        if (c.Inner > 1) cover *= std::max(0.0, std::min(1.0, (d2 - q * q) * 0.5 / q));
        // A value of 100.7 becomes 100 by truncation and 101 by rounding.
        const int truncated = int(cover * 256), rounded = int(std::nearbyint(cover * 256));
        // Pixels where both roundings give the same byte say nothing about the method, so they are
        // skipped.
        if (Blended(truncated) == Blended(rounded)) continue;
        const int got = Byte(dib, x, y, 0);
        spanEvidence += got == Blended(rounded);
        rowEvidence += got == Blended(truncated);
      }
    // The method expected must be seen at least once and the other not at all; a byte that matches
    // neither is not counted.
    if (c.Span) {
      EXPECT_GT(spanEvidence, 0) << c.Inner << "/" << c.Radius;
      EXPECT_EQ(rowEvidence, 0) << c.Inner << "/" << c.Radius;
    } else {
      EXPECT_GT(rowEvidence, 0) << c.Inner << "/" << c.Radius;
      EXPECT_EQ(spanEvidence, 0) << c.Inner << "/" << c.Radius;
    }
  }
}

// The point at distance 28 lies in the full part of the 28/30 ring, the one at distance 20 in its
// hole. An inner radius of 15 with an outer one of 8 leaves no area at all.
TEST(DIBShapes, RingsLeaveTheirHoleAndHolesLargerThanTheDiscLeaveEverything) {
  TBlack dib(70, 70);
  dib.FillDiscAA(kWhite, 35, 35, 28, 30, 1);
  dib.FillDiscAA(kWhite, 10, 10, 3, 6, 1);
  EXPECT_EQ(Pixel32(dib, 35, 35), 0u);
  EXPECT_EQ(Pixel32(dib, 35 + 20, 35), 0u);
  EXPECT_GT(Byte(dib, 35 + 28, 35, 0), 200);
  EXPECT_EQ(Pixel32(dib, 10, 10), 0u);
  TBlack other(40, 40);
  other.FillDiscAA(kWhite, 20, 20, 15, 8, 1);
  EXPECT_TRUE(Untouched(other));
}

// At pixel 12 the distance is 8. Shifted a third to the left, byte 0 sees 7.67, well inside radius
// 8.3, while byte 2 sees 8.33, just outside. On the right side it is the other way round. A caller
// that needs its earlier draw mode must set it again afterwards.
TEST(DIBShapes, LcdDiscMovesEachColourByteByAThirdAndEndsInMode0) {
  TBlack dib(40, 40);
  dib.SetDrawMode(DrawModeAdd);
  dib.FillDiscLCD(kWhite, 20, 20, 0, 8.3f, 1);
  EXPECT_EQ(dib.DrawMode(), DrawModeBlend);
  // Byte 0 is drawn a third to the left, byte 2 a third to the right; alpha is left.
  EXPECT_GT(Byte(dib, 12, 20, 0), Byte(dib, 12, 20, 2));
  EXPECT_LT(Byte(dib, 28, 20, 0), Byte(dib, 28, 20, 2));
  EXPECT_EQ(Byte(dib, 20, 20, 3), 0);
  EXPECT_EQ(Byte(dib, 20, 20, 1), 255);
}

TEST(DIBShapes, EllipseIsSoftOverOnePixelAcrossAndSymmetric) {
  TBlack dib(60, 40);
  dib.FillEllipseAA(kWhite, 30, 20, 20, 10, 1);
  EXPECT_EQ(Pixel32(dib, 30, 20), kWhite);
  EXPECT_EQ(Byte(dib, 50, 20, 0), 0);  // on the rim: coverage 0
  EXPECT_EQ(Byte(dib, 30, 31, 0), 0);
  EXPECT_EQ(Byte(dib, 49, 20, 0), 255);  // one pixel in: full
  // The loop compares each pixel with the one opposite through the centre (30, 20), so the shape
  // must not change under half a turn.
  for (int y = 10; y <= 30; ++y)
    for (int x = 10; x <= 50; ++x) ASSERT_EQ(Byte(dib, x, y, 0), Byte(dib, 60 - x, 40 - y, 0)) << x << "," << y;
}

// ---- rounded rectangles ------------------------------------------------------------------------

TEST(DIBShapes, RoundRectRadiusIsHeldToHalfTheSmallerSide) {
  // The rectangle is 40 by 20, so a radius of 50 is cut to 10 and both calls must give the same
  // pixels.
  TBlack big, half;
  big.FillRoundRectAA({4, 4, 44, 24}, 50, kWhite, 256);
  half.FillRoundRectAA({4, 4, 44, 24}, 10, kWhite, 256);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(Pixel32(big, x, y), Pixel32(half, x, y)) << x << "," << y;
  EXPECT_EQ(Pixel32(big, 4, 4), 0u);          // the corner is cut
  EXPECT_EQ(Pixel32(big, 24, 14), kWhite);    // the middle is full
}

// Opacity 200 makes the comparison cover blending too, not just plain writes.
TEST(DIBShapes, RoundRectOfRadiusZeroIsThePlainRectangle) {
  TBlack a, b;
  a.FillRoundRectAA({3, 5, 30, 20}, 0, 0xFF123456, 200);
  b.FillRect({3, 5, 30, 20}, 0xFF123456, 200);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(Pixel32(a, x, y), Pixel32(b, x, y));
}

TEST(DIBShapes, RoundRectCornersStayInsideTheirSquaresAndRestoreTheClip) {
  TBlack dib;
  // This clip is wider than the shape, so a pixel outside the shape was not stopped by the
  // caller's clip, and GetClipRect shows whether drawing gave the clip back unchanged.
  const TRect clip{2, 2, 60, 60};
  dib.SetClipRect(clip);
  dib.FillRoundRectAA({10, 10, 40, 30}, 6, kWhite, 256);
  EXPECT_EQ(dib.GetClipRect(), clip);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (x < 10 || x >= 40 || y < 10 || y >= 30) {
        ASSERT_EQ(Pixel32(dib, x, y), 0u) << x << "," << y;
      }
}

// One pixel of width has no room for a radius of 4 or two bands of 2, so the column is filled over
// its full height, ends included. A rectangle with no width and a frame of width 0 each draw
// nothing.
TEST(DIBShapes, FrameOfOnePixelWidthFillsAndOfZeroDrawsNothing) {
  TBlack dib(30, 30);
  dib.FrameRoundRectAA({5, 3, 6, 23}, 4, 2, kWhite, 256);
  for (int y = 3; y < 23; ++y) EXPECT_EQ(Pixel32(dib, 5, y), kWhite);
  EXPECT_EQ(Pixel32(dib, 4, 10), 0u);
  EXPECT_EQ(Pixel32(dib, 6, 10), 0u);
  TBlack other(30, 30);
  other.FrameRoundRectAA({5, 3, 5, 23}, 4, 2, kWhite, 256);
  other.FrameRoundRectAA({5, 3, 25, 23}, 4, 0, kWhite, 256);
  EXPECT_TRUE(Untouched(other));
}

TEST(DIBShapes, FrameLeavesTheInsideAndRoundsTheCorners) {
  TBlack dib(50, 50);
  dib.FrameRoundRectAA({5, 5, 45, 35}, 8, 2, kWhite, 256);
  EXPECT_EQ(Pixel32(dib, 25, 5), kWhite);
  EXPECT_EQ(Pixel32(dib, 25, 6), kWhite);
  EXPECT_EQ(Pixel32(dib, 25, 7), 0u);
  EXPECT_EQ(Pixel32(dib, 5, 20), kWhite);
  EXPECT_EQ(Pixel32(dib, 25, 20), 0u);
  EXPECT_EQ(Pixel32(dib, 5, 5), 0u);   // the corner itself is cut away
  // The arc's centre is (13, 13) with radii 6 and 8; the middle of this pixel is about 7.8 away
  // from it.
  EXPECT_GT(Byte(dib, 7, 7, 0), 100);  // the ring passes near it
  TBlack grad(50, 50);
  grad.FrameRoundRectGradAA({5, 5, 45, 35}, 8, 2, 0xFF0000FF, 0xFFFF0000, 256);
  // The first colour belongs to the top row and the second to the bottom one, row 34, since Bottom
  // 35 is exclusive. Both ends must be exact.
  EXPECT_EQ(Pixel32(grad, 25, 5), 0xFF0000FFu);
  EXPECT_EQ(Pixel32(grad, 25, 34), 0xFFFF0000u);
  EXPECT_EQ(Pixel32(grad, 25, 20), 0u);
}

}  // namespace
}  // namespace kw
