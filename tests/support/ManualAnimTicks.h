// The shared animation timer ticked by the test alone, at a set interval; the interval and the
// timer's own ticking come back at the scope's end.
#pragma once

#include <cstdint>

#include "gui/base/AnimTimer.h"

namespace kw::test {

class TManualAnimTicks {
 public:
  explicit TManualAnimTicks(int32_t intervalMs) : fInterval(GetAnimTimerInterval()) {
    SetAnimTimerInterval(intervalMs);
    SharedAnimTimer()->SetAutoTick(false);
  }
  ~TManualAnimTicks() {
    SetAnimTimerInterval(fInterval);
    SharedAnimTimer()->SetAutoTick(true);
  }
  TManualAnimTicks(const TManualAnimTicks&) = delete;
  TManualAnimTicks& operator=(const TManualAnimTicks&) = delete;

 private:
  int32_t fInterval;
};

}  // namespace kw::test
