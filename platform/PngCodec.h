// PNG through libpng: decoding from memory and encoding to memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kw {

struct TPngPicture {
  int Width = 0;
  int Height = 0;
  int BitDepth = 0;   // as stored in the file
  int ColorType = 0;  // as stored in the file: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  bool HasPhysicalSize = false;
  uint32_t PixelsPerMetreX = 0;  // from the physical-dimensions chunk, unit metre
  uint32_t PixelsPerMetreY = 0;
  bool Alpha = false;            // Pixels hold RGBA rows, else RGB rows
  std::vector<uint8_t> Pixels;   // 8 bits per channel, top row first, no padding
};

// 8-bit RGBA files decode as RGBA; every other kind is expanded to 8-bit RGB with any
// transparency dropped. False for malformed or cut data, a picture above maxPixels, and
// image data too short for the pixels it states (checked before any allocation).
bool PngDecode(const uint8_t* data, size_t size, TPngPicture& picture, size_t maxPixels);
// Encodes picture.Pixels (RGB or RGBA by picture.Alpha) at a zlib level of 0..9, with the
// physical size when HasPhysicalSize is set.
bool PngEncode(const TPngPicture& picture, int compressionLevel, std::vector<uint8_t>& out);

}  // namespace kw
