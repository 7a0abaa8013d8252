// Ogg Vorbis through oggio.so: files made by oggenc load with the frames oggdec decodes,
// samples saved load back, the missing library's results, and the encoder's calls watched
// through a stand-in library.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "LoaderTestSupport.h"
#include "audio/SmpLoader.h"
#include "audio/SmpLoader_Ogg.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "core/AllTools.h"
#include "core/FileSearch.h"
#include "platform/DynLib.h"

namespace kw {
namespace {

// The vorbis-tools programs serve as the independent side: oggenc makes files for the loader, and
// oggdec decodes those as well as the saver's own, so a mistake shared by loader and saver would
// still show. Without both programs the tests are skipped.
class OggFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::FindProgram("oggenc").empty() || test::FindProgram("oggdec").empty())
      GTEST_SKIP() << "vorbis-tools is not installed";
  }
  std::string Encode(const std::string& name, int channels, const std::vector<std::string>& options = {},
                     int rate = 44100) {
    const std::string wav = Dir.File(name + ".wav"), ogg = Dir.File(name + ".ogg");
    std::vector<std::string> synth = {"-q", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels), "-b", "16", wav,
                                      "synth", "0.4"};
    // Each channel gets its own pitch, 300, 500, 700 Hz and so on, so a mix-up of channels shows
    // against the reference. At 44100 Hz the 0.4 seconds are 17640 frames.
    for (int c = 0; c < channels; ++c) synth.insert(synth.end(), {"sine", std::to_string(300 + 200 * c)});
    synth.insert(synth.end(), {"gain", "-6"});
    EXPECT_TRUE(test::RunTool("sox", synth));
    std::vector<std::string> args = {"-Q"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-o", ogg, wav});
    EXPECT_TRUE(test::RunTool("oggenc", args));
    return ogg;
  }
  test::TReference Decoded(const std::string& ogg) {
    const std::string out = ogg + ".dec.wav";
    EXPECT_TRUE(test::RunTool("oggdec", {"-Q", "-o", out, ogg}));
    return test::ReadReference(out);
  }
  test::TTempDir Dir;
};

TEST_F(OggFiles, MadeByOggencLoadWithTheFramesOggdecDecodes) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    const std::string ogg = Encode("c" + std::to_string(channels), channels);
    TWAVSample s;
    ASSERT_EQ(LoadOggFile(ogg, s), kOggOk);
    EXPECT_EQ(s.SampleType, kSampleFloat32);
    EXPECT_TRUE(s.FileName.empty());
    // oggdec rounds to 16 bits.
    test::ExpectFramesNear(s, Decoded(ogg), 1.0 / 32768);
  }
}

// Links joined by cat: the first link's channels and rate hold; a link that differs ends the
// sample there, and the first link's tags are the sample's.
TEST_F(OggFiles, AChainedFileLoadsItsFirstLinkWhenALaterOneDiffers) {
  // The cases change channels and rate together, the channels alone, and the rate alone, since
  // either difference must end the sample.
  const struct {
    int Channels[2];
    int Rates[2];
  } cases[] = {{{2, 1}, {44100, 22050}}, {{1, 2}, {44100, 44100}}, {{2, 2}, {44100, 22050}}};
  int n = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(n);
    const std::string tag = "L" + std::to_string(n++);
    // Each link its own stream serial, as a chain must have.
    const std::string first = Encode(tag + "a", k.Channels[0], {"-t", "First", "-s", "101"}, k.Rates[0]);
    const std::string second = Encode(tag + "b", k.Channels[1], {"-t", "Second", "-s", "202"}, k.Rates[1]);
    const std::string chained = Dir.File(tag + ".ogg");
    std::vector<uint8_t> bytes = test::ReadFileBytes(first);
    const std::vector<uint8_t> more = test::ReadFileBytes(second);
    bytes.insert(bytes.end(), more.begin(), more.end());
    test::WriteFile(chained, bytes);
    TWAVSample s;
    ASSERT_EQ(LoadOggFile(chained, s), kOggOk);
    EXPECT_EQ(s.Title, "First");
    test::ExpectFramesNear(s, Decoded(first), 1.0 / 32768);
  }
  // Links that agree play one after the other.
  const std::string a = Encode("same_a", 2, {"-s", "101"}), b = Encode("same_b", 2, {"-s", "202"});
  std::vector<uint8_t> bytes = test::ReadFileBytes(a);
  const std::vector<uint8_t> more = test::ReadFileBytes(b);
  bytes.insert(bytes.end(), more.begin(), more.end());
  test::WriteFile(Dir.File("same.ogg"), bytes);
  TWAVSample s;
  ASSERT_EQ(LoadOggFile(Dir.File("same.ogg"), s), kOggOk);
  EXPECT_EQ(s.Length, Decoded(a).Frames() + Decoded(b).Frames());
}

TEST_F(OggFiles, FiveChannelsAreRefusedAndTheSampleCleared) {
  const std::string ogg = Encode("five", 5);
  // The 100 frames are there so that a length of 0 afterwards proves the refusal cleared them.
  TWAVSample s(2, kSampleInt16, 100, true);
  EXPECT_EQ(LoadOggFile(ogg, s), kOggChannels);
  EXPECT_EQ(s.Length, 0);
}

TEST_F(OggFiles, CommentsAndDecodeLimit) {
  const std::string ogg = Encode("named", 2, {"-t", "A title", "-c", "COMMENT=A note"});
  TWAVSample s;
  ASSERT_EQ(LoadOggFile(ogg, s), kOggOk);
  EXPECT_EQ(s.Title, "A title");
  EXPECT_EQ(s.Comment, "A note");
  EXPECT_EQ(s.Length, 17640);
  DecodeLimitSeconds = 0.25f;
  const int result = LoadOggFile(ogg, s);
  // Back to 0, which means no limit, before the ASSERT can leave the test. A quarter second at
  // 44100 Hz is 11025 of the 17640 frames.
  DecodeLimitSeconds = 0;
  ASSERT_EQ(result, kOggOk);
  EXPECT_EQ(s.Length, 11025);
  EXPECT_NE(LoadOggFile(Dir.File("missing.ogg"), s), kOggOk);
}

TEST_F(OggFiles, SavedSampleDecodesWithItsFramesAndTitle) {
  TWAVSample s(2, kSampleFloat32, 30000, true);
  s.SetSampleRate(0, 32000);
  for (int32_t i = 0; i < s.Length; ++i) {
    s.SetValue(i, 0, static_cast<float>(0.5 * std::sin(i * 0.03)));
    s.SetValue(i, 1, static_cast<float>(0.5 * std::sin(i * 0.07)));
  }
  s.Title = "Saved";
  const std::string ogg = Dir.File("saved.ogg");
  ASSERT_EQ(SaveOggFile(&s, ogg, 5), kOggOk);
  TWAVSample back;
  ASSERT_EQ(LoadOggFile(ogg, back), kOggOk);
  EXPECT_EQ(back.Title, "Saved");
  // Ogg Vorbis records the position where the sound ends, so the length survives exactly, although
  // the codec works in blocks.
  EXPECT_EQ(back.Length, s.Length);
  EXPECT_EQ(back.SampleRate, 32000);
  test::ExpectFramesNear(back, Decoded(ogg), 1.0 / 32768);
  double worst = 0;
  // Vorbis is lossy, so the original is matched within 0.05, leaving out 2000 frames at each end.
  // Channel 0 holds another pitch, so swapped channels would go far past that bound.
  for (int32_t i = 2000; i < 28000; ++i) worst = std::max<double>(worst, std::fabs(back.GetValue(i, 1) - s.GetValue(i, 1)));
  EXPECT_LT(worst, 0.05);
  EXPECT_EQ(SaveOggFile(nullptr, ogg, 5), kOggSaveFailed);
  EXPECT_EQ(SaveOggFile(&s, "", 5), kOggSaveFailed);
}

TEST(OggLibrary, MissingLibraryGivesOneOnLoadingAndFiveOnSaving) {
  test::TTempDir dir;
  // The file has to exist, so that the result of the load can only come from the missing library.
  test::WriteFile(dir.File("x.ogg"), {'O', 'g', 'g', 'S'});
  test::TScopedNoLibraries none(UnloadOggio);
  TWAVSample s(1, kSampleInt16, 10, true);
  EXPECT_FALSE(LoadOggio());
  EXPECT_EQ(LoadOggFile(dir.File("x.ogg"), s), kOggNoLibrary);
  EXPECT_EQ(SaveOggFile(&s, dir.File("y.ogg"), 5), kOggSaveFailed);
  EXPECT_FALSE(FileExistsQuiet(dir.File("y.ogg")));
}

// The stand-in library's record of the encoder's calls.
struct TFakeLog {
  int Calls;
  int Frames[64];
  int FailAt;
  int Finished;
};

class OggEncoderCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    // The real library has to go before the folders change, or the loader would keep using the
    // copy it already has.
    UnloadOggio();
    Engine = EngineFolder;
    Shared = SharedDllFolder;
    EngineFolder = SharedDllFolder = KW_FAKE_OGGIO_DIR;
    // The fixture holds a handle of its own, so that Log stays mapped even when the loader unloads
    // its library.
    Fake = DynLibLoad(std::string(KW_FAKE_OGGIO_DIR) + "oggio.so");
    ASSERT_NE(Fake, nullptr);
    Log = static_cast<TFakeLog*>(reinterpret_cast<void* (*)()>(DynLibSymbol(Fake, "FakeOggioLog"))());
    *Log = TFakeLog{0, {}, -1, 0};
    // The callback captures this, so TearDown must clear it before the fixture is gone. Its check
    // of the total binds every save in this fixture to 40000 frames.
    ThreadProgress.OnProgress = [this](void*, int32_t position, int32_t total) {
      Progress.push_back(position);
      EXPECT_EQ(total, 40000);
    };
  }
  void TearDown() override {
    ThreadProgress.OnProgress = nullptr;
    UnloadOggio();
    if (Fake) DynLibFree(Fake);
    EngineFolder = Engine;
    SharedDllFolder = Shared;
  }
  TLibHandle Fake = nullptr;
  TFakeLog* Log = nullptr;
  std::vector<int32_t> Progress;
  std::string Engine, Shared;
  test::TTempDir Dir;
};

TEST_F(OggEncoderCalls, FortyThousandFramesGoInBlocksOf16384) {
  TWAVSample s(2, kSampleInt16, 40000, true);
  const std::string ogg = Dir.File("blocks.ogg");
  ASSERT_EQ(SaveOggFile(&s, ogg, 3), kOggOk);
  ASSERT_EQ(Log->Calls, 3);
  EXPECT_EQ(Log->Frames[0], 16384);
  EXPECT_EQ(Log->Frames[1], 16384);
  EXPECT_EQ(Log->Frames[2], 7232);
  // Progress carries the running total after each block, not the block's size: 16384, then 2 *
  // 16384 = 32768, then 32768 + 7232 = 40000.
  EXPECT_EQ(Progress, (std::vector<int32_t>{16384, 32768, 40000}));
  EXPECT_EQ(Log->Finished, 1);
  EXPECT_TRUE(FileExistsQuiet(ogg));
  // The library's own failure code passes through the loader.
  EXPECT_EQ(LoadOggFile(ogg, s), 42);
}

TEST_F(OggEncoderCalls, FailureInTheSecondBlockDeletesTheFile) {
  Log->FailAt = 1;
  TWAVSample s(1, kSampleInt16, 40000, true);
  const std::string ogg = Dir.File("broken.ogg");
  EXPECT_EQ(SaveOggFile(&s, ogg, 3), kOggSaveFailed);
  // FailAt 1 is the second call, and there is no third: the saver stops at the first failure.
  // Finished is still 1, since the encoder has to be closed on this path too.
  EXPECT_EQ(Log->Calls, 2);
  EXPECT_EQ(Log->Finished, 1);
  EXPECT_FALSE(FileExistsQuiet(ogg));
  EXPECT_EQ(test::ReadFileBytes(ogg).size(), 0u);
  // Nothing is left beside it either.
  int left = 0;
  // Counts every entry in the folder, so a temporary file under another name would be caught too.
  for (const auto& entry : std::filesystem::directory_iterator(Dir.Path())) (void)entry, ++left;
  EXPECT_EQ(left, 0);
}

}  // namespace
}  // namespace kw
