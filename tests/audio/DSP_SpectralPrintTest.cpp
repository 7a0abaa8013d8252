// The spectral print: naming rules, and sounds made by sox.
#include "audio/DSP_SpectralPrint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/WAVFiles.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace kw {
namespace {

// The cases write Print by hand and never call Analyze, so a failure here points at the naming
// rule alone. The names go with the band indices: 0 Kick, 1 Snare, 2 Perc, 3 HiHat.
TEST(SpectralPrint, ClassifyTable) {
  struct Case {
    float print[4];
    const char* name;
  };
  const Case cases[] = {
      {{0.04f, 0, 0, 0}, "Kick"},      // band 0 below 0.05 never wins, but index 0 is the default
      {{0.5f, 0.5f, 0, 0}, "Kick"},    // ties keep the lower band
      {{0, 0, 0.3f, 0.2f}, "Perc"},
      {{0.04f, 0.01f, 0, 0}, "Snare"},
      {{0.1f, 0.2f, 0.1f, 0.3f}, "HiHat"},
      {{0, 0, 0, 0}, "Kick"},
  };
  TSpectralPrint p;
  for (const Case& c : cases) {
    // All four bands are rewritten for each case, so the shared print carries nothing over from
    // the case before.
    for (int b = 0; b < 4; ++b) p.Print.SetValue(b, 0, c.print[b]);
    std::string name;
    p.Classify(name);
    EXPECT_EQ(name, c.name) << c.print[0] << " " << c.print[1] << " " << c.print[2] << " " << c.print[3];
  }
}

// Nothing is called before the checks, so these values must hold from construction.
TEST(SpectralPrint, FiltersFollowTheBandTable) {
  TSpectralPrint p;
  EXPECT_EQ(p.Renderer.SampleRate, 44100);
  // Sections 0 and 3 bound band 1 to 160 to 1000 Hz, which is why the 400 Hz tone further down
  // counts as Snare while 60 and 1500 Hz fall outside.
  EXPECT_EQ(p.Bands[1].Sections[0].FilterType, btHighPass);
  EXPECT_EQ(p.Bands[1].Sections[0].Frequency, 160);
  EXPECT_EQ(p.Bands[1].Sections[3].FilterType, btLowPass);
  EXPECT_EQ(p.Bands[1].Sections[3].Frequency, 1000);
  EXPECT_FLOAT_EQ(p.Bands[3].BandWeight, 2.0f);
  EXPECT_EQ(p.Print.Length, 4);
}

TEST(SpectralPrint, RangeOfALongerSampleAndItsRate) {
  // 60 Hz then 1500 Hz at 48000 Hz: each range is named by its own sound.
  TWAVSample s(2, kSampleInt16, 96000, true);
  s.SetSampleRate(0, 48000);
  for (int32_t i = 0; i < s.Length; ++i) {
    // The pitch changes at frame 48000, one second in at this rate.
    const double f = i < 48000 ? 60 : 1500;
    const float v = float(0.5 * std::sin(2 * 3.141592653589793 * f * i / 48000));
    s.SetValue(i, 0, v);
    s.SetValue(i, 1, v);
  }
  TSpectralPrint p;
  std::string name;
  p.Analyze(s, 0, 9599);
  p.Classify(name);
  EXPECT_EQ(name, "Kick");
  // Same length as the first range, 9600 frames or 0.2 s. The print is reused, so the Kick result
  // must not linger.
  p.Analyze(s, 48000, 57599);
  p.Classify(name);
  EXPECT_EQ(name, "Perc");
  EXPECT_EQ(s.SampleType, kSampleInt16);  // only read
}

TEST(SpectralPrintForeign, SoxSoundsPrintAsTheirKinds) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  test::TTempDir dir;
  struct Case {
    const char* name;
    std::vector<std::string> synth;
    const char* kind;
  };
  const Case cases[] = {
      {"kick", {"synth", "0.2", "sine", "60"}, "Kick"},
      {"snare", {"synth", "0.2", "sine", "400"}, "Snare"},
      {"perc", {"synth", "0.2", "sine", "1500"}, "Perc"},
      {"hihat", {"synth", "0.2", "noise", "highpass", "3000"}, "HiHat"},
  };
  TSpectralPrint p;
  for (const Case& c : cases) {
    const std::string file = dir.File(std::string(c.name) + ".wav");
    // -n means no input file, so synth makes the sound; -R keeps its noise the same on every run.
    // Effects must follow the output file name.
    std::vector<std::string> args = {"-q", "-R", "-n", "-r", "44100", "-c", "1", "-b", "16", file};
    args.insert(args.end(), c.synth.begin(), c.synth.end());
    args.insert(args.end(), {"gain", "-6"});
    ASSERT_TRUE(test::RunTool("sox", args));
    TWAVSample s;
    ASSERT_EQ(LoadWAVFile(s, file), kWAVOk);
    // The last frame is inclusive: 0.2 s at 44100 Hz is 8820 frames, 0 to 8819.
    p.Analyze(s, 0, s.Length - 1);
    std::string name;
    p.Classify(name);
    EXPECT_EQ(name, c.kind) << c.name;
  }
}

}  // namespace
}  // namespace kw
