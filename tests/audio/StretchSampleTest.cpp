// Sample stretching by mode, against the scripted library (whose output frame k of a stream
// holds k + 1) and Rubber Band.
#include "audio/StretchSample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/ElastiqueTestSupport.h"
#include "audio/WAVSample.h"
#include "platform/MessageBox.h"

namespace kw {
namespace {

using test::TElastiqueScope;

// Messages caught by RecordBox. It outlives a test, so a test that counts boxes has to clear it
// first.
std::vector<std::string> gBoxes;

// Stands in for the real message box and answers at once as if OK had been pressed, so the test
// never waits for a user.
int32_t RecordBox(const std::string& caption, const std::string& body, uint32_t flags) {
  gBoxes.push_back(caption + "|" + body + "|" + std::to_string(flags));
  return IDOK;
}

// Frame i of a mono 16-bit sample holds (i mod 1000) - 500.
void FillRamp(TWAVSample& s) {
  for (int32_t i = 0; i < s.Length; ++i) reinterpret_cast<int16_t*>(s.Data)[i] = int16_t(i % 1000 - 500);
}

TEST(StretchSample, MissingLibraryShowsTheErrorOnceAndChangesNothing) {
  TElastiqueScope missing(TElastiqueScope::Missing);
  gBoxes.clear();
  // The presenter is shared by the whole program, so the old one is kept and put back before the
  // first ASSERT, which could leave the test early.
  TMessageBoxPresenter previous = SetMessageBoxPresenter(RecordBox);
  TWAVSample s(1, kSampleInt16, 1000, false);
  FillRamp(s);
  s.AddRegion("a", 100, kRegionNoEnd);
  s.Tempo = 120;
  // A copy of the raw bytes, because comparing length and type alone would miss changed frames.
  std::vector<uint8_t> before(s.Data, s.Data + s.GetDataSize());
  StretchSample(s, 2000, 1, 1.0, 22050);
  SetMessageBoxPresenter(previous);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "Error|Elastique DLL couldn't be opened. Please reinstall the application.|" +
                           std::to_string(MB_OK | MB_ICONHAND));
  EXPECT_EQ(s.Length, 1000);
  // A finished stretch leaves 32-bit floats, so a type that is still 16-bit shows that the failure
  // came before any conversion.
  EXPECT_EQ(s.SampleType, kSampleInt16);
  EXPECT_EQ(std::vector<uint8_t>(s.Data, s.Data + s.GetDataSize()), before);
  EXPECT_EQ(s.Regions[0].RegionStart, 100);
  EXPECT_EQ(s.Tempo, 120);
}

using StretchSampleFake = test::TFakeElastiqueTest;

TEST_F(StretchSampleFake, SameLengthKeepsOrRebuildsByMode) {
  TWAVSample whole(1, kSampleInt16, 5000, false);
  FillRamp(whole);
  // Mode 1 treats the sample as a whole, so an equal length leaves it nothing to do and no
  // stretcher is created.
  StretchSample(whole, 5000, 1, 1.0, 22050);
  EXPECT_EQ(whole.SampleType, kSampleInt16);  // not even converted
  EXPECT_TRUE(State.Creations.empty());

  TWAVSample sliced(1, kSampleInt16, 5000, false);
  FillRamp(sliced);
  sliced.AddRegion("", 0, kRegionNoEnd);
  sliced.AddRegion("", 2500, kRegionNoEnd);
  // Mode 3 rebuilds the sample from its slices even at an equal length, which is why the result is
  // float although no frame was stretched.
  StretchSample(sliced, 5000, 3, 1.0, 22050);
  EXPECT_EQ(sliced.SampleType, kSampleFloat32);
  EXPECT_EQ(sliced.Length, 5000);
  EXPECT_EQ(State.ProcessCalls, 0);  // no slice changed its length
  // The frames come back from their slices (the first slice's last 20 ms declicked).
  for (int32_t i = 0; i < 1600; ++i) ASSERT_FLOAT_EQ(sliced.GetValue(i, 0), float(i % 1000 - 500) / 32768) << i;
  // The second slice is the last one and is not declicked, so it is compared in full. In the
  // first, 20 ms are 882 frames at 44100, starting at 2500 - 882 = 1618, so the loop above stops
  // at 1600.
  for (int32_t i = 2500; i < 5000; ++i) ASSERT_FLOAT_EQ(sliced.GetValue(i, 0), float(i % 1000 - 500) / 32768) << i;
  ASSERT_EQ(sliced.Regions.size(), 2u);
  EXPECT_EQ(sliced.Regions[1].RegionStart, 2500);
}

TEST_F(StretchSampleFake, AutoWithoutSlicesStretchesTheWholeSample) {
  State.FramesNeeded = 64;
  TWAVSample s(1, kSampleInt16, 3000, false);
  FillRamp(s);
  // A single region does not count as slicing, so mode 5 falls back to stretching the sample in
  // one piece.
  s.AddRegion("only", 1000, 1999);
  StretchSample(s, 6000, 5, 1.0, 22050);
  ASSERT_EQ(State.Creations.size(), 1u);
  EXPECT_EQ(State.Creations[0].Generation, 3);
  EXPECT_EQ(State.Creations[0].Mode, 0);
  EXPECT_EQ(State.Resets, 0);  // one stream
  ASSERT_EQ(s.Length, 6000);
  // The scripted output counts up from 1, so an unbroken count proves that nothing was dropped,
  // repeated or shifted.
  for (int32_t i = 0; i < 6000; ++i) ASSERT_EQ(s.GetValue(i, 0), float(i + 1)) << i;
  ASSERT_EQ(s.Regions.size(), 1u);
  EXPECT_EQ(s.Regions[0].RegionStart, 2000);
  // The end is inclusive, so the frame after it is what gets scaled: (1999 + 1) * 2 - 1 = 3999.
  EXPECT_EQ(s.Regions[0].RegionEnd, 3999);
}

TEST_F(StretchSampleFake, HalfLengthHalvesPositionsAndDoublesTempo) {
  TWAVSample s(1, kSampleInt16, 10000, false);
  FillRamp(s);
  s.AddRegion("r", 4000, 5999);
  s.SetLoop(2000, 7999);
  s.Tempo = 120;
  StretchSample(s, 5000, 1, 1.0, 22050);
  EXPECT_EQ(s.Length, 5000);
  EXPECT_EQ(s.SampleType, kSampleFloat32);
  EXPECT_EQ(s.Regions[0].RegionStart, 2000);
  EXPECT_EQ(s.Regions[0].RegionEnd, 2999);
  EXPECT_EQ(s.Loop.RegionStart, 1000);
  EXPECT_EQ(s.Loop.RegionEnd, 3999);
  // Half the length plays the same beats in half the time, so the tempo doubles.
  EXPECT_DOUBLE_EQ(s.Tempo, 240);
  ASSERT_EQ(State.Factors.size(), 1u);
  // The factor is new length over old, 5000 / 10000.
  EXPECT_FLOAT_EQ(State.Factors[0].Stretch, 0.5f);
}

TEST_F(StretchSampleFake, SliceMapPutsABeatPositionedSliceOnItsBeatUnstretched) {
  TWAVSample s(1, kSampleInt16, 88200, false);
  FillRamp(s);
  s.AddRegion("first", 0, kRegionNoEnd);
  s.Regions[0].RegionValue = 0;
  // AddRegion returns the index of the new region, through which its beat position is set
  // afterwards.
  int index = s.AddRegion("second", 20000, kRegionNoEnd);
  s.Regions[size_t(index)].RegionValue = 2;
  StretchSample(s, 88200, 4, 1.0, 22050);
  ASSERT_EQ(s.Length, 88200);
  ASSERT_EQ(s.Regions.size(), 2u);
  // Beat 2 lands at 2 * 22050 = 44100, although the slice began at frame 20000 in the source.
  EXPECT_EQ(s.Regions[1].RegionStart, 44100);
  EXPECT_EQ(s.Regions[1].RegionEnd, kRegionNoEnd);
  EXPECT_EQ(State.ProcessCalls, 0);
  for (int32_t k = 0; k < 44100; ++k)
    ASSERT_FLOAT_EQ(s.GetValue(44100 + k, 0), float((20000 + k) % 1000 - 500) / 32768) << k;
  // The first slice keeps its 20000 frames; silence follows up to the second.
  EXPECT_FLOAT_EQ(s.GetValue(100, 0), float(100 - 500) / 32768);
  // The gap must be exactly zero: the first slice is neither stretched nor repeated to fill its
  // longer span.
  for (int32_t k = 20000; k < 44100; ++k) ASSERT_EQ(s.GetValue(k, 0), 0.0f) << k;
}

TEST_F(StretchSampleFake, SliceStretchGivesEachSliceItsNewSpan) {
  State.FramesNeeded = 32;
  TWAVSample s(1, kSampleInt16, 3000, false);
  FillRamp(s);
  s.AddRegion("", 0, kRegionNoEnd);
  s.AddRegion("", 1000, kRegionNoEnd);
  s.AddRegion("", 2000, kRegionNoEnd);
  s.Tempo = 100;
  StretchSample(s, 6000, 3, 1.0, 22050);
  ASSERT_EQ(s.Length, 6000);
  ASSERT_EQ(s.Regions.size(), 3u);
  EXPECT_EQ(s.Regions[1].RegionStart, 2000);
  EXPECT_EQ(s.Regions[2].RegionStart, 4000);
  // The first stream needs no reset, so the number of streams is one more than the resets.
  EXPECT_EQ(State.Resets, 2);  // three streams
  // The last slice is one stream of 2000 frames laid at 4000, not declicked.
  for (int32_t k = 0; k < 2000; ++k) ASSERT_EQ(s.GetValue(4000 + k, 0), float(k + 1)) << k;
  EXPECT_DOUBLE_EQ(s.Tempo, 50);
}

TEST_F(StretchSampleFake, DetectedSlicesAreUsedAndRemovedAgain) {
  TWAVSample s(1, kSampleFloat32, 44100, true);
  // Two decaying noise bursts in silence give the detector clear onsets. No regions are added, so
  // the slices have to come from detection.
  for (int32_t at : {5000, 20000}) {
    uint32_t r = 7;
    for (int32_t i = 0; i < 3000; ++i) {
      // A fixed seed and unsigned wraparound make the noise the same on every run.
      r = r * 1664525u + 1013904223u;
      // The upper 24 bits, less 2^23 and divided by 2^23, give values from -1 up to just below 1.
      s.SetValue(at + i, 0, float(int32_t(r >> 8) - (1 << 23)) / float(1 << 23) * float(std::exp(-i / 400.0)));
    }
  }
  StretchSample(s, 88200, 3, 1.0, 22050);
  EXPECT_EQ(s.Length, 88200);
  // The detected slices are working data and must not stay behind as regions of the user's sample.
  EXPECT_TRUE(s.Regions.empty());
  EXPECT_GE(State.Resets, 1);  // more than one slice was stretched
}

TEST(StretchSampleRubberBand, SliceStretchOfADrumLoop) {
  TElastiqueScope library(TElastiqueScope::Real);
  TWAVSample s(2, kSampleInt16, 44100, true);
  for (int32_t at : {0, 11025, 22050, 33075}) {
    for (int32_t i = 0; i < 4000 && at + i < s.Length; ++i) {
      // A decaying sine that peaks just under 0.6; the check at the end asks for more than 0.3
      // near each new start.
      const float v = 0.6f * float(std::sin(i * 0.07)) * float(std::exp(-i / 800.0));
      s.SetValue(at + i, 0, v);
      s.SetValue(at + i, 1, v);
    }
    s.AddRegion("", at, kRegionNoEnd);
  }
  StretchSample(s, 66150, 3, 1.0, 22050);
  ASSERT_EQ(s.Length, 66150);
  ASSERT_EQ(s.Regions.size(), 4u);
  // The length grows by 66150 / 44100 = 1.5, so the third hit moves from 22050 to 33075, give or
  // take a frame of rounding.
  EXPECT_NEAR(s.Regions[2].RegionStart, 33075, 1);
  // Each slice's hit is at its new start.
  for (const TWAVRegion& r : s.Regions) EXPECT_GT(s.GetPeak(r.RegionStart, r.RegionStart + 2000), 0.3f);
}

}  // namespace
}  // namespace kw
