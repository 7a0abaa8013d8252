#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/EngineState.h"
#include "core/HintBar.h"
#include "core/LFFIFO.h"
#include "engine/GlobalTransport.h"
#include "engine/SongTransport.h"
#include "engine/TransportHooks.h"
#include "platform/WinClock.h"
#include "platform/WinInput.h"
#include "song/ModelHooks.h"
#include "song/ModelSwitches.h"
#include "song/SongClock.h"
#include "song/TimeMarkerChan.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

// The windows' side, recording what the commands ask of it.
class TRecordingTransportHooks : public TTransportHooks {
 public:
  HWND ActiveEditingWindow(bool& pluginWindow) override {
    pluginWindow = PluginWindow;
    return Window;
  }
  void SetStopButton(bool down) override { StopButton.push_back(down); }
  int32_t SnapItem() override { return Snap; }
  int32_t SnapItemCount() override { return 8; }
  int32_t SnapOffItem() override { return 0; }
  void SetSnapItem(int32_t item) override { Snap = item; }
  void SetTempoNudge(double factor) override { Nudges.push_back(factor); }
  bool SaveProject(bool newVersion) override {
    Saves.push_back(newVersion);
    return true;
  }
  HWND Window = 0;
  bool PluginWindow = false;
  std::vector<bool> StopButton, Saves;
  int32_t Snap = 3;
  std::vector<double> Nudges;
};

class GlobalTransport : public test::TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    SetTransportHooks(&Hooks);
    SongPosEditable = true;
    StepEditing = false;
    PlayState = 0;
    StoredSongPos = 0;
    ShowHintBarText("");
  }
  void TearDown() override {
    WindTransport(kStopWinding, 0);
    SetTransportState(0, 0);
    SetTransportHooks(nullptr);
    TWinFixture::TearDown();
  }
  static int32_t Run(uint32_t command, int32_t value, int32_t targets = gtAllTargets) {
    return ProcessGlobalTransport(command, value, gtAccept | gtFree, targets);
  }

  TRecordingTransportHooks Hooks;
};

// Without the accept flag nothing happens.
TEST_F(GlobalTransport, WithoutTheAcceptFlagNothingHappens) {
  SetTransportState(1, 0);
  ASSERT_NE(PlayState, 0);
  EXPECT_EQ(ProcessGlobalTransport(11, 1, gtFree, gtAllTargets), -1);
  EXPECT_NE(PlayState, 0);
}

// Save from another thread is posted to the main window, which saves it later.
TEST_F(GlobalTransport, SaveFromAnotherThreadIsPosted) {
  CreateMainThreadQueue();
  EXPECT_EQ(ProcessGlobalTransport(92, 2, gtAccept | gtOtherThread, gtAllTargets), gtPosted);
  EXPECT_TRUE(Hooks.Saves.empty());
  std::vector<TLFFIFOMsg> records;
  DrainMainThreadQueue([&](const TLFFIFOMsg& m) { records.push_back(m); });
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Msg, MainThreadMsg::TransportCommand);
  EXPECT_EQ(records[0].Param1, 92);
  EXPECT_EQ(records[0].Param2, 2);
  RunPostedTransportCommand(records[0].Param1, records[0].Param2);
  EXPECT_EQ(Hooks.Saves, (std::vector<bool>{false}));
  FreeMainThreadQueue();
}

// Stop with 1 stops at once; with 2 only the stop button goes down, with 0 up.
TEST_F(GlobalTransport, StopClickStopsAndPressOnlyPresses) {
  SetTransportState(1, 0);
  EXPECT_EQ(Run(11, 1), gtGlobal);
  EXPECT_EQ(PlayState, 0);
  SetTransportState(1, 0);
  Run(11, 2);
  Run(11, 0);
  EXPECT_NE(PlayState, 0);  // the window's stop button acts, not the command
  EXPECT_EQ(Hooks.StopButton, (std::vector<bool>{true, false}));
}

// A marker jump in a song without markers says so.
TEST_F(GlobalTransport, AMarkerJumpWithoutMarkersSaysSo) {
  SongMode = 1;
  SongMarkers.clear();
  EXPECT_EQ(Run(35, 1), gtGlobal);
  EXPECT_EQ(HintBarText(), "Song has no marker");
  SongMode = 0;
}

// A window that refuses "previous marker" gets it again as "jog -1".
TEST_F(GlobalTransport, ARefusedCommandIsOfferedInItsOtherForm) {
  Hooks.Window = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 100});
  Handlers[Hooks.Window] = [](uint32_t message, uintptr_t wParam, intptr_t) -> std::optional<intptr_t> {
    if (message == WM_TRANSPORTCOMMAND) return wParam == 7 ? 1 : 0;
    return std::nullopt;
  };
  EXPECT_EQ(Run(5, 2), gtOtherWindow);
  const std::vector<test::TLoggedMsg> offers = LogOf(Hooks.Window, WM_TRANSPORTCOMMAND);
  ASSERT_EQ(offers.size(), 2u);
  EXPECT_EQ(offers[0].WParam, 5u);
  EXPECT_EQ(offers[0].LParam, 2);
  EXPECT_EQ(offers[1].WParam, 7u);
  EXPECT_EQ(offers[1].LParam, -1);
  // A plugin window is offered commands only when plugin windows are targets.
  Hooks.PluginWindow = true;
  EXPECT_EQ(Run(5, 2, gtPluginWindow | gtPopupMenu), gtPluginWindow);
  EXPECT_EQ(Run(5, 2, gtOtherWindow | gtGlobal), gtGlobal);
}

// Commands without a global action still answer "handled globally"; without the global
// target nothing handles them.
TEST_F(GlobalTransport, UnlistedCommandsAnswerGlobal) {
  EXPECT_EQ(Run(999, 1), gtGlobal);
  EXPECT_EQ(Run(999, 1, gtPopupMenu | gtPluginWindow), gtNotHandled);
}

// Snap off, then the snap before it back.
TEST_F(GlobalTransport, SnapOffTwiceRestoresTheSnap) {
  Run(48, 2);
  EXPECT_EQ(Hooks.Snap, 0);
  Run(48, 0);  // a release does nothing
  EXPECT_EQ(Hooks.Snap, 0);
  Run(48, 2);
  EXPECT_EQ(Hooks.Snap, 3);
  Run(49, -4);  // the selector wraps over its 8 items
  EXPECT_EQ(Hooks.Snap, 7);
}

// The temporary tempo factors.
TEST_F(GlobalTransport, TempoNudges) {
  Run(107, 2);
  Run(108, 2);
  Run(108, 0);
  EXPECT_EQ(Hooks.Nudges, (std::vector<double>{0.9803921568627451, 1.02, 1.0}));
}

// Without the window's object the nudge command changes the samples per tick and hints
// which way it goes; the factor 1.0 gives the plain tempo back.
TEST_F(GlobalTransport, TheNudgeSpeedsTheClockAndHintsItsDirection) {
  SetTransportHooks(nullptr);
  SetTempo(120.0, false);
  const double plain = SamplesPerTick;
  struct Case {
    int32_t command, value;
    double factor;
    const char* hint;
  };
  const Case cases[] = {{108, 2, 1.02, "^g"}, {107, 2, 1 / 1.02, "^j"}, {108, 0, 1.0, "^j"}};
  for (const Case& k : cases) {
    Run(k.command, k.value);
    EXPECT_NEAR(SamplesPerTick, plain / k.factor, 1e-4) << k.command;
    EXPECT_EQ(HintBarText(), k.hint) << k.command;
  }
  EXPECT_DOUBLE_EQ(SongTempo, 120.0);
}

// A stop while stopped ends a nudge: the stop command reaches the model's transport.
TEST_F(GlobalTransport, ASecondStopEndsTheNudge) {
  SetTransportHooks(nullptr);
  SetTempo(120.0, false);
  const double plain = SamplesPerTick;
  Run(108, 2);
  ASSERT_NE(SamplesPerTick, plain);
  Run(11, 1);
  EXPECT_EQ(TempoNudge, 1.0);
  EXPECT_DOUBLE_EQ(SamplesPerTick, plain);
}

// Fast-forward held winds 16 ticks every 60 ms; released it stops.
TEST_F(GlobalTransport, FastForwardWindsWhileHeld) {
  UseFakeClock(true);
  StoredSongPos = 100;
  Run(14, 2);
  EXPECT_TRUE(Winding());
  for (int i = 0; i < 3; ++i) {
    AdvanceFakeClockMs(kWindIntervalMs);
    Pump();
  }
  EXPECT_EQ(StoredSongPos, 148);
  Run(14, 0);
  EXPECT_FALSE(Winding());
  AdvanceFakeClockMs(5 * kWindIntervalMs);
  Pump();
  EXPECT_EQ(StoredSongPos, 148);
}

// The jog wheel's curve.
TEST(JogAcceleration, GrowsWithTheStepsAndLeavesTheirSign) {
  int32_t steps = 8;
  EXPECT_NEAR(JogAcceleration(steps), 4.757, 0.001);
  EXPECT_EQ(steps, 1);
  steps = -1;
  EXPECT_EQ(JogAcceleration(steps), 1.0f);
  EXPECT_EQ(steps, -1);
  steps = -16;
  EXPECT_NEAR(JogAcceleration(steps), 8.0, 0.001);
  EXPECT_EQ(steps, -1);
}

// Key commands reach our own focused window as key messages, and nowhere without one.
TEST_F(GlobalTransport, KeyCommandsReachOnlyOurFocusedWindow) {
  const HWND wnd = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 100});
  Pump();
  SetFocus(wnd);
  ClearLog();
  Run(40, 1);
  Pump();
  std::vector<test::TLoggedMsg> down = LogOf(wnd, WM_KEYDOWN), up = LogOf(wnd, WM_KEYUP);
  ASSERT_EQ(down.size(), 1u);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(down[0].WParam, VK_UP);
  EXPECT_EQ(up[0].WParam, VK_UP);
  Run(51, 2);  // Ctrl+C: the whole chord, no key left down
  Pump();
  EXPECT_EQ(MessagesOf(wnd, {WM_KEYDOWN, WM_KEYUP}).size(), 6u);
  EXPECT_GE(GetAsyncKeyState(VK_CONTROL), 0);
  SetFocus(0);
  ClearLog();
  Run(40, 1);
  Pump();
  EXPECT_TRUE(MessagesOf(wnd, {WM_KEYDOWN, WM_KEYUP}).empty());
}

}  // namespace
}  // namespace kw
