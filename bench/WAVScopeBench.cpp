// Drawing a 10-minute stereo file made by sox as peak columns into 1920 columns of a
// 1920 x 512 bitmap, reading every frame and through the sample's peak cache.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "BenchMain.h"
#include "audio/SmpLoader.h"
#include "audio/WAVSample.h"
#include "gui/base/DIBmp.h"
#include "gui/controls/WAVScope.h"
#include "platform/TempFolder.h"

namespace {

// Made once per run by sox in the run's private temporary folder; nullptr when sox fails.
kw::TWAVSample* TenMinutes() {
  static std::unique_ptr<kw::TWAVSample> sample = [] {
    const std::string file = kw::RunTempFolder() + "scope.wav";
    const std::string command = "sox -n -r 44100 -b 16 -c 2 '" + file +
                                "' synth 600 sine 220 sine 1330 vol 0.5 2>/dev/null";
    auto s = std::make_unique<kw::TWAVSample>();
    if (std::system(command.c_str()) != 0 || kw::LoadSampleFile(*s, file) != 0) s.reset();
    return s;
  }();
  return sample.get();
}

void BM_Peaks(benchmark::State& state) {
  kw::TWAVSample* sample = TenMinutes();
  if (!sample) {
    state.SkipWithError("sox could not make the file");
    return;
  }
  kw::THQWAVScope scope(nullptr);
  scope.Sample = sample;
  scope.MipBlock = static_cast<int32_t>(state.range(0));
  kw::TDIBmp dib(1920, 512, 32);
  for (auto _ : state) {
    dib.FillRect({0, 0, 1920, 512}, 0xFF000000u, 256);
    scope.PaintToDIB(dib, {0, 0, 1920, 512}, 0xFFFFFFFFu);
  }
  scope.Sample = nullptr;
}
// MipBlock 0 reads every frame; -96 reads the peak cache (built in the first iteration).
BENCHMARK(BM_Peaks)->Arg(0)->Arg(-96)->Unit(benchmark::kMillisecond);

}  // namespace

KW_BENCHMARK_MAIN_WITH_UNITS()
