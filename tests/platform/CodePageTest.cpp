#include "platform/CodePage.h"

#include <gtest/gtest.h>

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
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(Utf16ToUtf8(units.data(), units.size()), clef);
  const char16_t lone[] = {0xD800, u'a'};
  EXPECT_EQ(Utf16ToUtf8(lone, 2), "\xEF\xBF\xBD" "a");
  const uint8_t le[] = {'h', 0, 'i', 0, 0, 0, 'x', 0};
  EXPECT_EQ(Utf16LEBytesToUtf8(le, sizeof(le)), "hi");
  EXPECT_EQ(Utf16LEBytesToUtf8(le, 3), "h");  // an odd last byte is ignored
}

}  // namespace
}  // namespace kw
