// Region union and subtraction, ours beside pixman's 32-bit regions, on the same rectangles
// in the same run: two regions of scattered rectangles (what invalidation builds up) combined
// whole, and a region grown one small rectangle at a time.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <random>
#include <vector>

#include "platform/WinRegion.h"

namespace {

// Left and top fall in 0 to span inclusive and each side is 4 to maxSize long, so no rectangle is
// empty and edges reach at most span + maxSize, 1120 for 1000 and 120. The same seed gives both
// libraries identical rectangles.
std::vector<kw::TRect> Scattered(uint32_t seed, int count, int span, int maxSize) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pos(0, span), size(4, maxSize);
  std::vector<kw::TRect> out;
  for (int i = 0; i < count; ++i) {
    const int x = pos(rng), y = pos(rng);
    // A braced list is evaluated left to right, so the width is always drawn before the height.
    out.push_back({x, y, x + size(rng), y + size(rng)});
  }
  return out;
}

kw::TRegion OursOf(const std::vector<kw::TRect>& rects) {
  kw::TRegion r;
  for (const kw::TRect& q : rects) r.UnionRect(q);
  return r;
}

// Initialises r itself, so the caller passes a raw struct and must release it with
// pixman_region32_fini. The union takes a corner with width and height rather than four edges.
void PixmanOf(pixman_region32_t* r, const std::vector<kw::TRect>& rects) {
  pixman_region32_init(r);
  for (const kw::TRect& q : rects) pixman_region32_union_rect(r, r, q.Left, q.Top, q.Width(), q.Height());
}

void BM_Ours_Union(benchmark::State& state) {
  const kw::TRegion a = OursOf(Scattered(1, int(state.range(0)), 1000, 120));
  const kw::TRegion b = OursOf(Scattered(2, int(state.range(0)), 1000, 120));
  // The result lives outside the loop, so every pass writes into the same object, as in the pixman
  // case.
  kw::TRegion u;
  for (auto _ : state) {
    u.Union(a, b);
    benchmark::DoNotOptimize(u.Rectangles().data());
  }
}

void BM_Pixman_Union(benchmark::State& state) {
  pixman_region32_t a, b, u;
  PixmanOf(&a, Scattered(1, int(state.range(0)), 1000, 120));
  PixmanOf(&b, Scattered(2, int(state.range(0)), 1000, 120));
  // The destination must be a valid region before the first union, because pixman may reuse or
  // free the storage it already holds.
  pixman_region32_init(&u);
  for (auto _ : state) {
    pixman_region32_union(&u, &a, &b);
    benchmark::DoNotOptimize(pixman_region32_n_rects(&u));
  }
  pixman_region32_fini(&a);
  pixman_region32_fini(&b);
  pixman_region32_fini(&u);
}

// Uses the same seeds as the union, so both operations work on the same pair of regions.
void BM_Ours_Subtract(benchmark::State& state) {
  const kw::TRegion a = OursOf(Scattered(1, int(state.range(0)), 1000, 120));
  const kw::TRegion b = OursOf(Scattered(2, int(state.range(0)), 1000, 120));
  kw::TRegion d;
  for (auto _ : state) {
    d.Subtract(a, b);
    benchmark::DoNotOptimize(d.Rectangles().data());
  }
}

void BM_Pixman_Subtract(benchmark::State& state) {
  pixman_region32_t a, b, d;
  PixmanOf(&a, Scattered(1, int(state.range(0)), 1000, 120));
  PixmanOf(&b, Scattered(2, int(state.range(0)), 1000, 120));
  pixman_region32_init(&d);
  for (auto _ : state) {
    pixman_region32_subtract(&d, &a, &b);
    benchmark::DoNotOptimize(pixman_region32_n_rects(&d));
  }
  pixman_region32_fini(&a);
  pixman_region32_fini(&b);
  pixman_region32_fini(&d);
}

// Invalidation: small rectangles added one by one, as a window's update region grows.
void BM_Ours_GrowByRects(benchmark::State& state) {
  // Sides average 17, so 100 rectangles cover at most about 29000 of 2.25 million units. Most land
  // apart, and the region keeps gaining separate pieces.
  const auto rects = Scattered(3, int(state.range(0)), 1500, 30);
  for (auto _ : state) {
    kw::TRegion r;
    for (const kw::TRect& q : rects) r.UnionRect(q);
    benchmark::DoNotOptimize(r.Rectangles().data());
  }
}

void BM_Pixman_GrowByRects(benchmark::State& state) {
  const auto rects = Scattered(3, int(state.range(0)), 1500, 30);
  for (auto _ : state) {
    // Init and fini stay inside the loop to match the construction and destruction of the region
    // in our case. Without the fini, each pass would leak its rectangles.
    pixman_region32_t r;
    pixman_region32_init(&r);
    for (const kw::TRect& q : rects) pixman_region32_union_rect(&r, &r, q.Left, q.Top, q.Width(), q.Height());
    benchmark::DoNotOptimize(pixman_region32_n_rects(&r));
    pixman_region32_fini(&r);
  }
}

}  // namespace

// The argument is the rectangle count per region. With sides averaging 62, 16 rectangles add up to
// about 6% of the 1000 by 1000 field and 200 to about 77%, so the pair covers sparse and heavily
// overlapping input.
BENCHMARK(BM_Ours_Union)->Arg(16)->Arg(200);
BENCHMARK(BM_Pixman_Union)->Arg(16)->Arg(200);
BENCHMARK(BM_Ours_Subtract)->Arg(16)->Arg(200);
BENCHMARK(BM_Pixman_Subtract)->Arg(16)->Arg(200);
BENCHMARK(BM_Ours_GrowByRects)->Arg(100);
BENCHMARK(BM_Pixman_GrowByRects)->Arg(100);
BENCHMARK_MAIN();
