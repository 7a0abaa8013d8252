// Pitch detection through the library's pitch analyser: the feeding and the segments, with the
// scripted library; with the shipped library, tones sox makes at known pitches; no pitch
// without an analyser.
#include "audio/DSP_PitchDetection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/ElastiqueTestSupport.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "support/ForeignTools.h"
#include "support/TempDir.h"

namespace kw {
namespace {

using test::TElastiqueScope;

using PitchDetectorFake = test::TFakeElastiqueTest;

elastique::TPitchSegment Segment(float pitch, int32_t weight, int32_t first, int32_t last) {
  elastique::TPitchSegment s;
  s.Pitch = pitch;
  s.Weight = weight;
  s.FirstFrame = first;
  s.LastFrame = last;
  return s;
}

TEST_F(PitchDetectorFake, TenThousandFramesGoInTwoBlocksTheSecondPaddedWithSilence) {
  TWAVSample s(2, kSampleFloat32, 10000, false);
  for (int32_t i = 0; i < s.Length; ++i) {
    s.SetValue(i, 0, 0.5f);
    s.SetValue(i, 1, -0.5f);
  }
  TPitchDetector d(&s);
  EXPECT_EQ(State.MarksBlockSize, 8192);
  EXPECT_EQ(State.AnalyserChannels, 2);
  EXPECT_FLOAT_EQ(State.AnalyserRate, 44100);
  State.AnalyseResult = 1;  // no segments
  EXPECT_EQ(d.Detect(0), -1.0f);
  ASSERT_EQ(State.AnalyserFeeds, (std::vector<int32_t>{8192, 8192}));
  ASSERT_EQ(State.AnalyserLastBlock.size(), 8192u);
  for (int32_t i = 0; i < 1808; ++i) ASSERT_EQ(State.AnalyserLastBlock[size_t(i)], 0.5f) << i;
  for (int32_t i = 1808; i < 8192; ++i) ASSERT_EQ(State.AnalyserLastBlock[size_t(i)], 0.0f) << i;
}

TEST_F(PitchDetectorFake, SegmentsBecomeNamedRegionsAndTheHeaviestIsTheResult) {
  State.Tuning = 0.2;
  // The heaviest two weigh the same: the first stays. 127.6 and -0.6 round outside 0..127.
  State.Segments = {Segment(60.2f, 5, 0, 999), Segment(64.0f, 9, 1000, 1999), Segment(127.6f, 50, 2000, 2999),
                    Segment(-0.6f, 60, 3000, 3999), Segment(45.0f, 9, 4000, 4999)};
  TWAVSample s(1, kSampleFloat32, 5000, true);
  s.AddRegion("old", 100, kRegionNoEnd);
  s.SetLoop(0, 4999);
  TPitchDetector d(&s);
  EXPECT_FLOAT_EQ(d.Detect(1), 64.0f - 12);
  EXPECT_EQ(d.SegmentCount, 5);
  EXPECT_FLOAT_EQ(d.Tuning, 0.2f);
  ASSERT_EQ(s.Regions.size(), 3u);  // the pitches that round outside 0..127 give none
  // Named as the middle note the segment gives: 12 below the analyser's note.
  EXPECT_EQ(s.Regions[0].RegionName, "C4");
  EXPECT_EQ(s.Regions[0].RegionEnd, 999);
  EXPECT_EQ(s.Regions[1].RegionName, "E4");
  EXPECT_EQ(s.Regions[2].RegionName, "A2");
  EXPECT_EQ(s.Loop.RegionStart, 0);
}

TEST_F(PitchDetectorFake, ModeZeroKeepsTheRegionsAndNoQualifyingSegmentGivesMinus13) {
  State.Segments = {Segment(130.0f, 5, 0, 99)};
  TWAVSample s(1, kSampleFloat32, 100, true);
  s.AddRegion("old", 10, kRegionNoEnd);
  TPitchDetector d(&s);
  EXPECT_FLOAT_EQ(d.Detect(0), -13.0f);
  ASSERT_EQ(s.Regions.size(), 1u);
  EXPECT_EQ(s.Regions[0].RegionName, "old");
}

TEST_F(PitchDetectorFake, ObjectsAreReleasedAnalyserFirst) {
  TWAVSample s(1, kSampleFloat32, 100, true);
  { TPitchDetector d(&s); }
  EXPECT_EQ(State.AnalysersReleased, 1);
  EXPECT_EQ(State.MarksReleased, 1);
}

// sox's tones: one, a melody of three notes with a pause, a slightly sharp one, and stereo.
TEST(PitchDetector, TheShippedAnalyserHearsTheNotesOfSoxTones) {
  if (test::ToolOutput({"sox", "--version"}).empty()) GTEST_SKIP() << "sox is not installed";
  TElastiqueScope real(TElastiqueScope::Real);
  test::TTempDir dir;
  int code = 0;
  const std::string a440 = dir.File("a440.wav"), melody = dir.File("melody.wav"), sharp = dir.File("sharp.wav");
  test::ToolOutput({"sox", "-n", "-r", "44100", "-c", "2", a440, "synth", "1.5", "sine", "440", "vol", "0.5"}, &code);
  ASSERT_EQ(code, 0);
  // C5 (MIDI 60) for 0.6 s, E5 for 1.2 s, 0.3 s of silence, G4 for 0.6 s, at 48 kHz.
  test::ToolOutput({"sox", "-n", "-r", "48000", "-c", "1", melody, "synth", "0.6", "sine", "261.63", "vol", "0.5", ":",
                    "synth", "1.2", "sine", "329.63", "vol", "0.5", ":", "synth", "0.3", "sine", "0", "vol", "0", ":",
                    "synth", "0.6", "sine", "196.00", "vol", "0.5"},
                   &code);
  ASSERT_EQ(code, 0);
  // 30 cents above A.
  test::ToolOutput({"sox", "-n", "-r", "44100", "-c", "1", sharp, "synth", "1", "sine", "447.69", "vol", "0.5"}, &code);
  ASSERT_EQ(code, 0);

  TWAVSample one;
  ASSERT_EQ(LoadWAVFile(one, a440), 0);
  TPitchDetector d1(&one);
  ASSERT_NE(d1.Analyser, nullptr);
  EXPECT_NEAR(d1.Detect(0), 69.0, 0.05);

  TWAVSample three;
  ASSERT_EQ(LoadWAVFile(three, melody), 0);
  TPitchDetector d3(&three);
  ASSERT_TRUE(d3.Analyse());
  EXPECT_NEAR(d3.Apply(1), 64.0, 0.05);  // the longest note
  std::vector<std::string> names;
  for (const TWAVRegion& r : three.Regions) names.push_back(r.RegionName);
  EXPECT_EQ(names, (std::vector<std::string>{"C5", "E5", "G4"}));
  if (three.Regions.size() == 3) {
    // Each region where its tone is, within 60 ms.
    const double at[3][2] = {{0, 0.6}, {0.6, 1.8}, {2.1, 2.7}};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(three.Regions[i].RegionStart / 48000.0, at[i][0], 0.06) << names[i];
      EXPECT_NEAR(three.Regions[i].RegionEnd / 48000.0, at[i][1], 0.06) << names[i];
    }
  }

  TWAVSample high;
  ASSERT_EQ(LoadWAVFile(high, sharp), 0);
  TPitchDetector dh(&high);
  EXPECT_NEAR(dh.Detect(0), 69.3, 0.05);
  EXPECT_NEAR(dh.Tuning, 0.3, 0.05);
}

TEST(PitchDetector, SilenceHasNoPitchAndChangesNothing) {
  TElastiqueScope real(TElastiqueScope::Real);
  TWAVSample s(1, kSampleFloat32, 44100, true);
  s.AddRegion("kept", 10, kRegionNoEnd);
  TPitchDetector d(&s);
  ASSERT_NE(d.Analyser, nullptr);
  EXPECT_FALSE(d.Analyse());
  EXPECT_LT(d.Apply(1), 0.0f);
  ASSERT_EQ(s.Regions.size(), 1u);
  EXPECT_EQ(s.Regions[0].RegionName, "kept");
}

TEST(PitchDetector, WithoutAnalyserThereIsNoPitch) {
  TElastiqueScope missing(TElastiqueScope::Missing);
  TWAVSample s(1, kSampleFloat32, 1000, true);
  s.AddRegion("kept", 10, kRegionNoEnd);
  TPitchDetector d(&s);
  EXPECT_EQ(d.Analyser, nullptr);
  EXPECT_EQ(d.PitchMarks, nullptr);
  EXPECT_EQ(d.Detect(1), -1.0f);
  EXPECT_EQ(s.Regions.size(), 1u);
}

}  // namespace
}  // namespace kw
