// The piano roll's note grid at 1920x1080 with 10,000 notes in view (90 rows of 12 pixels,
// boxes about 12 pixels wide, shadows on): one full repaint (background, row and bar lines,
// shadows, note boxes with their frames and gradients) and one 40-pixel scroll (the picture
// moved, the uncovered strip repainted), beside cairo drawing the same boxes, gradients and
// lines into the same kind of buffer, in milliseconds, at 96 and 144 dpi (the argument; cairo
// draws at 96 dpi). Goals: 8 ms and 4 ms. Also the full
// repaint with a background picture behind the lanes, beside cairo laying the same picture
// under its boxes.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "BenchCairo.h"
#include "BenchMain.h"
#include "BenchNoteGrid.h"
#include "gui/base/DIB.h"
#include "ui/editors/LaneBackdrop.h"

namespace {

using kwbench::TCairoOn;

using namespace kwbench::notegrid;

struct TBenchGrid : TBenchNoteGrid {
  explicit TBenchGrid(const benchmark::State& state) : TBenchNoteGrid(true, int32_t(state.range(0))) {}
};

void BM_GridRepaint_Ours(benchmark::State& state) {
  TBenchGrid b(state);
  kw::TDIB dib(kWidth, kHeight, 32);
  for (auto _ : state) {
    b.Grid->PaintGrid(dib, {0, 0, kWidth, kHeight});
    benchmark::ClobberMemory();
  }
  state.counters["notes_in_view"] = double(b.Model->Visible.size());
  // A hash of the picture (low 32 bits of FNV-1a), to tell a faster paint from a changed one.
  uint64_t hash = 14695981039346656037ull;
  for (int32_t y = 0; y < kHeight; ++y) {
    const uint8_t* row = dib.GetScanLine(y);
    for (int32_t i = 0; i < kWidth * 4; ++i) hash = (hash ^ row[i]) * 1099511628211ull;
  }
  state.counters["picture_hash"] = double(hash & 0xFFFFFFFFu);
  if (b.Model->Visible.size() < size_t(kNotes)) state.SkipWithError("the notes are not in view");
}

void BM_GridScroll40_Ours(benchmark::State& state) {
  TBenchGrid b(state);
  kw::TDIB dib(kWidth, kHeight, 32);
  b.Grid->PaintGrid(dib, {0, 0, kWidth, kHeight});
  int step = 0;
  for (auto _ : state) {
    // A scroll moves the picture and paints the uncovered strip (and the moved edge columns).
    const int dx = (++step % 2) ? -40 : 40;
    b.Form->View.SetScrollTicks(b.Form->View.ScrollTicks - dx);
    for (int32_t y = 0; y < kHeight; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(dib.GetScanLine(y));
      if (dx > 0) std::memmove(row + dx, row, size_t(kWidth - dx) * 4);
      else std::memmove(row, row - dx, size_t(kWidth + dx) * 4);
    }
    const kw::TRect strip = dx > 0 ? kw::TRect{0, 0, dx + 2, kHeight} : kw::TRect{kWidth + dx - 2, 0, kWidth, kHeight};
    dib.SetClipRect(strip);
    b.Grid->PaintGrid(dib, strip);
    dib.ResetClipRect();
    benchmark::ClobberMemory();
  }
}

// A 1280 x 720 picture of soft stripes, centred behind the lanes.
constexpr int32_t kPicWidth = 1280, kPicHeight = 720;
void MakeBackPicture(kw::TDIB& pic) {
  pic.SetSizeAndDepth(kPicWidth, kPicHeight, 32);
  for (int32_t y = 0; y < kPicHeight; ++y)
    pic.FillRect({0, y, kPicWidth, y + 1}, 0xFF000000u | uint32_t(40 + y % 64) << 16 | uint32_t(60 + y / 12), 256);
}

void BM_GridRepaintPicture_Ours(benchmark::State& state) {
  const std::string file =
      (std::filesystem::temp_directory_path() / ("notegrid_back_" + std::to_string(getpid()) + ".png")).string();
  {
    kw::TDIB pic;
    MakeBackPicture(pic);
    pic.SaveToFile(file);
  }
  if (!kw::SetBackgroundPicture(file)) state.SkipWithError("the picture did not load");
  std::filesystem::remove(file);
  {
    TBenchGrid b(state);
    kw::TDIB dib(kWidth, kHeight, 32);
    for (auto _ : state) {
      b.Grid->PaintGrid(dib, {0, 0, kWidth, kHeight});
      benchmark::ClobberMemory();
    }
  }
  kw::FreeLaneBackdrops();
}

// The same picture with cairo: background, row lines, bar lines, per note a shadow, a frame,
// a rounded border and a vertical gradient.
void CairoGrid(benchmark::State& state, bool withPicture) {
  kw::TDIB dib(kWidth, kHeight, 32);
  TCairoOn c(dib);
  kw::TDIB pic;
  cairo_surface_t* picture = nullptr;
  if (withPicture) {
    MakeBackPicture(pic);
    picture = cairo_image_surface_create_for_data(pic.GetPixels(), CAIRO_FORMAT_ARGB32, kPicWidth, kPicHeight,
                                                  pic.Stride());
  }
  for (auto _ : state) {
    cairo_surface_mark_dirty(c.Surface);
    cairo_set_source_rgb(c.Cr, 0.25, 0.25, 0.25);
    cairo_paint(c.Cr);
    if (picture) {
      cairo_set_source_surface(c.Cr, picture, (kWidth - kPicWidth) / 2, (kHeight - kPicHeight) / 2);
      cairo_paint(c.Cr);
    }
    cairo_set_source_rgb(c.Cr, 0.28, 0.28, 0.28);
    for (int r = 0; r < kRows; ++r) cairo_rectangle(c.Cr, 0, r * kRowHeight + kRowHeight - 1, kWidth, 1);
    cairo_fill(c.Cr);
    cairo_set_source_rgb(c.Cr, 0.45, 0.45, 0.45);
    for (int x = 0; x < kWidth; x += 96) cairo_rectangle(c.Cr, x, 0, 1, kHeight);
    cairo_fill(c.Cr);
    const int perRow = kNotes / kRows + 1;
    for (int i = 0; i < perRow; ++i)
      for (int k = 0; k < kRows; ++k) {
        const double x = i * kNoteEvery + k % 5, y = (kRows - 1 - k) * kRowHeight;
        if (x >= kWidth) continue;
        cairo_set_source_rgba(c.Cr, 0, 0, 0, 0.05);
        cairo_rectangle(c.Cr, x - 2, y + kRowHeight + 3, kNoteLength - 2, 3);
        cairo_fill(c.Cr);
        cairo_set_source_rgba(c.Cr, 0, 0, 0, 0.125);
        kwbench::RoundedRectPath(c.Cr, x - 0.5, y - 1.5, x + kNoteLength + 0.5, y + kRowHeight - 0.5, 3);
        cairo_stroke(c.Cr);
        cairo_set_source_rgb(c.Cr, 0.35, 0.45, 0.25);
        kwbench::RoundedRectPath(c.Cr, x + 0.5, y + 0.5, x + kNoteLength - 0.5, y + kRowHeight - 1.5, 2);
        cairo_stroke(c.Cr);
        cairo_pattern_t* g = cairo_pattern_create_linear(0, y + 2, 0, y + kRowHeight - 3);
        cairo_pattern_add_color_stop_rgba(g, 0, 0.6, 0.8, 0.5, 0.9);
        cairo_pattern_add_color_stop_rgba(g, 1, 0.45, 0.65, 0.35, 0.9);
        cairo_set_source(c.Cr, g);
        cairo_rectangle(c.Cr, x + 2, y + 2, kNoteLength - 4, kRowHeight - 5);
        cairo_fill(c.Cr);
        cairo_pattern_destroy(g);
      }
    cairo_surface_flush(c.Surface);
    benchmark::ClobberMemory();
  }
  if (picture) cairo_surface_destroy(picture);
}

void BM_GridRepaint_Cairo(benchmark::State& state) { CairoGrid(state, false); }
void BM_GridRepaintPicture_Cairo(benchmark::State& state) { CairoGrid(state, true); }

}  // namespace

BENCHMARK(BM_GridRepaint_Ours)->Arg(96)->Arg(144)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridScroll40_Ours)->Arg(96)->Arg(144)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridRepaint_Cairo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridRepaintPicture_Ours)->Arg(96)->Arg(144)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridRepaintPicture_Cairo)->Unit(benchmark::kMillisecond);
KW_BENCHMARK_MAIN_WITH_UNITS()
