/*
 * Turns the bytes of a numbered code page into UTF-16 by one of three routes. Page 42 is plain
 * arithmetic, a page that ConverterName knows goes through a single iconv run, and the rest, along
 * with input iconv rejects, is read as Windows-1252 by way of UTF-8. Each call opens and closes
 * its own converter, so calls share no state.
 */
#include "platform/CodePageConverter.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

#include "platform/CodePage.h"

namespace kw {

namespace {

// The system converter's name of a Windows code page; null when there is none.
const char* ConverterName(int32_t codePage) {
  switch (codePage) {
    case 437: return "CP437";
    case 850: return "CP850";
    case 874: return "CP874";
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    case 1361: return "JOHAB";
    case 10000: return "MACINTOSH";
    case 10007: return "MAC-CYRILLIC";
    case 10029: return "MAC-CENTRALEUROPE";
    // Page 0 and 1252 itself end up here too; null sends them to From1252.
    default: return nullptr;
  }
}

std::u16string From1252(const std::string& bytes) { return Utf8ToUtf16(AnsiToUtf8(bytes)); }

}  // namespace

std::u16string CodePageToUtf16(int32_t codePage, const std::string& bytes) {
  if (codePage == 42) {
    std::u16string out;
    // Byte 0x41 becomes U+F041. The unsigned loop variable keeps bytes from 0x80 up from being
    // subtracted instead of added.
    for (unsigned char b : bytes) out += static_cast<char16_t>(0xF000 + b);
    return out;
  }
  const char* name = ConverterName(codePage);
  if (!name || bytes.empty()) return From1252(bytes);
  // Naming the byte order keeps iconv from writing a byte-order mark and fixes the low-byte-first
  // layout that the loop below reassembles.
  iconv_t cd = iconv_open("UTF-16LE", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return From1252(bytes);
  std::vector<char> in(bytes.begin(), bytes.end());
  // Room for two UTF-16 units per input byte, plus a few spare bytes.
  std::vector<char> out(bytes.size() * 4 + 8);
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) && errno != E2BIG) {
    // A byte sequence the code page does not define: the whole run as Windows-1252.
    if (inLeft != 0) return From1252(bytes);
  }
  std::u16string result;
  const size_t produced = out.size() - outLeft;
  for (size_t i = 0; i + 1 < produced; i += 2)
    result += static_cast<char16_t>(static_cast<unsigned char>(out[i]) |
                                    (static_cast<unsigned char>(out[i + 1]) << 8));
  return result;
}

}  // namespace kw
