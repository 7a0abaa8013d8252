// The parameter menu and the floating parameter control on a real display (the test command's
// Xvfb, 1600x900 at 144 dpi), as a new user meets them: with "0.5" put on the X clipboard by
// xclip, a right click on the tempo wheel offers "&Paste value (50%)"; "&Set..." opens the
// floating knob 72 pixels (48 at 96 dpi) left of the pointer inside the screen's work area, in
// the tempo's colour; dragging the knob up raises the tempo.
#include <string>
#include <vector>

#include "core/QuickRegIniFile.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Application.h"
#include "platform/WinPaint.h"
#include "song/EventIDs.h"
#include "song/SongClock.h"
#include "ui/main/ParamCtrlForm.h"
#include "ui/main/TarlomixMainForm.h"
#include "x11/MainWindowX11Fixture.h"

namespace kw {
namespace {

class X11ParamMenu : public test::TX11MainWindowFixture {
 protected:
  void TearDown() override {
    Idle.Stop();
    if (ParamCtrlForm) ShowParamCtrlForm({0, 0}, 0x7FFFFFFF, false);
    PumpFor(100);
    TX11MainWindowFixture::TearDown();
    FreeSettingsStore();
  }
  test::TIdleSteps Idle;
};

TEST_F(X11ParamMenu, PasteOffersTheClipboardsNumberAndSetOpensAKnobThatRaisesTheTempo) {
  if (!HasTool("xdotool") || !HasTool("xclip") || !HasTool("xwd"))
    GTEST_SKIP() << "xdotool, xclip or xwd is not installed";
  CreateSettingsStore();
  StartMainWindow();
  ASSERT_NE(MainForm, nullptr);
  TTarlomixMainForm& f = *MainForm;
  ASSERT_TRUE(f.TempoSelect && f.TempoSelect->Visible());

  // xclip stays behind serving its text until another program takes the clipboard.
  Tool({"xclip", "-i", "-selection", "clipboard"}, "0.5", false);
  PumpFor(200);

  // While the menu is open: the paste item read, then "&Set..." clicked with the real pointer.
  bool clicked = false, pasteEnabled = false;
  std::string pasteCaption;
  Idle.Start(
      [] {
        TQuickPopupMenu* open = GetOpenQuickPopup();
        return open ? static_cast<TCustomForm*>(open->WindowOf(MainForm->Param_TweakMenu)) : nullptr;
      },
      {[&] {
        pasteCaption = f.Param_PasteMenu->Caption();
        pasteEnabled = f.Param_PasteMenu->Enabled();
        const TRect r = GetOpenQuickPopup()->WindowOf(f.Param_TweakMenu)->ItemScreenRect(f.Param_TweakMenu);
        Tool({"xdotool", "mousemove", std::to_string((r.Left + r.Right) / 2), std::to_string((r.Top + r.Bottom) / 2),
              "click", "1"});
        clicked = true;
        return true;
      }});
  const TPoint c = f.TempoSelect->ClientToScreen({f.TempoSelect->Width() / 2, f.TempoSelect->Height() / 2});
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(c.X), std::to_string(c.Y), "click", "3"}).ExitCode, 0);
  EXPECT_TRUE(PumpUntil([&] { return clicked && !IsQuickPopupOpen(); }, 12000));
  if (IsQuickPopupOpen()) CloseOpenQuickPopup();
  Idle.Stop();
  EXPECT_EQ(pasteCaption, "&Paste value (50%)");
  EXPECT_TRUE(pasteEnabled);

  ASSERT_TRUE(PumpUntil([] { return ParamCtrlForm && ParamCtrlForm->Visible(); }, 5000)) << "\"&Set...\" opens it";
  PumpFor(300);
  TParamCtrlForm& form = *ParamCtrlForm;
  EXPECT_EQ(form.EventID(), kTempoID);
  const TPoint pointer = PointerLocation();
  EXPECT_EQ(form.Left(), pointer.X - 72) << "48 units left of the pointer at 144 dpi";
  EXPECT_GE(form.Left(), 1);
  EXPECT_GE(form.Top(), 1);
  EXPECT_LE(form.Left() + form.Width(), 1599);
  EXPECT_LE(form.Top() + form.Height(), 899);

  // The knob in the tempo's colour, as the screen shows it.
  TVectorWheel* knob = form.ParamWheel;
  ASSERT_TRUE(knob->Visible());
  const TPoint at = knob->ClientToScreen({0, 0});
  const TRect r{at.X, at.Y, at.X + knob->Width(), at.Y + knob->Height()};
  FlushWinBackend();
  const test::TScreenShot shot = RootShot("param-knob");
  ASSERT_GT(shot.Width, 0);
  const std::vector<uint32_t> px = shot.Crop(r);
  EXPECT_NE(std::find(px.begin(), px.end(), 0xFCB583u), px.end()) << "(252, 181, 131) in the knob";

  // A drag up on the knob raises the tempo.
  const int32_t before = SongTempoMilli;
  const int32_t cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(cx), std::to_string(cy), "mousedown", "1"}).ExitCode, 0);
  PumpFor(100);
  for (int32_t dy = 5; dy <= 60; dy += 5) {
    Tool({"xdotool", "mousemove", std::to_string(cx), std::to_string(cy - dy)});
    PumpFor(30);
  }
  Tool({"xdotool", "mouseup", "1"});
  PumpFor(200);
  EXPECT_GT(SongTempoMilli, before);
  EXPECT_EQ(f.TempoSelect->Value(), SongTempoMilli) << "the wheel follows";
}

}  // namespace
}  // namespace kw
