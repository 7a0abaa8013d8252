// The waveform scope on a shown window: the background cache, peak columns of synthetic
// samples in one and in two lanes, and a sine made by sox read by our own WAV reader.
#include "gui/controls/WAVScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "audio/SmpLoader.h"
#include "audio/WAVSample.h"
#include "gui/base/DIBmp.h"
#include "support/ChildProcess.h"
#include "ShownControlFixture.h"
#include "support/TempDir.h"

namespace kw {
namespace {

class WAVScope : public test::TShownControlFixture {
 protected:
  // The scope at root (x, y); screen pixels are 100 further right and down.
  THQWAVScope* Scope(int32_t width, int32_t height) {
    THQWAVScope* s = Place<THQWAVScope>(10, 10, width, height);
    return s;
  }
  uint32_t At(int32_t x, int32_t y) { return Rgb(110 + x, 110 + y); }
  // Top and bottom lit rows (any channel above 64) of scope column x; -1 when none.
  std::pair<int, int> LitRows(int32_t x, int32_t height) {
    int top = -1, bottom = -1;
    for (int y = 0; y < height; ++y)
      if ((At(x, y) & 0xFF) > 64) {
        if (top < 0) top = y;
        bottom = y;
      }
    return {top, bottom};
  }
  // A 16-bit sample with every frame holding the given channel values.
  static TWAVSample* Constant(int channels, int32_t frames, int16_t left, int16_t right) {
    auto* s = new TWAVSample(static_cast<uint8_t>(channels), kSampleInt16, frames, true);
    auto* p = reinterpret_cast<int16_t*>(s->Data);
    for (int32_t f = 0; f < frames; ++f) {
      p[f * channels] = left;
      if (channels == 2) p[f * 2 + 1] = right;
    }
    return s;
  }
};

TEST_F(WAVScope, TheCacheKeepsItsBackgroundAndNoSamplePaintsNothing) {
  THQWAVScope* s = Scope(60, 40);
  s->SetBackgroundColor(false, 0x302010);  // 0x00BBGGRR: red 0x10, green 0x20, blue 0x30
  s->Refresh(true);
  Settle();
  EXPECT_EQ(At(30, 20), 0x102030u) << "no sample: the background alone";
  // The same size keeps the cache; a new size clears it to opaque black.
  s->SetCacheSize(60, 40);
  s->Refresh(true);
  Settle();
  EXPECT_EQ(At(5, 5), 0x102030u);
  s->SetCacheSize(60, 41);
  s->Refresh(true);
  Settle();
  EXPECT_EQ(At(5, 5), 0x000000u);
}

TEST_F(WAVScope, PeakColumnsInOneAndInTwoLanes) {
  std::unique_ptr<TWAVSample> stereo(Constant(2, 4000, 16384, -16384));
  struct TCase {
    bool Split;
    bool Cache;
    int Top, Bottom;  // lit rows of a middle column
    float GainCurve = 0;  // every column's factor, 0 for none
  } cases[] = {
      // One lane of half height 50 combining both channels: +0.5 and -0.5 around row 50.
      {false, false, 25, 75},
      {false, true, 25, 75},
      {false, false, 38, 62, 0.5f},
      // Two lanes of half height 24.5 centred on 24.5 and 75.5: the left channel sits 12.25
      // above the first centre, the right one 12.25 below the second.
      {true, false, 12, 88},
  };
  for (const TCase& c : cases) {
    THQWAVScope* s = Scope(80, 101);
    s->Sample = stereo.get();
    s->SplitStereo = c.Split;
    if (c.Cache) s->SetBackgroundColor(false, 0);
    s->SetGainCurve(c.GainCurve > 0 ? 80 : 0, c.GainCurve);
    s->Refresh(true);
    Settle();
    auto [top, bottom] = LitRows(40, 101);
    EXPECT_NEAR(top, c.Top, 1) << c.Split << c.Cache;
    EXPECT_NEAR(bottom, c.Bottom, 1) << c.Split << c.Cache;
    if (c.Split) EXPECT_EQ(At(40, 50) & 0xFF, 0u) << "nothing between the lanes";
    delete s;
  }
}

TEST_F(WAVScope, RegionFlagsAndLoopLines) {
  constexpr uint32_t kRegionRgb = 0x71B8FF, kNoEnd = kRegionNoEnd;
  struct TCase {
    const char* Name;
    int32_t Start, End;
    uint8_t Type;
    bool Loop;
    std::vector<std::pair<TPoint, uint32_t>> Probes;  // scope pixel and its colour (red only for loops)
  } cases[] = {
      // A marker: its start flag only, four rows of a triangle pointing right from x 50.
      {"marker", 500, int32_t(kNoEnd), 1, false, {{{50, 0}, kRegionRgb}, {{51, 1}, kRegionRgb}, {{49, 1}, 0}, {{73, 0}, 0}}},
      // A region ending at frame 749 (x 74) adds a darker mirrored flag ending at 74.
      {"region", 500, 749, 1, false, {{{50, 0}, kRegionRgb}, {{74, 0}, 0x4990D7}, {{75, 0}, 0}}},
      // A loop without end: one line at 220 of 256 (255 x 220 / 256), nothing right of it.
      {"open loop", 200, int32_t(kNoEnd), 0, true, {{{20, 45}, 0xDB0000}, {{40, 45}, 0}}},
      // A loop with its end at x 59 tints the span between the lines by 20 / 256 of its colour.
      {"loop", 200, 599, 0, true, {{{20, 45}, 0xDB0000}, {{59, 45}, 0xDB0000}, {{40, 45}, 0x130000}, {{70, 45}, 0}}},
  };
  std::unique_ptr<TWAVSample> silence(Constant(1, 1000, 0, 0));
  for (const TCase& c : cases) {
    silence->Regions.clear();
    silence->Loop = TWAVRegion{};
    TWAVRegion r;
    r.RegionStart = c.Start;
    r.RegionEnd = c.End;
    r.RegionType = c.Type;
    if (c.Loop) {
      silence->Loop = r;
    } else {
      silence->Regions.push_back(r);
    }
    THQWAVScope* s = Scope(100, 64);
    s->Sample = silence.get();
    s->SetBackgroundColor(false, 0);
    s->Refresh(true);
    Settle();
    for (const auto& [p, colour] : c.Probes)
      EXPECT_EQ(c.Loop ? At(p.X, p.Y) & 0xFF0000 : At(p.X, p.Y), colour) << c.Name << " at " << p.X << "," << p.Y;
    delete s;
  }
}

TEST_F(WAVScope, ThePeakCacheIsBuiltFromAQuarterMoreThanItsBlockPerStep) {
  // 100 columns in half steps: 238 frames per pixel are 119 per step, 240 are 120 (96 x 5 / 4).
  for (auto [frames, levels] : {std::pair{23800, 0u}, std::pair{24000, 1u}, std::pair{57600, 1u}}) {
    std::unique_ptr<TWAVSample> sample(Constant(1, frames, 1000, 0));
    THQWAVScope* s = Scope(100, 40);
    s->Sample = sample.get();
    s->Refresh(true);
    Settle();
    EXPECT_EQ(sample->MipMaps.size(), levels) << frames;
    EXPECT_GT(LitRows(50, 40).first, 0) << frames;
    delete s;
  }
}

TEST_F(WAVScope, FromTheCurveThresholdOnPeaksBelowItTheResampledLine) {
  // One full-scale frame among 999 silent ones, 10 frames per pixel: peak columns reach the top,
  // the line resampled at speed 10 only a fraction of it.
  std::unique_ptr<TWAVSample> spike(Constant(1, 1000, 0, 0));
  reinterpret_cast<int16_t*>(spike->Data)[500] = 32767;
  struct TCase {
    float Threshold;
    bool Peaks;
  } cases[] = {{10.0f, true}, {10.5f, false}};
  for (const TCase& c : cases) {
    THQWAVScope* s = Scope(100, 61);
    s->Sample = spike.get();
    s->CurveThreshold = c.Threshold;
    s->Refresh(true);
    Settle();
    int top = 61;
    for (int x = 45; x < 55; ++x)
      if (LitRows(x, 61).first >= 0) top = std::min(top, LitRows(x, 61).first);
    if (c.Peaks) {
      EXPECT_LE(top, 1) << c.Threshold;
    } else {
      EXPECT_GT(top, 15) << c.Threshold;
    }
    delete s;
  }
  // At close zoom the line is continuous: a slow sine of 50 frames over 200 columns lights
  // every column.
  std::unique_ptr<TWAVSample> sine(Constant(1, 50, 0, 0));
  for (int f = 0; f < 50; ++f)
    reinterpret_cast<int16_t*>(sine->Data)[f] = static_cast<int16_t>(16000 * std::sin(f * 2 * M_PI / 50));
  THQWAVScope* s = Scope(200, 61);
  s->Sample = sine.get();
  s->CurveThreshold = 1.0f;
  s->Refresh(true);
  Settle();
  for (int x = 5; x < 195; ++x) EXPECT_GE(LitRows(x, 61).first, 0) << x;
  auto [top, bottom] = LitRows(50, 61);
  EXPECT_NEAR(top, 30 - 30 * 16000 / 32768.0, 2) << "the crest a quarter in";
  (void)bottom;
}

TEST_F(WAVScope, SampleRingsAreHollowDiscsAroundEachFrame) {
  // Four frames, 20 pixels apart: +0.5, 0, -0.5, 0 around row 40 of half height 40.
  std::unique_ptr<TWAVSample> sample(Constant(1, 4, 0, 0));
  reinterpret_cast<int16_t*>(sample->Data)[0] = 16384;
  reinterpret_cast<int16_t*>(sample->Data)[2] = -16384;
  TDIBmp dib(80, 81, 32);
  dib.FillRect({0, 0, 80, 81}, 0xFF000000u, 256);
  THQWAVScope* s = Scope(80, 81);
  s->Sample = sample.get();
  s->DrawSampleRings(dib, 0xFFFFFFFFu, 10, 0.05, 40, 40, 4, 256, 255);
  struct TCase {
    int X, Y;
    bool Lit;
  } cases[] = {{10, 20, false}, {13, 20, true}, {7, 20, true}, {10, 17, true}, {10, 24, false},  // around (10, 20)
               {30, 40, false}, {33, 40, true}, {50, 60, false}, {50, 63, true}, {70, 40, false}};
  for (const TCase& c : cases)
    EXPECT_EQ((Pixel(dib, c.X, c.Y) & 0xFF) > 100, c.Lit) << c.X << "," << c.Y;
  delete s;
}

TEST_F(WAVScope, ASoxSineAtHalfAmplitudeReachesFiftyPixelsFromTheCentre) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  test::TTempDir dir;
  const std::string file = dir.File("sine.wav");
  ASSERT_TRUE(test::RunTool("sox", {"-n", "-r", "44100", "-b", "16", file, "synth", "2", "sine", "1000", "vol", "0.5"}));
  TWAVSample sample;
  ASSERT_EQ(LoadSampleFile(sample, file), 0);
  ASSERT_EQ(sample.Length, 88200);
  THQWAVScope* s = Scope(200, 201);
  s->Sample = &sample;
  s->Refresh(true);
  Settle();
  for (int x : {20, 100, 180}) {
    auto [top, bottom] = LitRows(x, 201);
    EXPECT_NEAR(100 - top, 50, 1) << x;
    EXPECT_NEAR(bottom - 100, 50, 1) << x;
  }
  s->Sample = nullptr;
}

}  // namespace
}  // namespace kw
