#include "platform/ThreadTask.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

namespace kw {
namespace {

// Joining either gives the thread real-time scheduling, which leaving gives back, or is
// refused and leaves the thread as it was; which one depends on the system's limits.
TEST(ThreadTask, JoinAndLeaveRestoreTheThreadsScheduling) {
  std::thread t([] {
    const int before = sched_getscheduler(0);
    uint32_t index = 99;
    void* task = ThreadTaskJoin("Pro Audio", &index);
    EXPECT_EQ(index, 0u);
    if (task) {
      EXPECT_EQ(sched_getscheduler(0), SCHED_FIFO);
      EXPECT_NE(ThreadTaskSetPriority(task, AVRT_PRIORITY_HIGH), 0);
      sched_param p{};
      sched_getparam(0, &p);
      EXPECT_EQ(p.sched_priority, 75);
      EXPECT_NE(ThreadTaskLeave(task), 0);
    }
    EXPECT_EQ(sched_getscheduler(0), before);
    EXPECT_EQ(ThreadTaskSetPriority(nullptr, AVRT_PRIORITY_HIGH), 0);
    EXPECT_EQ(ThreadTaskLeave(nullptr), 0);
  });
  t.join();
}

}  // namespace
}  // namespace kw
