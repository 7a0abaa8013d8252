// Tempo through the library's tempo tracker: the feeding, the beat names and the result, with
// the scripted library; nothing without a tracker.
#include "audio/DSP_TempoDetection2.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio/ElastiqueTestSupport.h"
#include "audio/WAVSample.h"
#include "core/AllTools.h"

namespace kw {
namespace {

using test::TElastiqueScope;

using TempoDetectorFake = test::TFakeElastiqueTest;

// Beats every 1000 frames at the tempo.
void ScriptBeats(test::TFakeElastiqueState& state, int count, float tempo) {
  for (int i = 0; i < count; ++i) state.Beats.push_back({1000 * i, tempo, {}});
}

TEST_F(TempoDetectorFake, BeatsAreNamedFromTheDownbeatOn) {
  ScriptBeats(State, 12, 120);
  State.Beats[3].Tempo = 132;  // every beat counts in the mean
  State.DownbeatIndex = 2;
  State.EstimateAfterFrames = 0;
  TWAVSample s(2, kSampleInt16, 44100, true);
  s.SetSampleRate(0, 48000);
  s.AddRegion("old", 500, kRegionNoEnd);
  s.SetLoop(0, 999);
  TTempoDetector d(&s);
  EXPECT_EQ(State.TrackerRate, 48000);
  EXPECT_EQ(State.TrackerChannels, 2);
  d.Detect(2);
  EXPECT_FLOAT_EQ(State.ComputeThreshold, 40.0f);
  EXPECT_EQ(State.DownbeatBeatsPerBar, 4);
  EXPECT_EQ(State.Finishes, 1);
  ASSERT_EQ(s.Regions.size(), 10u);  // beats 0 and 1 get none; the old marker is gone
  EXPECT_EQ(s.Regions[0].RegionName, "001:01");
  EXPECT_EQ(s.Regions[0].RegionStart, 2000);
  EXPECT_EQ(s.Regions[0].RegionType, kRegionDownbeat);
  EXPECT_EQ(s.Regions[1].RegionName, "001:02");
  EXPECT_EQ(s.Regions[1].RegionType, kRegionBeat);
  EXPECT_EQ(s.Regions[4].RegionName, "002:01");
  EXPECT_EQ(s.Regions[4].RegionStart, 6000);
  EXPECT_EQ(s.Regions[4].RegionType, kRegionDownbeat);
  EXPECT_EQ(s.Loop.RegionStart, 0);  // the loop stays
  EXPECT_DOUBLE_EQ(s.Tempo, 121);
  EXPECT_TRUE(s.TempoSync);
  EXPECT_FALSE(s.TempoAuto);
}

TEST_F(TempoDetectorFake, ModeThreeSetsTheDownbeatOnly) {
  ScriptBeats(State, 8, 100);
  State.Beats.push_back({999999, 100, {}});  // past the end: counts for the tempo only
  State.DownbeatIndex = 3;
  State.EstimateAfterFrames = 0;
  TWAVSample s(1, kSampleFloat32, 20000, true);
  s.AddRegion("kept", 500, kRegionNoEnd);
  TTempoDetector d(&s);
  d.Detect(3);
  int32_t downbeat = -1;
  ASSERT_TRUE(s.GetFirstDownbeat(downbeat));
  EXPECT_EQ(downbeat, 3000);
  EXPECT_EQ(s.Regions.size(), 2u);
  EXPECT_DOUBLE_EQ(s.Tempo, 100);
}

TEST_F(TempoDetectorFake, ShortSampleWithoutEarlyEstimateIsFedAgainFromTheStart) {
  ScriptBeats(State, 2, 90);
  TWAVSample s(1, kSampleFloat32, 44100, true);
  s.SetValue(0, 0, 0.25f);
  {
    TTempoDetector d(&s);
    d.Detect(3);
  }
  // 16384 + 16384 + 11332 frames a pass, until 60 s have gone in.
  ASSERT_EQ(State.TrackerFeeds.size(), 60u * 3);
  EXPECT_EQ(State.TrackerFeeds[0], 16384);
  EXPECT_EQ(State.TrackerFeeds[2], 11332);
  for (size_t pass = 0; pass < 60; ++pass) ASSERT_EQ(State.TrackerFirstValues[pass * 3], 0.25f) << pass;
  EXPECT_TRUE(State.TrackerReleased);

  // With an estimate after the third pass's frames the feeding stops at that pass's end.
  State.TrackerFeeds.clear();
  State.EstimateAfterFrames = 100000;
  State.FirstEstimate = 123.4567;
  std::vector<std::string> captions;
  ThreadProgress.OnProgress = [&](void*, int32_t, int32_t) { captions.push_back(ThreadProgress.Caption); };
  TTempoDetector d(&s);
  d.Detect(3);
  ThreadProgress.OnProgress = nullptr;
  EXPECT_EQ(State.TrackerFeeds.size(), 9u);
  ASSERT_FALSE(captions.empty());
  EXPECT_EQ(captions.back(), "First estimation: 123.457 BPM");
  ThreadProgress.Caption.clear();
}

TEST_F(TempoDetectorFake, StereoGoesInAsTwoChannelsAndNoBeatsChangeNothing) {
  TWAVSample s(2, kSampleFloat32, 1000, true);
  s.SetValue(0, 0, 0.5f);
  s.SetValue(0, 1, -0.5f);
  s.Tempo = 77;
  s.AddRegion("kept", 10, kRegionNoEnd);
  State.EstimateAfterFrames = 0;
  TTempoDetector d(&s);
  d.Detect(2);
  ASSERT_EQ(State.TrackerFeeds, std::vector<int32_t>{1000});
  EXPECT_EQ(State.TrackerFirstValues[0], 0.5f);
  EXPECT_EQ(s.Tempo, 77);
  EXPECT_EQ(s.Regions.size(), 1u);
}

TEST(TempoDetector, WithoutTrackerTheSampleStaysAsItIs) {
  TElastiqueScope real(TElastiqueScope::Real);  // the library has no tracker
  TWAVSample s(1, kSampleFloat32, 44100, true);
  s.Tempo = 95;
  s.AddRegion("kept", 10, kRegionNoEnd);
  TTempoDetector d(&s);
  EXPECT_EQ(d.Tracker, nullptr);
  d.Detect(2);
  EXPECT_EQ(s.Tempo, 95);
  EXPECT_EQ(s.Regions.size(), 1u);
}

}  // namespace
}  // namespace kw
