// The main window's input through the application's own handling, as the program's loop runs
// it (headless, standalone first run): the control under the pointer is hovered and its hint
// reaches the hint label, and a wheel notch at every 40 pixels of the window, at 96 and at 144
// dpi, is handled without the window going away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "platform/WinHeadless.h"
#include "platform/WinMessages.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {
namespace {

class MainWindowInput : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGUIThread();
    headless::Install();
  }
  void TearDown() override {
    test::EndMainWindow();
    ApplyDispMetrics(0, 0, 0, 0, 0);
    headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
  }
  // The standalone start of a first run on a screen of that size and density.
  void Start(int32_t width, int32_t height, int32_t dpi) {
    headless::SetSingleMonitor(width, height, dpi, 60, 40);
    test::StartMainWindowAs(false);
    ASSERT_NE(MainForm, nullptr);
    Application->ProcessMessages();
  }
  test::TScopedSettingsFile Settings;
  test::TScriptedMsgBox Boxes;
};

TEST_F(MainWindowInput, TheControlUnderThePointerIsHoveredAndShowsItsHint) {
  Start(1920, 1080, 96);
  TTarlomixMainForm& f = *MainForm;
  // The start's own hint (the audio output's) shows first.
  f.ProcessMessageQueue();
  const TPoint rec = f.RecBtn->ClientToScreen({f.RecBtn->Width() / 2, f.RecBtn->Height() / 2});
  const TPoint at = f.RecBtn->ClientToScreen({0, 0});
  const TRect button{at.X, at.Y, at.X + f.RecBtn->Width(), at.Y + f.RecBtn->Height()};
  const std::vector<uint32_t> plain = headless::ComposeScreen(button);
  headless::MouseMove(rec.X, rec.Y);
  Application->ProcessMessages();
  EXPECT_NE(headless::ComposeScreen(button), plain) << "the hover shows";
  EXPECT_EQ(Application->MouseControl(), f.RecBtn);
  EXPECT_TRUE(f.RecBtn->Hovered());
  EXPECT_EQ(f.HintText(), GetLongHint(f.RecBtn->Hint()));
  ASSERT_FALSE(f.HintText().empty());
}

TEST_F(MainWindowInput, AWheelNotchEveryFortyPixelsLeavesTheWindowAlive) {
  struct TScreen {
    int32_t Width, Height, Dpi;
  };
  for (const TScreen s : {TScreen{1920, 1080, 96}, TScreen{1600, 900, 144}}) {
    SCOPED_TRACE(s.Dpi);
    ApplyDispMetrics(s.Dpi, s.Dpi, s.Dpi, s.Dpi, 0);
    Start(s.Width, s.Height, s.Dpi);
    const TRect r = MainForm->BoundsRect();
    int32_t notches = 0;
    for (int32_t y = std::max(r.Top, 0) + 20; y < std::min(r.Bottom, s.Height); y += 40)
      for (int32_t x = std::max(r.Left, 0) + 20; x < std::min(r.Right, s.Width); x += 40) {
        headless::MouseMove(x, y);
        headless::Wheel(120);
        Application->ProcessMessages();
        headless::Wheel(-120);
        Application->ProcessMessages();
        notches += 2;
      }
    EXPECT_GE(notches, 2 * (s.Width / 40) * (s.Height / 40 - 1));
    ASSERT_NE(MainForm, nullptr);
    EXPECT_TRUE(MainForm->Visible());
    ShutDownProgram();
  }
}

}  // namespace
}  // namespace kw
