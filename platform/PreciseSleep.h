// Sleeping to an absolute time of the monotonic clock, for threads that keep a steady period
// (the MIDI output thread's 1 ms passes, the null device's blocks): a late wake-up does not
// push later periods back.
#pragma once

#include <atomic>
#include <cstdint>

namespace kw {

// Nanoseconds of the system's monotonic clock.
int64_t MonotonicNanos();
// Sleeps until the monotonic clock reaches the given time (at once when it passed);
// interruptions by signals sleep on.
void SleepUntilNanos(int64_t nanos);
// The nanoseconds frames last at rate, rounded down: exact for any count, so a clock that
// adds up frames never drifts from one that counts time.
int64_t FramesToNanos(int64_t frames, int32_t rate);

// Sleeps while word holds seen, until WakeWordWaiters wakes it or the monotonic clock reaches
// deadlineNanos (a negative deadline: no limit). True when the word changed or a wake came
// (now and then without either: callers look at the word again), false at the deadline. Takes
// no lock: the waker may be an audio thread.
bool WaitOnWordUntil(const std::atomic<uint32_t>& word, uint32_t seen, int64_t deadlineNanos);
// Wakes every thread waiting on word (after the caller changed it).
void WakeWordWaiters(std::atomic<uint32_t>& word);

}  // namespace kw
