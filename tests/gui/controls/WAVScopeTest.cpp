// The waveform scope on a shown window: the background cache, peak columns of synthetic
// samples in one and in two lanes, and a sine made by sox read by our own WAV reader; the
// spectrogram of synthetic and sox-made samples, its palettes and its columns on the thread
// bank.
#include "gui/controls/WAVScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

#include "audio/DSP_FFT.h"
#include "audio/FreqScale.h"
#include "audio/SmpLoader.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "core/ColorTools.h"
#include "core/VorirArevUdaruLibrary.h"
#include "gui/base/DIBmp.h"
#include "gui/controls/QuickPaintBox.h"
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

// A mono sample of a sine at `bin` cycles per 1024 frames (a bin centre of a 1024-point
// FFT), as floats.
TWAVSample* Sine(int32_t frames, double bin, double amplitude, double rate = 44100) {
  auto* s = new TWAVSample(1, kSampleFloat32, frames, true);
  s->SampleRate = rate;
  auto* p = reinterpret_cast<float*>(s->Data);
  for (int32_t f = 0; f < frames; ++f) p[f] = static_cast<float>(amplitude * std::sin(2 * M_PI * bin * f / 1024));
  return s;
}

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

TEST_F(WAVScope, SetBackgroundKeepsAGraphicOrThePictureBehindTheScope) {
  // A green box under the left half of the scope's place; the root around it is white.
  auto* box = Place<TQuickPaintBox>(10, 10, 30, 40);
  box->OnPaint = TNotifyEvent{[](void* d, TObject*) {
    auto* b = static_cast<TQuickPaintBox*>(d);
    b->Canvas().DIB->FillRect({0, 0, b->Width(), b->Height()}, 0xFF00FF00, 256);
  }, box};
  box->Invalidate();
  THQWAVScope* s = Scope(60, 40);
  s->SetBackground(nullptr);
  Settle();
  EXPECT_TRUE(s->Visible());
  EXPECT_EQ(At(10, 20), 0x00FF00u) << "the box behind";
  EXPECT_EQ(At(50, 20), 0xFFFFFFu) << "the root behind";
  // A graphic smaller than the scope covers its top-left; the rest keeps what was there.
  TDIBmp picture(20, 10, 32);
  picture.FillRect({0, 0, 20, 10}, 0xFF0000FF, 256);  // blue in bitmap order
  s->SetBackground(&picture);
  s->Refresh(true);
  Settle();
  EXPECT_EQ(At(5, 5), 0x0000FFu);
  EXPECT_EQ(At(25, 5), 0x00FF00u);
  EXPECT_EQ(At(5, 15), 0x00FF00u);
  EXPECT_EQ(At(50, 30), 0xFFFFFFu);
}

class WAVSpectrum : public WAVScope {
 protected:
  void SetUp() override {
    WAVScope::SetUp();
    ASSERT_TRUE(LoadVorirArevUdaru());
  }
  // A spectrogram scope with a cache, so that every column is rendered on each refresh.
  THQWAVScope* Spectrum(int32_t width, int32_t height, TWAVSample* sample) {
    THQWAVScope* s = Scope(width, height);
    s->Sample = sample;
    s->SetBackgroundColor(false, 0);
    s->SetSpectrumView(1);
    return s;
  }
  // Screen pixels of the scope's area, red channel.
  std::vector<uint32_t> Picture(int32_t width, int32_t height) {
    std::vector<uint32_t> px;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) px.push_back(At(x, y));
    return px;
  }
  // The row whose pixel of column x has the largest red channel.
  int BrightestRow(int32_t x, int32_t height) {
    int best = -1;
    uint32_t value = 0;
    for (int y = 0; y < height; ++y)
      if (best < 0 || (At(x, y) >> 16) > value) {
        best = y;
        value = At(x, y) >> 16;
      }
    return best;
  }
};

TEST_F(WAVSpectrum, FFTSizesFollowTheRequestAndTheScopeHeight) {
  THQWAVScope* s = Scope(40, 100);
  struct TCase {
    int32_t Size;
    int32_t Length;
  } cases[] = {{5, 16}, {8, 16}, {100000, 131072}, {1024, 2048}, {151, 512}};
  for (const TCase& c : cases) {
    s->SetFFTSize(c.Size, 0);
    EXPECT_EQ(s->FFTLength, c.Length) << c.Size;
    ASSERT_NE(s->FFTBank, nullptr);
    EXPECT_EQ(s->FFTBank->Levels.size(), 1u) << "the smallest size defaults to the size";
  }
  // The same sizes again keep the bank and the band table.
  std::vector<float> out(5);
  s->ComputeSpectrum(0, 99, 0, out.data(), 5);
  ASSERT_EQ(s->BandTable.size(), 5u);
  const TFFTBank* bank = s->FFTBank.get();
  s->SetFFTSize(151, 151);
  EXPECT_EQ(s->FFTBank.get(), bank);
  EXPECT_EQ(s->BandTable.size(), 5u);
  s->SetFFTSize(151, 40);
  EXPECT_NE(s->FFTBank.get(), nullptr);
  EXPECT_EQ(s->FFTBank->Levels.size(), 3u) << "orders 9 down to 7";
  EXPECT_TRUE(s->BandTable.empty());
  // In spectrum view the height sets the size; outside it the bank goes.
  s->SetSpectrumView(1);
  EXPECT_EQ(s->FFTSize, 151);
  EXPECT_EQ(s->FFTLength, 512);
  s->SetBounds(10, 10, 40, 2000);
  EXPECT_EQ(s->FFTSize, 2048);
  EXPECT_EQ(s->FFTLength, 4096);
  s->SetSpectrumView(0);
  EXPECT_EQ(s->FFTBank, nullptr);
  EXPECT_EQ(s->FFTLength, 0);
}

TEST_F(WAVSpectrum, ComputeSpectrumMeasuresLevelsAgainstTheRange) {
  // 513 linear rows of a 1024-point FFT are one bin each: a full-scale sine at a bin centre
  // is 0 dB in its row, one at -96 dB is the bottom of the range.
  struct TCase {
    const char* Name;
    double Amplitude;
    double Rate;
    float Level;  // of row 64
    bool Tilt = false;
  } cases[] = {
      {"0 dB", 1.0, 44100, 1.0f},
      // Tilted, bin k is raised by (k + 1) x 44100 / (1378.125 x 1024): 65 / 32 for bin 64.
      {"0 dB tilted", 1.0, 44100, static_cast<float>(1 + 10 * std::log10(65 / 32.0) / 96), true},
      {"-48 dB", std::pow(10.0, -48 / 20.0), 44100, 0.5f},
      {"-96 dB", std::pow(10.0, -96 / 20.0), 44100, 0.0f},
      {"silence", 0, 44100, 0.0f},
      {"no sample rate", 1.0, 0, 0.0f},
  };
  for (const TCase& c : cases) {
    std::unique_ptr<TWAVSample> sample(Sine(8192, 64, c.Amplitude, c.Rate));
    THQWAVScope* s = Scope(40, 40);
    s->Sample = sample.get();
    s->Tilt = c.Tilt;
    s->SetFFTSize(512, 0);
    std::vector<float> out(513, -1.0f);
    s->ComputeSpectrum(3000, 4023, 0, out.data(), 513);
    EXPECT_NEAR(out[64], c.Level, 0.002) << c.Name;
    for (int i : {0, 20, 200, 512}) EXPECT_LT(out[i], std::max(0.0f, c.Level - 0.3f) + 0.001f) << c.Name << " row " << i;
    if (c.Amplitude == 0 || c.Rate == 0)
      for (float v : out) EXPECT_EQ(v, 0.0f) << c.Name;
    delete s;
  }
  // One row spans everything up to the top frequency.
  std::unique_ptr<TWAVSample> sine(Sine(8192, 64, 1.0));
  THQWAVScope* s = Scope(40, 40);
  s->Sample = sine.get();
  s->SetFFTSize(512, 0);
  float one = -1;
  s->ComputeSpectrum(3000, 4023, 0, &one, 1);
  EXPECT_TRUE(std::isfinite(one));
  EXPECT_GT(one, 0.5f);
  EXPECT_LT(one, 1.0f);
  ASSERT_EQ(s->BandTable.size(), 1u);
  EXPECT_FLOAT_EQ(s->BandTable[0].Upper, 513.0f);
}

TEST_F(WAVSpectrum, FrequencyTrackingPutsATonesBinsAtItsMeasuredFrequency) {
  // A tone between two bins of a 256-point FFT on a linear axis to 22050 Hz of 101 rows, each
  // row 220.5 Hz: 3417.75 Hz lies half-way between rows 15 and 16 from the bottom. Its bins all
  // measure that frequency and land whole on the row above it; the rows beside take 1/256.
  TFreqScale axis;
  SetupFreqScale(axis, 0, 0, 22050, 0);
  std::unique_ptr<TWAVSample> sample(Sine(30000, 3417.75 * 1024 / 44100, 0.5));
  THQWAVScope* s = Spectrum(60, 101, sample.get());
  s->FreqTracking = true;
  s->SetFFTSize(128, 0);
  s->SetBandCurve(101, &axis);
  EXPECT_EQ(s->GetFrameLength(), 257);
  std::vector<float> out(101);
  s->ComputeSpectrum(10000, 10255, 0, out.data(), 101);
  EXPECT_EQ(std::max_element(out.begin(), out.end()) - out.begin(), 16);
  for (int row : {15, 17}) EXPECT_NEAR(out[16] - out[row], 10 * std::log10(256.0) / 96, 0.02) << row;
  EXPECT_LT(out[13], out[16] - 0.5f);
  s->Refresh(true);
  Settle();
  for (int x : {10, 30, 50}) EXPECT_EQ(BrightestRow(x, 101), 100 - 16) << x;
  delete s;
}

TEST_F(WAVSpectrum, ARangeShorterThanAFrameIsZeroPadded) {
  // 100 frames of a sine alone, and the same frames with silence around them, analyse alike.
  std::unique_ptr<TWAVSample> alone(Sine(100, 64, 0.8));
  std::unique_ptr<TWAVSample> padded(Sine(4100, 64, 0, 44100));
  for (int32_t f = 0; f < 100; ++f)
    reinterpret_cast<float*>(padded->Data)[2000 + f] = reinterpret_cast<float*>(alone->Data)[f];
  std::vector<float> a(64), b(64);
  THQWAVScope* s = Scope(40, 40);
  s->SetFFTSize(512, 0);
  s->Sample = alone.get();
  s->ComputeSpectrum(0, 99, 0, a.data(), 64);
  s->Sample = padded.get();
  s->ComputeSpectrum(2000, 2099, 0, b.data(), 64);
  EXPECT_EQ(a, b);
  EXPECT_GT(*std::max_element(a.begin(), a.end()), 0.5f);
}

// A rising tone with a quiet noise floor, so every column and row of its spectrogram differs.
TWAVSample* Chirp(int32_t frames) {
  TWAVSample* sample = Sine(frames, 0, 0);
  auto* p = reinterpret_cast<float*>(sample->Data);
  uint32_t seed = 1;
  for (int32_t f = 0; f < frames; ++f) {
    seed = seed * 1664525 + 1013904223;
    p[f] = static_cast<float>(0.5 * std::sin(2 * M_PI * (0.002 + 0.3 * f / 60000.0) * f) + 1e-3 * (seed >> 8) / (1 << 24));
  }
  return sample;
}

TEST_F(WAVSpectrum, ColumnsOnTheThreadBankPaintTheSamePicture) {
  std::unique_ptr<TWAVSample> sample(Chirp(60000));
  std::vector<uint32_t> pictures[2];
  for (int threaded = 0; threaded < 2; ++threaded) {
    THQWAVScope* s = Spectrum(120, 80, sample.get());
    s->SetThreading(threaded ? 1 : 0);
    EXPECT_EQ(s->ThreadBank != nullptr, threaded == 1);
    s->Refresh(true);
    Settle();
    if (threaded) EXPECT_EQ(s->ThreadJobs->Count, std::min(s->ThreadBank->ThreadCount(), 60));
    pictures[threaded] = Picture(120, 80);
    delete s;
  }
  EXPECT_EQ(pictures[0], pictures[1]);
  EXPECT_NE(std::count(pictures[0].begin(), pictures[0].end(), pictures[0][0]), 120 * 80);
  // Three columns or fewer run on the calling thread; ten on a bank of 8 threads on 5.
  for (auto [width, workers] : {std::pair{3, 1}, std::pair{10, 5}}) {
    THQWAVScope* s = Spectrum(width, 80, sample.get());
    s->SetThreading(1);
    ASSERT_NE(s->ThreadBank, nullptr);
    s->Refresh(true);
    EXPECT_EQ(s->ThreadJobs->Count, std::min(s->ThreadBank->ThreadCount(), workers)) << width;
    delete s;
  }
}

TEST_F(WAVSpectrum, KeptColumnsPaintWhatAFreshAnalysisPaints) {
  // One scope paints a run of views and changes, keeping its columns; each picture must equal
  // that of a scope made afresh with the same settings.
  std::unique_ptr<TWAVSample> sample(Chirp(60000));
  TFreqScale axis;
  SetupFreqScale(axis, 0, 20, 22050, 0.5);
  using TChange = std::function<void(THQWAVScope&)>;
  struct TStep {
    const char* what;
    TChange change;
    int64_t left;
    double framesPerColumn;
    TRect clip;
    int32_t opacity = 256;  // blended over the pixels under it
    uint32_t under = 0;     // added to the pixels under it
    bool same = false;      // the picture equals the step before's
  };
  const TRect all{0, 0, 160, 90};
  const TChange none = [](THQWAVScope&) {};
  const std::vector<TStep> steps = {
      {"whole", none, 0, 375, all},
      {"again", none, 0, 375, all, 256, 0, true},
      {"scrolled 37 columns", none, -37, 375, all},
      {"scrolled back, clipped", none, -20, 375, {30, 20, 100, 60}},
      {"far along", none, -100, 375, all},
      {"zoomed in", none, -300, 90, all},
      {"gain", [](THQWAVScope& s) { s.Gain = 4; }, -300, 90, all},
      {"range", [](THQWAVScope& s) { s.DBRange = 60; }, -300, 90, all},
      {"spread", [](THQWAVScope& s) { s.MaxSpread = 256; }, -300, 90, all},
      {"blended", none, -300, 90, all, 92},
      {"blended again", none, -300, 90, all, 92, 0, true},
      {"blended over other pixels", none, -300, 90, all, 92, 0x000100},
      {"blended, clipped", none, -300, 90, {30, 20, 100, 60}, 92},
      {"blended more", none, -300, 90, all, 160},
      {"line colour", [](THQWAVScope& s) { s.LineColorDIB = 0xFF40C080u; }, -300, 90, all, 160},
      {"replacing again", none, -300, 90, all},
      {"palette", [](THQWAVScope& s) { s.Palette.assign(50, 0xFF204060u); s.Palette[30] = 0xFFFFFFFFu; }, -300, 90, all},
      {"tracking",
       [&](THQWAVScope& s) {
         s.FreqTracking = true;
         s.SetFFTSize(128, 0);
         s.SetBandCurve(80, &axis);
       },
       -300, 90, all},
      {"axis",
       [&](THQWAVScope& s) {
         SetupFreqScale(axis, 0, 40, 22050, 0.8);
         s.SetBandCurve(80, &axis);
       },
       -300, 90, all},
      {"edited",
       [&](THQWAVScope&) {
         for (int32_t f = 20000; f < 40000; ++f) sample->SetValue(f, 0, 0.9f * ((f / 7) % 2 ? 1.0f : -1.0f));
         sample->InvalidateCache();
       },
       -300, 90, all},
  };
  // The reference paints the columns whole and blends the pixels under them back over them.
  auto paint = [&](THQWAVScope& s, const TStep& step, bool reference) {
    TDIB dib(160, 90, 32);
    for (int y = 0; y < 90; ++y)
      dib.FillRect({0, y, 160, y + 1}, (0xFF000000u | uint32_t(y * 0x020103)) + step.under, 256);
    dib.SetClipRect(step.clip);
    if (reference && step.opacity < 256) {
      TDIB under(dib, true);
      s.PaintSpectrum(dib, 10, step.left, step.framesPerColumn, 80);
      under.BlendTo(dib, 0, 0, dib.GetClipRect(), 256 - step.opacity);
    } else {
      s.PaintSpectrum(dib, 10, step.left, step.framesPerColumn, 80, step.opacity);
    }
    std::vector<uint32_t> px;
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 160; ++x) px.push_back(dib.GetPixel(x, y));
    return px;
  };
  auto setUp = [&](THQWAVScope& s) {
    s.Sample = sample.get();
    s.SetFFTSize(128, 0);
    s.SetBandCurve(80, nullptr);
  };
  THQWAVScope kept(nullptr);
  setUp(kept);
  // A third scope leaves every column it lacks to its steps, a few columns each, and is painted
  // again once they are done.
  THQWAVScope deferred(nullptr);
  setUp(deferred);
  deferred.DeferAbove = 1;
  deferred.DeferBatch = 3 * 256;
  deferred.OnSpectrumReady = {[](void*, TObject*) {}, nullptr};
  int32_t deferredSteps = 0;  // steps whose new columns took more than one step to measure
  std::vector<uint32_t> last;
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(steps[i].what);
    steps[i].change(kept);
    const std::vector<uint32_t> picture = paint(kept, steps[i], false);
    THQWAVScope fresh(nullptr);
    setUp(fresh);
    for (size_t j = 0; j <= i; ++j) steps[j].change(fresh);
    EXPECT_EQ(picture, paint(fresh, steps[i], true));
    steps[i].change(deferred);
    paint(deferred, steps[i], false);
    int32_t rounds = 0;
    while (!deferred.MeasurePendingColumns()) ++rounds;
    EXPECT_FALSE(deferred.SpectrumPending());
    if (rounds > 0) ++deferredSteps;
    EXPECT_EQ(paint(deferred, steps[i], false), picture);
    if (steps[i].same)
      EXPECT_EQ(picture, last);
    else
      EXPECT_NE(picture, last) << "the step changes the picture";
    last = picture;
  }
  // Zooms, scrolls beyond the kept columns and every change of the analysis or the sample.
  EXPECT_GE(deferredSteps, 10);
}

TEST_F(WAVSpectrum, LeavingQuietBinsOutPaintsWhatMeasuringEveryBinPaints) {
  // A loud tone, a second one fading through the level where a pixel first lights, and a
  // faint noise floor: columns and rows lie on both sides of that level and on it.
  const int32_t frames = 200000;
  std::unique_ptr<TWAVSample> sample(Sine(frames, 0, 0));
  auto* p = reinterpret_cast<float*>(sample->Data);
  uint32_t seed = 7;
  for (int32_t f = 0; f < frames; ++f) {
    seed = seed * 1664525 + 1013904223;
    const double fade = std::pow(10.0, (-60 - 50.0 * f / frames) / 20);
    p[f] = static_cast<float>(0.3 * std::sin(2 * M_PI * 3000 * f / 44100) + fade * std::sin(2 * M_PI * 9000 * f / 44100) +
                              3e-6 * ((seed >> 8) / double(1 << 24) - 0.5));
  }
  TFreqScale axis;
  SetupFreqScale(axis, 0, 20, 22050, 0.5);
  struct TCase {
    const char* what;
    bool tracking, tilt, palette;
    double framesPerColumn;
    int32_t opacity;
  } cases[] = {
      {"tracking, one frame a column", true, false, true, 40, 256},
      {"tracking, several frames a column", true, false, true, 1250, 256},
      {"tracking, tilted", true, true, true, 1250, 256},
      {"tracking, no palette, blended", true, true, false, 1250, 92},
      {"summed bands", false, false, true, 1250, 256},
      {"summed bands, tilted, no palette", false, true, false, 400, 256},
  };
  std::set<uint32_t> litLevels;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> pictures[2];
    for (int skip = 0; skip < 2; ++skip) {
      THQWAVScope s(nullptr);
      s.Sample = sample.get();
      s.SkipQuietBins = skip == 1;
      s.MaxSpread = 16384;
      s.FreqTracking = c.tracking;
      s.Tilt = c.tilt;
      // Each level its own colour: the pixel's low byte is its level.
      if (c.palette)
        for (uint32_t i = 0; i < 256; ++i) s.Palette.push_back(0xFF000000u | i);
      s.SetFFTSize(512, 0);
      s.SetBandCurve(120, &axis);
      TDIB dib(160, 130, 32);
      dib.FillRect({0, 0, 160, 130}, 0xFF102030u, 256);
      s.PaintSpectrum(dib, 5, 0, c.framesPerColumn, 120, c.opacity);
      for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 160; ++x) pictures[skip].push_back(dib.GetPixel(x, y));
    }
    EXPECT_EQ(pictures[0], pictures[1]);
    if (c.palette && c.opacity == 256) {
      std::set<uint32_t> levels;
      for (uint32_t px : pictures[1]) levels.insert(px & 0xFF);
      EXPECT_TRUE(levels.count(0));
      EXPECT_GT(*levels.rbegin(), 150u);
      litLevels.insert(levels.begin(), levels.end());
    }
  }
  // Just lit pixels are there across the cases: one frame a column covers too little of the fade
  // to be sure of them, as the FFT's plan (picked by timing) rounds the quietest rows either way.
  for (uint32_t level : {1u, 2u}) EXPECT_TRUE(litLevels.count(level)) << level;
}

TEST_F(WAVSpectrum, APaletteBitmapColoursTheLevels) {
  if (test::FindProgram("convert").empty()) GTEST_SKIP() << "ImageMagick is not installed";
  test::TTempDir dir;
  // A grey ramp 256 pixels wide, black on the left.
  const std::string ramp = dir.File("ramp.bmp");
  ASSERT_TRUE(test::RunTool("convert", {"-size", "1x256", "gradient:white-black", "-rotate", "90", "-type", "TrueColor",
                                        "BMP3:" + ramp}));
  const std::string empty = dir.File("empty.bmp");
  std::ofstream(empty).close();
  // The top half of the picture is a loud tone, the bottom half silence.
  std::unique_ptr<TWAVSample> sample(Sine(40000, 64, 1.0));
  std::fill(reinterpret_cast<float*>(sample->Data) + 20000, reinterpret_cast<float*>(sample->Data) + 40000, 0.0f);
  struct TCase {
    std::string File;
    size_t Entries;
  } cases[] = {{ramp, 256}, {empty, 0}, {dir.File("missing.bmp"), 0}};
  for (const TCase& c : cases) {
    THQWAVScope* s = Scope(40, 60);
    s->Sample = sample.get();
    s->LoadPaletteFromBitmap(c.File);
    ASSERT_EQ(s->Palette.size(), c.Entries) << c.File;
    s->SetBackgroundColor(false, 0x000000);
    s->SetLineColor(0x808080);
    s->Gain = 8;  // the tone's row well above 0 dB
    s->SetSpectrumView(1);
    Settle();
    const int row = BrightestRow(10, 60);
    if (c.Entries) {
      for (int x : {5, 15}) EXPECT_EQ(At(x, row), 0xFFFFFFu) << "levels stop at the palette's top";
      for (int y : {0, 30, 59}) EXPECT_EQ(At(30, y), 0u) << "silence is its first entry";
      EXPECT_LE(s->Palette.front() & 0xFFFFFF, 0x010101u);
      EXPECT_EQ(s->Palette.back(), 0xFFFFFFFFu);
    } else {
      // Without a palette the line colour is blended in by the level and brightened by it:
      // the tone's row is above the level of 0 dB (200), silence keeps the background.
      const uint32_t at200 = SwapRBOpaque(ColorScale(ColorBlend(0xFF808080, 0xFF000000, 200), 456)) & 0xFFFFFF;
      EXPECT_GT(At(10, row) >> 16, at200 >> 16) << c.File;
      for (int y : {0, 30, 59}) EXPECT_EQ(At(30, y), 0u) << c.File;
    }
    delete s;
  }
}

TEST_F(WAVSpectrum, ASoxSineIsBrightestInTheBandHoldingItsFrequency) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  test::TTempDir dir;
  const std::string sine = dir.File("sine.wav"), silence = dir.File("silence.wav");
  ASSERT_TRUE(test::RunTool("sox", {"-n", "-r", "44100", "-b", "16", sine, "synth", "2", "sine", "1000", "vol", "0.5"}));
  ASSERT_TRUE(test::RunTool("sox", {"-n", "-r", "44100", "-b", "16", "-c", "2", silence, "trim", "0", "2"}));
  TFreqScale axis;
  SetupFreqScale(axis, kFreqScaleFromLow, 20, 22050, 1);
  constexpr int32_t kRows = 100;
  // The row whose band holds 1 kHz: band i from the bottom reaches up to the axis at
  // i / (rows - 1), and row 0 is the top band.
  int expected = -1;
  for (int i = 0; i < kRows && expected < 0; ++i)
    if (FreqScaleToHz(axis, i / (kRows - 1.0)) >= 1000) expected = kRows - 1 - i;
  for (const std::string& file : {sine, silence}) {
    // Streamed from disk, so the workers read the frames through views of their own.
    TWAVSample sample;
    sample.StreamFromDisk = true;
    ASSERT_EQ(LoadWAVFile(sample, file), kWAVOk);
    ASSERT_FALSE(sample.IsInMemory());
    THQWAVScope* s = Spectrum(100, kRows, &sample);
    s->SetThreading(1);
    s->SetFFTSize(1024, 0);
    s->SetBandCurve(kRows, &axis);
    s->Refresh(true);
    Settle();
    if (file == sine) {
      for (int x : {10, 50, 90}) EXPECT_NEAR(BrightestRow(x, kRows), expected, 1) << x;
      EXPECT_GT(At(50, expected) >> 16, 128u);
    } else {
      for (uint32_t px : Picture(100, kRows)) ASSERT_EQ(px, 0u) << "silence is level 0";
    }
    delete s;
  }
}

}  // namespace
}  // namespace kw
