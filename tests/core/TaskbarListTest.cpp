// Taskbar progress through a fake taskbar object, and the environment setter.
#include "core/TaskbarList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/WinMessages.h"

namespace kw {
namespace {

// The factory makes the fake out of the tests' reach, so this shared record carries settings in
// and the observed calls out.
struct TFakeLog {
  int Made = 0;
  bool InitializeResult = true;
  int HighestVersion = 4;
  bool Throw = false;
  std::vector<std::string> Calls;
};
TFakeLog gLog;

class TFakeTaskbar : public TTaskbarList {
 public:
  bool Initialize() override { return gLog.InitializeResult; }
  bool HasVersion(int32_t v) const override { return v <= gLog.HighestVersion; }
  void SetProgressState(void*, int32_t state) override { gLog.Calls.push_back("state " + std::to_string(state)); }
  void SetProgressValue(void*, uint64_t done, uint64_t total) override {
    gLog.Calls.push_back("value " + std::to_string(done) + "/" + std::to_string(total));
  }
};

std::unique_ptr<TTaskbarList> MakeFake() {
  // Counted before the throw, so failed attempts count too.
  ++gLog.Made;
  if (gLog.Throw) throw std::runtime_error("no shell");
  return std::make_unique<TFakeTaskbar>();
}

class Taskbar : public ::testing::Test {
 protected:
  void SetUp() override {
    gLog = TFakeLog();
    // Drops the object and the memory of an earlier attempt; otherwise the new factory would not
    // be asked.
    DoneTaskbarList();
    previous = SetTaskbarFactory(MakeFake);
  }
  void TearDown() override {
    // Ends the fake object before the earlier factory comes back, so no later test meets it.
    DoneTaskbarList();
    SetTaskbarFactory(previous);
  }
  TTaskbarFactory previous = nullptr;
};

TEST_F(Taskbar, WithoutATaskbarObjectEverythingFailsQuietlyAndOnce) {
  SetTaskbarFactory(nullptr);
  // This failed attempt is remembered, which is why the factory set below stays unused at first.
  EXPECT_FALSE(InitTaskbarList());
  SetTaskbarProgressValue(nullptr, 1, 2);
  SetTaskbarFactory(MakeFake);
  // Tried already: no second attempt until DoneTaskbarList.
  SetTaskbarProgressState(nullptr, tbpNormal);
  EXPECT_EQ(gLog.Made, 0);
  DoneTaskbarList();
  SetTaskbarProgressState(nullptr, tbpNormal);
  EXPECT_EQ(gLog.Made, 1);
  EXPECT_EQ(gLog.Calls, std::vector<std::string>{"state 2"});
}

TEST_F(Taskbar, ProgressValuesOutsideTheRangeDoNothing) {
  SetTaskbarProgressValue(nullptr, 3, 10);
  SetTaskbarProgressValue(nullptr, 11, 10);
  SetTaskbarProgressValue(nullptr, -1, 10);
  SetTaskbarProgressValue(nullptr, 10, 10);
  // 11 of 10 and -1 never reach the object, while a full 10 of 10 does. One object serves all four
  // calls.
  EXPECT_EQ(gLog.Calls, (std::vector<std::string>{"value 3/10", "value 10/10"}));
  EXPECT_EQ(gLog.Made, 1);
}

TEST_F(Taskbar, AFailedObjectOrAnOldVersionGivesNoProgress) {
  gLog.InitializeResult = false;
  EXPECT_FALSE(InitTaskbarList());
  SetTaskbarProgressValue(nullptr, 1, 2);
  DoneTaskbarList();
  gLog.Throw = true;
  EXPECT_FALSE(InitTaskbarList());
  DoneTaskbarList();
  // A fresh record also clears the failure switches set above.
  gLog = TFakeLog();
  gLog.HighestVersion = 2;
  // An old version does not fail the setup; it only keeps the progress calls from reaching the
  // object.
  EXPECT_TRUE(InitTaskbarList());
  EXPECT_FALSE(InitTaskbarList());  // set up already
  SetTaskbarProgressState(nullptr, tbpError);
  EXPECT_TRUE(gLog.Calls.empty());
}

TEST(SetEnvVar, TrimsAndRefusesEmptyNamesAndOtherThreads) {
  // SetEnvVar works only on the thread registered here, as the worker below shows.
  SetGUIThread();
  EXPECT_TRUE(SetEnvVar("  KW_TEST_VAR ", " value "));
  EXPECT_STREQ(std::getenv("KW_TEST_VAR"), "value");
  EXPECT_FALSE(SetEnvVar("   ", "x"));
  EXPECT_FALSE(SetEnvVar("A=B", "x"));
  // Starts as true so that only a real refusal can make the check pass; the join makes reading it
  // safe from a race.
  bool fromWorker = true;
  std::thread([&] { fromWorker = SetEnvVar("KW_TEST_VAR", "other"); }).join();
  EXPECT_FALSE(fromWorker);
  EXPECT_STREQ(std::getenv("KW_TEST_VAR"), "value");
  // The environment belongs to the whole process, so the variable is removed for later tests.
  unsetenv("KW_TEST_VAR");
}

}  // namespace
}  // namespace kw
