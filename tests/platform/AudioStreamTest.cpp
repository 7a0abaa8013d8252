// The stream buffer and the null device on the manual clock.
#include "platform/AudioStream.h"

#include <gtest/gtest.h>

#include "platform/EventHandle.h"

namespace kw {
namespace {

TEST(AudioStream, ThePlayCursorSignalsEachNotificationItPasses) {
  TStreamBuffer b(64, 4);  // 16 frames, halves of 32 bytes
  TEventHandle ev[2] = {CreateEventHandle(), CreateEventHandle()};
  const int32_t offsets[2] = {0, 32};
  const intptr_t events[2] = {ev[0], ev[1]};
  ASSERT_TRUE(b.SetNotifications(offsets, events, 2));
  const int32_t outside[1] = {64};
  EXPECT_FALSE(b.SetNotifications(outside, events, 1));
  for (int i = 0; i < 64; ++i) b.Memory()[i] = static_cast<uint8_t>(i);
  uint8_t out[128];
  b.Consume(out, 16);  // stopped: silence, the cursor stays
  EXPECT_EQ(out[5], 0);
  b.SetPlayCursor(16);
  b.Play();
  b.Consume(out, 24);  // 16..40 passes 32
  EXPECT_EQ(out[0], 16);
  EXPECT_EQ(out[23], 39);
  EXPECT_EQ(WaitForEvent(ev[1], 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForEvent(ev[0], 0), WAIT_TIMEOUT);
  b.Consume(out, 24);  // 40..64 wraps to 0
  EXPECT_EQ(WaitForEvent(ev[0], 0), WAIT_OBJECT_0);
  int32_t play = 0, write = 0;
  b.SetLead(8);
  b.GetCursors(play, write);
  EXPECT_EQ(play, 0);
  EXPECT_EQ(write, 8);
  for (auto& e : ev) CloseHandleNil(e);
}

TEST(AudioStream, TheNullDeviceOnTheManualClockPlaysOnlyWhenTold) {
  UseManualStreamClock(true);
  std::string error;
  auto device = OpenStreamDevice(sbNull, 0, 48000, false, error);
  ASSERT_NE(device, nullptr);
  TStreamBuffer b(4096, 4);
  b.Play();
  ASSERT_TRUE(device->Start(&b));
  AdvanceNullStreamClock(100);
  int32_t play = 0, write = 0;
  b.GetCursors(play, write);
  EXPECT_EQ(play, 400);
  device->Stop();
  AdvanceNullStreamClock(100);
  b.GetCursors(play, write);
  EXPECT_EQ(play, 400);
  UseManualStreamClock(false);
  EXPECT_EQ(OpenStreamDevice(sbNull, 0, 0, false, error), nullptr);
}

}  // namespace
}  // namespace kw
