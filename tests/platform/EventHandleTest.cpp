/*
 * Checks auto-reset events: signals collapse into one, a successful wait consumes it, and a wait
 * can watch a descriptor beside the event. Closing sets the handle to kNoEvent, after which
 * signalling and waiting fail at once.
 */
#include "platform/EventHandle.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

namespace kw {
namespace {

TEST(EventHandle, AnAutoResetEventWakesOneWaitAndThenTimesOut) {
  TEventHandle e = CreateEventHandle();
  ASSERT_NE(e, kNoEvent);
  EXPECT_EQ(WaitForEvent(e, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEventHandle(e));
  EXPECT_TRUE(SetEventHandle(e));  // signals before a wait coalesce
  EXPECT_EQ(WaitForEvent(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForEvent(e, 20), WAIT_TIMEOUT);
  // The signal may come before or after the wait begins; the event stays set until a wait takes
  // it, so neither order hangs.
  std::thread t([e] { SetEventHandle(e); });
  EXPECT_EQ(WaitForEvent(e, INFINITE), WAIT_OBJECT_0);
  t.join();
  CloseHandleNil(e);
  EXPECT_EQ(e, kNoEvent);
  CloseHandleNil(e);  // nothing
  EXPECT_FALSE(SetEventHandle(e));
  EXPECT_EQ(WaitForEvent(e, 0), WAIT_FAILED);
}

TEST(EventHandle, AWaitOnAnEventAndADescriptorTellsWhichIsReady) {
  TEventHandle e = CreateEventHandle();
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  EXPECT_EQ(WaitForEventOrDescriptor(e, pipeFds[0], 10), WAIT_TIMEOUT);
  ASSERT_EQ(write(pipeFds[1], "x", 1), 1);
  // The result is WAIT_OBJECT_0 plus the position: 0 for the event, 1 for the descriptor.
  EXPECT_EQ(WaitForEventOrDescriptor(e, pipeFds[0], 10), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForEventOrDescriptor(kNoEvent, pipeFds[0], 10), WAIT_OBJECT_0 + 1);  // not read
  SetEventHandle(e);
  EXPECT_EQ(WaitForEventOrDescriptor(e, pipeFds[0], 10), WAIT_OBJECT_0);  // the event first
  close(pipeFds[0]);
  close(pipeFds[1]);
  CloseHandleNil(e);
}

}  // namespace
}  // namespace kw
