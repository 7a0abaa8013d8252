/*
 * Builds auto-reset events on eventfd counters. Setting an event adds one to its counter; a wait
 * polls until the counter is non-zero and then reads it, which resets it to zero, so several sets
 * before a wait release one waiter. Both public waits run through Wait, which takes -1 for an
 * absent side.
 */
#include "platform/EventHandle.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace kw {

namespace {

// Takes the event's signal; false when another waiter took it first.
bool TakeSignal(int fd) {
  uint64_t value;
  ssize_t n;
  // The descriptor is non-blocking, so a thread that lost the race gets an error here instead of
  // hanging.
  do n = read(fd, &value, sizeof value);
  while (n < 0 && errno == EINTR);
  return n == sizeof value;
}

// Polls the event and the descriptor (either may be -1, not both) until one is ready.
int32_t Wait(int eventFd, int fd, uint32_t timeoutMs) {
  if (eventFd < 0 && fd < 0) return WAIT_FAILED;
  // poll skips entries with a negative descriptor.
  pollfd fds[2] = {{eventFd, POLLIN, 0}, {fd, POLLIN, 0}};
  const nfds_t count = 2;
  using Clock = std::chrono::steady_clock;
  // Fixed once, so polls repeated after an interruption or a lost signal do not lengthen the wait.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int wait = -1;
    if (timeoutMs != INFINITE) {
      // Rounded up: with 0.4 ms left this waits 1 ms, where rounding down would time out early.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    int r = poll(fds, count, wait);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return WAIT_FAILED;
    if (r == 0) return WAIT_TIMEOUT;
    if ((fds[0].revents | fds[1].revents) & POLLNVAL) return WAIT_FAILED;
    // The event is looked at first and wins when both are ready. If another waiter took the
    // signal, the descriptor is checked and then the loop polls again.
    if ((fds[0].revents & POLLIN) && TakeSignal(eventFd)) return WAIT_OBJECT_0;
    // Any reported state counts, so a hang-up or error on the descriptor also ends the wait.
    if (fds[1].revents) return WAIT_OBJECT_0 + 1;
  }
}

}  // namespace

TEventHandle CreateEventHandle() {
  int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return fd < 0 ? kNoEvent : static_cast<TEventHandle>(fd) + 1;
}

void CloseHandleNil(TEventHandle& handle) {
  if (handle == kNoEvent) return;
  close(EventDescriptor(handle));
  handle = kNoEvent;
}

int EventDescriptor(TEventHandle handle) { return handle == kNoEvent ? -1 : static_cast<int>(handle - 1); }

bool SetEventHandle(TEventHandle handle) {
  const int fd = EventDescriptor(handle);
  if (fd < 0) return false;
  const uint64_t one = 1;
  ssize_t n;
  do n = write(fd, &one, sizeof one);
  while (n < 0 && errno == EINTR);
  return n == sizeof one;
}

int32_t WaitForEvent(TEventHandle handle, uint32_t timeoutMs) {
  if (handle == kNoEvent) return WAIT_FAILED;
  return Wait(EventDescriptor(handle), -1, timeoutMs);
}

int32_t WaitForEventOrDescriptor(TEventHandle handle, int fd, uint32_t timeoutMs) {
  return Wait(EventDescriptor(handle), fd, timeoutMs);
}

}  // namespace kw
