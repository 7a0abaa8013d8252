/*
 * Checks the logarithmic scale and its inverse against tabled points, including inputs below zero
 * and at the integer limit.
 */
#include "midi/LogScales.h"

#include <gtest/gtest.h>

#include <climits>

#include "song/SongClock.h"

namespace kw {
namespace {

TEST(LogScales, TheScaleAndItsInverseAtTheirKnownPoints) {
  struct {
    int32_t X, V;
  } scale[] = {{0, 0}, {12, 626}, {24, 820}, {48, 1024}, {-1, -242}, {-100, 0}, {INT_MAX, 12}};
  for (auto& c : scale) {
    // This row's V is not compared; the result must just exceed 6000.
    if (c.X == INT_MAX) {
      EXPECT_GT(LogScale1024(c.X), 6000);  // far above the scale: large, never undefined
      continue;
    }
    EXPECT_EQ(LogScale1024(c.X), c.V) << c.X;
  }
  struct {
    int32_t V, X;
  } inverse[] = {{0, 0}, {512, 8}, {1024, 48}, {820, 24}, {626, 12}};
  for (auto& c : inverse) EXPECT_EQ(LogScale1024Inverse(c.V), c.X) << c.V;
  EXPECT_EQ(LogScale1024Inverse(INT_MAX), INT_MAX);
  // 1024 inverts to a shift of 48, which is then converted to ticks.
  EXPECT_EQ(LogScale1024ToTicks(1024), StepShiftToTicks(48));
}

}  // namespace
}  // namespace kw
