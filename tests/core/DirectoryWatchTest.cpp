#include "core/DirectoryWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/ChangeNotification.h"
#include "support/TempDir.h"

namespace kw {
namespace {

using Clock = std::chrono::steady_clock;

void Touch(const std::string& file) { std::ofstream(file) << "x"; }

class DirectoryWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGUIThread();
    Watch.OnChange = [this](TDirectoryWatch& sender) {
      EXPECT_EQ(&sender, &Watch);
      ++Changes;
    };
  }
  // Runs the GUI thread's messages for a while.
  void Pump(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Pumps until at least n changes arrived or five seconds passed (the watch thread runs at
  // the lowest priority, which a loaded machine serves late).
  void PumpUntil(int n) {
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (Changes < n && Clock::now() < end) Pump(5);
  }

  test::TTempDir Dir;
  TDirectoryWatch Watch;
  int Changes = 0;
};

TEST_F(DirectoryWatch, StartsOnTheRootInactiveWithNameAndWriteFilters) {
  EXPECT_EQ(Watch.Directory(), "/");
  EXPECT_FALSE(Watch.Active());
  EXPECT_FALSE(Watch.WatchSubDirs());
  EXPECT_EQ(Watch.NotifyFilters(), NotifyFilterSet({nfFilename, nfDirname, nfLastWrite}));
  EXPECT_EQ(NotifyFilterBits(Watch.NotifyFilters()), 0x13u);
  EXPECT_EQ(NotifyFilterBits(NotifyFilterSet({nfAttrib, nfSize, nfSecurity})), 0x10Cu);
}

TEST_F(DirectoryWatch, AFolderIsStoredWithOneTrailingSlashAndSettingItAgainRestartsNothing) {
  Watch.SetDirectory(Dir.Path());
  EXPECT_EQ(Watch.Directory(), Dir.Path() + "/");
  Watch.SetActive(true);
  EXPECT_TRUE(Watch.Active());
  EXPECT_EQ(Watch.ThreadStarts(), 1);
  Watch.SetDirectory(Dir.Path() + "/");
  Watch.SetDirectory(Dir.Path());
  EXPECT_EQ(Watch.Directory(), Dir.Path() + "/");
  EXPECT_EQ(Watch.ThreadStarts(), 1);
  Watch.SetWatchSubDirs(false);  // unchanged: no restart
  EXPECT_EQ(Watch.ThreadStarts(), 1);
  Watch.SetWatchSubDirs(true);  // changed: the running watch restarts with it
  EXPECT_EQ(Watch.ThreadStarts(), 2);
  EXPECT_TRUE(Watch.Active());
  Watch.SetDirectory("");
  EXPECT_FALSE(Watch.Active());
  EXPECT_EQ(Watch.Directory(), "");
}

TEST_F(DirectoryWatch, AMissingFolderIsRefusedAndLeavesTheWatchInactive) {
  const std::string missing = Dir.File("gone");
  try {
    Watch.SetDirectory(missing);
    FAIL() << "no error";
  } catch (const EDirectoryWatchError& e) {
    EXPECT_STREQ(e.what(), ("Invalid Directory: " + missing).c_str());
  }
  std::filesystem::create_directory(missing);
  Watch.SetDirectory(missing);
  std::filesystem::remove(missing);
  try {
    Watch.SetActive(true);
    FAIL() << "no error";
  } catch (const EDirectoryWatchError& e) {
    EXPECT_STREQ(e.what(), ("Invalid Directory: " + missing + "/").c_str());
  }
  EXPECT_FALSE(Watch.Active());
}

TEST_F(DirectoryWatch, TenFilesMadeBackToBackRaiseOneChange) {
  Watch.SetDirectory(Dir.Path());
  Watch.SetActive(true);
  // The burst must be quicker than the watch's 10 ms of quiet; a slow machine gets more tries.
  for (int attempt = 0; attempt < 5; ++attempt) {
    Pump(50);
    Changes = 0;
    auto last = Clock::now();
    bool gap = false;
    for (int i = 0; i < 10; ++i) {
      Touch(Dir.File("f" + std::to_string(attempt) + "_" + std::to_string(i)));
      const auto now = Clock::now();
      gap = gap || now - last >= std::chrono::milliseconds(9);
      last = now;
    }
    PumpUntil(1);
    Pump(100);
    if (gap) continue;
    EXPECT_EQ(Changes, 1);
    return;
  }
  GTEST_SKIP() << "the machine never made ten files within the watch's quiet time";
}

TEST_F(DirectoryWatch, ChangesFollowTheFolderTheFilterAndLaterSubfolders) {
  Watch.SetDirectory(Dir.Path());
  Watch.SetNotifyFilters(NotifyFilterSet({nfDirname}));
  Watch.SetActive(true);
  Pump(30);
  Touch(Dir.File("plain"));  // a file name: not in the filter
  Pump(100);
  EXPECT_EQ(Changes, 0);
  std::filesystem::create_directory(Dir.File("sub"));
  PumpUntil(1);
  EXPECT_EQ(Changes, 1);

  // The whole subtree, folders made after the start included.
  Watch.SetNotifyFilters(NotifyFilterSet({nfFilename}));
  Watch.SetWatchSubDirs(true);
  Pump(30);
  Changes = 0;
  std::filesystem::create_directories(Dir.File("sub/later"));
  Pump(60);
  Changes = 0;
  // A file in a folder made after the start: only its own folder's watch can see it.
  for (int i = 0; i < 100 && Changes == 0; ++i) {
    Touch(Dir.File("sub/later/deep" + std::to_string(i)));
    Pump(50);
  }
  EXPECT_GE(Changes, 1);

  // A running watch follows a new folder once the thread gets to it.
  test::TTempDir other;
  Watch.SetDirectory(other.Path());
  Changes = 0;
  for (int i = 0; i < 100 && Changes == 0; ++i) {
    Touch(other.File("probe" + std::to_string(i)));
    Pump(50);
  }
  EXPECT_GE(Changes, 1);
  Pump(100);
  Changes = 0;
  Touch(Dir.File("sub/old-folder"));
  Pump(100);
  EXPECT_EQ(Changes, 0);
}

TEST_F(DirectoryWatch, DeactivatingWhileTheFolderChangesEndsTheThreadWithoutAFurtherEvent) {
  Watch.SetDirectory(Dir.Path());
  Watch.SetActive(true);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop; ++i) {
      Touch(Dir.File("w" + std::to_string(i % 50)));
      std::this_thread::sleep_for(std::chrono::milliseconds(i % 3 == 0 ? 15 : 1));
    }
  });
  PumpUntil(1);
  EXPECT_GE(Changes, 1);
  Watch.SetActive(false);
  EXPECT_FALSE(Watch.Active());
  const int seen = Changes;
  Pump(150);
  stop = true;
  writer.join();
  EXPECT_EQ(Changes, seen);
}

}  // namespace
}  // namespace kw
