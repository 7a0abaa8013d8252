#include "core/DebugLog.h"

#include <deque>
#include <mutex>

#include "core/LFFIFO.h"

namespace kw {

namespace {
std::mutex gLock;
std::deque<std::string> gLines;
}  // namespace

void AddDebugLogLine(const std::string& text) {
  std::lock_guard<std::mutex> g(gLock);
  gLines.push_back(text);
  while (gLines.size() > kDebugLogLines) gLines.pop_front();
  PostMainThreadMsgUnique(MainThreadMsg::DebugLog, 0);
}

std::vector<std::string> DebugLogLines() {
  std::lock_guard<std::mutex> g(gLock);
  return std::vector<std::string>(gLines.begin(), gLines.end());
}

void ClearDebugLog() {
  std::lock_guard<std::mutex> g(gLock);
  gLines.clear();
}

}  // namespace kw
