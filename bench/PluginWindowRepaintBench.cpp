// A sampler channel's window with a 10 s stereo sample: one full repaint of the sample page
// (its waveform view over the whole sample), of the envelope page and of the miscellaneous page
// at 96 and 144 dpi, beside cairo drawing the same waveform columns, knobs, boxes and captions
// into the same kind of buffer, in microseconds per frame.
// Goal: every page's full repaint within 8 ms.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "BenchCairo.h"
#include "BenchCairoFont.h"
#include "BenchMain.h"
#include "engine/ChanList.h"
#include "engine/ChanWAVSample.h"
#include "engine/PublicChannel.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickPaintList.h"
#include "platform/WinHeadless.h"
#include "ui/rack/PluginForm.h"
#include "ui/rack/PluginWindowRules.h"

namespace {

using kwbench::TCairoFont;
using kwbench::TCairoOn;

constexpr int kFrames = 441000, kKnobs = 22, kBoxes = 12;

// The window as the rack opens it, at its design size (576 x 460 units).
struct TBenchWindow {
  kw::TPluginForm* Form = nullptr;
  kw::TPublicChannel* Channel = nullptr;
  int32_t Width = 0, Height = 0;
  TBenchWindow(int32_t ppi, int32_t sheet) {
    kw::headless::Install();
    kw::MainDispMetrics->SetSinglePPI(ppi);
    Channel = kw::AddChannel(-1, 0);
    kw::TChanWAVSample& s = *Channel->Sample;
    s.SetFormatInfo(2, kw::kSampleInt16);
    s.SetLength(kFrames, true);
    auto* frames = reinterpret_cast<int16_t*>(s.Data);
    // A decaying tone with a little noise: columns of different heights all along.
    uint32_t noise = 1;
    for (int i = 0; i < kFrames; ++i) {
      noise = noise * 1664525u + 1013904223u;
      const double env = std::exp(-double(i % 44100) / 9000.0);
      const double v = env * std::sin(i * 0.0627) * 0.8 + (double(noise >> 16) / 65536.0 - 0.5) * 0.1;
      frames[2 * i] = frames[2 * i + 1] = int16_t(v * 32000);
    }
    s.FileName = "/bench/tone.wav";
    Form = new kw::TPluginForm(nullptr);
    Form->SetHolder(Channel);
    Width = int32_t(std::lround(576 * ppi / 96.0));
    Height = int32_t(std::lround(460 * ppi / 96.0));
    Form->SetBounds(0, 0, Width, Height);
    Form->HandleNeeded();
    Form->Show();
    Form->SelectSheet(sheet);
    Form->RefreshControls();
  }
  ~TBenchWindow() {
    delete Form;
    while (kw::ChanList().Count() > 0) kw::DeleteChannel(kw::ChanList().Count() - 1);
    kw::MainDispMetrics->SetSinglePPI(96);
  }
};

void BM_PluginWindowRepaint_Ours(benchmark::State& state) {
  TBenchWindow w(int32_t(state.range(0)), int32_t(state.range(1)));
  kw::TDIB dib(w.Width, w.Height, 32);
  dib.GetVectorRenderer();
  for (auto _ : state) {
    w.Form->Invalidate();
    kw::PaintWindowControlInto(w.Form, dib, 0, 0);
    benchmark::ClobberMemory();
  }
  state.counters["sheet_shown"] = w.Form->VisibleSheet() == int32_t(state.range(1));
}

// The same page with cairo: the window's background, the view's frame and one min/max column
// per pixel over the whole sample, then the page's knobs (disc, arc, mark), check boxes and
// captions.
void BM_PluginWindowPage_Cairo(benchmark::State& state) {
  const double s = double(state.range(0)) / 96.0;
  const int width = int(std::lround(576 * s)), height = int(std::lround(460 * s));
  std::vector<int16_t> frames(kFrames);
  uint32_t noise = 1;
  for (int i = 0; i < kFrames; ++i) {
    noise = noise * 1664525u + 1013904223u;
    const double env = std::exp(-double(i % 44100) / 9000.0);
    frames[size_t(i)] =
        int16_t((env * std::sin(i * 0.0627) * 0.8 + (double(noise >> 16) / 65536.0 - 0.5) * 0.1) * 32000);
  }
  kw::TDIB dib(width, height, 32);
  TCairoOn c(dib);
  TCairoFont font;
  cairo_set_font_face(c.Cr, font.CairoFace);
  cairo_set_font_size(c.Cr, 11 * s);
  const double vl = 6 * s, vt = 250 * s, vw = 538 * s, vh = 96 * s;
  const bool sample = state.range(1) == kw::psSmp;
  for (auto _ : state) {
    cairo_surface_mark_dirty(c.Surface);
    cairo_set_source_rgb(c.Cr, 0.27, 0.30, 0.32);
    cairo_paint(c.Cr);
    if (sample) {
      cairo_set_source_rgb(c.Cr, 0.10, 0.12, 0.14);
      cairo_rectangle(c.Cr, vl, vt, vw, vh);
      cairo_fill_preserve(c.Cr);
      cairo_set_source_rgb(c.Cr, 0.35, 0.37, 0.39);
      cairo_set_line_width(c.Cr, 1);
      cairo_stroke(c.Cr);
      cairo_set_source_rgb(c.Cr, 0.71, 0.79, 0.85);
      const int columns = int(vw) - 2;
      const double per = double(kFrames) / columns, mid = vt + vh / 2, half = vh / 2 - 1;
      for (int x = 0; x < columns; ++x) {
        int lo = 32767, hi = -32768;
        for (int f = int(x * per), e = int((x + 1) * per); f < e; ++f) {
          lo = std::min<int>(lo, frames[size_t(f)]);
          hi = std::max<int>(hi, frames[size_t(f)]);
        }
        cairo_rectangle(c.Cr, vl + 1 + x, mid - hi * half / 32768.0, 1, std::max(1.0, (hi - lo) * half / 32768.0));
      }
      cairo_fill(c.Cr);
    }
    for (int k = 0; k < kKnobs; ++k) {
      const double cx = (30 + (k % 11) * 50) * s, cy = (80 + (k / 11) * 90) * s, r = 14 * s;
      cairo_set_source_rgb(c.Cr, 0.31, 0.29, 0.25);
      cairo_arc(c.Cr, cx, cy, r, 0, 2 * M_PI);
      cairo_fill(c.Cr);
      cairo_set_source_rgb(c.Cr, 0.25, 0.74, 1.0);
      cairo_set_line_width(c.Cr, 2.5 * s);
      cairo_arc(c.Cr, cx, cy, r + 2 * s, 0.75 * M_PI, 1.6 * M_PI);
      cairo_stroke(c.Cr);
      cairo_set_source_rgb(c.Cr, 0.9, 0.9, 0.9);
      cairo_move_to(c.Cr, cx - 12 * s, cy + r + 12 * s);
      cairo_show_text(c.Cr, "PITCH");
    }
    for (int b = 0; b < kBoxes; ++b) {
      const double x = (6 + (b % 3) * 140) * s, y = (30 + (b / 3) * 18) * s;
      cairo_set_source_rgb(c.Cr, 0.20, 0.22, 0.24);
      kwbench::RoundedRectPath(c.Cr, x, y, x + 12 * s, y + 12 * s, 2 * s);
      cairo_fill(c.Cr);
      cairo_set_source_rgb(c.Cr, 0.85, 0.85, 0.85);
      cairo_move_to(c.Cr, x + 16 * s, y + 10 * s);
      cairo_show_text(c.Cr, "Use loop points");
    }
    cairo_surface_flush(c.Surface);
    benchmark::ClobberMemory();
  }
}

void Pages(benchmark::internal::Benchmark* b) {
  for (int ppi : {96, 144})
    for (int sheet : {kw::psSmp, kw::psIns, kw::psFunc}) b->Args({ppi, sheet});
}

}  // namespace

BENCHMARK(BM_PluginWindowRepaint_Ours)->Apply(Pages)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PluginWindowPage_Cairo)->Apply(Pages)->Unit(benchmark::kMicrosecond);
KW_BENCHMARK_MAIN_WITH_UNITS()
