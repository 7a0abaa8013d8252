// A string grid on a real display at 144 dpi: an xdotool click in a cell makes it current and
// focuses the grid, and once the focus glow has settled the root screenshot shows that cell in
// the glow colour and the others white.
#include <string>
#include <vector>

#include "gui/base/DispMetrics.h"
#include "gui/base/QuickFont.h"
#include "gui/base/WhiteRoot.h"
#include "gui/controls/QuickStringGrid.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11QuickStringGrid : public test::TX11Fixture {
 protected:
  void TearDown() override {
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
};

TEST_F(X11QuickStringGrid, AClickedCellTakesTheFocusGlowColour) {
  if (!HasTool("convert") || !HasTool("xdotool")) GTEST_SKIP() << "ImageMagick or xdotool is not installed";
  ApplyDispMetrics(144, 0, 0, 144, 0);
  TForm* form = ShowForm({100, 100, 600, 400}, clWhite);
  auto* root = new test::TWhiteRoot(form);
  root->SetBounds(0, 0, 400, 200);
  root->SetParent(form);
  SetBufferRoot(root, true);
  auto* grid = new TQuickStringGrid(form);
  grid->QuickFont().SetName("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  grid->QuickFont().SetHeight(12);
  grid->QuickFont().SetColor(clBlack);
  grid->SetColor(clWhite);
  grid->SetStyle(TVectorPanelStyle::psSoberFocus);
  grid->SetBounds(20, 20, 200, 100);
  grid->SetFixedRows(0);
  grid->SetColCount(3);
  grid->SetRowCount(3);
  for (int32_t c = 0; c < 3; ++c) grid->SetColWidths(c, 60);
  grid->SetParent(root);
  ApplyMainDispMetrics(root);
  ASSERT_EQ(grid->GetColWidths(1), 90) << "designed 60, shown at 144 dpi";
  ASSERT_EQ(grid->RowHeight(), 24);
  PumpFor(150);

  const TPoint origin = grid->ClientToScreen({0, 0});
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(origin.X + 130), std::to_string(origin.Y + 36), "click", "1"})
                .ExitCode,
            0);
  ASSERT_TRUE(PumpUntil([&] { return grid->Focused(); }));
  EXPECT_EQ(grid->Col(), 1);
  EXPECT_EQ(grid->Row(), 1);
  ASSERT_TRUE(PumpUntil([&] { return grid->FocusGlow() == 1.0f; }));
  PumpFor(200);

  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(RootScreenshot("grid-focused", w, h, rgb));
  auto pixel = [&](int32_t x, int32_t y) {
    const size_t i = (size_t(origin.Y + y) * size_t(w) + size_t(origin.X + x)) * 3;
    return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
  };
  // SelColor blended 160 into white, taken whole once the glow is full.
  EXPECT_EQ(pixel(91, 25), 0x5FAFFFu);
  for (int32_t row = 0; row < 3; ++row)
    for (int32_t col = 0; col < 3; ++col)
      if (row != 1 || col != 1)
        EXPECT_EQ(pixel(col * 90 + 85, row * 24 + 12), 0xFFFFFFu) << "cell " << col << "," << row;
}

}  // namespace
}  // namespace kw
