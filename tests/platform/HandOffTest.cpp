/*
 * Checks how a later start of the program hands a number and some bytes to the instance already
 * running, over a Unix socket in the user's runtime folder. A listener takes the socket and passes
 * each message to its callback; a sender gets false when nobody listens. The tests also cover a
 * second listener, a socket file left by a dead program, and a sender with another user id.
 */
#include "platform/HandOff.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <mutex>
#include <thread>

#include "support/TempDir.h"

namespace kw {
namespace {

// Points XDG_RUNTIME_DIR at a fresh folder, away from a real running instance. Runtime must be
// declared first: the variable takes its path, and is destroyed before the folder.
class HandOff : public ::testing::Test {
 protected:
  test::TTempDir Runtime;
  test::TScopedEnv RuntimeDir{"XDG_RUNTIME_DIR", Runtime.Path()};
};

TEST_F(HandOff, ARunningListenerGetsTheDataOfALaterStart) {
  EXPECT_FALSE(SendToRunningInstance(10, "nobody listens"));
  std::mutex lock;
  std::vector<std::pair<uint32_t, std::string>> got;
  THandOffListener listener;
  ASSERT_TRUE(listener.Start([&](uint32_t word, const std::string& bytes) {
    std::lock_guard<std::mutex> g(lock);
    got.emplace_back(word, bytes);
  }));
  struct stat st;
  ASSERT_EQ(stat((Runtime.Path() + "/Quillmark").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  THandOffListener second;
  EXPECT_FALSE(second.Start([](uint32_t, const std::string&) {}));  // one listener per user

  EXPECT_TRUE(SendToRunningInstance(10, std::string("/home/u/song.kwp") + '\0'));
  EXPECT_TRUE(SendToRunningInstance(10, std::string(100000, 'x')));  // cut to 64 KiB
  // Stop comes before got is read without the lock, as the callback fills it while the listener
  // runs.
  listener.Stop();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, 10u);
  EXPECT_EQ(got[0].second, std::string("/home/u/song.kwp") + '\0');
  EXPECT_EQ(got[1].second.size(), 65536u);
  EXPECT_FALSE(SendToRunningInstance(10, "after stop"));
}

TEST_F(HandOff, AStaleSocketFromADeadProgramIsReplaced) {
  {
    THandOffListener dead;
    ASSERT_TRUE(dead.Start([](uint32_t, const std::string&) {}));
    // Leave the file behind as a killed program would.
    std::string path = HandOffSocketPath();
    // The hard link keeps the socket alive under a second name through Stop; the rename then puts
    // it back at its path with nobody listening behind it.
    ASSERT_EQ(link(path.c_str(), (path + ".keep").c_str()), 0);
    dead.Stop();
    ASSERT_EQ(rename((path + ".keep").c_str(), path.c_str()), 0);
  }
  THandOffListener fresh;
  std::atomic<int> calls{0};
  ASSERT_TRUE(fresh.Start([&](uint32_t, const std::string&) { ++calls; }));
  EXPECT_TRUE(SendToRunningInstance(10, "x"));
  fresh.Stop();
  EXPECT_EQ(calls.load(), 1);
}

TEST_F(HandOff, AnotherUserCannotHandOver) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  passwd* nobody = getpwnam("nobody");
  if (!nobody) GTEST_SKIP() << "no user nobody";
  std::atomic<int> calls{0};
  THandOffListener listener;
  ASSERT_TRUE(listener.Start([&](uint32_t, const std::string&) { ++calls; }));
  std::string path = HandOffSocketPath();
  pid_t pid = fork();
  if (pid == 0) {
    // The group must change first, because after setuid the child no longer has the right to
    // change it. The child leaves by _exit throughout, so it runs no destructors and does not
    // remove the parent's folder.
    if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(2);
    // Neither through the same runtime folder nor by connecting to the socket's path.
    if (SendToRunningInstance(10, "evil")) _exit(1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
    bool connected = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    if (connected) {
      // A message is the number and the byte count, then the bytes: here 10, 4 and four
      // characters.
      uint32_t header[2] = {10, 4};
      if (write(fd, header, sizeof(header)) < 0 || write(fd, "evil", 4) < 0) _exit(3);
      // Leaves the listener time to see the message before the connection closes.
      usleep(100000);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  listener.Stop();
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(calls.load(), 0);
}

}  // namespace
}  // namespace kw
