// The scope capture: whole display steps, and the newest window kept for a GUI that never
// takes.
#include "engine/WAVMonitor.h"

#include <gtest/gtest.h>

#include <vector>

namespace kw {
namespace {

std::vector<float> Frames(int32_t first, int32_t count) {
  std::vector<float> v;
  for (int32_t i = 0; i < count; ++i) {
    v.push_back(static_cast<float>(first + i));
    v.push_back(-static_cast<float>(first + i));
  }
  return v;
}

TEST(WAVMonitor, TakesReportWholeStepsAndAskForTheRest) {
  TWAVMonitor m;
  m.SetPeriod(4096);
  m.SetStep(1024);
  EXPECT_EQ(m.Limit(), 6144);
  EXPECT_FALSE(m.Add(Frames(0, 2048).data(), 2048));  // a display needs the whole period
  m.Take();
  EXPECT_EQ(m.StepsConsumed(), 0);
  EXPECT_EQ(m.FramesNeeded(), 1024);
  EXPECT_TRUE(m.Add(Frames(2048, 2048).data(), 2048));
  m.Take();
  EXPECT_EQ(m.StepsConsumed(), 1);
  EXPECT_EQ(m.ReadFrames(), 4096);
  EXPECT_EQ(m.ReadSample()[2 * 4095], 4095.0f);
  // The next take drops the step consumed from the front.
  m.Add(Frames(4096, 1024).data(), 1024);
  m.Take();
  EXPECT_EQ(m.ReadSample()[0], 1024.0f);
  EXPECT_EQ(m.StepsConsumed(), 1);
}

TEST(WAVMonitor, AGUIThatNeverTakesGetsTheNewest6144Frames) {
  TWAVMonitor m;
  m.SetPeriod(4096);
  m.SetStep(1024);
  for (int32_t i = 0; i < 40; ++i) m.Add(Frames(i * 500, 500).data(), 500);
  m.Take();
  ASSERT_EQ(m.ReadFrames(), 6144);
  EXPECT_EQ(m.ReadSample()[0], static_cast<float>(20000 - 6144));
  EXPECT_EQ(m.ReadSample()[2 * 6143 + 1], -19999.0f);
  EXPECT_EQ(m.StepsConsumed(), 3);
  // A block larger than the window keeps its own newest frames.
  m.Add(Frames(0, 10000).data(), 10000);
  m.Take();
  ASSERT_EQ(m.ReadFrames(), 6144);
  EXPECT_EQ(m.ReadSample()[0], static_cast<float>(10000 - 6144));
}

}  // namespace
}  // namespace kw
