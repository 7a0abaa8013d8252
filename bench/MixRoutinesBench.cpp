// The mixing routines on a 512-frame block: the plain forms (one frame at a time, ramps
// accumulated per frame) beside the vector forms chosen at load, and the 16-bit conversions
// beside libsamplerate's converters on the same input.
#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <random>
#include <vector>

#include "audio/MixRoutines.h"
#include "core/SysTools.h"

namespace {

// Counts stereo frames, so each buffer holds 1024 samples; routines that count single samples are
// passed 2 * kFrames to cover the same memory.
constexpr int kFrames = 512;

// The constant seed and the fixed fill order give every benchmark in a run the same starting data,
// so the plain and vector forms work on equal input.
struct Buffers {
  std::vector<float> Src, Dst;
  std::vector<short> Ints;
  Buffers() : Src(2 * kFrames), Dst(2 * kFrames), Ints(2 * kFrames) {
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> d(-1, 1);
    for (float& x : Src) x = d(gen);
    for (float& x : Dst) x = d(gen);
    // Scaling by 32000 keeps the cast inside the 16-bit range; a draw of 0.5 becomes 16000.
    for (short& x : Ints) x = short(d(gen) * 32000);
  }
};

// Both tables are built on the first call and then kept, so the returned reference stays valid;
// later calls inside the timed loop only pick one.
const kw::TMixRoutines& Set(bool vector) {
  static const kw::TMixRoutines plain = kw::MixRoutinesFor(0);
  static const kw::TMixRoutines vec = kw::MixRoutinesFor((1u << kw::cfSSE) | (1u << kw::cfSSE2));
  return vector ? vec : plain;
}

// Buffers are filled before timing starts and not refilled between iterations: what a body leaves
// in Dst is still there for the next one.
template <class F>
void Run(benchmark::State& state, F body) {
  Buffers b;
  for (auto _ : state) {
    body(b);
    benchmark::DoNotOptimize(b.Dst.data());
    benchmark::ClobberMemory();
  }
  // Items are frames, so bodies that walk 1024 single samples also count as 512.
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void AddStereo(benchmark::State& s) {
  Run(s, [&](Buffers& b) { Set(s.range(0)).AddStereo(b.Src.data(), b.Dst.data(), kFrames, 0.5f, 0.25f); });
}
void AddStereoRamp(benchmark::State& s) {
  Run(s, [&](Buffers& b) {
    Set(s.range(0)).AddStereoRamp(b.Src.data(), b.Dst.data(), kFrames, 0.5f, 0.25f, 1e-4f, -1e-4f);
  });
}
void ScaleStereoRamp(benchmark::State& s) {
  Run(s, [&](Buffers& b) { Set(s.range(0)).ScaleStereoRamp(b.Src.data(), b.Dst.data(), kFrames, 0.5f, 1e-4f); });
}
void ScaleStereoRampInPlace(benchmark::State& s) {
  // Source and destination are the same block, so each pass works on the last one's output. A gain
  // of 1 with no step keeps the levels; 0.5 would halve them every pass, down to denormals.
  Run(s, [&](Buffers& b) { Set(s.range(0)).ScaleStereoRamp(b.Dst.data(), b.Dst.data(), kFrames, 1.0f, 0.0f); });
}
void ScaleMonoRamp(benchmark::State& s) {
  // With twice the count, the ramp takes twice as many steps as in the stereo case, from 0.5 to
  // about 0.6 instead of 0.55.
  Run(s, [&](Buffers& b) { Set(s.range(0)).ScaleMonoRamp(b.Src.data(), b.Dst.data(), 2 * kFrames, 0.5f, 1e-4f); });
}
void MatrixCopyRamp(benchmark::State& s) {
  const kw::TStereoMatrix m = {0.9f, 0.8f, 0.1f, 0.2f, 1e-5f, 1e-5f, -1e-5f, 1e-5f};
  Run(s, [&](Buffers& b) { benchmark::DoNotOptimize(Set(s.range(0)).MatrixCopy(b.Src.data(), b.Dst.data(), kFrames, m)); });
}
void MatrixAddRamp(benchmark::State& s) {
  const kw::TStereoMatrix m = {0.9f, 0.8f, 0.1f, 0.2f, 1e-5f, 1e-5f, -1e-5f, 1e-5f};
  Run(s, [&](Buffers& b) { benchmark::DoNotOptimize(Set(s.range(0)).MatrixAdd(b.Src.data(), b.Dst.data(), kFrames, m)); });
}
void MatrixCopyFixed(benchmark::State& s) {
  // Same gains as the ramped cases with the four steps at zero, which shows what the ramp costs.
  const kw::TStereoMatrix m = {0.9f, 0.8f, 0.1f, 0.2f, 0, 0, 0, 0};
  Run(s, [&](Buffers& b) { benchmark::DoNotOptimize(Set(s.range(0)).MatrixCopy(b.Src.data(), b.Dst.data(), kFrames, m)); });
}
void ClipStereo(benchmark::State& s) {
  Run(s, [&](Buffers& b) { Set(s.range(0)).ClipStereo(b.Dst.data(), kFrames, kw::FloatBits(0.5f)); });
}

// Arg 0: the plain form, 1: the vector form.
BENCHMARK(AddStereo)->Arg(0)->Arg(1);
BENCHMARK(AddStereoRamp)->Arg(0)->Arg(1);
BENCHMARK(ScaleStereoRamp)->Arg(0)->Arg(1);
BENCHMARK(ScaleStereoRampInPlace)->Arg(0)->Arg(1);
BENCHMARK(ScaleMonoRamp)->Arg(0)->Arg(1);
BENCHMARK(MatrixCopyRamp)->Arg(0)->Arg(1);
BENCHMARK(MatrixAddRamp)->Arg(0)->Arg(1);
BENCHMARK(MatrixCopyFixed)->Arg(0)->Arg(1);
BENCHMARK(ClipStereo)->Arg(0)->Arg(1);

// 16-bit conversions, ours beside libsamplerate's.
void ToInt16_Ours(benchmark::State& s) {
  Run(s, [&](Buffers& b) { kw::StereoToInt16(b.Src.data(), b.Ints.data(), kFrames, 32767.0f); });
}
void ToInt16_Libsamplerate(benchmark::State& s) {
  // Takes a count of samples where StereoToInt16 takes frames; both convert 1024 values.
  Run(s, [&](Buffers& b) { src_float_to_short_array(b.Src.data(), b.Ints.data(), 2 * kFrames); });
}
void FromInt16_Ours(benchmark::State& s) {
  // The factor maps -32768 to -1 and 32000 to about 0.977.
  Run(s, [&](Buffers& b) { kw::Int16ToMono(b.Ints.data(), b.Dst.data(), 2 * kFrames, 1.0f / 32768); });
}
void FromInt16_Libsamplerate(benchmark::State& s) {
  Run(s, [&](Buffers& b) { src_short_to_float_array(b.Ints.data(), b.Dst.data(), 2 * kFrames); });
}
// Registered without an Arg, so these four bodies must not read range(0).
BENCHMARK(ToInt16_Ours);
BENCHMARK(ToInt16_Libsamplerate);
BENCHMARK(FromInt16_Ours);
BENCHMARK(FromInt16_Libsamplerate);

}  // namespace

// Defines main, so it has to stay outside the unnamed namespace.
BENCHMARK_MAIN();
