// The base of the program's audio threads (the stream device's, the multi-channel driver's
// render thread, the offline renderer's): the floating-point state at start, real-time
// scheduling in the "Pro Audio" task, and a priority kept in step with the render load.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace kw {

class TMixerThread {
 public:
  TMixerThread() = default;
  virtual ~TMixerThread();
  TMixerThread(const TMixerThread&) = delete;
  TMixerThread& operator=(const TMixerThread&) = delete;

  void Start();
  // Asks the thread to end; Execute sees it through Terminated().
  void Terminate() { StopFlag = true; }
  bool Terminated() const { return StopFlag.load(); }
  const std::atomic<bool>& StopRequest() const { return StopFlag; }
  // Waits for the thread to end (after Terminate and whatever wakes it).
  void WaitFor();
  bool Running() const { return Thread.joinable(); }
  // The priority the thread set last (tpNormal or tpTimeCritical).
  int32_t Priority() const { return CurrentPriority.load(); }
  // On the thread: takes AudioThreadPriority when it differs from the one set.
  void AdaptPriority();

 protected:
  virtual void Execute() = 0;

 private:
  void Run();
  void SetPriority(int32_t priority);

  std::thread Thread;
  std::atomic<bool> StopFlag{false};
  std::atomic<int32_t> CurrentPriority{0};
  void* Task = nullptr;  // the scheduler task while real-time scheduling holds
};

}  // namespace kw
