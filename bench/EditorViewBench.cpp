// The editor window at 1920x1080: one scroll by an eighth of the view (the scroll update and
// the repaint of what it moved), and one repaint of a time ruler 1920 pixels wide over a song
// of 1,000 time markers, beside cairo drawing the same fills, marker tabs and texts into the
// same kind of buffer, in microseconds per frame. Goals: the scroll within 4 ms, the ruler
// within 1 ms.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <string>
#include <vector>

#include "BenchCairo.h"
#include "BenchCairoFont.h"
#include "BenchMain.h"
#include "BenchPlaylistEditor.h"
#include "gui/base/DIB.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/QuickScroller.h"
#include "gui/controls/QuickPaintBox.h"
#include "platform/WinHeadless.h"
#include "song/SongClock.h"
#include "song/TimeMarkerChan.h"
#include "ui/editors/EventEditForm.h"

namespace {

using kwbench::kBenchFontFile;
using kwbench::TCairoFont;
using kwbench::TCairoOn;

constexpr int kWidth = 1920, kHeight = 1080, kMarkers = 1000;
constexpr int32_t kMarkerEvery = 2 * 384;  // every second bar

// A playlist window of the full size over a song with the markers, zoomed to 8 ticks a pixel
// and scrolled into the song's middle.
struct TBenchEditor {
  kw::TEventEditForm* Form;
  TBenchEditor() {
    kw::headless::Install();
    kw::SongMarkers.clear();
    for (int i = 0; i < kMarkers; ++i)
      kw::AddMarker(kw::SongMarkers, i * kMarkerEvery, "Marker " + std::to_string(i + 1), i % 7);
    Form = MakeShownPlaylistEditor(kWidth, kHeight);
    Form->SetTimeZoom(8);
    Form->TimeScroller->ScrollTo(0, kMarkers / 2 * kMarkerEvery);
    Form->ScrollUpdate(true, false);
  }
  ~TBenchEditor() {
    Form->Detach();
    delete Form;
    kw::SongMarkers.clear();
  }
};

void BM_EditorScrollEighth_Ours(benchmark::State& state) {
  TBenchEditor editor;
  kw::TEventEditForm& f = *editor.Form;
  kw::TDIB dib(kWidth, kHeight, 32);
  dib.GetVectorRenderer();
  const double first = f.TimeScroller->Position();
  int step = 0;
  for (auto _ : state) {
    const double span = f.TimeScroller->SelLength();
    f.TimeScroller->ScrollTo(0, first + span / 8 * (++step % 64));
    f.ScrollUpdate(true, false);
    kw::PaintWindowControlInto(&f, dib, 0, 0);
    benchmark::ClobberMemory();
  }
  // A frame that painted nothing measures nothing.
  const uint32_t* px = reinterpret_cast<const uint32_t*>(dib.GetScanLine(kHeight / 2));
  int32_t painted = 0;
  for (int x = 0; x < kWidth; ++x) painted += px[x] != 0;
  if (painted == 0) state.SkipWithError("the window painted nothing");
  state.counters["painted_px"] = painted;
  state.counters["ruler_px"] = f.RulerWidth();
  state.counters["ticks_per_px"] = f.View.TicksPerPixel;
}

// The same picture with cairo: the window's background and frame areas, the ruler's parts with
// their gradient and lines, the bar numbers and the marker tabs with their names.
void PaintCairoRuler(cairo_t* cr, cairo_font_face_t* face, double width, double height, double start,
                     double ticksPerPixel, double top) {
  cairo_pattern_t* g = cairo_pattern_create_linear(0, top, 0, top + height);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.38, 0.36, 0.33);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.30, 0.29, 0.27);
  cairo_rectangle(cr, 0, top, width, height);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  cairo_set_source_rgb(cr, 0.17, 0.15, 0.11);
  cairo_rectangle(cr, 0, top + height - 1, width, 1);
  cairo_fill(cr);
  cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, 9);
  const double row = 18;
  const int firstBar = int(start / 384);
  for (int bar = firstBar - (firstBar % 4); bar < firstBar + int(width * ticksPerPixel / 384) + 2; bar += 4) {
    const double x = (bar * 384 - start) / ticksPerPixel;
    cairo_set_source_rgb(cr, 0.82, 0.83, 0.85);
    cairo_move_to(cr, x + 3, top + 12);
    cairo_show_text(cr, std::to_string(bar + 1).c_str());
  }
  for (int i = 0; i < kMarkers; ++i) {
    const double x = (i * kMarkerEvery - start) / ticksPerPixel;
    if (x > width) break;
    const double tab = 90;
    if (x + tab < 0) continue;
    cairo_new_path(cr);
    cairo_move_to(cr, x, top + height - row);
    cairo_line_to(cr, x + tab - row / 4, top + height - row);
    cairo_line_to(cr, x + tab, top + height - row * 0.75);
    cairo_line_to(cr, x + tab, top + height);
    cairo_line_to(cr, x, top + height);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.22, 0.21, 0.19);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.82, 0.83, 0.85);
    cairo_move_to(cr, x + 4, top + height - 5);
    cairo_show_text(cr, ("Marker " + std::to_string(i + 1)).c_str());
  }
}

void BM_EditorScrollEighth_Cairo(benchmark::State& state) {
  kw::TDIB dib(kWidth, kHeight, 32);
  TCairoOn c(dib);
  TCairoFont font;
  double start = kMarkers / 2 * kMarkerEvery;
  const double tpp = 8, span = kWidth * tpp;
  int step = 0;
  for (auto _ : state) {
    const double at = start + span / 8 * (++step % 64);
    cairo_surface_mark_dirty(c.Surface);
    // The window: background, caption bar, scroller, and the lanes' frame area.
    cairo_set_source_rgb(c.Cr, 0.11, 0.15, 0.17);
    cairo_paint(c.Cr);
    cairo_set_source_rgb(c.Cr, 0.17, 0.15, 0.11);
    cairo_rectangle(c.Cr, 0, 0, kWidth, 39);
    cairo_fill(c.Cr);
    cairo_set_source_rgb(c.Cr, 0.30, 0.33, 0.35);
    cairo_rectangle(c.Cr, 192, 39, kWidth - 192, 31);
    cairo_fill(c.Cr);
    PaintCairoRuler(c.Cr, font.CairoFace, kWidth - 192, 57, at, tpp, 70);
    cairo_surface_flush(c.Surface);
    benchmark::ClobberMemory();
  }
}

void BM_Ruler1000Markers_Ours(benchmark::State& state) {
  TBenchEditor editor;
  kw::TEventEditForm& f = *editor.Form;
  const int32_t w = f.RulerWidth(), h = f.TimePanel->Height();
  kw::TDIB dib(w, h, 32);
  dib.GetVectorRenderer();
  for (auto _ : state) {
    f.PaintRuler(dib, {0, 0, w, h});
    benchmark::ClobberMemory();
  }
  state.counters["markers"] = double(kw::SongMarkers.size());
  state.counters["ruler_px"] = w;
}

void BM_Ruler1000Markers_Cairo(benchmark::State& state) {
  kw::TDIB dib(kWidth - 192, 57, 32);
  TCairoOn c(dib);
  TCairoFont font;
  for (auto _ : state) {
    cairo_surface_mark_dirty(c.Surface);
    PaintCairoRuler(c.Cr, font.CairoFace, kWidth - 192, 57, kMarkers / 2 * kMarkerEvery, 8, 0);
    cairo_surface_flush(c.Surface);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_EditorScrollEighth_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorScrollEighth_Cairo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ruler1000Markers_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ruler1000Markers_Cairo)->Unit(benchmark::kMicrosecond);

}  // namespace

KW_BENCHMARK_MAIN_WITH_UNITS()
