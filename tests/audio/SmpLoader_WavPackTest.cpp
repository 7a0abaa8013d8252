// WavPack through WavpackDLL.so (libwavpack): files made by wavpack load with the frames
// wvunpack decodes, their WAV chunks come along, samples saved unpack to the WAV writer's
// bytes, and failures of the writer leave no file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "LoaderTestSupport.h"
#include "audio/SmpLoader.h"
#include "audio/SmpLoader_WavPack.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "audio/WavPackDLL.h"
#include "core/FileSearch.h"
#include "core/Stream.h"

namespace kw {
namespace {

// The wavpack and wvunpack programs are the independent side here: one packs WAV files for the
// loader, the other unpacks what the loader or the saver is checked against. A test that needs sox
// asks for it itself.
class WavPackFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::FindProgram("wavpack").empty() || test::FindProgram("wvunpack").empty())
      GTEST_SKIP() << "wavpack is not installed";
  }
  std::string Pack(const std::string& wav) {
    // The suffix goes after the whole name, so a.wav becomes a.wav.wv. The -y option lets a name
    // that is used again in a loop be overwritten without a prompt.
    const std::string wv = wav + ".wv";
    EXPECT_TRUE(test::RunTool("wavpack", {"-q", "-y", wav, "-o", wv}));
    return wv;
  }
  std::string Unpack(const std::string& wv) {
    const std::string out = wv + ".out.wav";
    EXPECT_TRUE(test::RunTool("wvunpack", {"-q", "-y", wv, "-o", out}));
    return out;
  }
  std::string Sox(const std::string& name, int channels, const std::vector<std::string>& format, double seconds = 0.3) {
    const std::string wav = Dir.File(name + ".wav");
    std::vector<std::string> args = {"-q", "-n", "-r", "44100", "-c", std::to_string(channels)};
    args.insert(args.end(), format.begin(), format.end());
    args.insert(args.end(), {wav, "synth", std::to_string(seconds)});
    // Channels sound at 250, 400, 550 and 700 Hz, so taking the wrong ones cannot go unnoticed.
    for (int c = 0; c < channels; ++c) args.insert(args.end(), {"sine", std::to_string(250 + 150 * c)});
    EXPECT_TRUE(test::RunTool("sox", args));
    return wav;
  }
  test::TTempDir Dir;
};

TEST_F(WavPackFiles, MadeByWavpackLoadWithTheFramesWvunpackDecodes) {
  KW_REQUIRE_TOOL("sox");
  struct TCase {
    const char* name;
    std::vector<std::string> format;
    int channels;
    uint8_t type;
  };
  const TCase cases[] = {
      {"16-bit", {"-b", "16"}, 2, kSampleInt16},
      {"24-bit", {"-b", "24"}, 2, kSampleFloat32},  // full scale 1.0
      {"float", {"-b", "32", "-e", "floating-point"}, 1, kSampleFloat32},
      {"8-bit", {"-b", "8"}, 1, kSampleInt16},  // shifted left by 8
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string wv = Pack(Sox(c.name, c.channels, c.format));
    TWAVSample s;
    ASSERT_EQ(LoadWavPackFile(s, wv), kWavPackOk);
    EXPECT_EQ(s.SampleType, c.type);
    EXPECT_EQ(s.FileName, wv);
    // A tolerance of 0 is fair even for the 24-bit file held as float, because a 32-bit float has
    // 24 bits of precision and holds every 24-bit integer scaled by a power of two exactly.
    test::ExpectFramesNear(s, test::ReadReference(Unpack(wv)), 0);
  }
}

TEST_F(WavPackFiles, FourChannelFileLoadsItsFirstTwo) {
  KW_REQUIRE_TOOL("sox");
  const std::string wav = Sox("four", 4, {"-b", "16"});
  const std::string ref = Dir.File("ref.wav");
  // remix 1 2 keeps channels 1 and 2 as they are, without mixing in the others, which is what the
  // loader must do with the extra channels.
  ASSERT_TRUE(test::RunTool("sox", {"-q", wav, ref, "remix", "1", "2"}));
  TWAVSample s;
  ASSERT_EQ(LoadWavPackFile(s, Pack(wav)), kWavPackOk);
  test::ExpectFramesNear(s, test::ReadReference(ref), 0);
}

TEST_F(WavPackFiles, DecodeLimitAndShortFiles) {
  KW_REQUIRE_TOOL("sox");
  const std::string wv = Pack(Sox("long", 1, {"-b", "16"}, 3.0));
  TWAVSample s;
  DecodeLimitSeconds = 2.0f;
  const int result = LoadWavPackFile(s, wv);
  DecodeLimitSeconds = 0;
  ASSERT_EQ(result, kWavPackOk);
  // Two seconds at 44100 Hz, out of the 132300 frames in the file.
  EXPECT_EQ(s.Length, 88200);

  // A file cut short keeps the frames it holds.
  std::vector<uint8_t> bytes = test::ReadFileBytes(wv);
  bytes.resize(bytes.size() / 2);
  const std::string cut = Dir.File("cut.wv");
  test::WriteFile(cut, bytes);
  ASSERT_EQ(LoadWavPackFile(s, cut), kWavPackOk);
  EXPECT_GT(s.Length, 0);
  // The header still announces all 132300 frames, so the length must come from what was decoded
  // and not from that count.
  EXPECT_LT(s.Length, 3 * 44100);

  test::WriteFile(cut, std::vector<uint8_t>(500, 7));
  // Bytes that are no WavPack data at all raise an exception, where a file cut short still loads
  // and returns kWavPackOk.
  EXPECT_THROW(LoadWavPackFile(s, cut), EWavpackException);
}

// A stereo sample with a loop, markers and texts.
void MakeMarked(TWAVSample& s, uint8_t type) {
  s.SetFormatInfo(2, type);
  s.SetLength(30001, true);
  for (int32_t i = 0; i < s.Length; ++i) {
    s.SetValue(i, 0, static_cast<float>(0.6 * std::sin(i * 0.021)));
    s.SetValue(i, 1, static_cast<float>(0.4 * std::sin(i * 0.013)));
  }
  s.SetLoop(1000, 20000);
  s.AddRegion("first", 500, kRegionNoEnd);
  s.AddRegion("second", 7000, 9000);
  s.RootNote = 48;
  s.Title = "Marked";
}

TEST_F(WavPackFiles, LoopAndMarkersSurviveTheWrapper) {
  TWAVSample s;
  MakeMarked(s, kSampleInt16);
  const std::string wav = Dir.File("marked.wav");
  ASSERT_TRUE(SaveWAVToFile(s, wav));
  // Two ways to the same content: the wavpack program wrapping the writer's WAV, and the saver
  // itself. Pack runs while the list is built, but ours.wv does not exist until the loop reaches
  // it and saves it.
  for (const std::string& wv : {Pack(wav), Dir.File("ours.wv")}) {
    SCOPED_TRACE(wv);
    if (wv == Dir.File("ours.wv")) {
      ASSERT_TRUE(SaveWavPackFile(s, wv, 0));
    }
    TWAVSample back;
    ASSERT_EQ(LoadWavPackFile(back, wv), kWavPackOk);
    EXPECT_EQ(back.Length, s.Length);
    EXPECT_EQ(back.Loop.RegionStart, 1000);
    EXPECT_EQ(back.Loop.RegionEnd, 20000);
    ASSERT_EQ(back.Regions.size(), 2u);
    EXPECT_EQ(back.Regions[0].RegionName, "first");
    EXPECT_EQ(back.Regions[1].RegionStart, 7000);
    EXPECT_EQ(back.Regions[1].RegionEnd, 9000);
    EXPECT_EQ(back.RootNote, 48);
    EXPECT_EQ(back.Title, "Marked");
  }
}

TEST_F(WavPackFiles, LosslessSaveUnpacksToTheWAVWritersBytes) {
  for (uint8_t type : {kSampleInt16, kSampleFloat32}) {
    SCOPED_TRACE(static_cast<int>(type));
    TWAVSample s;
    MakeMarked(s, type);
    const std::string wav = Dir.File("writer.wav"), wv = Dir.File("lossless.wv");
    ASSERT_TRUE(SaveWAVToFile(s, wav));
    ASSERT_TRUE(SaveWavPackFile(s, wv, 0));
    // Comparing whole files covers the chunks as well as the samples, so the loop, markers and
    // texts have to lie in the same order and with the same sizes as in the WAV writer's output.
    EXPECT_EQ(test::ReadFileBytes(Unpack(wv)), test::ReadFileBytes(wav));
  }
}

TEST_F(WavPackFiles, ModesWriteLosslessAndHybrid) {
  TWAVSample s;
  MakeMarked(s, kSampleInt16);
  struct TMode {
    int32_t mode;
    bool lossless;
    double low, high;  // average bit rate
  };
  // The target bit rate is approximate: the wavpack program's own -b160 gives about 210 kbit/s
  // on such a signal.
  for (const TMode& m : {TMode{0, true, 0, 2e6}, TMode{160, false, 120e3, 250e3}, TMode{-3, false, 2.5e5, 3.3e5}}) {
    SCOPED_TRACE(m.mode);
    const std::string wv = Dir.File("mode.wv");
    ASSERT_TRUE(SaveWavPackFile(s, wv, m.mode));
    TFileStream file(wv, fmOpenRead);
    // The decoder reads through file, so file is declared first and outlives it. Both are gone at
    // the end of each round, before the next one saves over the same name.
    TWavpackDecoder decoder(&file, 0, 0, nullptr);
    EXPECT_EQ((decoder.GetMode() & kWavpackModeLossless) != 0, m.lossless);
    // Any mode other than 0 must give a hybrid file, whether the number is positive or negative.
    EXPECT_EQ((decoder.GetMode() & kWavpackModeHybrid) != 0, m.mode != 0);
    const double bitrate = decoder.GetAverageBitrate();
    EXPECT_GE(bitrate, m.low);
    EXPECT_LE(bitrate, m.high);
  }
}

// A stream that refuses every write after the first count bytes.
class TFullStream : public TMemoryStream {
 public:
  explicit TFullStream(int64_t room) : Room(room) {}
  int64_t Write(const void* buffer, int64_t count) override {
    // A write that would pass the limit is refused whole, not in part: with 1900 bytes held and
    // room for 2000, a write of 200 stores nothing and returns 0. Rewriting bytes already held
    // counts as growth too.
    if (Size() + count > Room) return 0;
    return TMemoryStream::Write(buffer, count);
  }
  int64_t Room;
};

TEST(WavPackWriter, FailuresReportFalseAndLeaveNoFile) {
  test::TTempDir dir;
  TWAVSample s(2, kSampleInt16, 70000, true);
  // The sample needs content that packs to more than 2000 bytes, or the stream would never refuse
  // a write.
  test::FillPattern(s);
  TFullStream full(2000);
  EXPECT_FALSE(SaveWavPackSample(s, full, 0));

  TWAVSample wide(1, kSampleFloat64, 100, true);
  EXPECT_FALSE(SaveWavPackFile(wide, dir.File("wide.wv"), 0));
  EXPECT_FALSE(FileExistsQuiet(dir.File("wide.wv")));
  // A folder that does not exist gives false like the other failures and must not let an exception
  // out.
  EXPECT_FALSE(SaveWavPackFile(s, dir.File("no/such/folder.wv"), 0));

  test::TScopedNoLibraries none(UnloadWavPackLibrary);
  EXPECT_FALSE(SaveWavPackFile(s, dir.File("none.wv"), 0));
  EXPECT_FALSE(FileExistsQuiet(dir.File("none.wv")));
  test::WriteFile(dir.File("x.wv"), {'w', 'v', 'p', 'k'});
  EXPECT_EQ(LoadWavPackFile(s, dir.File("x.wv")), kWavPackNoLibrary);
  // s held 70000 frames until this load, so a missing library also clears the sample.
  EXPECT_EQ(s.Length, 0);
  TMemoryStream memory;
  // The encoder class throws when the library is missing, while SaveWavPackFile reports the same
  // condition as false.
  EXPECT_THROW(TWavpackEncoder(&memory, nullptr), EWavpackException);
}

}  // namespace
}  // namespace kw
