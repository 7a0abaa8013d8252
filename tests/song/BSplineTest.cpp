/*
 * Checks a spline that is fed point by point and read over a parameter from 0 to 1. With
 * interpolation on, the curve meets its points; without it, the inner points only pull the curve
 * towards them. A point marked as a knuckle counts three times among the vertices.
 */
#include "song/BSpline.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(BSpline, InterpolatedCurveMeetsItsEndsAndPoints) {
  TBSpline s;
  s.SetInterpolated(true);
  const TVertex pts[] = {{0, 0}, {1, 2}, {2, -1}, {3, 4}, {4, 0}};
  for (const TVertex& p : pts) s.AddPoint(p);
  ASSERT_EQ(s.VertexCount(), 5);
  TVertex v;
  for (int k = 0; k < 5; ++k) {
    // Five points spread evenly over the parameter, so point k lies at k / 4.
    s.Evaluate(k / 4.0, v);
    EXPECT_NEAR(v.X, pts[k].X, 1e-5) << k;
    EXPECT_NEAR(v.Y, pts[k].Y, 1e-5) << k;
  }
  EXPECT_EQ(s.MinY, -1);
  EXPECT_EQ(s.MaxY, 4);
}

TEST(BSpline, FewerThanTwoPointsEvaluateToZero) {
  TBSpline s;
  TVertex v{5, 5};
  s.Evaluate(0.5, v);
  EXPECT_EQ(v.X, 0);
  EXPECT_EQ(v.Y, 0);
  s.AddPoint({3, 3});
  s.Evaluate(0.5, v);
  EXPECT_EQ(v.X, 0);
  EXPECT_EQ(s.VertexCount(), 0);
}

TEST(BSpline, KnucklePointIsMetExactly) {
  TBSpline s;
  s.SetInterpolated(true);
  for (TVertex p : {TVertex{0, 0}, TVertex{1, 1}, TVertex{2, 0}, TVertex{3, 1}}) s.AddPoint(p);
  s.FSetKnuckle(2, true);
  EXPECT_TRUE(s.FGetKnuckle(2));
  EXPECT_FALSE(s.FGetKnuckle(1));
  // 1 + 3 + 1 + 1: the knuckle index starts at 1, so (1, 1) is the tripled point.
  EXPECT_EQ(s.VertexCount(), 6);
  TVertex v;
  s.Evaluate(2.0 / 5.0, v);  // the middle copy of the knuckle
  EXPECT_NEAR(v.X, 1, 1e-6);
  EXPECT_NEAR(v.Y, 1, 1e-6);
}

TEST(BSpline, ApproximatingCurveWithoutInterpolation) {
  TBSpline s;
  for (TVertex p : {TVertex{0, 0}, TVertex{1, 3}, TVertex{2, 0}}) s.AddPoint(p);
  TVertex v;
  s.Evaluate(0.5, v);
  EXPECT_NEAR(v.X, 1, 1e-6);
  EXPECT_NEAR(v.Y, 2, 1e-6);  // (0 + 4*3 + 0) / 6
  s.Evaluate(0, v);
  EXPECT_NEAR(v.Y, 0, 1e-6);  // the extended end keeps the first point
}

}  // namespace
}  // namespace kw
