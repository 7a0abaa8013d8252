/*
 * Checks that a bitmap can be laid over a top-level window's own pixel buffer, so drawing needs no
 * copy and shows on the screen once the change is reported, while a child window is refused.
 */
#include "gui/base/WindowSurface.h"

#include <gtest/gtest.h>

#include "platform/WinHeadless.h"
#include "platform/WinPaint.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

class WindowSurface : public test::TWinFixture {};

TEST_F(WindowSurface, ABitmapPaintsStraightIntoTheWindowsBuffer) {
  const HWND wnd = Make(WS_POPUP | WS_VISIBLE | WS_BORDER, 0, {300, 200, 340, 230});
  Pump();
  TDIB dib;
  ASSERT_TRUE(WrapWindowSurface(dib, wnd));
  EXPECT_EQ(dib.GetWidth(), 40) << "the whole window, its frame band included";
  EXPECT_EQ(dib.BitCount(), 32);
  // Stays one pixel inside the 40 x 30 window to spare its border.
  dib.FillRect({1, 1, 39, 29}, 0xFF336699, 256);
  SurfaceChanged(wnd, {1, 1, 39, 29});
  EXPECT_EQ(headless::ScreenPixel(310, 210), 0xFF336699u);
  uint32_t* pixels = nullptr;
  int32_t w = 0, h = 0, stride = 0;
  ASSERT_TRUE(GetWindowSurface(wnd, pixels, w, h, stride));
  EXPECT_EQ(reinterpret_cast<uint8_t*>(pixels), dib.GetPixels()) << "no copy";
  const HWND child = Make(WS_CHILD | WS_VISIBLE, 0, {0, 0, 5, 5}, wnd);
  EXPECT_FALSE(WrapWindowSurface(dib, child));
  // Rows of 41 * 4 = 164 bytes do not fit a width of 40, which needs 160.
  EXPECT_FALSE(dib.WrapPixels(reinterpret_cast<uint8_t*>(pixels), 40, 30, 41 * 4));
}

}  // namespace
}  // namespace kw
