// Timer-queue timers: callbacks run on one timer thread of the process, once or
// periodically, on the window layer's clock (platform/WinClock.h).
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

namespace kw {

// Creates a timer that first runs the callback after dueMs and then every periodMs (0: once).
// queue must be 0 (the default queue); flags are accepted and ignored, since every callback
// runs on the timer thread.
bool CreateTimerQueueTimer(HANDLE* timer, HANDLE queue, WAITORTIMERCALLBACK callback, void* parameter,
                           uint32_t dueMs, uint32_t periodMs, uint32_t flags);
// Sets a new due time and period; false for an unknown timer.
bool ChangeTimerQueueTimer(HANDLE queue, HANDLE timer, uint32_t dueMs, uint32_t periodMs);
// Deletes the timer. With completionEvent INVALID_HANDLE_VALUE the call returns only when a
// running callback of it has finished (except on the timer thread itself, which cannot wait
// for itself). False for an unknown timer.
bool DeleteTimerQueueTimer(HANDLE queue, HANDLE timer, HANDLE completionEvent);
// Whether the calling thread is the timer thread.
bool IsTimerQueueThread();

// ---- implementation details shared by the window layer --------------------------------------

// Moves the fake clock to target, running every callback due on the way in order.
void TimerQueueAdvanceTo(int64_t targetNanos);
// Wakes the timer thread after a switch of clock.
void TimerQueueClockChanged();

}  // namespace kw
