// What the program costs at rest: the launcher on an Xvfb of its own, a new user's home with
// its audio output stored as the user chooses it (bench/LauncherBench.h): a JACK dummy server
// of the run's own (its default period), or the null device; no start-up error box, nothing
// opened. The counters are the process's processor time from /proc over each window, in
// percent of one core, each printed with the machine's load: stopped (the window starts once
// the start-up settled), playing the empty song it starts with (after a click on the play
// button, checked on the screen), and playing with the playlist (F5) and the mixer (F9) open.
// Beside it, in the same run, the same figures of a build from before, when KW_IDLE_BEFORE
// names its program folder (a Release build of an older commit; without it that case is
// skipped). The threads that took the most follow each figure on standard error.
// For scale, Tick60Hz is the bare cost on this machine of the refresh tick's rate while
// playing: one thread waking another sixty times a second, as the animation timer does.
// Environment: KW_IDLE_SETTLE (seconds after "is running" before measuring, default 20),
// KW_IDLE_SECONDS (each window, default 30), KW_IDLE_PLAY_AT ("x,y" of the play button on
// the 1600x900 screen at 144 dpi, default 1023,49).
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "LauncherBench.h"

namespace {

using namespace kw::bench;
namespace fs = std::filesystem;

// Args: 0 the build from before (KW_IDLE_BEFORE), 1 this build; 0 the null device, 1 JACK.
void Launcher_IdleCost(benchmark::State& state) {
  std::string dir;
  std::unique_ptr<TBenchJackServer> server;
  if (!PrepareLaunch(state, "KW_IDLE_BEFORE", dir, server)) return;
  const bool jack = server != nullptr;
  const int settle = EnvInt("KW_IDLE_SETTLE", 20), seconds = EnvInt("KW_IDLE_SECONDS", 30);
  int playX = 1023, playY = 49;
  if (const char* at = std::getenv("KW_IDLE_PLAY_AT")) std::sscanf(at, "%d,%d", &playX, &playY);
  const std::string name = std::string(state.range(0) == 0 ? "before" : "after") + (jack ? " (JACK)" : " (null device)");
  for (auto _ : state) {
    TLauncherRun run({dir, jack ? server->Name : std::string(), {}});
    if (!run.Ok() || !run.WaitRunning(120)) {
      state.SkipWithError("the launcher did not start");
      return;
    }
    run.Idle(settle);
    std::map<int, int64_t> threads;
    auto measure = [&](const char* what, const char* counter) {
      const double load = Load1();
      const double pct = run.Measure(seconds, threads);
      std::fprintf(stderr, "%s %s: %.2f%% (load %.2f), threads%s\n", name.c_str(), what, pct, load,
                   TopThreads(threads, seconds).c_str());
      state.counters[counter] = pct;
    };
    state.counters["load1"] = Load1();
    measure("stopped", "stopped_pct");
    if (!run.Click(playX, playY)) {
      state.counters["playing_pct"] = -1;
      std::fprintf(stderr, "%s: the play button did not go down at %d,%d\n", name.c_str(), playX, playY);
      continue;
    }
    measure("playing", "playing_pct");
    run.Keys("F5 F9");
    measure("playing with the playlist and mixer", "windows_pct");
    if (!run.Alive()) state.SkipWithError("the launcher ended while measured");
  }
}
BENCHMARK(Launcher_IdleCost)
    ->ArgNames({"after", "jack"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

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
