/*
 * Converts small rich text documents with RtfToText and compares the plain UTF-8 text. One table
 * covers the supported control words and code pages, a second test feeds broken documents, and the
 * last one checks calls that keep the parser.
 */
#include "online/RtfParser.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

struct RtfCase {
  const char* Name;
  std::string Rtf;
  std::string Text;
};

TEST(RtfParser, ConvertsRichTextToPlainText) {
  const RtfCase cases[] = {
      {"not rich text", "Hello", ""},
      {"leading blanks trimmed", "  \r\n{\\rtf1 Hi}", "Hi"},
      {"one final paragraph dropped", "{\\rtf1 Line\\par}", "Line"},
      {"two final paragraphs leave one", "{\\rtf1 Line\\par\\par}", "Line\r\n"},
      {"paragraph and line break", "{\\rtf1 a\\par b\\line c}", "a\r\nb\r\nc"},
      {"tab is four blanks", "{\\rtf1 a\\tab b}", "a    b"},
      {"control symbols", "{\\rtf1 \\{x\\}\\\\}", "{x}\\"},
      {"special characters", "{\\rtf1 \\emdash\\endash\\lquote\\rquote\\ldblquote\\rdblquote\\bullet}",
       "\u2014\u2013\u2018\u2019\u201C\u201D\u2022"},
      {"hex escape in 1252", "{\\rtf1\\ansi caf\\'e9}", "caf\u00e9"},
      {"upper-case hex is plain text", "{\\rtf1 x\\'E9y}", "xE9y"},
      {"unicode escape with fallback", "{\\rtf1 \\u233?}", "\u00e9?"},
      {"negative unicode escape", "{\\rtf1 \\u-3913?}", "\uf0b7?"},
      {"ignorable destination", "{\\rtf1 a{\\*\\generator Writer;}b}", "ab"},
      {"tables produce no text",
       "{\\rtf1{\\colortbl;\\red0\\green0\\blue0;}{\\stylesheet{\\s0 Normal;}}{\\listtable{x}}T}", "T"},
      {"CR and LF in the source are dropped", "{\\rtf1 a\r\nb}", "ab"},
      {"blank after a group mark skipped", "{\\rtf1 {\\b bold} x}", "boldx"},
      {"code page of the document", "{\\rtf1\\ansi\\ansicpg1251 \\'c0}", "\u0410"},
      {"code page of the current font",
       "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset204 Cyr;}}\\f1 \\'c0\\f0 \\'c0}",
       "\u0410\u00c0"},
      {"two-byte character over two escapes",
       "{\\rtf1{\\fonttbl{\\f0\\fcharset128 Gothic;}}\\f0 \\'82\\'a0}", "\u3042"},
      {"symbol font", "{\\rtf1{\\fonttbl{\\f0\\fcharset2 Symbol;}}\\f0 \\'b7}", "\uf0b7"},
      {"binary data skipped", "{\\rtf1 a\\bin3 xyzb}", "ab"},
  };
  for (const RtfCase& c : cases) EXPECT_EQ(RtfToText(c.Rtf), c.Text) << c.Name;
}

TEST(RtfParser, MalformedInputGivesTextNeverACrash) {
  const char* cases[] = {
      "{\\rtf1 unbalanced {{{ groups",
      "{\\rtf1 closing }}}}} too many",
      "{\\rtf1 truncated \\par",
      "{\\rtf1 truncated word \\",
      "{\\rtf1 \\'",
      "{\\rtf1 \\'e",
      "{\\rtf1 \\u",
      "{\\rtf1 \\u-",
      "{\\rtf1 \\bin-5 back}",
      "{\\rtf1 \\bin99999999999 far}",
      "{\\rtf1 {\\fonttbl{\\f",
      "{\\rtf1 {\\*",
      "{\\rtf1\\ansicpg \\f99 \\'41}",
  };
  for (const char* c : cases) {
    std::string out = RtfToText(c);
    // The inputs are all short, so a longer output would mean that a bad count or an unclosed
    // group made the parser run on.
    EXPECT_LE(out.size(), 64u) << c;
  }
  // A negative \bin length skips nothing, so the text after it stays.
  EXPECT_EQ(RtfToText("{\\rtf1 \\bin-5 back}"), "back");
  // A hex escape cut off after one digit gives that digit's value, here 14.
  EXPECT_EQ(RtfToText("{\\rtf1 \\'e"), "\x0e");
}

TEST(RtfParser, KeptParserServesLaterCalls) {
  EXPECT_EQ(RtfToText("{\\rtf1 one}", true), "one");
  // The second call returns its own text alone, with nothing left from the parser kept by the
  // first.
  EXPECT_EQ(RtfToText("{\\rtf1 two}", false), "two");
}

}  // namespace
}  // namespace kw
