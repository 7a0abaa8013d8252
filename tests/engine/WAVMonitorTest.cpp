// The scope capture: whole display steps, and the newest window kept for a GUI that never
// takes.
#include "engine/WAVMonitor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/AudioMeter.h"
#include "engine/AudioOutput.h"
#include "engine/OutputSettings.h"
#include "engine/RenderFixture.h"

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

// The master peak meter steps with the scope: a hold of 120 steps, a release over 500 ms.
class MasterMeter : public test::RenderFixture {
 protected:
  void TearDown() override {
    OutputSettings.ScopeOn = false;
    SetupMonitor();
    RenderFixture::TearDown();
  }
};

TEST_F(MasterMeter, FollowsTheScopeStep) {
  OutputSettings.ScopeOn = true;
  OutputSettings.ScopeMode = 0;
  for (const int32_t zoom : {0, 3}) {
    OutputSettings.ScopeZoom = zoom;
    SetupMonitor();
    ASSERT_NE(Monitor, nullptr);
    const int32_t step = Monitor->Step();
    const double stepMs = step * 1000.0 / MixingRate;
    EXPECT_EQ(OutputMeter.StepFrames, step);
    EXPECT_NEAR(OutputMeter.HoldStep, -step / (std::round(stepMs * 120) * 0.001 * MixingRate), 1e-6);
    const double releaseSteps = std::max(2.0, std::round(500 / stepMs));
    EXPECT_NEAR(OutputMeter.ReleaseCoef, std::pow(0.01, 1 / releaseSteps), 1e-4);
  }
}

}  // namespace
}  // namespace kw
