// Tempo through the library's tempo tracker: the feeding, the beat names and the result, with
// the scripted library; with the shipped library, drum loops sox makes at known tempos get
// that tempo and their bars; nothing without a tracker, or without beats.
#include "audio/DSP_TempoDetection2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/ElastiqueTestSupport.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "core/AllTools.h"
#include "support/ForeignTools.h"
#include "support/TempDir.h"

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

// A drum loop sox makes: bars of a kick and three softer hi-hat beats at the tempo, repeated
// to the length in bars, at the rate.
std::string SoxDrumLoop(const test::TTempDir& dir, const std::string& name, double bpm, int bars, int rate) {
  const std::string beat = std::to_string(60.0 / bpm);
  const std::string kick = dir.File(name + "-k.wav"), hat = dir.File(name + "-h.wav"), bar = dir.File(name + "-bar.wav");
  const std::string r = std::to_string(rate);
  int code = 0;
  test::ToolOutput({"sox", "-n", "-r", r, "-c", "1", kick, "synth", "0.08", "sine", "90:40", "fade", "0", "0.08",
                    "0.07", "pad", "0", std::to_string(60.0 / bpm - 0.08)},
                   &code);
  test::ToolOutput({"sox", "-n", "-r", r, "-c", "1", hat, "synth", "0.04", "whitenoise", "vol", "0.3", "fade", "0",
                    "0.04", "0.035", "pad", "0", std::to_string(60.0 / bpm - 0.04)},
                   &code);
  test::ToolOutput({"sox", kick, hat, hat, hat, bar}, &code);
  const std::string loop = dir.File(name + ".wav");
  test::ToolOutput({"sox", bar, loop, "repeat", std::to_string(bars - 1)}, &code);
  return code == 0 ? loop : std::string();
}

TEST(TempoDetector, TheShippedTrackerFindsTheTempoAndTheBarsOfDrumLoops) {
  if (test::ToolOutput({"sox", "--version"}).empty()) GTEST_SKIP() << "sox is not installed";
  TElastiqueScope real(TElastiqueScope::Real);
  test::TTempDir dir;
  struct TCase {
    double Bpm;
    int Bars, Rate;
  };
  // A loop of two bars (fed again until the tracker has a figure), longer ones, another rate.
  for (const TCase& c : {TCase{120, 2, 44100}, TCase{120, 12, 44100}, TCase{96, 10, 48000}, TCase{140, 12, 44100}}) {
    SCOPED_TRACE(std::to_string(c.Bpm) + " BPM, " + std::to_string(c.Bars) + " bars at " + std::to_string(c.Rate));
    const std::string file = SoxDrumLoop(dir, "loop" + std::to_string(int(c.Bpm)) + "-" + std::to_string(c.Bars), c.Bpm,
                                         c.Bars, c.Rate);
    ASSERT_FALSE(file.empty());
    TWAVSample s;
    ASSERT_EQ(LoadWAVFile(s, file), 0);
    TTempoDetector d(&s);
    ASSERT_NE(d.Tracker, nullptr);
    ASSERT_GT(d.Analyse(), 0);
    d.Apply(2);
    EXPECT_NEAR(s.Tempo, c.Bpm, 0.5);
    // Every beat has its marker, the bars' first ones on the kicks.
    const double beatFrames = c.Rate * 60.0 / c.Bpm;
    EXPECT_NEAR(double(s.Regions.size()), 4.0 * c.Bars, 1.0);
    int downbeats = 0;
    for (const TWAVRegion& r : s.Regions) {
      const double beats = r.RegionStart / beatFrames;
      EXPECT_NEAR(beats, std::nearbyint(beats), 0.03) << r.RegionName << " at " << r.RegionStart;
      if (r.RegionType == kRegionDownbeat) {
        ++downbeats;
        EXPECT_EQ(int(std::nearbyint(beats)) % 4, 0) << r.RegionName;
      }
    }
    EXPECT_GE(downbeats, c.Bars - 1);
    ASSERT_FALSE(s.Regions.empty());
    EXPECT_EQ(s.Regions[0].RegionName, "001:01");
  }
}

TEST(TempoDetector, SilenceHasNoBeatsAndChangesNothing) {
  TElastiqueScope real(TElastiqueScope::Real);
  TWAVSample s(1, kSampleFloat32, 44100 * 3, true);
  s.Tempo = 95;
  s.AddRegion("kept", 10, kRegionNoEnd);
  TTempoDetector d(&s);
  ASSERT_NE(d.Tracker, nullptr);
  EXPECT_EQ(d.Analyse(), 0);
  d.Detect(2);
  EXPECT_EQ(s.Tempo, 95);
  EXPECT_EQ(s.Regions.size(), 1u);
}

TEST(TempoDetector, WithoutTrackerTheSampleStaysAsItIs) {
  TElastiqueScope missing(TElastiqueScope::Missing);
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
