// One frame of the layered windows' animations on a 400 x 300 picture: the style-1 transition
// (blurred zoom and fade) and the drag image's warp onto a turned quadrilateral (bilinear),
// beside pixman compositing the same picture through a projective transform with its bilinear
// filter: the zoom's scale, and the drag image's turn.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gui/base/DIB.h"
#include "gui/base/LayeredFormEx.h"

namespace {

constexpr int kPicW = 400, kPicH = 300;
constexpr double kTurn = 0.2;  // radians

void FillLayeredBenchPicture(kw::TDIB& d) {
  for (int y = 0; y < d.GetHeight(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(d.GetScanLine(y));
    for (int x = 0; x < d.GetWidth(); ++x)
      row[x] = 0xFF000000u | (uint32_t(x & 0xFF) << 16) | (uint32_t(y & 0xFF) << 8) | uint32_t((x ^ y) & 0xFF);
  }
}

// The turned picture's corners in a window that holds them, and that window's size.
kw::TQuad TurnedCorners(int& w, int& h) {
  const double c = std::cos(kTurn), s = std::sin(kTurn);
  kw::TQuad q;
  const double xs[4] = {0, kPicW, kPicW, 0}, ys[4] = {0, 0, kPicH, kPicH};
  double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
  for (int i = 0; i < 4; ++i) {
    const double dx = xs[i] - kPicW / 2.0, dy = ys[i] - kPicH / 2.0;
    q[size_t(i)] = {dx * c - dy * s, dx * s + dy * c};
    minX = std::min(minX, q[size_t(i)].X), maxX = std::max(maxX, q[size_t(i)].X);
    minY = std::min(minY, q[size_t(i)].Y), maxY = std::max(maxY, q[size_t(i)].Y);
  }
  for (auto& p : q) p = {p.X - minX, p.Y - minY};
  w = int(std::ceil(maxX - minX));
  h = int(std::ceil(maxY - minY));
  return q;
}

void BM_TransitionFrameStyle1(benchmark::State& state) {
  kw::TDIB source(kPicW, kPicH, 32), frame(kPicW, kPicH, 32);
  FillLayeredBenchPicture(source);
  const size_t bytes = size_t(source.Stride()) * kPicH;
  for (auto _ : state) {
    std::memcpy(frame.GetScanLine(0), source.GetScanLine(0), bytes);
    kw::DrawLayeredTransition(frame, 0.5, 1, 0, 0);
    benchmark::DoNotOptimize(frame.GetScanLine(0));
  }
}
BENCHMARK(BM_TransitionFrameStyle1)->Unit(benchmark::kMicrosecond);

void BM_DragImageWarp(benchmark::State& state) {
  kw::TDIB source(kPicW, kPicH, 32);
  FillLayeredBenchPicture(source);
  int w = 0, h = 0;
  const kw::TQuad target = TurnedCorners(w, h);
  const kw::TQuad corners{{{0, 0}, {double(kPicW), 0}, {double(kPicW), double(kPicH)}, {0, double(kPicH)}}};
  kw::TDIB window(w, h, 32);
  for (auto _ : state) {
    window.FillRect(window.GetBoundsRect(), 0, 256);
    source.WarpPerspectiveTo(window, source.GetBoundsRect(), window.GetBoundsRect(), corners, target,
                             kw::InterLinear);
    benchmark::DoNotOptimize(window.GetScanLine(0));
  }
}
BENCHMARK(BM_DragImageWarp)->Unit(benchmark::kMicrosecond);

// pixman: the picture through a transform (dest -> source) with the bilinear filter.
void PixmanBenchComposite(benchmark::State& state, const pixman_transform_t& t, int w, int h) {
  kw::TDIB source(kPicW, kPicH, 32);
  FillLayeredBenchPicture(source);
  std::vector<uint32_t> out(size_t(w) * size_t(h));
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kPicW, kPicH,
                                                 reinterpret_cast<uint32_t*>(source.GetScanLine(0)), source.Stride());
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, out.data(), w * 4);
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h);
    benchmark::DoNotOptimize(out.data());
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
}

void BM_PixmanZoom(benchmark::State& state) {
  const double t = kw::LayeredTransitionScale(0.5);
  pixman_transform_t m;
  pixman_transform_init_scale(&m, pixman_double_to_fixed(1 / t), pixman_double_to_fixed(1 / t));
  PixmanBenchComposite(state, m, kPicW, kPicH);
}
BENCHMARK(BM_PixmanZoom)->Unit(benchmark::kMicrosecond);

void BM_PixmanTurn(benchmark::State& state) {
  int w = 0, h = 0;
  const kw::TQuad q = TurnedCorners(w, h);
  const double c = std::cos(kTurn), s = std::sin(kTurn);
  // dest -> source: turn back about the window's corner 0.
  pixman_transform_t m;
  pixman_transform_init_identity(&m);
  m.matrix[0][0] = pixman_double_to_fixed(c);
  m.matrix[0][1] = pixman_double_to_fixed(s);
  m.matrix[0][2] = pixman_double_to_fixed(-(c * q[0].X + s * q[0].Y));
  m.matrix[1][0] = pixman_double_to_fixed(-s);
  m.matrix[1][1] = pixman_double_to_fixed(c);
  m.matrix[1][2] = pixman_double_to_fixed(-(-s * q[0].X + c * q[0].Y));
  PixmanBenchComposite(state, m, w, h);
}
BENCHMARK(BM_PixmanTurn)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
