// Stand-ins, see WAVSamplePending.h. The two TWAVSample members at the end belong to the
// sample-editing and sample-processing code; until it lands they leave the frames unchanged,
// as the editing code does when it cannot map the frames.
#include "audio/WAVSamplePending.h"

#include <cstdint>

#include "audio/WAVSample.h"

namespace kw::pending {

namespace {

// Code points of Windows-1252 bytes 0x80..0x9F (0 where the code page has none).
const char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::string AnsiToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    uint32_t cp = c;
    if (c >= 0x80 && c < 0xA0) cp = kCp1252High[c - 0x80] ? kCp1252High[c - 0x80] : c;
    AppendUtf8(out, cp);
  }
  return out;
}

std::string Utf8ToAnsi(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    uint32_t cp;
    size_t n;
    if (c < 0x80) { cp = c; n = 1; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; n = 2; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; n = 3; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; n = 4; }
    else { out.push_back('?'); ++i; continue; }
    if (i + n > text.size()) { out.push_back('?'); break; }
    bool valid = true;
    for (size_t k = 1; k < n; ++k) {
      unsigned char d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    i += valid ? n : 1;
    char mapped = '?';
    if (valid) {
      if (cp < 0x80 || (cp >= 0xA0 && cp < 0x100)) mapped = static_cast<char>(cp);
      else if (cp >= 0x80 && cp < 0xA0 && !kCp1252High[cp - 0x80]) mapped = static_cast<char>(cp);
      else
        for (int k = 0; k < 32; ++k)
          if (kCp1252High[k] == cp) mapped = static_cast<char>(0x80 + k);
    }
    out.push_back(mapped);
  }
  return out;
}


}  // namespace kw::pending

namespace kw {

bool TWAVSample::Resample(int quality, double ratio) { return false; }

int32_t TWAVSample::FindNearestZeroCrossing(int32_t frame) { return ClampFrame(frame); }

}  // namespace kw
