// Sleeping to an absolute time of the monotonic clock, for threads that keep a steady period
// (the MIDI output thread's 1 ms passes): a late wake-up does not push later periods back.
#pragma once

#include <cstdint>

namespace kw {

// Nanoseconds of the system's monotonic clock.
int64_t MonotonicNanos();
// Sleeps until the monotonic clock reaches the given time (at once when it passed);
// interruptions by signals sleep on.
void SleepUntilNanos(int64_t nanos);

}  // namespace kw
