// The clock of the window layer: message times, window timers, timer queues and the
// performance counter read it. It is the steady system clock, or, for tests, a fake clock
// that only moves when told to (every timer due on the way fires in order).
#pragma once

#include <cstdint>

namespace kw {

// Nanoseconds since an arbitrary start.
int64_t ClockNanos();
// Milliseconds of the clock, wrapping at 2^32.
uint32_t GetTickCount();
// The performance counter and its frequency (counts per second).
bool QueryPerformanceCounter(int64_t* count);
bool QueryPerformanceFrequency(int64_t* frequency);

// Switches between the steady clock and a fake clock that starts where the steady clock
// stands. Tests switch before they create timers.
void UseFakeClock(bool fake);
bool IsFakeClock();
// Moves the fake clock forward: every timer-queue callback due on the way runs on the timer
// thread, in due order, before this returns; threads waiting for a window timer wake up.
// Nothing with the steady clock.
void AdvanceFakeClock(int64_t nanos);
inline void AdvanceFakeClockMs(int64_t ms) { AdvanceFakeClock(ms * 1000000); }

// ---- implementation details shared by the window layer --------------------------------------

// Sets the fake clock (never backwards).
void SetFakeClockNanos(int64_t nanos);
// Called after the fake clock moved: wakes every thread that waits for a message.
using TClockListener = void (*)();
void SetClockListener(TClockListener listener);
void NotifyClockListener();

}  // namespace kw
