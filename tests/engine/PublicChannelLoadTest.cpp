// A channel loads its source by kind: sample files through their loaders, XI instruments with
// their loop and name, speech files rendered, and failures that keep the file's name.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "audio/SmpLoader.h"
#include "audio/WAVFiles.h"
#include "engine/PublicChannel.h"
#include "engine/SpeechForm.h"
#include "support/TempDir.h"

namespace kw {
namespace {

void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// A ping-pong looped 8-bit instrument of 100 frames.
std::vector<uint8_t> Instrument() {
  std::vector<uint8_t> f(338, 0);
  std::memcpy(f.data(), "Extended Instrument:", 20);
  f[296] = 1;
  const int32_t length = 100, loopStart = 10, loopLength = 50;
  std::memcpy(&f[298], &length, 4);
  std::memcpy(&f[302], &loopStart, 4);
  std::memcpy(&f[306], &loopLength, 4);
  f[312] = 2;
  std::memcpy(&f[316], "Strings", 7);
  f.resize(f.size() + 100, 1);
  return f;
}

class ChannelLoad : public ::testing::Test {
 protected:
  test::TTempDir Dir;
  TPublicChannel Channel;
};

TEST_F(ChannelLoad, WAVLoadsAndTheLoadOptionsStay) {
  TWAVSample s(2, kSampleInt16, 500, true);
  s.AddRegion("m", 100, kRegionNoEnd);
  const std::string wav = Dir.File("a.wav");
  ASSERT_TRUE(SaveWAVToFile(s, wav));
  Channel.Sample->LoadRegions = false;
  EXPECT_TRUE(Channel.LoadFile(wav, 2));
  EXPECT_EQ(Channel.Sample->Length, 500);
  EXPECT_FALSE(Channel.Sample->LoadRegions);
  EXPECT_TRUE(Channel.Sample->Regions.empty());
  EXPECT_EQ(Channel.Sample->FileName, wav);
}

TEST_F(ChannelLoad, InstrumentLoopsAndNamesTheSample) {
  const std::string xi = Dir.File("strings.xi");
  WriteBytes(xi, Instrument());
  EXPECT_TRUE(Channel.LoadFile(xi, 2));
  EXPECT_EQ(Channel.Sample->Title, "Strings");
  EXPECT_TRUE(Channel.Sample->LoopOn);
  // The ping-pong loop 10..59 plays written out forwards: its 48 inner frames follow it.
  EXPECT_EQ(Channel.Sample->Length, 100 + 48);
  EXPECT_EQ(Channel.Sample->LoopType, 0);
  EXPECT_EQ(Channel.Sample->Loop.RegionStart, 10);
  EXPECT_EQ(Channel.Sample->Loop.RegionEnd, 59 + 48);
  EXPECT_NE(Channel.CutGroup, 0);
  EXPECT_EQ(Channel.CutByGroup, Channel.CutGroup);
}

TEST_F(ChannelLoad, SpeechFilesRender) {
  const std::string speech = Dir.File("hi.speech");
  std::ofstream(speech) << "[Speaker Settings]\nText=hi there\n";
  EXPECT_TRUE(Channel.LoadFile(speech, 2));
  EXPECT_GT(Channel.Sample->Length, 1000);
  EXPECT_EQ(Channel.Sample->Channels, 1);
  EXPECT_EQ(Channel.Sample->FileName, speech);
}

TEST_F(ChannelLoad, FailuresKeepTheNameAndLeaveAnEmptySample) {
  const std::string flac = Dir.File("a.flac"), rex = Dir.File("a.rx2"), wv = Dir.File("a.wv"),
                    missing = Dir.File("gone.wav");
  WriteBytes(flac, {1, 2, 3});
  WriteBytes(rex, {1, 2, 3});
  WriteBytes(wv, std::vector<uint8_t>(300, 9));  // the WavPack library refuses it
  // A type no loader reads leaves the channel as it is.
  EXPECT_FALSE(Channel.LoadFile(flac, 16));
  EXPECT_TRUE(Channel.Sample->FileName.empty());
  for (const std::string& name : {rex, wv, missing}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Channel.LoadFile(name, 16));
    EXPECT_EQ(Channel.Sample->Length, 0);
    EXPECT_EQ(Channel.Sample->FileName, name);
    EXPECT_EQ(DecodeLimitSeconds, 0.0f);
  }
  EXPECT_FALSE(Channel.LoadFile("", 11));
  EXPECT_TRUE(Channel.Sample->FileName.empty());
}

// A presenter that accepts the dialog after changing the voice, saving it elsewhere.
class TRenamingPresenter : public TSpeechFormPresenter {
 public:
  bool ShowModal(TSpeechForm& form) override {
    Shown = form.Text;
    form.FileName = Target;
    form.Text = "changed";
    form.SaveSettings(Target);
    return true;
  }
  std::string Target, Shown;
};

TEST_F(ChannelLoad, InteractiveSpeechLoadEditsTheFileFirst) {
  const std::string speech = Dir.File("first.speech");
  std::ofstream(speech) << "[Speaker Settings]\nText=first\n";
  EXPECT_TRUE(Channel.LoadFile(speech, 2));  // not interactive: no dialog
  TRenamingPresenter presenter;
  presenter.Target = Dir.File("second.speech");
  SetSpeechFormPresenter(&presenter);
  const bool loaded = Channel.LoadFile(speech, 8);
  SetSpeechFormPresenter(nullptr);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(presenter.Shown, "first");
  EXPECT_EQ(Channel.Sample->FileName, presenter.Target);
  // Headless the dialog counts as cancelled: the file stays the same.
  std::string name = speech;
  EXPECT_FALSE(EditSpeechFile(name));
  EXPECT_EQ(name, speech);
}

}  // namespace
}  // namespace kw
