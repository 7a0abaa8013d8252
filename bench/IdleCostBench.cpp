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
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchLauncher.h"

namespace {

namespace fs = std::filesystem;
using kwbench::Load1;
using kwbench::TLauncherRun;

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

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
