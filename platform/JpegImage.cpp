/*
 * Holds a JPEG picture as packed 8-bit RGB rows and converts it from and to compressed streams
 * through libjpeg. Loading reads the whole stream, decodes it with JpegDecode and only then
 * replaces the picture; saving runs JpegEncode over the rows and writes the finished result. Fatal
 * libjpeg errors jump back into the codec function, which cleans up and returns false, and
 * TJpegImage turns that into EInvalidGraphic.
 */
#include "platform/JpegImage.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <iterator>
#include <ostream>

#include <jpeglib.h>

namespace kw {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return; it jumps back to
// the caller's set-up point. No C++ object with a destructor lives between the two.
struct TJpegError {
  // Must stay the first member: libjpeg only knows the address of Manager, and OnJpegError casts
  // it back to the whole struct.
  jpeg_error_mgr Manager;
  jmp_buf Jump;
};

void OnJpegError(j_common_ptr info) { longjmp(reinterpret_cast<TJpegError*>(info->err)->Jump, 1); }
// Drops warnings and trace messages, which libjpeg would otherwise print to stderr.
void OnJpegMessage(j_common_ptr, int) {}

// 268,435,456 pixels, or 768 MiB as RGB. A picture of 16384 x 16384 just passes, since only larger
// counts are refused.
constexpr size_t kMaxJpegPixels = size_t(1) << 28;

}  // namespace

bool JpegDecode(const uint8_t* data, size_t size, int& width, int& height, std::vector<uint8_t>& rgb,
                size_t maxPixels) {
  if (data == nullptr || size == 0) return false;
  jpeg_decompress_struct info;
  TJpegError error;
  info.err = jpeg_std_error(&error.Manager);
  error.Manager.error_exit = OnJpegError;
  error.Manager.emit_message = OnJpegMessage;
  // Gives 0 when set up and 1 when OnJpegError jumps here, so it must precede the first libjpeg
  // call that can fail.
  if (setjmp(error.Jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // Must follow jpeg_read_header, which sets its own default. Grey files are expanded to RGB,
  // while a CMYK file has no such conversion in libjpeg and ends in the error path.
  info.out_color_space = JCS_RGB;
  // Checked from the header alone, before memory for the picture is taken.
  if (size_t(info.image_width) * info.image_height > maxPixels || info.image_width == 0 || info.image_height == 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  if (info.output_components != 3) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  const size_t rowBytes = size_t(info.output_width) * 3;
  rgb.assign(rowBytes * info.output_height, 0);  // before any row is read, so no jump skips it
  while (info.output_scanline < info.output_height) {
    // Rows are packed without padding: at 640 pixels a row is 1920 bytes, so row 2 starts at byte
    // 3840. jpeg_read_scanlines advances output_scanline, which ends the loop.
    JSAMPROW row = rgb.data() + rowBytes * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  width = int(info.output_width);
  height = int(info.output_height);
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

bool JpegEncode(const uint8_t* rgb, int width, int height, int quality, std::vector<uint8_t>& out) {
  if (width <= 0 || height <= 0) return false;
  jpeg_compress_struct info;
  TJpegError error;
  unsigned char* buffer = nullptr;
  unsigned long bufferSize = 0;
  info.err = jpeg_std_error(&error.Manager);
  error.Manager.error_exit = OnJpegError;
  error.Manager.emit_message = OnJpegMessage;
  if (setjmp(error.Jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return false;
  }
  jpeg_create_compress(&info);
  // libjpeg allocates and enlarges this buffer with malloc; it does not belong to the compressor,
  // so destroying that leaves it to be freed here.
  jpeg_mem_dest(&info, &buffer, &bufferSize);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Picks its settings from in_color_space, so it comes after that is set, and before the quality,
  // which it would reset.
  jpeg_set_defaults(&info);
  // Out-of-range qualities are clamped: 0 becomes 1 and 250 becomes 100.
  jpeg_set_quality(&info, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(rgb) + size_t(info.next_scanline) * width * 3;
    jpeg_write_scanlines(&info, &row, 1);
  }
  // Flushes the last bytes and sets the final buffer and bufferSize, so the copy has to wait for
  // it.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  out.assign(buffer, buffer + bufferSize);
  std::free(buffer);
  return true;
}

// Null empties the picture but keeps CompressionQuality. A source of another type throws before
// anything is changed.
void TJpegImage::Assign(const TGraphic* source) {
  if (source == this) return;
  if (source == nullptr) {
    fWidth = fHeight = 0;
    fRGB.clear();
    Changed();
    return;
  }
  const TJpegImage* jpeg = dynamic_cast<const TJpegImage*>(source);
  if (jpeg == nullptr) throw EInvalidGraphic("Cannot assign this picture to a JPEG image");
  fWidth = jpeg->fWidth;
  fHeight = jpeg->fHeight;
  fRGB = jpeg->fRGB;
  CompressionQuality = jpeg->CompressionQuality;
  Changed();
}

void TJpegImage::LoadFromStream(std::istream& stream) {
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  // Decodes into locals, so a failure leaves the present picture as it was. An empty stream fails
  // too.
  if (!JpegDecode(bytes.data(), bytes.size(), w, h, rgb, kMaxJpegPixels)) throw EInvalidGraphic("JPEG error");
  fWidth = w;
  fHeight = h;
  fRGB = std::move(rgb);
  Changed();
}

void TJpegImage::SaveToStream(std::ostream& stream) {
  std::vector<uint8_t> out;
  // Encoding finishes before the first byte is written, so a failure leaves the stream untouched.
  if (GetEmpty() || !JpegEncode(fRGB.data(), fWidth, fHeight, CompressionQuality, out))
    throw EInvalidGraphic("JPEG error");
  stream.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
}

// Copies the picture opaquely with its top left corner at x, y, leaving out what falls outside the
// target. With x = -3, columns 0 to 2 are skipped and column 3 lands at the left edge.
void TJpegImage::DrawTo32(uint8_t* pixels, int width, int height, int stride, int x, int y) const {
  for (int row = 0; row < fHeight; ++row) {
    const int ty = y + row;
    if (ty < 0 || ty >= height) continue;
    for (int col = 0; col < fWidth; ++col) {
      const int tx = x + col;
      if (tx < 0 || tx >= width) continue;
      const uint8_t* s = fRGB.data() + (size_t(row) * fWidth + col) * 3;
      uint8_t* d = pixels + size_t(ty) * stride + size_t(tx) * 4;
      // The target stores blue first, so red and blue change places.
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      d[3] = 255;
    }
  }
}

}  // namespace kw
