// A glyph cell selector and a fader on a real display at 144 dpi: the selector takes half its
// glyph's size when the glyph is made for that density, an xdotool click selects the cell under
// it and the root screenshot shows the selected look there; a fader dragged by xdotool moves
// and puts the pointer back on its handle.
#include <cmath>
#include <string>
#include <vector>

#include "gui/base/DispMetrics.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickControl.h"
#include "gui/base/WhiteRoot.h"
#include "gui/controls/NoPaintSelector.h"
#include "gui/controls/VectorSlider.h"
#include "gui/vcl/Application.h"
#include "support/TempDir.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11Cells : public test::TX11Fixture {
 protected:
  void TearDown() override {
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
  TForm* Shown(test::TWhiteRoot*& root) {
    ApplyDispMetrics(144, 0, 0, 144, 0);
    TForm* form = ShowForm({100, 100, 500, 500}, clWhite);
    root = new test::TWhiteRoot(form);
    root->SetBounds(0, 0, 300, 300);
    root->SetParent(form);
    SetBufferRoot(root, true);
    return form;
  }
};

TEST_F(X11Cells, AClickSelectsTheCellUnderItAndTheScreenShowsItsSelectedLook) {
  if (!HasTool("convert") || !HasTool("xdotool")) GTEST_SKIP() << "ImageMagick or xdotool is not installed";
  // The glyph: grey normal look on the left, red selected look on the right, 144 ppi.
  test::TTempDir dir;
  const std::string png = dir.File("cells.png");
  ASSERT_EQ(Tool({"convert", "-size", "135x90", "xc:#808080", "-size", "135x90", "xc:#FF0000", "+append", "-units",
                  "PixelsPerInch", "-density", "144", "PNG32:" + png})
                .ExitCode,
            0);
  TDIBmp glyph;
  glyph.LoadPNG(png);
  ASSERT_EQ(glyph.GetWidth(), 270);
  ASSERT_EQ(glyph.PixelsPerInch(), 144);
  test::TWhiteRoot* root = nullptr;
  TForm* form = Shown(root);
  auto* s = new TSelector(form);
  s->SetParent(root);
  ApplyMainDispMetrics(root);
  s->SetBounds(30, 30, 10, 10);
  s->SetGlyph(glyph);
  EXPECT_EQ(s->Width(), 135);
  EXPECT_EQ(s->Height(), 90);
  PumpFor(150);
  // Client (112, 75) of the selector on the screen.
  const int ox = 100 + 30, oy = 100 + 30;
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(ox + 112), std::to_string(oy + 75), "click", "1"}).ExitCode,
            0);
  ASSERT_TRUE(PumpUntil([&] { return s->Value() == 8; }));
  PumpFor(150);
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(RootScreenshot("cells-8", w, h, rgb));
  auto at = [&](int x, int y) {
    const size_t i = (size_t(oy + y) * size_t(w) + size_t(ox + x)) * 3;
    return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
  };
  for (int y = 60; y < 90; y += 5)
    for (int x = 90; x < 135; x += 4) ASSERT_EQ(at(x, y), 0xFF0000u) << "cell 8 at " << x << "," << y;
  EXPECT_EQ(at(134, 89), 0xFF0000u);
  EXPECT_EQ(at(89, 75), 0x808080u) << "cell 7";
  EXPECT_EQ(at(22, 15), 0x808080u) << "cell 0's centre";
}

TEST_F(X11Cells, ADraggedFaderMovesAndThePointerLandsOnItsHandle) {
  if (!HasTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  test::TWhiteRoot* root = nullptr;
  TForm* form = Shown(root);
  auto* f = new TVectorSlider(form);
  f->SetOptions(f->Options() & ~wwAutoSize);
  f->SetBounds(40, 20, 20, 150);
  f->SetRange(0, 0);
  f->SetRange(1, 100);
  f->SetValueProp(30);
  f->SetParent(root);
  ApplyMainDispMetrics(root);
  ASSERT_EQ(f->Width(), 30);
  ASSERT_EQ(f->Height(), 225);
  PumpFor(150);
  const TRectF handle = f->HandleRectF(f->NormValue(), true);
  const int x = 100 + f->Left() + 15, y = 100 + f->Top() + int((handle.Top + handle.Bottom) / 2);
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"}).ExitCode, 0);
  PumpFor(100);
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y - 40)}).ExitCode, 0);
  PumpFor(100);
  ASSERT_EQ(Tool({"xdotool", "mouseup", "1"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return !f->Pressed() && MouseLockOrigin.X == kMouseLockInactive; }));
  PumpFor(100);
  EXPECT_GT(f->Value(), 30);
  const int handleY = 100 + f->Top() + int(std::nearbyint(f->TravelOrigin + f->NormValue() * f->TravelLength));
  EXPECT_EQ(PointerLocation(), (TPoint{x, handleY})) << "on the handle at its new value";
}

}  // namespace
}  // namespace kw
