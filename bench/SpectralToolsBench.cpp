// The sample editor's stretch and equalizer on the 10-minute stereo 44.1 kHz sox file, in times
// real time, beside their peers in the same run:
// - the stretch tool making it 1.25 times longer by "Resample", "e3 generic" and "e2 generic", beside
//   `sox tempo 0.8`, `rubberband -t 1.25` (its faster engine) and `rubberband -3 -t 1.25` (the
//   finer engine "e3 generic" runs on) on the same file;
// - the equalizer's low-pass at 2 kHz (unity below 1.9 kHz, silence from 2.1 kHz) beside
//   `sox sinc -2k`.
// Goal: "e3 generic" no slower than the rubberband program.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "BenchSoxFile.h"
#include "BenchSpawn.h"
#include "audio/MMap.h"
#include "audio/WAVSample.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickMemo.h"
#include "gui/vcl/Form.h"
#include "platform/TempFolder.h"
#include "platform/WinHeadless.h"
#include "ui/sampleeditor/MEnvEditor.h"
#include "ui/sampleeditor/tools/MEEQToolForm.h"
#include "ui/sampleeditor/tools/MEStretchToolForm.h"

namespace {

using kwbench::TenMinutes;
using kwbench::TenMinutesFile;

constexpr double kSeconds = 600;

void RealTime(benchmark::State& state) {
  state.counters["x realtime"] = benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Processor seconds used so far by this process (RUSAGE_SELF) or its ended children.
double CpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Times real time per processor second, all threads counted: on a loaded machine the wall
// figures of ours and the peers' drift apart with the load, these much less.
void RealTimePerCpu(benchmark::State& state, double cpuSeconds) {
  if (cpuSeconds > 0) state.counters["x realtime/cpu"] = kSeconds * double(state.iterations()) / cpuSeconds;
}

// The stretch dialog's processing of a copy of the file. The method box counts selectable rows only:
// 0 "Resample", 1 "e3 generic" (the finer engine), 3 "e2 generic" (the faster engine).
void BM_StretchTool(benchmark::State& state) {
  kw::TWAVSample* source = TenMinutes();
  if (!source) {
    state.SkipWithError("sox could not make the file");
    return;
  }
  kw::headless::Install();
  kw::TMEStretchToolForm form(nullptr);
  form.StretchModeSelect->SetValue(int32_t(state.range(0)), false);
  // The length typed as the dialog takes it: 1.25 times the 600 s.
  form.TimeEdit->SetText("750000");
  double cpuSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<kw::TWAVSample>(*source, true);
    state.ResumeTiming();
    const double cpu = CpuSeconds(RUSAGE_SELF);
    form.Process(*s, 0, s->Length - 1);
    cpuSeconds += CpuSeconds(RUSAGE_SELF) - cpu;
    if (s->Length < int32_t(source->Length * 1.249)) {
      state.SkipWithError("the stretch did not run");
      return;
    }
    benchmark::DoNotOptimize(s->Data);
  }
  RealTime(state);
  RealTimePerCpu(state, cpuSeconds);
}
BENCHMARK(BM_StretchTool)->Arg(0)->Arg(1)->Arg(3)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The equalizer's low-pass over a copy of the file, its curve on the file's frequency axis.
void BM_EqualizerLowPass(benchmark::State& state) {
  kw::TWAVSample* source = TenMinutes();
  if (!source) {
    state.SkipWithError("sox could not make the file");
    return;
  }
  kw::headless::Install();
  kw::TForm owner(nullptr);
  auto* frame = new kw::TMEnvEditor(&owner);
  frame->SetParent(&owner);
  frame->SetSample(source);
  kw::TMEEQToolForm form(nullptr);
  form.Init(frame);
  kw::TMEQMap& map = *form.Map();
  map.Points.clear();
  map.AddPointAt(0, 0.5f, 0);
  map.AddPointAt(map.HzToAxis(1900), 0.5f, 0);
  map.AddPointAt(map.HzToAxis(2100), 0.0f, 0);
  map.AddPointAt(1.0, 0.0f, 0);
  map.Recalculate();
  double cpuSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<kw::TWAVSample>(*source, true);
    state.ResumeTiming();
    const double cpu = CpuSeconds(RUSAGE_SELF);
    form.Process(*s, 0, s->Length - 1);
    cpuSeconds += CpuSeconds(RUSAGE_SELF) - cpu;
    benchmark::DoNotOptimize(s->Data);
  }
  RealTime(state);
  RealTimePerCpu(state, cpuSeconds);
  frame->SetSample(nullptr);
}
BENCHMARK(BM_EqualizerLowPass)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A peer program on the file, its output a 32-bit float WAV in the run's folder.
void RunPeer(benchmark::State& state, const std::vector<std::string>& args) {
  if (!TenMinutes()) {
    state.SkipWithError("sox could not make the file");
    return;
  }
  const double cpu = CpuSeconds(RUSAGE_CHILDREN);
  for (auto _ : state) {
    const pid_t pid = kw::bench::SpawnQuiet(args);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError((args[0] + " is not installed or failed").c_str());
      return;
    }
  }
  RealTime(state);
  RealTimePerCpu(state, CpuSeconds(RUSAGE_CHILDREN) - cpu);
}

void BM_SoxTempo(benchmark::State& state) {
  RunPeer(state, {"sox", TenMinutesFile(), "-b", "32", "-e", "floating-point", kw::RunTempFolder() + "sox-tempo.wav",
                  "tempo", "0.8"});
}
BENCHMARK(BM_SoxTempo)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RubberBandProgram(benchmark::State& state) {
  RunPeer(state, {"rubberband", "-q", "-t", "1.25", TenMinutesFile(), kw::RunTempFolder() + "rubberband.wav"});
}
BENCHMARK(BM_RubberBandProgram)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program on the finer engine, the one "e3 generic" runs on (its default is the faster one).
void BM_RubberBandProgramFiner(benchmark::State& state) {
  RunPeer(state, {"rubberband", "-q", "-3", "-t", "1.25", TenMinutesFile(), kw::RunTempFolder() + "rubberband3.wav"});
}
BENCHMARK(BM_RubberBandProgramFiner)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SoxSincLowPass(benchmark::State& state) {
  RunPeer(state, {"sox", TenMinutesFile(), "-b", "32", "-e", "floating-point", kw::RunTempFolder() + "sox-sinc.wav",
                  "sinc", "-2k"});
}
BENCHMARK(BM_SoxSincLowPass)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

KW_BENCHMARK_MAIN_WITH_UNITS()
