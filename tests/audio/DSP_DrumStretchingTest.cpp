// The drum stretcher: slice lengths, tails, loop ends and fills, with the scripted library,
// Rubber Band and no library.
#include "audio/DSP_DrumStretching.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/ElastiqueTestSupport.h"
#include "audio/WAVSample.h"
#include "platform/MessageBox.h"

namespace kw {
namespace {

using test::TElastiqueScope;

// Counts the message boxes raised; SetUp resets it so that no count carries over between tests.
int gBoxes = 0;
// Stands in for the real box and answers at once, so a test never waits for a user.
int32_t CountBox(const std::string&, const std::string&, uint32_t) {
  ++gBoxes;
  return IDOK;
}

// A mono float sample of `frames` frames holding one decaying tone per slice start.
void FillHits(TWAVSample& s, const std::vector<int32_t>& starts) {
  // Each tone starts again from k = 0 and runs to the next start, or to the sample's end for the
  // last. The second channel is shifted by one radian so that swapped channels would show.
  for (size_t h = 0; h < starts.size(); ++h) {
    const int32_t end = h + 1 < starts.size() ? starts[h + 1] : s.Length;
    for (int32_t i = starts[h]; i < end; ++i) {
      const double k = i - starts[h];
      for (int c = 0; c < s.Channels; ++c)
        s.SetValue(i, c, float(0.7 * std::sin(k * 0.11 + c) * std::exp(-k / 1500.0)));
    }
    // A marker without an end at each start tells the stretcher where the slices begin.
    s.AddRegion("", starts[h], kRegionNoEnd);
  }
}

// Stretches every slice of the whole sample with the fill; the range's new last frame.
int32_t StretchAll(TWAVSample& s, int32_t fill, double factor) {
  TDrumStretcher d;
  d.SetSample(&s);
  d.FillMode = fill;
  d.TimeFactor = factor;
  // StretchSlices takes the last frame by reference and moves it: 3999 becomes 7999 at factor 2.
  int32_t last = s.Length - 1;
  d.StretchSlices(0, last);
  return last;
}

// Interleaved copy, with frame i of channel c at i * Channels + c, to compare with the sample
// after it is changed in place.
std::vector<float> Frames(const TWAVSample& s) {
  std::vector<float> v(size_t(s.Length) * s.Channels);
  for (int32_t i = 0; i < s.Length; ++i)
    for (int c = 0; c < s.Channels; ++c) v[size_t(i) * s.Channels + c] = s.GetValue(i, c);
  return v;
}

// The hop is half a grain, and the first grain starts three quarters of a grain early: -0.75 *
// 1500 = -1125. In the longer slice half the length would be 5000, so the cap of 1764 frames
// applies and the rest of the slice is the grain.
TEST(EchoGrainLayout, GrainsOfA3001FrameSlice) {
  const TEchoGrains g = EchoGrainLayout(3001);
  EXPECT_EQ(g.GrainFirst, 1500);
  EXPECT_EQ(g.GrainLength, 1500);
  EXPECT_EQ(g.Hop, 750);
  EXPECT_EQ(g.FirstPosition, -1125);
  const TEchoGrains big = EchoGrainLayout(10000);  // 40 ms at 44100 Hz at most
  EXPECT_EQ(big.GrainFirst, 1764);
  EXPECT_EQ(big.GrainLength, 10000 - 1764);
}

// Runs without a stretching library and counts message boxes. The earlier presenter is put back in
// TearDown, or later tests in the same process would go on using CountBox.
class DrumStretchMissing : public ::testing::Test {
 protected:
  void SetUp() override {
    gBoxes = 0;
    Previous = SetMessageBoxPresenter(CountBox);
  }
  void TearDown() override { SetMessageBoxPresenter(Previous); }
  TElastiqueScope Library{TElastiqueScope::Missing};
  TMessageBoxPresenter Previous = nullptr;
};

// Each slice should be 1000.4 frames long. The ideal ends are 1000.4, 2000.8 and 3001.2, which
// round to 1000, 2001 and 3001. Rounding each slice alone would give 1000 three times and lose a
// frame.
TEST_F(DrumStretchMissing, SliceLengthsCarryTheirRemainderFromTheLast) {
  TWAVSample s(1, kSampleFloat32, 3000, true);
  FillHits(s, {0, 1000, 2000});
  s.LockRegions = false;  // the markers follow the frames
  TDrumStretcher d;
  d.SetSample(&s);
  d.TimeFactor = 1.0004;
  int32_t last = 2999;
  d.StretchSlices(0, last);
  EXPECT_EQ(last, 3000);
  ASSERT_EQ(s.Length, 3001);
  ASSERT_EQ(s.Regions.size(), 3u);
  EXPECT_EQ(s.Regions[1].RegionStart, 1000);
  EXPECT_EQ(s.Regions[2].RegionStart, 2001);  // 1000, 1001, 1000 frames
}

TEST_F(DrumStretchMissing, FillsThatNeedTheLibraryOnlyDeclickWithoutAMessage) {
  for (int32_t fill : {dfStretch, dfPogo}) {
    TWAVSample s(1, kSampleFloat32, 4000, true);
    FillHits(s, {0});
    EXPECT_EQ(StretchAll(s, fill, 2), 7999);
    ASSERT_EQ(s.Length, 8000);
    // The slice's head is followed by silence.
    EXPECT_GT(s.GetPeak(0, 1000), 0.3f);
    // The source has only 4000 frames, so the added half must be exactly silent when no tail can
    // be made.
    EXPECT_EQ(s.GetPeak(4000, 7999), 0.0f) << fill;
  }
  // Without a library the fills are skipped quietly, not announced once per slice.
  EXPECT_EQ(gBoxes, 0);
}

using DrumStretchFake = test::TFakeElastiqueTest;

// No time is added at factor 1, so there is no gap to fill and no stretcher may be created. The 20
// ms fade covers 882 frames; the loop stops 900 before each slice's end to stay clear of it.
TEST_F(DrumStretchFake, FactorOneBuildsNoTailAndOnlyDeclicksTheEnd) {
  TWAVSample s(2, kSampleFloat32, 8820, true);
  FillHits(s, {0, 4410});
  const std::vector<float> before = Frames(s);
  TDrumStretcher d;
  d.SetSample(&s);
  int32_t last = 8819;
  d.StretchSlices(0, last);
  EXPECT_EQ(last, 8819);
  EXPECT_TRUE(State.Creations.empty());
  const std::vector<float> after = Frames(s);
  // Every slice keeps its frames up to its last 20 ms, which fade out.
  for (int32_t slice : {0, 4410})
    for (int32_t i = slice; i < slice + 4410 - 900; ++i)
      for (int c = 0; c < 2; ++c) ASSERT_FLOAT_EQ(after[size_t(i) * 2 + c], before[size_t(i) * 2 + c]) << i;
  EXPECT_LT(std::fabs(after[size_t(4409) * 2]), std::fabs(before[size_t(4409) * 2]) + 1e-6f);
}

TEST_F(DrumStretchFake, SliceWithinThePeakWindowOnlyChangesLength) {
  TWAVSample s(1, kSampleFloat32, 400, true);
  FillHits(s, {0});
  TDrumStretcher d;
  d.SetSample(&s);
  // The test only means something while the 400-frame slice is shorter than this window, so that
  // is checked first.
  ASSERT_EQ(d.Lookahead.WindowLength, 441);
  d.TimeFactor = 1.5;
  int32_t last = 399;
  d.StretchSlices(0, last);
  EXPECT_EQ(last, 599);
  EXPECT_EQ(s.Length, 600);
  // 400 * 1.5 gives 600 frames, and the 200 new ones stay silent because no tail is built.
  EXPECT_EQ(s.GetPeak(400, 599), 0.0f);
  EXPECT_TRUE(State.Creations.empty());
}

// A loop point of 0.5 puts the loop start at frame 500 and fades over 500 frames. Frame 500 + k
// takes k / 500 of frame k, so the weight is 0 at frame 500 and 499 / 500 at frame 999. The last
// frame is then nearly frame 499, which leads smoothly back into frame 500.
TEST_F(DrumStretchFake, LoopPointCrossfadesTheEndIntoTheFramesBeforeIt) {
  TWAVSample s(1, kSampleFloat32, 1000, true);
  FillHits(s, {0});
  const std::vector<float> before = Frames(s);
  TDrumStretcher d;
  d.SetSample(&s);
  d.LoopPoint = 0.5;
  int32_t last = 999;
  d.StretchSlices(0, last);
  ASSERT_EQ(s.Length, 1000);
  EXPECT_FLOAT_EQ(s.GetValue(999, 0), before[999] / 500 + before[499] * 499 / 500);
  EXPECT_FLOAT_EQ(s.GetValue(501, 0), before[501] * 499 / 500 + before[1] / 500);
  EXPECT_FLOAT_EQ(s.GetValue(500, 0), before[500]);
}

// A loop that ends on the range's last frame moves with it, from 7999 to 11999. The material lasts
// 1.5 times as long, so the tempo becomes 120 / 1.5 = 80.
TEST_F(DrumStretchFake, LoopAtTheRangeEndFollowsTheNewEndAndTempoScales) {
  TWAVSample s(1, kSampleFloat32, 8000, true);
  FillHits(s, {0, 4000});
  s.SetLoop(0, 7999);
  s.Tempo = 120;
  EXPECT_EQ(StretchAll(s, dfNone, 1.5), 11999);
  EXPECT_EQ(s.Length, 12000);
  EXPECT_EQ(s.Loop.RegionEnd, 11999);
  EXPECT_DOUBLE_EQ(s.Tempo, 80);
}

TEST_F(DrumStretchFake, StretchFillFeedsTheSliceToTheLibraryAndPogoFollowsAnEnvelope) {
  for (int32_t fill : {dfStretch, dfPogo}) {
    // The records add up over the passes, so they are cleared for the counts below to hold for one
    // fill.
    State.Creations.clear();
    State.Factors.clear();
    TWAVSample s(1, kSampleFloat32, 4410, true);
    FillHits(s, {0});
    StretchAll(s, fill, 2);
    ASSERT_EQ(s.Length, 8820);
    ASSERT_EQ(State.Creations.size(), 1u);
    EXPECT_EQ(State.Creations[0].Mode, 0);  // mode 1: third generation, generic
    // Pogo sets a new factor for each block, so it needs short ones: 44 frames are about 1 ms. A
    // plain stretch sets one factor and can use 256.
    EXPECT_EQ(State.Creations[0].BlockSize, fill == dfPogo ? 44 : 256);
    if (fill == dfStretch) {
      ASSERT_EQ(State.Factors.size(), 1u);
      EXPECT_FLOAT_EQ(State.Factors[0].Stretch, 2.0f);
    } else {
      // One factor per 44-frame block: fast at the start, ever slower.
      ASSERT_GT(State.Factors.size(), 10u);
      EXPECT_LT(State.Factors[0].Stretch, State.Factors.back().Stretch);
    }
  }
}

class DrumStretchRubberBand : public ::testing::Test {
 protected:
  TElastiqueScope Library{TElastiqueScope::Real};
};

// Runs the fills with a real library, so it checks properties of the result and not exact values:
// the length, finite frames, a kept attack, sound after the old slice end and a quieter finish.
TEST_F(DrumStretchRubberBand, EveryFillBuildsADecayingTail) {
  struct Case {
    int32_t fill, envelope;
    bool blur;
    double pitch;
  };
  const Case cases[] = {{dfNone, deSmoothFade, false, 1},  {dfEchoGrains, deSmoothFade, false, 1},
                        {dfEchoGrains, deNone, true, 1},   {dfStretch, deAppend, false, 1},
                        {dfPogo, deSmoothFade, false, 1},  {dfStretch, deSmoothFade, true, 1.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fill " << c.fill << " envelope " << c.envelope << " blur " << c.blur);
    TWAVSample s(2, kSampleFloat32, 8820, true);
    FillHits(s, {0, 4410});
    TDrumStretcher d;
    d.SetSample(&s);
    d.FillMode = c.fill;
    d.EnvelopeMode = c.envelope;
    d.Blur = c.blur;
    d.PitchFactor = c.pitch;
    d.TailStretch = 1.5f;
    d.TimeFactor = 2;
    int32_t last = 8819;
    d.StretchSlices(0, last);
    // Each 4410-frame slice grows to 8820, so the first one now fills frames 0 to 8819, and the
    // ranges below all lie within it.
    ASSERT_EQ(s.Length, 17640) << c.fill;
    for (int32_t i = 0; i < s.Length; ++i) ASSERT_TRUE(std::isfinite(s.GetValue(i, 0))) << i;
    // The attack stays (rebuilt from the new material alone without an envelope method).
    EXPECT_GT(s.GetPeak(0, 2000), c.envelope == deNone ? 0.1f : 0.3f);
    // Frames from 4410 on lie past the first slice's own material, so sound there can only come
    // from the tail. Without a fill, none is demanded.
    if (c.fill != dfNone) EXPECT_GT(s.GetPeak(4410, 7000), 0.0001f) << "fill " << c.fill;
    EXPECT_LE(s.GetPeak(7000, 8819), s.GetPeak(0, 2000)) << "fill " << c.fill;
  }
}

}  // namespace
}  // namespace kw
