/*
 * Checks the geometry, power, angle and rounding helpers with small inputs whose results can be
 * worked out by hand. Exact comparison is used where the result must be bit-exact, and a tolerance
 * where floating-point error is allowed. The rectangle, segment and snap helpers answer through
 * reference arguments, so several tests fill these with known values first and then check what a
 * success or a refusal leaves in them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/SysTools.h"
#include "core/VectorTypes.h"

namespace kw {
namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(VectorTypes, PowerSingleCases) {
  EXPECT_EQ(PowerSingle(2, 3), 8.0f);
  // A negative base with a fractional exponent has no real result, so NaN comes back, not the real
  // cube root -2.
  EXPECT_TRUE(std::isnan(PowerSingle(-8, 1.0f / 3)));
  EXPECT_EQ(PowerSingle(0, 2), 0.0f);
  EXPECT_EQ(PowerSingle(2, 0), 1.0f);
  EXPECT_EQ(PowerSingle(-2, 3), -8.0f);  // whole exponents take the integer path
  EXPECT_EQ(PowerSingle(2, -2), 0.25f);
  EXPECT_NEAR(PowerSingle(4, 0.5f), 2.0f, 1e-6);
  // The exponent comes first here, unlike in PowerSingle: (0, 5) is 5^0 = 1 and (10, 2) is 2^10 =
  // 1024.
  EXPECT_EQ(IntPowerSingle(0, 5), 1.0f);
  EXPECT_EQ(IntPowerSingle(10, 2), 1024.0f);
}

TEST(VectorTypes, PointAngleDirections) {
  // Screen y grows downward while angles grow counter-clockwise, so (0, 1) lies at three quarters
  // of a turn.
  EXPECT_EQ(PointAngle(0, 1), float(3 * kPi / 2));  // straight down on screen
  EXPECT_EQ(PointAngle(1, 0), float(2 * kPi));      // right gives 2*pi, never 0
  EXPECT_NEAR(PointAngle(0, -1), kPi / 2, 1e-6);     // up
  EXPECT_NEAR(PointAngle(-1, 0), kPi, 1e-6);         // left
}

TEST(VectorTypes, RectanglesAndPoints) {
  const TRect r{0, 0, 10, 10};
  EXPECT_TRUE(PointInRect(r, {9, 9}));
  // The right and bottom edges are exclusive: 9 is the last coordinate inside a side that ends at
  // 10.
  EXPECT_FALSE(PointInRect(r, {10, 5}));
  EXPECT_FALSE(PointInRect(r, {5, 10}));
  EXPECT_EQ(DistanceToRect(10, 5, r), 0.0f);
  // The distance runs to the nearest corner (10, 10): 3 across and 4 down give 5.
  EXPECT_EQ(DistanceToRect(13, 14, r), 5.0f);
  EXPECT_EQ(DistanceToRect(-3, 5, r), 3.0f);
  const TRect beside{10, 0, 20, 10};
  EXPECT_FALSE(RectsOverlap(r, beside));
  EXPECT_TRUE(RectsTouch(r, beside));
  EXPECT_TRUE(RectIsEmpty({5, 5, 5, 9}));
  TRect t = r;
  InflateRectBy(t, 2, 3);
  // Inflating moves opposite sides apart: 0 - 2 and 0 - 3, then 10 + 2 and 10 + 3. Offsetting adds
  // the same amount to both sides and keeps the size.
  EXPECT_EQ(t, (TRect{-2, -3, 12, 13}));
  OffsetRectBy(t, 2, 3);
  EXPECT_EQ(t, (TRect{0, 0, 14, 16}));
}

TEST(VectorTypes, DifferenceStrip) {
  TRect out;
  // The second rectangle covers the full height and the left 4 columns of the first, so one strip
  // remains, from x = 4 to 10.
  EXPECT_TRUE(RectDifferenceStrip(out, {0, 0, 10, 5}, {0, 0, 4, 5}));
  EXPECT_EQ(out, (TRect{4, 0, 10, 5}));
  EXPECT_TRUE(RectDifferenceStrip(out, {0, 0, 10, 8}, {0, 3, 10, 8}));
  EXPECT_EQ(out, (TRect{0, 0, 10, 3}));
  // A hole in the middle leaves no single rectangle. The call returns false and hands back the
  // whole first rectangle.
  EXPECT_FALSE(RectDifferenceStrip(out, {0, 0, 10, 5}, {2, 1, 4, 3}));
  EXPECT_EQ(out, (TRect{0, 0, 10, 5}));
}

TEST(VectorTypes, SegmentIntersections) {
  TPoint p{-99, -99};
  // The TRect stands for a segment, from (0, 10) to (10, 0), so its top may be larger than its
  // bottom.
  EXPECT_TRUE(SegmentIntersection({0, 0}, {10, 10}, {0, 10, 10, 0}, p));
  EXPECT_EQ(p, (TPoint{5, 5}));
  p = {-99, -99};
  EXPECT_FALSE(SegmentIntersection({0, 0}, {10, 0}, {2, 0, 8, 0}, p));  // collinear: equal slopes
  EXPECT_EQ(p, (TPoint{-99, -99}));
  EXPECT_FALSE(SegmentIntersection({0, 0}, {4, 4}, {6, 0, 6, 10}, p));  // B vertical, outside A
  // A segment through a rectangle hits the nearer edge first.
  EXPECT_TRUE(SegmentRectIntersection({-5, 5}, {15, 5}, {0, 0, 10, 10}, p));
  EXPECT_EQ(p, (TPoint{0, 5}));
  // Entirely inside: the start point.
  EXPECT_TRUE(SegmentRectIntersection({3, 3}, {4, 4}, {0, 0, 10, 10}, p));
  EXPECT_EQ(p, (TPoint{3, 3}));
}

TEST(VectorTypes, SnapRectToNearEdge) {
  // A window dragged 3 pixels right of a target's right edge snaps onto it.
  TRect r{103, 0, 153, 40};
  // dx and dy work both ways: they carry the snap range in and the distance to the matched edge
  // out.
  int dx = 8, dy = 8;
  SnapRectToRect(r, r, {0, 0, 100, 40}, dx, dy);
  EXPECT_EQ(r, (TRect{100, 0, 150, 40}));
  EXPECT_EQ(dx, 3);
  EXPECT_EQ(dy, 0);  // tops aligned exactly
  // Too far away: nothing happens.
  TRect far{200, 0, 250, 40};
  // The first call overwrote both ranges, so they are set again. The gap is now 200 - 100 = 100,
  // far beyond 8.
  dx = dy = 8;
  SnapRectToRect(far, far, {0, 0, 100, 40}, dx, dy);
  EXPECT_EQ(far, (TRect{200, 0, 250, 40}));
}

TEST(VectorTypes, SegmentDistances) {
  TVector3 a0, a1, b0, b1;
  Vec3Make(a0, 0, 0, 0);
  Vec3Make(a1, 10, 10, 0);
  Vec3Make(b0, 0, 10, 0);
  Vec3Make(b1, 10, 0, 0);
  // These are the two diagonals of a square. They cross at (5, 5, 0), so the distance is zero.
  EXPECT_NEAR(SegmentDistance(a0, a1, b0, b1), 0.0f, 1e-5);
  Vec3Make(b0, 0, 3, 0);
  Vec3Make(b1, 10, 3, 0);
  Vec3Make(a1, 10, 0, 0);
  EXPECT_NEAR(SegmentDistance(a0, a1, b0, b1), 3.0f, 1e-5);  // parallel: perpendicular distance
}

TEST(VectorTypes, Mathematics) {
  EXPECT_NEAR(double(FastLog10(1000.0L)), 3.0, 1e-12);
  EXPECT_EQ(double(Log2(8.0L)), 3.0);
  EXPECT_NEAR(double(ArcSin(1.0L)), kPi / 2, 1e-12);
  EXPECT_NEAR(double(ArcCos(1.0L)), 0, 1e-12);
  // Halves go to the even neighbour: 2.5 down to 2, 3.5 up to 4.
  EXPECT_EQ(RoundSingle(2.5f), 2.0f);
  EXPECT_EQ(RoundSingle(3.5f), 4.0f);
  float s, c;
  SinCosSingle(float(kPi / 2), s, c);
  EXPECT_NEAR(s, 1, 1e-6);
  EXPECT_NEAR(c, 0, 1e-6);
}

TEST(VectorTypes, OwnThreeDNowFlagFollowsTheProcessor) {
  EXPECT_EQ(Has3DNow, HasCPUFeature(cf3DNow));
}

}  // namespace
}  // namespace kw
