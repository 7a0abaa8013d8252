// The main window's refresh tick: a thread that asks the GUI thread for one WM_TIMER of the
// tick's id every interval. A tick not yet handled is not asked for again, so a busy GUI
// thread finds one tick waiting, not a pile of them. The shared animation timer of the
// window layer takes this over once it runs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/WinMessages.h"

namespace kw {

// The timer id of the main window's tick in WM_TIMER's first parameter.
constexpr uintptr_t kGUITickTimerId = 1;
// One display frame.
constexpr uint32_t kGUITickIntervalMs = 16;

class TGUITicker {
 public:
  TGUITicker() = default;
  ~TGUITicker() { Stop(); }
  TGUITicker(const TGUITicker&) = delete;
  TGUITicker& operator=(const TGUITicker&) = delete;

  // Starts ticking the window; nothing when it ticks already.
  void Start(HWND wnd, uint32_t intervalMs);
  // Stops and waits for the thread; no tick is asked for afterwards.
  void Stop();
  bool Running() const { return Thread.joinable(); }
  // The GUI thread took the tick: the next one may be asked for.
  void TickTaken() { Queued.store(false, std::memory_order_release); }

 private:
  void Run(HWND wnd, uint32_t intervalMs);

  std::thread Thread;
  std::mutex Lock;
  std::condition_variable Wake;
  bool Stopping = false;
  std::atomic<bool> Queued{false};
};

}  // namespace kw
