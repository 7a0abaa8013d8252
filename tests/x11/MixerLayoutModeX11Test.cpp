// The mixer's layout mode on a real display (the test command's Xvfb at 144 dpi): chosen with
// the pointer from the caption's selector, it lays the strips out at once and is the mode the
// next run's mixer opens with.
#include <string>

#include "core/QuickRegIniFile.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/controls/QuickCombo.h"
#include "song/ModelHooks.h"
#include "engine/TransportHooks.h"
#include "ui/main/MainSettings.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/mixer/FXForm.h"
#include "ui/mixer/MixerLayout.h"
#include "x11/X11MenuPick.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11MixerLayoutMode : public test::TX11Fixture {
 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    UpdateVirtualWorkArea();
    MainSwitches.FXViewMode = 0;
    CreateSettingsStore();  // on the test's own settings file
  }
  void TearDown() override {
    Pick.Disarm();
    ShutDownMainWindow();
    SetModelHooks(nullptr);
    SetTransportHooks(nullptr);
    Hosted = false;
    MainSwitches.FXViewMode = 0;
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
  // The program's start at 144 dpi and the mixer F9 shows; null when it does not.
  TFXForm* StartAndShowMixer() {
    ApplyDispMetrics(144, 144, 0, 144, 0);
    test::StartMainWindowAs(false);
    if (!MainForm) return nullptr;
    MainForm->SetBounds(0, 0, 1600, 900);
    MainForm->Show();
    PumpFor(300);
    if (Tool({"xdotool", "key", "--clearmodifiers", "F9"}).ExitCode != 0) return nullptr;
    return PumpUntil([] { return FXForm && FXForm->Visible(); }) ? FXForm : nullptr;
  }
  test::TX11MenuPick Pick{[](TPoint p) {
    Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y), "click", "1"});
  }};
  test::TScopedSettingsFile Settings;
};

TEST_F(X11MixerLayoutMode, TheModeChosenInTheSelectorLaysOutTheStripsAndOpensTheNextRun) {
  TFXForm* mixer = StartAndShowMixer();
  ASSERT_NE(mixer, nullptr) << "F9 shows the mixer";
  EXPECT_EQ(mixer->LayoutMode(), mlCompact) << "nothing stored: the compact layout";
  EXPECT_EQ(mixer->Geometry.Width, 30) << "compact strips at 144 dpi";

  // A real click on the selector opens its list; the idle step clicks "Wide 3" in it.
  TQuickCombo* select = mixer->FXViewModeSelect;
  ASSERT_TRUE(select->Visible());
  Pick.Arm(nullptr, "Wide 3");
  const TPoint c = select->ClientToScreen({select->Width() / 2, select->Height() / 2});
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(c.X), std::to_string(c.Y), "click", "1"}).ExitCode, 0);
  EXPECT_TRUE(PumpUntil([&] { return Pick.Done(); }, 12000)) << "the list opened and closed";
  Pick.Disarm();
  PumpFor(300);
  EXPECT_EQ(mixer->LayoutMode(), mlWide3);
  EXPECT_EQ(MainSwitches.FXViewMode, mlWide3) << "the choice is stored";
  EXPECT_EQ(mixer->Geometry.Width, 74) << "the strips were laid out in Wide 3";

  // The program's end writes the settings; the next start reads the mode back from them.
  ShutDownMainWindow();
  SetModelHooks(nullptr);
  SetTransportHooks(nullptr);
  MainSwitches.FXViewMode = 0;
  CreateSettingsStore();  // the next run's start reads the file
  mixer = StartAndShowMixer();
  ASSERT_NE(mixer, nullptr) << "F9 shows the mixer in the next run";
  EXPECT_EQ(MainSwitches.FXViewMode, mlWide3) << "read from the settings";
  EXPECT_EQ(mixer->LayoutMode(), mlWide3);
  EXPECT_EQ(mixer->Geometry.Width, 74);
}

}  // namespace
}  // namespace kw
