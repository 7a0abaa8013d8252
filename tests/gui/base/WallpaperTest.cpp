// Wallpapers and painted window borders: the tiling's pieces against a bitmap whose every
// pixel differs, and a plain form's border on the headless screen (outline, bevel, then the
// caption bar's colour), which an update region inside the client area leaves alone.
#include <gtest/gtest.h>

#include <vector>

#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/NewCaption.h"
#include "gui/base/Wallpaper.h"
#include "gui/base/WPControl.h"
#include "gui/vcl/Application.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinRegion.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

uint32_t Unique(int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x) << 8 | uint32_t(y); }

std::unique_ptr<TDIB> Numbered(int32_t w, int32_t h) {
  auto b = std::make_unique<TDIB>(w, h, 32);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b->SetPixel(x, y, Unique(x, y));
  return b;
}

// A 20 x 16 numbered bitmap with the fixed border 3, 2, 4, 5.
TWallpaper NumberedWallpaper(TDIB* bitmap) {
  TWallpaper w;
  w.Bitmap = bitmap;
  SetWallpaperBorder(w, {3, 2, 4, 5});
  return w;
}

TEST(Wallpaper, AnAreaAsLargeAsTheBitmapIsDrawnWithoutRepetition) {
  auto bitmap = Numbered(20, 16);
  TWallpaper w = NumberedWallpaper(bitmap.get());
  TDIB target(20, 16, 32);
  PaintWallpaperDIB(w, target, 20, 256, 16);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(target.GetPixel(x, y), Unique(x, y)) << x << "," << y;
}

TEST(Wallpaper, AWiderAreaRepeatsTheMiddleAndEndsWithTheRightEdge) {
  auto bitmap = Numbered(20, 16);
  TWallpaper w = NumberedWallpaper(bitmap.get());
  TDIB target(30, 16, 32);
  PaintWallpaperDIB(w, target, 30, 256, 16);
  struct TCase {
    int32_t X, SourceX;
  };
  // The first piece is 16 wide (the bitmap less its right edge), a middle piece of 10 from
  // x 3, then the right edge of 4.
  const TCase cases[] = {{0, 0}, {15, 15}, {16, 3}, {25, 12}, {26, 16}, {29, 19}};
  for (const TCase& c : cases) EXPECT_EQ(target.GetPixel(c.X, 7), Unique(c.SourceX, 7)) << "x " << c.X;
}

class WallpaperForms : public test::TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    UseFakeClock(true);
  }
  void TearDown() override {
    delete Form;
    Application->ProcessMessages();
    TWinFixture::TearDown();
  }
  TWPForm* Form = nullptr;
};

TEST_F(WallpaperForms, APlainFormsBorderIsALineABevelAndTheCaptionBarsColour) {
  Form = new TWPForm(nullptr);
  Form->SetBounds(100, 100, 200, 150);
  Form->SetWindowBorder({4, 4, 4, 4});
  auto* bar = new TNewCaption(Form);
  bar->SetParent(Form);
  bar->SetActiveColor(0x00C000);
  Form->Show();
  Application->ProcessMessages();
  TColorShade shade;
  InitColorShade(shade, 0x00C000, 86);
  struct TCase {
    int32_t X, Y;
    uint32_t Pixel;
  };
  const TCase cases[] = {{100, 170, 0x000000},
                         {101, 170, SwapRB(shade.Light) & 0xFFFFFF},
                         {102, 170, 0x00C000},
                         {103, 170, 0x00C000},
                         {150, 101, SwapRB(shade.Light) & 0xFFFFFF},
                         {299, 170, 0x000000},
                         {298, 170, SwapRB(shade.Dark) & 0xFFFFFF},
                         {297, 170, 0x00C000},
                         {150, 248, SwapRB(shade.Dark) & 0xFFFFFF}};
  for (const TCase& c : cases) EXPECT_EQ(headless::ScreenPixel(c.X, c.Y) & 0xFFFFFF, c.Pixel) << c.X << "," << c.Y;

  // A new colour painted only where the region says.
  bar->SetActiveColor(0x0000C0);
  const HRGN inside = CreateRectRgn(20, 20, 60, 60);
  PaintWindowBorder(Form, inside, Form->Wallpaper, 1);
  DeleteRgn(inside);
  Application->ProcessMessages();
  EXPECT_EQ(headless::ScreenPixel(102, 170) & 0xFFFFFF, 0x00C000u) << "a region inside the client paints nothing";
  const HRGN left = CreateRectRgn(0, 0, 10, 150);
  PaintWindowBorder(Form, left, Form->Wallpaper, 1);
  DeleteRgn(left);
  Application->ProcessMessages();
  EXPECT_EQ(headless::ScreenPixel(102, 170) & 0xFFFFFF, 0xC00000u) << "blue in the low byte";
  EXPECT_EQ(headless::ScreenPixel(297, 170) & 0xFFFFFF, 0x00C000u) << "outside the region";
}

}  // namespace
}  // namespace kw
