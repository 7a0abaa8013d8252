// How long the program takes to show itself: from the launch of the launcher to the main
// window mapped on an Xvfb of its own, a fresh home each run (bench/LauncherBench.h), with a
// JACK dummy server of the run's own as the stored output and with the null device (as on a
// machine without a sound server, without the start-up error box). Ten runs of each; the
// median and the worst in seconds, with the machine's load. Beside ours, in the same run, the
// same launch of a build from before when KW_START_BEFORE names its program folder (without
// it that case is skipped). Goals on a quiet machine: 1 s with JACK, 0.5 s without.
// Environment: KW_START_RUNS (runs of each case, default 10).
#include <benchmark/benchmark.h>

#include <memory>

#include "LauncherBench.h"

namespace {

using namespace kw::bench;
namespace fs = std::filesystem;

// Args: 0 the build from before (KW_START_BEFORE), 1 this build; 0 the null device, 1 JACK.
void Launcher_StartUp(benchmark::State& state) {
  std::string dir;
  std::unique_ptr<TBenchJackServer> server;
  if (!PrepareLaunch(state, "KW_START_BEFORE", dir, server)) return;
  const bool jack = server != nullptr;
  const int runs = std::max(1, EnvInt("KW_START_RUNS", 10));
  std::vector<double> times;
  double load = 0;
  for (auto _ : state) {
    for (int r = 0; r < runs; ++r) {
      load += Load1();
      TLauncherRun run({dir, jack ? server->Name : std::string(), {}});
      const double t = run.Ok() ? run.WaitMapped("Veldane 12", 60) : -1;
      if (t < 0) {
        state.SkipWithError("the main window did not map");
        return;
      }
      times.push_back(t);
      // Ended (with the run) once its start is complete; the runs never overlap.
      run.WaitRunning(60);
    }
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2], worst = times.back();
  state.counters["median_s"] = median;
  state.counters["worst_s"] = worst;
  state.counters["load1"] = load / double(times.size());
  std::fprintf(stderr, "%s, %s: median %.3f s, worst %.3f s over %zu runs (load %.2f)\n",
               state.range(0) == 0 ? "before" : "after", jack ? "JACK" : "null device", median, worst, times.size(),
               load / double(times.size()));
}
BENCHMARK(Launcher_StartUp)
    ->ArgNames({"after", "jack"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
