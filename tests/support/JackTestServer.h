// The JACK server of the test run (CTest fixture "jack_kwtest", tests/CMakeLists.txt).
#pragma once

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <vector>
#include <cstdlib>
#include <thread>

#include "support/ChildProcess.h"
#include "support/ForeignTools.h"


namespace kw::test {

// The fixture's server: named after the build folder, so that the test runs of two build
// folders on one machine never share one.
inline const char* JackTestServerName() { return KW_JACK_SERVER; }

// Points this process's JACK clients at the fixture's server; false when JACK is not
// installed (the test then skips).
inline bool UseJackTestServer() {
  if (FindProgram("jackd").empty()) return false;
  setenv("JACK_DEFAULT_SERVER", JackTestServerName(), 1);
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

// A second client recording the first two output ports it finds while told to: those whose
// names match a prefix (none: every port but the server's own "system:" ones).
class TJackPortRecorder {
 public:
  explicit TJackPortRecorder(size_t frames) : Data(2 * frames) {
    jack_status_t status;
    Client = jack_client_open("listener", JackNoStartServer, &status);
    if (!Client) return;
    for (int i = 0; i < 2; ++i)
      Ports[i] = jack_port_register(Client, i ? "in_2" : "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(Client, &Process, this);
    jack_activate(Client);
  }
  ~TJackPortRecorder() {
    if (Client) jack_client_close(Client);
  }
  TJackPortRecorder(const TJackPortRecorder&) = delete;
  TJackPortRecorder& operator=(const TJackPortRecorder&) = delete;
  // Connected once such ports exist (false after a few seconds without).
  bool Connect(const char* pattern = nullptr) {
    if (!Client) return false;
    bool connected = false;
    WaitFor([&] {
      const char** ports = jack_get_ports(Client, pattern, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
      std::vector<const char*> found;
      for (size_t i = 0; ports && ports[i]; ++i)
        if (pattern || std::string(ports[i]).rfind("system:", 0) != 0) found.push_back(ports[i]);
      if (found.size() >= 2)
        connected = jack_connect(Client, found[0], jack_port_name(Ports[0])) == 0 &&
                    jack_connect(Client, found[1], jack_port_name(Ports[1])) == 0;
      if (ports) jack_free(ports);
      return connected;
    });
    return connected;
  }
  // The first frame whose left sample is louder than the level (-1 when none).
  int64_t FirstAbove(float level) const {
    for (size_t i = 0; i < Count; ++i)
      if (Data[2 * i] > level || Data[2 * i] < -level) return int64_t(i);
    return -1;
  }
  static int Process(jack_nframes_t n, void* self) {
    auto* r = static_cast<TJackPortRecorder*>(self);
    if (!r->Recording) return 0;
    const auto* l = static_cast<const float*>(jack_port_get_buffer(r->Ports[0], n));
    const auto* rt = static_cast<const float*>(jack_port_get_buffer(r->Ports[1], n));
    for (jack_nframes_t i = 0; i < n && r->Count < r->Data.size() / 2; ++i) {
      r->Data[2 * r->Count] = l[i];
      r->Data[2 * r->Count + 1] = rt[i];
      r->Count = r->Count + 1;
    }
    return 0;
  }
  jack_client_t* Client = nullptr;
  jack_port_t* Ports[2] = {};
  std::vector<float> Data;  // interleaved left and right
  std::atomic<bool> Recording{false};
  std::atomic<size_t> Count{0};
};

// The pitch of a stereo float recording made at `rate` over a live server: the median of the
// rough frequencies sox finds in `stretches` stretches of 0.1 s of the left channel from frame
// `start` (-1 when sox answers none). A cycle a loaded server drops or repeats breaks the wave
// in one stretch only, while a wrong rate or a garbled signal shows in every one.
inline double HeardPitch(const std::string& raw, int rate, size_t start, int stretches) {
  std::vector<double> pitches;
  for (int k = 0; k < stretches; ++k) {
    const std::string out =
        ToolOutput({"sox", "-t", "raw", "-r", std::to_string(rate), "-e", "floating-point", "-b", "32", "-c", "2", raw,
                    "-n", "remix", "1", "trim", std::to_string(start + size_t(k) * size_t(rate) / 10) + "s", "0.1",
                    "stat"});
    std::smatch m;
    if (std::regex_search(out, m, std::regex("Rough\\s+frequency:\\s+(\\d+)"))) pitches.push_back(std::stod(m[1]));
  }
  if (pitches.empty()) return -1;
  std::nth_element(pitches.begin(), pitches.begin() + pitches.size() / 2, pitches.end());
  return pitches[pitches.size() / 2];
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
  // A longer period gives a client on a loaded machine more time per cycle before it is late.
  // A synchronous server waits for every client at every cycle, so that a late client never
  // skips one and the clients' audio stays in step however loaded the machine is.
  // The server's name is the given one with this process's id after it, so that test programs
  // running side by side (or two build folders' runs) never meet on one server.
  TOwnJackServer(const std::string& name, int playback, int capture, const std::string& log, int period = 256,
                 bool synchronous = false)
      : Name(name + "-" + std::to_string(getpid())) {
    const std::string jackd = FindProgram("jackd");
    std::vector<std::string> args = {jackd, "--no-realtime", "-n", Name};
    if (synchronous) args.push_back("--sync");
    for (const std::string& a : {std::string("-d"), std::string("dummy"), std::string("-r"), std::string("48000"),
                                 std::string("-p"), std::to_string(period), std::string("-P"), std::to_string(playback),
                                 std::string("-C"), std::to_string(capture)})
      args.push_back(a);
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
  // Points this process's JACK clients at this server.
  void Use() const { setenv("JACK_DEFAULT_SERVER", Name.c_str(), 1); }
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
