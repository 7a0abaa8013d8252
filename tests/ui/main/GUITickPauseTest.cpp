// The main window's refresh tick at rest, in a standalone start on the null device: once the
// engine rests and nothing waits for the tick, the tick leaves the animation timer, so the
// timer's ticks no longer reach it; a record posted from another thread or the transport's
// start brings it back at once, and it leaves again when its work is done.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "audio/SoundProcs.h"
#include "core/EngineLocks.h"
#include "core/EngineState.h"
#include "core/GUIUpdate.h"
#include "core/HostGlobals.h"
#include "core/LFFIFO.h"
#include "core/QuickRegIniFile.h"
#include "engine/AudioOutput.h"
#include "engine/EngineRest.h"
#include "engine/FXTrack.h"
#include "engine/SongTransport.h"
#include "gui/base/AnimTimer.h"
#include "platform/WinMessages.h"
#include "song/ModelHooks.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"
#include "ui/main/KwHintBarForm.h"
#include "ui/main/MainSettings.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/WindowHooks.h"

namespace kw {
namespace {

class GUITickPause : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_RUNTIME_DIR", Run.Path().c_str(), 1);
    SetGUIThread();
    ShuttingDown = false;
    Hosted = false;
    CreateSongContainers();
    SetModelHooks(&WindowHooks());
    ASSERT_TRUE(AcquireAnimTimer());
    SharedAnimTimer()->SetAutoTick(false);
  }
  void TearDown() override {
    if (MainForm) {
      ShutDownProgram();
      RunMessageLoop();
    }
    SetModelHooks(nullptr);
    SetMixingRate(44100);
    SharedAnimTimer()->SetAutoTick(true);
  }
  // One tick of the shared timer, handled as the GUI thread's loop handles it.
  static void Tick(int32_t n = 1) {
    for (int32_t i = 0; i < n; ++i) {
      ProcessMessages();
      SharedAnimTimer()->Tick();
      ProcessMessages();
    }
  }
  // Ticks until the main window's tick paused (at most n ticks).
  static bool TickUntilPaused(int32_t n) {
    for (int32_t i = 0; i < n && !MainForm->Tick.Paused; ++i) {
      Tick();
      if (!MainForm->Tick.Paused) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return MainForm->Tick.Paused;
  }
  static bool PatternLit(int32_t n) {
    for (const auto& a : MainForm->PatternActivity)
      if (a.Number == n) return true;
    return false;
  }
  static bool WaitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 10000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  }

  test::TTempDir Run;
  test::TScopedHome Home;
  test::TScopedSettingsFile Settings;
  test::TScriptedMsgBox Boxes;
};

TEST_F(GUITickPause, AtRestTheTickLeavesTheTimerAndWhatGivesItWorkBringsItBack) {
  BuildOutputDeviceList();
  const int32_t null = FindOutput(okOwnDevice, "Null device");
  ASSERT_GE(null, 0);
  CreateSettingsStore();
  SettingsStore->WriteString("Devices\\Audio output", "Device name", OutputDeviceName(null));
  StartEngine();
  ASSERT_NE(MainForm, nullptr);
  ASSERT_TRUE(AudioOutputOpen());
  {
    TMixerLockScope lock;
    SlotSilenceLimit = 1024;  // the engine rests after a short silence
  }
  if (KwHintBarForm) KwHintBarForm->CloseBar();
  ASSERT_TRUE(WaitUntil(EngineResting));
  ASSERT_TRUE(TickUntilPaused(100));
  EXPECT_FALSE(MainForm->Tick.Registered);
  EXPECT_TRUE(RefreshTickPaused());
  // Nothing changes: the timer's ticks do not reach it.
  const int32_t ticks = MainForm->Tick.TickCount;
  Tick(5);
  EXPECT_EQ(MainForm->Tick.TickCount, ticks);

  // A record from another thread: the GUI thread's next look runs the tick.
  std::thread([] { PostMainThreadMsgUnique(MainThreadMsg::PatternActive, 3); }).join();
  EXPECT_FALSE(RefreshTickPaused());
  ProcessMessages();
  EXPECT_FALSE(MainForm->Tick.Paused);
  EXPECT_TRUE(MainForm->Tick.Registered);
  EXPECT_TRUE(PatternLit(3));
  // Its light falls out, then the tick pauses again.
  ASSERT_TRUE(TickUntilPaused(200));
  EXPECT_FALSE(PatternLit(3));

  // The transport's start wakes it and the engine; while the song plays it keeps ticking.
  SetTransportState(1, 0);
  ProcessMessages();
  EXPECT_FALSE(MainForm->Tick.Paused);
  EXPECT_FALSE(EngineResting());
  Tick(5);
  EXPECT_FALSE(MainForm->Tick.Paused);
  SetTransportState(0, 0);
  ASSERT_TRUE(WaitUntil(EngineResting));
  EXPECT_TRUE(TickUntilPaused(100));
}

}  // namespace
}  // namespace kw
