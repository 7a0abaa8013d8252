// The stream buffer and the null device, on the manual clock and on the real one.
#include "platform/AudioStream.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/EventHandle.h"
#include "platform/PreciseSleep.h"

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
  EXPECT_FALSE(b.Consume(out, 16));  // stopped: silence, the cursor stays
  EXPECT_EQ(out[5], 0);
  b.SetPlayCursor(16);
  b.Play();
  EXPECT_TRUE(b.Consume(out, 24));  // 16..40 passes 32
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

// A null device at 48 kHz playing a buffer of two halves of Frames each, watched by their
// notifications on the real clock: each look at them notes the blocks played so far (the
// events count every signal) and the time, taken after the counts.
struct TWatchedNullDevice {
  explicit TWatchedNullDevice(int32_t frames) : Frames(frames), Buffer(2 * frames * 4, 4) {
    std::string error;
    Device = OpenStreamDevice(sbNull, 0, kRate, false, error);
    const int32_t offsets[2] = {0, frames * 4};
    const intptr_t events[2] = {Events[0], Events[1]};
    EXPECT_TRUE(Buffer.SetNotifications(offsets, events, 2));
    Buffer.SetPlayCursor(frames * 4);
  }
  ~TWatchedNullDevice() {
    if (Device) Device->Stop();
    for (TEventHandle& e : Events) CloseHandleNil(e);
  }
  // The nanoseconds blocks of the device last.
  int64_t Nanos(int64_t blocks) const { return FramesToNanos(blocks * Frames, kRate); }
  // Looks at the notifications until the monotonic clock reaches end.
  void WatchUntil(int64_t end) {
    pollfd fds[2] = {{EventDescriptor(Events[0]), POLLIN, 0}, {EventDescriptor(Events[1]), POLLIN, 0}};
    while (MonotonicNanos() < end) {
      if (poll(fds, 2, 50) <= 0) continue;
      for (const pollfd& f : fds) {
        uint64_t n = 0;
        if (read(f.fd, &n, sizeof n) == sizeof n) Blocks += static_cast<int64_t>(n);
      }
      Seen.push_back({MonotonicNanos(), Blocks});
    }
  }

  static constexpr int32_t kRate = 48000;
  const int32_t Frames;
  TStreamBuffer Buffer;
  TEventHandle Events[2] = {CreateEventHandle(), CreateEventHandle()};
  std::unique_ptr<TStreamDevice> Device;
  int64_t Blocks = 0;
  std::vector<std::pair<int64_t, int64_t>> Seen;  // (time, blocks played by then)
};

// Twelve seconds of blocks of 64, 512 and 4096 frames side by side. No block plays before its
// place on the grid that starts where the device started; and the grid does not slip: in
// every three seconds the device is seen on time (within one block) at least once, measured
// from the best the first three seconds showed. A block that came late under load is made up
// by the ones after it. Single late blocks (a loaded machine) do not matter, lost time does:
// a clock that loses even a block's length over the stretch shows in its last window.
TEST(AudioStream, TheNullDevicesBlocksKeepTheGridOfTheRealClock) {
  UseManualStreamClock(false);
  constexpr int64_t kSeconds = 12, kWindow = 3'000'000'000;
  std::vector<std::unique_ptr<TWatchedNullDevice>> devices;
  for (int32_t frames : {64, 512, 4096}) devices.push_back(std::make_unique<TWatchedNullDevice>(frames));
  std::vector<int64_t> starts(devices.size());
  std::vector<std::thread> watchers;
  for (size_t i = 0; i < devices.size(); ++i) {
    TWatchedNullDevice& d = *devices[i];
    ASSERT_NE(d.Device, nullptr);
    d.Buffer.Play();
    starts[i] = MonotonicNanos();
    ASSERT_TRUE(d.Device->Start(&d.Buffer));
    watchers.emplace_back([&d, end = starts[i] + kSeconds * 1'000'000'000] { d.WatchUntil(end); });
  }
  for (std::thread& t : watchers) t.join();
  for (size_t i = 0; i < devices.size(); ++i) {
    TWatchedNullDevice& d = *devices[i];
    SCOPED_TRACE(d.Frames);
    ASSERT_FALSE(d.Seen.empty());
    // How far each look lies behind the grid from the start (never below 0: never ahead).
    std::vector<int64_t> best(kSeconds * 1'000'000'000 / kWindow, INT64_MAX);
    for (const auto& [time, blocks] : d.Seen) {
      const int64_t behind = time - starts[i] - d.Nanos(blocks);
      ASSERT_GE(behind, 0) << "block " << blocks << " played early";
      const size_t w = std::min(best.size() - 1, static_cast<size_t>((time - starts[i]) / kWindow));
      best[w] = std::min(best[w], behind);
    }
    for (size_t w = 1; w < best.size(); ++w) {
      EXPECT_LE(best[w] - best[0], d.Nanos(1)) << "window " << w;
      EXPECT_GE(best[w] - best[0], -d.Nanos(1)) << "window " << w;
    }
    // About the whole stretch of blocks played in all (the last second may still be made up).
    EXPECT_GE(d.Blocks, (kSeconds - 1) * TWatchedNullDevice::kRate / d.Frames);
  }
}

// A stopped buffer stops the clock: no block plays while it stands, and playing it again
// starts a new grid there: the time it stood is not played at once.
TEST(AudioStream, TheNullDeviceRestsWhileItsBufferIsStoppedAndStartsAFreshGrid) {
  UseManualStreamClock(false);
  TWatchedNullDevice d(512);
  ASSERT_NE(d.Device, nullptr);
  d.Buffer.Play();
  ASSERT_TRUE(d.Device->Start(&d.Buffer));
  d.WatchUntil(MonotonicNanos() + 100'000'000);
  d.Buffer.Stop();
  const int64_t stopped = MonotonicNanos();
  d.WatchUntil(stopped + 100'000'000);  // a block under way when it stopped may still report
  const int64_t before = d.Blocks;
  d.WatchUntil(stopped + 400'000'000);
  EXPECT_EQ(d.Blocks, before);
  const int64_t played = MonotonicNanos();
  d.Buffer.Play();
  d.Seen.clear();
  d.WatchUntil(played + 200'000'000);
  ASSERT_FALSE(d.Seen.empty());
  for (const auto& [time, blocks] : d.Seen) EXPECT_LE(d.Nanos(blocks - before), time - played) << blocks - before;
  EXPECT_GT(d.Blocks, before);
}

}  // namespace
}  // namespace kw
