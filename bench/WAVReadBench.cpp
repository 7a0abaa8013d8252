// Reading a 100 MB 24-bit stereo WAV file: into a sample (float frames) by our reader, and
// into floats by libsndfile, on the same file in the same run.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/DSP_IPP.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "app/UnitInit.h"
#include "platform/TempFolder.h"

namespace {

constexpr int64_t kFileBytes = 100 * 1000 * 1000;
constexpr int kChannels = 2;
// Three bytes a sample, six a frame: 16,666,666 frames, the division dropping the last 4 bytes.
constexpr int64_t kFrames = kFileBytes / (3 * kChannels);

// Made once per run in the run's private temporary folder.
const std::string& TestFile() {
  // Written on the first call, which each benchmark makes before its timed loop. A failed open is
  // remembered as an empty name, and both benchmarks then skip.
  static const std::string name = [] {
    kw::InitializeProgramUnits();
    std::string file = kw::RunTempFolder() + "bench-24bit.wav";
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = kChannels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!f) return std::string();
    std::vector<float> block(65536 * kChannels);
    for (int64_t done = 0; done < kFrames;) {
      // 254 full blocks, then a last one of 20,522 frames. The sine's phase comes from the
      // position in the whole file, so it runs on across blocks.
      int64_t n = std::min<int64_t>(65536, kFrames - done);
      for (int64_t i = 0; i < n * kChannels; ++i)
        block[i] = 0.8f * std::sin(static_cast<float>(done * kChannels + i) * 0.001f);
      // Counts frames, not samples; libsndfile turns the floats into 24-bit integers as it writes.
      sf_writef_float(f, block.data(), n);
      done += n;
    }
    sf_close(f);
    return file;
  }();
  return name;
}

void BM_Ours_LoadWAVFile(benchmark::State& state) {
  const std::string& file = TestFile();
  if (file.empty()) return state.SkipWithError("cannot write the test file");
  for (auto _ : state) {
    // Built inside the loop, so allocating and freeing the sample's memory is timed, as the vector
    // is on libsndfile's side.
    kw::TWAVSample sample;
    int result = kw::LoadWAVFile(sample, file);
    // A short or failed load would look fast, so it ends the benchmark with an error instead of a
    // figure.
    if (result != 0 || sample.Length != kFrames) return state.SkipWithError("load failed");
    benchmark::DoNotOptimize(sample.Data);
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
  // Tells which code path the figure belongs to, since the result depends on whether the module
  // was loaded.
  state.SetLabel(kw::IPPModule() ? "vector library" : "plain loops (no dsp_ipp.so beside the program)");
}

void BM_Libsndfile_ReadFloat(benchmark::State& state) {
  const std::string& file = TestFile();
  if (file.empty()) return state.SkipWithError("cannot write the test file");
  for (auto _ : state) {
    SF_INFO info{};
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    if (!f) return state.SkipWithError("sf_open failed");
    // Sized from the header just read, in samples: frames times channels. The vector's zero fill
    // is part of the measured time.
    std::vector<float> frames(static_cast<size_t>(info.frames) * info.channels);
    sf_count_t n = sf_readf_float(f, frames.data(), info.frames);
    sf_close(f);
    if (n != kFrames) return state.SkipWithError("short read");
    benchmark::DoNotOptimize(frames.data());
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}

BENCHMARK(BM_Ours_LoadWAVFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Libsndfile_ReadFloat)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The file is deleted before its folder is removed; an empty name means there is none to delete.
  if (!TestFile().empty()) std::remove(TestFile().c_str());
  kw::RemoveRunTempFolder();
  return 0;
}
