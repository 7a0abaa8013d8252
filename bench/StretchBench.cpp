// Time-stretching and onset detection beside their peers, in times real time on the same 60 s
// stereo drum loop (written to a WAV file and read back):
// - TTimeStretcher.Stretch at factor 1.5 through Elastique.so, beside a direct loop over
//   Rubber Band's real-time stretcher with the same options (what the adapter costs), for the
//   finer engine (mode 1) and the faster one (mode 6);
// - TBeatDetector.Analyze with FindSlices beside aubio's onset detector (libaubio, "hfc",
//   1024-frame window, 256-frame hop) on the mono mix.
#include <aubio/aubio.h>
#include <benchmark/benchmark.h>
#include <rubberband/RubberBandStretcher.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/UnitInit.h"
#include "audio/DSP_BeatDetection.h"
#include "audio/DSP_Stretching.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"

namespace {

constexpr int32_t kRate = 44100, kSeconds = 60, kFrames = kRate * kSeconds;
constexpr double kFactor = 1.5;

kw::TWAVSample gLoop;

// Hits of decaying noise every eighth note at 120 BPM over a low tone, stereo float.
void MakeLoop() {
  kw::TWAVSample s(2, kw::kSampleFloat32, kFrames, true);
  uint32_t r = 1;
  for (int32_t at = 0; at < kFrames; at += kRate / 4) {
    const float gain = (at / (kRate / 4)) % 2 ? 0.3f : 0.7f;
    for (int32_t i = 0; i < kRate / 5 && at + i < kFrames; ++i) {
      r = r * 1664525u + 1013904223u;
      const float noise = float(int32_t(r >> 8) - (1 << 23)) / float(1 << 23);
      const float v = gain * noise * std::exp(-i / 1500.0f);
      s.SetValue(at + i, 0, v);
      s.SetValue(at + i, 1, 0.8f * v);
    }
  }
  for (int32_t i = 0; i < kFrames; ++i) {
    const float tone = 0.2f * std::sin(2 * 3.14159265f * 110 * i / kRate);
    s.SetValue(i, 0, s.GetValue(i, 0) + tone);
    s.SetValue(i, 1, s.GetValue(i, 1) + tone);
  }
  char dir[] = "/tmp/kwstretchbench.XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  const std::string file = std::string(dir) + "/loop.wav";
  if (!kw::SaveWAVToFile(s, file) || kw::LoadWAVFile(gLoop, file) != kw::kWAVOk) std::abort();
  gLoop.ConvertFormat(2, kw::kSampleFloat32, false, false);
  std::remove(file.c_str());
  std::remove(dir);
}

void RealTime(benchmark::State& state) {
  state.counters["x realtime"] = benchmark::Counter(double(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
}

void OurStretch(benchmark::State& state, int32_t mode) {
  kw::TTimeStretcher stretcher;
  if (stretcher.Init(256, 2, kRate, mode) != 0) {
    state.SkipWithError("Elastique.so could not be opened");
    return;
  }
  const int32_t outFrames = int32_t(kFrames * kFactor);
  std::vector<float> out(size_t(outFrames) * 2);
  for (auto _ : state) {
    stretcher.Stretch(gLoop.Data, out.data(), kFrames, outFrames, 1.0, 2, kw::kSampleFloat32);
    benchmark::DoNotOptimize(out.data());
  }
  RealTime(state);
}

// The same stream straight through Rubber Band: split input fed as the engine asks, all output
// taken, with the options the library gives the mode for a still pitch.
void DirectRubberBand(benchmark::State& state, bool finer) {
  using RB = RubberBand::RubberBandStretcher;
  const RB::Options options = RB::OptionProcessRealTime | RB::OptionThreadingNever |
                              (finer ? RB::OptionEngineFiner : RB::OptionEngineFaster | RB::OptionTransientsCrisp);
  std::vector<float> left(kFrames), right(kFrames), outLeft(8192), outRight(8192);
  const auto* frames = reinterpret_cast<const float*>(gLoop.Data);
  for (int32_t i = 0; i < kFrames; ++i) {
    left[size_t(i)] = frames[2 * i];
    right[size_t(i)] = frames[2 * i + 1];
  }
  for (auto _ : state) {
    RB stretcher(kRate, 2, options, kFactor, 1.0);
    stretcher.setMaxProcessSize(4096);
    size_t produced = 0;
    float* out[2] = {outLeft.data(), outRight.data()};
    for (int32_t pos = 0; pos < kFrames;) {
      const int32_t n = std::min<int32_t>({int32_t(std::max<size_t>(stretcher.getSamplesRequired(), 64)), 4096,
                                           kFrames - pos});
      const float* in[2] = {left.data() + pos, right.data() + pos};
      pos += n;
      stretcher.process(in, size_t(n), pos >= kFrames);
      for (int a; (a = stretcher.available()) > 0;) produced += stretcher.retrieve(out, std::min(a, 8192));
    }
    benchmark::DoNotOptimize(produced);
  }
  RealTime(state);
}

void OurOnsets(benchmark::State& state) {
  size_t slices = 0;
  for (auto _ : state) {
    kw::TBeatDetector detector;
    detector.Analyze(&gLoop);
    detector.FindSlices();
    slices = detector.Slices.size();
  }
  state.counters["onsets"] = double(slices);
  RealTime(state);
}

void AubioOnsets(benchmark::State& state) {
  const uint_t window = 1024, hop = 256;
  size_t onsets = 0;
  const auto* frames = reinterpret_cast<const float*>(gLoop.Data);
  for (auto _ : state) {
    aubio_onset_t* onset = new_aubio_onset("hfc", window, hop, kRate);
    fvec_t* in = new_fvec(hop);
    fvec_t* out = new_fvec(1);
    onsets = 0;
    for (int32_t pos = 0; pos + int32_t(hop) <= kFrames; pos += int32_t(hop)) {
      for (uint_t i = 0; i < hop; ++i) in->data[i] = 0.5f * (frames[2 * (pos + i)] + frames[2 * (pos + i) + 1]);
      aubio_onset_do(onset, in, out);
      onsets += out->data[0] != 0;
    }
    del_fvec(out);
    del_fvec(in);
    del_aubio_onset(onset);
  }
  state.counters["onsets"] = double(onsets);
  RealTime(state);
}

}  // namespace

int main(int argc, char** argv) {
  kw::InitializeProgramUnits();
  MakeLoop();
  benchmark::RegisterBenchmark("Stretch x1.5/TTimeStretcher mode 1 (finer)", OurStretch, 1)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(2);
  benchmark::RegisterBenchmark("Stretch x1.5/Rubber Band finer, direct", DirectRubberBand, true)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(2);
  benchmark::RegisterBenchmark("Stretch x1.5/TTimeStretcher mode 6 (faster)", OurStretch, 6)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(2);
  benchmark::RegisterBenchmark("Stretch x1.5/Rubber Band faster, direct", DirectRubberBand, false)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(2);
  benchmark::RegisterBenchmark("Onsets/TBeatDetector Analyze+FindSlices", OurOnsets)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5);
  benchmark::RegisterBenchmark("Onsets/aubio hfc", AubioOnsets)->Unit(benchmark::kMillisecond)->Iterations(5);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
