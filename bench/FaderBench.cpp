// A mixer of 125 faders (classic handle, line rail, ruler, a pause dot) painted into one
// bitmap at 96 and 144 dpi, with the handles drawn and from one shared handle picture; beside
// cairo drawing the same rounded rectangles, gradients, ticks and dots into the same buffer,
// in microseconds per frame.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <memory>
#include <vector>

#include "BenchCairo.h"
#include "BenchMain.h"
#include "gui/base/DIB.h"
#include "gui/base/DIBmp.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickPaintList.h"
#include "gui/controls/VectorSlider.h"

namespace {

using kwbench::Clear;
using kwbench::TCairoOn;

constexpr int kFaders = 125;
constexpr double kPi = 3.14159265358979323846;

// Metrics stands before Faders so that it is built first and destroyed last: each fader is handed
// its address. For the same reason a TMixer has to stay where it was constructed, since a moved
// one would leave its faders with the old address.
struct TMixer {
  kw::TDispMetrics Metrics;
  std::vector<std::unique_ptr<kw::TVectorSlider>> Faders;
  int W = 0, H = 0;
  TMixer(int ppi, bool shared) {
    Metrics.SetSinglePPI(ppi);
    W = Metrics.ScaleInt(20), H = Metrics.ScaleInt(200);
    for (int i = 0; i < kFaders; ++i) {
      auto f = std::make_unique<kw::TVectorSlider>(nullptr);
      kw::AttachDispMetrics(f.get(), &Metrics);
      f->SetOptions(f->Options() & ~kw::wwAutoSize);
      f->SetBounds(0, 0, W, H);
      f->SetHandleSize(Metrics.ScaleInt(30));
      f->SetRange(0, 0);
      f->SetRange(1, 100);
      f->BuildRuler(4, 4, 0);
      f->SetPauses({50});
      // Faders 0 to 100 take the values 0 to 100 and the last 24 start again at 0, so the handles
      // stand at many heights. The cairo side uses the same i % 101.
      f->SetValueProp(i % 101);
      if (shared) {
        // Fader 0 makes the picture and the others refer to it, so it has to be in Faders before
        // fader 1 is set up; the push_back at the end of each round sees to that.
        if (i == 0) f->CacheHandle(1);
        else f->ShareHandleCache(Faders[0].get());
      }
      Faders.push_back(std::move(f));
    }
  }
};

void BM_Mixer_Ours(benchmark::State& state) {
  TMixer mixer(int(state.range(0)), state.range(1) != 0);
  const int step = mixer.W + 4;
  kw::TDIB dib(kFaders * step, mixer.H + mixer.W, 32);
  // Asked for ahead of the loop so that any set-up it does stays out of the timed frames.
  dib.GetVectorRenderer();
  for (auto _ : state) {
    Clear(dib);
    for (int i = 0; i < kFaders; ++i) kw::PaintControlInto(mixer.Faders[size_t(i)].get(), dib, i * step + 2, 4);
    benchmark::ClobberMemory();
  }
}

void BM_Mixer_Cairo(benchmark::State& state) {
  const double s = state.range(0) / 96.0;
  // At 144 ppi s is 1.5, which gives W = 30, H = 300 and step = 34, so the bitmap below is 4250 by
  // 330 pixels.
  const int W = int(std::floor(20 * s)), H = int(std::floor(200 * s)), step = W + 4;
  kw::TDIB dib(kFaders * step, H + W, 32);
  TCairoOn c(dib);
  for (auto _ : state) {
    Clear(dib);
    // Clear writes the pixels without going through cairo, which has to be told before it draws on
    // them again.
    cairo_surface_mark_dirty(c.Surface);
    for (int i = 0; i < kFaders; ++i) {
      const double x0 = i * step + 2, y0 = 4, cx = x0 + W / 2.0;
      // Larger values lie higher up. At 96 ppi travel is 170 and the handle's centre moves between
      // y 19 and 189: value 0 gives pos 189, value 50 gives 104 and value 100 gives 19.
      const double travel = H - 30 * s, pos = y0 + 15 * s + travel * (1 - (i % 101) / 100.0);
      // Rail rod and its fill.
      cairo_set_line_cap(c.Cr, CAIRO_LINE_CAP_ROUND);
      cairo_set_line_width(c.Cr, 2 * s);
      cairo_set_source_rgb(c.Cr, 0.12, 0.12, 0.12);
      cairo_move_to(c.Cr, cx, y0 + 15 * s);
      cairo_line_to(c.Cr, cx, y0 + H - 15 * s);
      cairo_stroke(c.Cr);
      cairo_set_source_rgb(c.Cr, 1, 1, 1);
      cairo_move_to(c.Cr, cx, pos);
      cairo_line_to(c.Cr, cx, y0 + H - 15 * s);
      cairo_stroke(c.Cr);
      // Ruler ticks on both sides and a pause dot.
      cairo_set_line_cap(c.Cr, CAIRO_LINE_CAP_BUTT);
      cairo_set_line_width(c.Cr, s);
      cairo_set_source_rgb(c.Cr, 0.12, 0.12, 0.12);
      for (int k = 0; k <= 16; ++k) {
        // At 96 ppi the first tick's centre is y 19.5, so its one-pixel line fills row 19 exactly;
        // the others follow 10.625 pixels apart and may straddle two rows.
        const double y = y0 + 15 * s + travel * k / 16.0 + 0.5;
        const double len = (k % 4 == 0 ? 1.0 : 2.0 / 3) * (W / 2.0 - 4 * s);
        cairo_move_to(c.Cr, cx - 3 * s - len, y);
        cairo_line_to(c.Cr, cx - 3 * s, y);
        cairo_move_to(c.Cr, cx + 3 * s, y);
        cairo_line_to(c.Cr, cx + 3 * s + len, y);
      }
      cairo_stroke(c.Cr);
      // Half of travel is where pos stands for value 50, the pause set in TMixer. The stroke above
      // emptied the path, so no line joins the ticks to this arc.
      cairo_arc(c.Cr, x0 - 2 * s, y0 + 15 * s + travel / 2, 2 * s, 0, 2 * kPi);
      cairo_fill(c.Cr);
      // Handle: shadow, gradient body, lit middle band, carved line.
      const double hl = cx - 9 * s, hr = cx + 9 * s, ht = pos - 15 * s, hb = pos + 15 * s, rad = 2 * s;
      auto rounded = [&](double l, double t, double r, double b) { kwbench::RoundedRectPath(c.Cr, l, t, r, b, rad); };
      rounded(hl + s / 3, ht, hr - s / 3, hb + 6 * s);
      cairo_set_source_rgba(c.Cr, 0, 0, 0, 0.28);
      cairo_fill(c.Cr);
      rounded(hl + 1, ht + 1, hr - 1, hb - 1);
      cairo_pattern_t* body = cairo_pattern_create_linear(0, ht, 0, hb);
      cairo_pattern_add_color_stop_rgb(body, 0, 0.55, 0.56, 0.59);
      cairo_pattern_add_color_stop_rgb(body, 1, 0.33, 0.34, 0.37);
      cairo_set_source(c.Cr, body);
      cairo_fill(c.Cr);
      // The context holds its own reference to its source, so this gives up just the one from the
      // create call; without it a pattern would leak for each handle.
      cairo_pattern_destroy(body);
      cairo_pattern_t* band = cairo_pattern_create_linear(0, ht + 10 * s, 0, hb - 10 * s);
      cairo_pattern_add_color_stop_rgb(band, 0, 0.75, 0.76, 0.79);
      cairo_pattern_add_color_stop_rgb(band, 1, 0.52, 0.53, 0.56);
      cairo_rectangle(c.Cr, hl + 2, ht + 10 * s, hr - hl - 4, hb - ht - 20 * s);
      cairo_set_source(c.Cr, band);
      cairo_fill(c.Cr);
      cairo_pattern_destroy(band);
      cairo_rectangle(c.Cr, hl + 2, pos - s, hr - hl - 4, 2 * s);
      cairo_set_source_rgba(c.Cr, 0, 0, 0, 0.6);
      cairo_fill(c.Cr);
    }
    cairo_surface_flush(c.Surface);
    benchmark::ClobberMemory();
  }
}

// Arguments: pixels per inch, handles from one shared picture.
BENCHMARK(BM_Mixer_Ours)->Args({96, 0})->Args({96, 1})->Args({144, 0})->Args({144, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mixer_Cairo)->Arg(96)->Arg(144)->Unit(benchmark::kMicrosecond);

}  // namespace

KW_BENCHMARK_MAIN_WITH_UNITS()
