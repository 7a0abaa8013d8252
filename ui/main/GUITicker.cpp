/*
 * A worker thread posts WM_TIMER at a steady interval, sleeping on Wake between posts so that Stop
 * can end the wait at once, and shares the Stopping and Queued flags with its callers.
 */
#include "ui/main/GUITicker.h"

#include <algorithm>
#include <chrono>

namespace kw {

void TGUITicker::Start(HWND wnd, uint32_t intervalMs) {
  if (Thread.joinable()) return;
  {
    std::lock_guard<std::mutex> g(Lock);
    Stopping = false;
  }
  Queued = false;
  Thread = std::thread([this, wnd, intervalMs] { Run(wnd, intervalMs); });
}

void TGUITicker::Stop() {
  if (!Thread.joinable()) return;
  {
    std::lock_guard<std::mutex> g(Lock);
    Stopping = true;
  }
  Wake.notify_all();
  Thread.join();
}

void TGUITicker::Run(HWND wnd, uint32_t intervalMs) {
  const auto interval = std::chrono::milliseconds(intervalMs > 0 ? intervalMs : 1);
  auto next = std::chrono::steady_clock::now() + interval;
  std::unique_lock<std::mutex> g(Lock);
  while (!Wake.wait_until(g, next, [this] { return Stopping; })) {
    // Missed intervals are not made up: the tick measures its own time.
    next = std::max(next + interval, std::chrono::steady_clock::now());
    // exchange returns the old value, so a tick still waiting suppresses the post; a failed post
    // clears the flag, since no TickTaken would follow it.
    if (!Queued.exchange(true, std::memory_order_acq_rel) && !PostMessage(wnd, WM_TIMER, kGUITickTimerId, 0))
      Queued = false;
  }
}

}  // namespace kw
