// JPEG through libjpeg: decoding to and encoding from rows of 8-bit RGB, in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kw {

// False for malformed data or a picture above maxPixels.
bool JpegDecode(const uint8_t* data, size_t size, int& width, int& height, std::vector<uint8_t>& rgb,
                size_t maxPixels);
// Quality 1..100.
bool JpegEncode(const uint8_t* rgb, int width, int height, int quality, std::vector<uint8_t>& out);

}  // namespace kw
