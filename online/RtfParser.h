// Rich text to plain text: formatting is dropped, paragraphs and line breaks become CR LF,
// special-character words become their characters, hexadecimal escapes are decoded through
// the code page of the document or of the current font, and Unicode escapes give their
// character. Malformed input gives whatever text could be read, never an error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

struct TRtfFont {
  int32_t Number = 0;
  int32_t Charset = 0;
};

// Not thread-safe: one parser serves the calls of one thread at a time.
class TRtfParser {
 public:
  TRtfParser() { Reset(); }

  // The plain text (UTF-8) of a rich text (UTF-8); empty when it does not begin with "{\rtf".
  std::string Convert(const std::string& text);

  // Token kinds of ReadControl.
  enum TTokenKind : int32_t {
    tkNone = 0, tkWord = 1, tkHex = 2, tkUnicode = 3, tkPar = 4, tkTab = 5, tkLine = 6,
    tkSymbol = 7, tkAnsiCodePage = 8, tkPcCodePage = 9, tkPca850CodePage = 10,
    tkMacCodePage = 11, tkFontTable = 12, tkFontSelect = 13, tkFontCharset = 14, tkPlain = 15,
  };

  // The code page of a font character set (charset 0: the document's).
  int32_t CharsetCodePage(int32_t charset) const;

  int32_t DocumentCodePage = 1252;
  int32_t CodePage = 1252;
  int32_t FontIndex = -1;  // into Fonts; -1 none
  std::vector<TRtfFont> Fonts;

 private:
  void Reset();
  // One token at Pos of text; its text in tokenText.
  TTokenKind ReadControl(const std::u16string& text, size_t& pos, std::u16string& tokenText);
  // Reads up to the brace that closes the current group (consumed); nested groups are kept
  // with their braces.
  static std::u16string SkipGroup(const std::u16string& text, size_t& pos);
  void ReadControls();
  void DecodePendingHex();
  void ReadFontTable(const std::u16string& table);

  std::u16string Input;
  std::u16string Output;
  size_t Pos = 0;  // 0-based here
  std::string PendingHex;
};

// Converts with a parser shared by the callers; it is freed after the call unless kept.
std::string RtfToText(const std::string& text, bool keepParser = false);

}  // namespace kw
