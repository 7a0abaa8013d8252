/*
 * Checks TWAVSample by building small samples, calling one group of methods and comparing fields,
 * frames or texts with literal values. Each test owns its samples, so no state passes from one to
 * the next. Frames are set through SetValue, FillPattern or a cast of Data to the stored type, so
 * a cast must agree with the sample type chosen at construction. Format and length come first,
 * because the position of a frame in Data depends on both.
 */
#include "audio/WAVSample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "WAVTestSupport.h"

namespace kw {
namespace {

TEST(WAVSample, NewSampleDefaults) {
  TWAVSample s;
  EXPECT_EQ(s.SampleRate, 44100);
  EXPECT_EQ(s.Channels, 2);
  EXPECT_STREQ(SampleTypeNames[s.SampleType], "16Bit int");
  EXPECT_STREQ(ChannelNames[s.Channels], "stereo");
  // The shift is the base-2 logarithm of the frame size: two channels of 2 bytes make 4 bytes,
  // hence 2.
  EXPECT_EQ(s.FrameShift, 2);
  EXPECT_EQ(s.Loop.RegionStart, -1);
  EXPECT_EQ(s.Loop.RegionType, kRegionLoop);
  EXPECT_EQ(s.RootNote, 60);
  EXPECT_EQ(s.KeyLow, 0);
  EXPECT_EQ(s.KeyHigh, 127);
  EXPECT_EQ(s.VelLow, 0);
  EXPECT_EQ(s.VelHigh, 127);
  EXPECT_TRUE(s.LoopOn);
  EXPECT_TRUE(s.LockRegions);
  EXPECT_TRUE(s.LoadRegions);
  EXPECT_FALSE(s.StreamFromDisk);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.PositionScale, 1.0f);
}

TEST(WAVSample, ClearWithoutOptionsKeepsLoadOptions) {
  TWAVSample s(1, kSampleFloat32, 100, true);
  s.StreamFromDisk = true;
  s.LoadRegions = false;
  s.LoadSlices = true;
  s.RootNote = 40;
  // The false argument spares the load options, while the note, the format and the frames go back
  // to those of a new sample: mono with 100 frames becomes stereo with none.
  s.Clear(false);
  EXPECT_TRUE(s.StreamFromDisk);
  EXPECT_FALSE(s.LoadRegions);
  EXPECT_TRUE(s.LoadSlices);
  EXPECT_EQ(s.RootNote, 60);
  EXPECT_EQ(s.Channels, 2);
  EXPECT_EQ(s.Length, 0);
  s.Clear(true);
  EXPECT_FALSE(s.StreamFromDisk);
  EXPECT_TRUE(s.LoadRegions);
}

TEST(WAVSample, SetValueRoundsAndClampsInt16) {
  struct Case {
    float value;
    // The values fit a scale of 32768: 0.5 gives 16384 and -1.0 gives -32768, while 1.0 would give
    // 32768, one too many for int16_t, and is held at 32767.
    int16_t stored;
  } cases[] = {{1.0f, 32767}, {-1.0f, -32768}, {0.5f, 16384}, {2.0f, 32767}, {-3.0f, -32768}, {0.0f, 0}};
  TWAVSample s(1, kSampleInt16, 1, true);
  for (const Case& c : cases) {
    s.SetValue(0, 0, c.value);
    EXPECT_EQ(reinterpret_cast<int16_t*>(s.Data)[0], c.stored) << c.value;
  }
  s.SetValue(0, 0, -1.0f);
  EXPECT_FLOAT_EQ(s.GetValue(0, 0), -1.0f);
}

TEST(WAVSample, FormatSizesFollowChannelsAndType) {
  struct Case {
    uint8_t channels, type;
    int frameShift, bytesPerSample;
  } cases[] = {{1, kSampleInt16, 1, 2}, {2, kSampleInt16, 2, 2}, {1, kSampleFloat32, 2, 4},
               {2, kSampleFloat32, 3, 4}, {2, kSampleFloat64, 4, 8}};
  for (const Case& c : cases) {
    TWAVSample s(c.channels, c.type, 10, true);
    EXPECT_EQ(s.FrameShift, c.frameShift);
    EXPECT_EQ(s.GetBytesPerSample(), c.bytesPerSample);
    // Shifting by FrameShift turns frames into bytes: 10 stereo float frames are 10 << 3 = 80
    // bytes. The opposite shift turns the byte limit into a frame limit.
    EXPECT_EQ(s.GetDataSize(), 10 << c.frameShift);
    EXPECT_EQ(s.MaxFrames(), kMaxSampleBytes >> c.frameShift);
  }
}

TEST(WAVSample, SetLengthLimitsAndZeroes) {
  TWAVSample s(2, kSampleInt16, 0, false);
  // A negative length counts as 0 and still reports success, with no block allocated.
  EXPECT_TRUE(s.SetLength(-5, true));
  EXPECT_EQ(s.Length, 0);
  EXPECT_EQ(s.Data, nullptr);
  ASSERT_TRUE(s.SetLength(16, true));
  for (int i = 0; i < 32; ++i) EXPECT_EQ(reinterpret_cast<int16_t*>(s.Data)[i], 0);
}

TEST(WAVSample, PendingBeatsResolveWhenTheLengthIsKnown) {
  TWAVSample s;
  // The length is not known yet, so the beat count waits in Tempo as a negative number.
  s.SetBeats(8);
  EXPECT_EQ(s.Tempo, -8);
  ASSERT_TRUE(s.SetLength(44100, true));
  // 44100 frames at 44100 Hz last one second, and 8 beats in one second are 480 per minute.
  s.ResolveTempo();
  EXPECT_DOUBLE_EQ(s.Tempo, 480.0);

  TWAVSample none;
  none.TempoSync = true;
  none.ResolveTempo();
  EXPECT_EQ(none.Tempo, 0);
  EXPECT_FALSE(none.TempoSync);
}

TEST(WAVSample, BeatsAndSamplesUseOwnTempoFirst) {
  TWAVSample s;
  EXPECT_DOUBLE_EQ(s.BeatsToSamples(120, 2), 44100);
  // The sample's own tempo now overrides the 120 passed in: 2 beats at 60 last two seconds, or
  // 88200 frames.
  s.Tempo = 60;
  EXPECT_DOUBLE_EQ(s.BeatsToSamples(120, 2), 88200);
  EXPECT_DOUBLE_EQ(s.SamplesToBeats(120, 88200), 2);
  double beats = 0, tempo = 0;
  // The assignments set both variables before the call and pass them on. The tempo of 0 is the one
  // to be solved: 4 beats in 88200 frames, two seconds, give 120.
  s.SolveBeatsOrTempo(beats = 4, tempo = 0, 88200);
  EXPECT_DOUBLE_EQ(tempo, 120);
}

TEST(WAVSample, FramesPaddedCopiesAroundTheEdges) {
  TWAVSample s(2, kSampleInt16, 5, true);
  test::FillPattern(s);
  bool copied = true;
  // A range that lies inside the sample comes back as a pointer into Data, so it must not be
  // freed.
  void* inside = s.GetFramesPadded(1, 3, copied);
  EXPECT_FALSE(copied);
  EXPECT_EQ(inside, s.GetFramePtr(1));

  // Both ends are inclusive, so -10 to 9 is 20 frames. Frames 0 to 4 land at 10 to 14 with silence
  // around them.
  auto* p = static_cast<int16_t*>(s.GetFramesPadded(-10, 9, copied));
  ASSERT_TRUE(copied);
  for (int f = 0; f < 20; ++f) {
    for (int c = 0; c < 2; ++c) {
      int16_t expected = (f >= 10 && f < 15) ? test::Pattern16(f - 10, c) : 0;
      EXPECT_EQ(p[2 * f + c], expected) << "frame " << f;
    }
  }
  // A copied block belongs to the caller.
  std::free(p);
}

TEST(WAVSample, ConvertFormatNormalizesOrClips) {
  struct Case {
    bool normalize;
    // Normalizing halves everything because the peak is 2.0, so 1.0 becomes 0.5 and is stored as
    // 16384. Without it both values clip to 32767. The negative peak ends at -32767 here, not at
    // the -32768 that SetValue stores.
    int16_t peak, half;
  } cases[] = {{true, 32767, 16384}, {false, 32767, 32767}};
  for (const Case& c : cases) {
    TWAVSample s(1, kSampleFloat32, 3, true);
    auto* v = reinterpret_cast<float*>(s.Data);
    v[0] = 2.0f;
    v[1] = 1.0f;
    v[2] = -2.0f;
    s.ConvertFormat(1, kSampleInt16, c.normalize, false);
    ASSERT_EQ(s.SampleType, kSampleInt16);
    ASSERT_EQ(s.Length, 3);
    auto* out = reinterpret_cast<int16_t*>(s.Data);
    EXPECT_EQ(out[0], c.peak);
    EXPECT_EQ(out[1], c.half);
    EXPECT_EQ(out[2], -c.peak);
  }
}

TEST(WAVSample, ConvertFormatChangesChannels) {
  TWAVSample s(2, kSampleInt16, 2, true);
  s.SetValue(0, 0, 0.5f);
  s.SetValue(0, 1, -0.25f);
  // Going to mono averages the channels: (0.5 - 0.25) / 2 = 0.125. Going back to stereo copies
  // that value to both.
  s.ConvertFormat(1, kSampleFloat32, false, false);
  EXPECT_EQ(s.Channels, 1);
  EXPECT_FLOAT_EQ(s.GetValue(0, 0), 0.125f);
  s.ConvertFormat(2, kSampleFloat32, false, false);
  EXPECT_FLOAT_EQ(s.GetValue(0, 0), 0.125f);
  EXPECT_FLOAT_EQ(s.GetValue(0, 1), 0.125f);
  EXPECT_TRUE(s.IsDualMono());
  // Only upwards never lowers the format.
  s.ConvertFormat(1, kSampleInt16, false, true);
  EXPECT_EQ(s.Channels, 2);
  EXPECT_EQ(s.SampleType, kSampleFloat32);
}

TEST(WAVSample, InfoTextNamesFormatAndDuration) {
  TWAVSample s(1, kSampleInt16, 44100, true);
  s.Title = "Kick";
  std::string text;
  s.GetInfoText(text, 0);
  EXPECT_EQ(text, "Kick 44100Hz, 16Bit int mono, 1:000");
  s.GetInfoText(text, 1);
  EXPECT_EQ(text, "44100Hz, 16Bit int mono, 1:000");
  // Only 0 among the modes tried here puts the title in front; 7 gives the same text as 1.
  s.GetInfoText(text, 7);
  EXPECT_EQ(text, "44100Hz, 16Bit int mono, 1:000");
  s.Title.clear();
  s.FileName = "/samples/drums/Snare 2.wav";
  EXPECT_EQ(s.GetTitle(), "Snare 2");
}

TEST(WAVSample, CopyFromTakesTheChosenParts) {
  TWAVSample source(2, kSampleInt16, 10, true);
  test::FillPattern(source);
  source.Title = "t";
  source.RootNote = 50;
  source.Tempo = 99;
  source.AddRegion("r", 2, 5);

  TWAVSample all(source, true);
  EXPECT_EQ(all.Length, 10);
  EXPECT_NE(all.Data, source.Data);
  EXPECT_EQ(std::memcmp(all.Data, source.Data, 40), 0);
  EXPECT_EQ(all.Title, "t");
  EXPECT_EQ(all.RootNote, 50);
  ASSERT_EQ(all.Regions.size(), 1u);

  TWAVSample meta(source, false);
  EXPECT_EQ(meta.Length, 0);
  EXPECT_EQ(meta.Tempo, 99);

  TWAVSample some;
  some.CopyFrom(source, kCopyInstrument);
  EXPECT_EQ(some.RootNote, 50);
  EXPECT_TRUE(some.Title.empty());

  TWAVSample taker;
  // Kept beforehand, because taking the frames leaves the source with a null Data.
  uint8_t* data = source.Data;
  taker.CopyFrom(source, kCopyTakeFrames);
  EXPECT_EQ(taker.Data, data);
  EXPECT_EQ(taker.Length, 10);
  EXPECT_EQ(source.Data, nullptr);
  EXPECT_EQ(source.Length, 0);
}

TEST(WAVSample, PeakRmsAndTrimmedLength) {
  TWAVSample s(1, kSampleInt16, 8, true);
  s.SetValue(2, 0, -0.5f);
  s.SetValue(3, 0, 0.25f);
  EXPECT_FLOAT_EQ(s.GetPeak(0, 7), 0.5f);
  EXPECT_FLOAT_EQ(s.GetPeak(3, 7), 0.25f);
  // The range includes both ends, so the mean covers two squares, 0.25 and 0.0625.
  EXPECT_NEAR(s.GetRMS(2, 3), std::sqrt((0.25 + 0.0625) / 2), 1e-6);
  s.UpdateTrimmedLength();
  // Frame 3 is the last one that is not silent, so 4 frames remain; the silent frames at the start
  // still count.
  EXPECT_EQ(s.TrimmedLength, 4);
}

TEST(WAVSample, InterleaveRoundTrip) {
  TWAVSample s(2, kSampleFloat32, 4, true);
  float left[4] = {1, 2, 3, 4}, right[4] = {-1, -2, -3, -4};
  void* in[2] = {left, right};
  s.InterleaveFrom(in, 0, 3);
  float l2[6] = {}, r2[6] = {};
  void* out[2] = {l2, r2};
  // Frames -1 to 4 fill six places, so frame 0 lands at index 1 and the two outer places stay
  // silent.
  s.DeinterleaveTo(out, -1, 4);
  EXPECT_EQ(l2[0], 0);
  EXPECT_EQ(l2[1], 1);
  EXPECT_EQ(r2[4], -4);
  EXPECT_EQ(l2[5], 0);
}

TEST(WAVSample, RootPeriodOfA440) {
  TWAVSample s;
  // Note 57 is 440 Hz in this numbering. Note 69 lies an octave higher, and a FineTune of -1200
  // cents brings it back to the same period.
  s.RootNote = 57;
  EXPECT_NEAR(s.GetRootPeriod(), 44100.0 / 440, 1e-9);
  s.RootNote = 69;
  s.FineTune = -1200;
  EXPECT_NEAR(s.GetRootPeriod(), 44100.0 / 440, 1e-9);
}

}  // namespace
}  // namespace kw
