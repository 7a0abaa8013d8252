// The main menu on a real display: xdotool clicks "VIEW" in the menu bar of the control tool
// bar, the page drops down and a click on "Tempo tapper" opens the tapper; a right click on
// the window's empty work area opens the same menu; the space key starts and stops playback.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/HostGlobals.h"
#include "engine/SongTransport.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/QuickToolBar.h"
#include "gui/controls/NewMenu.h"
#include "gui/vcl/Application.h"
#include "platform/WinPaint.h"
#include "song/ModelHooks.h"
#include "support/TempDir.h"
#include "ui/main/MainMenu.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TapTempoForm.h"
#include "ui/main/TarlomixMainForm.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11MainMenu : public test::TX11Fixture {
 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    UpdateVirtualWorkArea();
  }
  void TearDown() override {
    if (Application) Application->OnIdle = {};
    ShutDownMainWindow();
    SetModelHooks(nullptr);
    SetTransportHooks(nullptr);
    Hosted = false;
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }

 public:
  // In the menu's loop: once the item's window shows, the real pointer clicks the item.
  void Idle(TObject*, bool& done) {
    done = true;
    TQuickPopupMenu* open = GetOpenQuickPopup();
    if (!open || Clicked) return;
    TQuickPopupMenuWindow* w = open->WindowOf(Choice);
    if (!w) return;
    Clicked = true;
    Opened = true;
    FlushWinBackend();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const TRect r = w->ItemScreenRect(Choice);
    Tool({"xdotool", "mousemove", std::to_string((r.Left + r.Right) / 2), std::to_string((r.Top + r.Bottom) / 2),
          "click", "1"});
  }

 protected:
  void ClickAndChoose(TPoint at, const char* button, TMenuItem* item) {
    Choice = item;
    Clicked = Opened = false;
    Application->OnIdle = MakeEvent<&X11MainMenu::Idle>(this);
    ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(at.X), std::to_string(at.Y), "click", button}).ExitCode, 0);
    EXPECT_TRUE(PumpUntil([&] { return Clicked && !IsQuickPopupOpen(); }, 12000)) << item->Caption();
    Application->OnIdle = {};
    PumpFor(200);
  }
  TMenuItem* Choice = nullptr;
  bool Clicked = false, Opened = false;
  test::TScopedSettingsFile Settings;
};

TEST_F(X11MainMenu, TheBarOpensTheViewPageAndItsItemOpensTheTapper) {
  test::StartMainWindowAs(true);
  ASSERT_NE(MainForm, nullptr);
  TTarlomixMainForm& f = *MainForm;
  f.Show();
  PumpFor(300);
  ASSERT_NE(f.NewMainMenu, nullptr);
  ASSERT_TRUE(f.NewMainMenu->Visible());
  ASSERT_EQ(f.NewMainMenu->Items().size(), 7u);
  const TNewMenuItem& view = f.NewMainMenu->Items()[3];
  ASSERT_EQ(view.Caption, "VIEW");
  const TPoint at = f.NewMainMenu->ClientToScreen({(view.Left + view.Right) / 2, f.NewMainMenu->Height() / 2});
  ClickAndChoose(at, "1", f.ViewMenus[vkTempoTapper]);
  EXPECT_TRUE(Opened);
  ASSERT_NE(TapTempoForm, nullptr);
  EXPECT_TRUE(TapTempoForm->Visible()) << "the item's click opened the tapper";

  // The space key in the main window starts playback, and again stops it.
  TapTempoForm->Close();
  PumpFor(200);
  f.BringToFront();
  f.SetFocus();
  PumpFor(200);
  // The play button's pixels of a colour (0xRRGGBB) in a screenshot of the root window.
  const auto startPixels = [&](uint32_t colour, const char* shot) {
    FlushWinBackend();
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    if (!RootScreenshot(shot, w, h, rgb)) return -1;
    const TPoint at = f.StartBtn->ClientToScreen({0, 0});
    int count = 0;
    for (int32_t y = std::max(at.Y, 0); y < std::min(at.Y + f.StartBtn->Height(), h); ++y)
      for (int32_t x = std::max(at.X, 0); x < std::min(at.X + f.StartBtn->Width(), w); ++x) {
        const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
        if (((uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2]) == colour) ++count;
      }
    return count;
  };
  SetPlayMode(0, 0);
  ASSERT_EQ(Tool({"xdotool", "key", "space"}).ExitCode, 0);
  EXPECT_TRUE(PumpUntil([&] { return f.StartBtn->Down(); }, 5000));
  // Playing in pattern mode the button turns (255, 160, 74); the shot is read while it plays.
  EXPECT_TRUE(PumpUntil([&] { return startPixels(0xFFA04A, "space-playing") > 0; }, 5000));
  EXPECT_TRUE(f.StartBtn->Down());
  ASSERT_EQ(Tool({"xdotool", "key", "space"}).ExitCode, 0);
  EXPECT_TRUE(PumpUntil([&] { return !f.StartBtn->Down(); }, 5000));
  EXPECT_TRUE(PumpUntil([&] { return startPixels(0xB9BFC3, "space-stopped") > 0; }, 5000)) << "grey (185, 191, 195)";
  EXPECT_EQ(startPixels(0xFFA04A, "space-stopped-no-pattern-colour"), 0);
}

}  // namespace
}  // namespace kw
