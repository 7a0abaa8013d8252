// The mixer's meters and routing on a real display (the test command's Xvfb at 144 dpi),
// driven by xdotool with animations off: while the song plays a sine into insert 1, its meter
// lights green and silent insert 2's does not, until a click on insert 1's mute button; with
// insert 1 current a click on insert 2's route button routes 1 to 2, shows the send knob on
// strip 2 and draws the cable; band 2's marker of the band display dragged up raises its gain,
// the curve lit while held and at rest after the release.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/QuickRegIniFile.h"
#include "engine/AudioOutput.h"
#include "engine/DSPPlugin.h"
#include "engine/FXTrack.h"
#include "engine/MixerParams.h"
#include "engine/SongTransport.h"
#include "engine/MixerFixture.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/WPControl.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/VectorPanel.h"
#include "gui/controls/VectorSlider.h"
#include "gui/controls/VectorWheel.h"
#include "platform/WinPaint.h"
#include "song/ModelHooks.h"
#include "song/SongClock.h"
#include "ui/main/MainSettings.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/mixer/EQBandDisplay.h"
#include "ui/mixer/FXForm.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

// An effect slot that plays a 1 kHz sine at half scale, whatever comes in.
class TSineSource : public test::TFakeEffect {
 public:
  void Process(const float*, float* out, int32_t frames) override {
    for (int32_t i = 0; i < frames; ++i) {
      out[2 * i] = out[2 * i + 1] = 0.5f * float(std::sin(Phase));
      Phase += 2 * M_PI * 1000 / 44100;
    }
  }
  double Phase = 0;
};

class X11MixerViews : public test::TX11Fixture {
 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool") || !HasTool("convert") || !HasTool("xwd")) GTEST_SKIP() << "xdotool, xwd or ImageMagick is missing";
    UpdateVirtualWorkArea();
    fAnimations = FancyAnimationsLevel;
    FancyAnimationsLevel = 0;
  }
  void TearDown() override {
    ShutDownMainWindow();
    SetModelHooks(nullptr);
    SetTransportHooks(nullptr);
    Hosted = false;
    FancyAnimationsLevel = fAnimations;
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
  void Key(const std::string& name) {
    ASSERT_EQ(Tool({"xdotool", "key", "--clearmodifiers", name}).ExitCode, 0);
    PumpFor(250);
  }
  void Click(TControl* c, TPoint p) {
    const TPoint s = c->ClientToScreen(p);
    ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(s.X), std::to_string(s.Y), "click", "1"}).ExitCode, 0);
    PumpFor(250);
  }
  // The main window at 144 dpi on a new project and the mixer F9 shows; null when it does not.
  TFXForm* OpenMixer() {
    ApplyDispMetrics(144, 144, 0, 144, 0);
    test::StartMainWindowAs(false);
    if (!MainForm) return nullptr;
    MainForm->SetBounds(0, 0, 1600, 900);
    MainForm->Show();
    PumpFor(300);
    ResetMixerForNewProject();
    Click(MainForm->WorkPanel, {40, MainForm->WorkPanel->Height() - 40});
    Key("F9");
    return PumpUntil([] { return FXForm && FXForm->Visible(); }) ? FXForm : nullptr;
  }
  // Pixels of a strip's meter in a root screenshot whose green is above 180 (and well above
  // its red: the fader's grey handle stands over the meter).
  static int32_t BrightGreenPixels(const std::vector<uint8_t>& rgb, int w, int h, TMixerTrackBtn* strip) {
    const TRect m = strip->MeterRect;
    const TPoint at = strip->ClientToScreen({m.Left, m.Top});
    int32_t n = 0;
    for (int32_t y = std::max(at.Y, 0); y < std::min(at.Y + m.Bottom - m.Top, h); ++y)
      for (int32_t x = std::max(at.X, 0); x < std::min(at.X + m.Right - m.Left, w); ++x)
      {
        const uint8_t* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
        n += p[1] > 180 && p[1] > p[0] + 40;
      }
    return n;
  }
  test::TScopedSettingsFile Settings;
  int32_t fAnimations = 2;
};

TEST_F(X11MixerViews, MetersLightWhilePlayingAndARouteButtonRoutesWithACable) {
  ApplyDispMetrics(144, 144, 0, 144, 0);
  // A machine without sound: the stored device is the null device, which plays on the real
  // clock.
  BuildOutputDeviceList();
  const int32_t null = FindOutput(okOwnDevice, "Null device");
  ASSERT_GE(null, 0);
  CreateSettingsStore();
  SettingsStore->WriteString("Devices\\Audio output", "Device name", OutputDeviceName(null));
  test::StartMainWindowAs(false);
  ASSERT_TRUE(AudioOutputOpen());
  ASSERT_NE(MainForm, nullptr);
  MainForm->SetBounds(0, 0, 1600, 900);
  MainForm->Show();
  PumpFor(300);
  ResetMixerForNewProject();
  TPluginRack& slot = *MixerSlot(1, 0);
  slot.Plugin = std::make_unique<TSineSource>();
  slot.PluginKind = pkNative;
  slot.SetActive(true);
  UpdateTrackEffectList(1);

  TTarlomixMainForm& f = *MainForm;
  Click(f.WorkPanel, {40, f.WorkPanel->Height() - 40});
  Key("F9");
  ASSERT_TRUE(PumpUntil([] { return FXForm && FXForm->Visible(); })) << "F9 shows the mixer";
  TFXForm& mixer = *FXForm;
  PumpFor(300);

  // The song plays: the sine reaches insert 1's meter on the GUI tick.
  Click(f.StartBtn, {f.StartBtn->Width() / 2, f.StartBtn->Height() / 2});
  ASSERT_TRUE(PumpUntil([] { return PlayState != 0; })) << "playing";
  PumpFor(600);
  FlushWinBackend();
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(RootScreenshot("meters-playing", w, h, rgb));
  EXPECT_GT(BrightGreenPixels(rgb, w, h, mixer.Controls[1].Strip), 0) << "insert 1's meter lights";
  EXPECT_EQ(BrightGreenPixels(rgb, w, h, mixer.Controls[2].Strip), 0) << "silent insert 2's does not";
  TQuickBtn* mute = mixer.Controls[1].MuteBtn;
  Click(mute, {mute->Width() / 2, mute->Height() / 2});
  ASSERT_FALSE(FXTracks[1].Enabled);
  PumpFor(300);
  FlushWinBackend();
  ASSERT_TRUE(RootScreenshot("meters-muted", w, h, rgb));
  EXPECT_EQ(BrightGreenPixels(rgb, w, h, mixer.Controls[1].Strip), 0) << "a muted track's meter is dimmed";
  Click(f.StopBtn, {f.StopBtn->Width() / 2, f.StopBtn->Height() / 2});
  ASSERT_TRUE(PumpUntil([] { return PlayState == 0; }));

  // Insert 1 current, a click on insert 2's route button.
  TMixerTrackBtn* one = mixer.Controls[1].Strip;
  Click(one, {one->Width() / 2, mixer.Geometry.HeaderHeight / 2});
  ASSERT_TRUE(PumpUntil([] { return SelectedTrack == 1; }));
  TQuickBtn* route = mixer.Controls[2].RouteBtn;
  ASSERT_NE(route, nullptr);
  ASSERT_TRUE(route->Enabled());
  const TPoint knobAt = route->ClientToScreen({route->Width() / 2, route->Height() / 2});
  FlushWinBackend();
  const uint32_t before = RootPixel("route-before", knobAt.X, knobAt.Y + 2);
  Click(route, {route->Width() / 2, route->Height() / 2});
  EXPECT_TRUE(PumpUntil([] { return FXTracks[1].Sends[2].On != 0; })) << "insert 1 routes to insert 2";
  ASSERT_NE(mixer.Controls[2].SendKnob, nullptr) << "the send knob shows on strip 2";
  EXPECT_TRUE(mixer.Controls[2].SendKnob->Visible());
  const auto& cables = mixer.CablesBoxes[1]->Cables;
  EXPECT_TRUE(std::any_of(cables.begin(), cables.end(), [](const TCablePoints& c) { return c.Target == 2; }))
      << "a cable to insert 2 (beside the one to the master)";
  PumpFor(300);
  FlushWinBackend();
  EXPECT_NE(RootPixel("route-after", knobAt.X, knobAt.Y + 2), before) << "the knob and cable are drawn";
}

// Pixels of the band display in a root screenshot of exactly one colour.
int32_t BandPixels(const std::vector<uint8_t>& rgb, int w, int h, TControl* v, uint32_t rgbColour) {
  const TPoint at = v->ClientToScreen({0, 0});
  int32_t n = 0;
  for (int32_t y = std::max(at.Y, 0); y < std::min(at.Y + v->Height(), h); ++y)
    for (int32_t x = std::max(at.X, 0); x < std::min(at.X + v->Width(), w); ++x) {
      const uint8_t* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
      n += (uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) == rgbColour;
    }
  return n;
}

// Pixels of a control in a root screenshot whose green is above the level.
int32_t PixelsGreenAbove(const std::vector<uint8_t>& rgb, int w, int h, TControl* c, uint8_t level) {
  const TPoint at = c->ClientToScreen({0, 0});
  int32_t n = 0;
  for (int32_t y = std::max(at.Y, 0); y < std::min(at.Y + c->Height(), h); ++y)
    for (int32_t x = std::max(at.X, 0); x < std::min(at.X + c->Width(), w); ++x)
      n += rgb[(size_t(y) * size_t(w) + size_t(x)) * 3 + 1] > level;
  return n;
}

TEST_F(X11MixerViews, TheInspectorShowsItsEQCaptionsAndSeparatorLines) {
  TFXForm* shown = OpenMixer();
  ASSERT_NE(shown, nullptr) << "F9 shows the mixer";
  TFXForm& mixer = *shown;
  // Detached and as tall as the screen: room for the whole EQ with its captions.
  mixer.FXDetachMenu->Click();
  ASSERT_TRUE(mixer.Detached());
  mixer.SetBounds(0, 0, 1400, 900);
  PumpFor(400);
  ASSERT_TRUE(mixer.EQLabel->Visible());
  ASSERT_LE(mixer.EQLevelSliders[0]->Top() + mixer.EQLevelSliders[0]->Height(), mixer.EQFreqKnobs[0]->Top())
      << "the sliders end above the knob rows";
  FlushWinBackend();
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(RootScreenshot("inspector", w, h, rgb));
  // The captions' light text over the dark panel; the lines in their darker colour.
  for (TQuickLabel* l : {mixer.EQLabel, mixer.EQFreqLabel, mixer.EQWidthLabel})
    EXPECT_GT(PixelsGreenAbove(rgb, w, h, l, 0x70), 0) << l->Caption() << " is drawn";
  for (TVectorPanel* line : {mixer.EQSeparator, mixer.DelaySeparator}) {
    const TPoint at = line->ClientToScreen({line->Width() / 2, line->Height() / 2});
    EXPECT_EQ(RootPixel(line->Name().c_str(), at.X, at.Y), 0x22272Bu) << line->Name();
    const TPoint above = line->ClientToScreen({line->Width() / 2, -2});
    EXPECT_NE(RootPixel("above-line", above.X, above.Y), 0x22272Bu) << "a line, not a band";
  }
}

TEST_F(X11MixerViews, ABandMarkerDraggedUpRaisesItsGainWithTheCurveLitWhileHeld) {
  TFXForm* shown = OpenMixer();
  ASSERT_NE(shown, nullptr) << "F9 shows the mixer";
  TFXForm& mixer = *shown;
  PumpFor(300);
  TMixerTrackBtn* one = mixer.Controls[1].Strip;
  Click(one, {one->Width() / 2, mixer.Geometry.HeaderHeight / 2});
  ASSERT_TRUE(PumpUntil([] { return SelectedTrack == 1; }));
  TBandVisual* v = mixer.BandVisual;
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->Visible());
  ASSERT_EQ(FXTracks[1].EQBands[1].Gain, 0);
  PumpFor(200);

  // A press on band 2's marker, dragged 30 px up in steps, held.
  const TPoint p = v->ClientToScreen({int32_t(std::lround(v->Markers[1])), v->Height() / 2});
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y), "mousedown", "1"}).ExitCode, 0);
  PumpFor(150);
  for (int32_t dy = 10; dy <= 30; dy += 10) {
    ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y - dy)}).ExitCode, 0);
    PumpFor(100);
  }
  ASSERT_TRUE(PumpUntil([v] { return v->EditedBand == 1 && FXTracks[1].EQBands[1].Gain > 0; }))
      << "band 2 is edited and its gain rises";
  // The screen is read until it shows the curve in the colour expected (and none of the other).
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  const auto shows = [&](const char* name, uint32_t shown, uint32_t gone) {
    return PumpUntil([&] {
      FlushWinBackend();
      return RootScreenshot(name, w, h, rgb) && BandPixels(rgb, w, h, v, shown) > 0 &&
             BandPixels(rgb, w, h, v, gone) == 0;
    });
  };
  EXPECT_TRUE(shows("eq-held", 0xFFBE5D, 0xBFC8CD)) << "the curve is lit while a band is dragged";
  ASSERT_EQ(v->EditedBand, 1) << "still held when the screenshot was taken";

  ASSERT_EQ(Tool({"xdotool", "mouseup", "1"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([v] { return v->EditedBand == -1; })) << "the release ends the edit";
  const int32_t gain = FXTracks[1].EQBands[1].Gain;
  EXPECT_GT(gain, 0);
  EXPECT_EQ(mixer.EQLevelSliders[1]->Value(), gain) << "the level slider shows the new gain";
  EXPECT_TRUE(shows("eq-released", 0xBFC8CD, 0xFFBE5D)) << "the resting curve";
  EXPECT_EQ(v->EditedBand, -1) << "still released when the screenshot was taken";
}

}  // namespace
}  // namespace kw
