#include "platform/ThreadTask.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>

namespace kw {

namespace {

// The thread is named by its kernel id, so leaving after the thread has ended fails cleanly
// instead of touching a stale thread handle.
struct TThreadTask {
  pid_t Tid;
  int OldPolicy;
  sched_param OldParam;
};

// Real-time priority for a task priority: a middle band, clear of the system's own threads.
int RealTimePriority(int32_t priority) {
  int p = 70 + 5 * std::clamp<int32_t>(priority, AVRT_PRIORITY_LOW, AVRT_PRIORITY_CRITICAL);
  return std::clamp(p, sched_get_priority_min(SCHED_FIFO), sched_get_priority_max(SCHED_FIFO));
}

}  // namespace

void* ThreadTaskJoin(const char* taskName, uint32_t* taskIndex) {
  if (taskIndex) *taskIndex = 0;
  if (!taskName) return nullptr;
  TThreadTask t{gettid(), 0, {}};
  t.OldPolicy = sched_getscheduler(t.Tid);
  if (t.OldPolicy < 0 || sched_getparam(t.Tid, &t.OldParam) != 0) return nullptr;
  sched_param p{};
  p.sched_priority = RealTimePriority(AVRT_PRIORITY_NORMAL);
  if (sched_setscheduler(t.Tid, SCHED_FIFO, &p) != 0) return nullptr;
  return new TThreadTask(t);
}

int32_t ThreadTaskSetPriority(void* task, int32_t priority) {
  auto* t = static_cast<TThreadTask*>(task);
  if (!t) return 0;
  sched_param p{};
  p.sched_priority = RealTimePriority(priority);
  return sched_setscheduler(t->Tid, SCHED_FIFO, &p) == 0;
}

int32_t ThreadTaskLeave(void* task) {
  auto* t = static_cast<TThreadTask*>(task);
  if (!t) return 0;
  bool ok = sched_setscheduler(t->Tid, t->OldPolicy, &t->OldParam) == 0;
  delete t;
  return ok;
}

}  // namespace kw
