// The JACK server of the test run (CTest fixture "jack_kwtest", tests/CMakeLists.txt).
#pragma once

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>
#include <cstdlib>
#include <thread>

#include "support/ChildProcess.h"


namespace kw::test {

// Points this process's JACK clients at the fixture's server "kwtest"; false when JACK is
// not installed (the test then skips).
inline bool UseJackTestServer() {
  if (FindProgram("jackd").empty()) return false;
  setenv("JACK_DEFAULT_SERVER", "kwtest", 1);
  return true;
}

// Polls until the condition holds; false when ms passed first (the server and its clients
// run on their own threads).
template <class F>
bool WaitFor(F condition, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Counts, while it lives, the overruns the server reports to its clients: a client it found
// unfinished at a cycle's end may have lost or repeated that cycle's messages, which happens
// on a loaded machine with a server that is not real-time.
class TJackOverrunWatch {
 public:
  TJackOverrunWatch() {
    Client = jack_client_open("kwoverrunwatch", JackNoStartServer, nullptr);
    if (!Client) return;
    jack_set_xrun_callback(Client, &TJackOverrunWatch::Overrun, this);
    if (jack_activate(Client) != 0) {
      jack_client_close(Client);
      Client = nullptr;
    }
  }
  ~TJackOverrunWatch() {
    if (Client) jack_client_close(Client);
  }
  TJackOverrunWatch(const TJackOverrunWatch&) = delete;
  TJackOverrunWatch& operator=(const TJackOverrunWatch&) = delete;
  int Count() const { return Overruns.load(); }

 private:
  static int Overrun(void* arg) {
    ++static_cast<TJackOverrunWatch*>(arg)->Overruns;
    return 0;
  }
  jack_client_t* Client = nullptr;
  std::atomic<int> Overruns{0};
};

// Runs a session over the server (run answers its transcript) until the transcript is the
// expected one, three runs at most. Another run is made only when the server reported an
// overrun meanwhile, so a wrong transcript from a clean run fails at once. The last run's.
inline std::string TranscriptOverJack(const std::string& expected, const std::function<std::string()>& run) {
  std::string transcript;
  for (int attempt = 0; attempt < 3; ++attempt) {
    TJackOverrunWatch overruns;
    transcript = run();
    if (transcript == expected || overruns.Count() == 0) break;
  }
  return transcript;
}

// A dummy-driver server of a test's own, its output in a log of the test's folder.
class TOwnJackServer {
 public:
  TOwnJackServer(const std::string& name, int playback, int capture, const std::string& log) : Name(name) {
    const std::string jackd = FindProgram("jackd");
    std::vector<std::string> args = {jackd, "--no-realtime", "-n", name, "-d", "dummy", "-r", "48000", "-p", "256",
                                     "-P", std::to_string(playback), "-C", std::to_string(capture)};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    if (posix_spawn(&Pid, jackd.c_str(), &actions, nullptr, argv.data(), environ) != 0) Pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 100 && Pid > 0 && !Running(); ++i) usleep(100000);
  }
  ~TOwnJackServer() { Stop(); }
  bool Running() {
    jack_status_t status;
    jack_client_t* c = jack_client_open("probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                        &status, Name.c_str());
    if (!c) return false;
    jack_client_close(c);
    return true;
  }
  void Stop() {
    if (Pid <= 0) return;
    kill(Pid, SIGTERM);
    int status = 0;
    waitpid(Pid, &status, 0);
    Pid = -1;
  }
  std::string Name;
  pid_t Pid = -1;
};

}  // namespace kw::test
