// What the mixer window costs the audio: the reference song's render step (512-frame blocks,
// paced at real time on a thread of its own, as the audio thread runs) with the mixer hidden,
// and with a 1920 x 1080 mixer shown whose meters the GUI thread refreshes and paints at
// 60 Hz (peak meters, then waveforms), at 96 dpi. Each case reports the render step's mean CPU
// time in µs per block (time column and "us_per_block"), its median and 99th percentile block
// ("median_us", "p99_us") and its worst block ("worst_us"). On a loaded machine the worst block
// is mostly the thread bank's waiter yielding to a preempted helper, hence the percentiles.
// Peer_Sox: in the same run sox filters a block of the same length through the song's ten
// tracks' three EQ bands each (thirty biquads), the µs per block of its whole run over
// 60 s of audio, so its start-up hardly counts.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "BenchEngine.h"
#include "BenchMain.h"
#include "core/EngineLocks.h"
#include "engine/EngineServices.h"
#include "engine/MixThread.h"
#include "engine/MixVoice.h"
#include "engine/MixerThreading.h"
#include "engine/RenderStep.h"
#include "engine/SongPlayback.h"
#include "engine/SongTransport.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickPaintList.h"
#include "platform/WinHeadless.h"
#include "song/SongClock.h"
#include "ui/mixer/FXForm.h"
#include "../tests/support/ReferenceSong.h"

namespace {

using namespace kw;
constexpr int32_t kRate = 44100, kBlock = 512, kBlocks = 2 * kRate / kBlock;  // two seconds a pass
constexpr int kWidth = 1920, kHeight = 1080;

double ThreadCpuMicroseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) * 1e-3;
}

// The song built once; the transport started at its beginning for every pass.
void PrepareSong() {
  static bool built = false;
  bench::StartBenchEngine(kRate, kBlock);
  if (built) return;
  built = true;
  test::BuildReferenceSong(3 * kRate);
  TMixerLockScope lock;
  RebuildMixerThreadingMap();
}

// Args: view 0 hidden, 1 shown with peak meters, 2 shown with waveforms.
void Ours_RenderStep(benchmark::State& state) {
  PrepareSong();
  const int view = int(state.range(0));
  headless::Install();
  MainDispMetrics->SetSinglePPI(96);
  TFXForm* form = nullptr;
  if (view > 0) {
    form = CreateMixerWindow(nullptr);
    form->SetBounds(0, 0, kWidth, kHeight);
    form->HandleNeeded();
    form->Show();
    if (view == 2) form->ToggleWaveforms();
  }
  TDIB dib(kWidth, kHeight, 32);
  if (form) PaintWindowControlInto(form, dib, 0, 0);
  double total = 0, worst = 0;
  int64_t blocks = 0, paints = 0;
  std::vector<double> perBlock;
  perBlock.reserve(size_t(kBlocks) * size_t(state.max_iterations));
  for (auto _ : state) {
    {
      TMixerLockScope lock;
      BeginSongPlayback(0);
      PlayState = 1;
    }
    std::atomic<bool> done{false};
    double passCpu = 0;
    perBlock.resize(perBlock.size() + size_t(kBlocks));
    double* times = perBlock.data() + perBlock.size() - size_t(kBlocks);  // this pass's blocks
    // The audio thread: a block every 11.6 ms, its CPU time measured.
    std::thread audio([&] {
      auto next = std::chrono::steady_clock::now();
      for (int32_t b = 0; b < kBlocks; ++b) {
        const double t0 = ThreadCpuMicroseconds();
        {
          TMixerLockScope lock;
          RenderSongBlock(SampleCounter + kBlock);
          std::fill(FXTracks[0].Buffer, FXTracks[0].Buffer + 2 * kBlock, 0.0f);
        }
        const double us = ThreadCpuMicroseconds() - t0;
        passCpu += us;
        worst = std::max(worst, us);
        times[b] = us;
        next += std::chrono::microseconds(1000000LL * kBlock / kRate);
        std::this_thread::sleep_until(next);
      }
      done = true;
    });
    // The GUI thread: the mixer's tick at 60 Hz while the audio runs.
    auto tick = std::chrono::steady_clock::now();
    while (!done) {
      if (form) {
        form->UpdateMeters();
        PaintWindowControlInto(form, dib, 0, 0);
        ++paints;
      }
      tick += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(tick);
    }
    audio.join();
    state.SetIterationTime(passCpu * 1e-6 / kBlocks);
    total += passCpu;
    blocks += kBlocks;
    TMixerLockScope lock;
    PlayState = 0;
    FlushVoices();
  }
  state.counters["us_per_block"] = total / double(std::max<int64_t>(blocks, 1));
  state.counters["worst_us"] = worst;
  if (!perBlock.empty()) {
    std::sort(perBlock.begin(), perBlock.end());
    state.counters["median_us"] = perBlock[perBlock.size() / 2];
    state.counters["p99_us"] = perBlock[std::min(perBlock.size() - 1, perBlock.size() * 99 / 100)];
  }
  state.counters["paints"] = double(paints);
  delete form;
}

// sox runs 60 s of stereo noise through thirty peaking EQ filters; the whole run's time per
// 512-frame block.
void Peer_Sox(benchmark::State& state) {
  std::string command = "sox -q -R -n -r 44100 -c 2 -e floating-point -b 32 -t raw /dev/null synth 60 whitenoise";
  for (int t = 0; t < 10; ++t)
    for (int hz : {120, 1000, 8000}) command += " equalizer " + std::to_string(hz) + " 1q 3";
  command += " 2>/dev/null";
  const int64_t soxBlocks = int64_t(60) * kRate / kBlock;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("sox failed");
      return;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s / double(soxBlocks));
  }
}

}  // namespace

BENCHMARK(Ours_RenderStep)
    ->ArgName("view")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(Peer_Sox)->Iterations(3)->UseManualTime()->Unit(benchmark::kMicrosecond);
KW_BENCHMARK_MAIN()
