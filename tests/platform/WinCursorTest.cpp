/*
 * Runs the cursor and screen functions on the headless platform, where warps are recorded and the
 * monitor layout can be replaced. The cursor tests cover the show counter, clipping, image handles
 * and the numbered cursor table; the screen test installs two monitors and checks that lookups,
 * metrics and density agree with them.
 */
#include "platform/WinCursor.h"

#include <gtest/gtest.h>

#include "platform/WinHeadless.h"
#include "platform/WinScreen.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

class WinCursor : public test::TWinFixture {};

TEST_F(WinCursor, ShowCounterClipAndWarpsAreReported) {
  // ShowCursor returns the counter after changing it, so subtracting 1 gives the value before the
  // call. The calls below end at start again.
  const int32_t start = ShowCursor(true) - 1;
  EXPECT_EQ(ShowCursor(false), start);
  EXPECT_EQ(ShowCursor(false), start - 1);
  EXPECT_EQ(headless::Cursor().ShowCount, start - 1);
  EXPECT_EQ(ShowCursor(true), start);
  headless::ResetCursorWarps();
  const TRect clip{100, 100, 200, 200};
  ClipCursor(&clip);
  // The clip's right edge is exclusive, so x 500 becomes 199, while y 150 is already inside. The
  // warp is recorded with the clipped position.
  SetCursorPos(500, 150);
  TPoint p;
  GetCursorPos(p);
  EXPECT_EQ(p, (TPoint{199, 150}));
  TRect got;
  GetClipCursor(got);
  EXPECT_EQ(got, clip);
  ClipCursor(nullptr);
  GetClipCursor(got);
  EXPECT_EQ(got, (TRect{0, 0, 1920, 1080}));
  SetCursorPos(10, 20);
  EXPECT_EQ(headless::Cursor().Warps, (std::vector<TPoint>{{199, 150}, {10, 20}}));
}

TEST_F(WinCursor, TheTableTakesTheToolkitNumbersAndImagesKeepTheirHotSpot) {
  std::vector<uint32_t> argb(32 * 32, 0xFF112233);
  // The hot spot's y of 40 lies outside a 32-pixel image and is brought back to the last row, 31.
  const HCURSOR c = CreateCursorARGB(32, 32, argb.data(), 5, 40);
  ASSERT_NE(c, 0u);
  TCursorImage image;
  ASSERT_TRUE(GetCursorImage(c, image));
  EXPECT_EQ(image.HotX, 5);
  EXPECT_EQ(image.HotY, 31) << "kept inside the image";
  EXPECT_EQ(image.Pixels[100], 0xFF112233u);
  // The samples sit at the ends of the accepted ranges: -22 to 0, 5 to 26, 100 to 103, 200 to 213
  // and 234 to 253. The next line tries the numbers just outside them.
  for (int32_t n : {-22, -1, 0, 5, 26, 100, 103, 200, 213, 234, 253}) EXPECT_TRUE(IsScreenCursorNumber(n)) << n;
  for (int32_t n : {-23, 1, 4, 27, 99, 104, 199, 214, 233, 254}) EXPECT_FALSE(SetScreenCursor(n, c)) << n;
  EXPECT_EQ(GetScreenCursor(-4), LoadCursor(0, IDC_IBEAM)) << "an empty entry shows its standard shape";
  EXPECT_EQ(GetScreenCursor(-1), 0u) << "the hidden cursor";
  EXPECT_TRUE(SetScreenCursor(205, c));
  EXPECT_EQ(GetScreenCursor(205), c);
  // Storing 0 clears the entry, so 205 shows the arrow again instead of no cursor.
  EXPECT_TRUE(SetScreenCursor(205, 0));
  EXPECT_EQ(GetScreenCursor(205), LoadCursor(0, IDC_ARROW));
  const HCURSOR before = GetCursor();
  EXPECT_EQ(SetCursor(c), before);
  EXPECT_EQ(GetCursor(), c);
  // The earlier cursor is put back first, so that c is no longer the current one when it is
  // destroyed.
  SetCursor(before);
  EXPECT_FALSE(DestroyCursor(LoadCursor(0, IDC_ARROW))) << "shared";
  EXPECT_TRUE(DestroyCursor(c));
}

TEST_F(WinCursor, TheScreenAnswersMonitorsWorkAreasDensityAndMetrics) {
  TScreenConfig c = GetScreenConfig();
  TScreenMonitor left, right;
  // The left monitor lies at negative x, as the primary one has its corner at 0, 0. It comes first
  // in the list, so code that took the first entry for the primary would fail below.
  left.Bounds = {-1280, 0, 0, 1024};
  left.Work = left.Bounds;
  left.DpiX = left.DpiY = 96;
  left.RefreshHz = 75;
  right.Bounds = {0, 0, 2560, 1440};
  right.Work = {0, 30, 2560, 1440};
  right.DpiX = right.DpiY = 144;
  right.RefreshHz = 144;
  right.Primary = true;
  c.Monitors = {left, right};
  c.Density = 144;
  headless::SetScreen(c);
  const HMONITOR mr = MonitorFromPoint({10, 10}, MONITOR_DEFAULTTONULL);
  const HMONITOR ml = MonitorFromPoint({-10, 10}, MONITOR_DEFAULTTONULL);
  EXPECT_NE(mr, ml);
  EXPECT_EQ(MonitorFromPoint({-5000, 5}, MONITOR_DEFAULTTONULL), 0u);
  EXPECT_EQ(MonitorFromPoint({-5000, 5}, MONITOR_DEFAULTTONEAREST), ml);
  EXPECT_EQ(MonitorFromPoint({-5000, 5}, MONITOR_DEFAULTTOPRIMARY), mr);
  TMonitorInfo info;
  ASSERT_TRUE(GetMonitorInfo(mr, info));
  EXPECT_EQ(info.Work, (TRect{0, 30, 2560, 1440}));
  EXPECT_EQ(info.Flags, uint32_t(MONITORINFOF_PRIMARY));
  uint32_t dx = 0, dy = 0;
  ASSERT_TRUE(GetMonitorDpi(mr, dx, dy));
  EXPECT_EQ(dx, 144u);
  EXPECT_EQ(GetDisplayRefreshRate(), 144);
  EXPECT_EQ(GetMonitorRefreshRate(ml), 75);
  EXPECT_EQ(GetScreenDensity(), 144);
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
  EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), -1280);
  // The virtual screen runs from -1280 to 2560, which is 3840 wide; SM_CXSCREEN covers the primary
  // monitor alone.
  EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 3840);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 2560);
  EXPECT_EQ(GetSystemMetrics(SM_CXDRAG), 4);
  EXPECT_EQ(GetPrimaryWorkArea(), (TRect{0, 30, 2560, 1440}));
  // The rectangle has 100 columns on the left monitor and 1000 on the right, so the larger overlap
  // decides, not its left corner.
  EXPECT_EQ(MonitorFromRect({-100, 0, 1000, 10}, MONITOR_DEFAULTTONULL), mr);
}

}  // namespace
}  // namespace kw
