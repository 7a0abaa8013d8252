// Repainting the audio editor's view: a 10-minute stereo 44.1 kHz file made by sox in a
// 1920 x 1080 view, painted whole zoomed out, at 0.35 and 0.1 frames per pixel, in dual view
// (again at one zoom, and first after a zoom change), after each of ten "Zoom in" steps, and
// after a 100-pixel scroll (the kept picture moved and the strip painted); beside cairo
// stroking the same per-column peak lines into the same bitmap. Goal: a repaint under 8 ms, a
// scroll under 4 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchCairo.h"
#include "BenchMain.h"
#include "BenchPictureHash.h"
#include "BenchSoxFile.h"
#include "audio/SmpLoader.h"
#include "audio/WAVSample.h"
#include "core/VorirArevUdaruLibrary.h"
#include "gui/base/DIB.h"
#include "gui/base/QuickScroller.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/controls/WAVScope.h"
#include "gui/vcl/Form.h"
#include "platform/TempFolder.h"
#include "platform/WinHeadless.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace {

constexpr int32_t kViewW = 1920, kViewH = 1080;

using kwbench::TenMinutes;

// A frame whose view is 1920 x 1080, on the sample.
struct TEditorView {
  TEditorView() : Form(nullptr) {
    kw::headless::Install();
    // The program loads the shared thread bank at start: the spectrum's columns run on it.
    kw::LoadVorirArevUdaru();
    Form.SetBorderStyle(kw::TFormBorderStyle::bsNone);
    Form.SetBounds(0, 0, kViewW, kViewH + 200);
    Editor = new kw::TMEnvEditor(&Form);
    Editor->SetParent(&Form);
    Editor->SetBounds(0, 0, kViewW, kViewH + 200);
    Editor->SetSample(TenMinutes());
    // The view exactly 1920 x 1080 whatever the bar and the scroller take.
    Editor->SetBounds(0, 0, kViewW, Editor->Height() + kViewH - Editor->EnvVisual->Height());
    Editor->ZoomAll();
  }
  // Frames per pixel f around the file's middle.
  void ZoomTo(double fpp) {
    const double span = Editor->FramesToTime(fpp * kViewW);
    const double mid = Editor->ContentLength / 2;
    // Centred: a range running past the end would be cut there, and two zooms near zoomed out
    // would come out alike.
    Editor->ZoomTime(mid - span / 2, mid + span / 2);
  }
  kw::TForm Form;
  kw::TMEnvEditor* Editor = nullptr;
};

void BM_EditorRepaint(benchmark::State& state) {
  if (!TenMinutes()) {
    state.SkipWithError("sox could not make the file");
    return;
  }
  TEditorView v;
  // 0 zoomed out, 1 at 0.35, 2 at 0.1 frames per pixel, 3 dual view zoomed out, 4 dual view
  // painted first after each zoom change (near zoomed out, two zooms in turn: the spectrum's
  // analysis is left to the scope's timer), 5 as 7 with every bin of the spectrum measured,
  // quiet or not (the picture is the same), 6 dual view repainted with its spectrum columns
  // measured but its picture not kept (colouring and blending only), 7 as 4 and then the
  // timer's steps and the repaint that shows the whole spectrum.
  const int64_t mode = state.range(0);
  if (mode == 5) v.Editor->Scope()->SkipQuietBins = false;
  if (mode == 1) v.ZoomTo(0.35);
  if (mode == 2) v.ZoomTo(0.1);
  if (mode >= 3) {
    v.Editor->DualView = true;
    v.Editor->SetViewMode(0);
  }
  kw::TDIB dib;
  dib.SetSizeAndDepth(kViewW, kViewH, 32);
  // The spectrum measured whole, as the scope's timer does after a paint asks for it.
  const auto analyse = [&] {
    while (!v.Editor->Scope()->MeasurePendingColumns()) {
    }
  };
  // Repaints at one zoom: the first paint, which asks for the spectrum, the analysis and the
  // paint that shows it are not timed.
  if (mode == 3 || mode == 6) {
    v.Editor->PaintView(dib);
    analyse();
    v.Editor->PaintView(dib);
  }
  int64_t turn = 0;
  for (auto _ : state) {
    if (mode == 6) {
      state.PauseTiming();
      // Setting the threading again drops the kept picture, not the measured columns.
      v.Editor->Scope()->SetThreading(v.Editor->Scope()->ThreadFlags);
      state.ResumeTiming();
    }
    if (mode == 4 || mode == 5 || mode == 7) {
      state.PauseTiming();
      v.ZoomTo(turn++ % 2 ? 13000 : 12000);
      state.ResumeTiming();
    }
    v.Editor->PaintView(dib);
    if (mode == 5 || mode == 7) {
      analyse();
      v.Editor->PaintView(dib);
    }
  }
  state.counters["fpp"] = v.Editor->FramesPerPixel;
  state.counters["hash"] = kwbench::PictureHash(dib);
}
// CPU counts every thread of the process: the spectrum's columns run on the thread bank.
BENCHMARK(BM_EditorRepaint)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_EditorZoomInSteps(benchmark::State& state) {
  if (!TenMinutes()) {
    state.SkipWithError("sox could not make the file");
    return;
  }
  TEditorView v;
  kw::TDIB dib;
  dib.SetSizeAndDepth(kViewW, kViewH, 32);
  for (auto _ : state) {
    state.PauseTiming();
    v.Editor->ZoomAll();
    state.ResumeTiming();
    for (int i = 0; i < 10; ++i) {
      v.Editor->ZoomCommand(0);
      v.Editor->PaintView(dib);
    }
  }
  state.counters["hash"] = kwbench::PictureHash(dib);
  // Per step.
  state.counters["steps"] = 10;
}
BENCHMARK(BM_EditorZoomInSteps)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EditorScroll100(benchmark::State& state) {
  if (!TenMinutes()) {
    state.SkipWithError("sox could not make the file");
    return;
  }
  TEditorView v;
  v.ZoomTo(64);
  v.Editor->UpdateViewBitmap();
  kw::TQuickScroller* s = v.Editor->TimeScroller;
  double dir = 1;
  for (auto _ : state) {
    double p = s->Position() + dir * 100 * v.Editor->TimePerPixel;
    if (p + s->SelLength() > s->Max() || p < s->Min()) {
      dir = -dir;
      p = s->Position() + dir * 100 * v.Editor->TimePerPixel;
    }
    s->ScrollTo(0, p);
    v.Editor->UpdateViewBitmap();
  }
  state.counters["strips"] = double(v.Editor->ScrollPaints);
}
BENCHMARK(BM_EditorScroll100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the view's background filled and the per-column peak lines (the same minima and
// maxima the view shows, read once) stroked by cairo.
void BM_CairoPeakLines(benchmark::State& state) {
  kw::TWAVSample* sample = TenMinutes();
  if (!sample) {
    state.SkipWithError("sox could not make the file");
    return;
  }
  const double fpp = double(sample->Length) / kViewW;
  std::vector<float> lo(kViewW), hi(kViewW);
  for (int32_t x = 0; x < kViewW; ++x) {
    const int32_t a = int32_t(x * fpp), b = std::min(int32_t((x + 1) * fpp), sample->Length);
    float mn = 1, mx = -1;
    for (int32_t i = a; i < b; ++i) {
      const float v = (sample->GetValue(i, 0) + sample->GetValue(i, 1)) * 0.5f;
      mn = std::min(mn, v);
      mx = std::max(mx, v);
    }
    lo[size_t(x)] = mn;
    hi[size_t(x)] = mx;
  }
  kw::TDIB dib;
  dib.SetSizeAndDepth(kViewW, kViewH, 32);
  kwbench::TCairoOn c(dib);
  const double mid = kViewH / 2.0, half = kViewH / 2.0;
  for (auto _ : state) {
    cairo_set_source_rgb(c.Cr, 0.21, 0.22, 0.30);
    cairo_paint(c.Cr);
    cairo_set_source_rgb(c.Cr, 0.82, 0.83, 0.92);
    cairo_set_line_width(c.Cr, 1);
    for (int32_t x = 0; x < kViewW; ++x) {
      cairo_move_to(c.Cr, x + 0.5, mid - hi[size_t(x)] * half);
      cairo_line_to(c.Cr, x + 0.5, mid - lo[size_t(x)] * half + 1);
    }
    cairo_stroke(c.Cr);
    cairo_surface_flush(c.Surface);
  }
}
BENCHMARK(BM_CairoPeakLines)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

KW_BENCHMARK_MAIN_WITH_UNITS()
