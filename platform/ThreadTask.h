// Real-time scheduling for the threads that carry audio and MIDI timing: the stand-in for the
// system's multimedia class scheduler. A thread joins a task and gets a real-time priority
// where the system allows it (privilege or an rtprio limit); otherwise joining fails and the
// thread keeps its ordinary priority.
#pragma once

#include <cstdint>

namespace kw {

// Task priorities, as the scheduler numbers them.
enum : int32_t { AVRT_PRIORITY_LOW = -1, AVRT_PRIORITY_NORMAL = 0, AVRT_PRIORITY_HIGH = 1, AVRT_PRIORITY_CRITICAL = 2 };

// Joins the calling thread to the named task ("Pro Audio"); returns a handle, or null when the
// system refuses real-time scheduling. taskIndex (may be null) receives 0.
void* ThreadTaskJoin(const char* taskName, uint32_t* taskIndex);
// Changes the priority of the thread that joined; nonzero on success.
int32_t ThreadTaskSetPriority(void* task, int32_t priority);
// Gives back the thread's previous scheduling and frees the handle; nonzero on success.
int32_t ThreadTaskLeave(void* task);

}  // namespace kw
