// Pitch detection through the library's pitch analyser: the feeding and the segments, with the
// scripted library; no pitch without an analyser.
#include "audio/DSP_PitchDetection.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio/ElastiqueTestSupport.h"
#include "audio/WAVSample.h"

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
  EXPECT_EQ(s.Regions[0].RegionName, "C5");
  EXPECT_EQ(s.Regions[0].RegionEnd, 999);
  EXPECT_EQ(s.Regions[1].RegionName, "E5");
  EXPECT_EQ(s.Regions[2].RegionName, "A3");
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

TEST(PitchDetector, WithoutAnalyserThereIsNoPitch) {
  TElastiqueScope real(TElastiqueScope::Real);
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
