// The mixer window's meters and cables with all 105 strips in one 1080 px high window: a meter
// tick (the levels read, the changed meters found, every meter painted; peak meters, then
// waveforms) beside pixman compositing the same lit and unlit cells, and a full repaint with
// ten routing cables beside cairo drawing the same curves, at 96 and 144 dpi, in microseconds.
// Goals: the meter tick within 1 ms, the full repaint with cables within 8 ms.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>

#include <vector>

#include "BenchCairo.h"
#include "BenchPictureHash.h"
#include "BenchMain.h"
#include "audio/AudioMeter.h"
#include "engine/FXTrack.h"
#include "engine/MixerRouteCommands.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickPaintList.h"
#include "platform/WinHeadless.h"
#include "ui/mixer/FXForm.h"
#include "ui/mixer/MixerMeters.h"

namespace {

using kwbench::TCairoOn;

constexpr int kWidth = 1920, kHeight = 1080;

struct TBenchMixer {
  kw::TFXForm* Form = nullptr;
  explicit TBenchMixer(int32_t ppi, bool waveforms) {
    kw::headless::Install();
    kw::MainDispMetrics->SetSinglePPI(ppi);
    kw::CreateMixerTracks();
    Form = kw::CreateMixerWindow(nullptr);
    Form->SetBounds(0, 0, kWidth, kHeight);
    Form->HandleNeeded();
    Form->Show();
    if (waveforms) Form->ToggleWaveforms();
  }
  ~TBenchMixer() {
    delete Form;
    kw::FreeMixerTracks();
    kw::MainDispMetrics->SetSinglePPI(96);
  }
};

// What the audio thread stores between two ticks: a block of a level through every meter.
void FeedMeters(int32_t tick) {
  static std::vector<float> block(2 * 735);
  const float level = 0.1f + 0.8f * float(tick % 17) / 17.f;
  for (size_t i = 0; i < block.size(); ++i) block[i] = (i & 2) ? level : -level;
  for (kw::TFXTrack& t : kw::FXTracks) kw::ProcessAudioMeter(t.Meter, block.data(), 735);
}

void PaintMeters(TBenchMixer& m, kw::TDIB& dib) {
  m.Form->UpdateMeters();
  for (const kw::TFXTrackControls& c : m.Form->Controls)
    if (c.Strip) kw::PaintTrackMeter(*c.Strip, c.Strip->Track(), dib, c.Strip->Left() + c.Strip->MeterRect.Left,
                                     c.Strip->MeterRect.Top);
}

// The meters after a fixed number of ticks of a fresh window: the same in every run and build
// that paints alike, whatever number of timed ticks ran.
double MeterTickHash(int32_t ppi, bool waveforms) {
  TBenchMixer m(ppi, waveforms);
  kw::TDIB dib(kWidth, kHeight, 32);
  for (int32_t tick = 0; tick < 40; ++tick) {
    FeedMeters(tick);
    PaintMeters(m, dib);
  }
  return kwbench::PictureHash(dib);
}

void BM_MixerMeterTick_Ours(benchmark::State& state) {
  const double hash = MeterTickHash(int32_t(state.range(0)), state.range(1) != 0);
  TBenchMixer m(int32_t(state.range(0)), state.range(1) != 0);
  kw::TDIB dib(kWidth, kHeight, 32);
  int32_t tick = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FeedMeters(tick++);
    state.ResumeTiming();
    PaintMeters(m, dib);
    benchmark::ClobberMemory();
  }
  state.counters["picture_hash"] = hash;
}

// pixman composites an unlit and a lit cell of each meter's size for both channels of every
// strip, the way a bitmap-backed meter draws.
void BM_MixerMeterCells_Pixman(benchmark::State& state) {
  const double s = double(state.range(0)) / 96.0;
  const int cellW = int(4 * s), cellH = int(700 * s * 96 / state.range(0));
  std::vector<uint32_t> dst(size_t(kWidth) * kHeight), lit(size_t(cellW) * cellH, 0xFF4AE45Au),
      unlit(size_t(cellW) * cellH, 0xFF433D36u);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, dst.data(), kWidth * 4);
  pixman_image_t* l = pixman_image_create_bits(PIXMAN_a8r8g8b8, cellW, cellH, lit.data(), cellW * 4);
  pixman_image_t* u = pixman_image_create_bits(PIXMAN_a8r8g8b8, cellW, cellH, unlit.data(), cellW * 4);
  const int strip = int(20 * s);
  int tick = 0;
  for (auto _ : state) {
    const int split = cellH * (tick++ % 17) / 17;
    for (int t = 0; t < kw::kMixerTrackCount; ++t)
      for (int c = 0; c < 2; ++c) {
        const int x = (t * strip + c * cellW) % (kWidth - cellW), y = int(200 * s);
        pixman_image_composite32(PIXMAN_OP_SRC, u, nullptr, d, 0, 0, 0, 0, x, y, cellW, split);
        pixman_image_composite32(PIXMAN_OP_SRC, l, nullptr, d, 0, split, 0, 0, x, y + split, cellW, cellH - split);
      }
    benchmark::ClobberMemory();
  }
  pixman_image_unref(u);
  pixman_image_unref(l);
  pixman_image_unref(d);
}

void RouteTen(TBenchMixer& m) {
  m.Form->SelectTrack(20, 0);
  for (int32_t t = 5; t < 45; t += 4) kw::SetTrackRoute(20, t, 1);
}

// The window with its cables at rest after three paints of a fresh window (the cables wobble
// from a random phase, so the timed picture is not the same in every run).
double CablesHash(int32_t ppi) {
  TBenchMixer m(ppi, false);
  RouteTen(m);
  m.Form->CableAmplitude = 0;
  m.Form->CablePhase = 0;
  kw::TDIB dib(kWidth, kHeight, 32);
  dib.GetVectorRenderer();
  for (int i = 0; i < 3; ++i) kw::PaintWindowControlInto(m.Form, dib, 0, 0);
  return kwbench::PictureHash(dib);
}

void BM_MixerRepaintWithCables_Ours(benchmark::State& state) {
  const double hash = CablesHash(int32_t(state.range(0)));
  TBenchMixer m(int32_t(state.range(0)), false);
  RouteTen(m);
  kw::TDIB dib(kWidth, kHeight, 32);
  dib.GetVectorRenderer();
  for (auto _ : state) {
    kw::PaintWindowControlInto(m.Form, dib, 0, 0);
    benchmark::ClobberMemory();
  }
  state.counters["cables"] = double(m.Form->CablesBoxes[1]->Cables.size());
  state.counters["picture_hash"] = hash;
}

// cairo strokes ten cubic cables of the same reach and width over the window.
void BM_MixerCables_Cairo(benchmark::State& state) {
  const double s = double(state.range(0)) / 96.0, w = 20 * s;
  kw::TDIB dib(kWidth, kHeight, 32);
  TCairoOn c(dib);
  for (auto _ : state) {
    cairo_surface_mark_dirty(c.Surface);
    cairo_set_line_width(c.Cr, s);
    for (int t = 5; t < 45; t += 4) {
      const double x0 = 20 * w + w / 2, y0 = kHeight - 30 * s, x3 = t * w + w / 2, y3 = kHeight - 40 * s;
      cairo_move_to(c.Cr, x0, y0);
      cairo_curve_to(c.Cr, x0 + 2.0 / 3 * (x3 - x0), kHeight - 2 * s, x3, kHeight - 2 * s, x3, y3);
      cairo_set_source_rgba(c.Cr, 0.29, 0.89, 0.66, 248 / 255.0);
      cairo_stroke(c.Cr);
    }
    cairo_surface_flush(c.Surface);
    benchmark::ClobberMemory();
  }
}

void Scales(benchmark::internal::Benchmark* b) {
  for (int ppi : {96, 144}) b->Args({ppi, 0});
}
void ScalesAndViews(benchmark::internal::Benchmark* b) {
  for (int ppi : {96, 144})
    for (int wave : {0, 1}) b->Args({ppi, wave});
}

}  // namespace

BENCHMARK(BM_MixerMeterTick_Ours)->Apply(ScalesAndViews)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixerMeterCells_Pixman)->Apply(Scales)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixerRepaintWithCables_Ours)->Apply(Scales)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixerCables_Cairo)->Apply(Scales)->Unit(benchmark::kMicrosecond);
KW_BENCHMARK_MAIN_WITH_UNITS()
