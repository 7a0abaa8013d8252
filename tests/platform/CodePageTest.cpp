/*
 * Checks the conversions between the ANSI code page, UTF-8 and UTF-16, both for text that maps
 * cleanly and for text that does not. The last test sends one table of byte strings through the
 * reader, the counter, the validity check, the cleaner and the conversions, so that they agree on
 * where each character starts and ends.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include "platform/Utf8.h"

namespace kw {
namespace {

TEST(CodePage, AnsiRoundTripsThroughUtf8) {
  const struct {
    std::string Ansi, Utf8;
  } cases[] = {
      {"abc", "abc"},
      {"\x80", "\xE2\x82\xAC"},          // euro sign
      {"\xE9", "\xC3\xA9"},              // e acute
      {"\x81", "\xC2\x81"},              // undefined byte: its control character
      {"\x9F", "\xC5\xB8"},              // Y diaeresis
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnsiToUtf8(c.Ansi), c.Utf8);
    EXPECT_EQ(Utf8ToAnsi(c.Utf8), c.Ansi);
  }
  EXPECT_EQ(Utf8ToAnsi("\xE4\xB8\xAD"), "?");  // not in the code page
}

TEST(CodePage, Utf16KeepsSurrogatePairsAndMarksLoneOnes) {
  const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E
  const std::u16string units = Utf8ToUtf16(clef);
  // 0x1D11E less 0x10000 is 0xD11E; its upper ten bits give 0xD834 and its lower ten 0xDD1E.
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(Utf16ToUtf8(units.data(), units.size()), clef);
  // The high surrogate has no partner and becomes U+FFFD; the 'a' after it must not be swallowed
  // with it.
  const char16_t lone[] = {0xD800, u'a'};
  EXPECT_EQ(Utf16ToUtf8(lone, 2), "\xEF\xBF\xBD" "a");
  const uint8_t le[] = {'h', 0, 'i', 0, 0, 0, 'x', 0};
  EXPECT_EQ(Utf16LEBytesToUtf8(le, sizeof(le)), "hi");
  EXPECT_EQ(Utf16LEBytesToUtf8(le, 3), "h");  // an odd last byte is ignored
}

// Malformed bytes each read as one U+FFFD, and every conversion reads them the same way.
TEST(CodePage, EachMalformedUtf8ByteIsOneReplacementCharacter) {
  constexpr char32_t R = kReplacementChar;
  const struct {
    const char* Name;
    std::string Bytes;
    std::u32string Chars;
  } cases[] = {
      {"overlong slash", "a\xC0\xAF" "b", {U'a', R, R, U'b'}},
      {"overlong three bytes", "\xE0\x80\xAF", {R, R, R}},
      {"overlong four bytes", "\xF0\x82\x82\xAC", {R, R, R, R}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80" "x", {R, R, R, R, U'x'}},
      {"five-byte form", "\xF8\x88\x80\x80\x80", {R, R, R, R, R}},
      {"lone continuation bytes", "\x80\xBF" "c\xBF", {R, R, U'c', R}},
      {"surrogate", "\xED\xA0\x80", {R, R, R}},
      {"cut short", "\xE4\xB8", {R, R}},
      {"cut by a character", "\xE4\xB8" "z", {R, R, U'z'}},
      {"well formed", "\xC3\xA9\xE4\xB8\xAD\xF0\x9D\x84\x9E\xF4\x8F\xBF\xBF", {0xE9, 0x4E2D, 0x1D11E, 0x10FFFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::u32string read;
    // NextUtf8 moves pos on itself, by one byte for a malformed one.
    for (size_t pos = 0; pos < c.Bytes.size();) read += NextUtf8(c.Bytes, pos);
    EXPECT_EQ(read, c.Chars);
    EXPECT_EQ(Utf8CharCount(c.Bytes), c.Chars.size());
    // Validity is derived from the expected characters, so a row with a correctly encoded U+FFFD
    // would be taken for malformed.
    const bool wellFormed = c.Chars.find(R) == std::u32string::npos;
    EXPECT_EQ(IsValidUtf8(c.Bytes), wellFormed);
    std::string clean;
    for (char32_t ch : c.Chars) AppendUtf8(clean, ch);
    EXPECT_EQ(CleanUtf8(c.Bytes), clean);
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(c.Bytes).data(), Utf8ToUtf16(c.Bytes).size()), clean);
    if (!wellFormed) {
      // C0 AF and E0 80 AF would both decode to 0x2F if overlong forms were accepted. No malformed
      // row holds a real slash, so one found here could come only from such decoding.
      EXPECT_EQ(Utf8ToAnsi(c.Bytes).find('/'), std::string::npos);  // no overlong '/' gets through
    }
  }
}

}  // namespace
}  // namespace kw
