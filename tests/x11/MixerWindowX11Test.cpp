// The mixer window on a real display (the test command's Xvfb at 144 dpi), driven by xdotool:
// F9 in the main window shows it; a click on insert 3's header selects the track, whose meter
// box the root screenshot shows outlined in the selection colour; "&Detached" then makes it a
// top-level window xdotool finds by that track's caption. A sampler channel routed to insert 1
// plays a sox-made 1 kHz sine; a 40 px drag down of the insert's fader sets the track's volume
// to the fader's value, and an offline render measures (sox stats) exactly that gain's drop in
// level.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/ChanList.h"
#include "engine/ChannelCommands.h"
#include "engine/PublicChannel.h"
#include "engine/FXTrack.h"
#include "engine/MixThread.h"
#include "engine/MixerParams.h"
#include "engine/OfflineRender.h"
#include "engine/RenderChoices.h"
#include "engine/SongTransport.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/WPControl.h"
#include "gui/controls/VectorPanel.h"
#include "gui/controls/VectorSlider.h"
#include "platform/WinPaint.h"
#include "song/ModelHooks.h"
#include "song/Patterns.h"
#include "song/SSGrid.h"
#include "song/SongClock.h"
#include "support/TempDir.h"
#include "ui/main/MainSettings.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/mixer/FXForm.h"
#include "ui/mixer/MixerTestSupport.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11MixerWindow : public test::TX11Fixture {
 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool") || !HasTool("convert") || !HasTool("xwd") || !HasTool("sox"))
      GTEST_SKIP() << "xdotool, xwd, ImageMagick or sox is not installed";
    UpdateVirtualWorkArea();
  }
  void TearDown() override {
    ShutDownMainWindow();
    SetModelHooks(nullptr);
    SetTransportHooks(nullptr);
    Hosted = false;
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
  void Key(const std::string& name) {
    ASSERT_EQ(Tool({"xdotool", "key", "--clearmodifiers", name}).ExitCode, 0);
    PumpFor(250);
  }
  void MoveTo(TPoint p) {
    ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y)}).ExitCode, 0);
    PumpFor(60);
  }
  void Button(bool down) {
    ASSERT_EQ(Tool({"xdotool", down ? "mousedown" : "mouseup", "1"}).ExitCode, 0);
    PumpFor(80);
  }
  test::TScopedSettingsFile Settings;
  test::TTempDir Dir;
};

TEST_F(X11MixerWindow, F9ClickSelectsDetachesAndTheFaderChangesWhatIsHeard) {
  ApplyDispMetrics(144, 144, 0, 144, 0);
  test::StartMainWindowAs(true);
  ASSERT_NE(MainForm, nullptr);
  MainForm->SetBounds(0, 0, 1600, 900);
  MainForm->Show();
  PumpFor(300);

  // A sampler channel plays the sine from the first step of pattern 1 (two seconds at 120
  // beats a minute) into insert 1, routed to the master as in a new project.
  ResetMixerForNewProject();
  SetTempo(120.0, false);
  CurrentPattern = 1;
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  const std::string sine = Dir.File("sine.wav");
  ASSERT_EQ(Tool({"sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", sine, "synth", "3", "sine", "1000", "vol",
                  "0.5"})
                .ExitCode,
            0);
  TPublicChannel* channel = AddChannel(-1, 0);
  ASSERT_NE(channel, nullptr);
  ASSERT_TRUE(channel->LoadFile(sine, 0));
  channel->SetMixerTrack(1);
  channel->Grid()->SetStep(0, true);

  // The user works in the main window and presses F9.
  TTarlomixMainForm& f = *MainForm;
  MoveTo(f.WorkPanel->ClientToScreen({40, f.WorkPanel->Height() - 40}));
  Button(true);
  Button(false);
  Key("F9");
  ASSERT_TRUE(PumpUntil([] { return FXForm && FXForm->Visible(); })) << "F9 shows the mixer";
  TFXForm& mixer = *FXForm;
  PumpFor(300);

  // Insert 5 routes into insert 7: a click on 5's header, then on 7's route button.
  auto click = [&](TControl* c, TPoint at) {
    MoveTo(c->ClientToScreen(at));
    Button(true);
    Button(false);
  };
  click(mixer.Controls[5].Strip, {mixer.Controls[5].Strip->Width() / 2, mixer.Geometry.HeaderHeight / 2});
  ASSERT_TRUE(PumpUntil([] { return SelectedTrack == 5; }));
  TQuickBtn* route = mixer.Controls[7].RouteBtn;
  ASSERT_NE(route, nullptr);
  click(route, {route->Width() / 2, route->Height() / 2});
  ASSERT_TRUE(PumpUntil([] { return FXTracks[5].Sends[7].On; })) << "7's route button routes 5 into it";

  // A click on insert 3's header selects it: its meter box is outlined.
  TMixerTrackBtn* three = mixer.Controls[3].Strip;
  ASSERT_NE(three, nullptr);
  const TPoint header = three->ClientToScreen({three->Width() / 2, mixer.Geometry.HeaderHeight / 2});
  MoveTo(header);
  Button(true);
  Button(false);
  ASSERT_TRUE(PumpUntil([] { return SelectedTrack == 3; })) << "the click selects insert 3";
  EXPECT_EQ(mixer.Caption(), "Mixer - Insert 3");
  FlushWinBackend();
  PumpFor(300);
  const TRect box = three->MeterBox();
  const TPoint outline = three->ClientToScreen({box.Left + 1, box.Bottom - 8});
  EXPECT_EQ(RootPixel("mixer-selected", outline.X, outline.Y), 0xA8E44Au) << "(168, 228, 74) outlines the meter box";
  // The current track's mark, U+F091 of the program's glyph font, in the same colour in its
  // strip's glyph zone; insert 4's zone has none. Insert 7's zone shows the routed-in mark,
  // U+F08E in the pan knob's colour less 0x101010, clear of its route button's own caption.
  {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(RootScreenshot("mixer-mark", w, h, rgb));
    auto marked = [&](TMixerTrackBtn* strip, uint32_t colour = 0xA8E44A) {
      const TRect z = strip->GlyphZone();
      int32_t n = 0;
      for (int32_t y = z.Top; y < z.Bottom; ++y)
        for (int32_t x = z.Left; x < z.Right; ++x) {
          const TPoint p = strip->ClientToScreen({x, y});
          if (p.X < 0 || p.Y < 0 || p.X >= w || p.Y >= h) continue;
          const uint8_t* c = &rgb[(size_t(p.Y) * size_t(w) + size_t(p.X)) * 3];
          n += (uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]) == colour;
        }
      return n;
    };
    EXPECT_GT(marked(three), 4) << "insert 3 carries the current track's mark";
    EXPECT_EQ(marked(mixer.Controls[4].Strip), 0);
    ASSERT_TRUE(mixer.Controls[7].RouteBtn->Visible());
    EXPECT_GT(marked(mixer.Controls[7].Strip, 0xEFAC30), 4) << "insert 5 routes into 7";
    EXPECT_EQ(marked(mixer.Controls[8].Strip, 0xEFAC30), 0);
  }

  // Detached, the window is a top-level window of the selected track's caption; docked again
  // for the fader.
  mixer.FXDetachMenu->Click();
  EXPECT_TRUE(mixer.Detached());
  EXPECT_TRUE(PumpUntil([&] { return !WindowsNamed("^Mixer - Insert 3$", true).empty(); }))
      << "xdotool finds the detached mixer";
  mixer.FXDetachMenu->Click();
  ASSERT_FALSE(mixer.Detached());
  PumpFor(300);

  // The fader of insert 1 dragged 40 px down.
  const std::string before = Dir.File("before.wav"), after = Dir.File("after.wav");
  TRenderChoices choices = DefaultRenderChoices(before, 1);
  choices.Mode = 1;
  choices.TailMode = 0;
  ASSERT_TRUE(RunRender(choices));
  TVectorSlider* fader = mixer.Controls[1].Fader;
  const TRect handle = fader->HandleRect(fader->DisplayPos());
  const TPoint grip = fader->ClientToScreen({(handle.Left + handle.Right) / 2, (handle.Top + handle.Bottom) / 2});
  MoveTo(grip);
  Button(true);
  for (int i = 1; i <= 4; ++i) MoveTo({grip.X, grip.Y + 10 * i});
  Button(false);
  PumpFor(200);
  const int32_t v = fader->Value();
  EXPECT_LT(v, 12800) << "the drag lowered the fader";
  EXPECT_EQ(FXTracks[1].Volume, v) << "the track's volume is the fader's value";
  choices.FileName = after;
  ASSERT_TRUE(RunRender(choices));
  EXPECT_GT(test::SoxRmsDb(before), -30.0) << "the channel's sine is heard through insert 1";
  const double drop = test::SoxRmsDb(before) - test::SoxRmsDb(after);
  EXPECT_NEAR(drop, -20 * std::log10(MixerVolumeToGain(v)), 0.1) << test::SoxRmsDb(before) << " " << test::SoxRmsDb(after);

  // A press on a strip's fader makes its track current ("Auto select linked modules" is on).
  EXPECT_EQ(mixer.Caption(), "Mixer - Insert 1");
  ResetPattern(1);
}

// A right press on insert 2's mute button solos it (insert 3 falls silent, the button stays
// down); Shift+Enter folds the side panels, leaving the splitters' dark fill where insert 4's
// strip stood on the left panel, and folds them out again.
TEST_F(X11MixerWindow, MuteButtonSolosAndShiftEnterFoldsTheSidePanels) {
  ApplyDispMetrics(144, 144, 0, 144, 0);
  test::StartMainWindowAs(true);
  ASSERT_NE(MainForm, nullptr);
  MainForm->SetBounds(0, 0, 1600, 900);
  MainForm->Show();
  PumpFor(300);
  ResetMixerForNewProject();
  FXTracks[4].Dock = 0;
  TTarlomixMainForm& f = *MainForm;
  MoveTo(f.WorkPanel->ClientToScreen({40, f.WorkPanel->Height() - 40}));
  Button(true);
  Button(false);
  Key("F9");
  ASSERT_TRUE(PumpUntil([] { return FXForm && FXForm->Visible(); })) << "F9 shows the mixer";
  TFXForm& mixer = *FXForm;
  mixer.RebuildTracks();
  PumpFor(300);

  TQuickBtn* mute = mixer.Controls[2].MuteBtn;
  ASSERT_NE(mute, nullptr);
  MoveTo(mute->ClientToScreen({mute->Width() / 2, mute->Height() / 2}));
  ASSERT_EQ(Tool({"xdotool", "click", "3"}).ExitCode, 0);
  PumpFor(300);
  EXPECT_TRUE(FXTracks[2].Enabled);
  EXPECT_FALSE(FXTracks[3].Enabled) << "solo";
  EXPECT_TRUE(mute->Down());

  // The left panel holds insert 4; folded, the splitter stands at the window's left edge.
  ASSERT_TRUE(mixer.TracksPanelL->Visible());
  TMixerTrackBtn* four = mixer.Controls[4].Strip;
  const TPoint at = four->ClientToScreen({four->Width() / 2, 6});
  MoveTo(mixer.Controls[10].Strip->ClientToScreen({4, 6}));
  Button(true);
  Button(false);
  mixer.SetFocus();  // the keys go to the window the user clicked in
  PumpFor(100);
  Key("shift+Return");
  ASSERT_TRUE(PumpUntil([&] { return !mixer.TracksPanelL->Visible(); })) << "Shift+Enter folds the side panels";
  PumpFor(300);
  const TPoint splitter = mixer.SplitterBoxL->ClientToScreen({mixer.SplitterBoxL->Width() / 2, 6});
  EXPECT_EQ(RootPixel("mixer-folded", splitter.X, splitter.Y), 0x1D262Bu) << "the splitter's fill";
  Key("shift+Return");
  ASSERT_TRUE(PumpUntil([&] { return mixer.TracksPanelL->Visible(); }));
  PumpFor(300);
  EXPECT_NE(RootPixel("mixer-unfolded", at.X, at.Y), 0x1D262Bu) << "insert 4's strip is back";
}

}  // namespace
}  // namespace kw
