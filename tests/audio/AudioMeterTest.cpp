#include "audio/AudioMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/AudioRenderer.h"

namespace kw {
namespace {

class AudioMeter : public ::testing::Test {
 protected:
  // Steps of 441 frames (10 ms), release 100 ms, hold 50 ms (five steps).
  void SetUp() override { SetupAudioMeter(fMeter, fRenderer, 10, 100, 50); }
  void Feed(float left, float right, int32_t frames) {
    std::vector<float> block(2 * size_t(frames));
    for (int32_t i = 0; i < frames; ++i) {
      block[2 * i] = i == frames / 2 ? left : 0;
      block[2 * i + 1] = i == frames / 2 ? -right : 0;
    }
    ProcessAudioMeter(fMeter, block.data(), frames);
  }
  std::vector<float> Levels() {
    float l[4];
    GetAudioMeterLevels(fMeter, l);
    return {l[0], l[1], l[2], l[3]};
  }
  TAudioRenderer fRenderer;
  TAudioMeter fMeter;
};

TEST_F(AudioMeter, SetupFromTheRate) {
  EXPECT_EQ(fMeter.StepFrames, 441);
  EXPECT_EQ(fMeter.FramesLeft, 441);
  EXPECT_NEAR(fMeter.ReleaseCoef, std::pow(0.01, 0.1), 1e-6);
  EXPECT_NEAR(fMeter.HoldStep, -0.2f, 1e-6);
  EXPECT_NEAR(fMeter.FallAccel, std::sqrt(10.0f) * 0.0025f, 1e-7);
  // A step shorter than one frame still takes one.
  TAudioMeter tiny;
  SetupAudioMeter(tiny, fRenderer, 0.001f, 100, 50);
  EXPECT_EQ(tiny.StepFrames, 1);
}

TEST_F(AudioMeter, ReleasesAndHoldsThenFalls) {
  Feed(0.8f, 0.4f, 441);
  EXPECT_EQ(Levels(), (std::vector<float>{0.8f, 0.4f, 0.8f, 0.4f}));
  // Silence: the level decays by ReleaseCoef per step; the hold stays for the hold time.
  std::vector<float> previous = Levels();
  float fallBefore = 0;
  for (int step = 1; step <= 12; ++step) {
    ProcessAudioMeter(fMeter, nullptr, 441);
    const std::vector<float> now = Levels();
    EXPECT_NEAR(now[0], previous[0] * fMeter.ReleaseCoef, 1e-7) << step;
    if (step <= 5) EXPECT_EQ(now[2], 0.8f) << step;
    // After the hold time (step 6 is its edge) it falls, faster and faster.
    if (step >= 8) EXPECT_GT(previous[2] - now[2], fallBefore) << step;
    if (step >= 7) fallBefore = previous[2] - now[2];
    previous = now;
  }
  const float fallen = Levels()[2];
  // A louder peak on the left resets that side's hold; the right keeps falling.
  Feed(0.9f, 0.0f, 441);
  EXPECT_EQ(Levels()[2], 0.9f);
  EXPECT_EQ(fMeter.HoldCounters[0], 1.0f + fMeter.HoldStep);
  EXPECT_LT(Levels()[3], 0.4f);
  EXPECT_LT(fallen, 0.8f);
}

TEST_F(AudioMeter, StepsSpanBlocksAndTheHistoryRecordsThem) {
  SetAudioMeterHistory(fMeter, 3);
  Feed(0.5f, 0.25f, 200);  // within the first step
  EXPECT_EQ(Levels()[0], 0);
  Feed(0.1f, 0.1f, 241);  // completes it
  EXPECT_EQ(Levels()[0], 0.5f);
  EXPECT_EQ(fMeter.HistoryIndex.load(), 1);
  EXPECT_EQ(fMeter.History[1].L, 0.5f);
  EXPECT_EQ(fMeter.History[1].R, 0.25f);
  ProcessAudioMeter(fMeter, nullptr, 3 * 441);  // three steps: the ring wraps
  EXPECT_EQ(fMeter.HistoryIndex.load(), 1);
  EXPECT_EQ(fMeter.History[1].L, 0);
  ResetAudioMeter(fMeter);
  EXPECT_EQ(Levels(), (std::vector<float>{0, 0, 0, 0}));
  EXPECT_EQ(fMeter.HistoryIndex.load(), 0);
}

TEST(LogCompress, ScalesTheLogarithm) {
  for (int32_t accuracy : {11, 21, 24}) {
    std::vector<float> v = {0, 1, 3, 15}, work(4);
    LogCompress(v.data(), work.data(), 4, 15, accuracy);
    EXPECT_NEAR(v[0], 0, 1e-6);
    EXPECT_NEAR(v[1], std::log(2.0) / std::log(16.0), 1e-3);
    EXPECT_NEAR(v[2], 0.5, 1e-3);
    EXPECT_NEAR(v[3], 1, 1e-3);
    EXPECT_NEAR(work[3], std::log(16.0), 1e-3);
  }
}

}  // namespace
}  // namespace kw
