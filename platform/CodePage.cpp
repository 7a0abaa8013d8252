/*
 * Converts text between UTF-8, Windows-1252 and UTF-16 with single code points as the common step.
 * UTF-8 is read through DecodeUtf8 and written through AppendUtf8, while kHigh1252 serves both
 * directions, indexed when reading bytes and searched when producing them. The functions share no
 * changing state. In conversions, input that cannot be represented gets a substitute character and
 * the work goes on.
 */
#include "platform/CodePage.h"

#include "platform/Utf8.h"

namespace kw {

namespace {

// Code points of bytes 0x80..0x9F; 0 where the code page defines none (the byte then stands
// for the control character of its own number).
const char16_t kHigh1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char AnsiOf(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  // Control characters 0x80 to 0x9F survive only where the code page leaves the byte undefined:
  // U+0081 gives byte 0x81, but U+0080 gives '?' because byte 0x80 already means U+20AC.
  if (cp < 0xA0) return kHigh1252[cp - 0x80] ? '?' : static_cast<char>(cp);
  // Here cp is above 0xFF, so the zero entries for undefined bytes cannot match. U+20AC is found
  // at index 0 and gives 0x80.
  for (int k = 0; k < 32; ++k)
    if (kHigh1252[k] == cp) return static_cast<char>(0x80 + k);
  return '?';
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  // Surrogates and values past the Unicode range have no UTF-8 form, so they are replaced here and
  // callers may pass them unchecked.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char32_t NextUtf8(const std::string& text, size_t& pos) { return DecodeUtf8(text, pos); }

std::string AnsiToUtf8(const char* text, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t cp = c;
    if (c >= 0x80 && c < 0xA0 && kHigh1252[c - 0x80]) cp = kHigh1252[c - 0x80];
    AppendUtf8(out, cp);
  }
  return out;
}

std::string AnsiToUtf8(const std::string& text) { return AnsiToUtf8(text.data(), text.size()); }

std::string Utf8ToAnsi(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) out += AnsiOf(NextUtf8(text, pos));
  return out;
}

std::string Utf16ToUtf8(const char16_t* text, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    char32_t cp = text[i];
    // The bounds test comes before the look at the next unit. A surrogate without its partner goes
    // on unchanged and AppendUtf8 replaces it.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = NextUtf8(text, pos);
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      // The reverse split: 0x1F600 becomes 0xF600, whose upper bits 0x3D give 0xD83D and whose low
      // ten bits 0x200 give 0xDE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16LEBytesToUtf8(const uint8_t* data, size_t byteCount) {
  std::u16string units;
  // Written as i + 1 < byteCount because byteCount - 1 would wrap round for an empty input.
  for (size_t i = 0; i + 1 < byteCount; i += 2) {
    const char16_t u = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (u == 0) break;
    units += u;
  }
  return Utf16ToUtf8(units.data(), units.size());
}

bool IsValidUtf8(const std::string& text) {
  bool valid = true;
  for (size_t pos = 0; valid && pos < text.size();) DecodeUtf8(text, pos, &valid);
  return valid;
}

std::string CleanUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) AppendUtf8(out, DecodeUtf8(text, pos));
  return out;
}

// The choice is made for the text as a whole: one malformed byte makes every byte count as
// Windows-1252, including sequences that were good UTF-8.
std::string Utf8OrAnsiToUtf8(const std::string& text) { return IsValidUtf8(text) ? text : AnsiToUtf8(text); }


std::string CutUtf8(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  // The text is longer than maxBytes, so text[n] exists and is the first byte to be dropped. For
  // 61 C3 A9 with maxBytes 2, text[2] is a continuation byte, n falls to 1, text[1] is a lead
  // byte, and "a" remains.
  size_t n = maxBytes;
  // Step back over continuation bytes to the start of the character that was cut.
  while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
  return std::string(text.substr(0, n));
}
}  // namespace kw
