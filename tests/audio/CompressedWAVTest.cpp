// Compressed and other WAV data the reader hands to the codecs: files made by sox load with
// the frames sox decodes; samples compress into a chosen format and load back; the loop hints
// of the Vorbis tags.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "LoaderTestSupport.h"
#include "audio/CompressedWAVSample.h"
#include "audio/ParseWAV.h"
#include "audio/SmpLoader.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "core/Stream.h"
#include "core/UserQuestions.h"

namespace kw {
namespace {

// sox makes the file, and its 16-bit decoding (no dither) is the reference.
struct TSoxCase {
  const char* name;
  std::vector<std::string> options;  // of the file written
  int rate, channels;
  // A tolerance of 0 demands the very frames sox decodes. The 64-bit float case may differ by two
  // 16-bit steps, since both sides round down to 16 bits.
  double tolerance;  // in full scale
};

TEST(CompressedWAV, FilesMadeBySoxLoadWithTheFramesSoxDecodes) {
  KW_REQUIRE_TOOL("sox");
  const TSoxCase cases[] = {
      {"8-bit", {"-b", "8", "-e", "unsigned-integer"}, 22050, 2, 0},
      {"64-bit float", {"-b", "64", "-e", "floating-point"}, 44100, 2, 2.0 / 32768},
      {"IMA ADPCM", {"-e", "ima-adpcm"}, 44100, 2, 0},
      {"MS ADPCM", {"-e", "ms-adpcm"}, 22050, 1, 0},
      {"GSM", {"-e", "gsm-full-rate"}, 8000, 1, 0},
      {"u-law", {"-e", "u-law"}, 8000, 2, 0},
      {"A-law", {"-e", "a-law"}, 16000, 1, 0},
  };
  test::TTempDir dir;
  for (const TSoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The case name becomes the file name in one shared directory, so two cases with the same name
    // would overwrite each other's files.
    const std::string file = dir.File(std::string(c.name) + ".wav"), ref = dir.File(std::string(c.name) + "-ref.wav");
    std::vector<std::string> make = {"-q", "-n", "-r", std::to_string(c.rate), "-c", std::to_string(c.channels)};
    make.insert(make.end(), c.options.begin(), c.options.end());
    // sox reads the options before a file name as that file's format and what follows the output
    // name as effects, so this order must stay. The gain of -3 dB keeps the peaks near 0.71, clear
    // of clipping.
    make.insert(make.end(), {file, "synth", "0.3", "sine", "300", "sine", "1111", "gain", "-3"});
    ASSERT_TRUE(test::RunTool("sox", make));
    ASSERT_TRUE(test::RunTool("sox", {"-q", "-D", file, "-e", "signed-integer", "-b", "16", ref}));
    TWAVSample s;
    ASSERT_EQ(LoadWAVFile(s, file), kWAVOk);
    EXPECT_EQ(s.SampleType, kSampleInt16);
    test::ExpectFramesNear(s, test::ReadReference(ref), c.tolerance);
  }
}

TEST(CompressedWAV, MoreThanTwoChannelsLoadTheirFirstTwo) {
  KW_REQUIRE_TOOL("sox");
  test::TTempDir dir;
  const std::string file = dir.File("three.wav"), ref = dir.File("ref.wav");
  // Each channel has its own frequency, so a swapped channel, or a third one mixed into the first
  // two, would show in the exact comparison below.
  ASSERT_TRUE(test::RunTool("sox", {"-q", "-n", "-r", "44100", "-c", "3", "-b", "16", file, "synth", "0.1", "sine",
                                    "300", "sine", "500", "sine", "700"}));
  ASSERT_TRUE(test::RunTool("sox", {"-q", "-D", file, ref, "remix", "1", "2"}));
  TWAVSample s;
  ASSERT_EQ(LoadWAVFile(s, file), kWAVOk);
  test::ExpectFramesNear(s, test::ReadReference(ref), 0);
}

// Answers the format chooser with the first entry whose name holds a text.
class TPickFormat : public TUserQuestions {
 public:
  explicit TPickFormat(std::string want) : Want(std::move(want)) { SetUserQuestions(this); }
  // Clears the registration instead of restoring an earlier one, so two of these must not be alive
  // together: the first to go would unhook the other.
  ~TPickFormat() override { SetUserQuestions(nullptr); }
  bool ChooseListItem(const std::string& caption, const std::vector<std::string>& items, int32_t& index) override {
    Caption = caption;
    Items = items;
    // The index is written only on a match. Without one the caller sees false and its index
    // untouched, as if the user had cancelled.
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].find(Want) != std::string::npos) {
        index = static_cast<int32_t>(i);
        return true;
      }
    return false;
  }
  std::string Want, Caption;
  std::vector<std::string> Items;
};

TEST(CompressedWAV, SampleCompressedIntoAChosenFormatLoadsBack) {
  TCompressedWAVSample s;
  s.SetFormatInfo(2, kSampleInt16);
  s.SetLength(20000, true);
  for (int32_t i = 0; i < s.Length; ++i) {
    // The channels differ in level and period, about 126 and 571 frames a cycle, so exchanged
    // channels cannot pass for each other.
    s.SetValue(i, 0, static_cast<float>(0.5 * std::sin(i * 0.05)));
    s.SetValue(i, 1, static_cast<float>(0.3 * std::sin(i * 0.011)));
  }
  s.SetLoop(100, 19000);
  {
    // The block ends the chooser's life before Compress runs, so compressing has to work from the
    // stored format without asking again.
    TPickFormat pick("IMA");
    ASSERT_TRUE(s.SelectFormat(true));
    EXPECT_EQ(pick.Caption, "Select compressed format");
    EXPECT_GE(pick.Items.size(), 4u);  // IMA and Microsoft ADPCM, u-law, A-law at least
  }
  // The format is kept as raw header bytes. This pointer looks into the vector and is good only
  // while the vector is not resized or reassigned.
  const TWaveFormatEx* chosen = reinterpret_cast<const TWaveFormatEx*>(s.CompressedFormat.data());
  EXPECT_EQ(chosen->FormatTag, 0x11);
  EXPECT_EQ(LastCompressedFormat, s.CompressedFormat);
  ASSERT_TRUE(s.Compress());
  EXPECT_GT(s.CompressedSize, 0);
  // 20000 stereo 16-bit frames take 80000 bytes, a third of which is about 26666. Four-bit codes
  // need about 20000 bytes, which leaves room for the block headers.
  EXPECT_LT(s.CompressedSize, s.GetDataSize() / 3);

  test::TTempDir dir;
  const std::string file = dir.File("ima.wav");
  ASSERT_TRUE(SaveWAVToFile(s, file));
  // libsndfile expects a zeroed format field when it opens a file for reading, and fills the
  // struct from the header.
  SF_INFO info{};
  SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  sf_close(f);
  EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_IMA_ADPCM);
  TWAVSample back;
  ASSERT_EQ(LoadWAVFile(back, file), kWAVOk);
  EXPECT_EQ(back.Loop.RegionStart, 100);
  EXPECT_EQ(back.Loop.RegionEnd, 19000);
  // Both sides decode the same compressed file, so the coding loss does not count here and the two
  // decoders must agree exactly.
  test::ExpectFramesNear(back, test::ReadReference(file), 0);
  // ADPCM keeps the shape of the frames.
  double worst = 0;
  // Here the loss itself is measured, on channel 0 and without the first and last 1000 frames. The
  // limit of 0.05 is a tenth of that channel's peak.
  for (int32_t i = 1000; i < 19000; ++i) worst = std::max<double>(worst, std::fabs(back.GetValue(i, 0) - s.GetValue(i, 0)));
  EXPECT_LT(worst, 0.05);
}

TEST(CompressedWAV, FormatsWithoutACodecFailAndWriteNothing) {
  TCompressedWAVSample s;
  s.SetFormatInfo(1, kSampleInt16);
  s.SetLength(1000, true);
  EXPECT_FALSE(s.Compress());  // no format chosen
  TMemoryStream out;
  // The last frame is inclusive, hence Length - 1. Even after the failed compression the stream
  // must still parse as a WAV.
  SaveWAVToStream(s, out, 0, s.Length - 1, kWAVNoMetadata);
  TWAVSample back;
  TParseWAV parser(&back, WAVChunkHandler);
  EXPECT_EQ(parser.ParseBuffer(out.Memory(), out.Size()), kWAVOk);

  // The default format is the Vorbis codec's, which no codec here takes.
  InitCompressedFormats();
  // 18 bytes of fixed header and the 8 extra bytes that ExtSize announces.
  ASSERT_EQ(LastCompressedFormat.size(), 26u);
  // Points into LastCompressedFormat, not into the sample's copy made below, so that global must
  // stay as it is until the ACMConvert call.
  const TWaveFormatEx* vorbis = reinterpret_cast<const TWaveFormatEx*>(LastCompressedFormat.data());
  EXPECT_EQ(vorbis->FormatTag, 0x674F);
  EXPECT_EQ(vorbis->AvgBytesPerSec, 16000u);
  EXPECT_EQ(vorbis->ExtSize, 8);
  EXPECT_TRUE(IsVorbisCodecTag(0x6771));
  EXPECT_FALSE(IsVorbisCodecTag(0x6772));
  s.CompressedFormat = LastCompressedFormat;
  s.SetFormatInfo(2, kSampleInt16);
  s.SetLength(1000, true);
  // A format is set this time, so the failure comes from the lack of a codec and not from a
  // missing choice.
  EXPECT_FALSE(s.Compress());

  void* data = nullptr;
  int64_t bytes = 0;
  TWaveFormatExtensible pcm{};
  SetPCMWaveFormat(pcm.Format, 44100, 16, 2);
  std::vector<int16_t> frames(200);
  // 400 is a size in bytes: 200 values of two bytes, or 100 stereo frames. On failure the result
  // is 1, and the output pointer and size keep their initial values.
  EXPECT_EQ(ACMConvert(frames.data(), data, 400, vorbis, &pcm.Format, bytes, &s), 1);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(bytes, 0);
}

TEST(CompressedWAV, WrittenCompressedSampleHasItsFormatAndFactChunks) {
  TCompressedWAVSample s;
  s.SetFormatInfo(1, kSampleInt16);
  s.SetLength(8000, true);
  test::FillPattern(s);
  s.SetSampleRate(0, 8000);
  {
    TPickFormat pick("GSM");
    ASSERT_TRUE(s.SelectFormat(true));
  }
  TMemoryStream out;
  SaveWAVToStream(s, out, 0, s.Length - 1, kWAVNoMetadata);  // compresses on the way
  const std::vector<uint8_t>& b = out.Bytes();
  // The RIFF header takes 12 bytes and the chunk header 8, so the format starts at byte 20. Its
  // extra size is the little-endian word 16 bytes in.
  const uint16_t ext = static_cast<uint16_t>(b[20 + 16] | b[20 + 17] << 8);
  uint32_t fmtSize;
  std::memcpy(&fmtSize, &b[16], 4);
  EXPECT_EQ(fmtSize, 18u + ext);
  // Chunks start at even offsets, so an odd size is followed by a pad byte: a body of 19 or of 20
  // bytes both put the next chunk at 40.
  const size_t fact = 20 + fmtSize + (fmtSize & 1);
  ASSERT_EQ(std::string(b.begin() + fact, b.begin() + fact + 4), "fact");
  uint32_t frames;
  // The frame count follows the chunk's four-byte name and four-byte size.
  std::memcpy(&frames, &b[fact + 8], 4);
  EXPECT_EQ(frames, 8000u);
}

TEST(CompressedWAV, LoopHintsAroundTheLoopOfAHundredThousandFrames) {
  TWAVSample s;
  s.SetFormatInfo(1, kSampleInt16);
  s.SetLength(100000, true);
  // Without a loop or markers there is nothing to hint at.
  EXPECT_TRUE(BuildLoopHints(s).empty());
  s.SetLoop(0, 99999);
  std::vector<TLoopHint> hints = BuildLoopHints(s);
  ASSERT_EQ(hints.size(), 2u);
  EXPECT_EQ(hints[0].RecordSize, 24);
  EXPECT_EQ(hints[0].First, 0);
  // The hint covers 2867 frames from the loop's start. The second one begins equally far before
  // the loop's last frame: 99999 - 2867 = 97132. The leads are 0 where a hint touches the sample's
  // edge.
  EXPECT_EQ(hints[0].First + hints[0].Count - 1, 2866);
  EXPECT_EQ(hints[0].LeadIn, 0);
  EXPECT_EQ(hints[0].LeadOut, 662);
  EXPECT_EQ(hints[1].First, 97132);
  EXPECT_EQ(hints[1].First + hints[1].Count - 1, 99999);
  EXPECT_EQ(hints[1].LeadIn, 662);
  EXPECT_EQ(hints[1].LeadOut, 0);

  // A marker near the loop's start joins its hint: one stretch from the outermost points.
  s.AddRegion("m", 3000, kRegionNoEnd);
  hints = BuildLoopHints(s);
  ASSERT_EQ(hints.size(), 2u);
  EXPECT_EQ(hints[0].First, 0);
  // The marker's own stretch is 442 frames, 2779 to 3220. It begins before the first hint's end at
  // 2866, so the two merge, and the lead-out becomes the marker's 221 instead of 662.
  EXPECT_EQ(hints[0].First + hints[0].Count - 1, 3000 - 221 + 2 * 221 - 1);
  EXPECT_EQ(hints[0].LeadIn, 0);
  EXPECT_EQ(hints[0].LeadOut, 221);
}

}  // namespace
}  // namespace kw
