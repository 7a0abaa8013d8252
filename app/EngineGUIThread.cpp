#include "app/EngineGUIThread.h"

#include <atomic>
#include <future>
#include <thread>

#include "core/EngineLocks.h"
#include "core/TarloComInstance.h"
#include "platform/WinMessages.h"

namespace kw {

namespace {

// The call window's one message: WParam points at the call to run.
constexpr uint32_t WM_ENGINECALL = WM_USER + 1;

std::thread gThread;
std::atomic<HWND> gCallWnd{0};

intptr_t CallWindowProc(const TMsg& msg) {
  if (msg.Message != WM_ENGINECALL) return 0;
  // The sender waits for the answer: nothing may leave the handler unanswered.
  try {
    (*reinterpret_cast<const std::function<void()>*>(msg.WParam))();
  } catch (...) {
  }
  return 1;
}

}  // namespace

int32_t StartEngineGUIThread(const std::function<int32_t()>& start) {
  std::promise<int32_t> started;
  std::future<int32_t> answer = started.get_future();
  gThread = std::thread([&started, start] {
    SetGUIThread();
    const HWND wnd = CreateWindowHandle(&CallWindowProc);
    gCallWnd = wnd;
    int32_t result = kTarloNotStarted;
    try {
      result = start();
    } catch (...) {
    }
    const bool run = result == kTarloStarted;
    if (!run) gCallWnd = 0;
    started.set_value(result);  // the caller's promise is not touched after this
    if (run) RunMessageLoop();
    gCallWnd = 0;
    DestroyWindowHandle(wnd);
  });
  const int32_t result = answer.get();
  if (result != kTarloStarted) gThread.join();
  return result;
}

bool EngineGUIThreadRunning() { return gCallWnd.load() != 0; }

bool RunOnGUIThread(const std::function<void()>& fn) {
  const HWND wnd = gCallWnd.load();
  if (!wnd || IsGUIThread()) {
    fn();
    return true;
  }
  if (MixerLockHeldHere()) return false;
  bool ran = false;
  const std::function<void()> call = [&] {
    fn();
    ran = true;
  };
  SendMessage(wnd, WM_ENGINECALL, reinterpret_cast<uintptr_t>(&call), 0);
  return ran;
}

void QuitEngineGUIThread() {
  if (!gThread.joinable() || gThread.get_id() != std::this_thread::get_id()) return;
  const HWND wnd = gCallWnd.exchange(0);
  if (wnd) DestroyWindowHandle(wnd);
  PostQuitMessage(0);
}

void JoinEngineGUIThread() {
  if (!gThread.joinable()) return;
  if (gThread.get_id() == std::this_thread::get_id()) gThread.detach();
  else gThread.join();
}

}  // namespace kw
