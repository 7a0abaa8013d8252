#include "platform/PngCodec.h"

#include <png.h>

#include <cstring>
#include <new>

namespace kw {

namespace {

// libpng reports fatal errors by jumping back to the set-up point in the calling function;
// nothing between holds a C++ object with a destructor.
void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

struct TReadSource {
  const uint8_t* Data;
  size_t Size;
  size_t Pos;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  TReadSource* src = static_cast<TReadSource*>(png_get_io_ptr(png));
  if (count > src->Size - src->Pos) png_error(png, "read past end");
  std::memcpy(out, src->Data + src->Pos, count);
  src->Pos += count;
}

void WriteToVector(png_structp png, png_bytep data, png_size_t count) {
  std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  bool failed = false;
  try {
    out->insert(out->end(), data, data + count);
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  if (failed) png_error(png, "out of memory");
}

void FlushNothing(png_structp) {}

uint32_t BigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Deflate turns at most 1032 bytes into one: the image data of a file can hold no more.
constexpr uint64_t kMaxInflateRatio = 1032;
// Ancillary chunks (texts, profiles) get at most this much memory from the decoder.
constexpr size_t kMaxAncillaryChunkBytes = size_t(8) << 20;

// Walks the chunks before the decoder sees them: every chunk lies within the data (a length
// longer than the bytes left, or data that ends before IEND, is refused), IHDR comes first,
// the stated picture is at most maxPixels, and the image data chunks are long enough to
// inflate to the stated pixels. So nothing the file merely claims is ever allocated.
bool PlausiblePng(const uint8_t* data, size_t size, size_t maxPixels) {
  size_t pos = 8;
  uint64_t pixelBytes = 0, imageDataBytes = 0;
  bool header = false;
  while (size - pos >= 12) {
    const uint64_t length = BigEndian32(data + pos);
    const uint8_t* type = data + pos + 4;
    if (length > size - pos - 12) return false;
    if (!header) {
      if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) return false;
      const uint64_t width = BigEndian32(data + pos + 8), height = BigEndian32(data + pos + 12);
      const int depth = data[pos + 16], colourType = data[pos + 17];
      const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
      if (width == 0 || height == 0 || width * height > maxPixels) return false;
      pixelBytes = (width * height * uint64_t(channels) * uint64_t(depth)) / 8;
      header = true;
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      imageDataBytes += length;
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      return pixelBytes <= imageDataBytes * kMaxInflateRatio;
    }
    pos += 12 + size_t(length);
  }
  return false;  // cut short before IEND
}

}  // namespace

bool PngDecode(const uint8_t* data, size_t size, TPngPicture& picture, size_t maxPixels) {
  if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
  if (!PlausiblePng(data, size, maxPixels)) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  TReadSource source{data, size, 0};
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    png_free(png, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, ReadFromMemory);
  png_set_chunk_malloc_max(png, kMaxAncillaryChunkBytes);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
  if (width == 0 || height == 0 || size_t(width) * height > maxPixels) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  const bool alpha = bitDepth == 8 && colorType == PNG_COLOR_TYPE_RGBA;
  if (!alpha) {
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t channels = alpha ? 4 : 3;
  const size_t rowBytes = size_t(width) * channels;
  if (png_get_rowbytes(png, info) != rowBytes) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  picture.Pixels.assign(rowBytes * height, 0);  // sized before the rows are read
  rows = static_cast<png_bytep*>(png_malloc(png, sizeof(png_bytep) * height));
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = picture.Pixels.data() + rowBytes * y;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  png_uint_32 resX = 0, resY = 0;
  int unit = 0;
  picture.HasPhysicalSize = png_get_pHYs(png, info, &resX, &resY, &unit) != 0 && unit == PNG_RESOLUTION_METER;
  picture.PixelsPerMetreX = picture.HasPhysicalSize ? resX : 0;
  picture.PixelsPerMetreY = picture.HasPhysicalSize ? resY : 0;
  picture.Width = int(width);
  picture.Height = int(height);
  picture.BitDepth = bitDepth;
  picture.ColorType = colorType;
  picture.Alpha = alpha;
  png_free(png, rows);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool PngEncode(const TPngPicture& picture, int compressionLevel, std::vector<uint8_t>& out) {
  const size_t channels = picture.Alpha ? 4 : 3;
  if (picture.Width <= 0 || picture.Height <= 0 ||
      picture.Pixels.size() < size_t(picture.Width) * picture.Height * channels)
    return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  out.clear();
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, WriteToVector, FlushNothing);
  png_set_compression_level(png, compressionLevel < 0 ? 0 : compressionLevel > 9 ? 9 : compressionLevel);
  png_set_IHDR(png, info, png_uint_32(picture.Width), png_uint_32(picture.Height), 8,
               picture.Alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (picture.HasPhysicalSize)
    png_set_pHYs(png, info, picture.PixelsPerMetreX, picture.PixelsPerMetreY, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  const size_t rowBytes = size_t(picture.Width) * channels;
  for (int y = 0; y < picture.Height; ++y)
    png_write_row(png, const_cast<png_bytep>(picture.Pixels.data() + rowBytes * size_t(y)));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace kw
