/*
 * Checks a tension curve on 0..1 with its inverse, and the LFO shape that can be bent by such a
 * curve. SetTension and SetupLFOShape prepare a structure that the value functions then read, so
 * setup has to come first. LFO phases are 32-bit, with 2^32 steps to a cycle, so unsigned
 * wraparound is the wrap of the cycle.
 */
#include "audio/TensionCurve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kw {
namespace {

constexpr uint32_t kHalf = 0x80000000u;

TEST(TensionCurve, ValuesAndInverse) {
  // For a negative tension t the curve is ((1 + |t|)^x - 1) / |t|; a positive one gives 1 - f(1 -
  // x), with f the curve for -t. The ends 0 and 1 stay fixed.
  struct Case {
    float t, x, expected;
  } cases[] = {
      {0, 0.3f, 0.3f},
      {-1, 0.5f, 0.41421356f},                 // (sqrt 2 - 1) / 1
      {1, 0.5f, 1 - 0.41421356f},              // the mirror image
      {-100, 0.5f, (std::sqrt(101.f) - 1) / 100},
      {-5, 0, 0}, {-5, 1, 1}, {5, 0, 0}, {5, 1, 1},
  };
  for (const Case& c : cases) {
    TTensionCurve curve;
    SetTension(curve, c.t);
    const float y = TensionCurveValue(curve, c.x);
    EXPECT_NEAR(y, c.expected, 1e-5) << "t " << c.t << " x " << c.x;
    EXPECT_NEAR(TensionCurveInverse(curve, y), c.x, 1e-5) << "t " << c.t << " x " << c.x;
  }
}

TEST(LFOShape, TriangleRampAndHold) {
  TLFOShape shape;
  SetupLFOShape(shape, false, 0, 0, 0);  // a triangle
  EXPECT_EQ(shape.ShapePeriod, 0xFFFFFFFFu);
  EXPECT_EQ(shape.RiseStart, kHalf);
  EXPECT_EQ(shape.HoldStart, kHalf);
  EXPECT_FLOAT_EQ(GetLFOShapeValue(shape, 0), 1);
  EXPECT_NEAR(GetLFOShapeValue(shape, kHalf / 2), 0, 1e-6);
  EXPECT_FLOAT_EQ(GetLFOShapeValue(shape, kHalf), -1);
  EXPECT_NEAR(GetLFOShapeValue(shape, kHalf + kHalf / 2), 0, 1e-6);
  EXPECT_NEAR(GetLFOShapeValue(shape, 0xFFFFFFFFu), 1, 1e-6);
  // The rising half crosses zero three quarters through the cycle, at 0xC0000000.
  EXPECT_EQ(LFOShapeZeroPhase(shape), kHalf + 0x3FFFFFFFu + 1);

  SetupLFOShape(shape, false, 0, 0.5f, 0);  // skew to the end: a rising ramp
  // The fall is squeezed into a single phase step, so the rise begins at phase 1.
  EXPECT_EQ(shape.RiseStart, 1u);
  EXPECT_EQ(shape.HoldStart, 1u);
  float previous = -2;
  // The bound stops p at 0xE0000001, before another step could wrap it round to the start.
  for (uint32_t p = 1; p < 0xF0000000u; p += 0x10000000u) {
    const float v = GetLFOShapeValue(shape, p);
    EXPECT_GT(v, previous);
    previous = v;
  }
  EXPECT_NEAR(GetLFOShapeValue(shape, 1), -1, 1e-6);
  EXPECT_NEAR(GetLFOShapeValue(shape, kHalf), 0, 1e-6);

  SetupLFOShape(shape, false, 0.5f, 0, 0);  // positive width: the shape ends half-way, then 1
  EXPECT_EQ(shape.ShapePeriod, 0x7FFFFFFFu);
  EXPECT_FLOAT_EQ(GetLFOShapeValue(shape, 0x90000000u), 1);
  EXPECT_NEAR(GetLFOShapeValue(shape, shape.RiseStart), -1, 1e-6);

  // Between HoldStart and RiseStart the shape rests at -1, and the middle of the cycle lies in
  // that stretch.
  SetupLFOShape(shape, false, -0.5f, 0, 0);  // negative width: a hold at -1 in the middle
  EXPECT_LT(shape.HoldStart, shape.RiseStart);
  EXPECT_FLOAT_EQ(GetLFOShapeValue(shape, kHalf), -1);
}

TEST(LFOShape, TensionBendsMagnitudeOrWholeRange) {
  // Bipolar bends the magnitude and keeps the sign, so zero stays zero; unipolar maps -1..1 to
  // 0..1 first. The same raw 0.5 gives 0.414 in one and 0.364 in the other.
  TLFOShape bipolar, unipolar;
  SetupLFOShape(bipolar, false, 0, 0, -1);
  SetupLFOShape(unipolar, true, 0, 0, -1);
  // A quarter cycle down the triangle: raw value 0.5, on the way back up -0.5.
  EXPECT_NEAR(GetLFOShapeValue(bipolar, kHalf / 4), 0.41421356f, 1e-5);
  EXPECT_NEAR(GetLFOShapeValue(bipolar, kHalf + kHalf / 4), -0.41421356f, 1e-5);
  // Unipolar: 2 f((0.5 + 1) / 2) - 1 with f(0.75) = 2^0.75 - 1.
  EXPECT_NEAR(GetLFOShapeValue(unipolar, kHalf / 4), 2 * (std::pow(2.0, 0.75) - 1) - 1, 1e-5);
  TLFOShape straight;
  SetupLFOShape(straight, false, 0, 0, 0);
  EXPECT_NEAR(GetLFOShapeValue(straight, kHalf / 4), 0.5, 1e-6);
}

}  // namespace
}  // namespace kw
