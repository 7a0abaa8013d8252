// The tempo tapper's window on the headless backend, opened the way a user opens it (Ctrl+F5
// in the main window), driven by injected keys, clicks and notes on the fake clock: Enter taps
// and the display follows the series up to its stable seventeenth tap, the arrow keys and the
// nudge buttons speed the song up or slow it down only while held, "Sync" and the play state
// choose what a tap does, and while the window has the focus a note-on taps and the pitch
// wheel nudges.
#include "ui/main/TapTempoForm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "core/HintBar.h"
#include "core/QuickRegIniFile.h"
#include "engine/SongTransport.h"
#include "engine/TempoTapper.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/SaveToReg.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickGauge.h"
#include "gui/vcl/Application.h"
#include "midi/LiveNotes.h"
#include "midi/MIDIInDevice.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "platform/WinScreen.h"
#include "platform/WinWindows.h"
#include "song/SongClock.h"
#include "ui/main/MainSettings.h"
#include "ui/main/MainWindowFixture.h"

namespace kw {
namespace {

class TapTempoWindow : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    UseFakeClock(true);
    SetFakeClockNanos(int64_t(100000) * 1000000);
    fPreviousPPI = PopupDispMetrics->PPI;
    PopupDispMetrics->SetSinglePPI(144);
    MainForm->SetVisible(true);
    Application->ProcessMessages();
  }
  void TearDown() override {
    PopupDispMetrics->SetSinglePPI(fPreviousPPI);
    SetTransportState(0, 1);
    UseFakeClock(false);
    MainWindowFixture::TearDown();
  }
  // Ctrl+F5 where the keyboard is.
  static void PressCtrlF5() {
    headless::Key(VK_CONTROL, true);
    headless::KeyPress(VK_F5);
    headless::Key(VK_CONTROL, false);
    Application->ProcessMessages();
  }
  static void OpenTapper() {
    PressCtrlF5();
    ASSERT_NE(TapTempoForm, nullptr) << "Ctrl+F5 in the main window opens the tapper";
  }
  // Enter in the tapper, so many ms after the previous key.
  static void EnterAfter(int32_t ms) {
    AdvanceFakeClockMs(ms);
    headless::KeyPress(VK_RETURN);
    Application->ProcessMessages();
  }
  // Whether some pixel of the control on the screen is within 20 levels of the colour (RGB).
  static bool ShowsColour(TControl* control, uint32_t rgb) {
    auto level = [](uint32_t c, int shift) { return int32_t((c >> shift) & 255); };
    for (int32_t y = 0; y < control->Height(); ++y)
      for (int32_t x = 0; x < control->Width(); ++x) {
        const TPoint p = control->ClientToScreen({x, y});
        const uint32_t seen = headless::ScreenPixel(p.X, p.Y);
        if (std::abs(level(seen, 16) - level(rgb, 16)) <= 20 && std::abs(level(seen, 8) - level(rgb, 8)) <= 20 &&
            std::abs(level(seen, 0) - level(rgb, 0)) <= 20)
          return true;
      }
    return false;
  }
  static void ClickOn(TControl* c) {
    const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    headless::Click(p.X, p.Y);
    Application->ProcessMessages();
  }
  int32_t fPreviousPPI = 96;
};

TEST_F(TapTempoWindow, CtrlF5OpensItAndEnterTapsUntilTheSeriesIsStable) {
  OpenTapper();
  TTapTempoForm& f = *TapTempoForm;
  EXPECT_EQ(f.Caption(), "Tempo tapper");
  EXPECT_TRUE(WindowHooks().TempoTapperFocused());
  EXPECT_EQ(f.TapMuteBox->Checked(), TapMute);
  EXPECT_TRUE(f.TempoTapSyncBox->Checked());
  EXPECT_EQ(f.TapBtn->Caption(), "TAP");
  EXPECT_EQ(f.TapBtn->QuickFont().Height(), 30) << "20 units at 144 dpi";

  // The display after each tap: the gauge counts towards 17, orange on every fourth tap of
  // the series; the button shows the tempo, larger once the series is stable.
  struct TAfter {
    int32_t Taps, Gauge;
    uint32_t GaugeColour;
    std::string Caption;
    float FontHeight;
    const char* HintEnd;
  };
  const TAfter expected[] = {
      {1, 1, 0x379BFF, "TAP", 30, "waiting for more..."},   // the first tap only starts a series
      {2, 2, 0xDBD7D1, "120", 60, "waiting for more..."},   // 40 units
      {5, 5, 0x379BFF, "120", 60, "waiting for more..."},
      {16, 16, 0xDBD7D1, "120", 60, "waiting for more..."},
      {17, 17, 0x379BFF, "120", 84, "stabilized."},         // 56 units
  };
  int32_t taps = 0;
  for (const TAfter& e : expected) {
    while (taps < e.Taps) {
      EnterAfter(500);
      ++taps;
    }
    SCOPED_TRACE(e.Taps);
    EXPECT_EQ(f.WaitingGauge->Value(), e.Gauge);
    EXPECT_EQ(uint32_t(f.WaitingGauge->Color()), e.GaugeColour);
    // On the screen (the bar shades its colour a little): orange #FF9B37 or grey #D1D7DB.
    const bool orange = e.GaugeColour == 0x379BFF;
    EXPECT_TRUE(ShowsColour(f.WaitingGauge, orange ? 0xFF9B37 : 0xD1D7DB));
    EXPECT_FALSE(ShowsColour(f.WaitingGauge, orange ? 0xD1D7DB : 0xFF9B37));
    EXPECT_EQ(f.TapBtn->Caption(), e.Caption);
    EXPECT_EQ(f.TapBtn->QuickFont().Height(), e.FontHeight);
    const std::string hint = HintBarText();
    EXPECT_EQ(hint.substr(hint.size() - std::string(e.HintEnd).size()), e.HintEnd) << hint;
  }
  EXPECT_EQ(SongTempoMilli, 120000);

  // A pause restarts the series: the button reads "TAP" again.
  EnterAfter(5000);
  EXPECT_EQ(f.TapBtn->Caption(), "TAP");
  EXPECT_EQ(f.WaitingGauge->Value(), 1);

  // The main window's shortcut works from the tapper as well: it closes it.
  PressCtrlF5();
  EXPECT_EQ(TapTempoForm, nullptr);
  EXPECT_FALSE(WindowHooks().TempoTapperFocused());
  PressCtrlF5();
  ASSERT_NE(TapTempoForm, nullptr) << "and opens it again";
  TTapTempoForm& again = *TapTempoForm;
  EXPECT_EQ(again.TapBtn->Caption(), "TAP") << "a new window starts a new series";
  // A click on the button taps as well; the window stays open for the shutdown to close.
  for (int i = 0; i < 3; ++i) {
    AdvanceFakeClockMs(600);
    ClickOn(again.TapBtn);
  }
  EXPECT_EQ(again.TapBtn->Caption(), "100");
  EXPECT_EQ(SongTempoMilli, 100000);
}

TEST_F(TapTempoWindow, TheNudgeLastsWhileItsKeyOrButtonIsHeld) {
  OpenTapper();
  TTapTempoForm& f = *TapTempoForm;
  const double plain = SamplesPerTick;
  struct TCase {
    const char* Name;
    uint32_t Key;  // 0: the left mouse button on the button
    TQuickBtn* Button;
    double Factor;
  };
  const TCase cases[] = {{"Right", VK_RIGHT, f.NudgePlusBtn, 1.02},
                         {"Left", VK_LEFT, f.NudgeMinusBtn, 1 / 1.02},
                         {"+ button", 0, f.NudgePlusBtn, 1.02},
                         {"- button", 0, f.NudgeMinusBtn, 1 / 1.02}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Key) {
      // Held: the key repeats.
      for (int i = 0; i < 3; ++i) {
        headless::Key(c.Key, true);
        Application->ProcessMessages();
        AdvanceFakeClockMs(100);
      }
    } else {
      const TPoint p = c.Button->ClientToScreen({c.Button->Width() / 2, c.Button->Height() / 2});
      headless::MouseMove(p.X, p.Y);
      headless::MouseButton(0, true);
      Application->ProcessMessages();
    }
    EXPECT_DOUBLE_EQ(TempoNudge.load(), c.Factor);
    EXPECT_TRUE(c.Button->Down());
    EXPECT_NEAR(SamplesPerTick, plain / c.Factor, plain * 1e-6);
    if (c.Key) headless::Key(c.Key, false);
    else headless::MouseButton(0, false);
    Application->ProcessMessages();
    EXPECT_EQ(TempoNudge.load(), 1.0);
    EXPECT_FALSE(c.Button->Down());
    EXPECT_DOUBLE_EQ(SamplesPerTick, plain);
  }
}

TEST_F(TapTempoWindow, SyncAndThePlayStateChooseWhatATapDoes) {
  OpenTapper();
  TTapTempoForm& f = *TapTempoForm;
  struct TCase {
    bool Playing, Sync;
    int32_t Flags;
  };
  // Tempo, hint and mute always; a click while stopped; the resync only with "Sync".
  for (const TCase& c : {TCase{true, true, 30}, TCase{false, true, 31}, TCase{true, false, 22}, TCase{false, false, 23}}) {
    SCOPED_TRACE(c.Flags);
    if (f.TempoTapSyncBox->Checked() != c.Sync) ClickOn(f.TempoTapSyncBox);
    ASSERT_EQ(f.TempoTapSyncBox->Checked(), c.Sync);
    SetTransportState(c.Playing ? 1 : 0, 1);
    ASSERT_EQ(PlayState != 0, c.Playing);
    EXPECT_EQ(f.TapFlags(), c.Flags);
    if (!c.Playing) continue;
    // Playing, a steady series off the beat: only with "Sync" does the song catch up.
    TransportFXFlags &= ~tfTempoNudge;
    SetSongPosition(4, 5);
    for (int i = 0; i < 3; ++i) EnterAfter(500);
    EXPECT_EQ((TransportFXFlags & tfTempoNudge) != 0, c.Sync);
    TransportFXFlags &= ~tfTempoNudge;
    TempoNudge = 1.0;
  }
}

TEST_F(TapTempoWindow, NotesTapAndThePitchWheelNudgesWhileTheTapperHasTheFocus) {
  OpenTapper();
  TTapTempoForm& f = *TapTempoForm;
  ASSERT_TRUE(f.Active());
  NoteCommand(60, 100, 0);
  AdvanceFakeClockMs(500);
  NoteCommand(62, 100, 0);
  EXPECT_EQ(TapState.Count, 1);
  EXPECT_EQ(f.TapBtn->Caption(), "120");
  NoteCommand(62, 0, 0);  // a note-off does not tap
  EXPECT_EQ(TapState.Count, 1);
  // The pitch wheel of a MIDI input nudges the tempo meanwhile, none near its centre.
  TMIDIInDevice input;
  for (const auto& [wheel, factor] : {std::pair{16383, std::pow(2.0, 8191 / 65536.0)}, std::pair{8192 + 256, 1.0},
                                      std::pair{0, std::pow(2.0, -8192 / 65536.0)}, std::pair{8192, 1.0}}) {
    TControllerMsg bend;
    bend.Status = 0xE0;
    bend.Data1 = wheel & 127;
    bend.Data2 = wheel >> 7;
    input.HandleMessage(bend);
    EXPECT_DOUBLE_EQ(TempoNudge.load(), factor) << wheel;
  }
  // With the main window active the notes play again instead.
  MainForm->SetFocus();
  Application->ProcessMessages();
  ASSERT_FALSE(WindowHooks().TempoTapperFocused());
  AdvanceFakeClockMs(500);
  NoteCommand(64, 100, 0);
  EXPECT_EQ(TapState.Count, 1);
}

TEST_F(TapTempoWindow, TheMuteBoxIsTheStoredMuteFlag) {
  OpenTapper();
  TTapTempoForm& f = *TapTempoForm;
  ASSERT_TRUE(f.TapMuteBox->Checked());
  // Playing, a click on the box mutes at once (it fades back in); off, the taps leave the
  // output alone.
  SetTransportState(1, 1);
  TransportFXFlags &= ~tfFadeIn;
  ClickOn(f.TapMuteBox);
  EXPECT_FALSE(TapMute);
  EXPECT_EQ(TransportFXFlags & tfFadeIn, 0) << "unchecked: no mute";
  ClickOn(f.TapMuteBox);
  EXPECT_TRUE(TapMute);
  EXPECT_NE(TransportFXFlags & tfFadeIn, 0);
  ClickOn(f.TapMuteBox);
  CreateSettingsStore();
  ASSERT_NE(SettingsStore, nullptr);
  LoadOrSaveMainFormFlags(true);
  EXPECT_FALSE(SettingsStore->ReadBool("General\\TarlomixMainForm", "Tap_Mute", true));
  TapMute = true;
  LoadOrSaveMainFormFlags(false);
  EXPECT_FALSE(TapMute) << "read back at the next start";
  PressCtrlF5();
  PressCtrlF5();
  ASSERT_NE(TapTempoForm, nullptr);
  EXPECT_FALSE(TapTempoForm->TapMuteBox->Checked()) << "a new window shows the flag";
  TapMute = true;
}

// The tapper is the main window's own window (the desktop keeps it above the main window):
// it opens centred over the main window, and a placement stored beyond the screen still opens
// it on the screen.
TEST_F(TapTempoWindow, ItOpensOverTheMainWindowItBelongsToAndOnTheScreen) {
  CreateSettingsStore();
  const TRect area = GetPrimaryWorkArea();
  auto onScreen = [&](const TTapTempoForm& f) {
    return f.Left() >= area.Left && f.Top() >= area.Top && f.Left() + f.Width() <= area.Right &&
           f.Top() + f.Height() <= area.Bottom;
  };
  OpenTapper();
  TTapTempoForm* f = TapTempoForm;
  EXPECT_EQ(GetParent(f->Handle()), MainForm->Handle()) << "owned by the main window";
  EXPECT_TRUE(onScreen(*f));
  const TRect main = MainForm->BoundsRect();
  EXPECT_LE(std::abs((f->Left() + f->Width() / 2) - (main.Left + main.Right) / 2), 1);
  EXPECT_LE(std::abs((f->Top() + f->Height() / 2) - (main.Top + main.Bottom) / 2), 1);
  const std::string section = PlacementSection(f, "General\\TapTempoForm");
  PressCtrlF5();
  Application->ProcessMessages();
  ASSERT_EQ(TapTempoForm, nullptr);
  SettingsStore->WriteInteger(section, "Left", area.Right + 400);
  SettingsStore->WriteInteger(section, "Top", area.Bottom + 300);
  OpenTapper();
  EXPECT_TRUE(onScreen(*TapTempoForm)) << TapTempoForm->Left() << "," << TapTempoForm->Top();
}

TEST_F(TapTempoWindow, NowPlaysTheSongMutedAndTheCloseButtonEndsTheWindow) {
  OpenTapper();
  TTapTempoForm& f = *TapTempoForm;
  SetPlayMode(0, 0);
  ASSERT_EQ(PlayState, 0);
  TransportFXFlags &= ~tfFadeIn;
  TapMute = false;  // "now" mutes even with the box off
  ClickOn(f.MuteNowBtn);
  TapMute = true;
  EXPECT_EQ(SongMode, 1);
  EXPECT_NE(PlayState, 0);
  EXPECT_NE(TransportFXFlags & tfFadeIn, 0);
  ASSERT_NE(f.CloseBtn, nullptr);
  ClickOn(f.CloseBtn);
  Application->ProcessMessages();
  EXPECT_EQ(TapTempoForm, nullptr);
}

}  // namespace
}  // namespace kw
