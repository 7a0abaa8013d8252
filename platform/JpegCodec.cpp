#include "platform/JpegCodec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

namespace kw {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return; it jumps back to
// the caller's set-up point. No C++ object with a destructor lives between the two.
struct TJpegError {
  jpeg_error_mgr Manager;
  jmp_buf Jump;
};

void OnJpegError(j_common_ptr info) { longjmp(reinterpret_cast<TJpegError*>(info->err)->Jump, 1); }
void OnJpegMessage(j_common_ptr, int) {}
// While decoding, data that ends early (the file, or the image data before the next marker)
// is an error: the decoder would pad the picture and go on.
void OnJpegDecodeMessage(j_common_ptr info, int level) {
  const int code = info->err->msg_code;
  if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) OnJpegError(info);
}

// The decoder's own memory (whole-image coefficient buffers of progressive files among it)
// stays below this; beyond it the decoder fails instead of allocating.
constexpr long kMaxDecoderMemory = 512L << 20;

}  // namespace

bool JpegDecode(const uint8_t* data, size_t size, int& width, int& height, std::vector<uint8_t>& rgb,
                size_t maxPixels) {
  if (data == nullptr || size == 0) return false;
  jpeg_decompress_struct info;
  TJpegError error;
  info.err = jpeg_std_error(&error.Manager);
  error.Manager.error_exit = OnJpegError;
  error.Manager.emit_message = OnJpegDecodeMessage;
  if (setjmp(error.Jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = kMaxDecoderMemory;
  jpeg_mem_src(&info, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_RGB;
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
  // The rows grow with what is decoded, so a file that states a large picture and holds
  // little is refused before the whole picture is allocated. The vector is made before the
  // first row (no jump skips its construction); its growth may throw, which ends the decode.
  rgb.clear();
  bool grown = true;
  while (grown && info.output_scanline < info.output_height) {
    const size_t needed = rowBytes * (size_t(info.output_scanline) + 1);
    if (needed > rgb.capacity()) {
      try {
        rgb.reserve(std::min(rowBytes * info.output_height, std::max(needed, 2 * rgb.capacity())));
      } catch (...) {
        grown = false;
        break;
      }
    }
    rgb.resize(needed);
    JSAMPROW row = rgb.data() + rowBytes * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  if (!grown) {
    jpeg_destroy_decompress(&info);
    return false;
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
  jpeg_mem_dest(&info, &buffer, &bufferSize);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(rgb) + size_t(info.next_scanline) * width * 3;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  out.assign(buffer, buffer + bufferSize);
  std::free(buffer);
  return true;
}

}  // namespace kw
