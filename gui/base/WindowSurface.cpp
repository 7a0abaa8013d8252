/*
 * Wraps a window's own pixel buffer in a bitmap, using the address, size and stride the platform
 * reports for it.
 */
#include "gui/base/WindowSurface.h"

#include "platform/WinPaint.h"

namespace kw {

bool WrapWindowSurface(TDIB& bitmap, HWND wnd) {
  uint32_t* pixels = nullptr;
  int32_t width = 0, height = 0, stride = 0;
  if (!GetWindowSurface(wnd, pixels, width, height, stride)) return false;
  return bitmap.WrapPixels(reinterpret_cast<uint8_t*>(pixels), width, height, stride);
}

}  // namespace kw
