/*
 * Supplies the time either from the steady clock or from a stored fake value, chosen by an atomic
 * flag. Switching or advancing informs the timer queue first and the listener afterwards, so due
 * callbacks have run before the listener is called.
 */
#include "platform/WinClock.h"

#include <atomic>
#include <chrono>

#include "platform/TimerQueue.h"

namespace kw {

namespace {

std::atomic<bool> gFake{false};
std::atomic<int64_t> gFakeNow{0};
std::atomic<TClockListener> gListener{nullptr};

int64_t SteadyNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int64_t ClockNanos() { return gFake.load(std::memory_order_acquire) ? gFakeNow.load() : SteadyNanos(); }

// The cast keeps the low 32 bits, so the count wraps after about 49.7 days.
uint32_t GetTickCount() { return static_cast<uint32_t>(static_cast<uint64_t>(ClockNanos() / 1000000)); }

bool QueryPerformanceCounter(int64_t* count) {
  if (!count) return false;
  *count = ClockNanos();
  return true;
}

bool QueryPerformanceFrequency(int64_t* frequency) {
  if (!frequency) return false;
  *frequency = 1000000000;
  return true;
}

void UseFakeClock(bool fake) {
  if (fake == gFake.load()) return;
  // The start value is stored before the flag, so a reader that sees the fake clock on also sees a
  // valid time.
  if (fake) gFakeNow.store(SteadyNanos());
  gFake.store(fake, std::memory_order_release);
  TimerQueueClockChanged();
  NotifyClockListener();
}

bool IsFakeClock() { return gFake.load(); }

void SetFakeClockNanos(int64_t nanos) {
  int64_t now = gFakeNow.load();
  // A failed exchange reloads now, and the loop ends once another thread has moved the clock as
  // far or farther.
  while (nanos > now && !gFakeNow.compare_exchange_weak(now, nanos)) {
  }
}

void AdvanceFakeClock(int64_t nanos) {
  if (!gFake.load() || nanos <= 0) return;
  TimerQueueAdvanceTo(gFakeNow.load() + nanos);
  NotifyClockListener();
}

void SetClockListener(TClockListener listener) { gListener.store(listener); }

void NotifyClockListener() {
  if (auto l = gListener.load()) l();
}

}  // namespace kw
