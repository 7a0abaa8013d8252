// The main window's refresh tick as the animation timer runs it: the queue drained once per
// tick, records and requests made during a drain left for the next, no tick once the program
// is closing, and the pattern lights held while voices play.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio/SoundProcs.h"
#include "core/EngineState.h"
#include "core/GUIUpdate.h"
#include "core/HintBar.h"
#include "core/HostGlobals.h"
#include "core/LFFIFO.h"
#include "gui/base/AnimTimer.h"
#include "platform/WinMessages.h"
#include "engine/SongTransport.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"
#include "song/SongClock.h"
#include "song/Patterns.h"
#include "song/SongContainers.h"
#include "support/TempDir.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/TransportWindowHooks.h"
#include "ui/main/WindowHooks.h"

#if defined(__SANITIZE_ADDRESS__) || defined(KW_ADDRESS_SANITIZER)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
namespace {
// Allocations made by the thread that armed the count (other threads keep allocating).
thread_local bool tCounting = false;
std::atomic<int64_t> gTickAllocations{0};
void CountTickAllocation(const volatile void*, size_t) {
  if (tCounting) gTickAllocations.fetch_add(1, std::memory_order_relaxed);
}
void IgnoreFree(const volatile void*) {}
const int gTickHooks = __sanitizer_install_malloc_and_free_hooks(CountTickAllocation, IgnoreFree);
}  // namespace
#define KW_COUNT_TICK_ALLOCATIONS 1
#endif

namespace kw {
namespace {

// The transport's window hooks, with a pause (shown on the start button) that asks for more
// while its refresh runs.
class TPausingHooks final : public TTransportWindowHooks {
 public:
  void ShowStartButton(bool down, char glyph, uint32_t colour) override {
    TTransportWindowHooks::ShowStartButton(down, glyph, colour);
    if (!Counting || !HintBarText().starts_with("Paused at ")) return;
    ++Pauses;
    if (Pauses == 1) {
      RequestGUIUpdate(TRefresh::PauseAtMarker);                // its own kind again
      PostMainThreadMsgUnique(MainThreadMsg::PatternActive, 3);  // and a record
    }
  }
  bool Counting = false;
  int32_t Pauses = 0;
};

class GUITickRun : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGUIThread();
    ShuttingDown = false;
    Hosted = true;
    CreateSongContainers();
    SetModelHooks(&Model);
    ASSERT_TRUE(AcquireAnimTimer());
    SharedAnimTimer()->SetAutoTick(false);
    // A tick the timer posted before it stopped (with the ticks it counted as missed since)
    // runs now, before the main window's step is there: else the first Tick makes it up.
    ProcessMessages();
    SavedInterval = AnimTimerInterval;
    SetAnimTimerInterval(10);
    StartEngine();
    ASSERT_NE(MainForm, nullptr);
    SetTransportHooks(&Hooks);
    MainForm->ProcessMessageQueue();
    Hooks.Counting = true;
  }
  void TearDown() override {
    Hooks.Counting = false;
    if (MainForm) ShutDownProgram();
    SetTransportHooks(nullptr);
    SetModelHooks(nullptr);
    Hosted = false;
    ShuttingDown = false;
    SetMixingRate(44100);
    SetAnimTimerInterval(SavedInterval);
    SharedAnimTimer()->SetAutoTick(true);
  }
  // One tick of the shared timer, handled as the GUI thread's loop handles it.
  void Tick(int32_t n = 1) {
    for (int32_t i = 0; i < n; ++i) {
      SharedAnimTimer()->SetAutoTick(false);  // a tick already on its way arrives first
      ProcessMessages();
      SharedAnimTimer()->Tick();
      ProcessMessages();
    }
  }
  bool PatternLit(int32_t n, float* level = nullptr) {
    for (const auto& a : MainForm->PatternActivity)
      if (a.Number == n) {
        if (level) *level = a.Level;
        return true;
      }
    return false;
  }
  TWindowHooks Model;
  TPausingHooks Hooks;
  int32_t SavedInterval = 0;
  test::TScopedSettingsFile Settings;
};

// A host releasing the engine sends the shutdown to the GUI thread, where it runs inside the
// next pump, which may be the tick's own: the tick must not touch the window afterwards.
TEST_F(GUITickRun, AShutdownSentWhileTheTickPumpsEndsTheWindowThere) {
  constexpr uint32_t kShutDownCall = WM_USER + 7;
  std::atomic<bool> ended{false};
  const HWND wnd = CreateWindowHandle([&](const TMsg& m) -> intptr_t {
    if (m.Message != kShutDownCall) return 0;
    ShutDownProgram();
    ended = true;
    return 1;
  });
  std::thread host([&] { SendMessage(wnd, kShutDownCall, 0, 0); });
  for (int i = 0; i < 5000 && !ended && MainForm; ++i) {
    MainForm->Tick.PumpDue = true;
    MainForm->GUITick();
    if (!ended) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  host.join();
  DestroyWindowHandle(wnd);
  EXPECT_TRUE(ended);
  EXPECT_EQ(MainForm, nullptr);
}

TEST_F(GUITickRun, WhatADrainCausesWaitsForTheNextTick) {
  ASSERT_TRUE(MainForm->Tick.Registered);
  PausePosition = -1;
  RequestGUIUpdate(TRefresh::PauseAtMarker);
  Tick();
  EXPECT_EQ(Hooks.Pauses, 1);
  EXPECT_FALSE(PatternLit(3));  // posted during the drain
  EXPECT_TRUE(GUIUpdatePending(TRefresh::PauseAtMarker));
  Tick();
  EXPECT_EQ(Hooks.Pauses, 2);
  EXPECT_TRUE(PatternLit(3));
  Tick();
  EXPECT_EQ(Hooks.Pauses, 2);
  // Two value records of one event before a drain: the second is not queued.
  EXPECT_TRUE(PostMainThreadMsgUnique(MainThreadMsg::EventValue, kMainVolumeID));
  EXPECT_FALSE(PostMainThreadMsgUnique(MainThreadMsg::EventValue, kMainVolumeID));
  EXPECT_TRUE(PostMainThreadMsgUnique(MainThreadMsg::EventValue, kMainPitchID));
  Tick();
  EXPECT_TRUE(PostMainThreadMsgUnique(MainThreadMsg::EventValue, kMainVolumeID));
}

// A hint set on another thread shows at the next tick, the last of several set meanwhile.
TEST_F(GUITickRun, AHintFromAnotherThreadShowsAtTheNextTick) {
  std::thread worker([] {
    ShowHintBarText("^.aLoading");
    ShowHintBarText("^.kLoading");
  });
  worker.join();
  EXPECT_NE(MainForm->HintText(), "^.kLoading");
  Tick();
  EXPECT_EQ(MainForm->HintText(), "^.kLoading");
}

TEST_F(GUITickRun, OnceClosingTheTickIsRemovedEvenWhenAskedFor) {
  MainForm->EnableGUITick(false);
  EXPECT_FALSE(MainForm->Tick.Registered);
  MainForm->EnableGUITick(true);
  EXPECT_TRUE(MainForm->Tick.Registered);
  ShuttingDown = true;
  MainForm->EnableGUITick(true);
  EXPECT_FALSE(MainForm->Tick.Registered);
  PostMainThreadMsgUnique(MainThreadMsg::PatternActive, 4);
  Tick(3);
  EXPECT_FALSE(PatternLit(4));  // nothing ticks the window any more
  ShuttingDown = false;
}

TEST_F(GUITickRun, APatternLightHoldsAtHalfWhileItsVoicesPlayAndGoesAfterTheLast) {
  ChangePlayCount(0x50000000 + (5 << 16), 1);  // a voice of pattern 5 starts
  ASSERT_EQ(PatternTable[5].Play.PlayCount.load(), 1);
  Tick();
  float level = 0;
  ASSERT_TRUE(PatternLit(5, &level));
  EXPECT_FLOAT_EQ(level, 0.95f);  // lit at 1.0, fallen one 10 ms step
  Tick(50);
  ASSERT_TRUE(PatternLit(5, &level));
  EXPECT_FLOAT_EQ(level, 0.5f);
  ChangePlayCount(0x50000000 + (5 << 16), -1);  // the last voice ends
  Tick(9);                                       // 90 ms
  EXPECT_TRUE(PatternLit(5, &level));
  EXPECT_GT(level, 0.0f);
  Tick(3);                                       // 120 ms
  EXPECT_FALSE(PatternLit(5));
}

// Between meter periods a tick allocates nothing: not while lights fall, records drain or the
// paints and the controllers' output are due.
TEST_F(GUITickRun, TicksAllocateNothingButTheMeterTexts) {
#if !defined(KW_COUNT_TICK_ALLOCATIONS)
  GTEST_SKIP() << "allocations are counted through the address sanitizer's hooks";
#else
  ChangePlayCount(0x50000000 + (7 << 16), 1);
  PostMainThreadMsgUnique(MainThreadMsg::TrackActive, 2);
  Tick(3);  // the lists have their room
  MainForm->Tick.MeterCountdown = 1000;
  // The count sees this thread's allocations.
  tCounting = true;
  delete new std::string(64, 'x');
  tCounting = false;
  ASSERT_GT(gTickAllocations.load(), 0);
  gTickAllocations = 0;
  tCounting = true;
  for (int i = 0; i < 60; ++i) MainForm->GUITick();
  tCounting = false;
  EXPECT_EQ(gTickAllocations.load(), 0);
  // A meter period makes the memory meter's text.
  MainForm->Tick.MeterCountdown = 0;
  MainForm->GUITick();
  EXPECT_NE(MainForm->Tick.MemText.find(" MB"), std::string::npos);
  ChangePlayCount(0x50000000 + (7 << 16), -1);
#endif
}

// A start waiting for input, ended by input on another thread, plays at the next tick of the
// main window (the song never starts on that thread).
TEST_F(GUITickRun, InputOnAnotherThreadStartsAWaitingSongAtTheNextTick) {
  const bool saved = StartOnInput;
  StartOnInput = true;
  SetTransportState(1, 0);
  EXPECT_TRUE(WaitingForInput.load());
  EXPECT_EQ(PlayState, 0);
  std::thread([] { StartOnInputTriggered(); }).join();
  EXPECT_EQ(PlayState, 0) << "not started on the input's thread";
  Tick();
  EXPECT_FALSE(WaitingForInput.load());
  EXPECT_NE(PlayState, 0);
  StartOnInput = saved;
  SetTransportState(0, 0);
}

}  // namespace
}  // namespace kw
