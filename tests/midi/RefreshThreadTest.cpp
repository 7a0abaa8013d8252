// The feedback thread: wake-ups during a pass give one more pass; without a thread the pass
// runs on the caller; after stopping none runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "midi/MIDIInDevice.h"
#include "midi/RefreshThread.h"

namespace kw {
namespace {

// A device whose first pass waits until the test lets it go.
class TBlockingDevice : public TMIDIInDevice {
 public:
  void RefreshFeedback() override {
    std::unique_lock<std::mutex> lock(Lock);
    LastThread = std::this_thread::get_id();
    ++Passes;
    InPass = true;
    Changed.notify_all();
    Changed.wait(lock, [this] { return !Hold; });
    InPass = false;
  }
  bool WaitFor(std::function<bool()> done) {
    std::unique_lock<std::mutex> lock(Lock);
    return Changed.wait_for(lock, std::chrono::seconds(10), done);
  }
  std::mutex Lock;
  std::condition_variable Changed;
  bool Hold = true, InPass = false;
  int Passes = 0;
  std::thread::id LastThread;
};

TEST(RefreshThread, RequestsDuringAPassGiveOneMorePass) {
  TBlockingDevice device;
  device.StartRefreshThread();
  ASSERT_NE(device.RefreshThread, nullptr);
  device.RequestRefresh();
  ASSERT_TRUE(device.WaitFor([&] { return device.InPass; }));
  for (int i = 0; i < 10; ++i) device.RequestRefresh();
  {
    std::lock_guard<std::mutex> lock(device.Lock);
    device.Hold = false;
  }
  device.Changed.notify_all();
  ASSERT_TRUE(device.WaitFor([&] { return device.Passes == 2 && !device.InPass; }));
  while (device.RefreshThread->Passes() < 2) std::this_thread::yield();
  EXPECT_NE(device.LastThread, std::this_thread::get_id());
  device.StopRefreshThread();
  EXPECT_EQ(device.RefreshThread, nullptr);
  EXPECT_EQ(device.Passes, 2);
}

TEST(RefreshThread, WithoutAThreadThePassRunsOnTheCaller) {
  TBlockingDevice device;
  device.Hold = false;
  device.RequestRefresh();
  EXPECT_EQ(device.Passes, 1);
  EXPECT_EQ(device.LastThread, std::this_thread::get_id());
}

TEST(RefreshThread, AfterStoppingNoPassRuns) {
  TBlockingDevice device;
  device.Hold = false;
  device.StartRefreshThread();
  device.RequestRefresh();
  ASSERT_TRUE(device.WaitFor([&] { return device.Passes == 1; }));
  // A stop that races a wake-up: no pass starts once the stop returned.
  device.RefreshThread->Signal();
  device.StopRefreshThread();
  int passes;
  {
    std::lock_guard<std::mutex> lock(device.Lock);
    passes = device.Passes;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::lock_guard<std::mutex> lock(device.Lock);
  EXPECT_EQ(device.Passes, passes);
  EXPECT_LE(passes, 2);
}

}  // namespace
}  // namespace kw
