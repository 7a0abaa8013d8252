#include "app/EngineGUIThread.h"

#include <atomic>
#include <future>
#include <thread>

#include "core/EngineLocks.h"
#include "gui/vcl/Application.h"
#include "ui/main/TarlomixMainForm.h"
#include "core/TarloComInstance.h"
#include "platform/WinMessages.h"

extern "C" int __cxa_atexit(void (*func)(void*), void* arg, void* dso);
extern "C" void* __dso_handle;

namespace kw {

namespace {

// The call window's one message: WParam points at the call to run.
constexpr uint32_t WM_ENGINECALL = WM_USER + 1;

// Never destroyed: a thread object left joinable at exit would end the process.
std::thread& gThread = *new std::thread;
std::atomic<HWND> gCallWnd{0};
std::atomic<std::thread::id> gHostThread{};  // the thread that started the engine hosted

intptr_t EngineCallWindowProc(const TMsg& msg) {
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
  gHostThread = std::this_thread::get_id();
  std::promise<int32_t> started;
  std::future<int32_t> answer = started.get_future();
  gThread = std::thread([&started, start] {
    SetGUIThread();
    const HWND wnd = CreateWindowHandle(&EngineCallWindowProc);
    gCallWnd = wnd;
    int32_t result = kTarloNotStarted;
    try {
      result = start();
    } catch (...) {
    }
    const bool run = result == kTarloStarted;
    if (!run) gCallWnd = 0;
    started.set_value(result);  // the caller's promise is not touched after this
    // The application's loop, as standalone: hover, hints, idle work and key handling.
    if (run && Application) Application->RunLoop();
    else if (run) RunMessageLoop();
    gCallWnd = 0;
    DestroyWindowHandle(wnd);
  });
  const int32_t result = answer.get();
  if (result != kTarloStarted) {
    gThread.join();
    return result;
  }
  // Registered after the window layer's state exists, so it runs before that goes, at exit
  // or when the library is unloaded, for a host that never released the engine.
  __cxa_atexit([](void*) { EndEngineGUIThreadAtUnload(); }, nullptr, &__dso_handle);
  return result;
}

bool EngineGUIThreadRunning() { return gCallWnd.load() != 0; }

bool IsHostGUIThread() { return EngineGUIThreadRunning() && gHostThread.load() == std::this_thread::get_id(); }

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

void EndEngineGUIThreadAtUnload() {
  if (!gThread.joinable() || gThread.get_id() == std::this_thread::get_id()) return;
  const bool ended = RunOnGUIThread([] {
    if (MainForm) MainForm->EnableGUITick(false);
    QuitEngineGUIThread();
  });
  if (ended) JoinEngineGUIThread();
  else gThread.detach();  // the caller holds the mixer lock the thread may wait for
}

}  // namespace kw
