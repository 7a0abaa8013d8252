// The channel rack at 1920x1080 with 500 channels scrolled to the middle: half of them show
// 64-step grids, half note previews of one 10,000-note pattern. One full repaint and a
// one-row scroll with its repaint at 96 and 144 dpi, beside cairo drawing the same step tiles,
// note marks, knobs and name boxes into the same kind of buffer, in microseconds per frame.
// Goals: the full repaint within 8 ms, the scroll within 4 ms.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <memory>
#include <string>

#include "BenchCairo.h"
#include "BenchCairoFont.h"
#include "BenchMain.h"
#include "engine/ChanList.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickPaintList.h"
#include "platform/WinHeadless.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/SSGrid.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "ui/rack/RackLayout.h"
#include "ui/rack/StepSeqForm.h"

namespace {

using kwbench::TCairoFont;
using kwbench::TCairoOn;

// The fixture divides these by each other in integers: 250 preview channels get 40 notes each.
// Changing one means checking that the divisions still come out even.
constexpr int kWidth = 1920, kHeight = 1080, kChannels = 500, kNotes = 10000, kSteps = 64;

// Fills the program's global song state and opens a rack on it. Because channels, pattern 1 and
// the dpi are global, only one instance should live at a time, and the destructor puts them back
// for the next run.
struct TBenchRack {
  kw::TStepSeqForm* Form = nullptr;
  explicit TBenchRack(int32_t ppi) {
    kw::headless::Install();
    kw::MainDispMetrics->SetSinglePPI(ppi);
    kw::CreateSongContainers();
    kw::CurrentPattern = 1;
    kw::TPatInfo& p = kw::PatternTable[1];
    p.StepCount = kSteps;
    while (kw::ChanList().Count() < kChannels) kw::AddChannel(-1, 0);
    // The odd channels' notes: 10,000 over four bars, spread across the preview channels.
    kw::TNoteRecChannel* notes = kw::PatternNoteChannel(1, false);
    for (int32_t i = 0; i < kNotes; ++i) {
      kw::TNoteEvent n{};
      notes->InitEvent(&n);
      // The remainder picks one of the 250 odd channels, 1 to 499. Note 251 gives 1 + 2 * 1,
      // channel 3.
      n.Channel = uint16_t(1 + 2 * (i % (kChannels / 2)));
      // The quotient is the note's index within its channel, 0 to 39, and neighbours lie 64 / 40 =
      // 1.6 steps apart. The last starts at about step 62.4 and is one step long, so it still ends
      // inside the pattern. Positions never decrease as i grows, so events are added in time
      // order.
      n.Pos = (i / (kChannels / 2)) * kw::TicksPerStep * kSteps / (kNotes / (kChannels / 2));
      n.Length = kw::TicksPerStep;
      // Keys stay within 48 to 71. A channel's next note is 250 further on, which is 10 modulo 24,
      // so channel 1 gets 48, 58, 68, 54 and so on.
      n.Key = int16_t(48 + i % 24);
      notes->AddEvent(&n);
    }
    kw::RebuildShownChannels();
    Form = kw::CreateChannelRack(nullptr);
    Form->SetBounds(0, 0, kWidth, kHeight);
    Form->HandleNeeded();
    Form->Show();
    for (int32_t i = 0; i < kChannels; ++i) {
      kw::TPublicChannel* c = kw::ChanList().GetChannel(i);
      kw::TSSGrid* g = c->Grid();
      // Even channels show steps and odd ones the preview, matching the odd channel numbers given
      // to the notes above.
      g->SetMode(i % 2 == 0 ? kw::gmSteps : kw::gmPreview);
      // Clears the 64 flags first; even channels then get steps 0, 3, 6 up to 63, which is 22 lit
      // steps.
      g->ClearStepFlags(kSteps);
      if (i % 2 == 0)
        for (int32_t s = 0; s < kSteps; s += 3) g->SetStepFlag(s);
    }
    kw::VisibleSteps = kSteps;
    Form->Refresh();
    // ContentHeight is read after the refresh, once all channels and their grid modes are in
    // place.
    Form->ScrollTo(Form->ContentHeight / 2);
  }
  ~TBenchRack() {
    // The form goes first, while the channels it shows still exist. The channels are then deleted
    // from the last to the first, so no remaining index shifts.
    delete Form;
    while (kw::ChanList().Count() > 0) kw::DeleteChannel(kw::ChanList().Count() - 1);
    kw::ResetPattern(1);
    kw::MainDispMetrics->SetSinglePPI(96);
  }
};

void BM_RackRepaint_Ours(benchmark::State& state) {
  TBenchRack r(int32_t(state.range(0)));
  kw::TDIB dib(kWidth, kHeight, 32);
  dib.GetVectorRenderer();
  for (auto _ : state) {
    kw::PaintWindowControlInto(r.Form, dib, 0, 0);
    benchmark::ClobberMemory();
  }
  // Reports how many rows one repaint covers, as a fraction, so times at the two scales can be
  // related to the rows drawn.
  state.counters["rows_in_view"] = double(r.Form->Rows->Height()) / r.Form->Metrics.RowHeight;
}

void BM_RackRowScroll_Ours(benchmark::State& state) {
  TBenchRack r(int32_t(state.range(0)));
  kw::TDIB dib(kWidth, kHeight, 32);
  dib.GetVectorRenderer();
  // An untimed first paint, so the first measured scroll starts from a rack that has already been
  // drawn.
  kw::PaintWindowControlInto(r.Form, dib, 0, 0);
  int32_t direction = 1;
  for (auto _ : state) {
    // Goes one row down and then one row up, so the position swaps between two places near the
    // middle. Each pass therefore really moves and never runs into the end of the content.
    r.Form->ScrollTo(r.Form->ScrollY + direction * r.Form->Metrics.RowHeight);
    direction = -direction;
    kw::PaintWindowControlInto(r.Form, dib, 0, 0);
    benchmark::ClobberMemory();
  }
}

// The same rows with cairo: per row a mute box, two knob discs with their marks, a rounded
// name box with its text, and either 64 rounded step tiles or the row's 40 note marks.
void BM_RackRows_Cairo(benchmark::State& state) {
  const double s = double(state.range(0)) / 96.0;
  // Takes the sizes from the rack's own layout rules, so both sides draw rows, knobs and tiles of
  // equal size at each scale.
  const kw::TRackMetrics m = kw::RackMetricsFor(float(s));
  kw::TDIB dib(kWidth, kHeight, 32);
  TCairoOn c(dib);
  TCairoFont font;
  cairo_set_font_face(c.Cr, font.CairoFace);
  cairo_set_font_size(c.Cr, 11 * s);
  // The extra row covers the part left over by the integer division at the bottom edge. Notes per
  // row come to 10,000 / 250 = 40.
  const int rows = kHeight / m.RowHeight + 1, notesPerRow = kNotes / (kChannels / 2);
  for (auto _ : state) {
    cairo_surface_mark_dirty(c.Surface);
    cairo_set_source_rgb(c.Cr, 0.20, 0.24, 0.25);
    cairo_paint(c.Cr);
    for (int r = 0; r < rows; ++r) {
      const double y = r * m.RowHeight, mid = y + m.RowHeight / 2.0;
      cairo_set_source_rgb(c.Cr, 0.55, 0.83, 0.29);
      kwbench::RoundedRectPath(c.Cr, 0, mid - m.MuteWidth / 2.0, m.MuteWidth, mid + m.MuteWidth / 2.0, m.MuteWidth / 4.0);
      cairo_fill(c.Cr);
      for (int k = 0; k < 2; ++k) {
        // The second knob's centre lies one knob width plus one scaled pixel to the right of the
        // first.
        const double cx = m.Columns[kw::rcPan] + k * (m.KnobSize + s) + m.KnobSize / 2.0, rad = m.KnobSize / 2.0;
        cairo_set_source_rgb(c.Cr, 0.31, 0.35, 0.36);
        cairo_arc(c.Cr, cx, mid, rad, 0, 2 * M_PI);
        cairo_fill(c.Cr);
        cairo_set_source_rgb(c.Cr, 0.81, 0.85, 0.87);
        cairo_set_line_width(c.Cr, rad * 0.24);
        cairo_move_to(c.Cr, cx, mid);
        cairo_line_to(c.Cr, cx, mid - rad * 0.9);
        cairo_stroke(c.Cr);
      }
      const double nl = m.Columns[kw::rcName], nt = y + (m.RowHeight - m.NameHeight) / 2.0;
      cairo_set_source_rgb(c.Cr, 0.45, 0.40, 0.35);
      kwbench::RoundedRectPath(c.Cr, nl, nt, nl + m.NameWidth, nt + m.NameHeight, 3 * s);
      cairo_fill(c.Cr);
      cairo_set_source_rgb(c.Cr, 0.9, 0.9, 0.9);
      cairo_move_to(c.Cr, nl + 5 * s, mid + 4 * s);
      cairo_show_text(c.Cr, ("Channel " + std::to_string(r)).c_str());
      // The margin above and below tiles and previews: 3 pixels at 96 dpi and 4.5 at 144.
      const double gl = m.Columns[kw::rcGrid], inset = std::max(2.0, 3 * s);
      if (r % 2 == 0) {
        for (int st = 0; st < kSteps; ++st) {
          const double x = gl + st * m.StepWidth;
          // Every third step is lit, as in the fixture. The others change shade by groups of four:
          // step 5 is in group 1 and takes the second colour, step 8 is in group 2 and takes the
          // third.
          if (st % 3 == 0) cairo_set_source_rgb(c.Cr, 0.86, 0.89, 0.91);
          else if ((st / 4) & 1) cairo_set_source_rgb(c.Cr, 0.30, 0.34, 0.36);
          else cairo_set_source_rgb(c.Cr, 0.24, 0.28, 0.30);
          kwbench::RoundedRectPath(c.Cr, x + 1, y + inset, x + m.StepWidth - 1, y + m.RowHeight - inset, 2 * s);
          cairo_fill(c.Cr);
        }
      } else {
        const double w = kSteps * m.StepWidth;
        cairo_set_source_rgb(c.Cr, 0.16, 0.20, 0.21);
        cairo_rectangle(c.Cr, gl + 1, y + inset, w - 2, m.RowHeight - 2 * inset);
        cairo_fill(c.Cr);
        cairo_set_source_rgb(c.Cr, 0.8, 0.7, 0.6);
        // Marks are spread evenly over the width and placed on 24 levels, so n = 20 starts half
        // way across on level 20. All 40 rectangles go into one path, which a single fill then
        // paints.
        for (int n = 0; n < notesPerRow; ++n)
          cairo_rectangle(c.Cr, gl + 1 + n * w / notesPerRow, y + inset + (n % 24) * (m.RowHeight - 2 * inset) / 24.0,
                          std::max(1.0, w / kSteps), 2 * s);
        cairo_fill(c.Cr);
      }
    }
    cairo_surface_flush(c.Surface);
    benchmark::ClobberMemory();
  }
}

// Gives each benchmark its dpi as range(0); the cairo side turns 96 and 144 into the scales 1 and
// 1.5.
void Scales(benchmark::internal::Benchmark* b) {
  for (int ppi : {96, 144}) b->Args({ppi});
}

}  // namespace

BENCHMARK(BM_RackRepaint_Ours)->Apply(Scales)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RackRowScroll_Ours)->Apply(Scales)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RackRows_Cairo)->Apply(Scales)->Unit(benchmark::kMicrosecond);
KW_BENCHMARK_MAIN_WITH_UNITS()
