// A WAV file opened in the main window lands in a new sampler channel with the frames the file
// holds: checked against libsndfile's reading of a file made by sox.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/ChanList.h"
#include "engine/PublicChannel.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "ui/main/MainWindowFixture.h"

namespace kw {
namespace {

class OpenSampleFile : public test::MainWindowFixture {};

TEST_F(OpenSampleFile, ADoubleFloatWAVFileOpensIntoANewChannelWithItsFrames) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  test::TTempDir dir;
  const std::string file = dir.File("double.wav");
  ASSERT_TRUE(test::RunTool("sox", {"-q", "-n", "-c", "2", "-b", "64", "-e", "floating-point", file, "synth", "0.1",
                                    "sine", "440", "sine", "1234", "gain", "-1"}));
  SF_INFO info{};
  SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  std::vector<double> reference(static_cast<size_t>(info.frames) * info.channels);
  sf_readf_double(f, reference.data(), info.frames);
  sf_close(f);
  ASSERT_EQ(info.channels, 2);

  const int32_t before = ChanList().Count();
  ASSERT_TRUE(MainForm->OpenFile(file));
  ASSERT_EQ(ChanList().Count(), before + 1);
  const TWAVSample& s = *ChanList().GetChannel(before)->Sample;
  ASSERT_EQ(s.Channels, 2);
  ASSERT_EQ(s.Length, info.frames);
  EXPECT_EQ(s.SampleRate, info.samplerate);
  // Within one 16-bit step of the decode.
  size_t wrong = 0;
  for (int32_t i = 0; i < s.Length; ++i)
    for (int c = 0; c < 2; ++c)
      if (std::fabs(s.GetValue(i, c) * 32768.0 - reference[static_cast<size_t>(i) * 2 + c] * 32767.0) > 1) ++wrong;
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace kw
