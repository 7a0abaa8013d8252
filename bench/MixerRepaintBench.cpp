// The mixer window at 1920x1080 with all 105 tracks, each with five loaded effect slots: one
// full repaint in "Compact" and in "Wide 3" at 96 and 144 dpi, and a change of the current
// track with the repaint it asks for (between inserts, and onto the master and off it),
// beside cairo drawing the same rounded rectangles, gradients and rotated names into the same
// kind of buffer, in microseconds per frame.
// Goals: the full repaint within 8 ms, the selection change within 2 ms.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BenchCairo.h"
#include "BenchCairoFont.h"
#include "BenchMain.h"
#include "BenchPictureHash.h"
#include "engine/DSPPlugin.h"
#include "engine/FXTrack.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickPaintList.h"
#include "gui/controls/KnobPictures.h"
#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"
#include "platform/WinPaint.h"
#include "platform/WinWindows.h"
#include "ui/main/MainSettings.h"
#include "ui/mixer/FXForm.h"
#include "ui/mixer/MixerLayout.h"

namespace {

using kwbench::kBenchFontFile;
using kwbench::TCairoFont;
using kwbench::TCairoOn;

constexpr int kWidth = 1920, kHeight = 1080, kLoadedSlots = 5;

class TBenchEffect : public kw::TNativePluginObject {
 public:
  int32_t ParamCount() const override { return 0; }
  int32_t ProcessParam(int32_t, int32_t v, uint32_t) override { return v; }
  intptr_t Dispatch(int32_t, intptr_t, intptr_t) override { return 0; }
  std::string GetName(int32_t, int32_t, int32_t) override { return {}; }
};

struct TBenchMixer {
  kw::TFXForm* Form = nullptr;
  TBenchMixer(int32_t ppi, int32_t mode) {
    kw::headless::Install();
    kw::MainDispMetrics->SetSinglePPI(ppi);
    kw::CreateMixerTracks();
    for (int32_t t = 0; t < kw::kMixerTrackCount; ++t)
      for (int32_t s = 0; s < kLoadedSlots; ++s) {
        kw::TPluginRack& r = *kw::MixerSlot(t, s);
        r.Plugin = std::make_unique<TBenchEffect>();
        r.PluginKind = kw::pkNative;
        r.PluginName = "Effect " + std::to_string(s + 1);
      }
    Form = kw::CreateMixerWindow(nullptr);
    Form->SetBounds(0, 0, kWidth, kHeight);
    Form->HandleNeeded();
    Form->Show();
    Form->SetLayoutMode(mode);
    // The cables wobble from a random phase; at rest the picture, and its hash, is the same
    // in every run and build.
    Form->CableAmplitude = 0;
    Form->CablePhase = 0;
    // Controls that fade in or out as the layout settles change the picture for about a
    // second: let their animations end before painting.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end) {
      kw::Application->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~TBenchMixer() {
    delete Form;
    kw::FreeMixerTracks();
    kw::MainDispMetrics->SetSinglePPI(96);
  }
};

// The picture after a fixed number of paints of a fresh window: some looks move on at each
// paint, so the last timed paint depends on how many ran; this one is the same in every run
// and build.
double RepaintHash(int32_t ppi, int32_t mode) {
  TBenchMixer m(ppi, mode);
  kw::TDIB dib(kWidth, kHeight, 32);
  dib.GetVectorRenderer();
  for (int i = 0; i < 3; ++i) kw::PaintWindowControlInto(m.Form, dib, 0, 0);
  return kwbench::PictureHash(dib);
}

void BM_MixerRepaint_Ours(benchmark::State& state) {
  const double hash = RepaintHash(int32_t(state.range(0)), int32_t(state.range(1)));
  TBenchMixer m(int32_t(state.range(0)), int32_t(state.range(1)));
  kw::TDIB dib(kWidth, kHeight, 32);
  dib.GetVectorRenderer();
  for (auto _ : state) {
    kw::PaintWindowControlInto(m.Form, dib, 0, 0);
    benchmark::ClobberMemory();
  }
  state.counters["picture_hash"] = hash;
  int32_t strips = 0;
  for (const auto& c : m.Form->Controls) strips += c.Strip && c.Strip->Left() < kWidth;
  state.counters["strips_in_view"] = strips;
  state.counters["slot_rows"] = m.Form->Geometry.SlotRows;
}

std::vector<uint32_t> ScreenPixels(kw::TFXForm* form) {
  kw::TRect r;
  kw::GetWindowRect(form->Handle(), r);
  return kw::headless::ComposeScreen(r);
}

double PixelsHash(const std::vector<uint32_t>& pixels) {
  uint32_t h = 2166136261u;
  for (uint32_t p : pixels)
    for (int b = 0; b < 4; ++b) h = (h ^ ((p >> (8 * b)) & 0xFF)) * 16777619u;
  return double(h >> 8);  // exact in a double
}

// The window on the screen after a fixed run of selection changes, each painted as its paint
// message does, beside the same window painted whole afterwards: a selection change that
// repainted all it changed leaves no pixel apart but the few that anti-aliasing rounds one
// step another way when a shape is cut at another clip.
struct TSelectionCheck {
  double Hash = 0;
  int64_t DifferingPixels = 0;
  int32_t LargestChannelStep = 0;
};

TSelectionCheck CheckSelectionPaints(int32_t ppi, int32_t mode) {
  TBenchMixer m(ppi, mode);
  kw::RedrawWindow(m.Form->Handle(), nullptr, 0, kw::RDW_UPDATENOW | kw::RDW_ALLCHILDREN);
  for (int32_t track : {1, 2, 3, 7, 6, 0, 104, 5}) {
    m.Form->SelectTrack(track, 0);
    kw::RedrawWindow(m.Form->Handle(), nullptr, 0, kw::RDW_UPDATENOW | kw::RDW_ALLCHILDREN);
  }
  const std::vector<uint32_t> changed = ScreenPixels(m.Form);
  kw::RedrawWindow(m.Form->Handle(), nullptr, 0, kw::RDW_INVALIDATE | kw::RDW_UPDATENOW | kw::RDW_ALLCHILDREN);
  const std::vector<uint32_t> whole = ScreenPixels(m.Form);
  TSelectionCheck check;
  check.Hash = PixelsHash(changed);
  for (size_t i = 0; i < changed.size() && i < whole.size(); ++i) {
    if (changed[i] == whole[i]) continue;
    ++check.DifferingPixels;
    for (int b = 0; b < 32; b += 8)
      check.LargestChannelStep =
          std::max(check.LargestChannelStep, std::abs(int32_t((changed[i] >> b) & 0xFF) - int32_t((whole[i] >> b) & 0xFF)));
  }
  return check;
}

// One timed step: the current track moves, and the window paints what the selection
// invalidated, as its paint message does. Kept out of line so that an instruction profiler
// can count the steps alone.
[[gnu::noinline]] void SelectAndPaint(kw::TFXForm* form, int32_t track) {
  form->SelectTrack(track, 0);
  kw::RedrawWindow(form->Handle(), nullptr, 0, kw::RDW_UPDATENOW | kw::RDW_ALLCHILDREN);
}

void BM_MixerSelectionChange_Ours(benchmark::State& state) {
  const TSelectionCheck check = CheckSelectionPaints(int32_t(state.range(0)), int32_t(state.range(1)));
  TBenchMixer m(int32_t(state.range(0)), int32_t(state.range(1)));
  kw::RedrawWindow(m.Form->Handle(), nullptr, 0, kw::RDW_UPDATENOW | kw::RDW_ALLCHILDREN);
  state.counters["picture_hash"] = check.Hash;
  state.counters["px_unlike_whole_paint"] = double(check.DifferingPixels);
  state.counters["largest_step"] = check.LargestChannelStep;
  // The first change leaves the master, whose inspector differs most, and paints far more
  // than the steps between inserts that the loop times; it is made before the loop.
  m.Form->SelectTrack(1, 0);
  kw::RedrawWindow(m.Form->Handle(), nullptr, 0, kw::RDW_UPDATENOW | kw::RDW_ALLCHILDREN);
  int32_t track = 2;
  for (auto _ : state) {
    // The current track moves one strip on.
    SelectAndPaint(m.Form, track);
    track = track % 20 + 1;
    benchmark::ClobberMemory();
  }
}

// A change onto the master and back off it, the dearest selection changes: every route
// button changes, and so does most of the inspector.
void BM_MixerSelectionChangeMaster_Ours(benchmark::State& state) {
  TBenchMixer m(int32_t(state.range(0)), int32_t(state.range(1)));
  // The first changes of a fresh window draw the pictures later paints reuse.
  for (int32_t track : {1, 0, 1}) {
    m.Form->SelectTrack(track, 0);
    kw::RedrawWindow(m.Form->Handle(), nullptr, 0, kw::RDW_UPDATENOW | kw::RDW_ALLCHILDREN);
  }
  int32_t track = 2;
  bool master = true;
  for (auto _ : state) {
    SelectAndPaint(m.Form, master ? 0 : track);
    if (!master) track = track % 20 + 1;
    master = !master;
    benchmark::ClobberMemory();
  }
}

// The old measure beside it: the whole window painted after each selection change.
void BM_MixerSelectionChangeFullPaint_Ours(benchmark::State& state) {
  TBenchMixer m(int32_t(state.range(0)), int32_t(state.range(1)));
  kw::TDIB dib(kWidth, kHeight, 32);
  dib.GetVectorRenderer();
  int32_t track = 1;
  for (auto _ : state) {
    m.Form->SelectTrack(track, 0);
    track = track % 20 + 1;
    kw::PaintWindowControlInto(m.Form, dib, 0, 0);
    benchmark::ClobberMemory();
  }
}

// The window's first open, as its key opens it: the window made and laid out over the tracks,
// shown, and its first paint through the paint message; each run a new window (the tracks and
// their effects stay, the knob pictures kept by the window before do not). Wall time of the
// whole, and its two halves as counters in ms.
void BM_MixerFirstOpen_Ours(benchmark::State& state) {
  const int32_t ppi = int32_t(state.range(0)), mode = int32_t(state.range(1));
  std::unique_ptr<TBenchMixer> tracks;
  // A new window opens in the layout the user chose last.
  const int32_t savedMode = kw::MainSwitches.FXViewMode;
  kw::MainSwitches.FXViewMode = mode;
  double makeMs = 0, paintMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!tracks) tracks = std::make_unique<TBenchMixer>(ppi, mode);
    delete tracks->Form;
    tracks->Form = nullptr;
    // The knob pictures a window before kept: each run opens as the first window does.
    kw::knobpictures::Forget();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    kw::TFXForm* form = kw::CreateMixerWindow(nullptr);
    form->SetBounds(0, 0, kWidth, kHeight);
    form->HandleNeeded();
    form->Show();
    const auto t1 = std::chrono::steady_clock::now();
    kw::RedrawWindow(form->Handle(), nullptr, 0, kw::RDW_UPDATENOW | kw::RDW_ALLCHILDREN);
    const auto t2 = std::chrono::steady_clock::now();
    tracks->Form = form;
    makeMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    paintMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    benchmark::ClobberMemory();
  }
  state.counters["make_ms"] = makeMs / double(state.iterations());
  state.counters["first_paint_ms"] = paintMs / double(state.iterations());
  tracks.reset();
  kw::MainSwitches.FXViewMode = savedMode;
}

// The same strips with cairo: per strip a body, a header gradient, the slot rows with names,
// a rounded meter box with its gradient and the name turned upwards.
void BM_MixerStrips_Cairo(benchmark::State& state) {
  const double s = double(state.range(0)) / 96.0;
  const int32_t mode = int32_t(state.range(1));
  const double w = kw::StripWidth(mode, float(s));
  kw::TDIB dib(kWidth, kHeight, 32);
  TCairoOn c(dib);
  TCairoFont font;
  cairo_set_font_face(c.Cr, font.CairoFace);
  cairo_set_font_size(c.Cr, 11 * s);
  const double header = (mode == kw::mlExtraLarge ? 44 : 96) * s, rowH = 14 * s;
  for (auto _ : state) {
    cairo_surface_mark_dirty(c.Surface);
    cairo_set_source_rgb(c.Cr, 0.22, 0.25, 0.27);
    cairo_paint(c.Cr);
    for (int t = 0; t < kw::kMixerTrackCount; ++t) {
      const double x = t * w;
      if (x > kWidth) break;
      cairo_set_source_rgb(c.Cr, 0.39, 0.42, 0.44);
      cairo_rectangle(c.Cr, x, header, w, kHeight - header);
      cairo_fill(c.Cr);
      cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, header);
      cairo_pattern_add_color_stop_rgb(g, 0, 0.30, 0.33, 0.35);
      cairo_pattern_add_color_stop_rgb(g, 1, 0.27, 0.30, 0.32);
      cairo_rectangle(c.Cr, x, 0, w, header);
      cairo_set_source(c.Cr, g);
      cairo_fill(c.Cr);
      cairo_pattern_destroy(g);
      for (int r = 0; r < kLoadedSlots + 1; ++r) {
        cairo_set_source_rgb(c.Cr, 0.36, 0.39, 0.41);
        cairo_rectangle(c.Cr, x + 1, header + r * rowH, w - 2, rowH);
        cairo_fill(c.Cr);
        if (r < kLoadedSlots) {
          cairo_set_source_rgb(c.Cr, 0.8, 0.8, 0.8);
          cairo_move_to(c.Cr, x + 2, header + (r + 1) * rowH - 3 * s);
          cairo_show_text(c.Cr, ("Effect " + std::to_string(r + 1)).c_str());
        }
      }
      const double mt = header + (kLoadedSlots + 1) * rowH + 5 * s, mb = kHeight - 140 * s;
      kwbench::RoundedRectPath(c.Cr, x + w / 2 - 5 * s, mt, x + w / 2 + 5 * s, mb, 2 * s);
      cairo_set_source_rgb(c.Cr, 0.17, 0.15, 0.11);
      cairo_fill(c.Cr);
      cairo_pattern_t* mg = cairo_pattern_create_linear(0, mt, 0, mb);
      cairo_pattern_add_color_stop_rgb(mg, 0, 0.25, 0.28, 0.30);
      cairo_pattern_add_color_stop_rgb(mg, 1, 0.21, 0.24, 0.26);
      cairo_rectangle(c.Cr, x + w / 2 - 3 * s, mt + 2 * s, 6 * s, mb - mt - 4 * s);
      cairo_set_source(c.Cr, mg);
      cairo_fill(c.Cr);
      cairo_pattern_destroy(mg);
      cairo_save(c.Cr);
      cairo_move_to(c.Cr, x + w / 2 + 4 * s, header - 4 * s);
      cairo_rotate(c.Cr, -3.14159265358979323846 / 2);
      cairo_set_source_rgb(c.Cr, 0.75, 0.75, 0.75);
      cairo_show_text(c.Cr, ("Insert " + std::to_string(t)).c_str());
      cairo_restore(c.Cr);
    }
    cairo_surface_flush(c.Surface);
    benchmark::ClobberMemory();
  }
}

void Layouts(benchmark::internal::Benchmark* b) {
  for (int ppi : {96, 144})
    for (int mode : {kw::mlCompact, kw::mlWide3}) b->Args({ppi, mode});
}

}  // namespace

BENCHMARK(BM_MixerRepaint_Ours)->Apply(Layouts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixerSelectionChange_Ours)->Apply(Layouts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixerSelectionChangeMaster_Ours)->Apply(Layouts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixerSelectionChangeFullPaint_Ours)->Apply(Layouts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixerFirstOpen_Ours)->Apply(Layouts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixerStrips_Cairo)->Apply(Layouts)->Unit(benchmark::kMicrosecond);
KW_BENCHMARK_MAIN_WITH_UNITS()
