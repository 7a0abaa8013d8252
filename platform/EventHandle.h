// Events as the program's threads signal each other with them: an auto-reset event is an
// eventfd, so a thread can wait on an event and a descriptor (a change notification) with
// one poll. A handle holds the descriptor plus one, so that 0 means "no event" in
// zero-filled records.
#pragma once

#include <cstdint>

namespace kw {

using TEventHandle = intptr_t;
constexpr TEventHandle kNoEvent = 0;

// Results of the waits.
constexpr int32_t WAIT_OBJECT_0 = 0;  // + index of what was signalled
constexpr int32_t WAIT_TIMEOUT = 258;
constexpr int32_t WAIT_FAILED = -1;
constexpr uint32_t INFINITE = 0xFFFFFFFF;

// An auto-reset event, not signalled; kNoEvent when the system has no descriptor left.
TEventHandle CreateEventHandle();
// Closes a handle that is not kNoEvent and clears the variable.
void CloseHandleNil(TEventHandle& handle);

// Signals the event; false for kNoEvent.
bool SetEventHandle(TEventHandle handle);
// Waits until the event is signalled or timeoutMs passed (INFINITE: no limit); a signal
// that ends the wait is taken (the event is reset). WAIT_OBJECT_0, WAIT_TIMEOUT or
// WAIT_FAILED.
int32_t WaitForEvent(TEventHandle handle, uint32_t timeoutMs);
// The same for an event (kNoEvent: none) and a plain descriptor: WAIT_OBJECT_0 when the
// event was signalled (taken), WAIT_OBJECT_0 + 1 when the descriptor is readable (nothing
// read from it).
int32_t WaitForEventOrDescriptor(TEventHandle handle, int fd, uint32_t timeoutMs);

// The descriptor behind a handle, -1 for kNoEvent.
int EventDescriptor(TEventHandle handle);

}  // namespace kw
