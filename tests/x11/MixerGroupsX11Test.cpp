// The mixer's group commands on a real display (the test command's Xvfb at 144 dpi): F9 shows
// the mixer in its compact layout; a real right click on insert 4's strip opens the strip's
// menu, whose "Separator" is clicked with the real pointer; the root screenshot shows the
// group gap left of the strip in its own dark colour.
#include <chrono>
#include <string>
#include <thread>

#include "engine/FXTrack.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/vcl/Application.h"
#include "platform/WinPaint.h"
#include "song/ModelHooks.h"
#include "support/TempDir.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/mixer/FXForm.h"
#include "ui/mixer/MixerLayout.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11MixerGroups : public test::TX11Fixture {
 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool") || !HasTool("convert") || !HasTool("xwd"))
      GTEST_SKIP() << "xdotool, xwd or ImageMagick is not installed";
    UpdateVirtualWorkArea();
  }
  void TearDown() override {
    if (Application) Application->OnIdle = {};
    ShutDownMainWindow();
    SetModelHooks(nullptr);
    SetTransportHooks(nullptr);
    Hosted = false;
    for (TFXTrack& t : FXTracks) t.GroupStart = 0, t.Selected = 0;
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }

 public:
  // Runs while the menu's loop is idle: clicks the chosen item with the real pointer; a menu
  // still open ten seconds later is closed.
  void Idle(TObject*, bool& done) {
    done = true;
    TQuickPopupMenu* open = GetOpenQuickPopup();
    if (!open) return;
    if (Clicked) {
      if (std::chrono::steady_clock::now() > Deadline) CloseOpenQuickPopup();
      return;
    }
    TQuickPopupMenuWindow* w = open->WindowOf(Choice);
    if (!w) return;
    Clicked = true;
    Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    FlushWinBackend();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const TRect r = w->ItemScreenRect(Choice);
    Tool({"xdotool", "mousemove", std::to_string((r.Left + r.Right) / 2), std::to_string((r.Top + r.Bottom) / 2),
          "click", "1"});
  }

 protected:
  TMenuItem* Choice = nullptr;
  bool Clicked = false;
  std::chrono::steady_clock::time_point Deadline;
  test::TScopedSettingsFile Settings;
};

TEST_F(X11MixerGroups, ASeparatorFromAStripsMenuOpensAGroupGap) {
  ApplyDispMetrics(144, 144, 0, 144, 0);
  test::StartMainWindowAs(true);
  ASSERT_NE(MainForm, nullptr);
  MainForm->SetBounds(0, 0, 1600, 900);
  MainForm->Show();
  PumpFor(300);
  for (TFXTrack& t : FXTracks) t.GroupStart = 0, t.Dock = 1, t.Selected = 0;
  ASSERT_EQ(Tool({"xdotool", "key", "--clearmodifiers", "F9"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([] { return FXForm && FXForm->Visible(); })) << "F9 shows the mixer";
  TFXForm& mixer = *FXForm;
  mixer.SetLayoutMode(mlCompact);
  PumpFor(300);
  TMixerTrackBtn* four = mixer.Controls[4].Strip;
  ASSERT_NE(four, nullptr);
  const int32_t left = four->ClientToScreen({0, 0}).X;

  Choice = mixer.SeparatorMenu;
  Clicked = false;
  Application->OnIdle = MakeEvent<&X11MixerGroups::Idle>(this);
  const TPoint c = four->ClientToScreen({four->Width() / 2, four->Height() - 20});
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(c.X), std::to_string(c.Y), "click", "3"}).ExitCode, 0);
  EXPECT_TRUE(PumpUntil([&] { return Clicked && !IsQuickPopupOpen(); }, 12000));
  Application->OnIdle = {};
  PumpFor(300);
  EXPECT_EQ(FXTracks[4].GroupStart, 1) << "the strip's menu set the separator";
  EXPECT_EQ(SelectedTrack, 4);

  // The strip now begins with the gap, 7 px at 144 dpi, where it began before.
  four = mixer.Controls[4].Strip;
  ASSERT_EQ(four->GroupGap, 7);
  EXPECT_EQ(four->ClientToScreen({0, 0}).X, left);
  FlushWinBackend();
  PumpFor(300);
  const int32_t x = four->ClientToScreen({3, 0}).X;
  for (int32_t y : {four->Height() / 4, four->Height() / 2, 3 * four->Height() / 4}) {
    const uint32_t p = RootPixel("mixer-group-gap", x, four->ClientToScreen({0, y}).Y);
    const int32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    EXPECT_TRUE(r >= 41 && r <= 51 && g >= 50 && g <= 61 && b >= 55 && b <= 66)
        << "y " << y << ": (" << r << ", " << g << ", " << b << ")";
  }
}

}  // namespace
}  // namespace kw
