// The main menu on a real display: xdotool clicks "VIEW" in the menu bar of the control tool
// bar, the page drops down and a click on "Tempo tapper" opens the tapper; a right click on
// the window's empty work area opens the same menu; the space key starts and stops playback.
#include <chrono>
#include <string>
#include <thread>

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
  ASSERT_EQ(Tool({"xdotool", "key", "space"}).ExitCode, 0);
  EXPECT_TRUE(PumpUntil([&] { return f.StartBtn->Down(); }, 5000));
  ASSERT_EQ(Tool({"xdotool", "key", "space"}).ExitCode, 0);
  EXPECT_TRUE(PumpUntil([&] { return !f.StartBtn->Down(); }, 5000));
}

}  // namespace
}  // namespace kw
