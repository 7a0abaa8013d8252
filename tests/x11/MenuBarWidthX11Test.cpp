// The main menu bar on a real display (the test command's Xvfb, 144 dpi): xdotool drags the
// control tool bar's size handle at its right end. Wider, the bar shows every page, the Add
// page among them, and the last reads "HELP" or "?" by the menu bar's width; dragged back below
// its least width it stops there and leaves the Add page out. The root screenshot shows a
// caption in each page's column and nothing right of the last.
#include <string>
#include <vector>

#include "gui/base/DispMetrics.h"
#include "gui/base/QuickToolBar.h"
#include "gui/controls/NewMenu.h"
#include "platform/WinPaint.h"
#include "ui/main/TarlomixMainForm.h"
#include "x11/MainWindowX11Fixture.h"

namespace kw {
namespace {

class X11MenuBarWidth : public test::TX11MainWindowFixture {
 protected:
  std::vector<std::string> Pages() const {
    std::vector<std::string> out;
    for (const TNewMenuItem& item : MainForm->NewMainMenu->Items()) out.push_back(item.Caption);
    return out;
  }
  // The size handle pressed at the bar's last column, moved by `by` in steps, released.
  void DragBarEdge(int32_t by) {
    TQuickToolBar& bar = *MainForm->ControlToolBar;
    const TPoint edge = bar.ClientToScreen({bar.Width() - 1, bar.Height() / 2});
    auto step = [&](std::vector<std::string> args) {
      args.insert(args.begin(), "xdotool");
      ASSERT_EQ(Tool(args).ExitCode, 0);
      PumpFor(150);
    };
    step({"mousemove", std::to_string(edge.X), std::to_string(edge.Y), "mousedown", "1"});
    step({"mousemove", std::to_string(edge.X + by / 2), std::to_string(edge.Y)});
    step({"mousemove", std::to_string(edge.X + by), std::to_string(edge.Y)});
    step({"mouseup", "1"});
    PumpFor(200);
  }
  // Whether the bar's middle band between two of the menu bar's columns holds drawing: a row
  // whose pixels are not all alike (the bar's own fill is alike along a row).
  static bool Drawn(const test::TScreenShot& shot, TNewMenu& menu, int32_t left, int32_t right) {
    const TPoint o = menu.ClientToScreen({0, 0});
    const int32_t h = menu.Height();
    for (int32_t y = o.Y + h / 4; y < o.Y + 3 * h / 4; ++y)
      for (int32_t x = o.X + left + 1; x < o.X + right; ++x)
        if (shot.Pixel(x, y) != shot.Pixel(o.X + left, y)) return true;
    return false;
  }
  // Every page's column shows its caption; right of the last, up to the menu bar's end, nothing.
  void ExpectCaptionsShown(const std::string& name) {
    FlushWinBackend();
    const test::TScreenShot shot = RootShot(name);
    ASSERT_GT(shot.Width, 0);
    TNewMenu& menu = *MainForm->NewMainMenu;
    for (const TNewMenuItem& item : menu.Items())
      EXPECT_TRUE(Drawn(shot, menu, item.Left, item.Right)) << item.Caption << " " << item.Left << ".." << item.Right;
    EXPECT_FALSE(Drawn(shot, menu, menu.Items().back().Right + 2, menu.Width())) << "right of the last page";
  }
};

TEST_F(X11MenuBarWidth, TheControlBarsSizeHandleDraggedDecidesTheMenuBarsPages) {
  if (!HasTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  StartMainWindow();
  ASSERT_NE(MainForm, nullptr);
  TTarlomixMainForm& f = *MainForm;
  TQuickToolBar& bar = *f.ControlToolBar;
  TNewMenu& menu = *f.NewMainMenu;
  const double scale = MainDispMetrics ? MainDispMetrics->Scale : 1.0;
  const std::vector<std::string> least{"FILE", "EDIT", "PATTERNS", "VIEW", "OPTIONS", "TOOLS", "HELP"};
  const int32_t leastWidth = bar.Constraints().MinWidth();
  ASSERT_EQ(bar.Width(), leastWidth) << "the start lays the bar out at its least width";
  ASSERT_EQ(Pages(), least);
  ExpectCaptionsShown("menubar-least");

  DragBarEdge(400);
  EXPECT_EQ(bar.Width(), leastWidth + 400) << "the bar follows its size handle";
  const std::vector<std::string> wide = Pages();
  ASSERT_EQ(wide.size(), least.size() + 1) << "every page fits";
  EXPECT_EQ(wide[2], "ADD");
  EXPECT_EQ(wide.back(), menu.Width() > 375 * scale ? "HELP" : "?") << menu.Width();
  ExpectCaptionsShown("menubar-wide");

  DragBarEdge(-700);
  EXPECT_EQ(bar.Width(), leastWidth) << "held at its least width";
  EXPECT_EQ(Pages(), least);
  ExpectCaptionsShown("menubar-least-again");
}

}  // namespace
}  // namespace kw
