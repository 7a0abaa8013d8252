// Loading 10-minute stereo files by type: LoadSampleFile on MP3, Ogg Vorbis, AIFF and WavPack
// files, beside libsndfile reading the first three and libwavpack's own unpack loop, all on
// the same files in the same run; "x_realtime" is the audio's length over the time taken.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <wavpack/wavpack.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/UnitInit.h"
#include "audio/SmpLoader.h"
#include "audio/SmpLoader_MP3.h"
#include "audio/SmpLoader_Ogg.h"
#include "audio/SmpLoader_WavPack.h"
#include "audio/WAVSample.h"
#include "platform/TempFolder.h"

namespace {

// Also serves as the length tolerance in Report, where it stands for one second of frames.
constexpr int kRate = 44100;
constexpr double kSeconds = 600;
// 26,460,000 frames, or 52,920,000 values in stereo, which still fits the 32-bit indices used
// below.
constexpr int32_t kFrames = static_cast<int32_t>(kRate * kSeconds);

// Made stays false unless all four files were written; the benchmarks test it before their loops.
struct TFiles {
  std::string MP3, Ogg, AIFF, WavPack;
  bool Made = false;
};

// Made once per run in the run's private temporary folder: a sum of slowly moving tones, so
// that the codecs have music-like work.
const TFiles& Files() {
  // A static initialiser runs once, on the first call. The benchmarks call Files before their
  // timed loops, so making the files is not measured.
  static const TFiles files = [] {
    // Done here and not in main, so a benchmark must call Files before it uses the loaders.
    kw::InitializeProgramUnits();
    TFiles f;
    const std::string folder = kw::RunTempFolder();
    f.MP3 = folder + "bench.mp3";
    f.Ogg = folder + "bench.ogg";
    f.AIFF = folder + "bench.aiff";
    f.WavPack = folder + "bench.wv";
    kw::TWAVSample s(2, kw::kSampleInt16, kFrames, true);
    s.SetSampleRate(0, kRate);
    // Samples are interleaved: frame i has its left value at 2 * i and its right at 2 * i + 1.
    auto* v = reinterpret_cast<int16_t*>(s.Data);
    for (int32_t i = 0; i < kFrames; ++i) {
      const double t = static_cast<double>(i) / kRate;
      // The peaks add up to at most 0.5, and to 0.45 on the right, so the scaled values stay
      // within 16 bits.
      const double a = 0.3 * std::sin(2 * M_PI * (220 + 40 * std::sin(t * 0.5)) * t) + 0.2 * std::sin(2 * M_PI * 1330 * t);
      v[2 * i] = static_cast<int16_t>(a * 32767);
      v[2 * i + 1] = static_cast<int16_t>((a * 0.7 + 0.1 * std::sin(2 * M_PI * 3100 * t)) * 32767);
    }
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    SNDFILE* aiff = sf_open(f.AIFF.c_str(), SFM_WRITE, &info);
    if (!aiff) return f;
    sf_writef_short(aiff, v, kFrames);
    sf_close(aiff);
    // The chain stops at the first failure. Success is 0 from the MP3 and Ogg writers but true
    // from the WavPack one.
    f.Made = kw::SaveMP3File(s, f.MP3, 192, 0, nullptr) == 0 && kw::SaveOggFile(&s, f.Ogg, 5) == 0 &&
             kw::SaveWavPackFile(s, f.WavPack, 0);
    return f;
  }();
  return files;
}

// Codecs may pad or trim the ends, so a length within 44,100 frames of the expected one passes.
// The figure is 600 s times the iterations over the time: two passes in 4 s give 300.
void Report(benchmark::State& state, int64_t frames, int64_t expected) {
  if (std::llabs(frames - expected) > kRate) state.SkipWithError("wrong length");
  state.counters["x_realtime"] = benchmark::Counter(kSeconds * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

// The member pointer picks the file, so one body serves the four formats. The sample is built and
// destroyed inside the loop, so its memory is part of the time.
void Ours(benchmark::State& state, const std::string TFiles::*file) {
  const TFiles& f = Files();
  if (!f.Made) return state.SkipWithError("cannot make the files");
  int32_t length = 0;
  for (auto _ : state) {
    kw::TWAVSample sample;
    if (kw::LoadSampleFile(sample, f.*file) != 0) return state.SkipWithError("load failed");
    length = sample.Length;
    benchmark::DoNotOptimize(sample.Data);
  }
  Report(state, length, kFrames);
}

// libsndfile reads the whole file into the values our loader makes (16-bit, or floats for Ogg).
void Libsndfile(benchmark::State& state, const std::string TFiles::*file, bool floats) {
  const TFiles& f = Files();
  if (!f.Made) return state.SkipWithError("cannot make the files");
  int64_t length = 0;
  for (auto _ : state) {
    // Zeroed each pass, because libsndfile wants the format field clear when it opens a file for
    // reading.
    SF_INFO info{};
    SNDFILE* in = sf_open((f.*file).c_str(), SFM_READ, &info);
    if (!in) return state.SkipWithError("libsndfile cannot open the file");
    // If the header gives no length, there is room for the expected audio and one second more.
    const int64_t frames = info.frames > 0 ? info.frames : kFrames + kRate;
    // Only the vector of the chosen type gets a size; the other stays empty.
    std::vector<float> asFloat(floats ? static_cast<size_t>(frames) * info.channels : 0);
    std::vector<short> asShort(floats ? 0 : static_cast<size_t>(frames) * info.channels);
    // These calls count frames, not single values, so the length compares directly with kFrames.
    length = floats ? sf_readf_float(in, asFloat.data(), frames) : sf_readf_short(in, asShort.data(), frames);
    sf_close(in);
    benchmark::DoNotOptimize(asFloat.data());
    benchmark::DoNotOptimize(asShort.data());
  }
  Report(state, length, kFrames);
}

void BM_Ours_MP3(benchmark::State& state) { Ours(state, &TFiles::MP3); }
void BM_Libsndfile_MP3(benchmark::State& state) { Libsndfile(state, &TFiles::MP3, false); }
void BM_Ours_Ogg(benchmark::State& state) { Ours(state, &TFiles::Ogg); }
void BM_Libsndfile_Ogg(benchmark::State& state) { Libsndfile(state, &TFiles::Ogg, true); }
void BM_Ours_AIFF(benchmark::State& state) { Ours(state, &TFiles::AIFF); }
void BM_Libsndfile_AIFF(benchmark::State& state) { Libsndfile(state, &TFiles::AIFF, false); }
void BM_Ours_WavPack(benchmark::State& state) { Ours(state, &TFiles::WavPack); }

// libwavpack's own loop: unpack the file block by block into 32-bit values.
void BM_Libwavpack_Unpack(benchmark::State& state) {
  const TFiles& f = Files();
  if (!f.Made) return state.SkipWithError("cannot make the files");
  int64_t length = 0;
  for (auto _ : state) {
    char error[80];
    WavpackContext* c = WavpackOpenFileInput(f.WavPack.c_str(), error, 0, 0);
    if (!c) return state.SkipWithError(error);
    const int channels = WavpackGetNumChannels(c);
    std::vector<int32_t> values(static_cast<size_t>(WavpackGetNumSamples(c)) * channels);
    std::vector<int32_t> block(static_cast<size_t>(65536) * channels);
    length = 0;
    // n counts samples per channel, and 0 ends the loop. The file takes about 404 blocks: 403 full
    // ones and a last one of 48,992.
    for (uint32_t n; (n = WavpackUnpackSamples(c, block.data(), 65536)) > 0; length += n) {
      // The first size came from the header; this grows the vector should more samples arrive than
      // it promised.
      if (static_cast<size_t>(length + n) * channels > values.size()) values.resize(static_cast<size_t>(length + n) * channels);
      // Both n and length are per channel, hence the factor on each: in stereo the second block
      // starts at value 131,072.
      std::copy(block.begin(), block.begin() + static_cast<long>(n) * channels, values.begin() + length * channels);
    }
    WavpackCloseFile(c);
    benchmark::DoNotOptimize(values.data());
  }
  Report(state, length, kFrames);
}

// Each pass decodes ten minutes of audio, so the counts are fixed and small, and no trial runs are
// made to find them.
BENCHMARK(BM_Ours_MP3)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Libsndfile_MP3)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Ours_Ogg)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Libsndfile_Ogg)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Ours_AIFF)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Libsndfile_AIFF)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ours_WavPack)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Libwavpack_Unpack)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Comes last, since the benchmarks read their files from this folder.
  kw::RemoveRunTempFolder();
  return 0;
}
