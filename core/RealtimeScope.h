// Marks the entry of real-time code: the render step, the voices, the mixer tracks and the
// worker jobs. Inside a scope the thread must not allocate, free, do I/O or wait on a lock
// other than the engine's named ones. The depth is a per-thread count that an allocation
// guard (the real-time test program's counting allocator) reads to tell real-time
// allocations from the rest.
#pragma once

#include <cstdint>

namespace kw {

// Scopes entered and not yet left on the calling thread.
int32_t RealtimeScopeDepth() noexcept;

class TRealtimeScope {
 public:
  TRealtimeScope() noexcept;
  ~TRealtimeScope();
  TRealtimeScope(const TRealtimeScope&) = delete;
  TRealtimeScope& operator=(const TRealtimeScope&) = delete;
};

}  // namespace kw

#define KW_REALTIME_CONCAT2(a, b) a##b
#define KW_REALTIME_CONCAT(a, b) KW_REALTIME_CONCAT2(a, b)
// One line at the top of a real-time routine.
#define KW_REALTIME_SCOPE() ::kw::TRealtimeScope KW_REALTIME_CONCAT(kwRealtimeScope_, __LINE__)
