/*
 * Checks the text form of values and the passing of values, streams and audio through the
 * clipboard. Small audio travels as a complete wave image under CF_WAVE; audio above the size
 * limit is written to a temporary file, and only a record naming it is placed under
 * CF_AudioClipboardFile. PasteWAVFromClipboard accepts either form. The clipboard and its size
 * limit are shared state, so the audio tests empty the one and reset the other around each test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "WAVTestSupport.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "core/Stream.h"
#include "platform/Clipboard.h"

namespace kw {
namespace {

TEST(ParseValueText, NumbersPercentagesAndFractions) {
  // A bare 75 is read as a percentage while 1 and -2 stay as they are. A divisor that is zero or
  // unreadable is ignored, leaving the numerator, but an unreadable numerator fails. Results that
  // are not finite are refused, even when both parts of a fraction are.
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"75%", true, 0.75}, {"75", true, 0.75},  {"0.75", true, 0.75}, {"1", true, 1.0},
      {"1/4", true, 0.25}, {"3/0", true, 3.0},  {"3/x", true, 3.0},   {"150%", true, 1.5},
      {"-2", true, -2.0},  {"abc", false, 0},   {"abc%", false, 0},   {"x/2", false, 0},
      {"", false, 0},      {"1e400", false, 0}, {"nan", false, 0},   {"1e300/1e-10", false, 0},
  };
  for (const Case& c : cases) {
    double value = -99;
    EXPECT_EQ(ParseValueText(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
  }
  double value = 0;
  // Text of up to 63 characters is accepted; replacing two characters with two keeps the length at
  // exactly 63, then 64.
  EXPECT_TRUE(ParseValueText(std::string(63, '1').replace(0, 2, "0."), value));
  EXPECT_FALSE(ParseValueText(std::string(64, '1').replace(0, 2, "0."), value));
}

TEST(ClipboardValue, CopyAndPaste) {
  CopyValueToClipboard(0.123456789012345678);
  // Fifteen significant digits are written, so pasting gives back a slightly rounded value.
  EXPECT_EQ(GetClipboardText().value_or(""), "0.123456789012346");
  double value = 0;
  ASSERT_TRUE(GetClipboardValue(value));
  EXPECT_NEAR(value, 0.123456789012346, 1e-15);

  SetClipboardText("150%");
  ASSERT_TRUE(GetClipboardNormValue(value));
  // The normalized form holds the result to 1, so 150% does not come back as 1.5.
  EXPECT_EQ(value, 1.0);
  SetClipboardText("nonsense");
  EXPECT_FALSE(GetClipboardValue(value));
  EmptyClipboard();
  EXPECT_FALSE(GetClipboardValue(value));
}

TEST(ClipboardStream, WriteAndReadBack) {
  const TClipboardFormat format = RegisterClipboardFormat("Test stream format");
  // The zero byte inside shows that the data is passed by size and not as text ending at the first
  // zero.
  TMemoryStream out(std::vector<uint8_t>{'s', 'o', 'm', 'e', 0, 'x'});
  out.SetPosition(4);
  ASSERT_TRUE(WriteClipboardStream(format, out));  // the whole stream, from position 0
  TMemoryStream in;
  ASSERT_TRUE(ReadClipboardStream(format, in));
  EXPECT_EQ(in.Bytes(), out.Bytes());
  EXPECT_EQ(in.Position(), 0);
  // Nothing was stored under this format, so the read has to report failure.
  EXPECT_FALSE(ReadClipboardStream(format + 1000, in));
}

class AudioClipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    EmptyClipboard();
    ASSERT_TRUE(Source.SetLength(1000, true));
    test::FillPattern(Source);
    // The loop lies inside the range copied below, so it should travel with the frames.
    Source.SetLoop(100, 199);
  }
  void TearDown() override {
    SetClipboardSizeLimit(SIZE_MAX);
    EmptyClipboard();
  }
  TWAVSample Source{2, kSampleInt16, 0, false};
};

TEST_F(AudioClipboard, CopyAndPasteAsWave) {
  EXPECT_NE(CF_AudioClipboardFile, 0u);
  // Both ends are inclusive, giving 200 frames; at 4 bytes per stereo frame that is the 800 bytes
  // compared below.
  CopyWAVToClipboard(Source, 100, 299, 0);
  EXPECT_TRUE(ClipboardHasFormat(CF_WAVE));
  EXPECT_FALSE(ClipboardHasFormat(CF_AudioClipboardFile));
  TWAVSample pasted;
  ASSERT_EQ(PasteWAVFromClipboard(pasted), kWAVOk);
  ASSERT_EQ(pasted.Length, 200);
  EXPECT_EQ(std::memcmp(pasted.Data, Source.GetFramePtr(100), 800), 0);
  EXPECT_EQ(pasted.Loop.RegionStart, 0);
  // Positions are relative to the copied range: 199 - 100 = 99.
  EXPECT_EQ(pasted.Loop.RegionEnd, 99);
}

TEST_F(AudioClipboard, LargeDataGoesThroughATemporaryFile) {
  // The 4000 bytes of frames exceed this limit, which forces the way through a file.
  SetClipboardSizeLimit(1000);
  CopyWAVToClipboard(Source, 0, 999, 0);
  EXPECT_FALSE(ClipboardHasFormat(CF_WAVE));
  auto record = GetClipboardData(CF_AudioClipboardFile);
  ASSERT_TRUE(record);
  ASSERT_EQ(record->size(), kAudioClipboardRecordSize);
  // The OR is zero only when all four leading bytes are zero; the file name follows them.
  EXPECT_EQ((*record)[0] | (*record)[1] | (*record)[2] | (*record)[3], 0);
  std::string name(reinterpret_cast<const char*>(record->data() + 4));
  EXPECT_NE(name.find("Audio clipboard.wav"), std::string::npos);

  TWAVSample pasted;
  ASSERT_EQ(PasteWAVFromClipboard(pasted), kWAVOk);
  ASSERT_EQ(pasted.Length, 1000);
  EXPECT_EQ(std::memcmp(pasted.Data, Source.Data, 4000), 0);
}

TEST_F(AudioClipboard, NothingToPaste) {
  TWAVSample pasted;
  EXPECT_EQ(PasteWAVFromClipboard(pasted), kWAVNoClipboardData);
  // A record naming a file that is gone pastes nothing, quietly.
  std::string record(kAudioClipboardRecordSize, '\0');
  // The name fills 32 bytes and the zeros already in the record end it.
  std::memcpy(record.data() + 4, "/nonexistent/Audio clipboard.wav", 32);
  SetClipboardData(CF_AudioClipboardFile, record.data(), record.size());
  EXPECT_EQ(PasteWAVFromClipboard(pasted), kWAVOk);
  EXPECT_TRUE(pasted.IsEmpty());
  // A short record is read only as far as it goes.
  SetClipboardData(CF_AudioClipboardFile, "\0\0\0\0/x", 6);
  // The six bytes hold the four leading zeros and a name of two characters with no zero after it,
  // so the reader must stop at the record's size.
  EXPECT_EQ(PasteWAVFromClipboard(pasted), kWAVOk);
}

}  // namespace
}  // namespace kw
