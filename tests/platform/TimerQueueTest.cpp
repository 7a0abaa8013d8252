/*
 * Drives timer queue timers with a fake clock for exact due times, and with the real clock for
 * deletion during a callback. Callbacks run on the timer thread and leave their results in a
 * record that the test thread inspects after AdvanceFakeClockMs returns.
 */
#include "platform/TimerQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/WinClock.h"

namespace kw {
namespace {

// Times and OnTimerThread are plain fields, so the test reads them when no callback can be
// running. OnTimerThread starts true and stays false after a single call from another thread.
struct TRecord {
  std::vector<int64_t> Times;  // the fake clock at each call, in ms
  std::atomic<int> Calls{0};
  bool OnTimerThread = true;
};

void Record(void* p, uint8_t) {
  auto* r = static_cast<TRecord*>(p);
  r->Times.push_back(ClockNanos() / 1000000);
  r->OnTimerThread = r->OnTimerThread && IsTimerQueueThread();
  ++r->Calls;
}

class TimerQueue : public ::testing::Test {
 protected:
  void SetUp() override { UseFakeClock(true); }
  void TearDown() override { UseFakeClock(false); }
};

TEST_F(TimerQueue, FakeClockStepsRunEveryDueCallbackInOrderOnTheTimerThread) {
  TRecord once, periodic;
  const int64_t start = ClockNanos() / 1000000;
  HANDLE a = 0, b = 0;
  ASSERT_TRUE(CreateTimerQueueTimer(&a, 0, Record, &once, 30, 0, WT_EXECUTEINTIMERTHREAD));
  ASSERT_TRUE(CreateTimerQueueTimer(&b, 0, Record, &periodic, 10, 10, WT_EXECUTEINTIMERTHREAD));
  // Within 55 ms the one-shot timer fires at 30 and the periodic one at 10, 20, 30, 40 and 50.
  AdvanceFakeClockMs(55);
  EXPECT_EQ(once.Times, (std::vector<int64_t>{start + 30}));
  EXPECT_EQ(periodic.Times, (std::vector<int64_t>{start + 10, start + 20, start + 30, start + 40, start + 50}));
  EXPECT_TRUE(once.OnTimerThread && periodic.OnTimerThread);
  EXPECT_FALSE(IsTimerQueueThread());
  // Changing restarts the count from now.
  ASSERT_TRUE(ChangeTimerQueueTimer(0, b, 100, 5));
  // The new first call is due 100 ms from now, so after 99 ms the count is still 5. Six more reach
  // 105, which covers the calls at 100 and 105 and makes 7.
  AdvanceFakeClockMs(99);
  EXPECT_EQ(periodic.Times.size(), 5u);
  AdvanceFakeClockMs(6);
  EXPECT_EQ(periodic.Times.size(), 7u);
  EXPECT_TRUE(DeleteTimerQueueTimer(0, b, INVALID_HANDLE_VALUE));
  EXPECT_FALSE(DeleteTimerQueueTimer(0, b, INVALID_HANDLE_VALUE));
  EXPECT_FALSE(DeleteTimerQueueTimer(0, a, 0)) << "a one-shot timer is gone once fired";
  AdvanceFakeClockMs(100);
  EXPECT_EQ(periodic.Times.size(), 7u);
  EXPECT_FALSE(ChangeTimerQueueTimer(0, b, 1, 1));
}

struct TSlow {
  std::atomic<bool> Inside{false}, Finished{false};
};

void SlowCallback(void* p, uint8_t) {
  auto* s = static_cast<TSlow*>(p);
  s->Inside = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  s->Finished = true;
}

TEST(TimerQueueRealClock, DeleteWaitsForARunningCallback) {
  TSlow slow;
  HANDLE t = 0;
  ASSERT_TRUE(CreateTimerQueueTimer(&t, 0, SlowCallback, &slow, 1, 1000, 0));
  while (!slow.Inside) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The loop above has seen Inside, so the callback is in its 50 ms sleep. INVALID_HANDLE_VALUE
  // makes the delete wait, which also keeps slow, a local, alive until the callback is done with
  // it.
  EXPECT_TRUE(DeleteTimerQueueTimer(0, t, INVALID_HANDLE_VALUE));
  EXPECT_TRUE(slow.Finished) << "the delete returned only after the callback";
}

}  // namespace
}  // namespace kw
