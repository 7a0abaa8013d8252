// The channel rack's menu on a real display (the test command's Xvfb at 144 dpi), popped by a
// test button as the rack's own button pops it: xdotool clicks on "C&olor selected" and
// "&Gradient..." map the colour dialog, and the screen shows the first selected channel's
// colour in swatch A and the last one's in swatch B.
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/ChanList.h"
#include "engine/ChannelCommands.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/WPControl.h"
#include "gui/controls/QuickColorDialog.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Screen.h"
#include "platform/WinPaint.h"
#include "song/ModelHooks.h"
#include "engine/TransportHooks.h"
#include "support/TempDir.h"
#include "ui/main/ChannelMenus.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11ChannelMenus : public test::TX11Fixture {
 public:
  // The test's button pops the rack's menu below itself, as its opener.
  void OpenerClick(TObject*) {
    const TPoint at = Opener->ClientToScreen({0, Opener->Height()});
    MainForm->ChannelMenus->SSMenu->PopupAt(at.X, at.Y, nullptr, Opener);
  }
  // Each idle moment: the next click once what it needs shows.
  void Idle(TObject*, bool& done) {
    done = true;
    TChannelMenus& m = *MainForm->ChannelMenus;
    auto clickItem = [&](TMenuItem* item) {
      TQuickPopupMenuWindow* w = m.SSMenu->WindowOf(item);
      if (!w || !w->Visible()) return false;
      FlushWinBackend();
      const TRect r = w->ItemScreenRect(item);
      Tool({"xdotool", "mousemove", std::to_string((r.Left + r.Right) / 2), std::to_string((r.Top + r.Bottom) / 2),
            "sleep", "0.1", "click", "1"});
      return true;
    };
    if (Stage == 0 && clickItem(m.ColorSelectedMenu)) Stage = 1;
    else if (Stage == 1 && clickItem(m.ColorSelectedGMenu)) Stage = 2;
    else if (Stage == 2) {
      TQuickColorDialog* dialog = nullptr;
      for (int32_t i = 0; i < Screen->FormCount() && !dialog; ++i)
        if (auto* d = dynamic_cast<TQuickColorDialog*>(Screen->Forms(i)); d && d->Visible()) dialog = d;
      if (!dialog || !dialog->Swatches[0] || !dialog->Swatches[1]) return;
      dialog->Repaint();
      FlushWinBackend();
      PumpFor(200);
      const TPoint a = dialog->Swatches[0]->ClientToScreen(
          {dialog->Swatches[0]->Width() / 2, dialog->Swatches[0]->Height() / 2});
      const TPoint b = dialog->Swatches[1]->ClientToScreen(
          {dialog->Swatches[1]->Width() / 2, dialog->Swatches[1]->Height() / 2});
      const test::TScreenShot shot = RootShot("gradient-dialog");
      SwatchA = shot.Pixel(a.X, a.Y);
      SwatchB = shot.Pixel(b.X, b.Y);
      DialogShown = true;
      Stage = 3;
      // Cancelled: the channels keep their colours.
      TQuickBtn* c = dialog->CancelBtn;
      const TPoint cancel = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
      Tool({"xdotool", "mousemove", std::to_string(cancel.X), std::to_string(cancel.Y), "sleep", "0.1", "click", "1"});
    }
  }

 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool") || !HasTool("convert") || !HasTool("xwd"))
      GTEST_SKIP() << "xdotool, xwd or ImageMagick is not installed";
    UpdateVirtualWorkArea();
  }
  void TearDown() override {
    Application->OnIdle = {};
    delete Opener;
    ShutDownMainWindow();
    SetModelHooks(nullptr);
    SetTransportHooks(nullptr);
    Hosted = false;
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
  test::TScopedSettingsFile Settings;
  TQuickBtn* Opener = nullptr;
  int Stage = 0;
  bool DialogShown = false;
  uint32_t SwatchA = 0, SwatchB = 0;
};

// 0xRRGGBB read against a colour with red in the low byte.
bool Near(uint32_t rgb, uint32_t bgr) {
  const int32_t r = int32_t(bgr & 255), g = int32_t((bgr >> 8) & 255), b = int32_t((bgr >> 16) & 255);
  return std::abs(int32_t((rgb >> 16) & 255) - r) <= 2 && std::abs(int32_t((rgb >> 8) & 255) - g) <= 2 &&
         std::abs(int32_t(rgb & 255) - b) <= 2;
}

TEST_F(X11ChannelMenus, TheGradientItemsDialogShowsTheFirstAndLastSelectedChannelsColours) {
  ApplyDispMetrics(144, 144, 0, 144, 0);
  test::StartMainWindowAs(true);
  ASSERT_NE(MainForm, nullptr);
  MainForm->SetBounds(0, 0, 1600, 900);
  MainForm->Show();
  PumpFor(300);

  // Four channels of four colours; the second and the fourth selected.
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  const uint32_t colours[4] = {0x404040, 0x2050C0, 0x808080, 0xC07020};
  for (uint32_t colour : colours) AddChannel(-1, 0)->Color = colour;
  SelectOnlyChannel(1);
  ChanList().GetChannel(3)->SetSelected(true);
  RebuildShownChannels();

  Opener = new TQuickBtn(MainForm);
  Opener->SetParent(MainForm->WorkPanel);
  Opener->SetBounds(40, 40, 90, 30);
  Opener->SetCaption("Rack");
  Opener->OnClick = MakeNotify<&X11ChannelMenus::OpenerClick>(this);
  PumpFor(200);

  Application->OnIdle = MakeEvent<&X11ChannelMenus::Idle>(this);
  const TPoint at = Opener->ClientToScreen({Opener->Width() / 2, Opener->Height() / 2});
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(at.X), std::to_string(at.Y), "sleep", "0.1", "click", "1"})
                .ExitCode,
            0);
  ASSERT_TRUE(PumpUntil([&] { return Stage == 3 && !IsQuickPopupOpen(); }, 20000)) << "stage " << Stage;
  Application->OnIdle = {};
  PumpFor(300);
  ASSERT_TRUE(DialogShown);
  EXPECT_TRUE(Near(SwatchA, colours[1])) << std::hex << SwatchA << " against " << colours[1];
  EXPECT_TRUE(Near(SwatchB, colours[3])) << std::hex << SwatchB << " against " << colours[3];
  // Cancelled: nothing changed.
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(ChanList().GetChannel(i)->Color, colours[i]) << i;
}

}  // namespace
}  // namespace kw
