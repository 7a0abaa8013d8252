#include "platform/JpegCodec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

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

}  // namespace

bool JpegDecode(const uint8_t* data, size_t size, int& width, int& height, std::vector<uint8_t>& rgb,
                size_t maxPixels) {
  if (data == nullptr || size == 0) return false;
  jpeg_decompress_struct info;
  TJpegError error;
  info.err = jpeg_std_error(&error.Manager);
  error.Manager.error_exit = OnJpegError;
  error.Manager.emit_message = OnJpegMessage;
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
  rgb.assign(rowBytes * info.output_height, 0);  // before any row is read, so no jump skips it
  while (info.output_scanline < info.output_height) {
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
