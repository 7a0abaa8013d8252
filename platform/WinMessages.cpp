#include "platform/WinMessages.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace kw {

namespace {

struct TSentMessage {
  TMsg Msg;
  std::promise<intptr_t> Result;
};

// Sent messages travel as WM_NULL-tagged entries carrying their promise.
struct TQueueEntry {
  TMsg Msg;
  std::shared_ptr<TSentMessage> Sent;
};

struct TMessageState {
  std::mutex Lock;
  std::condition_variable Ready;
  std::deque<TQueueEntry> Queue;
  std::map<HWND, std::shared_ptr<TWndProc>> Windows;
  HWND NextHandle = 0x10000;
  std::thread::id GUIThread;
};

TMessageState& State() {
  static TMessageState s;
  return s;
}

std::shared_ptr<TWndProc> FindProc(HWND wnd) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  auto it = s.Windows.find(wnd);
  return it == s.Windows.end() ? nullptr : it->second;
}

}  // namespace

namespace {
// Read by every thread that asks, the audio thread among them: an atomic, no lock.
std::atomic<std::thread::id> gGUIThread{};
static_assert(std::atomic<std::thread::id>::is_always_lock_free);
}  // namespace

void SetGUIThread() {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  s.GUIThread = std::this_thread::get_id();
  gGUIThread.store(s.GUIThread, std::memory_order_release);
}

bool IsGUIThread() { return gGUIThread.load(std::memory_order_acquire) == std::this_thread::get_id(); }

HWND CreateWindowHandle(TWndProc proc) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  HWND h = s.NextHandle;
  s.NextHandle += 4;
  s.Windows[h] = std::make_shared<TWndProc>(std::move(proc));
  return h;
}

void DestroyWindowHandle(HWND wnd) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  s.Windows.erase(wnd);
}

bool IsWindowHandle(HWND wnd) { return FindProc(wnd) != nullptr; }

bool PostMessage(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  auto& s = State();
  {
    std::lock_guard<std::mutex> g(s.Lock);
    if (wnd != 0 && !s.Windows.count(wnd)) return false;
    s.Queue.push_back({TMsg{wnd, message, wParam, lParam}, nullptr});
  }
  s.Ready.notify_one();
  return true;
}

intptr_t SendMessage(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  TMsg msg{wnd, message, wParam, lParam};
  if (IsGUIThread()) return DispatchMessage(msg);
  auto sent = std::make_shared<TSentMessage>();
  sent->Msg = msg;
  auto result = sent->Result.get_future();
  auto& s = State();
  {
    std::lock_guard<std::mutex> g(s.Lock);
    if (!s.Windows.count(wnd)) return 0;
    s.Queue.push_front({msg, sent});
  }
  s.Ready.notify_one();
  return result.get();
}

void PostQuitMessage(int32_t exitCode) {
  PostMessage(0, WM_QUIT, static_cast<uintptr_t>(static_cast<uint32_t>(exitCode)), 0);
}

namespace {

// Takes one entry; sent messages are answered here so their sender is released.
bool TakeEntry(TMsg& msg, bool wait) {
  auto& s = State();
  while (true) {
    TQueueEntry e;
    {
      std::unique_lock<std::mutex> g(s.Lock);
      if (wait) s.Ready.wait(g, [&] { return !s.Queue.empty(); });
      if (s.Queue.empty()) return false;
      e = std::move(s.Queue.front());
      s.Queue.pop_front();
    }
    if (e.Sent) {
      e.Sent->Result.set_value(DispatchMessage(e.Msg));
      continue;
    }
    msg = e.Msg;
    return true;
  }
}

}  // namespace

bool GetMessage(TMsg& msg) {
  TakeEntry(msg, true);
  return msg.Message != WM_QUIT;
}

bool PeekMessage(TMsg& msg) { return TakeEntry(msg, false); }

intptr_t DispatchMessage(const TMsg& msg) {
  if (msg.Wnd == 0) return 0;
  auto proc = FindProc(msg.Wnd);
  return proc ? (*proc)(msg) : 0;
}

bool ProcessMessages() {
  TMsg msg;
  while (PeekMessage(msg)) {
    if (msg.Message == WM_QUIT) {
      // Leave it for the loop that owns the program's end.
      auto& s = State();
      std::lock_guard<std::mutex> g(s.Lock);
      s.Queue.push_front({msg, nullptr});
      return false;
    }
    DispatchMessage(msg);
  }
  return true;
}

int32_t RunMessageLoop() {
  TMsg msg;
  while (GetMessage(msg)) DispatchMessage(msg);
  return static_cast<int32_t>(msg.WParam);
}

}  // namespace kw
