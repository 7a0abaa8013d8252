/*
 * Checks what reaches the screen: how invalid areas gather into one paint, how drawing is clipped,
 * and how scrolling, layered windows and child windows change the pixels. A test invalidates part
 * of a window, lets Pump deliver WM_PAINT and then compares the log, the recorded update areas or
 * single screen pixels. Since a window's first paint covers it completely, tests that count paints
 * or areas pump once and clear their records before the step they are about.
 */
#include "platform/WinPaint.h"

#include <gtest/gtest.h>

#include <string>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/PngCodec.h"
#include "platform/WinHeadless.h"
#include "platform/WinMessages.h"
#include "platform/WinWindows.h"
#include "support/TempDir.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

class WinPaint : public test::TWinFixture {
 protected:
  // Paints the client in a colour and records the update area it was given.
  void PaintWith(HWND wnd, uint32_t colour, std::vector<TRect>* areas = nullptr) {
    // The lambda holds copies, so the vector behind the pointer has to live as long as the
    // handler. A second call for the same window replaces the handler, which is how the tests
    // change its colour.
    Handlers[wnd] = [=](uint32_t m, uintptr_t, intptr_t) -> std::optional<intptr_t> {
      if (m != WM_PAINT) return std::nullopt;
      TPaintStruct ps;
      // BeginPaint limits drawing to the update region and marks it valid. The fill below names
      // the whole client area, but only the invalid part changes.
      HDC dc = BeginPaint(wnd, ps);
      if (areas) areas->push_back(ps.Paint);
      TRect client;
      GetClientRect(wnd, client);
      FillRectDC(dc, client, colour);
      EndPaint(wnd, ps);
      return 0;
    };
  }
};

TEST_F(WinPaint, TwoInvalidationsGiveOnePaintOfTheirUnion) {
  const HWND wnd = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 200, 200});
  std::vector<TRect> areas;
  PaintWith(wnd, 0x102030, &areas);
  Pump();
  areas.clear();
  ClearLog();
  // The box around both squares runs from the smallest left and top to the largest right and
  // bottom, which gives {10, 10, 70, 80}.
  const TRect a{10, 10, 30, 30}, b{50, 60, 70, 80};
  InvalidateRect(wnd, &a, false);
  // Only this call asks for erasing, and that is enough for the combined paint to send one
  // WM_ERASEBKGND.
  InvalidateRect(wnd, &b, true);
  TRect update;
  EXPECT_TRUE(GetUpdateRect(wnd, &update, false));
  EXPECT_EQ(update, (TRect{10, 10, 70, 80}));
  Pump();
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0], (TRect{10, 10, 70, 80}));
  EXPECT_EQ(LogOf(wnd, WM_ERASEBKGND).size(), 1u);
  EXPECT_FALSE(GetUpdateRect(wnd, &update, false));
  Pump();
  EXPECT_EQ(areas.size(), 1u) << "validated: no second paint";
}

TEST_F(WinPaint, PaintIsClippedToTheUpdateRegionAndChildrenFollowClipChildren) {
  const HWND top = Make(WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, {0, 0, 100, 100});
  const HWND child = Make(WS_CHILD | WS_VISIBLE, 0, {50, 50, 100, 100}, top);
  PaintWith(top, 0x0000FF);
  PaintWith(child, 0x00FF00);
  Pump();
  EXPECT_EQ(headless::ScreenPixel(10, 10), 0xFF0000FFu);
  EXPECT_EQ(headless::ScreenPixel(60, 60), 0xFF00FF00u) << "the parent does not draw over its child";
  // Only the invalid part is drawn: change the colour and invalidate one corner.
  PaintWith(top, 0xFF0000);
  const TRect corner{0, 0, 20, 20};
  InvalidateRect(top, &corner, false);
  Pump();
  EXPECT_EQ(headless::ScreenPixel(5, 5), 0xFFFF0000u);
  // The new colour was filled over the whole client area, yet this pixel lies outside the invalid
  // corner of 20 by 20 and keeps the old one.
  EXPECT_EQ(headless::ScreenPixel(30, 30), 0xFF0000FFu);
  // With WS_CLIPCHILDREN children are not invalidated along; RDW_ALLCHILDREN includes them.
  ClearLog();
  InvalidateRect(top, nullptr, false);
  Pump();
  EXPECT_TRUE(LogOf(child, WM_PAINT).empty());
  RedrawWindow(top, nullptr, 0, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  EXPECT_EQ(LogOf(child, WM_PAINT).size(), 1u) << "painted before RedrawWindow returned";
  // Validating with children clears both.
  RedrawWindow(top, nullptr, 0, RDW_INVALIDATE | RDW_ALLCHILDREN);
  RedrawWindow(top, nullptr, 0, RDW_VALIDATE | RDW_ALLCHILDREN);
  ClearLog();
  Pump();
  EXPECT_TRUE(LogOf(top, WM_PAINT).empty());
  EXPECT_TRUE(LogOf(child, WM_PAINT).empty());
}

TEST_F(WinPaint, TheRedrawSwitchAndTheUpdateLockHoldPaintingBack) {
  const HWND wnd = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 50, 50});
  Pump();
  SendMessage(wnd, WM_SETREDRAW, 0, 0);
  InvalidateRect(wnd, nullptr, true);
  ClearLog();
  Pump();
  EXPECT_TRUE(LogOf(wnd, WM_PAINT).empty());
  SendMessage(wnd, WM_SETREDRAW, 1, 0);
  // This call asks for the paint itself, so one WM_PAINT is due whatever became of the
  // invalidation made while redrawing was off.
  RedrawWindow(wnd, nullptr, 0, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  Pump();
  EXPECT_EQ(LogOf(wnd, WM_PAINT).size(), 1u);

  const HWND other = Make(WS_POPUP | WS_VISIBLE, 0, {60, 0, 110, 50});
  EXPECT_TRUE(LockWindowUpdate(wnd));
  EXPECT_FALSE(LockWindowUpdate(other)) << "one window at a time";
  EXPECT_EQ(LockedUpdateWindow(), wnd);
  HDC dc = GetDC(wnd);
  TRect clip;
  // While the window is locked its device context has an empty visible area, so anything drawn
  // through it has no effect.
  EXPECT_EQ(GetClipBox(dc, clip), NULLREGION);
  ReleaseDC(wnd, dc);
  InvalidateRect(wnd, nullptr, false);
  ClearLog();
  Pump();
  EXPECT_TRUE(LogOf(wnd, WM_PAINT).empty());
  // Passing 0 ends the lock. No new invalidation follows, so the paint must come from the one made
  // during the lock.
  LockWindowUpdate(0);
  Pump();
  EXPECT_EQ(LogOf(wnd, WM_PAINT).size(), 1u) << "what was invalid while locked paints after";
}

TEST_F(WinPaint, ScrollWindowMovesThePixelsAndInvalidatesWhatItUncovers) {
  const HWND wnd = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 100});
  Handlers[wnd] = [=](uint32_t m, uintptr_t, intptr_t) -> std::optional<intptr_t> {
    if (m != WM_PAINT) return std::nullopt;
    TPaintStruct ps;
    HDC dc = BeginPaint(wnd, ps);
    // Each band has its own top row as its colour, so a pixel's colour tells which row it was
    // first drawn in.
    for (int y = 0; y < 100; y += 10) FillRectDC(dc, {0, y, 100, y + 10}, uint32_t(y));  // bands 0, 10, 20...
    EndPaint(wnd, ps);
    return 0;
  };
  Pump();
  Handlers.erase(wnd);
  TRect uncovered;
  // The caller owns this region. It must exist before the call, which fills it, and it is deleted
  // at the end.
  HRGN update = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(ScrollWindowEx(wnd, 0, -20, nullptr, nullptr, update, &uncovered, SW_INVALIDATE), SIMPLEREGION);
  // Moving the content up by 20 puts rows 20 to 99 at 0 to 79, and the last 20 rows are left
  // without a source.
  EXPECT_EQ(uncovered, (TRect{0, 80, 100, 100}));
  EXPECT_EQ(headless::ScreenPixel(5, 5), 0xFF000000u | 20u) << "the band from y 20 is now at the top";
  TRect invalid;
  EXPECT_TRUE(GetUpdateRect(wnd, &invalid, false));
  EXPECT_EQ(invalid, uncovered);
  DeleteRgn(update);
}

// Every pixel of a scrolled part comes from dx, dy back, down, up and sideways, and the pixels
// outside the part stay (rows move in place, so their order matters).
TEST_F(WinPaint, ScrolledPixelsComeFromTheirSourceInEveryDirection) {
  struct Case {
    int32_t dx, dy;
  };
  // Source and target overlap in all these cases, so a copy that ran in the wrong direction would
  // read pixels it had already overwritten.
  for (const Case c : {Case{0, 7}, Case{0, -7}, Case{5, 0}, Case{-5, 0}, Case{3, -4}, Case{-6, 9}}) {
    SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
    const HWND wnd = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 60, 60});
    Handlers[wnd] = [=](uint32_t m, uintptr_t, intptr_t) -> std::optional<intptr_t> {
      if (m != WM_PAINT) return std::nullopt;
      TPaintStruct ps;
      HDC dc = BeginPaint(wnd, ps);
      // The colour x + 256 * y is different for every pixel because x stays below 60, so each
      // colour names the place it came from.
      for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) FillRectDC(dc, {x, y, x + 1, y + 1}, uint32_t(x + 256 * y));
      EndPaint(wnd, ps);
      return 0;
    };
    Pump();
    Handlers.erase(wnd);
    const TRect part{10, 10, 50, 50};
    // The same rectangle serves as the part to move and as the clip. Without flags nothing is
    // invalidated, so the uncovered strip is not repainted before the comparison.
    ScrollWindowEx(wnd, c.dx, c.dy, &part, &part, 0, nullptr, 0);
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 60; ++x) {
        const bool inside = x >= part.Left && x < part.Right && y >= part.Top && y < part.Bottom;
        // A pixel's source is its position minus the offset. With offset (3, -4), the pixel at
        // (20, 20) has to hold the colour of (17, 24), which is 17 + 256 * 24 = 6161.
        const int sx = x - c.dx, sy = y - c.dy;
        const bool moved = inside && sx >= part.Left && sx < part.Right && sy >= part.Top && sy < part.Bottom;
        if (inside && !moved) continue;  // uncovered: painted again later
        const uint32_t want = 0xFF000000u | uint32_t(moved ? sx + 256 * sy : x + 256 * y);
        ASSERT_EQ(headless::ScreenPixel(x, y), want) << x << "," << y;
      }
    // The window is removed so that the next case starts with its own window alone at this place.
    DestroyWindow(wnd);
    Pump();
  }
}

TEST_F(WinPaint, LayeredWindowsComposeWithTheirAlphaAndSaveAsPng) {
  headless::SetDesktopColour(0x000000);
  const HWND back = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 40, 40});
  PaintWith(back, 0x0000FF);
  Pump();
  const HWND layered = Make(WS_POPUP | WS_VISIBLE, WS_EX_LAYERED, {10, 10, 30, 30});
  // Premultiplied means that the colour is already scaled by its alpha: full green at alpha 0x80
  // is stored as 0x80.
  std::vector<uint32_t> pixels(20 * 20, 0x80008000);  // half-covering green, premultiplied
  pixels[0] = 0;                                       // fully clear corner
  TBlendFunction blend;
  blend.AlphaFormat = AC_SRC_ALPHA;
  TPoint size{20, 20};
  ASSERT_TRUE(UpdateLayeredWindow(layered, nullptr, &size, pixels.data(), 20 * 4, &blend, ULW_ALPHA, nullptr));
  EXPECT_EQ(headless::ScreenPixel(10, 10), 0xFF0000FFu) << "clear pixels show what is below";
  // Green adds its stored 0x80, and the blue below keeps the remaining share, 255 - 128 = 127, or
  // 0x7F.
  EXPECT_EQ(headless::ScreenPixel(15, 15), 0xFF00807Fu) << "green over blue at half";
  EXPECT_EQ(WindowFromPoint({15, 15}), layered);
  test::TTempDir dir;
  const TRect area{0, 0, 40, 40};
  ASSERT_TRUE(headless::SaveScreenPng(dir.File("screen.png"), &area));
  std::ifstream in(dir.File("screen.png"), std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TPngPicture pic;
  ASSERT_TRUE(PngDecode(data.data(), data.size(), pic, 1 << 24));
  EXPECT_EQ(pic.Width, 40);
  // The decoded picture has three bytes per pixel in rows of 40, and the saved area starts at (0,
  // 0), so screen coordinates can be used as they are.
  const size_t at = (15 * 40 + 15) * 3;
  EXPECT_EQ(pic.Pixels[at], 0x00);  // red, green, blue
  EXPECT_EQ(pic.Pixels[at + 1], 0x80);
  EXPECT_EQ(pic.Pixels[at + 2], 0x7F);
  ASSERT_TRUE(headless::SaveWindowPng(layered, dir.File("layered.png")));
  SetLayeredWindowAttributes(layered, 0, 0, LWA_ALPHA);
  EXPECT_EQ(headless::ScreenPixel(15, 15), 0xFF0000FFu) << "alpha 0 hides it";
}

TEST_F(WinPaint, ChildWindowsDrawIntoTheirTopLevelBuffer) {
  const HWND top = Make(WS_POPUP | WS_VISIBLE | WS_BORDER, 0, {100, 100, 200, 200});
  const HWND child = Make(WS_CHILD | WS_VISIBLE, 0, {10, 10, 20, 20}, top);
  PaintWith(child, 0xABCDEF);
  Pump();
  uint32_t* pixels = nullptr;
  int32_t w = 0, h = 0, stride = 0;
  ASSERT_TRUE(GetWindowSurface(top, pixels, w, h, stride));
  EXPECT_EQ(w, 100);
  // The buffer covers the whole window including its border, so the child's first pixel is at 1 +
  // 10 = 11 in both directions.
  EXPECT_EQ(pixels[11 * w + 11], 0xFFABCDEFu) << "border 1 + child at 10";
  // A child has no buffer of its own, so only the top-level window can hand one out.
  EXPECT_FALSE(GetWindowSurface(child, pixels, w, h, stride));
  EXPECT_EQ(headless::ScreenPixel(111, 111), 0xFFABCDEFu);
  EXPECT_GT(headless::WindowChangeCount(top), 0);
}

// A paint of many pieces far apart (a row of buttons across a window) is shown a band of rows
// at a time, not as the box around them all, which can be most of the window.
TEST_F(WinPaint, ManyPiecesAreShownBandByBand) {
  const HWND top = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 400, 200});
  PaintWith(top, 0x102030);
  Pump();
  // Stands in for the real backend and notes each rectangle reported as changed.
  struct TRecorder : TWinBackend {
    std::vector<TRect> Shown;
    void WindowChanged(HWND, const TRect& dirty) override { Shown.push_back(dirty); }
  } recorder;
  TWinBackend* const saved = CurrentWinBackend();
  SetWinBackend(&recorder);
  PaintWith(top, 0xABCDEF);
  // Makes 80 pieces in each of two rows, 2 pixels wide and 5 apart. The last starts at 395 and
  // ends at 397, the right edge expected below.
  for (int32_t i = 0; i < 80; ++i)
    for (int32_t y : {50, 120}) {
      const TRect piece{5 * i, y, 5 * i + 2, y + 10};
      InvalidateRect(top, &piece, false);
    }
  Pump();
  // The recorder is a local object, so the former backend is put back before it goes out of scope.
  SetWinBackend(saved);
  EXPECT_EQ(recorder.Shown, (std::vector<TRect>{{0, 50, 397, 60}, {0, 120, 397, 130}}));
  EXPECT_EQ(headless::ScreenPixel(395, 129), 0xFFABCDEFu);
  // The rectangle shown spans the gaps, but drawing stays clipped to the pieces themselves: column
  // 3 lies between the ones covering 0 to 1 and 5 to 6.
  EXPECT_EQ(headless::ScreenPixel(3, 50), 0xFF102030u) << "between two pieces: unchanged";
}

}  // namespace
}  // namespace kw
