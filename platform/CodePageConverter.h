// Bytes of a Windows code page to UTF-16, through the system's converters. Used where a
// document names its own code page (rich text); the program's own texts use CodePage.h.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// Converts bytes of code page codePage (Windows numbering) to UTF-16 in one run, so a
// multi-byte character split over several calls' worth of input is never cut. Code page 0
// (the system default) is Windows-1252; 42 (symbol) maps byte b to U+F000 + b. A code page
// the system cannot convert from, and bytes it cannot convert, fall back to Windows-1252.
std::u16string CodePageToUtf16(int32_t codePage, const std::string& bytes);

}  // namespace kw
