#include "engine/MixerThread.h"

#include "core/SysTools.h"
#include "engine/AudioOutput.h"
#include "platform/ThreadTask.h"

namespace kw {

TMixerThread::~TMixerThread() {
  Terminate();
  WaitFor();
}

void TMixerThread::Start() {
  if (Thread.joinable()) return;
  StopFlag = false;
  Thread = std::thread([this] { Run(); });
}

void TMixerThread::WaitFor() {
  if (Thread.joinable() && Thread.get_id() != std::this_thread::get_id()) Thread.join();
}

void TMixerThread::Run() {
  ResetFPU();
  SetSSEFlushToZero();
  SetPriority(AudioThreadPriority.load());
  Execute();
  if (Task) ThreadTaskLeave(Task);
  Task = nullptr;
}

// Time-critical is real-time scheduling in the "Pro Audio" task where the system allows
// it; any lower priority is the thread's ordinary scheduling.
void TMixerThread::SetPriority(int32_t priority) {
  CurrentPriority = priority;
  if (priority >= tpTimeCritical) {
    if (!Task) {
      uint32_t index = 0;
      Task = ThreadTaskJoin("Pro Audio", &index);
      if (Task) ThreadTaskSetPriority(Task, AVRT_PRIORITY_HIGH);
    }
  } else if (Task) {
    ThreadTaskLeave(Task);
    Task = nullptr;
  }
}

void TMixerThread::AdaptPriority() {
  const int32_t wanted = AudioThreadPriority.load();
  if (wanted != CurrentPriority.load()) SetPriority(wanted);
}

}  // namespace kw
