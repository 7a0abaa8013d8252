/*
 * Runs a device's feedback passes on a thread of below-normal priority, and holds the device
 * methods that start, stop and wake it. Without a thread, a refresh request runs the pass directly
 * on the caller.
 */
#include "midi/RefreshThread.h"

#include "core/SysTools.h"
#include "midi/MIDIInDevice.h"
#include "platform/ThreadPriority.h"

namespace kw {

TRefreshThread::TRefreshThread(TMIDIInDevice& device) : Device(device) {
  Thread = std::thread([this] { Execute(); });
}

TRefreshThread::~TRefreshThread() { Terminate(); }

void TRefreshThread::Signal() {
  {
    std::lock_guard<std::mutex> lock(EventLock);
    EventSet = true;
  }
  EventWake.notify_one();
}

void TRefreshThread::Terminate() {
  Terminated = true;
  Signal();
  // A thread cannot join itself. After the first join the thread is no longer joinable, so the
  // destructor's second call passes through.
  if (Thread.joinable() && Thread.get_id() != std::this_thread::get_id()) Thread.join();
}

void TRefreshThread::Execute() {
  RestoreFloatState();
  SetCurrentThreadBelowNormal();
  while (!Terminated) {
    {
      std::unique_lock<std::mutex> lock(EventLock);
      // The condition also catches a signal set before the wait began.
      EventWake.wait(lock, [this] { return EventSet; });
      EventSet = false;  // auto-reset: the wait takes the signal
    }
    // Terminate wakes the loop through the same flag, so this check keeps that wake-up from
    // running a pass.
    if (Terminated) break;
    Device.RefreshFeedback();
    ++PassCount;
    if (!Terminated) std::this_thread::yield();
  }
}

// ---- The device's side

void TMIDIInDevice::StartRefreshThread() {
  if (!RefreshThread) RefreshThread = new TRefreshThread(*this);
}

void TMIDIInDevice::StopRefreshThread() {
  TRefreshThread* thread = RefreshThread;
  if (!thread) return;
  thread->Terminate();
  RefreshThread = nullptr;
  delete thread;
}

void TMIDIInDevice::RequestRefresh() {
  if (RefreshThread) RefreshThread->Signal();
  else RefreshFeedback();
}

}  // namespace kw
