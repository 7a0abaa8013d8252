/*
 * Runs timer callbacks on one detached thread, started by the first timer, which sleeps until the
 * earliest due time. One mutex guards the shared state and is released while a callback runs, so a
 * callback can itself create, change or delete timers. Callers signal Wake after a change, and the
 * thread signals Done when a callback ends or a fake-clock advance is complete. On the fake clock
 * the thread moves the time itself, from one due timer to the next up to FakeTarget.
 */
#include "platform/TimerQueue.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/WinClock.h"

namespace kw {

namespace {

constexpr int64_t kNanosPerMs = 1000000;

struct TQueueTimer {
  WAITORTIMERCALLBACK Callback = nullptr;
  void* Parameter = nullptr;
  int64_t Due = 0;
  int64_t Period = 0;
};

class TTimerQueue {
 public:
  std::mutex Lock;
  std::condition_variable Wake;  // the timer thread waits here
  std::condition_variable Done;  // callers wait here for a callback or an advance to finish
  std::map<HANDLE, TQueueTimer> Timers;
  HANDLE Next = 0x30000;
  // The timer whose callback is executing, 0 between callbacks. A one-shot timer has left the map
  // by then, so this is what still identifies it.
  HANDLE Running = 0;
  std::thread::id ThreadId;
  bool Started = false;
  // How far the fake clock may go; timers due later stay pending.
  int64_t FakeTarget = 0;
  bool FakeIdle = true;

  // Starts the thread on first use; it lives as long as the process.
  void StartLocked() {
    if (Started) return;
    Started = true;
    std::thread t([this] { Run(); });
    // The caller holds Lock, so Run cannot get past its first line before the id is stored.
    ThreadId = t.get_id();
    t.detach();
  }

 private:
  // On equal due times the strict comparison keeps the lower handle, which is the timer created
  // first.
  std::map<HANDLE, TQueueTimer>::iterator Earliest() {
    auto best = Timers.end();
    for (auto it = Timers.begin(); it != Timers.end(); ++it)
      if (best == Timers.end() || it->second.Due < best->second.Due) best = it;
    return best;
  }

  // Entered and left with the lock held. The timer is copied and rescheduled before the callback,
  // which may delete the entry or set a new due time that must not be overwritten.
  void Fire(std::unique_lock<std::mutex>& g, std::map<HANDLE, TQueueTimer>::iterator it, bool fake) {
    const HANDLE id = it->first;
    TQueueTimer t = it->second;
    if (fake) SetFakeClockNanos(t.Due);
    if (t.Period > 0) {
      it->second.Due += t.Period;
      // A real clock that fell behind skips the missed periods instead of firing a burst.
      const int64_t now = ClockNanos();
      // With a period of 10 ms, a timer due at 100 and handled at 105 is next due at 110 and keeps
      // its phase; handled at 135 it moves to 145.
      if (!fake && it->second.Due < now) it->second.Due = now + t.Period;
    } else {
      Timers.erase(it);
    }
    Running = id;
    g.unlock();
    t.Callback(t.Parameter, 1);
    g.lock();
    Running = 0;
    Done.notify_all();
  }

  void Run() {
    std::unique_lock<std::mutex> g(Lock);
    while (true) {
      const bool fake = IsFakeClock();
      auto it = Earliest();
      const int64_t limit = fake ? FakeTarget : ClockNanos();
      if (it != Timers.end() && it->second.Due <= limit) {
        Fire(g, it, fake);
        continue;
      }
      if (fake) {
        // The due timers have fired, so the clock covers the rest: with timers due at 10 and 20
        // and a target of 25, callbacks run at 10 and 20 and the clock ends at 25.
        if (FakeTarget > ClockNanos()) SetFakeClockNanos(FakeTarget);
        FakeIdle = true;
        Done.notify_all();
        Wake.wait(g);
      } else if (it != Timers.end()) {
        const auto wait = std::chrono::nanoseconds(it->second.Due - ClockNanos());
        Wake.wait_for(g, wait);
      } else {
        Wake.wait(g);
      }
    }
  }
};

TTimerQueue& Queue() {
  // Never destroyed: its thread may still wait on it while the process ends.
  static TTimerQueue* q = new TTimerQueue;
  return *q;
}

}  // namespace

bool CreateTimerQueueTimer(HANDLE* timer, HANDLE queue, WAITORTIMERCALLBACK callback, void* parameter,
                           uint32_t dueMs, uint32_t periodMs, uint32_t flags) {
  if (!timer || !callback || queue != 0) return false;
  auto& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  q.StartLocked();
  const HANDLE id = q.Next;
  q.Next += 4;
  q.Timers[id] = {callback, parameter, ClockNanos() + int64_t(dueMs) * kNanosPerMs, int64_t(periodMs) * kNanosPerMs};
  *timer = id;
  q.Wake.notify_all();
  return true;
}

bool ChangeTimerQueueTimer(HANDLE queue, HANDLE timer, uint32_t dueMs, uint32_t periodMs) {
  auto& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  auto it = q.Timers.find(timer);
  if (it == q.Timers.end()) return false;
  it->second.Due = ClockNanos() + int64_t(dueMs) * kNanosPerMs;
  it->second.Period = int64_t(periodMs) * kNanosPerMs;
  q.Wake.notify_all();
  return true;
}

bool DeleteTimerQueueTimer(HANDLE queue, HANDLE timer, HANDLE completionEvent) {
  auto& q = Queue();
  std::unique_lock<std::mutex> g(q.Lock);
  // A one-shot timer in its callback is no longer in the map but still counts as known.
  const bool known = q.Timers.erase(timer) > 0 || q.Running == timer;
  if (!known) return false;
  if (completionEvent == INVALID_HANDLE_VALUE && std::this_thread::get_id() != q.ThreadId)
    q.Done.wait(g, [&] { return q.Running != timer; });
  q.Wake.notify_all();
  return true;
}

bool IsTimerQueueThread() {
  auto& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  return q.Started && std::this_thread::get_id() == q.ThreadId;
}

void TimerQueueAdvanceTo(int64_t targetNanos) {
  auto& q = Queue();
  std::unique_lock<std::mutex> g(q.Lock);
  // Without the thread there are no timers to fire, so the clock can jump.
  if (!q.Started) {
    SetFakeClockNanos(targetNanos);
    return;
  }
  if (targetNanos > q.FakeTarget) q.FakeTarget = targetNanos;
  q.FakeIdle = false;
  q.Wake.notify_all();
  // The wait needs the timer thread to go idle, so a timer callback must not call this function.
  q.Done.wait(g, [&] { return q.FakeIdle && ClockNanos() >= targetNanos; });
}

void TimerQueueClockChanged() {
  auto& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  // The target starts at the present fake time, so later timers wait for an advance.
  if (IsFakeClock()) q.FakeTarget = ClockNanos();
  q.Wake.notify_all();
}

}  // namespace kw
