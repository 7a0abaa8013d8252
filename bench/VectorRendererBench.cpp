// A knob drawn the toolkit's way (shaded ring, glow, three discs, a rounded path with a
// three-colour gradient, a thick pointer) at 64 and 256 pixels square, and single discs of
// radius 4, 16 and 64; beside cairo drawing the same shapes into the same buffer, in
// microseconds per frame.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstring>

#include "BenchCairo.h"
#include "app/UnitInit.h"
#include "BenchMain.h"
#include "gui/base/DIB.h"
#include "gui/base/VectorRenderer.h"

namespace {

using kwbench::Clear;
using kwbench::TCairoOn;

constexpr double kPi = 3.14159265358979323846;

void OursKnob(kw::TDIB& dib, float size) {
  const float c = size / 2, r = size * 0.45f;
  dib.FillRingShadedAA(0xFFC0C0C0, 2, c, c, r * 0.78f, r, 0.8f, 1, 0.3f, 0, 0, 0);
  dib.FillEllipseGlow(0xFF60A0FF, c, c * 0.8f, r * 0.6f, 1, 0.5f, 2);
  dib.FillDiscAA(0xFF303030, c, c, 0, r * 0.7f, 1);
  dib.FillDiscAA(0xFF808080, c - r * 0.5f, c + r * 0.6f, 0, r * 0.06f, 1);
  dib.FillDiscAA(0xFF808080, c + r * 0.5f, c + r * 0.6f, 0, r * 0.06f, 1);
  kw::TRoundRectPath p{c - r * 0.45f, c - r * 0.45f, c + r * 0.45f, c + r * 0.45f};
  kw::InitRoundRectCorners(p);
  // Set after InitRoundRectCorners, so these radii and kinds are the ones PathRoundRect receives.
  for (int i = 0; i < 4; ++i) p.RadiusX[i] = p.RadiusY[i] = r * 0.2f, p.Kind[i] = 1;
  dib.PathRoundRect(p);
  kw::TVectorRenderer* ren = dib.GetVectorRenderer();
  dib.FillPathGradient3(0xFF5050F0, 0xFFF0F0F0, 0xFF202080, 128, 0.2f, -0.2f, 0, kw::SourceFill);
  // The gradient's axis is vertical and spans exactly the path's height: at size 64 from y 19.04
  // to 44.96.
  ren->SetLinearGradient(c, c - r * 0.45f, c, c + r * 0.45f, kw::SourceFill);
  ren->Render(kw::RenderFill);
  const float a = 2.2f;
  // Rows grow downward, so the sine is subtracted to point the knob up. At size 64 the tip lies
  // near (21.8, 18.0), up and left of the centre.
  dib.DrawThickLineAA(0xFFFFFFFF, 0, c, c, c + r * 0.6f * std::cos(a), c - r * 0.6f * std::sin(a), r * 0.06f, 1);
}

// Follows OursKnob layer by layer with the same proportions; change both together or the timings
// stop being comparable. The packed colours there hold red in the low byte: 0xFF60A0FF becomes 1,
// 0.63, 0.38 here.
void CairoKnob(cairo_t* cr, double size) {
  const double c = size / 2, r = size * 0.45;
  // The ring's lobes as a three-stop gradient across it.
  cairo_pattern_t* ring = cairo_pattern_create_linear(c - r, c - r, c + r, c + r);
  cairo_pattern_add_color_stop_rgba(ring, 0, 0.75, 0.75, 0.75, 0.8);
  cairo_pattern_add_color_stop_rgba(ring, 0.5, 0.1, 0.1, 0.1, 0.8);
  cairo_pattern_add_color_stop_rgba(ring, 1, 0.75, 0.75, 0.75, 0.8);
  cairo_arc(cr, c, c, r, 0, 2 * kPi);
  // Without a new sub-path cairo would join the outer circle to the inner one with a line. The
  // inner arc runs the other way, so the winding rule leaves it as a hole.
  cairo_new_sub_path(cr);
  cairo_arc_negative(cr, c, c, r * 0.78, 2 * kPi, 0);
  cairo_set_source(cr, ring);
  cairo_fill(cr);
  // The context holds its own reference to its source, so dropping ours here is enough.
  cairo_pattern_destroy(ring);
  cairo_pattern_t* glow = cairo_pattern_create_radial(c, c * 0.8, 0, c, c * 0.8, r * 0.6);
  cairo_pattern_add_color_stop_rgba(glow, 0, 1, 0.63, 0.38, 0.5);
  cairo_pattern_add_color_stop_rgba(glow, 1, 1, 0.63, 0.38, 0);
  cairo_arc(cr, c, c * 0.8, r * 0.6, 0, 2 * kPi);
  cairo_set_source(cr, glow);
  cairo_fill(cr);
  cairo_pattern_destroy(glow);
  cairo_set_source_rgb(cr, 0.19, 0.19, 0.19);
  cairo_arc(cr, c, c, r * 0.7, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
  for (double dx : {-0.5, 0.5}) {
    cairo_arc(cr, c + r * dx, c + r * 0.6, r * 0.06, 0, 2 * kPi);
    cairo_fill(cr);
  }
  cairo_pattern_t* face = cairo_pattern_create_linear(c, c - r * 0.45, c, c + r * 0.45);
  cairo_pattern_add_color_stop_rgb(face, 0, 0.94, 0.31, 0.31);
  cairo_pattern_add_color_stop_rgb(face, 0.5, 0.94, 0.94, 0.94);
  cairo_pattern_add_color_stop_rgb(face, 1, 0.5, 0.13, 0.13);
  kwbench::RoundedRectPath(cr, c - r * 0.45, c - r * 0.45, c + r * 0.45, c + r * 0.45, r * 0.2);
  cairo_set_source(cr, face);
  cairo_fill(cr);
  cairo_pattern_destroy(face);
  cairo_set_source_rgb(cr, 1, 1, 1);
  // A full width, twice the r * 0.06 that OursKnob passes.
  cairo_set_line_width(cr, r * 0.12);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, c, c);
  cairo_line_to(cr, c + r * 0.6 * std::cos(2.2), c - r * 0.6 * std::sin(2.2));
  cairo_stroke(cr);
}

void BM_KnobScene_Ours(benchmark::State& state) {
  const int size = int(state.range(0));
  kw::TDIB dib(size, size, 32);
  // Fetched once before the loop, so that any first-call setup stays out of the timing.
  dib.GetVectorRenderer();
  for (auto _ : state) {
    // Translucent layers would build up from frame to frame without this; both sides pay for it
    // inside the timing.
    Clear(dib);
    OursKnob(dib, float(size));
    benchmark::ClobberMemory();
  }
}

void BM_KnobScene_Cairo(benchmark::State& state) {
  const int size = int(state.range(0));
  kw::TDIB dib(size, size, 32);
  TCairoOn cairo(dib);
  for (auto _ : state) {
    Clear(dib);
    // Clear writes the pixels behind cairo's back, so cairo must be told before it draws again.
    cairo_surface_mark_dirty(cairo.Surface);
    CairoKnob(cairo.Cr, size);
    // Finishes pending drawing into the buffer, so its cost falls inside this iteration.
    cairo_surface_flush(cairo.Surface);
    benchmark::ClobberMemory();
  }
}

// Room for the largest disc: radius 64 about 80.3 reaches from 16.3 to 144.3, so no size is
// clipped.
constexpr int kDiscBitmap = 160;

void BM_FillDiscAA_Ours(benchmark::State& state) {
  const float radius = float(state.range(0));
  kw::TDIB dib(kDiscBitmap, kDiscBitmap, 32);
  Clear(dib);
  for (auto _ : state) {
    dib.FillDiscAA(0xFF336699, 80.3f, 79.6f, 0, radius, 1);
    benchmark::ClobberMemory();
  }
}

void BM_FillDiscAA_Cairo(benchmark::State& state) {
  const double radius = double(state.range(0));
  kw::TDIB dib(kDiscBitmap, kDiscBitmap, 32);
  Clear(dib);
  TCairoOn cairo(dib);
  cairo_set_source_rgb(cairo.Cr, 0.6, 0.4, 0.2);
  for (auto _ : state) {
    // The centre is (80.3, 79.6) moved by half a pixel, since cairo's pixel centres lie at .5; the
    // radius is half a pixel smaller, 3.5 for an argument of 4.
    cairo_arc(cairo.Cr, 80.8, 80.1, radius - 0.5, 0, 2 * kPi);
    cairo_fill(cairo.Cr);
    cairo_surface_flush(cairo.Surface);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_KnobScene_Ours)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KnobScene_Cairo)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillDiscAA_Ours)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillDiscAA_Cairo)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace

KW_BENCHMARK_MAIN_WITH_UNITS()
