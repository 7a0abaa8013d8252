// MP3 files: frame headers and the frame scan on hand-built streams, files made by lame and
// ffmpeg decoded as mpg123 decodes them with their tags, and samples written through the
// encoder library.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "LoaderTestSupport.h"
#include "audio/ID3v2.h"
#include "audio/LameEnc.h"
#include "audio/SmpLoader.h"
#include "audio/SmpLoader_MP3.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "core/FileSearch.h"
#include "core/Stream.h"

namespace kw {
namespace {

// After the sync byte 0xFF, b1 holds version and layer, b2 the bit rate index, sample rate index
// and padding, and b3 the channel mode in its top two bits. 0xFB, 0x90, 0x00 reads as MPEG-1 Layer
// III, 128 kbit/s, 44100 Hz, unpadded, stereo.
std::vector<uint8_t> Header(uint8_t b1, uint8_t b2, uint8_t b3) { return {0xFF, b1, b2, b3}; }

// n frames of MPEG-1 Layer III at 128 kbit/s, 44100 Hz, stereo: 417 bytes each.
std::vector<uint8_t> Frames(int n) {
  std::vector<uint8_t> out;
  for (int i = 0; i < n; ++i) {
    std::vector<uint8_t> h = Header(0xFB, 0x90, 0x00);
    out.insert(out.end(), h.begin(), h.end());
    // With the 4 header bytes this makes 417, so every header lies exactly where the length of the
    // frame before it points. One byte more or less would break the chain the scan follows.
    out.resize(out.size() + 413, 0);
  }
  return out;
}

TEST(MP3Headers, FrameLengthsAndForbiddenLayerTwoRates) {
  EXPECT_EQ(GetMP3FrameLength(2, 3, 64, 0, 22050), 208);
  EXPECT_EQ(GetMP3FrameLength(1, 3, 128, 0, 44100), 417);
  EXPECT_EQ(GetMP3FrameLength(1, 3, 128, 1, 44100), 418);
  EXPECT_EQ(GetMP3FrameLength(1, 1, 32, 0, 32000), 48);
  EXPECT_EQ(GetMP3FrameLength(1, 3, 128, 0, 0), -2);

  TMP3FrameHeader h;
  std::vector<uint8_t> b = Header(0xF3, 0x80, 0x00);  // MPEG-2 Layer III, 64 kbit/s, 22050 Hz
  ParseMP3FrameHeader(b.data(), 0, h);
  EXPECT_TRUE(h.Valid);
  EXPECT_EQ(h.Version, 2);
  EXPECT_EQ(h.Layer, 3);
  EXPECT_EQ(h.Bitrate, 64);
  EXPECT_EQ(h.SampleRate, 22050);
  EXPECT_EQ(h.FrameLength, 208);

  // Layer II ties bit rates to the channel mode: 32 kbit/s is for a single channel only and 224
  // kbit/s for two only.
  b = Header(0xFD, 0x10, 0x00);  // MPEG-1 Layer II, 32 kbit/s, stereo
  ParseMP3FrameHeader(b.data(), 0, h);
  // h was valid from the parse before, so a refused header has to reset Valid and not just leave h
  // alone.
  EXPECT_FALSE(h.Valid);
  b = Header(0xFD, 0x10, 0xC0);  // the same in single channel mode
  ParseMP3FrameHeader(b.data(), 0, h);
  EXPECT_TRUE(h.Valid);
  b = Header(0xFD, 0xB0, 0xC0);  // 224 kbit/s, single channel
  ParseMP3FrameHeader(b.data(), 0, h);
  EXPECT_FALSE(h.Valid);
  // In order: reserved version, bit rate index 15, sample rate index 3, reserved version and layer
  // together, reserved layer.
  for (std::vector<uint8_t> bad : {Header(0xEB, 0x90, 0), Header(0xFB, 0xF0, 0), Header(0xFB, 0x9C, 0),
                                   Header(0xE9, 0x90, 0), Header(0xF9, 0x90, 0)}) {
    ParseMP3FrameHeader(bad.data(), 0, h);
    EXPECT_FALSE(h.Valid);
  }
}

TEST(MP3Headers, ScanSkipsJunkAndNeedsThreeFrames) {
  std::vector<uint8_t> bytes = {0x00, 0xFF, 0xE0, 0x12, 0x34, 0xFF, 0xFB, 0x90};  // stray sync patterns
  const std::vector<uint8_t> frames = Frames(5);
  // The junk is 8 bytes, so the real frames start at 8 and 425. The stray FF FB 90 at offset 5
  // reads as a header of a 417-byte frame, but its next header would lie at 422, among the zeros
  // of the first real frame, so no chain grows from it.
  bytes.insert(bytes.end(), frames.begin(), frames.end());
  TMemoryStream stream(bytes);
  TMPEGLayer3WaveFormat f;
  ASSERT_TRUE(FindMP3Format(stream, f));
  EXPECT_EQ(f.Format.FormatTag, 0x55);
  EXPECT_EQ(f.Format.Channels, 2);
  EXPECT_EQ(f.Format.SamplesPerSec, 44100u);
  EXPECT_EQ(f.Format.AvgBytesPerSec, 16000u);
  EXPECT_EQ(f.BlockSize, 417);
  EXPECT_EQ(f.CodecDelay, 1393);

  // Two frames are one short for the scan, while the header check accepts a single frame, provided
  // it is whole: the copy cut to 300 of its 417 bytes is refused.
  TMemoryStream two(Frames(2));
  EXPECT_FALSE(FindMP3Format(two, f));
  ASSERT_TRUE(GetMP3FormatFromHeader(two, f));
  EXPECT_EQ(f.Format.SamplesPerSec, 44100u);
  EXPECT_EQ(two.Position(), 0);
  TMemoryStream one(Frames(1));
  EXPECT_TRUE(GetMP3FormatFromHeader(one, f));
  std::vector<uint8_t> cut = Frames(1);
  cut.resize(300);
  TMemoryStream part(cut);
  EXPECT_FALSE(GetMP3FormatFromHeader(part, f));
  TMemoryStream junk(std::vector<uint8_t>(5000, 0x21));
  TMPEGData d;
  EXPECT_EQ(ReadMPEGData(d, junk), -1);
}

class MP3Files : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::FindProgram("lame").empty() || test::FindProgram("mpg123").empty())
      GTEST_SKIP() << "lame or mpg123 is not installed";
  }
  // A tone made by sox's synthesis in the test (lame reads WAV), encoded by lame.
  std::string Encode(const std::string& name, int rate, int channels, const std::vector<std::string>& options) {
    const std::string wav = Dir.File(name + ".wav"), mp3 = Dir.File(name + ".mp3");
    // The third argument is the length in frames, so passing the rate makes the tone one second
    // long.
    TWAVSample s(static_cast<uint8_t>(channels), kSampleInt16, rate, true);
    s.SetSampleRate(0, rate);
    // The channels advance by 0.03 and 0.05 radians a frame, so swapped channels cannot match the
    // reference.
    for (int32_t i = 0; i < s.Length; ++i)
      for (int c = 0; c < channels; ++c) s.SetValue(i, c, static_cast<float>(0.4 * std::sin(i * (0.03 + 0.02 * c))));
    EXPECT_TRUE(SaveWAVToFile(s, wav));
    std::vector<std::string> args = {"--quiet"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {wav, mp3});
    EXPECT_TRUE(test::RunTool("lame", args));
    return mp3;
  }
  test::TReference Decoded(const std::string& mp3) {
    const std::string out = mp3 + ".dec.wav";
    EXPECT_TRUE(test::RunTool("mpg123", {"-q", "-w", out, mp3}));
    return test::ReadReference(out);
  }
  test::TTempDir Dir;
};

TEST_F(MP3Files, MadeByLameLoadWithTheFramesMpg123Decodes) {
  const std::string stereo = Encode("stereo", 44100, 2, {"-b", "128"});
  const std::string mono = Encode("mono", 22050, 1, {"-b", "64"});  // MPEG-2
  for (const std::string& file : {stereo, mono}) {
    SCOPED_TRACE(file);
    TWAVSample s;
    ASSERT_EQ(LoadMP3File(file, s), kMP3Ok);
    EXPECT_EQ(s.SampleType, kSampleInt16);
    EXPECT_EQ(s.FileName, file);
    test::ExpectFramesNear(s, Decoded(file), 0);
  }
}

TEST_F(MP3Files, TagWithFrameBytesIsRemovedBeforeTheScan) {
  const std::string plain = Encode("plain", 32000, 1, {"-b", "64", "--noreplaygain"});
  // A tag whose body holds a chain of headers of another rate, 417 bytes apart.
  std::vector<uint8_t> body;
  for (int i = 0; i < 4; ++i) {
    body.insert(body.end(), {0xFF, 0xFB, 0x94, 0x00});  // 48000 Hz
    // 4 header bytes and 380 zeros are 384, which is 144 * 128000 / 48000, so the four headers
    // form a chain long enough for the scan. A loader that scanned the tag too would settle on
    // 48000 Hz instead of 32000.
    body.resize(body.size() + 380, 0);
  }
  TID3v2 tag;
  tag.SetTitle("x");
  std::string header = tag.BuildTag();
  const uint32_t size = static_cast<uint32_t>(header.size() - 10 + body.size());
  // An ID3v2 size leaves out the 10-byte tag header and sits in bytes 6 to 9, 7 bits in each with
  // the high bit clear. The 1536 bytes of body alone would be 00 00 0C 00. The size has to take in
  // the added body, or the tag would end ahead of it.
  for (int i = 0; i < 4; ++i) header[6 + i] = static_cast<char>((size >> (21 - 7 * i)) & 0x7F);
  std::vector<uint8_t> bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), body.begin(), body.end());
  const std::vector<uint8_t> audio = test::ReadFileBytes(plain);
  bytes.insert(bytes.end(), audio.begin(), audio.end());
  const std::string tagged = Dir.File("tagged.mp3");
  test::WriteFile(tagged, bytes);
  TWAVSample s;
  ASSERT_EQ(LoadMP3File(tagged, s), kMP3Ok);
  EXPECT_EQ(s.SampleRate, 32000);
  EXPECT_EQ(s.Title, "x");
  test::ExpectFramesNear(s, Decoded(plain), 0);
}

TEST_F(MP3Files, TagsGiveTitleCommentAndTempo) {
  KW_REQUIRE_TOOL("ffmpeg");
  const std::string mp3 = Encode("t", 44100, 2, {"-b", "96"});
  const std::string v23 = Dir.File("v23.mp3"), v24 = Dir.File("v24.mp3"), letters = Dir.File("letters.mp3");
  ASSERT_TRUE(test::RunTool("ffmpeg", {"-loglevel", "error", "-y", "-i", mp3, "-c", "copy", "-id3v2_version", "3",
                                       "-metadata", "title=Song", "-metadata", "TBPM=128", v23}));
  ASSERT_TRUE(test::RunTool("ffmpeg", {"-loglevel", "error", "-y", "-i", mp3, "-c", "copy", "-id3v2_version", "4",
                                       "-metadata", "title=Song", "-metadata", "TBPM=128", v24}));
  ASSERT_TRUE(test::RunTool("ffmpeg", {"-loglevel", "error", "-y", "-i", mp3, "-c", "copy", "-id3v2_version", "3",
                                       "-metadata", "TBPM=fast", letters}));
  // lame writes its comment as a "COMM" frame, in UTF-16.
  const std::string comment = Encode("c", 44100, 1, {"-b", "64", "--id3v2-only", "--tt", "Lame title", "--tc",
                                                     "A comment", "--tv", "TBPM=96.5"});
  TWAVSample s;
  ASSERT_EQ(LoadMP3File(v23, s), kMP3Ok);
  EXPECT_EQ(s.Title, "Song");
  EXPECT_EQ(s.Tempo, 128);
  EXPECT_FALSE(s.TempoAuto);
  ASSERT_EQ(LoadMP3File(v24, s), kMP3Ok);
  // The version 4 tag gives neither title nor tempo. s still held "Song" and 128 from the load
  // before, so this also shows that a load clears what an earlier one left.
  EXPECT_EQ(s.Title, "");
  EXPECT_EQ(s.Tempo, 0);
  ASSERT_EQ(LoadMP3File(letters, s), kMP3Ok);
  EXPECT_EQ(s.Tempo, 0);
  ASSERT_EQ(LoadMP3File(comment, s), kMP3Ok);
  EXPECT_EQ(s.Title, "Lame title");
  EXPECT_EQ(s.Comment, "A comment");
  EXPECT_DOUBLE_EQ(s.Tempo, 96.5);
}

TEST_F(MP3Files, DecodeLimitStopsAfterItsSeconds) {
  const std::string mp3 = Encode("long", 44100, 2, {"-b", "128"});
  TWAVSample s;
  DecodeLimitSeconds = 0.5f;
  const int result = LoadMP3File(mp3, s);
  // Reset ahead of the ASSERT, which returns from the test on failure and would leave the limit in
  // force for later tests. Half a second at 44100 Hz is 22050 frames.
  DecodeLimitSeconds = 0;
  ASSERT_EQ(result, kMP3Ok);
  EXPECT_EQ(s.Length, 22050);
}

TEST_F(MP3Files, NotAnMP3GivesNoFrame) {
  const std::string name = Dir.File("text.mp3");
  test::WriteFile(name, std::vector<uint8_t>(3000, 'a'));
  TWAVSample s;
  s.SetLength(10, true);
  // The text has no 0xFF byte, so there is no sync to find, and the 10 frames set above must be
  // gone. A file that cannot be opened throws instead of returning a code.
  EXPECT_EQ(LoadMP3File(name, s), kMP3NoFrame);
  EXPECT_EQ(s.Length, 0);
  EXPECT_THROW(LoadMP3File(Dir.File("missing.mp3"), s), EStreamError);
}

// The first frame header after the tag of a file written here.
TMP3FrameHeader FirstFrame(const std::string& file) {
  TFileStream in(file, fmOpenRead);
  TMemoryStream audio;
  CopyWithoutTag(in, audio);
  TMP3FrameHeader h;
  // Takes the first offset whose four bytes parse, without asking for a chain. Writing the bound
  // as p + 4 keeps the read inside the buffer even when it holds fewer than 4 bytes, where size()
  // - 4 would wrap around.
  for (size_t p = 0; p + 4 <= audio.Bytes().size(); ++p) {
    ParseMP3FrameHeader(audio.Memory(), p, h);
    if (h.Valid) break;
  }
  return h;
}

TEST_F(MP3Files, SavedSamplesHaveTheirModeRateAndTag) {
  TWAVSample mono(1, kSampleInt16, 44100, true);
  for (int32_t i = 0; i < mono.Length; ++i) mono.SetValue(i, 0, static_cast<float>(0.3 * std::sin(i * 0.05)));
  mono.Title = "Tone";
  mono.Comment = "made here";
  mono.Tempo = 120.5;
  const std::string file = Dir.File("saved.mp3");
  ASSERT_EQ(SaveMP3File(mono, file, 192, 0, nullptr), kMP3Ok);
  TMP3FrameHeader h = FirstFrame(file);
  ASSERT_TRUE(h.Valid);
  EXPECT_EQ(h.ChannelMode, 3);
  EXPECT_EQ(h.Bitrate, 192);
  EXPECT_EQ(h.SampleRate, 44100);
  TID3v2 tag;
  ASSERT_TRUE(tag.ReadFromFile(file));
  EXPECT_EQ(tag.Title, "Tone");
  EXPECT_EQ(tag.Comment, "made here");
  EXPECT_EQ(tag.Encoder, "LAME");
  EXPECT_EQ(tag.BPM, "120.5");
  TWAVSample back;
  ASSERT_EQ(LoadMP3File(file, back), kMP3Ok);
  EXPECT_EQ(back.Title, "Tone");
  // MP3 stores whole frames of 1152 samples and the codec adds a delay, so the length comes back
  // near 44100 and not equal to it.
  EXPECT_NEAR(back.Length, 44100, 2000);

  TWAVSample high(2, kSampleInt16, 9600, true);
  // 96000 Hz is twice the highest rate MPEG audio has, so the saver must bring the sample down to
  // 48000 before encoding.
  high.SetSampleRate(0, 96000);
  ASSERT_EQ(SaveMP3File(high, file, 320, 0, nullptr), kMP3Ok);
  h = FirstFrame(file);
  EXPECT_EQ(h.SampleRate, 48000);
  EXPECT_NE(h.ChannelMode, 3);

  TWAVSample wide;
  wide.SetFormatInfo(3, kSampleInt16);
  EXPECT_EQ(SaveMP3File(wide, file, 128, 0, nullptr), kMP3ConversionFailed);
}

TEST_F(MP3Files, MissingEncoderGivesFiveAndNoFile) {
  test::TScopedNoLibraries none(UnloadLAME);
  TWAVSample s(1, kSampleInt16, 100, true);
  const std::string file = Dir.File("none.mp3");
  EXPECT_EQ(SaveMP3File(s, file, 128, 0, nullptr), kMP3EncoderMissing);
  EXPECT_FALSE(FileExistsQuiet(file));
}

}  // namespace
}  // namespace kw
