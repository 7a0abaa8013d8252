#include "platform/PreciseSleep.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

namespace kw {

namespace {

timespec ToTimespec(int64_t nanos) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(nanos / 1000000000);
  ts.tv_nsec = static_cast<long>(nanos % 1000000000);
  return ts;
}

// The futex word behind an atomic of 32 bits (the same object representation).
uint32_t* FutexWord(const std::atomic<uint32_t>& word) {
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);
  return reinterpret_cast<uint32_t*>(const_cast<std::atomic<uint32_t>*>(&word));
}

}  // namespace

int64_t MonotonicNanos() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void SleepUntilNanos(int64_t nanos) {
  const timespec ts = ToTimespec(nanos);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

int64_t FramesToNanos(int64_t frames, int32_t rate) {
  if (rate <= 0) return 0;
  // Whole seconds and the rest apart: frames x 10^9 alone overflows after two days at 48 kHz.
  return frames / rate * 1000000000 + frames % rate * 1000000000 / rate;
}

bool WaitOnWordUntil(const std::atomic<uint32_t>& word, uint32_t seen, int64_t deadlineNanos) {
  // The bitset wait takes an absolute time of the monotonic clock.
  const timespec ts = ToTimespec(deadlineNanos < 0 ? 0 : deadlineNanos);
  for (;;) {
    if (word.load() != seen) return true;
    const long r = syscall(SYS_futex, FutexWord(word), FUTEX_WAIT_BITSET_PRIVATE, seen,
                           deadlineNanos < 0 ? nullptr : &ts, nullptr, FUTEX_BITSET_MATCH_ANY);
    if (r == 0) return true;
    if (errno == ETIMEDOUT) return false;
    // EAGAIN: the word changed before the wait. A signal (EINTR) waits on for the same time.
    if (errno != EINTR) return true;
  }
}

void WakeWordWaiters(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, FutexWord(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace kw
