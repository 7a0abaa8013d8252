// The sample editor's tools on long audio: the amp tool's processing (volume 2 and a pan
// matrix) of the 10-minute stereo 44.1 kHz sox file beside sox's `vol 2` and `remix` on the
// same file, and one loop-tuner run (restore from the opening copy, crossfade, blur order 5)
// on a minute of stereo. Goal: the amp within sox's time, a tuner run under 50 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "BenchMain.h"
#include "BenchSoxFile.h"
#include "audio/GainRamps.h"
#include "audio/WAVSample.h"
#include "platform/TempFolder.h"
#include "ui/sampleeditor/tools/MELoopToolForm.h"

namespace {

using kwbench::TenMinutes;
using kwbench::TenMinutesFile;

// 0: volume 2 (a plain gain), 1: pan right by the circular law (a full matrix).
void BM_AmpProcess(benchmark::State& state) {
  kw::TWAVSample* source = TenMinutes();
  if (!source) {
    state.SkipWithError("sox could not make the file");
    return;
  }
  float m[8] = {};
  kw::PanMatrixSeparation(m, false, state.range(0) ? 0.5f : 0.0f, state.range(0) ? 1.0f : 2.0f, 0.0f);
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<kw::TWAVSample>(*source, true);
    state.ResumeTiming();
    s->ApplyMatrix(0, s->Length - 1, m);
    benchmark::DoNotOptimize(s->Data);
  }
}
BENCHMARK(BM_AmpProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// sox on the same file: 0 `vol 2`, 1 `remix 1v0.3,2v0.7 2`, written as 32-bit float.
void BM_SoxAmp(benchmark::State& state) {
  if (!TenMinutes()) {
    state.SkipWithError("sox could not make the file");
    return;
  }
  const std::string effect = state.range(0) ? "remix 1v0.3,2v0.7 2" : "vol 2";
  const std::string command = "sox '" + TenMinutesFile() + "' -b 32 -e floating-point '" + kw::RunTempFolder() +
                              "sox-amp.wav' " + effect + " 2>/dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("sox failed");
      return;
    }
}
BENCHMARK(BM_SoxAmp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tuner's run as the dialog makes it: the opening copy restored, then the loop of the
// last 30 s tuned with a 25 % crossfade, 8-period snap and a blur of order 5.
void BM_LoopTunerRun(benchmark::State& state) {
  kw::TWAVSample* source = TenMinutes();
  if (!source) {
    state.SkipWithError("sox could not make the file");
    return;
  }
  kw::TWAVSample opening(2, kw::kSampleFloat32, 44100 * 60, false);
  for (int32_t i = 0; i < opening.Length; ++i)
    for (int c = 0; c < 2; ++c) opening.SetValue(i, c, source->GetValue(i, c));
  opening.RootNote = 57;
  kw::TWAVSample work(opening, true);
  kw::TLoopTuneSettings p;
  p.BlurOrder = 5;
  for (auto _ : state) {
    work.CopyFrom(opening, kw::kCopyEverything);
    const kw::TLoopTuneResult r = kw::TuneLoop(work, 44100 * 30, opening.Length - 1, work.GetRootPeriod(), p);
    benchmark::DoNotOptimize(r.Start);
  }
}
BENCHMARK(BM_LoopTunerRun)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

KW_BENCHMARK_MAIN_WITH_UNITS()
