// One frame of the picker pop-up at 1920x1080 with 500 database tiles (one of them pulsing
// under the pointer): the background, the tiles and the hover frame, then the same with the
// radius-59 focus blur over the tiles' union; beside cairo compositing the same tile bitmaps
// over the same background and pixman's separable convolution (a 59-wide box) blurring the
// same area, in microseconds per frame. Goals: under 8 ms without the blur, 16 ms with it.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchCairo.h"
#include "BenchMain.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/InfiniteDrag.h"
#include "platform/WinHeadless.h"
#include "ui/browser/PickerForm.h"

namespace {

using kwbench::TCairoOn;

constexpr int kWidth = 1920, kHeight = 1080, kTiles = 500, kRadius = 59;

// The picker with 500 tiles of a few sizes, laid out and settled, the 250th hovered.
struct TBenchPicker {
  kw::TPlugListForm* Form = nullptr;
  kw::TDIB Frame{kWidth, kHeight, 32};
  TBenchPicker() {
    kw::headless::Install();
    kw::MainDispMetrics->SetSinglePPI(96);
    kw::FancyAnimationsLevel = 2;
    Form = new kw::TPlugListForm(nullptr);
    Form->SetContentRect({0, 0, kWidth, kHeight}, false);
    kw::TPickerModel& m = Form->Model;
    m.Mode = kw::kPickerDatabase;
    m.GroupStart = {0};
    for (int i = 0; i < kTiles; ++i) {
      auto t = std::make_unique<kw::TPlugItem>();
      t->Kind = kw::ptGenerator;
      t->Title = "Tile " + std::to_string(i);
      const int w = 40 + (i % 5) * 8, h = 24 + (i % 3) * 6;
      auto b = std::make_unique<kw::TDIB>(w, h, 32);
      b->FillRect(b->GetBoundsRect(), 0, 256);
      b->FillRoundRectAA({0, 0, w - 2, h - 2}, 4, 0xFF000000u | uint32_t(i * 2654435761u >> 8), 256);
      t->SetBitmap(std::move(b));
      t->Opacity = 1;
      m.Items.push_back(std::move(t));
    }
    m.GroupEnd = {kTiles};
    Form->Relayout(true);
    Form->Elapsed = 2000;  // opened long ago: opaque, no blur
    m.Hovered = kTiles / 2;
    m.Items[size_t(m.Hovered)]->Hover = 0.5;
    Form->AnimateStep(0);
  }
  ~TBenchPicker() { delete Form; }
};

void BM_PickerFrame(benchmark::State& state) {
  TBenchPicker p;
  for (auto _ : state) {
    p.Form->PaintPicker(p.Frame);
    benchmark::DoNotOptimize(p.Frame.GetScanLine(0));
  }
}
BENCHMARK(BM_PickerFrame)->Unit(benchmark::kMicrosecond);

void BM_PickerFrameWithFocusBlur(benchmark::State& state) {
  TBenchPicker p;
  for (auto _ : state) {
    p.Form->PaintPicker(p.Frame);
    p.Form->BlurUnion(p.Frame, kRadius);
    benchmark::DoNotOptimize(p.Frame.GetScanLine(0));
  }
}
BENCHMARK(BM_PickerFrameWithFocusBlur)->Unit(benchmark::kMicrosecond);

// cairo: the same background rows and the same tile bitmaps at the same places.
void BM_CairoComposeTiles(benchmark::State& state) {
  TBenchPicker p;
  std::vector<cairo_surface_t*> tiles;
  for (auto& t : p.Form->Model.Items)
    tiles.push_back(cairo_image_surface_create_for_data(t->Bitmap->GetPixels(), CAIRO_FORMAT_ARGB32, t->Width,
                                                        t->Height, t->Bitmap->Stride()));
  TCairoOn c(p.Frame);
  for (auto _ : state) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, kHeight);
    cairo_pattern_add_color_stop_rgba(g, 0, 0, 0, 0, 1);
    cairo_pattern_add_color_stop_rgba(g, 0.1, 23 / 255.0, 34 / 255.0, 40 / 255.0, 0.92);
    cairo_pattern_add_color_stop_rgba(g, 1, 35 / 255.0, 32 / 255.0, 40 / 255.0, 0.93);
    cairo_set_operator(c.Cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source(c.Cr, g);
    cairo_paint(c.Cr);
    cairo_pattern_destroy(g);
    cairo_set_operator(c.Cr, CAIRO_OPERATOR_OVER);
    for (size_t i = 0; i < tiles.size(); ++i) {
      const kw::TPlugItem& t = *p.Form->Model.Items[i];
      cairo_set_source_surface(c.Cr, tiles[i], t.Bounds.Left, t.Bounds.Top);
      cairo_paint_with_alpha(c.Cr, 1.0);
    }
    cairo_surface_flush(c.Surface);
    benchmark::DoNotOptimize(p.Frame.GetScanLine(0));
  }
  for (cairo_surface_t* s : tiles) cairo_surface_destroy(s);
}
BENCHMARK(BM_CairoComposeTiles)->Unit(benchmark::kMicrosecond);

// pixman: a 59-wide box blur of the tiles' union as a separable convolution.
void BM_PixmanBlurUnion(benchmark::State& state) {
  TBenchPicker p;
  p.Form->PaintPicker(p.Frame);
  kw::TRect u{kWidth, kHeight, 0, 0};
  for (auto& t : p.Form->Model.Items) {
    u.Left = std::min(u.Left, t->Bounds.Left), u.Top = std::min(u.Top, t->Bounds.Top);
    u.Right = std::max(u.Right, t->Bounds.Right), u.Bottom = std::max(u.Bottom, t->Bounds.Bottom);
  }
  u = {std::max(0, u.Left - kRadius), std::max(0, u.Top), std::min(kWidth, u.Right + kRadius), std::min(kHeight, u.Bottom)};
  const int w = u.Width(), h = u.Height();
  std::vector<uint32_t> copy(size_t(w) * size_t(h)), out(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    std::memcpy(&copy[size_t(y) * size_t(w)], p.Frame.GetScanLine(u.Top + y) + 4 * u.Left, size_t(w) * 4);
  // A box 59 wide across, then 59 high down: pixman evaluates a convolution's kernel whole,
  // so the separable blur is two passes of one-dimensional kernels.
  auto boxKernel = [](int w, int h) {
    std::vector<pixman_fixed_t> k(size_t(4 + w + h));
    k[0] = pixman_int_to_fixed(w);
    k[1] = pixman_int_to_fixed(h);
    for (int i = 0; i < w; ++i) k[size_t(4 + i)] = pixman_double_to_fixed(1.0 / w);
    for (int i = 0; i < h; ++i) k[size_t(4 + w + i)] = pixman_double_to_fixed(1.0 / h);
    return k;
  };
  const std::vector<pixman_fixed_t> across = boxKernel(kRadius, 1), down = boxKernel(1, kRadius);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, copy.data(), w * 4);
  pixman_image_t* mid = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, out.data(), w * 4);
  std::vector<uint32_t> last(size_t(w) * size_t(h));
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, last.data(), w * 4);
  pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, across.data(), int(across.size()));
  pixman_image_set_filter(mid, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, down.data(), int(down.size()));
  pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
  pixman_image_set_repeat(mid, PIXMAN_REPEAT_PAD);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, mid, 0, 0, 0, 0, 0, 0, w, h);
    pixman_image_composite32(PIXMAN_OP_SRC, mid, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h);
    benchmark::DoNotOptimize(last.data());
  }
  pixman_image_unref(mid);
  pixman_image_unref(src);
  pixman_image_unref(dst);
}
BENCHMARK(BM_PixmanBlurUnion)->Unit(benchmark::kMicrosecond);

}  // namespace

KW_BENCHMARK_MAIN_WITH_UNITS()
