// The main window's meters, headless: the MIDI input light shows each state's glyph in its
// colour when the MIDI input asks for a repaint, and goes out with the refresh tick; the sync
// light's bar stands at the beat of the output's sync word, nothing on odd words; the CPU
// panel's refresh speed sets the meters' period, and hiding the panel stops them; the time
// panel's display reads the song's time, "-0" before the first bar and "REC IN n" in the
// precount, and a left press switches it to minutes.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "engine/MIDIThread.h"
#include "engine/MixerThreading.h"
#include "gui/base/QuickFont.h"
#include "support/MenuScript.h"
#include "gui/base/QuickPopupMenu.h"
#include "core/QuickRegIniFile.h"
#include "gui/base/QuickToolBar.h"
#include "engine/SongTransport.h"
#include "song/PositionTexts.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "midi/MIDIInDevice.h"
#include "platform/WinHeadless.h"
#include "song/ModelHooks.h"
#include "song/SongClock.h"
#include "ui/main/MainSettings.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"
#include "ui/main/MIDILights.h"
#include "ui/main/TimePanel.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {
namespace {

// The beat is half the sync word, and the bar's centre runs from half a bar width inside the left
// edge to half a bar width inside the right one. The bar is 0.4 of the height wide.
TEST(MIDISyncLight, TheBarStandsAtTheBeatOfEvenWords) {
  struct TCase {
    int32_t State, Beats;
    double Width, Height, Centre;  // Centre < 0: nothing drawn
  };
  // For 100 by 20 and four beats the bar is 8 wide, so its centre runs from 4 to 96: word 2 is
  // beat 1, at 4 + 92 / 3 = 34.67, and word 6 is the last beat, at 96. With one beat per bar there
  // is no span to divide, and the bar stays at the left edge, centre 2.
  for (const TCase c : {TCase{7, 4, 100, 20, -1}, TCase{1, 4, 100, 20, -1}, TCase{6, 4, 100, 20, 96},
                        TCase{0, 4, 100, 20, 4}, TCase{2, 4, 100, 20, 34.6666667}, TCase{4, 3, 60, 10, 58},
                        TCase{0, 1, 60, 10, 2}}) {
    SCOPED_TRACE(c.State);
    const TRectD bar = MIDISyncLightBar(c.State, c.Beats, c.Width, c.Height);
    if (c.Centre < 0) {
      // Nothing drawn means an empty rectangle, its right edge not beyond its left one.
      EXPECT_LE(bar.Right, bar.Left);
      continue;
    }
    EXPECT_NEAR((bar.Left + bar.Right) / 2, c.Centre, 1e-6);
    EXPECT_NEAR(bar.Right - bar.Left, 0.4 * c.Height, 1e-9);
  }
}

TEST(TimeDisplayTexts, NegativeBarsPrecountAndPadding) {
  struct TCase {
    int32_t Numbers[3];
    bool Minutes, Beat;
    const char *Big, *Middle, *Small, *Caption;
  };
  // Numbers hold the bar, the middle unit and the small one. A bar below zero is shown one higher,
  // so -1 reads "-0" and -3 reads "-2". A negative middle number means precount: its size goes
  // into the big text, and the middle and small texts are empty. The last two arguments of the
  // call pad the middle and small numbers to two digits; the big one is never padded.
  for (const TCase& c : {TCase{{-1, 3, 5}, false, false, "-0", "03", "05", "B:S:T"},
                         TCase{{-3, 1, 0}, false, true, "-2", "01", "00", "B:B:T"},
                         TCase{{1, -2, 0}, false, false, "REC IN 2", "", "", "B:S:T"},
                         TCase{{12, 16, 23}, false, false, "12", "16", "23", "B:S:T"},
                         TCase{{2, 5, 7}, true, false, "2", "05", "07", "M:S:CS"}}) {
    SCOPED_TRACE(c.Big);
    const TTimeTexts t = TimeDisplayTexts(c.Numbers, c.Minutes, c.Beat, 2, 2);
    EXPECT_EQ(t.Big, c.Big);
    EXPECT_EQ(t.Middle, c.Middle);
    EXPECT_EQ(t.Small, c.Small);
    EXPECT_EQ(t.Caption, c.Caption);
    // Only the middle number's sign marks a precount; a negative bar alone does not.
    EXPECT_EQ(t.Precount, c.Numbers[1] < 0);
  }
}

class MIDILights : public ::testing::Test {
 protected:
  void SetUp() override {
    test::StartHeadlessMainWindow();
  }
  // The light states are globals that outlive the window, so they are put back for the next test.
  // The sync word rests at 1 because an odd word draws no bar.
  void TearDown() override {
    test::EndMainWindow();
    MIDIInLED = TMIDIInLEDState();
    SyncBeatPhase = 1;
  }
  // Reads the control's area from the composed screen. The messages are processed first so that
  // pending repaints are in the picture.
  std::vector<uint32_t> Pixels(TControl* c) {
    const TPoint at = c->ClientToScreen({0, 0});
    Application->ProcessMessages();
    return headless::ComposeScreen({at.X, at.Y, at.X + c->Width(), at.Y + c->Height()});
  }
  // Compares the low 24 bits only, so the top byte of a pixel does not matter. The match is exact:
  // a blended shade of the colour is not counted.
  static size_t Count(const std::vector<uint32_t>& pixels, uint32_t colour) {
    return size_t(std::count_if(pixels.begin(), pixels.end(),
                                [&](uint32_t p) { return (p & 0xFFFFFF) == (colour & 0xFFFFFF); }));
  }
  // Members are built before SetUp and destroyed after TearDown, so the settings file and the
  // message box script cover the window's whole life.
  test::TScopedSettingsFile Settings;
  test::TScriptedMsgBox Boxes;
};

TEST_F(MIDILights, TheInputLightShowsEachStateInItsColourAndGoesOut) {
  TMIDIInputLED& led = *MainForm->MIDIInputLED;
  ASSERT_TRUE(led.Visible());
  ASSERT_GE(led.Height(), 12);
  // Both lights stand on the control bar and cover none of its other controls.
  for (TControl* light : {static_cast<TControl*>(&led), static_cast<TControl*>(MainForm->MIDISyncLED)}) {
    const TRect r = light->BoundsRect();
    EXPECT_GE(r.Left, MainForm->ControlToolBar->HandleSize);
    EXPECT_LE(r.Bottom, MainForm->ControlToolBar->Height());
    for (int32_t i = 0; i < MainForm->ControlToolBar->ControlCount(); ++i) {
      TControl* other = MainForm->ControlToolBar->Controls(i);
      if (other == &led || other == MainForm->MIDISyncLED || !other->Visible()) continue;
      const TRect o = other->BoundsRect();
      // Two rectangles are apart when one ends before the other begins on either axis; touching
      // edges are allowed.
      EXPECT_TRUE(r.Right <= o.Left || o.Right <= r.Left || r.Bottom <= o.Top || o.Bottom <= r.Top)
          << light->Name() << " over " << other->Name();
      EXPECT_GT(o.Width(), 0) << other->Name();
    }
  }
  struct TLook {
    int32_t State;
    char Glyph;
    uint32_t Colour;
  };
  // States 2 and 3 share a glyph and differ in colour alone, so the pixels have to tell them
  // apart.
  for (const TLook l : {TLook{1, 'T', 0x27DF85}, TLook{2, 'U', 0xF98535}, TLook{3, 'U', 0x00CFFF},
                        TLook{0, 'S', 0x5B6469}}) {
    SCOPED_TRACE(l.State);
    EXPECT_EQ(MIDIInputLightGlyph(l.State), l.Glyph);
    MIDIInLED.Tag = l.State;
    MIDIInLED.Countdown = 0;
    ModelHooks().RepaintMIDIInLED();
    EXPECT_EQ(led.State(), l.State);
    const std::vector<uint32_t> pixels = Pixels(&led);
    EXPECT_GT(Count(pixels, l.Colour), size_t(3)) << "the glyph in its colour";
    // The colours of the other states must be gone too, which shows that the previous state's
    // glyph was painted over.
    for (const uint32_t other : {0x27DF85u, 0xF98535u, 0x00CFFFu, 0x5B6469u})
      if (other != l.Colour) EXPECT_EQ(Count(pixels, other), 0u) << std::hex << other;
  }
  // The tick's countdown puts it out.
  MIDIInLED.Tag = 1;
  // One tick is left: the repaint still shows state 1, and the single tick after it ends the
  // countdown.
  MIDIInLED.Countdown = 1;
  ModelHooks().RepaintMIDIInLED();
  EXPECT_EQ(led.State(), 1);
  MainForm->GUITick();
  EXPECT_EQ(led.State(), 0);
}

TEST_F(MIDILights, TheSyncLightFollowsTheSyncWordAtEachTick) {
  TMIDISyncLED& led = *MainForm->MIDISyncLED;
  constexpr uint32_t kBar = 0x27DF85;
  SyncBeatPhase = 1;
  MainForm->GUITick();
  EXPECT_EQ(Count(Pixels(&led), kBar), 0u);
  // The first and the last beat of the bar; with four beats these are words 0 and 6.
  for (const int32_t state : {0, 2 * (BeatsPerBar - 1)}) {
    SyncBeatPhase = state;
    // No repaint is requested here: the tick itself carries the new sync word to the light.
    MainForm->GUITick();
    EXPECT_EQ(led.State(), state);
    const TRectD bar = MIDISyncLightBar(state, BeatsPerBar, led.Width(), led.Height());
    const TPoint at = led.ClientToScreen({0, 0});
    Application->ProcessMessages();
    // The column through the bar's middle keeps clear of its side edges, so each pixel of it must
    // have the full colour from top to bottom.
    const int32_t middle = int32_t((bar.Left + bar.Right) / 2);
    const std::vector<uint32_t> column =
        headless::ComposeScreen({at.X + middle, at.Y, at.X + middle + 1, at.Y + led.Height()});
    EXPECT_EQ(Count(column, kBar), size_t(led.Height())) << state;
  }
}

TEST_F(MIDILights, TheRefreshSpeedSetsTheMeterPeriodAndAHiddenCPUPanelStopsIt) {
  TTarlomixMainForm& f = *MainForm;
  ASSERT_NE(f.CPUMeterMenu, nullptr);
  ASSERT_EQ(f.CPUToolBar->PopupMenu(), f.CPUMeterMenu);
  const auto item = [&](const std::string& caption) -> TMenuItem* {
    for (int32_t i = 0; i < f.CPUMeterMenu->Items()->Count(); ++i)
      if (f.CPUMeterMenu->Items()->Items(i)->Caption() == caption) return f.CPUMeterMenu->Items()->Items(i);
    return nullptr;
  };
  struct TSpeed {
    const char* Caption;
    int32_t Tag, PeriodMs;
  };
  f.CPUToolBar->SetVisible(true);
  // The period is the item's tag times 48 ms: 2 gives 96, 10 gives 480 and 20 gives 960.
  for (const TSpeed s : {TSpeed{"Fast", 2, 96}, TSpeed{"Slow", 20, 960}, TSpeed{"Medium", 10, 480}}) {
    SCOPED_TRACE(s.Caption);
    TMenuItem* choice = item(s.Caption);
    ASSERT_NE(choice, nullptr);
    choice->Click();
    EXPECT_EQ(MainSwitches.CPUMeterSpeed, s.Tag);
    EXPECT_EQ(f.Tick.MeterCountdown, 0) << "the next tick measures";
    f.GUITick();
    ASSERT_GT(f.Tick.IntervalMs, 0);
    // The tick that measures counts as the first of the period, hence one less. At an interval of
    // 24 ms, for example, 96 ms would be four ticks, with three left to wait.
    EXPECT_EQ(f.Tick.MeterCountdown, s.PeriodMs / f.Tick.IntervalMs - 1);
    // The popup handler sets the check marks, so it has to run before they are read.
    f.CPUMeterMenu->OnPopup(f.CPUMeterMenu);
    EXPECT_TRUE(choice->Checked());
  }
  f.CPUToolBar->SetVisible(false);
  // -1 is the stopped state, which a tick leaves alone; 0 means that the next tick measures.
  EXPECT_EQ(f.Tick.MeterCountdown, -1);
  f.GUITick();
  EXPECT_EQ(f.Tick.MeterCountdown, -1) << "stopped while hidden";
  f.CPUToolBar->SetVisible(true);
  EXPECT_EQ(f.Tick.MeterCountdown, 0);
  // Each choice as the opened menu shows it.
  f.CPUMeterMenu->OnPopup(f.CPUMeterMenu);
  item("Show available")->Click();
  EXPECT_TRUE(MainSwitches.ShowAvailMem);
  f.CPUMeterMenu->OnPopup(f.CPUMeterMenu);
  item("Show used")->Click();
  EXPECT_FALSE(MainSwitches.ShowAvailMem);
}

TNotifyEvent gCPUMenuPopup;
uint32_t gFontsAtPopup[4];
// Stands in for the menu's popup handler: it runs the real one first, then takes the font counts
// straight away, so they match those in the captions just built.
void CountFontsAtPopup(void*, TObject* sender) {
  gCPUMenuPopup(sender);
  GetFontCacheStats(gFontsAtPopup);
}

TEST_F(MIDILights, TheCPUPanelsMenuShowsTheWorkerThreadsAndTheGlyphCache) {
  TTarlomixMainForm& f = *MainForm;
  f.Show();
  f.CPUToolBar->SetVisible(true);
  Application->ProcessMessages();
  // The bar's own top edge: the meters start below it.
  const TPoint at = f.CPUToolBar->ClientToScreen({f.CPUToolBar->Width() / 2, 1});
  bool open = false;
  std::vector<std::string> shown;
  uint32_t stats[4] = {};
  // The cache's counts as the menu reads them: its own window takes fonts once it opens.
  gCPUMenuPopup = f.CPUMeterMenu->OnPopup;
  f.CPUMeterMenu->OnPopup = TNotifyEvent{CountFontsAtPopup, nullptr};
  // The menu is inspected from a step that runs while it is open. The step only collects, and the
  // checks follow once it has closed, because a failed ASSERT inside the lambda would leave the
  // lambda and not the test.
  test::RunWhileMenuOpen(f.Handle(), [&] { f.CPUToolBar->PopupMenu()->Popup(at.X, at.Y); },
                         {[&] {
                           open = f.CPUMeterMenu->WindowOf(f.CPUMeterMenu->Items()->Find("Slow")) != nullptr;
                           TMenuItem* items = f.CPUMeterMenu->Items();
                           for (int32_t i = 0; i < items->Count(); ++i)
                             if (items->Items(i)->Visible()) shown.push_back(items->Items(i)->Caption());
                         }});
  // The menu gets its own handler back before any ASSERT can end the test early.
  f.CPUMeterMenu->OnPopup = gCPUMenuPopup;
  std::copy(std::begin(gFontsAtPopup), std::end(gFontsAtPopup), stats);
  ASSERT_TRUE(open) << "the panel's menu opens";
  ASSERT_GE(shown.size(), 2u);
  const int32_t workers = WorkerRendererCount();
  ASSERT_GT(workers, 0) << "the engine's thread bank is missing";
  // The thread count and the font counts are the last two visible entries, in that order.
  EXPECT_EQ(shown[shown.size() - 2], "-Threads: " + std::to_string(workers));
  std::smatch m;
  ASSERT_TRUE(std::regex_match(shown.back(), m, std::regex(R"(-Fonts: (\d+) / (\d+) \(released\) / (\d+)Kb)")))
      << shown.back();
  EXPECT_GT(std::stoul(m[1].str()), 0u) << "the window's own fonts are in use";
  EXPECT_EQ(std::stoul(m[1].str()), stats[0]);
  EXPECT_EQ(std::stoul(m[2].str()), stats[1]);
  // The cache reports its size in bytes, and the menu shows whole kilobytes, rounded down.
  EXPECT_EQ(std::stoul(m[3].str()), stats[2] / 1024);
  EXPECT_GT(stats[2], 0u);
}

TEST_F(MIDILights, TheTimePanelShowsTheSongsTimeAndAPressSwitchesToMinutes) {
  TTimeLabel* label = FindTimeLabel();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Parent(), MainForm->TimeToolBar);
  EXPECT_LE(label->Left() + label->Width(), MainForm->TimeToolBar->Width());
  TimeDisplayMinutes = false;
  TimeDisplayMiddleIsBeat = false;
  // The song clock's display numbers for a stopped song at that tick.
  TimeDisplay.Tick = TicksPerBar + 2 * TicksPerStep + 3;
  // The song clock works out the numbers first; the tick then brings them to the label.
  UpdateTimeDisplay();
  MainForm->GUITick();
  TTimeTexts t = label->Texts();
  int32_t middleDigits = 0, smallDigits = 0;
  TimeDisplayDigits(false, middleDigits, smallDigits);
  EXPECT_EQ(t.Big, "2");
  // The padding depends on the song's resolution, so the expected zeros come from the digit counts
  // and not from fixed text.
  EXPECT_EQ(t.Middle, std::string(size_t(middleDigits) - 1, '0') + "3");
  EXPECT_EQ(t.Small, std::string(size_t(smallDigits) - 1, '0') + "3");
  // The digits show on the panel.
  const std::vector<uint32_t> shown = Pixels(label);
  EXPECT_GT(Count(shown, 0xD9E1E5), size_t(10));
  const TPoint at = label->ClientToScreen({label->Width() / 2, label->Height() / 2});
  headless::Click(at.X, at.Y);
  Application->ProcessMessages();
  EXPECT_TRUE(TimeDisplayMinutes);
  EXPECT_EQ(label->Texts().Caption, "M:S:CS");
  headless::Click(at.X, at.Y);
  Application->ProcessMessages();
  EXPECT_FALSE(TimeDisplayMinutes);
  // The menu's middle unit: beats; the choice is stored with the window's switches.
  ASSERT_EQ(label->PopupMenu(), label->TimeMenu);
  label->TimeMenu->OnPopup(label->TimeMenu);
  EXPECT_TRUE(label->BarsItem->Checked());
  EXPECT_TRUE(label->StepItem->Checked());
  label->BeatItem->Click();
  EXPECT_TRUE(TimeDisplayMiddleIsBeat);
  EXPECT_FALSE(TimeDisplayMinutes);
  EXPECT_EQ(label->Texts().Caption, "B:B:T");
  CreateSettingsStore();
  LoadOrSaveMainFormFlags(true);
  // Each default is the opposite of the expected value, so a switch that was not written fails the
  // check.
  EXPECT_TRUE(SettingsStore->ReadBool("General\\TarlomixMainForm", "TimeDisp_Beat", false));
  EXPECT_FALSE(SettingsStore->ReadBool("General\\TarlomixMainForm", "TimeDisp_Min", true));
  // The fixture's TearDown does not reset the time display, so the test puts back the unit and the
  // position itself.
  TimeDisplayMiddleIsBeat = false;
  TimeDisplay.Tick = 0;
  UpdateTimeDisplay();
}

}  // namespace
}  // namespace kw
