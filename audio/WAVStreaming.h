// Disk streaming of file-mapped samples: one background thread reads ahead of every mapped
// sample's read position, so that the audio thread finds the pages in memory.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "audio/WAVMappedView.h"
#include "core/QuickList.h"

namespace kw {

class TWAVSample;

class TWAVStreaming {
 public:
  // Registers itself with the streaming thread (starting it when it is the first).
  explicit TWAVStreaming(TWAVSample* sample);
  ~TWAVStreaming();
  TWAVStreaming(const TWAVStreaming&) = delete;
  TWAVStreaming& operator=(const TWAVStreaming&) = delete;

  // Called by the sample's reader with the last frame of each range it maps.
  void SetPosition(int32_t frame) { PlayPosition.store(frame, std::memory_order_relaxed); }

  TWAVMappedView PrefetchView;         // the streaming thread's own
  std::atomic<int32_t> PlayPosition{0};
  int32_t StreamWindow = 0;            // frames to read ahead (about 10 s)
  TWAVSample* StreamSample = nullptr;  // not owned

 private:
  void Register();
  void Unregister();
};

class TWAVStreamingThread {
 public:
  TWAVStreamingThread();
  ~TWAVStreamingThread();

  TQuickList StreamList{true};  // the registered TWAVStreaming objects, not owned
  std::mutex ListLock;                     // guards the list and every prefetch pass

  void Start();
  void Terminate();  // marks it terminated, wakes it and waits for it to end
  void Wake();

 private:
  void Execute();
  std::thread Thread;
  std::atomic<bool> Terminated{false};
  std::mutex WakeLock;
  std::condition_variable WakeEvent;
  bool WakeSignalled = false;  // auto-reset
};

// The thread while at least one streaming object is registered, else nullptr.
TWAVStreamingThread* WAVStreamingThread();
void StartStreamingThread();
void StopStreamingThread();

}  // namespace kw
