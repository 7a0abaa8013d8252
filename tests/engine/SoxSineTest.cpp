// Against a file no one here wrote: a sine that sox makes plays through a sampler channel at
// its root key sample for sample (times the voice's gains), and twelve keys up at twice the
// frequency by sox's own measure.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "audio/WAVFiles.h"
#include "engine/RenderFixture.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace kw::test {
namespace {

class SoxSine : public RenderFixture {
 protected:
  TPublicChannel* LoadSine(TTempDir& dir) {
    const std::string file = dir.File("sine.wav");
    EXPECT_TRUE(RunTool("sox", {"-q", "-n", "-r", "44100", "-c", "2", "-e", "floating-point", "-b", "32", file, "synth",
                                "1", "sine", "440", "vol", "0.5"}));
    TPublicChannel* c = AddChannel(-1, 0);
    c->Volume = 12800;
    EXPECT_EQ(LoadWAVFile(*c->Sample, file), kWAVOk);
    c->RecalcAll();
    return c;
  }
  static void Start(TPublicChannel* c, int32_t key) { ASSERT_NE(StartOpenVoice(c, key), nullptr); }
};

TEST_F(SoxSine, AtTheRootKeyTheOutputIsTheSoxSamplesTimesTheVoiceGains) {
  if (FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  TTempDir dir;
  TPublicChannel* c = LoadSine(dir);
  ASSERT_EQ(c->Sample->SampleType, kSampleFloat32);
  TGainSlot& probe = LoadSlot(0, 0, std::make_unique<TGainSlot>(1.0f));
  Render(100);  // the clock runs: the voice starts inside a tick's span
  probe.Blocks.clear();
  Start(c, 60);
  Render(4096);
  ASSERT_GE(probe.Blocks.size(), 2u);
  const int32_t first = probe.Blocks[0].Frames;
  float left = 0, right = 0;
  PanToGains(left, right, 0, 1.0f);
  const auto* sample = reinterpret_cast<const float*>(c->Sample->Data);
  for (int32_t i = first; i < 4096; ++i) {
    ASSERT_NEAR(Out[2 * i], sample[2 * i] * left, 1e-6) << i;
    ASSERT_NEAR(Out[2 * i + 1], sample[2 * i + 1] * right, 1e-6) << i;
  }
}

TEST_F(SoxSine, TwelveKeysUpSoxMeasuresTwiceTheFrequency) {
  if (FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  TTempDir dir;
  TPublicChannel* c = LoadSine(dir);
  Start(c, 72);
  std::vector<float> all;
  for (int i = 0; i < 5; ++i) {
    Render(4096);
    all.insert(all.end(), Out.begin(), Out.end());
  }
  const std::string raw = dir.File("render.raw");
  {
    std::ofstream f(raw, std::ios::binary);
    f.write(reinterpret_cast<const char*>(all.data()), static_cast<std::streamsize>(all.size() * 4));
  }
  const std::string command = "sox -t raw -r 44100 -e floating-point -b 32 -c 2 '" + raw + "' -n remix 1 stat 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
  pclose(pipe);
  const size_t at = text.find("Rough   frequency:");
  ASSERT_NE(at, std::string::npos) << text;
  const double hz = std::stod(text.substr(at + 18));
  EXPECT_NEAR(hz, 880.0, 8.8) << text;
}

}  // namespace
}  // namespace kw::test
