// What the program costs at rest: the launcher on an Xvfb of its own (scripts/xvfb-fixture.sh,
// as the X11 tests start it), a new user's settings (the null device plays, as on a machine
// without sound), left alone; then playing the empty song it starts with. The counters are the
// process's processor time from /proc over the measured window, in percent of one core:
// stopped (the window starts once the start-up settled) and playing (after a click on the
// play button, checked on the screen). Beside it, in the same run, the same figures of a build
// from before the engine rested, when KW_IDLE_BEFORE names its program folder (a Release
// build of the commit before; without it that case is skipped). The threads that took the
// most while playing follow each case on standard error (the render thread and the null
// device's clock among them).
// For scale, Tick60Hz is the bare cost on this machine of the refresh tick's rate while
// playing: one thread waking another sixty times a second, as the animation timer does.
// Environment: KW_IDLE_SETTLE (seconds after "is running" before measuring, default 20),
// KW_IDLE_SECONDS (each window, default 30), KW_IDLE_PLAY_AT ("x,y" of the play button on
// the 1600x900 screen, default 954,50).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

double Load1() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

// Clock ticks of processor time (user and system) in the 14th and 15th fields of a stat file.
int64_t StatTicks(const std::string& file) {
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

std::map<int, int64_t> ThreadTicks(pid_t pid) {
  std::map<int, int64_t> ticks;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
    ticks[std::atoi(e.path().filename().c_str())] = StatTicks(e.path().string() + "/stat");
  return ticks;
}

// Runs a command line, its output into out; the exit status.
int Run(const std::string& command, std::string* out = nullptr) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0)
    if (out) out->append(buf, n);
  return pclose(p);
}

// The screen's pixels of a rectangle, as raw RGB.
std::string Pixels(const std::string& display, int x, int y, int w, int h) {
  std::string out;
  Run("DISPLAY=" + display + " import -window root -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
          std::to_string(x) + "+" + std::to_string(y) + " rgb:- 2>/dev/null",
      &out);
  return out;
}

// One launcher on an Xvfb of its own, with a home of its own.
class TLauncherRun {
 public:
  explicit TLauncherRun(const std::string& programDir) {
    char pattern[] = "/tmp/kw-idlecost-XXXXXX";
    Dir = mkdtemp(pattern) ? pattern : "";
    if (Dir.empty()) return;
    fs::create_directories(Dir + "/home/.config");
    fs::create_directories(Dir + "/run");
    fs::permissions(Dir + "/run", fs::perms::owner_all);
    Run(std::string(KW_XVFB_FIXTURE) + " start " + Dir + "/xvfb");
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
      execl(launcher.c_str(), launcher.c_str(), static_cast<char*>(nullptr));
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

std::string TopThreads(const std::map<int, int64_t>& threads, int seconds) {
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

// Arg 0: the build from before (KW_IDLE_BEFORE), 1: this build.
void Launcher_IdleCost(benchmark::State& state) {
  std::string dir = fs::path(fs::read_symlink("/proc/self/exe")).parent_path().string();
  if (state.range(0) == 0) {
    const char* before = std::getenv("KW_IDLE_BEFORE");
    if (!before || !*before) {
      state.SkipWithError("KW_IDLE_BEFORE names no program folder");
      return;
    }
    dir = before;
  }
  if (!fs::exists(dir + "/veldane")) {
    state.SkipWithError(("no launcher in " + dir).c_str());
    return;
  }
  const int settle = EnvInt("KW_IDLE_SETTLE", 20), seconds = EnvInt("KW_IDLE_SECONDS", 30);
  int playX = 954, playY = 50;
  if (const char* at = std::getenv("KW_IDLE_PLAY_AT")) std::sscanf(at, "%d,%d", &playX, &playY);
  const std::string name = state.range(0) == 0 ? "before" : "after";
  for (auto _ : state) {
    TLauncherRun run(dir);
    if (!run.Ok() || !run.WaitRunning(120)) {
      state.SkipWithError("the launcher did not start");
      return;
    }
    run.Idle(settle);
    std::map<int, int64_t> threads;
    const double load = Load1();
    const double stopped = run.Measure(seconds, threads);
    std::fprintf(stderr, "%s stopped: %.2f%% (load %.2f), threads%s\n", name.c_str(), stopped, load,
                 TopThreads(threads, seconds).c_str());
    state.counters["stopped_pct"] = stopped;
    state.counters["load1"] = load;
    if (!run.Click(playX, playY)) {
      state.counters["playing_pct"] = -1;
      std::fprintf(stderr, "%s: the play button did not go down at %d,%d\n", name.c_str(), playX, playY);
      continue;
    }
    const double playing = run.Measure(seconds, threads);
    std::fprintf(stderr, "%s playing: %.2f%% (load %.2f), threads%s\n", name.c_str(), playing, Load1(),
                 TopThreads(threads, seconds).c_str());
    state.counters["playing_pct"] = playing;
    if (!run.Alive()) state.SkipWithError("the launcher ended while measured");
  }
}
BENCHMARK(Launcher_IdleCost)->ArgName("after")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Two threads, one waking the other on a timed wait sixty times a second, for ten seconds.
void Tick60Hz(benchmark::State& state) {
  for (auto _ : state) {
    std::mutex m, tm;
    std::condition_variable cv, tcv;
    bool flag = false, stop = false;
    timespec c0{}, c1{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
    std::thread waker([&] {
      std::unique_lock<std::mutex> g(m);
      while (!stop) {
        cv.wait(g, [&] { return flag || stop; });
        flag = false;
      }
    });
    auto next = std::chrono::steady_clock::now();
    {
      std::unique_lock<std::mutex> g(tm);
      for (int i = 0; i < 600; ++i) {
        next += std::chrono::microseconds(16667);
        tcv.wait_until(g, next);
        std::lock_guard<std::mutex> l(m);
        flag = true;
        cv.notify_all();
      }
    }
    {
      std::lock_guard<std::mutex> l(m);
      stop = true;
      cv.notify_all();
    }
    waker.join();
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
    const double cpu = (c1.tv_sec - c0.tv_sec) + (c1.tv_nsec - c0.tv_nsec) * 1e-9;
    state.counters["cpu_pct"] = 100.0 * cpu / 10.0;
  }
}
BENCHMARK(Tick60Hz)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
