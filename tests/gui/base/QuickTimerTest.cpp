/*
 * Drives the interval timer, the repeat timer, a parasite timer and the shared animation timer by
 * hand and checks what reaches their callbacks. On the fake clock, time moves only when a test
 * advances it; a due tick then waits as a message until a pump or a peek loop delivers it. Tests
 * that use the shared animation timer switch its automatic ticking off first and on again at the
 * end, because the next test gets the same timer. Two of them run its tick on a second thread and
 * hold it inside a handler, which fixes the order of events.
 */
#include "gui/base/QuickTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/VistaUtil.h"
#include "gui/base/AnimTimer.h"
#include "platform/WinClock.h"
#include "platform/WinMessages.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

// Records the ticks it gets: the timer and its missed count.
struct TTickLog {
  std::vector<std::pair<TObject*, int32_t>> Ticks;
  // MissedTicks is copied here, during the callback, because it goes back to 0 once OnTimer has
  // returned. The cast is unchecked, so this handler may only be hooked to timers derived from
  // TQuickBaseTimer.
  void OnTick(TObject* sender) { Ticks.push_back({sender, static_cast<TQuickBaseTimer*>(sender)->MissedTicks}); }
};

class QuickTimer : public test::TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    UseFakeClock(true);
  }
};

// Five intervals of 100 ms fall due in 500 ms, but only the first posts a message. That tick
// reports 0 missed; the other four are carried over, so the tick at 600 ms reports 4.
TEST_F(QuickTimer, AHeldGUILeavesOneTickQueuedAndCountsTheMissedOnes) {
  TTickLog log;
  TQuickTimer timer(nullptr);
  timer.SetInterval(100);
  timer.SetNoOverflow(true);
  timer.OnTimer = MakeNotify<&TTickLog::OnTick>(&log);
  timer.SetEnabled(true);
  ASSERT_TRUE(timer.Enabled());
  AdvanceFakeClockMs(500);  // five intervals while the GUI thread does nothing
  int queued = 0;
  TMsg m;
  // The first peek leaves the message in the queue and the second takes it out, so the third can
  // show that nothing else waits. Setting queued ends the loop after one round, whatever is posted
  // meanwhile.
  while (PeekMessage(m, QuickTimerWindow(), WM_QUICKTIMER, WM_QUICKTIMER, PM_NOREMOVE) && queued == 0) {
    queued = 1;
    PeekMessage(m, QuickTimerWindow(), WM_QUICKTIMER, WM_QUICKTIMER, PM_REMOVE);
    EXPECT_FALSE(PeekMessage(m, QuickTimerWindow(), WM_QUICKTIMER, WM_QUICKTIMER, PM_NOREMOVE)) << "only one waits";
    DispatchMessage(m);
  }
  EXPECT_EQ(queued, 1);
  ASSERT_EQ(log.Ticks.size(), 1u);
  EXPECT_EQ(log.Ticks[0].second, 0);
  EXPECT_EQ(timer.MissedTicks, 0) << "valid only during OnTimer";
  AdvanceFakeClockMs(100);
  Pump();
  ASSERT_EQ(log.Ticks.size(), 2u);
  EXPECT_EQ(log.Ticks[1].second, 4);
  // A disabled timer gains nothing from a further second, which would have been ten intervals.
  timer.SetEnabled(false);
  AdvanceFakeClockMs(1000);
  Pump();
  EXPECT_EQ(log.Ticks.size(), 2u);
}

// Two timers share one log and one message number, so the sender is what tells their ticks apart.
// Disabling the first must remove its own message only and leave the second timer's tick ahead of
// the quit message.
TEST_F(QuickTimer, DisablingTakesAQueuedTickOutAndPostsTheOthersAndQuitAgainInOrder) {
  TTickLog log;
  TQuickTimer a(nullptr), b(nullptr);
  for (TQuickTimer* t : {&a, &b}) {
    t->SetInterval(50);
    t->OnTimer = MakeNotify<&TTickLog::OnTick>(&log);
    t->SetEnabled(true);
  }
  AdvanceFakeClockMs(50);  // one plain tick of each waits
  PostQuitMessage(9);
  a.SetEnabled(false);
  std::vector<uint32_t> order;
  TMsg m;
  // With no window and no message range given, the loop takes everything that waits, so the
  // recorded order is that of the whole queue. WM_QUIT belongs to no window and is not dispatched.
  while (PeekMessage(m, 0, 0, 0, PM_REMOVE)) {
    order.push_back(m.Message);
    if (m.Message != WM_QUIT) DispatchMessage(m);
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{WM_QUICKTIMER, WM_QUIT}));
  ASSERT_EQ(log.Ticks.size(), 1u);
  EXPECT_EQ(log.Ticks[0].first, &b) << "no OnTimer for the disabled timer";
  b.SetEnabled(false);
}

TEST_F(QuickTimer, IntervalChangesRestartAndDestroyingStops) {
  TTickLog log;
  auto* timer = new TQuickTimer(nullptr);
  timer->OnTimer = MakeNotify<&TTickLog::OnTick>(&log);
  timer->SetEnabled(true);
  AdvanceFakeClockMs(60);
  // If the 60 ms already run still counted, the tick would come 140 ms from here and the check
  // after 150 ms would fail. It comes only after 150 + 50 = 200 ms.
  timer->SetInterval(200);  // drops the running count: due 200 ms from now
  AdvanceFakeClockMs(150);
  Pump();
  EXPECT_TRUE(log.Ticks.empty());
  AdvanceFakeClockMs(50);
  Pump();
  EXPECT_EQ(log.Ticks.size(), 1u);
  AdvanceFakeClockMs(200);  // a tick waits when the timer goes
  // The waiting tick has to go with the timer; otherwise the next pump would deliver it to a freed
  // object.
  delete timer;
  Pump();
  EXPECT_EQ(log.Ticks.size(), 1u);
  TQuickTimer designed(nullptr);
  designed.SetDesigning(true);
  designed.SetEnabled(true);
  EXPECT_TRUE(designed.Enabled()) << "at design time nothing runs, but it counts as started";
}

// Two methods of the same signature, so that a callback can differ from another in its object
// alone or in its method alone.
struct TControlProbe {
  int Count = 0;
  void Repeat(TObject*) { ++Count; }
  void Other(TObject*) {}
};

TEST_F(QuickTimer, TheRepeatTimerStopsOnlyForItsOwnCallback) {
  TControlProbe knob, slider;
  SetRepeatTimer(40, MakeNotify<&TControlProbe::Repeat>(&knob));
  AdvanceFakeClockMs(40);
  Pump();
  EXPECT_EQ(knob.Count, 1);
  // A callback matches only if both parts do: here the method is right and the object wrong, in
  // the next line it is the other way round. StopRepeatTimerOf compares the object alone.
  EXPECT_FALSE(StopRepeatTimer(MakeNotify<&TControlProbe::Repeat>(&slider)));
  EXPECT_FALSE(StopRepeatTimer(MakeNotify<&TControlProbe::Other>(&knob)));
  EXPECT_FALSE(StopRepeatTimerOf(&slider));
  AdvanceFakeClockMs(40);
  Pump();
  EXPECT_EQ(knob.Count, 2) << "still running";
  // Starting it for another control ends it for the first.
  SetRepeatTimer(40, MakeNotify<&TControlProbe::Repeat>(&slider));
  AdvanceFakeClockMs(40);
  Pump();
  EXPECT_EQ(knob.Count, 2);
  EXPECT_EQ(slider.Count, 1);
  EXPECT_TRUE(StopRepeatTimerOf(&slider));
  EXPECT_FALSE(RepeatTimerInstance()->Enabled());
  // Started and stopped once more to show that the full callback, object and method together, does
  // stop it. This also leaves no timer running for the local probe.
  SetRepeatTimer(40, MakeNotify<&TControlProbe::Repeat>(&knob));
  EXPECT_TRUE(StopRepeatTimer(MakeNotify<&TControlProbe::Repeat>(&knob)));
}

// Three ticks in a row post one message, with 0 missed, and the two that found it still waiting
// are reported by the fourth tick. The messages go to the parasite's target window, so the test
// reads them from there and hands them over itself.
TEST_F(QuickTimer, AParasiteTicksWithTheSharedTimerAndItsThreadHandlesTheMessage) {
  ASSERT_TRUE(AcquireAnimTimer());
  TSharedAnimTimer* shared = SharedAnimTimer();
  // Without this the timer's own ticks would mix with the counted calls to Tick below.
  shared->SetAutoTick(false);
  Pump();
  TTickLog log;
  TQuickTimerParasite parasite(nullptr);
  const HWND own = Make(0, 0, {0, 0, 1, 1}, HWND_MESSAGE);
  parasite.SetTargetWindow(own);
  parasite.OnTimer = MakeNotify<&TTickLog::OnTick>(&log);
  parasite.Attach(shared);
  EXPECT_EQ(parasite.Interval(), shared->GetInterval());
  shared->Tick();
  shared->Tick();
  shared->Tick();
  TMsg m;
  int handled = 0;
  while (PeekMessage(m, own, 0, 0, PM_REMOVE)) handled += HandleParasiteMessage(&parasite, m);
  EXPECT_EQ(handled, 1);
  ASSERT_EQ(log.Ticks.size(), 1u);
  EXPECT_EQ(log.Ticks[0].second, 0);
  shared->Tick();
  while (PeekMessage(m, own, 0, 0, PM_REMOVE)) handled += HandleParasiteMessage(&parasite, m);
  EXPECT_EQ(log.Ticks.back().second, 2);
  // A message that is not the parasite's is refused, so a window procedure can go on to handle it.
  EXPECT_FALSE(HandleParasiteMessage(&parasite, TMsg(own, WM_USER)));
  // After detaching, a tick of the shared timer posts nothing to the window.
  parasite.Detach(shared);
  shared->Tick();
  EXPECT_FALSE(PeekMessage(m, own, 0, 0, PM_REMOVE));
  shared->SetAutoTick(true);
}

// A tick handler that holds the tick until released.
struct TTickGate {
  // Guards Entered and Released. Runs is atomic because the tests read it without taking the lock.
  std::mutex Lock;
  std::condition_variable Changed;
  bool Entered = false, Released = false;
  std::atomic<int> Runs{0};
  // Reports that the tick has arrived, then blocks the ticking thread until Release. Waiting gives
  // up the lock, so Release can take it, and the predicate copes with a release that came first.
  // Runs goes up only after the wait, so it counts finished calls.
  static void Hold(void* self) {
    auto* g = static_cast<TTickGate*>(self);
    std::unique_lock<std::mutex> l(g->Lock);
    g->Entered = true;
    g->Changed.notify_all();
    g->Changed.wait(l, [g] { return g->Released; });
    ++g->Runs;
  }
  void WaitEntered() {
    std::unique_lock<std::mutex> l(Lock);
    Changed.wait(l, [this] { return Entered; });
  }
  void Release() {
    std::lock_guard<std::mutex> l(Lock);
    Released = true;
    // One condition variable serves both waits, so all waiters are woken and each checks its own
    // flag.
    Changed.notify_all();
  }
};

// A parasite freed while a tick is under way (its handler already copied for the tick) is
// not ticked after its destructor returns; the sanitizers see any write into it.
TEST_F(QuickTimer, AParasiteFreedDuringATickIsNotTickedAfterwards) {
  ASSERT_TRUE(AcquireAnimTimer());
  TSharedAnimTimer* shared = SharedAnimTimer();
  shared->SetAutoTick(false);
  const HWND own = Make(0, 0, {0, 0, 1, 1}, HWND_MESSAGE);
  TTickGate gate;
  // The gate goes in before the parasite attaches, so that the tick is held here with the
  // parasite's turn still to come.
  shared->AddTickHandler(&gate, &TTickGate::Hold);
  auto* parasite = new TQuickTimerParasite(nullptr);
  parasite->SetTargetWindow(own);
  parasite->Attach(shared);
  std::thread tick([shared] { shared->Tick(); });
  // Without this wait the parasite could be gone before the tick had begun, and the test would
  // prove nothing.
  gate.WaitEntered();
  // The destructor has to return while the gate is still closed. If it waited for the whole tick,
  // the release below would never be reached.
  delete parasite;
  gate.Release();
  tick.join();
  // The gate is a local variable, so its handler must be out of the shared timer before the test
  // ends.
  shared->RemoveTickHandlers(&gate);
  TMsg m;
  EXPECT_FALSE(PeekMessage(m, own, 0, 0, PM_REMOVE)) << "no tick posted for the freed parasite";
  EXPECT_EQ(gate.Runs.load(), 1);
  shared->SetAutoTick(true);
}

// Removing a handler that is running waits for it to return; a handler removing itself from
// within its tick does not wait for itself.
TEST_F(QuickTimer, RemovingARunningTickHandlerWaitsForItAndSelfRemovalDoesNot) {
  ASSERT_TRUE(AcquireAnimTimer());
  TSharedAnimTimer* shared = SharedAnimTimer();
  shared->SetAutoTick(false);
  TTickGate gate;
  shared->AddTickHandler(&gate, &TTickGate::Hold);
  std::thread tick([shared] { shared->Tick(); });
  gate.WaitEntered();
  std::atomic<bool> removed{false};
  // Removal blocks while the handler runs, so it needs a thread of its own: on the test's thread
  // it would never get to Release.
  std::thread remover([&] {
    shared->RemoveTickHandlers(&gate);
    removed = true;
  });
  // This is real time, which the fake clock does not touch; it gives the remover a chance to
  // return too early.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(removed.load()) << "returned while the handler still ran";
  gate.Release();
  remover.join();
  tick.join();
  EXPECT_TRUE(removed.load());
  EXPECT_EQ(gate.Runs.load(), 1);

  // Takes itself out on its first run, so the second tick finds no handler and Runs stays 1. If
  // removal waited for the running handler here, the first tick would never return.
  struct TSelf {
    TSharedAnimTimer* Shared;
    int Runs = 0;
    static void Tick(void* self) {
      auto* s = static_cast<TSelf*>(self);
      ++s->Runs;
      s->Shared->RemoveTickHandlers(s);
    }
  } self{shared};
  shared->AddTickHandler(&self, &TSelf::Tick);
  shared->Tick();
  shared->Tick();
  EXPECT_EQ(self.Runs, 1);
  shared->SetAutoTick(true);
}

// A compositor whose vertical blank is 7 ms away, refreshing every 16 ms.
HRESULT CompositionOn(int32_t* on) {
  *on = 1;
  return S_OK;
}
HRESULT Timing(void*, void* record) {
  auto* t = static_cast<TDwmTimingInfo*>(record);
  int64_t now = 0;
  // The time is read anew on each call, so the blank lies 7 ms ahead of whoever asks. Counter
  // units are nanoseconds here: 7000000 is the 7 ms and 16000000 the 16 ms.
  QueryPerformanceCounter(&now);
  t->RefreshNumerator = 60;
  t->RefreshDenominator = 1;
  t->RefreshPeriod = 16000000;
  t->LastVBlank = uint64_t(now + 7000000);
  return S_OK;
}

TEST_F(QuickTimer, VideoModeFollowsTheVerticalBlank) {
  // These are global function pointers, so they are saved here and put back at the end; otherwise
  // later tests would run against this compositor.
  auto* savedOn = DwmIsCompositionEnabled;
  auto* savedTiming = DwmGetCompositionTimingInfo;
  DwmIsCompositionEnabled = CompositionOn;
  DwmGetCompositionTimingInfo = Timing;
  TTickLog log;
  TQuickTimer timer(nullptr);
  timer.SetInterval(20);
  timer.SetMode(TQuickTimerMode::QT_Video);
  timer.OnTimer = MakeNotify<&TTickLog::OnTick>(&log);
  timer.SetEnabled(true);
  AdvanceFakeClockMs(20);
  Pump();
  ASSERT_EQ(log.Ticks.size(), 1u);
  // Re-armed to the blank nearest one interval on: d = 7 ms, k = (8 + 20 - 7) div 16 = 1,
  // t = 23 ms, due = 23 + 2 = 25 (at most 30).
  AdvanceFakeClockMs(24);
  Pump();
  // A plain 20 ms interval would have ticked by now, so silence at 24 ms and a tick at 25 ms show
  // that the blank sets the time.
  EXPECT_EQ(log.Ticks.size(), 1u);
  AdvanceFakeClockMs(1);
  Pump();
  EXPECT_EQ(log.Ticks.size(), 2u);
  timer.SetEnabled(false);
  DwmIsCompositionEnabled = savedOn;
  DwmGetCompositionTimingInfo = savedTiming;
}

}  // namespace
}  // namespace kw
