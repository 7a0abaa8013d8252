// Drawing a 10-minute stereo file made by sox as peak columns into 1920 columns of a
// 1920 x 512 bitmap, reading every frame and through the sample's peak cache; the same file
// as a 1920 x 512 spectrogram on the calling thread and on the GUI thread bank, beside sox's
// own spectrogram of it at 1920 x 513.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "BenchMain.h"
#include "BenchSoxFile.h"
#include "audio/SmpLoader.h"
#include "audio/WAVSample.h"
#include "core/VorirArevUdaruLibrary.h"
#include "gui/base/DIBmp.h"
#include "gui/controls/WAVScope.h"
#include "platform/TempFolder.h"

namespace {

using kwbench::TenMinutes;
using kwbench::TenMinutesFile;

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

void BM_Spectrogram(benchmark::State& state) {
  kw::TWAVSample* sample = TenMinutes();
  if (!sample) {
    state.SkipWithError("sox could not make the file");
    return;
  }
  kw::LoadVorirArevUdaru();
  kw::THQWAVScope scope(nullptr);
  scope.Sample = sample;
  scope.SpectrumView = 1;
  scope.SetThreading(static_cast<uint8_t>(state.range(0)));
  if (state.range(0) && !scope.ThreadBank) {
    state.SkipWithError("no GUI thread bank");
    return;
  }
  scope.SetFFTSize(512, 0);  // 513 bins, as sox's 513 rows
  kw::TDIBmp dib(1920, 512, 32);
  for (auto _ : state) {
    dib.FillRect({0, 0, 1920, 512}, 0xFF000000u, 256);
    scope.PaintToDIB(dib, {0, 0, 1920, 512}, 0xFFFFFFFFu);
  }
  scope.Sample = nullptr;
}
// 0: every column on the calling thread; 1: on the GUI thread bank.
BENCHMARK(BM_Spectrogram)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// sox's spectrogram effect on the same file, 1920 x 513, written to a PNG file.
void BM_SoxSpectrogram(benchmark::State& state) {
  if (!TenMinutes()) {
    state.SkipWithError("sox could not make the file");
    return;
  }
  const std::string command = "sox '" + TenMinutesFile() + "' -n spectrogram -x 1920 -y 513 -o '" +
                              kw::RunTempFolder() + "sox-spectrogram.png' 2>/dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("sox's spectrogram failed");
      return;
    }
}
BENCHMARK(BM_SoxSpectrogram)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

KW_BENCHMARK_MAIN_WITH_UNITS()
