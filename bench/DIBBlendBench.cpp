// Blending a 1920x1080 32-bit bitmap onto another at opacity 128: the bitmap's DrawAlpha
// beside a plain scalar loop of the same arithmetic, in megapixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "app/UnitInit.h"
#include "BenchMain.h"
#include "gui/base/DIB.h"

namespace {

// Times the bitmap's own blend and a byte-by-byte loop over equal pictures: both runs fill source
// and destination from the same two seeds, blend once per iteration and report through one rate
// counter. The destination is not refilled between iterations, so each blend lands on the result
// of the last.
constexpr int kWidth = 1920, kHeight = 1080, kOpacity = 128;

void FillRandom(kw::TDIB& dib, unsigned seed) {
  std::mt19937 rnd(seed);
  for (int y = 0; y < dib.GetHeight(); ++y) {
    uint8_t* p = dib.GetScanLine(y);
    for (int x = 0; x < dib.GetWidth(); ++x, p += 4) {
      const uint8_t a = uint8_t(rnd());
      // Scaling by alpha keeps each colour at or below it: 200 at alpha 128 gives 200 * 128 / 255
      // = 100.
      for (int c = 0; c < 3; ++c) p[c] = uint8_t((rnd() & 0xFF) * a / 255);  // premultiplied
      p[3] = a;
    }
  }
}

void SetRate(benchmark::State& state) {
  state.counters["MP/s"] =
      benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_DrawAlpha(benchmark::State& state) {
  kw::TDIB src(kWidth, kHeight, 32), dst(kWidth, kHeight, 32);
  FillRandom(src, 1);
  FillRandom(dst, 2);
  for (auto _ : state) {
    src.DrawAlpha(dst, 0, 0, src.GetBoundsRect(), kOpacity);
    benchmark::DoNotOptimize(dst.GetPixels());
    benchmark::ClobberMemory();
  }
  SetRate(state);
}

// The peer: the premultiplied "over" written byte by byte, kept scalar.
__attribute__((noinline, optimize("no-tree-vectorize"))) void ScalarOver(const uint8_t* s, uint8_t* d, size_t pixels,
                                                                         int o) {
  for (size_t i = 0; i < pixels; ++i, s += 4, d += 4) {
    // Opaque source at opacity 128: (255 * 128) >> 8 = 127, so inv is 128.
    const int inv = 255 - ((s[3] * o) >> 8);
    for (int c = 0; c < 4; ++c) {
      // The + 1 lets a fully transparent pixel leave the destination as it was: with inv 255, 100
      // gives (101 * 255) >> 8 = 100, where 100 * 255 would give 99.
      const int v = ((s[c] * o) >> 8) + (((d[c] + 1) * inv) >> 8);
      d[c] = uint8_t(v > 255 ? 255 : v);
    }
  }
}

void BM_ScalarLoop(benchmark::State& state) {
  kw::TDIB src(kWidth, kHeight, 32), dst(kWidth, kHeight, 32);
  FillRandom(src, 1);
  FillRandom(dst, 2);
  for (auto _ : state) {
    // One run over all pixels, so rows must follow each other without padding.
    ScalarOver(src.GetPixels(), dst.GetPixels(), size_t(kWidth) * kHeight, kOpacity);
    benchmark::DoNotOptimize(dst.GetPixels());
    benchmark::ClobberMemory();
  }
  SetRate(state);
}

BENCHMARK(BM_DrawAlpha)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScalarLoop)->Unit(benchmark::kMillisecond);

}  // namespace

KW_BENCHMARK_MAIN_WITH_UNITS()
