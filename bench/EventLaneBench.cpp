// The piano roll's event lane at 1920x1080 with 10,000 notes in view showing their velocity:
// collecting the visible notes, one full repaint of the lane, and one scroll by an eighth of
// the view with the lane's repaint, beside cairo drawing the same stems and discs into the
// same kind of buffer, in microseconds, at 96 and 144 dpi (the argument; the form keeps its
// pixel size, cairo draws at 96 dpi). Goals: the repaint within 8 ms, the scroll within 4 ms.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "BenchCairo.h"
#include "BenchMain.h"
#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickScroller.h"
#include "platform/WinHeadless.h"
#include "song/NoteRecChannel.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"

namespace {

using kwbench::TCairoOn;

constexpr int kWidth = 1920, kHeight = 1080, kNotes = 10000;
constexpr int32_t kNoteEvery = 2;  // ticks; 12 ticks a pixel puts 10,000 notes in one view
constexpr double kTicksPerPixel = 12;

struct TBenchLane {
  kw::TEventEditForm* Form;
  kw::TNoteRecChannel Notes;
  kw::TEventPanel_EE* Lane = nullptr;
  explicit TBenchLane(const benchmark::State& state) {
    kw::headless::Install();
    kw::MainDispMetrics->SetSinglePPI(int32_t(state.range(0)));
    for (int i = 0; i < 2 * kNotes; ++i)
      Notes.AddNoteFields(i * kNoteEvery, 0x4000, kNoteEvery, 60 + i % 24, 120u | (64u << 16) | (uint32_t(i % 16) << 24),
                          64u | (uint32_t(i * 37 % 129) << 8) | (128u << 16) | (128u << 24));
    Form = new kw::TEventEditForm(nullptr, kw::kPianoRoll);
    Form->SetBounds(0, 0, kWidth, kHeight);
    Form->HandleNeeded();
    Form->Show();
    Form->SetNoteKey(0x4000);
    Form->GridNotes = &Notes;
    Form->LayoutPanels();
    Form->SetTimeZoom(kTicksPerPixel);
    Form->TimeScroller->ScrollTo(0, 0);
    Form->ScrollUpdate(true, false);
    Lane = Form->EventLane;
    Lane->SelectNoteColumn(1);
  }
  ~TBenchLane() {
    Form->GridNotes = nullptr;
    Form->Detach();
    delete Form;
    kw::MainDispMetrics->SetSinglePPI(96);
  }
};

void BM_LaneVisibleNotes_Ours(benchmark::State& state) {
  TBenchLane b(state);
  for (auto _ : state) {
    b.Lane->BuildVisibleNotes();
    benchmark::DoNotOptimize(b.Lane->VisibleNotes.data());
  }
  state.counters["notes_in_view"] = double(b.Lane->VisibleNotes.size());
}

void BM_LaneRepaint_Ours(benchmark::State& state) {
  TBenchLane b(state);
  const int32_t w = b.Lane->Width(), h = b.Lane->Height();
  kw::TDIB dib(w, h, 32);
  for (auto _ : state) {
    b.Lane->PaintLane(dib, {0, 0, w, h});
    benchmark::ClobberMemory();
  }
  state.counters["notes_in_view"] = double(b.Lane->VisibleNotes.size());
  state.counters["lane_w"] = w;
  state.counters["lane_h"] = h;
  if (b.Lane->VisibleNotes.size() < size_t(kNotes * 9 / 10)) state.SkipWithError("the notes are not in view");
}

void BM_LaneScrollEighth_Ours(benchmark::State& state) {
  TBenchLane b(state);
  const int32_t w = b.Lane->Width(), h = b.Lane->Height();
  kw::TDIB dib(w, h, 32);
  b.Lane->PaintLane(dib, {0, 0, w, h});
  int step = 0;
  for (auto _ : state) {
    // What a scroll costs the lane: the window moves its picture (ScrollBy) and the lane
    // paints the uncovered strip and the edge columns.
    const double span = b.Form->TimeScroller->SelLength();
    const int32_t before = b.Form->View.ScrollPixels;
    b.Form->TimeScroller->ScrollTo(0, span / 8 * (++step % 8));
    b.Form->ScrollUpdate(true, false);
    const int32_t dx = before - b.Form->View.ScrollPixels;
    for (int32_t y = 0; y < h; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(dib.GetScanLine(y));
      if (dx > 0) std::memmove(row + dx, row, size_t(w - dx) * 4);
      else if (dx < 0) std::memmove(row, row - dx, size_t(w + dx) * 4);
    }
    const kw::TRect strip = dx >= 0 ? kw::TRect{0, 0, std::min(w, dx + 2), h} : kw::TRect{std::max(0, w + dx - 2), 0, w, h};
    dib.SetClipRect(strip);
    b.Lane->PaintLane(dib, strip);
    const kw::TRect edge = dx >= 0 ? kw::TRect{w - 2, 0, w, h} : kw::TRect{0, 0, 2, h};
    dib.SetClipRect(edge);
    b.Lane->PaintLane(dib, edge);
    dib.ResetClipRect();
    benchmark::ClobberMemory();
  }
  state.counters["notes_in_view"] = double(b.Lane->VisibleNotes.size());
}

// The same stems and discs with cairo: per note a stem rectangle, its length line, an outer
// and an inner disc, over the lane's background.
void BM_LaneStems_Cairo(benchmark::State& state) {
  const int w = kWidth - 80, h = 190;
  kw::TDIB dib(w, h, 32);
  TCairoOn c(dib);
  constexpr double pi = 3.14159265358979323846;
  for (auto _ : state) {
    cairo_surface_mark_dirty(c.Surface);
    cairo_set_source_rgb(c.Cr, 0.11, 0.15, 0.17);
    cairo_paint(c.Cr);
    for (int i = 0; i < kNotes; ++i) {
      const double x = std::round(i * kNoteEvery / kTicksPerPixel);
      const int v = i * 37 % 129;
      const double y = (h - 2) - std::round(v * (h - 2) / 128.0);
      const double g = 0.4 + (i % 16) / 40.0;
      cairo_set_source_rgb(c.Cr, g, 0.7, 0.5);
      cairo_rectangle(c.Cr, x, y, 1, h - y);
      cairo_rectangle(c.Cr, x + 1, y, 1, 1);
      cairo_fill(c.Cr);
      cairo_arc(c.Cr, x + 0.5, y + 0.5, 2.75, 0, 2 * pi);
      cairo_fill(c.Cr);
      cairo_set_source_rgb(c.Cr, g / 2, 0.35, 0.25);
      cairo_arc(c.Cr, x + 0.5, y + 0.5, 2.275, 0, 2 * pi);
      cairo_fill(c.Cr);
    }
    cairo_surface_flush(c.Surface);
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_LaneVisibleNotes_Ours)->Arg(96)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LaneRepaint_Ours)->Arg(96)->Arg(144)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LaneScrollEighth_Ours)->Arg(96)->Arg(144)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LaneStems_Cairo)->Unit(benchmark::kMicrosecond);
KW_BENCHMARK_MAIN_WITH_UNITS()
