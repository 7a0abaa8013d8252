// Converting one 256-frame stereo output block into the device formats: the stream device's
// 16-bit with clip flags, and the multi-channel driver's Int24LSB, Int32LSB and split float,
// beside libsamplerate's float-to-integer conversions of the same interleaved block.
#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <cmath>
#include <vector>

#include "engine/ASIOConvert.h"
#include "engine/DSOutput.h"
#include "platform/MultiChannelDriver.h"

namespace {

// Each benchmark converts one sine block over and over and reports its speed in stereo frames, so
// the rows compare directly. The stream path clips its input and needs a fresh copy each round,
// the driver path gets a block clipped once beforehand, and the libsamplerate peers read the block
// as it is.
constexpr int kFrames = 256;

// The index runs over interleaved samples, so left and right are neighbouring points of one sine.
// The factor 1.1 pushes the peaks past full scale: i = 31 gives about 1.0998.
std::vector<float> Block() {
  std::vector<float> v(2 * kFrames);
  for (int i = 0; i < 2 * kFrames; ++i) v[static_cast<size_t>(i)] = static_cast<float>(1.1 * std::sin(i * 0.05));
  return v;
}

void BM_Ours_Stream16WithClipFlags(benchmark::State& state) {
  const std::vector<float> source = Block();
  std::vector<float> master(source.size());
  std::vector<int16_t> out(source.size());
  for (auto _ : state) {
    // The copy is timed too; without it, rounds after the first would find nothing left to clip.
    master = source;  // the conversion clips in place
    benchmark::DoNotOptimize(kw::ConvertStreamBlock(master.data(), out.data(), kFrames, false));
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_Ours_Driver(benchmark::State& state, int32_t type) {
  std::vector<float> source = Block();
  kw::ClipInterleaved(source.data(), kFrames);
  // Eight bytes a frame for each channel leaves room beyond the 3 or 4 that the registered formats
  // take.
  std::vector<uint8_t> left(kFrames * 8), right(kFrames * 8);
  for (auto _ : state) {
    kw::WriteSampleType(source.data(), left.data(), right.data(), kFrames, type);
    benchmark::DoNotOptimize(left.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_Peer_SrcFloatToShort(benchmark::State& state) {
  const std::vector<float> source = Block();
  std::vector<short> out(source.size());
  for (auto _ : state) {
    // The length counts samples, not frames: 512 for 256 stereo frames.
    src_float_to_short_array(source.data(), out.data(), 2 * kFrames);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_Peer_SrcFloatToInt(benchmark::State& state) {
  const std::vector<float> source = Block();
  std::vector<int> out(source.size());
  for (auto _ : state) {
    src_float_to_int_array(source.data(), out.data(), 2 * kFrames);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

BENCHMARK(BM_Ours_Stream16WithClipFlags);
BENCHMARK_CAPTURE(BM_Ours_Driver, Int24LSB, kw::stInt24LSB);
BENCHMARK_CAPTURE(BM_Ours_Driver, Int32LSB, kw::stInt32LSB);
BENCHMARK_CAPTURE(BM_Ours_Driver, SplitFloat, kw::stFloat32LSB);
BENCHMARK(BM_Peer_SrcFloatToShort);
BENCHMARK(BM_Peer_SrcFloatToInt);

}  // namespace

BENCHMARK_MAIN();
