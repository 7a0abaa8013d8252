// The tool bars and the wallpaper on a real display (the test command's Xvfb at 144 dpi),
// the standalone start driven with xdotool: a right click on the top dock opens the tool bar
// menu, "Hide" takes the transport panel's colour off the screen until a click on the work
// panel brings it back; a picture made by ImageMagick as the wallpaper shows its middle pixel
// at the work panel's centre; a note played into a MIDI input on a loopback port lights the
// MIDI input light in the colour of the state the input gave it.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/QuickRegIniFile.h"
#include "gui/base/QuickControlBar.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/QuickToolBar.h"
#include "gui/base/WPControl.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "midi/MIDIDevices.h"
#include "midi/MIDIInDevice.h"
#include "platform/MidiPorts.h"
#include "platform/WinPaint.h"
#include "ui/main/MIDILights.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/WorkWallpaper.h"
#include "x11/MainWindowX11Fixture.h"

namespace kw {
namespace {

TRect ScreenRect(TControl* c) {
  const TPoint at = c->ClientToScreen({0, 0});
  return {at.X, at.Y, at.X + c->Width(), at.Y + c->Height()};
}

bool CoveredByChild(TWinControl& parent, TPoint p) {
  for (int32_t i = 0; i < parent.ControlCount(); ++i) {
    TControl* c = parent.Controls(i);
    const TRect r = c->BoundsRect();
    if (c->Visible() && p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom) return true;
  }
  return false;
}

// A point of the control (client coordinates) none of its children covers, scanning from
// the far end; {-1, -1} when there is none.
TPoint FreePoint(TWinControl& c, int32_t fromX) {
  for (int32_t x = c.Width() - 4; x >= fromX; x -= 4)
    for (int32_t y : {c.Height() / 2, 4, c.Height() - 4})
      if (!CoveredByChild(c, {x, y})) return {x, y};
  return {-1, -1};
}

class X11SkinToolbars : public test::TX11MainWindowFixture {
 protected:
  void SetUp() override {
    TX11MainWindowFixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  }
  void TearDown() override {
    if (Application) Application->OnIdle = {};
    TX11MainWindowFixture::TearDown();
    WallpaperSettings = TWallpaperSettings();
  }
  void StartProgram() {
    CreateSettingsStore();
    StartMainWindow();
    ASSERT_NE(MainForm, nullptr);
  }
  size_t CountColour(const std::string& name, const TRect& r, uint32_t rgb) {
    FlushWinBackend();
    const std::vector<uint32_t> pixels = RootShot(name).Crop(r);
    return size_t(std::count(pixels.begin(), pixels.end(), rgb));
  }

 public:
  // While the menu's loop idles: clicks the chosen item with the real pointer.
  void Idle(TObject*, bool& done) {
    done = true;
    TQuickPopupMenu* open = GetOpenQuickPopup();
    if (!open || Clicked) return;
    TQuickPopupMenuWindow* w = open->WindowOf(Choice);
    if (!w) return;
    Clicked = true;
    FlushWinBackend();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const TRect r = w->ItemScreenRect(Choice);
    Tool({"xdotool", "mousemove", std::to_string((r.Left + r.Right) / 2), std::to_string((r.Top + r.Bottom) / 2),
          "click", "1"});
  }

 protected:
  TMenuItem* Choice = nullptr;
  bool Clicked = false;
};

TEST_F(X11SkinToolbars, HideFromTheDocksMenuTakesTheBarsAwayUntilTheWorkPanelIsClicked) {
  StartProgram();
  TTarlomixMainForm& f = *MainForm;
  const TRect transport = ScreenRect(f.TransportToolBar);
  constexpr uint32_t kBarColour = 0x677075;  // the tool bars' own colour on the screen
  const size_t before = CountColour("dock-before", transport, kBarColour);
  ASSERT_GT(before, size_t(transport.Width() * transport.Height() / 10));
  // A right click where no button of a bar is: the dock's free end, else a bar's empty part.
  TControl* target = f.TopDockSite;
  TPoint at = FreePoint(*f.TopDockSite, 0);
  for (int32_t tag = 10; at.X < 0 && tag >= 0; --tag) {
    TQuickToolBar* bar = f.ToolBars[tag];
    if (!bar->Visible() || bar->Parent() != f.TopDockSite) continue;
    target = bar;
    at = FreePoint(*bar, bar->HandleSize + 4);
  }
  ASSERT_GE(at.X, 0) << "no free place on the dock";
  const TPoint screen = target->ClientToScreen(at);
  Choice = f.TBHideMenu;
  Application->OnIdle = MakeEvent<&X11SkinToolbars::Idle>(this);
  ClickAt(screen.X, screen.Y, "3");
  EXPECT_TRUE(PumpUntil([&] { return Clicked && !IsQuickPopupOpen(); }, 12000));
  Application->OnIdle = {};
  PumpFor(300);
  ASSERT_FALSE(f.TopDockSite->Visible());
  EXPECT_EQ(CountColour("dock-hidden", transport, kBarColour), 0u);
  // A click on the work panel's own background brings the bars back.
  TPoint free = FreePoint(*f.WorkPanel, 4);
  ASSERT_GE(free.X, 0);
  free = f.WorkPanel->ClientToScreen(free);
  ClickAt(free.X, free.Y);
  PumpFor(300);
  EXPECT_TRUE(f.TopDockSite->Visible());
  EXPECT_EQ(CountColour("dock-back", transport, kBarColour), before);
}

TEST_F(X11SkinToolbars, APictureWallpaperShowsItsMiddleAtThePanelsCentre) {
  const std::string picture = FixtureDir + "/wallpaper.png";
  ASSERT_EQ(Tool({"convert", "-size", "300x200", "xc:", "-sparse-color", "bilinear",
                  "0,0 #E02010 299,0 #F0E040 0,199 #1030C0 299,199 #20C060", picture})
                .ExitCode,
            0);
  const test::TToolResult probe = Tool({"convert", picture, "-format", "%[fx:int(255*p{150,100}.r)],%[fx:int(255*p{150,100}.g)],%[fx:int(255*p{150,100}.b)]", "info:"});
  ASSERT_EQ(probe.ExitCode, 0);
  int32_t r = -1, g = -1, b = -1;
  ASSERT_EQ(std::sscanf(probe.Out.c_str(), "%d,%d,%d", &r, &g, &b), 3) << probe.Out;
  CreateSettingsStore();
  SettingsStore->WriteString("General", "BackPicFileName", picture);
  SettingsStore->WriteInteger("General", "BackMode", 0);
  StartProgram();
  TTarlomixMainForm& f = *MainForm;
  EXPECT_EQ(WallpaperSettings.Mode, 0);
  EXPECT_EQ(f.WorkPanel->WallPaper().GetWidth(), 300);
  // The windows of the first start stand aside: the panel's middle is its own.
  for (int32_t i = 0; i < f.WorkPanel->ControlCount(); ++i) f.WorkPanel->Controls(i)->SetVisible(false);
  PumpFor(300);
  const TPoint centre = f.WorkPanel->ClientToScreen({f.WorkPanel->Width() / 2, f.WorkPanel->Height() / 2});
  FlushWinBackend();
  const uint32_t pixel = RootShot("wallpaper").Pixel(centre.X, centre.Y);
  EXPECT_NEAR(int32_t(pixel >> 16), r, 2);
  EXPECT_NEAR(int32_t((pixel >> 8) & 0xFF), g, 2);
  EXPECT_NEAR(int32_t(pixel & 0xFF), b, 2);
}

TEST_F(X11SkinToolbars, ANoteOnTheLoopbackPortLightsTheInputLightInItsStatesColour) {
  TLoopbackMidiPorts ports;
  ports.AddPort("Loop");
  TMidiPortEnumerator* previous = SetMidiPorts(&ports);
  CreateSettingsStore();
  SettingsStore->WriteInteger("MIDI input\\Loop", "Enabled", 1);
  StartProgram();
  TTarlomixMainForm& f = *MainForm;
  ASSERT_NE(f.MIDIInputLED, nullptr);
  const TRect light = ScreenRect(f.MIDIInputLED);
  EXPECT_GT(CountColour("light-off", light, MIDIInputLightColour(0) & 0xFFFFFF), 0u);
  std::string error;
  std::unique_ptr<TMidiOutPort> feed = ports.OpenOutput(0, error);
  ASSERT_TRUE(feed) << error;
  // The light holds for a moment only: a shot counts when the light was still on after it was taken,
  // else a busy machine may have put it out first and the next note tries again.
  int32_t state = 0;
  std::vector<uint32_t> lit;
  for (int32_t attempt = 0; attempt < 5 && lit.empty(); ++attempt) {
    feed->SendShort(0x90 | (60 << 8) | (100 << 16));
    ASSERT_TRUE(PumpUntil([&] { return f.MIDIInputLED->State() != 0; }, 3000));
    state = f.MIDIInputLED->State();
    EXPECT_EQ(state, MIDIInLED.Tag);
    PumpFor(10);
    FlushWinBackend();
    std::vector<uint32_t> pixels = RootShot("light-on").Crop(light);
    if (f.MIDIInputLED->State() == state) lit = std::move(pixels);
    feed->SendShort(0x80 | (60 << 8));
    PumpUntil([&] { return f.MIDIInputLED->State() == 0; }, 3000);
  }
  ASSERT_FALSE(lit.empty()) << "the light went out before every shot";
  EXPECT_GT(std::count(lit.begin(), lit.end(), MIDIInputLightColour(state) & 0xFFFFFF), 3) << state;
  EXPECT_EQ(std::count(lit.begin(), lit.end(), MIDIInputLightColour(0) & 0xFFFFFF), 0);
  PumpFor(100);
  ShutDownMainWindow();
  feed.reset();
  SetMidiPorts(previous);
}

}  // namespace
}  // namespace kw
