// Text conversions at the boundary of the file formats: the system "ANSI" code page
// (Windows-1252 here) and UTF-16 little-endian, to and from the program's UTF-8 texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kw {

// Windows-1252 bytes to UTF-8. The five bytes the code page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the control characters of the same number, as the system does.
std::string AnsiToUtf8(const std::string& text);
std::string AnsiToUtf8(const char* text, size_t length);
// UTF-8 to Windows-1252; characters the code page lacks become '?', and so does each
// malformed UTF-8 byte.
std::string Utf8ToAnsi(const std::string& text);

// UTF-16 code units (host order) to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const char16_t* text, size_t length);
std::u16string Utf8ToUtf16(const std::string& text);
// UTF-16LE bytes to UTF-8, reading up to the first zero code unit or the end of the bytes
// (an odd last byte is ignored).
std::string Utf16LEBytesToUtf8(const uint8_t* data, size_t byteCount);

// Whether the bytes are well-formed UTF-8 (files without a byte-order mark are taken as UTF-8
// when they are, else as Windows-1252).
bool IsValidUtf8(const std::string& text);
// The bytes as UTF-8: kept when they are UTF-8, else converted from Windows-1252.
std::string Utf8OrAnsiToUtf8(const std::string& text);

// The text with each malformed UTF-8 byte replaced by U+FFFD.
std::string CleanUtf8(std::string_view text);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t codePoint);
// Decodes the code point at text[pos] and moves pos past it; a malformed byte gives U+FFFD
// and moves one byte (platform/Utf8.h).
char32_t NextUtf8(const std::string& text, size_t& pos);

// At most maxBytes of the text, cut before a UTF-8 character that would not fit whole.
std::string CutUtf8(std::string_view text, size_t maxBytes);

}  // namespace kw
