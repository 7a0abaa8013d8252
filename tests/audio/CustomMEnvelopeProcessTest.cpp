// Curves built from the level of a sample (one made by sox among them) and curves filtered on
// a grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "EnvelopeTestSupport.h"
#include "audio/CustomMEnvelope.h"
#include "audio/MEnvelope.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "core/Stream.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace kw {
namespace {

using test::StreamOf;

TEST(CustomMEnvelopeProcess, BuildsTheLevelOfASoxSine) {
  const std::string sox = test::FindProgram("sox");
  if (sox.empty()) GTEST_SKIP() << "sox is not installed";
  test::TTempDir dir;
  const std::string name = dir.File("fade.wav");
  const test::TChildResult made = test::RunProgram(
      {sox, "-q", "-n", "-r", "44100", "-c", "1", "-b", "16", name, "synth", "2", "sine", "440", "fade", "t", "0.5",
       "2", "0.5"},
      {});
  ASSERT_TRUE(made.Exited && made.ExitCode == 0) << made.StdErr;
  TWAVSample sample;
  ASSERT_EQ(LoadWAVFile(sample, name), kWAVOk);
  TMEnvelope e;
  e.BuildFromSample(sample, 0, 1, 20);
  // A point per frame at 2 / rate: a second of the sample is two curve time units.
  EXPECT_NEAR(e.GetValueAt(0.5), 0.5, 0.1);
  EXPECT_NEAR(e.GetValueAt(2.0), 1.0, 0.1);
  EXPECT_NEAR(e.GetValueAt(3.5), 0.5, 0.1);
  EXPECT_LT(e.Points.size(), 2000u);  // decimated
  // No tempo and a free length: the curve ends with the fall after the sample, and no loop.
  EXPECT_GT(e.GetLength(), 4.0);
  EXPECT_LT(e.Points.back().Value, 0.01f);
  EXPECT_EQ(e.LoopStartPoint, -1);
  EXPECT_EQ(e.SyncFlags, 0);
}

// One second of a 1 kHz sine at half level, then silence for a second.
void FillBurst(TWAVSample& s) {
  for (int32_t f = 0; f < s.Length; ++f) {
    const float v = f < 8000 ? static_cast<float>(0.5 * std::sin(f * 2 * 3.141592653589793 / 8)) : 0.0f;
    for (int c = 0; c < s.Channels; ++c) s.SetValue(f, c, v);
  }
}

TEST(CustomMEnvelopeProcess, SampleTypesTempoAndOptions) {
  TWAVSample single(2, kSampleFloat32, 16000, true), dbl(2, kSampleFloat64, 16000, true);
  single.SampleRate = dbl.SampleRate = 8000;
  FillBurst(single);
  FillBurst(dbl);
  TMEnvelope a, b;
  a.BuildFromSample(single, 0, 1, 10);
  b.BuildFromSample(dbl, 0, 1, 10);
  EXPECT_EQ(StreamOf(a), StreamOf(b));  // 64-bit samples are read as singles
  EXPECT_NEAR(a.GetValueAt(1.0), 1.0, 0.05);  // normalised to its peak
  EXPECT_NEAR(a.GetValueAt(3.0), 0.0, 0.01);

  // A tempo gives beats, the tempo and global flags, and a loop over the whole curve.
  single.Tempo = 120;
  TMEnvelope t;
  t.BuildFromSample(single, 0, 1, 10);
  EXPECT_EQ(t.SyncFlags, kSyncTempo | kSyncGlobal);
  EXPECT_EQ(t.LoopStartPoint, 0);
  EXPECT_EQ(t.SustainPoint, t.LastIndex());
  EXPECT_NEAR(t.GetLength(), 4.0, 0.01);

  // Bit 0 leaves a peak below 1 alone; bit 1 follows the signal itself; bit 2 smooths.
  single.Tempo = 0;
  TMEnvelope keep, bipolar, smooth;
  keep.BuildFromSample(single, 1, 1, 10);
  auto highest = [](const TMEnvelope& e) {
    float h = 0;
    for (const TMEnvPoint& p : e.Points) h = std::max(h, p.Value);
    return h;
  };
  EXPECT_NEAR(highest(a), 1, 1.0 / 512);  // the peak point may go in the decimation
  EXPECT_GT(highest(keep), 0.4f);
  EXPECT_LE(highest(keep), 0.5f);
  bipolar.BuildFromSample(single, 1 | 2, 0, 0);
  EXPECT_NEAR(bipolar.GetValueAt(3.0), 0.5, 1e-6);
  smooth.BuildFromSample(single, 4, 1, 10);
  EXPECT_EQ(smooth.Points[1].CurveType, kCurveSmooth);
  // A fixed length takes the curve's time.
  TMEnvelope fixed;
  fixed.Length = 10;
  fixed.BuildFromSample(single, 0, 1, 10);
  EXPECT_NEAR(fixed.GetLength(), 10, 1e-4);
  TWAVSample empty;
  fixed.BuildFromSample(empty, 0, 1, 10);
  EXPECT_NEAR(fixed.GetLength(), 10, 1e-4);
}

// A step from 0 to 1 at 0.101 (between two grid points), held to 0.2.
struct TStep : TCustomMEnvelope {
  TStep() {
    Points[0].Value = 0;
    AddPoint(0.101, 0, 0);
    AddPoint(0, 1, 0);
    AddPoint(0.099, 1, 0);
    Recalculate();
  }
};

TEST(CustomMEnvelopeProcess, FilteringThroughAKernelOfZerosUsesOnes) {
  TWAVSample kernel(1, kSampleFloat32, 5, true);
  TStep c;
  c.FilterCurve(true, &kernel, 0, 0, 0, 0, 0, 0);
  for (int32_t f = 0; f < kernel.Length; ++f) EXPECT_EQ(kernel.GetValue(f, 0), 1.0f);
  // A box of five grid steps centred on each step: the jump becomes a ramp over 0.096..0.106.
  EXPECT_NEAR(c.GetValueAt(0.095), 0, 1e-6);
  EXPECT_NEAR(c.GetValueAt(0.101), 0.5, 1e-4);
  EXPECT_NEAR(c.GetValueAt(0.107), 1, 1e-6);
  EXPECT_NEAR(c.GetValueAt(0.2), 0.6, 1e-4);  // the free end falls to 0 after the curve
}

TEST(CustomMEnvelopeProcess, FilteringShiftsSmoothsAndKeepsMarkers) {
  TWAVSample one(1, kSampleFloat32, 1, true);
  one.SetValue(0, 0, 2.0f);
  TStep shifted;
  shifted.FilterCurve(true, &one, 0, 0, 0, 0, 5, 0);
  EXPECT_NEAR(shifted.GetValueAt(0.109), 0, 1e-6);  // 5 steps of 2 ms later
  EXPECT_NEAR(shifted.GetValueAt(0.1125), 1, 1e-6);

  TStep smooth;
  smooth.SustainPoint = 3;
  smooth.Points[3].ArpBreak = 1;
  smooth.Recalculate();
  smooth.FilterCurve(false, nullptr, 10, 0.5, 10, 0.5, 0, 1.0f / 512);
  EXPECT_GT(smooth.GetValueAt(0.101), 0.2f);
  EXPECT_LT(smooth.GetValueAt(0.101), 0.8f);
  EXPECT_GT(smooth.GetValueAt(0.096), 0.0f);  // the backward pass reaches ahead of the step
  ASSERT_GE(smooth.SustainPoint, 0);
  EXPECT_NEAR(smooth.GetPointTime(smooth.SustainPoint), 0.2, 1e-6);
  EXPECT_EQ(smooth.Points[smooth.SustainPoint].ArpBreak, 1);

  // A curve shorter than one grid step is left as it was.
  TCustomMEnvelope tiny;
  tiny.AddPoint(0.0005, 0.5f, 0);
  tiny.SustainPoint = 1;
  tiny.Recalculate();
  const std::vector<uint8_t> before = StreamOf(tiny);
  tiny.FilterCurve(false, nullptr, 1, 0.5, 1, 0.5, 0, 0);
  EXPECT_EQ(StreamOf(tiny), before);
}

}  // namespace
}  // namespace kw
