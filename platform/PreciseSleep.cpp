#include "platform/PreciseSleep.h"

#include <cerrno>
#include <ctime>

namespace kw {

int64_t MonotonicNanos() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void SleepUntilNanos(int64_t nanos) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(nanos / 1000000000);
  ts.tv_nsec = static_cast<long>(nanos % 1000000000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

}  // namespace kw
