/*
 * Checks the sound conversion helpers: rate factors, frame and millisecond conversions, pan gains
 * and the texts shown for values. SetMixingRate stores the rate together with factors derived from
 * it, and the conversions depend on that shared state, so expected frame counts hold for 44100
 * unless a test sets another rate. SetPanLaw likewise chooses the law that later PanToGains calls
 * follow. The fixture puts both back after each test.
 */
#include "audio/SoundProcs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kw {
namespace {

// Restores the mixing rate and pan law a test changed.
class SoundProcsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetMixingRate(44100);
    SetPanLaw(0);
  }
};

TEST_F(SoundProcsTest, LoadTimeValues) {
  EXPECT_EQ(MixingRate, 44100);
  EXPECT_EQ(RateScale, 1.0f);
  EXPECT_EQ(DefaultKernelSize, 12);
  EXPECT_EQ(DenormalThresholdBits, 0x33800000u);
  EXPECT_FLOAT_EQ(SoundConstants.Sin45, 0.70710678f);
  // The two constants must be reciprocals, so converting to semitones and back changes nothing.
  EXPECT_DOUBLE_EQ(SoundConstants.LnToSemitones * SoundConstants.Semitone, 1.0);
}

TEST_F(SoundProcsTest, MixingRateFactors) {
  ASSERT_TRUE(SetMixingRate(88200));
  // The scale is 44100 / rate, here 44100 / 88200 = 0.5; the millisecond form divides that by
  // 1000, and 0.0005 * 32768 = 16.384.
  EXPECT_EQ(RateScale, 0.5f);
  EXPECT_EQ(RateScaleMs, 0.0005f);
  EXPECT_FLOAT_EQ(RateScaleMs32768, 16.384f);
  // A zero or negative rate would make every conversion divide by zero.
  EXPECT_FALSE(SetMixingRate(0));
  EXPECT_FALSE(SetMixingRate(-48000));
  // A refused rate must leave the earlier rate and its factors in place.
  EXPECT_EQ(MixingRate, 88200);
  EXPECT_EQ(RateScale, 0.5f);
}

TEST_F(SoundProcsTest, FrameAndMillisecondConversions) {
  EXPECT_EQ(FramesToMsInt(44100), 1000u);
  EXPECT_EQ(MsToFramesInt(1000), 44100u);
  // The signed form accepts negative times: -44.1 frames becomes -44.
  EXPECT_EQ(MsToFramesSigned(-1), -44);
  EXPECT_EQ(FramesToMsInt(0xFFFFFFFFu), 97391548u);  // product taken in 64 bits
  EXPECT_DOUBLE_EQ(FramesToMs(22050), 500.0);
  EXPECT_DOUBLE_EQ(MsToFrames(10), 441.0);
  // Notes are numbered so that 57 is 440 Hz; 60 is three semitones up, 440 * 2^(3/12) = 523.2511.
  EXPECT_DOUBLE_EQ(NoteToFreq(57), 440.0);
  EXPECT_NEAR(NoteToFreq(60), 523.2511, 1e-4);
}

TEST_F(SoundProcsTest, ResampleQualityPicksTheKernelSize) {
  const int sizes[] = {1, 3, 8, 12, 16, 32, 64, 128, 256, 256};
  for (int q = 1; q <= 10; ++q) {
    SetResampleQuality(static_cast<uint8_t>(q));
    EXPECT_EQ(DefaultKernelSize, sizes[q - 1]);
  }
  // The fixture does not restore the kernel size, so quality 4 brings back the 12 that
  // LoadTimeValues expects.
  SetResampleQuality(4);
}

TEST_F(SoundProcsTest, PanLaws) {
  struct Case {
    int law;
    float pan;
    float left, right;
  };
  const float c = 0.70710678f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Case> cases = {
      {0, 0, c, c},         {1, 0, c, c},          // centre
      {0, -1, 1, 0},        {0, 1, 0, 1},          // circular ends
      {0, 2, 0, 1},         {0, nan, 1, 0},        // clamped; NaN is full left
      {1, -0.0f, c, c},     {1, -0.5f, c, c / 2},  // triangular left branch
      {1, 0.5f, c / 2, c},  {1, nan, c, 0},
      {7, -1, 1, 0},                               // unknown laws are circular
  };
  for (const Case& k : cases) {
    SetPanLaw(k.law);
    // Values no law can produce, so a gain that was never written shows up.
    float l = -9, r = -9;
    PanToGains(l, r, k.pan, 1.0f);
    EXPECT_NEAR(l, k.left, 1e-6) << "law " << k.law << " pan " << k.pan;
    EXPECT_NEAR(r, k.right, 1e-6) << "law " << k.law << " pan " << k.pan;
  }
}

TEST_F(SoundProcsTest, ValueTexts) {
  struct Case {
    std::string got, expected;
  };
  // Ties round to even, so 12.5 becomes "12%". Decibels come from the magnitude while the plain
  // gain keeps its sign, as -2 shows. For pitch the first argument picks the unit and the second
  // the decimals; the singular is used for 0 and 1, and negative zero prints as "+0".
  const std::vector<Case> cases = {
      {PanToText(0.004), "Centered"},
      {PanToText(-0.25), "25% left"},
      {PanToText(1), "100% right"},
      {PanToText(0.005), "Centered"},  // 0.5 rounds to even
      {StereoSepToText(-0.5), "50% separated"},
      {StereoSepToText(0.3), "30% merged"},
      {StereoSepToText(0), "Original"},
      {GainToDBText(0.5), "-6.02dB  0.50"},
      {GainToDBText(0), "-INFdB  0.00"},
      {GainToDBText(-2), "6.02dB  -2.00"},
      {DBToText(-6), "-6.00dB  0.50"},
      {PercentToText(0.125), "12%"},
      {PercentToText(-1), "-100%"},
      {PitchValueText(0, 0, 0), "+0 semitone"},
      {PitchValueText(0, 0, 12), "+12 semitones"},
      {PitchValueText(1, 1, -1.5f), "-1.5 cents"},
      {PitchValueText(1, 0, 1.0f), "+1 cent"},
      {PitchValueText(2, 0, 440), "+440 Hz"},
      {PitchValueText(2, 0, 1000), "+1000 Hz"},
      {PitchValueText(-1, 2, -2), "-2.00 octaves"},
      {PitchValueText(0, 0, -0.0f), "+0 semitone"},
  };
  for (const Case& k : cases) EXPECT_EQ(k.got, k.expected);
}

}  // namespace
}  // namespace kw
