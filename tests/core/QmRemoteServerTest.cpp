// The remote-control server binding: no library here gives null; a library without the
// creation entry is freed and tried again later; a stand-in library is called with the
// caller's values.
#include "core/QmRemoteServer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/QmLibrary.h"
#include "support/TempDir.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

void Callback(void*) {}

class RemoteServer : public ::testing::Test {
 protected:
  void SetUp() override {
    savedShared = SharedDllFolder;
    savedEngine = EngineFolder;
    SharedDllFolder = dir.Path() + "/";
    EngineFolder = dir.Path() + "/";
    UnloadRemoteServer();
  }
  void TearDown() override {
    UnloadRemoteServer();
    SharedDllFolder = savedShared;
    EngineFolder = savedEngine;
  }
  void Install(const std::string& library) {
    fs::copy_file(library, dir.File("QmRemoteServer.so"), fs::copy_options::overwrite_existing);
  }
  test::TTempDir dir;
  std::string savedShared, savedEngine;
};

TEST_F(RemoteServer, TheNameIsSetAtLoad) { EXPECT_EQ(RemoteServerDllName, "QmRemoteServer.dll"); }

TEST_F(RemoteServer, NoLibraryGivesNull) {
  EXPECT_FALSE(LoadRemoteServer());
  int context = 0;
  EXPECT_EQ(CreateRemoteServerManager(Callback, &context), nullptr);
}

TEST_F(RemoteServer, ALibraryWithoutTheEntryIsFreedAndTriedAgain) {
  std::error_code ec;
  const std::string other = "/usr/lib/x86_64-linux-gnu/libz.so.1";
  if (!fs::exists(other, ec)) GTEST_SKIP() << other << " missing";
  Install(fs::canonical(other).string());
  EXPECT_FALSE(LoadRemoteServer());
  Install(KW_REMOTE_SERVER_STUB);
  ASSERT_TRUE(LoadRemoteServer());
  int context = 0;
  EXPECT_NE(CreateRemoteServerManager(Callback, &context), nullptr);
  EXPECT_EQ(CreateRemoteServerManager(nullptr, &context), nullptr);
}

}  // namespace
}  // namespace kw
