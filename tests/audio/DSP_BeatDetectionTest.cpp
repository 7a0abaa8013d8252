// Onset detection: slices of made-up hits, and agreement with aubio's onset detector.
#include "audio/DSP_BeatDetection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "audio/WAVFiles.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace kw {
namespace {

// A silent mono float sample.
std::unique_ptr<TWAVSample> Silent(int32_t frames, double rate = 44100, int channels = 1) {
  auto s = std::make_unique<TWAVSample>(channels, kSampleFloat32, frames, true);
  // Both rate fields get the same value, so a 48 kHz source never carries two conflicting rates.
  s->SampleRate = s->NominalRate = rate;
  return s;
}

// A drum-like hit from `at`: noise with a short exponential decay, added on every channel.
void AddHit(TWAVSample& s, int32_t at, float amplitude = 0.8f, double decayMs = 30, uint32_t seed = 1) {
  // Five decay times are written: 30 ms gives 150 ms, or 6615 frames at 44100 Hz. By then the
  // envelope is exp(-5), about 0.007, so the cut makes no onset of its own.
  const int32_t frames = int32_t(s.MsToSamples(decayMs * 5));
  uint32_t r = seed;
  // The second condition clips a hit that runs past the sample, as the one at 960 ms of a
  // one-second sample does.
  for (int32_t i = 0; i < frames && at + i < s.Length; ++i) {
    // A linear congruential generator that wraps modulo 2^32. The same seed gives the same noise,
    // so the tests repeat exactly.
    r = r * 1664525u + 1013904223u;
    // The shift leaves 24 bits, 0 to 2^24 - 1; subtracting and dividing by 2^23 maps them to -1 up
    // to just below 1.
    const float noise = float(int32_t(r >> 8) - (1 << 23)) / float(1 << 23);
    const float v = amplitude * noise * float(std::exp(-i / s.MsToSamples(decayMs)));
    for (int c = 0; c < s.Channels; ++c) s.SetValue(at + i, c, s.GetValue(at + i, c) + v);
  }
}

// Runs both steps in the order they need, with a detector at its default settings. The slices are
// returned by value, so they outlive it.
TBDSlices Detect(TWAVSample& s) {
  TBeatDetector d;
  d.Analyze(&s);
  d.FindSlices();
  return d.Slices;
}

TEST(BeatDetector, SilenceGivesNoSliceAndEmptySourceNothing) {
  auto s = Silent(44100);
  EXPECT_TRUE(Detect(*s).empty());
  // A default-made sample has no frames. FindSlices must still be callable after analysing it and
  // find zero blocks.
  TWAVSample empty;
  TBeatDetector d;
  d.Analyze(&empty);
  d.FindSlices();
  EXPECT_TRUE(d.Slices.empty());
  EXPECT_EQ(d.BlockCount, 0);
}

TEST(BeatDetector, OneHitAfterSilenceStartsOnAZeroCrossingBeforeItsSound) {
  auto s = Silent(44100);
  AddHit(*s, 20000);
  TBeatDetector d;
  d.Analyze(s.get());
  EXPECT_TRUE(d.Work.IsEmpty());  // the analysis copy is freed once the features exist
  d.FindSlices();
  ASSERT_EQ(d.Slices.size(), 1u);
  const float peak = s->GetPeak(0, s->Length - 1);
  EXPECT_FLOAT_EQ(d.SourcePeak, peak);
  // Finds the first frame above 5% of the peak. The loop needs no end check because it stops at
  // the peak frame at the latest, as long as the sample isn't silent.
  int32_t loud = 0;
  while (std::fabs(s->GetValue(loud, 0)) <= 0.05f * peak) ++loud;
  const TBDSlice& slice = d.Slices[0];
  EXPECT_LE(slice.Start, loud);
  // The start may lie at most 20 ms, 882 frames, before the first loud frame.
  EXPECT_GE(slice.Start, loud - int32_t(std::nearbyint(s->MsToSamples(20))));
  // A crossing usually falls between two frames, so the value at the start is only required to be
  // small, not 0.
  EXPECT_LE(std::fabs(s->GetValue(slice.Start, 0)), 0.05f * peak);
  EXPECT_GT(slice.Position, 0);
  EXPECT_GE(slice.Strength, 1.0f);
  EXPECT_NEAR(slice.Start, 20000, 200);
}

// Nothing precedes this hit, so there is no rise from silence to see. The slice must still be
// found, with both its block and its frame exactly 0.
TEST(BeatDetector, HitInTheFirstBlockStartsAtZero) {
  auto s = Silent(44100);
  AddHit(*s, 0);
  TBDSlices slices = Detect(*s);
  ASSERT_EQ(slices.size(), 1u);
  EXPECT_EQ(slices[0].Position, 0);
  EXPECT_EQ(slices[0].Start, 0);
}

// A 15 ms decay makes each hit 75 ms long, so hits 40 ms apart overlap while hits 120 ms apart are
// separated by silence. The onset at 960 ms lies 40 ms before the end of the 1000 ms sample.
TEST(BeatDetector, MinimumGapAndSampleEnd) {
  struct Case {
    const char* name;
    std::vector<double> hitsMs;
    size_t slices;
  };
  const Case cases[] = {
      {"two hits 40 ms apart make one slice", {300, 340}, 1},
      {"two hits 120 ms apart make two", {300, 420}, 2},
      {"an onset in the last 60 ms makes none", {300, 960}, 1},
  };
  for (const Case& c : cases) {
    auto s = Silent(44100);
    // The seed grows with each hit, so two hits in one case never share the same noise.
    uint32_t seed = 1;
    for (double ms : c.hitsMs) AddHit(*s, int32_t(s->MsToSamples(ms)), 0.8f, 15, seed++);
    EXPECT_EQ(Detect(*s).size(), c.slices) << c.name;
  }
}

TEST(BeatDetector, SlicesOf48kHzSourceAreIn48kHzFrames) {
  auto s = Silent(48000, 48000);
  AddHit(*s, 24000);
  TBeatDetector d;
  d.Analyze(s.get());
  d.FindSlices();
  // 48000 / 44100 is 1.0884. A start left in 44100 Hz frames would read 24000 / 1.0884 = 22050 and
  // miss the tolerance below.
  EXPECT_NEAR(d.RateRatio, 1.0884, 0.0001);
  ASSERT_EQ(d.Slices.size(), 1u);
  EXPECT_NEAR(d.Slices[0].Start, 24000, 100);
  EXPECT_LE(d.Slices[0].Start, 24000);
}

// Both channels carry the same noise, and SetValue and GetValue work in floats whatever the sample
// type, so AddHit serves 16-bit samples too.
TEST(BeatDetector, StereoAndInt16SourcesAreRead) {
  TWAVSample s(2, kSampleInt16, 44100, true);
  AddHit(s, 10000, 0.5f);
  AddHit(s, 30000, 0.5f, 30, 7);
  TBDSlices slices = Detect(s);
  ASSERT_EQ(slices.size(), 2u);
  EXPECT_NEAR(slices[0].Start, 10000, 100);
  EXPECT_NEAR(slices[1].Start, 30000, 100);
  EXPECT_EQ(s.SampleType, kSampleInt16);  // the source is only read
}

TEST(BeatDetector, SensitivityChangesNeedNoNewAnalysis) {
  auto s = Silent(44100);
  AddHit(*s, 10000, 0.8f);
  AddHit(*s, 20000, 0.05f, 30, 3);  // a soft hit under the tail of nothing
  TBeatDetector d;
  d.Analyze(s.get());
  d.FindSlices();
  const size_t normal = d.Slices.size();
  // FindSlices runs again on the features kept from the one Analyze call. It must also start its
  // list afresh: slices appended to the old ones could not give a smaller count.
  d.LowSensitivity = d.HighSensitivity = 0.0001f;
  d.FindSlices();
  EXPECT_LT(d.Slices.size(), normal);
}

TEST(BeatDetector, SlicesBecomeBeatMarkersWithinTheRange) {
  auto s = Silent(44100);
  AddHit(*s, 5000);
  AddHit(*s, 20000, 0.8f, 30, 2);
  AddHit(*s, 35000, 0.8f, 30, 3);
  s->AddRegion("old inside", 15000, kRegionNoEnd);
  s->AddRegion("old outside", 40000, kRegionNoEnd);
  TBeatDetector d;
  d.Analyze(s.get());
  d.FindSlices();
  ASSERT_EQ(d.Slices.size(), 3u);
  // Of the slices near 5000, 20000 and 35000 only the middle one lies in the range. Its marker
  // replaces the old one at 15000, while the one at 40000 stays.
  d.AddSlicesInRange(*s, 10000, 30000);
  ASSERT_EQ(s->Regions.size(), 2u);
  EXPECT_NEAR(s->Regions[0].RegionStart, 20000, 200);
  EXPECT_EQ(s->Regions[0].RegionEnd, kRegionNoEnd);
  EXPECT_EQ(s->Regions[0].RegionType, kRegionBeat);
  EXPECT_EQ(s->Regions[1].RegionName, "old outside");
  // Without a range all the old markers go, so the three that remain are the unnamed slice
  // markers.
  d.AddSlicesToSample(*s);
  ASSERT_EQ(s->Regions.size(), 3u);
  for (const TWAVRegion& r : s->Regions) EXPECT_TRUE(r.RegionName.empty());
}

// ---- against aubio -----------------------------------------------------------------------

std::vector<double> AubioOnsets(const std::string& file) {
  std::string out;
  // A failed run gives an empty list, which ExpectSameOnsets reports as a failure.
  if (!test::RunToolOutput("aubioonset", {"-i", file}, out)) return {};
  std::vector<double> times;
  std::istringstream in(out);
  // Reads onset times in seconds until the first token that isn't a number.
  for (double t; in >> t;) times.push_back(t);
  return times;
}

// An ASSERT macro returns from the function it stands in, so this helper must return void. The
// size check comes before the loop because the loop indexes both lists; 10 ms is 441 frames at
// 44100 Hz.
void ExpectSameOnsets(TWAVSample& s, const std::string& file) {
  std::vector<double> theirs = AubioOnsets(file);
  ASSERT_FALSE(theirs.empty()) << file;
  TBDSlices ours = Detect(s);
  ASSERT_EQ(ours.size(), theirs.size()) << file;
  for (size_t i = 0; i < ours.size(); ++i)
    EXPECT_NEAR(ours[i].Start / s.SampleRate, theirs[i], 0.010) << file << " onset " << i;
}

TEST(BeatDetectorForeign, ClickLoopAgreesWithAubioonset) {
  if (test::FindProgram("aubioonset").empty()) GTEST_SKIP() << "aubio-tools is not installed";
  test::TTempDir dir;
  auto s = Silent(4 * 44100);
  // Half a second apart, plus a shift that cycles through 0, 1500 and 3000 frames: 11025, 34575,
  // 58125, 77175 and so on. The uneven spacing keeps the hits off a fixed grid.
  for (int i = 0; i < 8; ++i) AddHit(*s, 11025 + i * 22050 + (i % 3) * 1500, 0.7f, 8, uint32_t(i + 1));
  const std::string file = dir.File("clicks.wav");
  ASSERT_TRUE(SaveWAVToFile(*s, file));
  ExpectSameOnsets(*s, file);
}

TEST(BeatDetectorForeign, SoxDrumLoopAgreesWithAubioonset) {
  if (test::FindProgram("aubioonset").empty() || test::FindProgram("sox").empty())
    GTEST_SKIP() << "aubio-tools or sox is not installed";
  test::TTempDir dir;
  const std::string kick = dir.File("kick.wav"), snare = dir.File("snare.wav"), hat = dir.File("hat.wav");
  const std::string loop = dir.File("loop.wav");
  // Option -R makes sox repeat the same random numbers on each run, and -D turns dither off.
  ASSERT_TRUE(test::RunTool("sox", {"-q", "-D", "-R", "-n", "-r", "44100", "-c", "1", "-b", "16", kick, "synth", "0.25", "sine",
                                    "120-45", "fade", "q", "0.002", "0.25", "0.2", "gain", "-3"}));
  ASSERT_TRUE(test::RunTool("sox", {"-q", "-D", "-R", "-n", "-r", "44100", "-c", "1", "-b", "16", snare, "synth", "0.18",
                                    "noise", "fade", "q", "0.001", "0.18", "0.17", "gain", "-6"}));
  ASSERT_TRUE(test::RunTool("sox", {"-q", "-D", "-R", "-n", "-r", "44100", "-c", "1", "-b", "16", hat, "synth", "0.05", "noise",
                                    "highpass", "7000", "fade", "q", "0.001", "0.05", "0.045", "gain", "-3"}));
  // One bar at 120 BPM: kick on 1 and 3, snare on 2 and 4, hats on the off-beats. No dither:
  // the silence between the hits stays silent.
  std::vector<std::string> mix = {"-q", "-D", "-m"};
  // Writes a copy of the hit with silence in front and 2.2 s behind, so each copy outlasts the
  // final trim. The index keeps the file names apart, since a hit is placed more than once.
  auto place = [&](const std::string& file, double at, int index) {
    const std::string placed = dir.File("p" + std::to_string(index) + ".wav");
    EXPECT_TRUE(test::RunTool("sox", {"-q", "-D", file, placed, "pad", std::to_string(at), "2.2"}));
    mix.push_back(placed);
  };
  int n = 0;
  for (double at : {0.05, 1.05}) place(kick, at, n++);
  for (double at : {0.55, 1.55}) place(snare, at, n++);
  for (double at : {0.30, 0.80, 1.30, 1.80}) place(hat, at, n++);
  // sox expects the inputs first, then the output file, then the effects, so this goes in after
  // all the hits are placed.
  mix.insert(mix.end(), {loop, "trim", "0", "2.2"});
  ASSERT_TRUE(test::RunTool("sox", mix));
  TWAVSample s;
  ASSERT_EQ(LoadWAVFile(s, loop), kWAVOk);
  ExpectSameOnsets(s, loop);
}

}  // namespace
}  // namespace kw
