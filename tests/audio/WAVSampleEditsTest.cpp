#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/WAVSample.h"

namespace kw {
namespace {

// A sample whose frame f holds f / 1000 in channel 0 and -f / 1000 in channel 1.
void Ramp(TWAVSample& s, int32_t frames, uint8_t channels = 2, uint8_t type = kSampleFloat32) {
  s.SetFormatInfo(channels, type);
  s.SetLength(frames, true);
  for (int32_t f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c) s.SetValue(f, c, (c ? -f : f) / 1000.0f);
}

class SampleEdits : public ::testing::Test {
 protected:
  // 1000 frames with markers at 105 and 200 and a region 50..104.
  void SetUp() override {
    s.SetFormatInfo(1, kSampleFloat32);
    s.SetLength(1000, true);
    s.AddRegion("a", 105, kRegionNoEnd);
    s.AddRegion("b", 200, kRegionNoEnd);
    s.AddRegion("r", 50, 104);
  }
  TWAVSample s;
};

TEST_F(SampleEdits, DeletionMovesRegionsUnlessLocked) {
  s.LockRegions = false;
  s.InsertFrames(100, -10, false);
  EXPECT_EQ(s.Length, 990);
  ASSERT_EQ(s.Regions.size(), 2u);
  EXPECT_EQ(s.Regions[0].RegionName, "r");
  EXPECT_EQ(s.Regions[0].RegionStart, 50);
  EXPECT_EQ(s.Regions[0].RegionEnd, 100);
  EXPECT_EQ(s.Regions[1].RegionName, "b");
  EXPECT_EQ(s.Regions[1].RegionStart, 190);
}

TEST_F(SampleEdits, LockedRegionsStay) {
  s.InsertFrames(100, -10, false);
  ASSERT_EQ(s.Regions.size(), 3u);
  EXPECT_EQ(s.Regions[0].RegionEnd, 104);
  EXPECT_EQ(s.Regions[1].RegionStart, 105);
  EXPECT_EQ(s.Regions[2].RegionStart, 200);
}

TEST_F(SampleEdits, InsertionMovesFramesAndRegions) {
  s.LockRegions = false;
  TWAVSample r;
  Ramp(r, 10, 1);
  r.LockRegions = false;
  r.InsertFrames(4, 3, true);
  ASSERT_EQ(r.Length, 13);
  const float expected[13] = {0, 0.001f, 0.002f, 0.003f, 0, 0, 0, 0.004f, 0.005f, 0.006f, 0.007f, 0.008f, 0.009f};
  for (int f = 0; f < 13; ++f) EXPECT_EQ(r.GetValue(f, 0), expected[f]) << f;
  s.InsertFrames(150, 20, true);
  EXPECT_EQ(s.Regions[2].RegionStart, 220);
  EXPECT_EQ(s.Regions[1].RegionStart, 105);
  // A deletion reaching past the end stops there.
  r.InsertFrames(10, -100, false);
  EXPECT_EQ(r.Length, 10);
}

// An insertion takes only the room left below 2 GiB of frames: nothing is written past the
// buffer, and the frames after the position move to the new end.
TEST_F(SampleEdits, InsertionIsLimitedToTheLargestSample) {
  TWAVSample r;
  Ramp(r, 10, 1, kSampleInt16);
  r.InsertFrames(5, INT32_MAX, false);
  ASSERT_EQ(r.Length, r.MaxFrames());
  EXPECT_EQ(r.GetValue(4, 0), std::nearbyint(0.004f * 32768) / 32768);
  EXPECT_EQ(r.GetValue(r.Length - 5, 0), std::nearbyint(0.005f * 32768) / 32768);
  EXPECT_EQ(r.GetValue(r.Length - 1, 0), std::nearbyint(0.009f * 32768) / 32768);
  r.InsertFrames(0, 1, true);  // full: nothing more
  EXPECT_EQ(r.Length, r.MaxFrames());
}

TEST_F(SampleEdits, DeleteCropAndInsertSilence) {
  TWAVSample r;
  Ramp(r, 20);
  r.DeleteFrames(5, 9, false);
  EXPECT_EQ(r.Length, 15);
  EXPECT_EQ(r.GetValue(5, 0), 0.010f);
  r.Crop(2, 6);
  ASSERT_EQ(r.Length, 5);
  EXPECT_EQ(r.GetValue(0, 0), 0.002f);
  EXPECT_EQ(r.GetValue(4, 1), -0.011f);
  r.InsertSilence(1, 3);
  ASSERT_EQ(r.Length, 8);
  EXPECT_EQ(r.GetValue(2, 0), 0);
  EXPECT_EQ(r.GetValue(4, 0), 0.003f);
}

TEST_F(SampleEdits, TrimSilence) {
  TWAVSample r(2, kSampleFloat32, 100, true);
  r.SetValue(30, 0, 0.5f);
  r.SetValue(60, 1, -0.5f);
  int32_t first = 10, last = 90;
  EXPECT_EQ(r.TrimSilence(first, last, 0.01f), 20);
  EXPECT_EQ(r.Length, 100 - 20 - 30);
  EXPECT_EQ(first, 10);
  EXPECT_EQ(last, 40);
  EXPECT_EQ(r.GetValue(10, 0), 0.5f);
  EXPECT_EQ(r.GetValue(40, 1), -0.5f);
  // An entirely quiet range keeps one frame.
  TWAVSample quiet(1, kSampleFloat32, 50, true);
  first = 0;
  last = 49;
  quiet.TrimSilence(first, last, 0);
  EXPECT_EQ(quiet.Length, 1);
  EXPECT_EQ(last, 0);
}

TEST_F(SampleEdits, PasteModes) {
  TWAVSample target, source(2, kSampleFloat32, 10, true);
  Ramp(target, 100);
  for (int f = 0; f < 10; ++f) source.SetValue(f, 0, 1), source.SetValue(f, 1, 2);
  source.AddRegion("in", 2, 5);
  // Insert at 50 with the source's regions.
  int32_t first = 50, last = -1;
  target.PasteFrom(source, 0, true, 0, first, last);
  EXPECT_EQ(target.Length, 110);
  EXPECT_EQ(last, 59);
  EXPECT_EQ(target.GetValue(50, 1), 2);
  EXPECT_EQ(target.GetValue(60, 0), 0.050f);
  ASSERT_EQ(target.Regions.size(), 1u);
  EXPECT_EQ(target.Regions[0].RegionStart, 52);
  EXPECT_EQ(target.Regions[0].RegionEnd, 55);
  // Mix at 0 from source offset 5: five frames from the source, the rest padded with zeros.
  first = 0;
  last = 7;
  target.PasteFrom(source, 5, false, 2, first, last);
  EXPECT_EQ(target.GetValue(4, 0), 1.004f);
  EXPECT_EQ(target.GetValue(6, 0), 0.006f);
  // Replace past the end: the sample grows with silence first, the source fills its part.
  first = 105;
  last = 124;
  target.PasteFrom(source, 0, false, 1, first, last);
  ASSERT_EQ(target.Length, 125);
  EXPECT_EQ(target.GetValue(105, 0), 1);
  EXPECT_EQ(target.GetValue(114, 1), 2);
  EXPECT_EQ(target.GetValue(115, 0), 0);
  EXPECT_EQ(target.GetValue(124, 1), 0);
}

TEST_F(SampleEdits, PasteMatchesRateAndFormat) {
  TWAVSample target;
  Ramp(target, 100, 1, kSampleInt16);
  target.SetSampleRate(0, 22050);
  TWAVSample source;
  Ramp(source, 100, 2, kSampleFloat32);
  source.SetSampleRate(0, 44100);
  int32_t first = 10, last = 19;
  target.PasteFrom(source, 0, false, 1, first, last);
  EXPECT_EQ(target.SampleRate, 44100);
  EXPECT_EQ(target.Channels, 2);
  EXPECT_EQ(target.SampleType, kSampleFloat32);
  EXPECT_EQ(target.Length, 200);
  EXPECT_EQ(first, 20);
  EXPECT_EQ(last, 38);
  EXPECT_EQ(target.GetValue(20, 0), 0);
  EXPECT_EQ(target.GetValue(38, 1), -0.018f);
  // Appending to an empty sample.
  TWAVSample empty(2, kSampleFloat32, 0, true);
  first = 0;
  last = -1;
  int32_t insertFirst = 0, insertLast = 0;
  empty.InsertSample(source, insertFirst, 0, insertLast);
  EXPECT_EQ(empty.Length, 100);
  EXPECT_EQ(insertLast, 99);
}

TEST_F(SampleEdits, InvertSilenceReverseAndChannels) {
  TWAVSample r;
  Ramp(r, 10, 2, kSampleInt16);
  r.SetValue(3, 0, -1.0f);
  r.Invert(2, 50);  // clamped to the sample
  EXPECT_EQ(r.GetValue(3, 0), 32767 / 32768.0f);
  EXPECT_EQ(r.GetValue(1, 0), std::nearbyint(0.001f * 32768) / 32768);
  r.Silence(8, 20);
  EXPECT_EQ(r.GetValue(9, 1), 0);
  EXPECT_NE(r.GetValue(7, 1), 0);

  TWAVSample f;
  Ramp(f, 10);
  f.LockRegions = false;
  f.AddRegion("", 2, 4);
  f.AddRegion("", 8, kRegionNoEnd);
  f.Reverse(0, 9);
  EXPECT_EQ(f.GetValue(0, 0), 0.009f);
  EXPECT_EQ(f.GetValue(9, 1), 0);
  ASSERT_EQ(f.Regions.size(), 2u);
  EXPECT_EQ(f.Regions[0].RegionStart, 1);
  EXPECT_EQ(f.Regions[1].RegionStart, 5);
  EXPECT_EQ(f.Regions[1].RegionEnd, 7);
  f.SwapChannels(0, 0);
  EXPECT_EQ(f.GetValue(0, 0), -0.009f);
  EXPECT_EQ(f.GetValue(1, 0), 0.008f);
  f.ExtractChannel(1, 2, 1);
  EXPECT_EQ(f.GetValue(1, 0), -0.008f);
  EXPECT_EQ(f.Channels, 2);
  // Over the whole sample: mono of the same length.
  f.ExtractChannel(0, 9, 0);
  EXPECT_EQ(f.Channels, 1);
  EXPECT_EQ(f.Length, 10);
  EXPECT_EQ(f.GetValue(3, 0), 0.006f);
}

TEST_F(SampleEdits, ZeroCrossings) {
  TWAVSample sine(1, kSampleInt16, 4410, true);
  for (int f = 0; f < 4410; ++f) sine.SetValue(f, 0, float(0.5 * std::sin(2 * M_PI * 100 * (f + 0.5) / 44100)));
  // Crossings lie between frames 220 and 221, 440 and 441, ...
  EXPECT_EQ(sine.FindNearestZeroCrossing(215), 220);
  EXPECT_EQ(sine.FindNearestZeroCrossing(445), 441);
  // No crossing in the window: the quietest frame.
  EXPECT_EQ(sine.FindZeroCrossing(300, 290, 310), 290);
  TWAVSample empty;
  EXPECT_EQ(empty.FindNearestZeroCrossing(7), 7);
}

}  // namespace
}  // namespace kw
