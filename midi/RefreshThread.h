// The feedback thread of a surface with many lights: it rebuilds and sends the device's whole
// feedback picture (RefreshFeedback) whenever it is woken, so that the GUI thread never
// stalls on it. Wake-ups that arrive while a pass runs leave the event set, so any number of
// them during a pass give exactly one more pass.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace kw {

class TMIDIInDevice;

class TRefreshThread {
 public:
  // Starts the thread for the device; it waits for the first wake-up.
  explicit TRefreshThread(TMIDIInDevice& device);
  // Terminates and waits for the thread.
  ~TRefreshThread();
  TRefreshThread(const TRefreshThread&) = delete;
  TRefreshThread& operator=(const TRefreshThread&) = delete;

  // Sets the auto-reset event.
  void Signal();
  // Marks the thread terminated, wakes it and waits until it ended; no pass runs after.
  void Terminate();
  // Passes run so far.
  uint32_t Passes() const { return PassCount.load(); }

 private:
  void Execute();

  TMIDIInDevice& Device;
  std::mutex EventLock;
  std::condition_variable EventWake;
  bool EventSet = false;  // the auto-reset event
  std::atomic<bool> Terminated{false};
  std::atomic<uint32_t> PassCount{0};
  std::thread Thread;
};

}  // namespace kw
