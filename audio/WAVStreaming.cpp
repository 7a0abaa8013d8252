/*
 * Maps the part of each streamed sample that playback reaches next, ahead of time, on one shared
 * low-priority thread. A TWAVStreaming object enters itself in the thread's list when built and
 * leaves it when destroyed; the first entry starts the thread if none runs, and the last to leave
 * ends it. Each pass reads the play positions and prefetches a window after them. Where both locks
 * are needed, gThreadLifeLock is taken before ListLock.
 */
#include "audio/WAVStreaming.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "audio/WAVSample.h"
#include "core/SysTools.h"
#include "platform/FileMapping.h"
#include "platform/ThreadPriority.h"

namespace kw {

namespace {

TWAVStreamingThread* gThread = nullptr;
// Starting, stopping and (un)registering are serialised: samples may be loaded on
// several threads.
std::mutex gThreadLifeLock;

}  // namespace

TWAVStreamingThread* WAVStreamingThread() {
  std::lock_guard<std::mutex> guard(gThreadLifeLock);
  return gThread;
}

TWAVStreaming::TWAVStreaming(TWAVSample* sample) : StreamSample(sample) {
  double window = std::nearbyint(sample->MsToSamples(10000));
  // Ten seconds at 44100 Hz are 441000 frames; at 192000 Hz the 1920000 are cut to 1048576.
  StreamWindow = static_cast<int32_t>(std::clamp(window, 1024.0, 1048576.0));
  ClearMappedView(PrefetchView);
  // Registering comes last, since the thread may use the window and the view at once.
  Register();
}

TWAVStreaming::~TWAVStreaming() {
  Unregister();
  ReleaseMappedView(PrefetchView);
}

void TWAVStreaming::Register() {
  std::lock_guard<std::mutex> life(gThreadLifeLock);
  if (!gThread) {
    gThread = new TWAVStreamingThread;
    gThread->Start();
  }
  std::lock_guard<std::mutex> guard(gThread->ListLock);
  gThread->StreamList.Add(this);
}

void TWAVStreaming::Unregister() {
  std::lock_guard<std::mutex> life(gThreadLifeLock);
  if (!gThread) return;
  bool empty;
  {
    // Waits for a running pass, so the sample's mapping is not in use afterwards.
    std::lock_guard<std::mutex> guard(gThread->ListLock);
    gThread->StreamList.Remove(this);
    empty = gThread->StreamList.Count() == 0;
  }
  if (empty) {
    // ListLock must be free again here: Terminate joins the thread, whose current pass may still
    // need it.
    gThread->Terminate();
    delete gThread;
    gThread = nullptr;
  }
}

void StartStreamingThread() {
  std::lock_guard<std::mutex> life(gThreadLifeLock);
  if (gThread) return;
  gThread = new TWAVStreamingThread;
  gThread->Start();
}

void StopStreamingThread() {
  std::lock_guard<std::mutex> life(gThreadLifeLock);
  if (!gThread) return;
  gThread->Terminate();
  delete gThread;
  gThread = nullptr;
}

TWAVStreamingThread::TWAVStreamingThread() = default;

TWAVStreamingThread::~TWAVStreamingThread() { Terminate(); }

void TWAVStreamingThread::Start() {
  Terminated = false;
  Thread = std::thread([this] { Execute(); });
}

void TWAVStreamingThread::Terminate() {
  // Set before Wake, so that the woken loop sees it and ends.
  Terminated = true;
  Wake();
  if (Thread.joinable()) Thread.join();
}

void TWAVStreamingThread::Wake() {
  {
    std::lock_guard<std::mutex> guard(WakeLock);
    // The flag keeps a wake-up that arrives while the thread is busy; the next wait then returns
    // at once.
    WakeSignalled = true;
  }
  WakeEvent.notify_one();
}

void TWAVStreamingThread::Execute() {
  SetCurrentThreadBelowNormal();
  ResetFPU();
  SetSSEFlushToZero();
  while (!Terminated) {
    bool mapped = false;
    {
      std::lock_guard<std::mutex> guard(ListLock);
      // Each pass looks at the files' sizes, so readers that ask the system nothing (the
      // audio thread) learn of a file that changed.
      for (int i = 0; i < StreamList.Count(); ++i)
        FileMappingSize(static_cast<TWAVStreaming*>(StreamList.Get(i))->StreamSample->MappingHandle);
      // At most one mapping is made per pass, so ListLock is released between mappings. The latest
      // entry comes first, and the thread sleeps only after a pass that mapped nothing.
      for (int i = StreamList.Count() - 1; i >= 0 && !mapped; --i) {
        auto* s = static_cast<TWAVStreaming*>(StreamList.Get(i));
        int32_t position = s->PlayPosition.load(std::memory_order_relaxed);
        int32_t last = static_cast<int32_t>(std::min<int64_t>(int64_t{position} + s->StreamWindow, INT32_MAX));
        mapped = PrefetchMappedView(s->PrefetchView, *s->StreamSample, position, last);
      }
    }
    if (!mapped) {
      std::unique_lock<std::mutex> lock(WakeLock);
      WakeEvent.wait_for(lock, std::chrono::milliseconds(100), [this] { return WakeSignalled; });
      WakeSignalled = false;
    }
  }
}

}  // namespace kw
