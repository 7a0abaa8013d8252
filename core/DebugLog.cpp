/*
 * Keeps a bounded list of text lines under one mutex and tells the main thread when a visible page
 * should fetch them. Two atomics outside the mutex decide whether an added line also posts a
 * refresh record.
 */
#include "core/DebugLog.h"

#include <atomic>
#include <deque>
#include <mutex>

#include "core/LFFIFO.h"

namespace kw {

namespace {
std::mutex gLock;
std::deque<std::string> gLines;
// At most one refresh record is pending: posting disarms, the refresh arms again.
std::atomic<bool> gRefreshArmed{true};
std::atomic<bool> gPageShowing{false};
}  // namespace

void AddDebugLogLine(const std::string& text) {
  {
    std::lock_guard<std::mutex> g(gLock);
    gLines.push_back(text);
    while (gLines.size() > kDebugLogLines) gLines.pop_front();
  }
  // The page flag is tested first, so lines added while the page is hidden do not use up the armed
  // refresh.
  if (gPageShowing.load(std::memory_order_acquire) && gRefreshArmed.exchange(false, std::memory_order_acq_rel))
    // Without a queue (no main window) the next line tries again.
    if (!PostMainThreadMsg(MainThreadMsg::DebugLog, 0, 0)) gRefreshArmed.store(true, std::memory_order_release);
}

std::vector<std::string> DebugLogLines() {
  std::lock_guard<std::mutex> g(gLock);
  return std::vector<std::string>(gLines.begin(), gLines.end());
}

void ClearDebugLog() {
  std::lock_guard<std::mutex> g(gLock);
  gLines.clear();
}

void SetDebugPageShowing(bool on) { gPageShowing.store(on, std::memory_order_release); }

bool DebugPageShowing() { return gPageShowing.load(std::memory_order_acquire); }

// Must run before the lines are taken: a line arriving between taking and arming would post
// nothing.
void ArmDebugLogRefresh() { gRefreshArmed.store(true, std::memory_order_release); }

std::vector<std::string> TakeDebugLogLines() {
  // One lock covers copy and clear, so no line can slip in between and be lost.
  std::lock_guard<std::mutex> g(gLock);
  std::vector<std::string> taken(gLines.begin(), gLines.end());
  gLines.clear();
  return taken;
}

}  // namespace kw
