// The program's own tempo detector: lengths, the search rules, the result written into the
// sample, and agreement with aubio's tempo on a drum loop made by sox.
#include "audio/DSP_TempoDetection3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/WAVFiles.h"
#include "core/AllTools.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace kw {
namespace {

// Records the captions the detector reports.
class TCaptions {
 public:
  TCaptions() {
    ThreadProgress.OnProgress = [this](void*, int32_t, int32_t) {
      if (Seen.empty() || Seen.back() != ThreadProgress.Caption) Seen.push_back(ThreadProgress.Caption);
    };
  }
  ~TCaptions() {
    ThreadProgress.OnProgress = nullptr;
    ThreadProgress.Caption.clear();
  }
  std::vector<std::string> Seen;
};

TEST(TempoDetectorEx, UnderASecondGivesNothingButDone) {
  TWAVSample s(1, kSampleFloat32, 39690, true);  // 900 ms
  TCaptions captions;
  TTempoDetectorEx d;
  d.Detect(&s);
  EXPECT_EQ(d.BestTempo, 0);
  EXPECT_EQ(d.BestPhase, 0);
  EXPECT_EQ(captions.Seen, std::vector<std::string>{"Done."});
}

TEST(TempoDetectorEx, ShortLoopIsRepeatedToAboutTenSeconds) {
  TWAVSample s(2, kSampleInt16, 88200, true);  // 2 s
  TTempoDetectorEx d;
  d.Source = &s;
  d.BuildEnvelope();
  // 5 more copies (12 s) and 64 frames of silence in front, one value per 10 frames.
  EXPECT_EQ(d.Envelope.Length, (88200 * 6 + 64) / 10);
  EXPECT_EQ(d.Envelope.SampleRate, 4410);
  EXPECT_EQ(d.FFTSize, 128);
}

// An envelope of pulses one frame wide: height 1 on every beat of 60 BPM, `offbeat` half a
// beat later.
void PulseEnvelope(TTempoDetectorEx& d, float offbeat) {
  d.Envelope.SetLength(4410 * 20, true);
  for (int32_t i = 0; i < d.Envelope.Length; i += 4410) {
    d.Envelope.SetValue(i, 0, 1);
    if (i + 2205 < d.Envelope.Length) d.Envelope.SetValue(i + 2205, 0, offbeat);
  }
}

TEST(TempoDetectorEx, SixtyBecomesOneTwentyWhenItsScoreIsHighEnough) {
  struct Case {
    float offbeat;
    double tempo;
  };
  for (const Case& c : {Case{0.5f, 120}, Case{0.2f, 60}}) {
    TTempoDetectorEx d;
    PulseEnvelope(d, c.offbeat);
    d.Search();
    EXPECT_DOUBLE_EQ(d.BestTempo, c.tempo) << c.offbeat;
    EXPECT_DOUBLE_EQ(d.BestPhase, 0) << c.offbeat;
    EXPECT_DOUBLE_EQ(d.Envelope.Tempo, c.tempo);
  }
}

TEST(TempoDetectorEx, OnEqualScoresTheEarlierCandidateStays) {
  TTempoDetectorEx d;
  d.Envelope.SetLength(44100, false);
  for (int32_t i = 0; i < d.Envelope.Length; ++i) d.Envelope.SetValue(i, 0, 0.5f);
  EXPECT_DOUBLE_EQ(d.ScoreTempo(77, 0.3), 0.5);
  EXPECT_EQ(d.ScoreTempo(77, -0.01), -1.0);
  d.Search();
  // 50 BPM at phase 0 came first; 100 BPM scores as much, which is above two thirds.
  EXPECT_DOUBLE_EQ(d.BestTempo, 100);
  EXPECT_DOUBLE_EQ(d.BestPhase, 0);
}

TEST(TempoDetectorEx, ApplyWritesTempoAndTheDownbeatOfLongSamplesOnly) {
  for (int32_t seconds : {5, 12}) {
    TWAVSample s(1, kSampleFloat32, 44100 * seconds, true);
    s.SetDownbeat(1000);
    s.AddRegion("beat", 2000, kRegionNoEnd);
    s.TempoAuto = true;
    TTempoDetectorEx d;
    d.Source = &s;
    d.BestTempo = 120;
    d.BestPhase = 1.5;
    d.Apply();
    EXPECT_EQ(s.Tempo, 120);
    EXPECT_TRUE(s.TempoSync);
    EXPECT_FALSE(s.TempoAuto);
    int32_t downbeat = -1;
    const bool has = s.GetFirstDownbeat(downbeat);
    if (seconds < 10) {
      EXPECT_FALSE(has);
    } else {
      ASSERT_TRUE(has);
      EXPECT_EQ(downbeat, 33075);  // 1.5 beats at 120 BPM
    }
    ASSERT_EQ(s.Regions.size(), seconds < 10 ? 1u : 2u);
  }
}

TEST(TempoDetectorEx, RunsRepeatTheirResult) {
  TWAVSample s(1, kSampleFloat32, 44100 * 3, true);
  for (int32_t at = 0; at < s.Length; at += 16538)  // 160 BPM
    for (int32_t i = 0; i < 2000 && at + i < s.Length; ++i)
      s.SetValue(at + i, 0, float(std::sin(i * 0.3) * std::exp(-i / 300.0)));
  TTempoDetectorEx a, b;
  a.Detect(&s);
  b.Detect(&s);
  EXPECT_GT(a.BestTempo, 0);
  EXPECT_EQ(a.BestTempo, b.BestTempo);
  EXPECT_EQ(a.BestPhase, b.BestPhase);
  // The last envelope values, whose windows reach past the frames, read silence there.
  ASSERT_EQ(a.Envelope.Length, b.Envelope.Length);
  EXPECT_EQ(0, std::memcmp(a.Envelope.Data, b.Envelope.Data, size_t(a.Envelope.GetDataSize())));
}

TEST(TempoDetectorExForeign, AgreesWithAubioTempoOnA120BpmLoop) {
  if (test::FindProgram("aubio").empty() || test::FindProgram("sox").empty())
    GTEST_SKIP() << "aubio-tools or sox is not installed";
  test::TTempDir dir;
  auto file = [&](const std::string& name) { return dir.File(name); };
  auto sox = [](std::vector<std::string> args) {
    args.insert(args.begin(), {"-q", "-D", "-R"});
    return test::RunTool("sox", args);
  };
  // A kick: a falling sine with the beater's click.
  ASSERT_TRUE(sox({"-n", "-r", "44100", "-c", "1", "-b", "16", file("body.wav"), "synth", "0.25", "sine", "120-45",
                   "fade", "q", "0.002", "0.25", "0.2", "gain", "-3"}));
  ASSERT_TRUE(sox({"-n", "-r", "44100", "-c", "1", "-b", "16", file("click.wav"), "synth", "0.012", "noise", "fade",
                   "q", "0.001", "0.012", "0.011", "gain", "-4"}));
  ASSERT_TRUE(sox({"-m", file("body.wav"), file("click.wav"), file("kick.wav")}));
  ASSERT_TRUE(sox({"-n", "-r", "44100", "-c", "1", "-b", "16", file("snare.wav"), "synth", "0.18", "noise", "fade",
                   "q", "0.001", "0.18", "0.17", "gain", "-12"}));
  ASSERT_TRUE(sox({"-n", "-r", "44100", "-c", "1", "-b", "16", file("hat.wav"), "synth", "0.05", "noise", "highpass",
                   "7000", "fade", "q", "0.001", "0.05", "0.045", "gain", "-3"}));
  // One bar at 120 BPM: kick on every beat, snare on 2 and 4, hats between; then 8 bars.
  // (A plain drum loop on which aubio's estimate is steady; the kick's click and a soft snare
  // keep every beat audible above 689 Hz, where the detector listens. -R: the same noise in
  // every run.)
  std::vector<std::string> mix = {"-m"};
  int n = 0;
  auto place = [&](const std::string& sound, double at) {
    const std::string placed = file("p" + std::to_string(n++) + ".wav");
    ASSERT_TRUE(sox({file(sound), placed, "pad", std::to_string(at), "2"}));
    mix.insert(mix.end(), {"-v", "1", placed});
  };
  for (double at : {0.0, 0.5, 1.0, 1.5}) place("kick.wav", at);
  for (double at : {0.5, 1.5}) place("snare.wav", at);
  for (double at : {0.25, 0.75, 1.25, 1.75}) place("hat.wav", at);
  mix.insert(mix.end(), {file("bar.wav"), "trim", "0", "2", "gain", "-n", "-1"});
  ASSERT_TRUE(sox(mix));
  ASSERT_TRUE(sox({file("bar.wav"), file("loop.wav"), "repeat", "7"}));
  std::string out;
  ASSERT_TRUE(test::RunToolOutput("aubio", {"tempo", file("loop.wav")}, out));
  const double theirs = std::strtod(out.c_str(), nullptr);
  ASSERT_GT(theirs, 0) << out;
  TWAVSample s;
  ASSERT_EQ(LoadWAVFile(s, file("loop.wav")), kWAVOk);
  ASSERT_NEAR(s.SamplesToMs(s.Length), 16000, 1);
  TTempoDetectorEx d;
  d.Detect(&s);
  EXPECT_NEAR(d.BestTempo, theirs, 0.5);
  EXPECT_NEAR(d.BestTempo, 120, 0.5);
}

}  // namespace
}  // namespace kw
