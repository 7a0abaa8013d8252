// Small helpers of the bitmap tests: filled bitmaps, raw pixel reads and BMP byte builders.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gui/base/DIB.h"
#include "gui/base/PixelOps.h"

namespace kw::dibtest {

// A bitmap of the given depth with every byte of every pixel set to `value`.
inline void FillBytes(TDIB& dib, uint8_t value) {
  for (int y = 0; y < dib.GetHeight(); ++y) std::memset(dib.GetScanLine(y), value, size_t(dib.Stride()));
}

// Byte c of pixel (x, y), in whole-bitmap coordinates.
inline int Byte(TDIB& dib, int x, int y, int c) { return dib.GetScanLine(y)[x * dib.BytesPerPixel() + c]; }

inline uint32_t Pixel32(TDIB& dib, int x, int y) {
  uint32_t v;
  std::memcpy(&v, dib.GetScanLine(y) + 4 * x, 4);
  return v;
}

inline void SetPixel32(TDIB& dib, int x, int y, uint32_t v) { std::memcpy(dib.GetScanLine(y) + 4 * x, &v, 4); }

// A 32-bit bitmap of black, transparent pixels.
struct TBlack : TDIB {
  explicit TBlack(int w = 64, int h = 64) : TDIB(w, h, 32) { FillBytes(*this, 0); }
};

// Whether every pixel of a 32-bit bitmap is still 0.
inline bool Untouched(TDIB& dib) {
  for (int y = 0; y < dib.GetHeight(); ++y)
    for (int x = 0; x < dib.GetWidth(); ++x)
      if (Pixel32(dib, x, y) != 0) return false;
  return true;
}

// The byte a black pixel gets when white is blended onto it at opacity a.
inline int Blended(int a) { return pixops::BlendByte(0, 255, a); }

inline void PutU16(std::string& s, uint16_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char(v >> 8));
}
inline void PutU32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

// A bitmap stream: file header, a 40-byte info header (or `headerSize` bytes of it padded
// with zeros), the colour table and the pixel bytes as given.
struct TBmpSpec {
  uint32_t HeaderSize = 40;
  int32_t Width = 1;
  int32_t Height = 1;
  uint16_t BitCount = 24;
  uint32_t Compression = 0;
  uint32_t ImageSize = 0;  // 0: the pixel bytes' length
  uint32_t ColorsUsed = 0;
  std::vector<uint32_t> Palette;  // 0x00RRGGBB entries
  std::string Pixels;
};

inline std::string MakeBmp(const TBmpSpec& spec) {
  std::string info;
  PutU32(info, spec.HeaderSize);
  PutU32(info, uint32_t(spec.Width));
  PutU32(info, uint32_t(spec.Height));
  PutU16(info, 1);
  PutU16(info, spec.BitCount);
  PutU32(info, spec.Compression);
  PutU32(info, spec.ImageSize ? spec.ImageSize : uint32_t(spec.Pixels.size()));
  PutU32(info, 2835);
  PutU32(info, 2835);
  PutU32(info, spec.ColorsUsed);
  PutU32(info, 0);
  while (info.size() < spec.HeaderSize) info.push_back(0);
  for (uint32_t c : spec.Palette) PutU32(info, c);
  std::string file = "BM";
  PutU32(file, uint32_t(14 + info.size() + spec.Pixels.size()));
  PutU32(file, 0);
  PutU32(file, uint32_t(14 + info.size()));
  return file + info + spec.Pixels;
}

}  // namespace kw::dibtest
