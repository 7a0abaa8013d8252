// The launcher on an Xvfb of its own (scripts/xvfb-fixture.sh, as the X11 tests start it) with
// a new user's home, for the benchmarks that measure the program as started; with the machine's
// load and the process's processor time from /proc.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef KW_XVFB_FIXTURE
#error "KW_XVFB_FIXTURE names scripts/xvfb-fixture.sh (bench/CMakeLists.txt)"
#endif

namespace kwbench {

namespace fs = std::filesystem;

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
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
    ticks[std::atoi(e.path().filename().c_str())] = StatTicks(e.path().string() + "/stat");
  return ticks;
}

// Runs a command line, its output into out; the exit status.
inline int Run(const std::string& command, std::string* out = nullptr) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0)
    if (out) out->append(buf, n);
  return pclose(p);
}

// The screen's pixels of a rectangle, as raw RGB.
inline std::string Pixels(const std::string& display, int x, int y, int w, int h) {
  std::string out;
  Run("DISPLAY=" + display + " import -window root -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
          std::to_string(x) + "+" + std::to_string(y) + " rgb:- 2>/dev/null",
      &out);
  return out;
}

// One launcher on an Xvfb of its own, with a home of its own.
class TLauncherRun {
 public:
  // screen and dpi as scripts/xvfb-fixture.sh takes them; args follow the launcher's name.
  explicit TLauncherRun(const std::string& programDir, const std::string& screen = "1600x900", int dpi = 144,
                        const std::vector<std::string>& args = {}) {
    char pattern[] = "/tmp/kw-launcherrun-XXXXXX";
    Dir = mkdtemp(pattern) ? pattern : "";
    if (Dir.empty()) return;
    fs::create_directories(Dir + "/home/.config");
    fs::create_directories(Dir + "/run");
    fs::permissions(Dir + "/run", fs::perms::owner_all);
    Run(std::string(KW_XVFB_FIXTURE) + " start " + Dir + "/xvfb " + screen + " " + std::to_string(dpi));
    std::ifstream(Dir + "/xvfb/display") >> Display;
    if (Display.empty()) return;
    int err[2];
    if (pipe(err) != 0) return;
    Pid = fork();
    if (Pid == 0) {
      dup2(err[1], 2);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      setenv("HOME", (Dir + "/home").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (Dir + "/home/.config").c_str(), 1);
      setenv("XDG_RUNTIME_DIR", (Dir + "/run").c_str(), 1);
      setenv("DISPLAY", Display.c_str(), 1);
      unsetenv("KW_SETTINGS_FILE");
      const std::string launcher = programDir + "/veldane";
      std::vector<char*> argv{const_cast<char*>(launcher.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(launcher.c_str(), argv.data());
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
    if (Err >= 0) close(Err);
    if (!Dir.empty()) {
      Run(std::string(KW_XVFB_FIXTURE) + " stop " + Dir + "/xvfb");
      std::error_code ec;
      fs::remove_all(Dir, ec);
    }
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
  // Clicks at x, y; true when the pixels around it changed (the button went down).
  bool Click(int x, int y) {
    const std::string before = Pixels(Display, x - 20, y - 20, 40, 40);
    Run("DISPLAY=" + Display + " xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // The pointer leaves, so its hover is not what changed.
    Run("DISPLAY=" + Display + " xdotool mousemove 1500 850");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::string after = Pixels(Display, x - 20, y - 20, 40, 40);
    return !before.empty() && before != after;
  }
  bool Ok() const { return Pid > 0; }
  const std::string& XDisplay() const { return Display; }
  bool Alive() { return Pid > 0 && waitpid(Pid, nullptr, WNOHANG) == 0; }

  pid_t Pid = -1;
  std::string Seen;

 private:
  bool ReadSome(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || Err < 0) return false;
    pollfd p{Err, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[4096];
    const ssize_t n = read(Err, buf, sizeof buf);
    if (n <= 0) {
      close(Err);
      Err = -1;
      return false;
    }
    Seen.append(buf, static_cast<size_t>(n));
    return true;
  }

  std::string Dir, Display;
  int Err = -1;
};

}  // namespace kwbench
