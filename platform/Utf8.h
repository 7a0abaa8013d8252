// The one rule by which the program reads UTF-8 text: a well-formed sequence (shortest form,
// no surrogate, at most U+10FFFF) gives its code point; any other byte gives one U+FFFD and
// reading goes on at the next byte. Header-only, so the glyph cache library reads text
// exactly as the program counts it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kw {

constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the code point at text[pos] (pos < length) and moves pos past it. valid, when
// given, tells whether the bytes were a well-formed sequence.
inline char32_t DecodeUtf8(const char* text, size_t length, size_t& pos, bool* valid = nullptr) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  const unsigned char lead = s[pos];
  if (valid) *valid = true;
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  size_t extra = 0;
  char32_t cp = 0, least = 0;
  if ((lead & 0xE0) == 0xC0) extra = 1, cp = lead & 0x1F, least = 0x80;
  else if ((lead & 0xF0) == 0xE0) extra = 2, cp = lead & 0x0F, least = 0x800;
  else if ((lead & 0xF8) == 0xF0) extra = 3, cp = lead & 0x07, least = 0x10000;
  bool ok = extra > 0 && length - pos > extra;
  for (size_t k = 1; ok && k <= extra; ++k) {
    const unsigned char c = s[pos + k];
    if ((c & 0xC0) != 0x80) ok = false;
    else cp = (cp << 6) | (c & 0x3F);
  }
  ok = ok && cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
  if (!ok) {
    if (valid) *valid = false;
    ++pos;
    return kReplacementChar;
  }
  pos += extra + 1;
  return cp;
}

inline char32_t DecodeUtf8(std::string_view text, size_t& pos, bool* valid = nullptr) {
  return DecodeUtf8(text.data(), text.size(), pos, valid);
}

// The number of code points DecodeUtf8 reads from the text.
inline size_t Utf8CharCount(std::string_view text) {
  size_t n = 0;
  for (size_t pos = 0; pos < text.size(); ++n) DecodeUtf8(text, pos);
  return n;
}

}  // namespace kw
