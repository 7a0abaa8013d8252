// A JACK server is asked for at its socket before any JACK client is opened: without a server
// the JACK library is never entered, so its message thread, whose start-up wait gives up on a
// busy machine and leaves the thread to run on a freed object, is never started.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/AudioStream.h"
#include "platform/JackServer.h"
#include "platform/MidiPorts.h"
#include "platform/MultiChannelDriver.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"

namespace kw {
namespace {

TEST(JackServer, TheSocketFollowsTheServerNameAndUser) {
  const std::string uid = std::to_string(getuid());
  struct TCase {
    const char* Server;
    const char* Promiscuous;
    std::string Path;
  };
  const TCase cases[] = {
      {nullptr, nullptr, "/dev/shm/jack_default_" + uid + "_0"},
      {"", nullptr, "/dev/shm/jack_default_" + uid + "_0"},
      {"kwtest", nullptr, "/dev/shm/jack_kwtest_" + uid + "_0"},
      {"studio/a", nullptr, "/dev/shm/jack_studio_a_" + uid + "_0"},
      {"kwtest", "1", "/dev/shm/jack_kwtest_0"},
  };
  for (const TCase& c : cases) {
    test::TScopedEnv server("JACK_DEFAULT_SERVER", c.Server);
    test::TScopedEnv promiscuous("JACK_PROMISCUOUS_SERVER", c.Promiscuous);
    EXPECT_EQ(JackServerSocketPath(), c.Path) << (c.Server ? c.Server : "(unset)");
  }
}

TEST(JackServer, AnswersWhileSomethingListensOnTheSocket) {
  test::TScopedEnv server("JACK_DEFAULT_SERVER", "kw-probe-" + std::to_string(getpid()));
  const std::string path = JackServerSocketPath();
  EXPECT_FALSE(JackServerAnswers()) << "no socket";
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0) << path;
  EXPECT_FALSE(JackServerAnswers()) << "a socket left by a server that is gone";
  ASSERT_EQ(listen(fd, 4), 0);
  EXPECT_TRUE(JackServerAnswers());
  close(fd);
  unlink(path.c_str());
  EXPECT_FALSE(JackServerAnswers());
}

// What the program does with JACK at a start without a server: the stream devices listed and
// the default one opened, the MIDI ports over JACK listed and opened, the JACK driver started.
void UseEveryJackClient() {
  for (int pass = 0; pass < 3; ++pass) {
    ListStreamDevices();
    std::string error;
    OpenStreamDevice(sbDefault, 0, 48000, true, error);
    std::unique_ptr<TMidiPortEnumerator> ports = CreateSystemMidiPorts(TMidiApi::Jack);
    EXPECT_EQ(ports->InputCount() + ports->OutputCount(), 0);
    EXPECT_EQ(ports->OpenInput(0, [](const uint8_t*, size_t, double) {}, error), nullptr);
    EXPECT_EQ(ports->OpenOutput(0, error), nullptr);
    EXPECT_EQ(CreateMultiChannelDriver("JACK")->Init(), dcNotPresent);
  }
}

// The libraries to preload into the child: a sanitizer's runtime, when this program loaded one,
// must come first; then the usleep that returns at once.
std::string ChildPreload() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const size_t slash = line.find('/');
    if (slash != std::string::npos && line.find("libclang_rt.asan", slash) != std::string::npos)
      return line.substr(slash) + ":" KW_HASTY_USLEEP;
  }
  return KW_HASTY_USLEEP;
}

// The child runs with a usleep that returns at once: the JACK library's wait for its message
// thread then gives up at every first client open, and the thread, run later on the freed
// object, crashes the child. Without a server no client may be opened at all.
TEST(JackServer, WithoutAServerNoJackClientIsOpened) {
  if (std::getenv("KW_JACK_PROBE_CHILD")) return UseEveryJackClient();
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
  const test::TChildResult r = test::RunProgram(
      {self, "--gtest_filter=JackServer.WithoutAServerNoJackClientIsOpened"},
      {"KW_JACK_PROBE_CHILD=1", "LD_PRELOAD=" + ChildPreload(),
       "JACK_DEFAULT_SERVER=kw-no-server-" + std::to_string(getpid()), "ASAN_OPTIONS=detect_leaks=0"},
      60000);
  EXPECT_TRUE(r.Failure.empty()) << r.Failure;
  EXPECT_TRUE(r.Exited && r.ExitCode == 0) << r.StdErr;
}

}  // namespace
}  // namespace kw
