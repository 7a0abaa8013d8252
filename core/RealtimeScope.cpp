#include "core/RealtimeScope.h"

namespace kw {

namespace {
thread_local int32_t tDepth = 0;
}  // namespace

int32_t RealtimeScopeDepth() noexcept { return tDepth; }

TRealtimeScope::TRealtimeScope() noexcept { ++tDepth; }
TRealtimeScope::~TRealtimeScope() { --tDepth; }

}  // namespace kw
