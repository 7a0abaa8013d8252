// The main menu bar on a real display (the test command's Xvfb, 144 dpi): the control tool bar,
// floated in a window of its own, is resized by xdotool; at its least width the menu bar leaves
// out the Add page and spells out "HELP", wider it shows every page and its last one reads
// "HELP" only while the menu bar is wider than 375 scaled pixels, else "?".
#include <algorithm>
#include <string>
#include <vector>

#include "gui/base/DispMetrics.h"
#include "gui/base/QuickDockForm.h"
#include "gui/base/QuickToolBar.h"
#include "gui/controls/NewMenu.h"
#include "gui/vcl/Application.h"
#include "platform/WinPaint.h"
#include "ui/main/TarlomixMainForm.h"
#include "x11/MainWindowX11Fixture.h"

namespace kw {
namespace {

class X11MainMenuBar : public test::TX11MainWindowFixture {
 protected:
  std::vector<std::string> Pages() const {
    std::vector<std::string> out;
    for (const TNewMenuItem& item : MainForm->NewMainMenu->Items()) out.push_back(item.Caption);
    return out;
  }
};

TEST_F(X11MainMenuBar, TheFloatingControlBarsWidthDecidesTheMenuBarsPages) {
  if (!HasTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  StartMainWindow();
  ASSERT_NE(MainForm, nullptr);
  TTarlomixMainForm& f = *MainForm;
  TQuickToolBar& bar = *f.ControlToolBar;
  TNewMenu& menu = *f.NewMainMenu;
  const double scale = MainDispMetrics ? MainDispMetrics->Scale : 1.0;
  const std::vector<std::string> least{"FILE", "EDIT", "PATTERNS", "VIEW", "OPTIONS", "TOOLS", "HELP"};
  const int32_t leastWidth = bar.Constraints().MinWidth();
  ASSERT_GT(leastWidth, 0);

  // Floated where a drag off the dock would leave it, then sized by the display's own tool.
  const TPoint at = bar.ClientToScreen({0, 0});
  ASSERT_TRUE(bar.ManualFloat({at.X + 40, at.Y + 300, at.X + 40 + leastWidth + 400, at.Y + 300 + bar.Height()}));
  PumpFor(300);
  ASSERT_NE(dynamic_cast<TQuickDockForm*>(bar.HostDockSite()), nullptr) << "floating";
  FlushWinBackend();
  const TPoint inside = bar.ClientToScreen({bar.Width() / 2, bar.Height() / 2});
  const test::TToolResult where = Tool({"xdotool", "mousemove", std::to_string(inside.X), std::to_string(inside.Y),
                                        "getmouselocation", "--shell"});
  ASSERT_EQ(where.ExitCode, 0);
  const int window = ShellValue(where.Out, "WINDOW");
  ASSERT_GT(window, 0) << where.Out;

  // Wide, narrower than the least (held at the least), and wide again.
  bool sawWide = false, sawLeast = false;
  for (const int32_t width : {leastWidth + 600, leastWidth / 2, leastWidth + 300}) {
    SCOPED_TRACE(width);
    const int32_t before = bar.Width();
    ASSERT_EQ(Tool({"xdotool", "windowsize", std::to_string(window), std::to_string(width),
                    std::to_string(bar.Height())})
                  .ExitCode,
              0);
    PumpUntil([&] { return bar.Width() != before; }, 3000);
    PumpFor(200);
    const std::vector<std::string> shown = Pages();
    if (bar.Width() <= leastWidth) {
      EXPECT_EQ(shown, least) << "at the least width " << bar.Width();
      sawLeast = true;
    } else {
      EXPECT_EQ(bar.Width(), width) << "the bar follows its window";
      ASSERT_EQ(shown.size(), least.size() + 1) << "every page fits";
      EXPECT_EQ(shown[2], "ADD");
      EXPECT_EQ(shown.back(), menu.Width() > 375 * scale ? "HELP" : "?") << menu.Width();
      sawWide = true;
    }
    EXPECT_EQ(menu.Width(), std::max(menu.PreferredWidth(4), 40)) << "as wide as its pages";
  }
  EXPECT_TRUE(sawWide && sawLeast);
}

}  // namespace
}  // namespace kw
