// A tool bar on a real display at 144 dpi: dragged by xdotool from its control bar to an
// empty spot it floats in a window of its own there (the root screenshot shows its colour),
// and dragged back onto the bar that window is gone.
#include <string>

#include "gui/base/DispMetrics.h"
#include "gui/base/QuickControlBar.h"
#include "gui/base/QuickDockForm.h"
#include "gui/base/QuickToolBar.h"
#include "gui/base/WhiteRoot.h"
#include "gui/vcl/Application.h"
#include "platform/WinPaint.h"
#include "platform/WinWindows.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11ToolBarDock : public test::TX11Fixture {
 protected:
  void TearDown() override {
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
  // One xdotool step, then the program catches up with it.
  void Step(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(Tool(argv).ExitCode, 0);
    PumpFor(150);
  }
};

TEST_F(X11ToolBarDock, DraggedOffTheBarItFloatsThereAndDraggedBackItsWindowGoes) {
  if (!HasTool("convert") || !HasTool("xdotool")) GTEST_SKIP() << "ImageMagick or xdotool is not installed";
  ApplyDispMetrics(144, 0, 0, 144, 0);
  TForm* form = ShowForm({0, 0, 450, 300}, clWhite);
  auto* root = new test::TWhiteRoot(form);
  root->SetBounds(0, 0, 450, 300);
  root->SetParent(form);
  SetBufferRoot(root, true);
  auto* bar = new TQuickControlBar(form);
  bar->SetParent(root);
  bar->SetAlign(TAlign::alTop);
  auto* tool = new TQuickToolBar(form);
  tool->SetBounds(0, 0, 120, 30);
  tool->SetColor(TColor(0xCC6633));  // 0x3366CC on the screen
  tool->SetParent(bar);
  PumpFor(200);
  ASSERT_EQ(tool->Parent(), bar);

  Step({"mousemove", "4", "12", "mousedown", "1"});
  Step({"mousemove", "20", "20"});
  Step({"mousemove", "200", "150"});
  Step({"mousemove", "260", "200"});
  Step({"mouseup", "1"});
  auto* dock = dynamic_cast<TQuickDockForm*>(tool->HostDockSite());
  ASSERT_TRUE(dock) << "floating";
  const HWND dockWnd = dock->Handle();
  const TPoint at = tool->ClientToScreen({0, 0});
  EXPECT_EQ(at, (TPoint{256, 188})) << "where it was dropped, held where it was pressed";
  PumpFor(200);
  FlushWinBackend();
  EXPECT_EQ(RootPixel("toolbar-floating", at.X + 60, at.Y + 15), 0x3366CCu);

  // Back by its drag handle onto the bar.
  Step({"mousemove", std::to_string(at.X + 4), std::to_string(at.Y + 12), "mousedown", "1"});
  Step({"mousemove", std::to_string(at.X + 30), std::to_string(at.Y + 20)});
  Step({"mousemove", "100", "40"});
  Step({"mousemove", "60", "12"});
  Step({"mouseup", "1"});
  PumpFor(200);
  EXPECT_EQ(tool->Parent(), bar);
  EXPECT_FALSE(IsWindow(dockWnd)) << "the floating window is gone";
  FlushWinBackend();
  EXPECT_NE(RootPixel("toolbar-docked", at.X + 60, at.Y + 15), 0x3366CCu);
}

}  // namespace
}  // namespace kw
