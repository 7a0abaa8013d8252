// Button frames (the sober, pad and channel looks at 60 x 24) and a default knob at 40 and 80
// pixels, drawn with and without its cached background; beside cairo drawing the same shapes
// (a rounded frame with a gradient body and a border; a face disc, a value pie, a shaded cap
// and a pointer) into the same buffer, in microseconds per frame.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstring>

#include "BenchCairo.h"
#include "app/UnitInit.h"
#include "BenchMain.h"
#include "gui/base/DIB.h"
#include "gui/base/QuickPaintList.h"
#include "gui/controls/BtnFrame.h"
#include "gui/controls/VectorWheel.h"

namespace {

using kwbench::Clear;
using kwbench::TCairoOn;

constexpr double kPi = 3.14159265358979323846;

// The benchmark's argument is an index into this table, so its order goes with the Arg lists below
// and with the cairo version's test for 1, the pad.
const uint8_t kStyles[] = {kw::FS_Sober, kw::FS_Pad, kw::FS_Channel};

void BM_PaintBtnFrame_Ours(benchmark::State& state) {
  kw::TDIB dib(60, 24, 32);
  dib.GetVectorRenderer();
  const uint8_t style = kStyles[state.range(0)];
  for (auto _ : state) {
    Clear(dib);
    kw::TBtnFrameParams p;
    p.Rect = {0, 0, 60, 24};
    kw::SetFrameCorners(p.Corners, kw::BC_Rounded_Medium);
    p.Style = style;
    p.Color = 0x808080;
    p.OuterColor = 0xF0F0F0;
    p.BorderFlags = kw::BorderStyleFlags(kw::bsSingle);
    kw::PaintBtnFrame(p, dib);
    benchmark::ClobberMemory();
  }
}

void BM_PaintBtnFrame_Cairo(benchmark::State& state) {
  kw::TDIB dib(60, 24, 32);
  TCairoOn c(dib);
  const bool radial = state.range(0) == 1;
  for (auto _ : state) {
    Clear(dib);
    cairo_surface_mark_dirty(c.Surface);
    cairo_new_path(c.Cr);
    // Half-pixel edges keep the straight strokes on whole pixels: the 3-wide one around 1.5 covers
    // 0 to 3, the 1-wide one 1 to 2, and on the right 58.5 + 1.5 ends exactly at the bitmap's
    // edge, 60.
    const double l = 1.5, t = 1.5, r = 58.5, b = 22.5, rad = 3.5;
    kwbench::RoundedRectPath(c.Cr, l, t, r, b, rad);
    cairo_set_source_rgba(c.Cr, 0, 0, 0, 0.5);
    cairo_set_line_width(c.Cr, 3);
    // The path is kept for the fill and the last stroke. The fill then hides the inner half of
    // this translucent line and leaves its outer 1.5 pixels as a rim.
    cairo_stroke_preserve(c.Cr);
    // The radial gradient ends 17 pixels from the centre while the frame reaches 28.5 to each
    // side; cairo carries the last colour on past a gradient's end, so the sides stay at 0.4.
    cairo_pattern_t* body = radial ? cairo_pattern_create_radial(30, 12, 0, 30, 12, 17)
                                   : cairo_pattern_create_linear(0, 1, 0, 23);
    cairo_pattern_add_color_stop_rgb(body, 0, 0.6, 0.6, 0.6);
    cairo_pattern_add_color_stop_rgb(body, 1, 0.4, 0.4, 0.4);
    cairo_set_source(c.Cr, body);
    cairo_fill_preserve(c.Cr);
    cairo_set_line_width(c.Cr, 1);
    cairo_stroke(c.Cr);
    cairo_pattern_destroy(body);
    cairo_surface_flush(c.Surface);
    benchmark::ClobberMemory();
  }
}

void BM_Knob_Ours(benchmark::State& state) {
  const int size = int(state.range(0));
  const bool cached = state.range(1) != 0;
  kw::TVectorWheel knob(nullptr);
  knob.SetBounds(0, 0, size, size);
  knob.SetRange(0, 0);
  knob.SetRange(1, 100);
  knob.SetValueProp(60);
  if (cached) knob.CacheBackground(1);
  kw::TDIB dib(size, size, 32);
  dib.GetVectorRenderer();
  for (auto _ : state) {
    Clear(dib);
    kw::PaintControlInto(&knob, dib, 0, 0);
    benchmark::ClobberMemory();
  }
}

void BM_Knob_Cairo(benchmark::State& state) {
  const int size = int(state.range(0));
  kw::TDIB dib(size, size, 32);
  TCairoOn c(dib);
  const double r = size / 2.0, cx = r, cy = r;
  // Angles in radians, counted with y running up: about 244 and 296 degrees, which leaves a gap of
  // 2/7 pi, some 51 degrees, centred at the bottom.
  const double start = (1.5 - 1.0 / 7) * kPi, end = (1.5 + 1.0 / 7) * kPi;
  for (auto _ : state) {
    Clear(dib);
    cairo_surface_mark_dirty(c.Surface);
    cairo_new_path(c.Cr);
    // Face pie, value pie (the screen's y runs down, so angles are negated).
    cairo_move_to(c.Cr, cx, cy);
    cairo_arc(c.Cr, cx, cy, r - 1, -start, -(end - 2 * kPi));
    cairo_close_path(c.Cr);
    cairo_set_source_rgb(c.Cr, 0.25, 0.28, 0.3);
    cairo_fill(c.Cr);
    cairo_move_to(c.Cr, cx, cy);
    // The 0.6 matches the value 60 out of 0 to 100 in BM_Knob_Ours. The whole sweep is about 309
    // degrees, so this pie covers 185 of them, from the lower left clockwise to the upper right.
    cairo_arc(c.Cr, cx, cy, r - 1, -start, -(start - (start + 2 * kPi - end) * 0.6));
    cairo_close_path(c.Cr);
    cairo_set_source_rgb(c.Cr, 1, 0.66, 0.19);
    cairo_fill(c.Cr);
    // Ring and shaded cap.
    cairo_arc(c.Cr, cx, cy, r * 0.8, 0, 2 * kPi);
    // This disc covers the middle of both pies. At size 40 they reach 19 pixels out, the disc 16
    // and the cap 15, which leaves a 3-pixel value band and a 1-pixel dark ring.
    cairo_set_source_rgb(c.Cr, 0.2, 0.2, 0.2);
    cairo_fill(c.Cr);
    cairo_pattern_t* cap = cairo_pattern_create_linear(cx, cy - r * 0.75, cx, cy + r * 0.75);
    cairo_pattern_add_color_stop_rgb(cap, 0, 0.5, 0.53, 0.55);
    cairo_pattern_add_color_stop_rgb(cap, 1, 0.22, 0.25, 0.27);
    cairo_arc(c.Cr, cx, cy, r * 0.75, 0, 2 * kPi);
    cairo_set_source(c.Cr, cap);
    cairo_fill(c.Cr);
    cairo_pattern_destroy(cap);
    // The minus before the sine allows for y running down: at size 40 the dot lies at about (14.1,
    // 11.9), up and left of the centre.
    cairo_arc(c.Cr, cx + r * 0.5 * std::cos(2.2), cy - r * 0.5 * std::sin(2.2), 1.5, 0, 2 * kPi);
    cairo_set_source_rgb(c.Cr, 1, 0.66, 0.19);
    cairo_fill(c.Cr);
    cairo_surface_flush(c.Surface);
    benchmark::ClobberMemory();
  }
}

// Arguments: 0 sober, 1 pad, 2 channel.
BENCHMARK(BM_PaintBtnFrame_Ours)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintBtnFrame_Cairo)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
// Arguments: size, cached background.
BENCHMARK(BM_Knob_Ours)->Args({40, 0})->Args({40, 1})->Args({80, 0})->Args({80, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Knob_Cairo)->Arg(40)->Arg(80)->Unit(benchmark::kMicrosecond);

}  // namespace

KW_BENCHMARK_MAIN_WITH_UNITS()
