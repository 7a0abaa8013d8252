// The launcher as a user starts it, for the benchmarks that measure the program from outside:
// an Xvfb of its own (scripts/xvfb-fixture.sh, as the X11 tests start it), a new user's home,
// the audio output stored in the settings as the user chooses it (a JACK dummy server of the
// run's own, or the null device, so that no start-up error box waits), and, from before the
// launch, an X connection that sees the main window map.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSpawn.h"
#include "core/QuickRegIniFile.h"
#include "engine/AudioOutput.h"
#include "platform/Registry.h"

// Last: the X headers' macros would clash with the program's names (include this header after
// the program's own).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kw::bench {

namespace lfs = std::filesystem;

inline int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// The program folder a case launches: this build's (the benchmark's own folder), or, for the
// case of the build from before, the one the environment variable names. Empty, with the
// reason in error, when there is none.
inline std::string LaunchedProgramFolder(bool before, const char* beforeVariable, std::string& error) {
  std::string dir = lfs::path(lfs::read_symlink("/proc/self/exe")).parent_path().string();
  if (before) {
    const char* named = std::getenv(beforeVariable);
    if (!named || !*named) {
      error = std::string(beforeVariable) + " names no program folder";
      return std::string();
    }
    dir = named;
  }
  if (!lfs::exists(dir + "/veldane")) {
    error = "no launcher in " + dir;
    return std::string();
  }
  return dir;
}

inline double Load1() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

// Clock ticks of processor time (user and system) in the 14th and 15th fields of a stat file.
inline int64_t StatTicks(const std::string& file) {
  std::ifstream f(file);
  std::string line;
  std::getline(f, line);
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  int64_t utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
  }
  return utime + stime;
}

inline std::map<int, int64_t> ThreadTicks(pid_t pid) {
  std::map<int, int64_t> ticks;
  std::error_code ec;
  for (const auto& e : lfs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
    ticks[std::atoi(e.path().filename().c_str())] = StatTicks(e.path().string() + "/stat");
  return ticks;
}

// Runs a command line, its output into out; the exit status.
inline int RunShell(const std::string& command, std::string* out = nullptr) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0)
    if (out) out->append(buf, n);
  return pclose(p);
}

// A JACK dummy-driver server of the run's own (its default period), ended with the object.
class TBenchJackServer {
 public:
  TBenchJackServer() : Name("kwbench-" + std::to_string(getpid())) {
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    Pid = SpawnQuiet({"jackd", "--no-realtime", "-n", Name, "-d", "dummy", "-r", "48000"});
    // Up once a client of it can see its ports.
    for (int i = 0; i < 100 && Pid > 0; ++i) {
      std::string out;
      if (RunShell("jack_lsp -s " + Name + " 2>/dev/null", &out) == 0 && out.find("system:") != std::string::npos) {
        Running = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ~TBenchJackServer() {
    if (Pid <= 0) return;
    kill(Pid, SIGTERM);
    waitpid(Pid, nullptr, 0);
  }
  std::string Name;
  bool Running = false;

 private:
  pid_t Pid = -1;
};

// The choice a user makes on the Settings dialog's audio page, stored in a settings file before
// a start: the JACK driver at the server's rate (the server named), or the null device.
inline void StoreOutputChoice(const std::string& file, const std::string& jackServer) {
  const char* oldServer = std::getenv("JACK_DEFAULT_SERVER");
  const std::string saved = oldServer ? oldServer : "";
  if (!jackServer.empty()) setenv("JACK_DEFAULT_SERVER", jackServer.c_str(), 1);
  BuildOutputDeviceList();
  const int32_t entry = jackServer.empty() ? FindOutput(okOwnDevice, "Null device") : FindOutput(okMultiChannel, "JACK");
  if (oldServer) setenv("JACK_DEFAULT_SERVER", saved.c_str(), 1);
  else unsetenv("JACK_DEFAULT_SERVER");
  if (entry < 0) return;
  lfs::create_directories(lfs::path(file).parent_path());
  setenv("KW_SETTINGS_FILE", file.c_str(), 1);
  ResetRegistryCache();
  {
    TQuickRegIniFile store(SettingsKeyPath);
    store.WriteString("Devices\\Audio output", "Device name", OutputDeviceName(entry));
    store.WriteInteger("Devices\\Audio output", "Sample rate", jackServer.empty() ? 44100 : 48000);
  }
  ResetRegistryCache();
  unsetenv("KW_SETTINGS_FILE");
}

struct TLaunchOptions {
  std::string ProgramDir;
  std::string JackServer;  // empty: the null device is the stored output
  std::vector<std::string> Args;
  std::string Screen = "1600x900";  // as scripts/xvfb-fixture.sh takes them
  int Dpi = 144;
};

// One launcher on an Xvfb of its own, with a home of its own.
class TLauncherRun {
 public:
  explicit TLauncherRun(const TLaunchOptions& o) {
    char pattern[] = "/tmp/kw-launchbench-XXXXXX";
    Dir = mkdtemp(pattern) ? pattern : "";
    if (Dir.empty()) return;
    lfs::create_directories(Dir + "/home/.config");
    lfs::create_directories(Dir + "/run");
    lfs::permissions(Dir + "/run", lfs::perms::owner_all);
    RunShell(std::string(KW_XVFB_FIXTURE) + " start " + Dir + "/xvfb " + o.Screen + " " + std::to_string(o.Dpi));
    std::ifstream(Dir + "/xvfb/display") >> Display;
    if (Display.empty()) return;
    StoreOutputChoice(Dir + "/home/.config/Quillmark/settings.reg", o.JackServer);
    // Watching the screen's top-level windows from before the launch: no mapping is missed.
    X = XOpenDisplay(Display.c_str());
    if (!X) return;
    XSelectInput(X, DefaultRootWindow(X), SubstructureNotifyMask);
    XSync(X, False);
    int err[2];
    if (pipe(err) != 0) return;
    std::vector<std::string> args{o.ProgramDir + "/veldane"};
    args.insert(args.end(), o.Args.begin(), o.Args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string home = Dir + "/home", config = Dir + "/home/.config", run = Dir + "/run";
    Launched = std::chrono::steady_clock::now();
    Pid = fork();
    if (Pid == 0) {
      dup2(err[1], 2);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_CONFIG_HOME", config.c_str(), 1);
      unsetenv("XDG_DATA_HOME");
      unsetenv("XDG_CACHE_HOME");
      setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
      setenv("DISPLAY", Display.c_str(), 1);
      unsetenv("KW_SETTINGS_FILE");
      if (!o.JackServer.empty()) setenv("JACK_DEFAULT_SERVER", o.JackServer.c_str(), 1);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(err[1]);
    Err = err[0];
  }
  ~TLauncherRun() {
    if (Pid > 0) {
      kill(Pid, SIGTERM);
      // The launcher ends on the signal; one that hangs is ended after a while.
      for (int i = 0; i < 200 && waitpid(Pid, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (waitpid(Pid, nullptr, WNOHANG) == 0) {
        kill(Pid, SIGKILL);
        waitpid(Pid, nullptr, 0);
      }
    }
    if (X) XCloseDisplay(X);
    if (Err >= 0) close(Err);
    if (!Dir.empty()) {
      RunShell(std::string(KW_XVFB_FIXTURE) + " stop " + Dir + "/xvfb");
      std::error_code ec;
      lfs::remove_all(Dir, ec);
    }
  }
  TLauncherRun(const TLauncherRun&) = delete;
  TLauncherRun& operator=(const TLauncherRun&) = delete;

  // Seconds from the launch until a top-level window of that name mapped; -1 when none did
  // within the time.
  double WaitMapped(const std::string& name, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (X) {
      while (XPending(X) > 0) {
        XEvent e;
        XNextEvent(X, &e);
        if (e.type != MapNotify) continue;
        char* title = nullptr;
        const bool match = XFetchName(X, e.xmap.window, &title) && title && name == title;
        if (title) XFree(title);
        if (match) return std::chrono::duration<double>(std::chrono::steady_clock::now() - Launched).count();
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return -1;
      pollfd p[2] = {{ConnectionNumber(X), POLLIN, 0}, {Err, POLLIN, 0}};
      if (poll(p, Err >= 0 ? 2 : 1, int(std::min<int64_t>(left.count(), 100))) > 0 && (p[1].revents & POLLIN)) ReadErr();
    }
    return -1;
  }
  // Waits for the launcher's "is running" (stderr read on meanwhile, so it never blocks).
  bool WaitRunning(int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (Seen.find("is running") == std::string::npos) {
      if (!ReadSome(end)) return false;
    }
    return true;
  }
  // Sleeps, reading the launcher's standard error meanwhile.
  void Idle(int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end)
      if (!ReadSome(end)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The process's processor time over seconds, in percent of a core, and each thread's ticks.
  double Measure(int seconds, std::map<int, int64_t>& threads) {
    const std::string stat = "/proc/" + std::to_string(Pid) + "/stat";
    const std::map<int, int64_t> before = ThreadTicks(Pid);
    const int64_t a = StatTicks(stat);
    const auto t0 = std::chrono::steady_clock::now();
    Idle(seconds);
    const int64_t b = StatTicks(stat);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    threads.clear();
    for (const auto& [tid, ticks] : ThreadTicks(Pid)) {
      const auto it = before.find(tid);
      threads[tid] = ticks - (it == before.end() ? 0 : it->second);
    }
    return 100.0 * static_cast<double>(b - a) / static_cast<double>(sysconf(_SC_CLK_TCK)) / wall;
  }
  // The screen's pixels of a rectangle, as raw RGB.
  std::string Pixels(int x, int y, int w, int h) {
    std::string out;
    RunShell("DISPLAY=" + Display + " import -window root -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
                 std::to_string(x) + "+" + std::to_string(y) + " rgb:- 2>/dev/null",
             &out);
    return out;
  }
  // Clicks at x, y; true when the pixels around it changed (the button went down).
  bool Click(int x, int y) {
    const std::string before = Pixels(x - 20, y - 20, 40, 40);
    Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    Idle(2);
    // The pointer leaves, so its hover is not what changed.
    Xdotool("mousemove 1500 850");
    Idle(1);
    const std::string after = Pixels(x - 20, y - 20, 40, 40);
    return !before.empty() && before != after;
  }
  // Keys as xdotool names them, typed into the window that has the focus.
  void Keys(const std::string& keys) {
    Xdotool("key " + keys);
    Idle(1);
  }
  bool Ok() const { return Pid > 0 && X; }
  const std::string& XDisplay() const { return Display; }
  bool Alive() { return Pid > 0 && waitpid(Pid, nullptr, WNOHANG) == 0; }

  pid_t Pid = -1;
  std::string Seen;

 private:
  void Xdotool(const std::string& args) { RunShell("DISPLAY=" + Display + " xdotool " + args); }
  void ReadErr() {
    char buf[4096];
    const ssize_t n = read(Err, buf, sizeof buf);
    if (n <= 0) {
      close(Err);
      Err = -1;
      return;
    }
    Seen.append(buf, static_cast<size_t>(n));
  }
  bool ReadSome(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || Err < 0) return false;
    pollfd p{Err, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    ReadErr();
    return Err >= 0;
  }

  std::string Dir, Display;
  ::Display* X = nullptr;
  std::chrono::steady_clock::time_point Launched;
  int Err = -1;
};

// The program folder of the build a benchmark's first argument names (0: the one before, from
// beforeVariable) and, when its second argument is 1, a JACK dummy server of its own; false, the
// benchmark skipped with the reason, when either is missing.
inline bool PrepareLaunch(benchmark::State& state, const char* beforeVariable, std::string& dir,
                          std::unique_ptr<TBenchJackServer>& server) {
  std::string error;
  dir = LaunchedProgramFolder(state.range(0) == 0, beforeVariable, error);
  if (dir.empty()) {
    state.SkipWithError(error.c_str());
    return false;
  }
  if (state.range(1) != 1) return true;
  server = std::make_unique<TBenchJackServer>();
  if (!server->Running) {
    state.SkipWithError("no JACK dummy server (jackd)");
    return false;
  }
  return true;
}

// The threads that took the most, as " tid:percent".
inline std::string TopThreads(const std::map<int, int64_t>& threads, int seconds) {
  std::vector<std::pair<int64_t, int>> list;
  for (const auto& [tid, ticks] : threads)
    if (ticks > 0) list.push_back({ticks, tid});
  std::sort(list.rbegin(), list.rend());
  std::string text;
  const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
  for (size_t i = 0; i < list.size() && i < 6; ++i) {
    char item[64];
    std::snprintf(item, sizeof item, " %d:%.2f%%", list[i].second, 100.0 * list[i].first / hz / seconds);
    text += item;
  }
  return text;
}

}  // namespace kw::bench
