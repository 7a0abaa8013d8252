// The playlist at 1920x1080 with 500 automation clips in view (20 tracks of 25 clips, each
// over one of 8 curves of 16 points of mixed segment shapes): one full repaint of the clip
// lanes, whose clips draw their curves one sample a pixel column in 3.5-pixel lines, and one
// scroll by a track; beside cairo stroking the same polylines (sampled once, outside the timed
// loop) into the same kind of buffer, in milliseconds, ours at 96 and 144 dpi (cairo at 96). Goals: the repaint within 8 ms, the
// scroll within 4 ms.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "BenchCairo.h"
#include "BenchEngine.h"
#include "BenchMain.h"
#include "BenchPlaylistEditor.h"
#include "audio/CustomMEnvelope.h"
#include "engine/ClipChannel.h"
#include "engine/Channel.h"
#include "engine/PlaylistClips.h"
#include "engine/PublicChannel.h"
#include "gui/base/DIB.h"
#include "platform/WinHeadless.h"
#include "platform/WinPaint.h"
#include "song/EventIDs.h"
#include "song/PLTrackInfo.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "ui/editors/EventEditForm.h"
#include "ui/playlist/AUTracksPanel.h"
#include "ui/playlist/ClipLanes.h"

namespace {

using kwbench::TCairoOn;

constexpr int kWidth = 1920, kHeight = 1080, kTracks = 20, kClipsPerTrack = 25, kCurves = 8, kPoints = 16;
// In the cairo picture 20 tracks of 48 pixels take 960 of the 1080 rows, so every clip is visible
// at scroll 0.
constexpr int kTrackHeight = 48;

// Eight automation clip channels, their curves of 16 points cycling through the shapes.
struct TBenchCurves {
  // A slot stays null when its channel could not be made. Users of the table skip null slots, and
  // a filled slot has an Articulator.
  kw::TPublicChannel* Channels[kCurves] = {};
  TBenchCurves() {
    kw::bench::StartBenchEngine(44100, 512);
    for (int c = 0; c < kCurves; ++c) {
      kw::TPublicChannel* channel = kw::CreateAutomationClip(kw::kMainVolumeID);
      if (!channel || !channel->Articulator) continue;
      kw::TCustomMEnvelope& e = *channel->Articulator->Envelope;
      e.Points.resize(kPoints);
      for (int i = 0; i < kPoints; ++i) {
        kw::TMEnvPoint& p = e.Points[size_t(i)];
        // Offsets are relative to the previous point, so the 16 points span 15 * 0.25 = 3.75 in
        // all.
        p.TimeOffset = i ? 0.25f : 0.0f;
        // Gives values from 0 to 1 in steps of 0.1. For c = 0 and i = 3 it is 15 % 11 = 4, so 0.4.
        p.Value = float(((i * 5 + c * 3) % 11) / 10.0);
        // Cycles through -0.8, -0.4, 0, 0.4 and 0.8, so straight and bent segments both occur.
        p.Tension = float(((i + c) % 5 - 2) * 0.4);
        p.CurveType = uint8_t((i + c) % kw::kCurveTypeCount);
      }
      // Comes after all points are written, since they are changed directly in the array.
      e.Recalculate();
      Channels[c] = channel;
    }
  }
};

// Built on first use and kept for the whole run, so the engine is started and the channels are
// made only once for all benchmarks.
TBenchCurves& Curves() {
  static TBenchCurves curves;
  return curves;
}

struct TBenchPlaylist {
  kw::TEventEditForm* Form = nullptr;
  explicit TBenchPlaylist(int32_t ppi) {
    // Comes first because building the curves starts the engine, and the lines below use the
    // song's playlist.
    TBenchCurves& curves = Curves();
    kw::headless::Install();
    kw::ResetAllPlaylistTracks();
    kw::SongPlaylist->Clear();
    for (int t = 1; t <= kTracks; ++t) {
      kw::PlaylistTrackTable[t].LockedHeight = kTrackHeight;
      for (int k = 0; k < kClipsPerTrack; ++k) {
        // Neighbouring clips and neighbouring tracks get different curves. TPolylines uses the
        // same rule, so both sides draw the same curve in the same place.
        kw::TPublicChannel* channel = curves.Channels[(t + k) % kCurves];
        if (!channel) continue;
        kw::TPLEvent e{};
        e.SetId(channel->HolderID() + 0x5000);
        e.Pos = k * kw::TicksPerBar;
        // Keys count down as tracks go up: track 1 has key 198 and track 20 has key 179.
        e.Key = static_cast<int16_t>(199 - t);
        kw::InitPLEventOffsets(&e);
        // Each clip is one bar long and starts on its own bar, so the 25 clips of a track touch
        // without overlapping.
        e.Length = kw::TicksPerBar;
        kw::SongPlaylist->AddEvent(&e);
      }
    }
    Form = MakeShownPlaylistEditor(kWidth, kHeight, ppi);
    kw::TracksPanelOf(Form)->ApplyTrackHeight();
    const double song = double(kClipsPerTrack) * kw::TicksPerBar;
    // The zoom is in ticks per pixel: 25 bars divided by the lanes' width puts every clip in view.
    // The max avoids a division by zero when the lanes have no width.
    Form->SetTimeZoom(song / std::max(1, Form->ClipLanes->Width()));
    Form->ScrollUpdate(true, false);
  }
  // The editor is released before the playlist it shows is emptied, and the tracks are reset so
  // that the next benchmark starts from the same state.
  ~TBenchPlaylist() {
    ReleasePlaylistEditor(Form);
    kw::SongPlaylist->Clear();
    kw::ResetAllPlaylistTracks();
  }
};

void BM_AutomationClipsRepaint_Ours(benchmark::State& state) {
  TBenchPlaylist playlist(int32_t(state.range(0)));
  kw::TEventEditForm& f = *playlist.Form;
  if (f.ClipLanes->Width() <= 0 || f.ClipLanes->Height() <= 0) {
    state.SkipWithError("the lanes have no size");
    return;
  }
  kw::TDIB lanes(f.ClipLanes->Width(), f.ClipLanes->Height(), 32);
  // Called ahead of the loop so that any work of a first call is not timed.
  lanes.GetVectorRenderer();
  for (auto _ : state) {
    kw::PaintControlInto(f.ClipLanes, lanes, 0, 0);
    // Makes the compiler treat the pixels as read, so the painting cannot be optimized away.
    benchmark::ClobberMemory();
  }
  CountClipsInView(state, f);
  // A hash of the final picture, which shows whether two runs drew the same pixels.
  state.counters["lanes_hash"] = PictureHash(lanes);
}

void BM_AutomationClipsScrollTrack_Ours(benchmark::State& state) {
  TBenchPlaylist playlist(int32_t(state.range(0)));
  kw::TEventEditForm& f = *playlist.Form;
  kw::TAUTracksPanel* panel = kw::TracksPanelOf(&f);
  if (f.ClipLanes->Width() <= 0 || f.ClipLanes->Height() <= 0 || !panel) {
    state.SkipWithError("the lanes have no size");
    return;
  }
  // Invalidates the form with its children and paints it once before timing, so the loop measures
  // scrolling and not the first full paint.
  kw::RedrawWindow(f.Handle(), nullptr, 0, kw::RDW_INVALIDATE | kw::RDW_ALLCHILDREN);
  kw::UpdateWindow(f.Handle());
  // Read from the table and not taken from kTrackHeight, so that the step is the height the track
  // really has at this resolution.
  const int32_t step = kw::PlaylistTrackTable[1].Height;
  const int32_t range = std::max(step, kw::PlaylistTrackTable[kTracks].Top + step - f.ClipLanes->Height() / 2);
  int32_t scroll = 0, direction = 1;
  for (auto _ : state) {
    panel->ScrollTracksTo(BounceScroll(scroll, direction, step, range));
    // Forces the pending paint to happen now, inside the timed iteration.
    kw::UpdateWindow(f.Handle());
    benchmark::ClobberMemory();
  }
  CountClipsInView(state, f);
}

// The peer's polylines: per clip one point a pixel column of the curve's segment shapes, the
// points spread over the clip by their time offsets.
struct TPolylines {
  std::vector<std::vector<std::pair<double, double>>> Lines;
  double LaneLeft = 160;
  TPolylines() {
    // With 160 pixels kept free on the left, a clip is (1920 - 160) / 25 = 70.4 pixels wide.
    const double laneWidth = kWidth - LaneLeft, clipW = laneWidth / kClipsPerTrack;
    for (int t = 0; t < kTracks; ++t)
      for (int k = 0; k < kClipsPerTrack; ++k) {
        // Tracks count from 0 here and from 1 in TBenchPlaylist, hence the + 1.
        kw::TPublicChannel* channel = Curves().Channels[(t + 1 + k) % kCurves];
        if (!channel) continue;
        const kw::TCustomMEnvelope& e = *channel->Articulator->Envelope;
        double total = 0;
        for (const kw::TMEnvPoint& p : e.Points) total += p.TimeOffset;
        // The curve keeps 14 pixels free above and 2 below, which leaves 32 of the track's 48 for
        // values from 0 to 1.
        const double left = LaneLeft + k * clipW, top = t * kTrackHeight + 14, h = kTrackHeight - 16;
        std::vector<std::pair<double, double>> line;
        double at = 0;
        for (int i = 1; i < int(e.Points.size()); ++i) {
          const double x0 = left + at / total * clipW;
          at += e.Points[size_t(i)].TimeOffset;
          const double x1 = left + at / total * clipW;
          // Screen y grows downwards, so the value is inverted: on track 0 a value of 0.4 lies at
          // 14 + 0.6 * 32 = 33.2.
          const double y0 = top + (1 - e.Points[size_t(i - 1)].Value) * h, y1 = top + (1 - e.Points[size_t(i)].Value) * h;
          if (line.empty()) line.emplace_back(x0, y0);
          // Samples strictly inside the segment; its end is added below and serves as the next
          // start, so no point is doubled. A segment is 0.25 / 3.75 * 70.4 = 4.69 pixels wide,
          // which gives 4 inner points and the end, or 76 points for a whole curve.
          for (double x = x0 + 1; x < x1; x += 1) line.emplace_back(x, y0 + e.ShapeAt(i, (x - x0) / (x1 - x0)) * (y1 - y0));
          line.emplace_back(x1, y1);
        }
        Lines.push_back(std::move(line));
      }
  }
};

// Paints only the rows from y0 to y1. These are rows of the bitmap, because the clip is set before
// the translation by the scroll position.
void PaintCairoCurves(cairo_t* cr, const TPolylines& p, int32_t scroll, double y0, double y1) {
  cairo_save(cr);
  cairo_rectangle(cr, 0, y0, kWidth, y1 - y0);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, 0.16, 0.19, 0.21);
  cairo_paint(cr);
  cairo_translate(cr, 0, -scroll);
  // The clips' bodies under their curves.
  cairo_set_source_rgba(cr, 0.45, 0.55, 0.35, 0.78);
  const double clipW = (kWidth - p.LaneLeft) / kClipsPerTrack;
  for (int t = 0; t < kTracks; ++t)
    for (int k = 0; k < kClipsPerTrack; ++k) cairo_rectangle(cr, p.LaneLeft + k * clipW, t * kTrackHeight, clipW, kTrackHeight - 1);
  // All clip bodies are collected in one path and filled together, while each curve below is
  // stroked on its own.
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 0.85, 0.9, 0.8, 0.9);
  cairo_set_line_width(cr, 3.5);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (const auto& line : p.Lines) {
    if (line.empty()) continue;
    cairo_move_to(cr, line[0].first, line[0].second);
    for (size_t i = 1; i < line.size(); ++i) cairo_line_to(cr, line[i].first, line[i].second);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

void BM_AutomationClipsRepaint_Cairo(benchmark::State& state) {
  // The sampling happens here, outside the timed loop, so cairo is timed for drawing alone.
  const TPolylines polylines;
  kw::TDIB dib(kWidth, kHeight, 32);
  TCairoOn c(dib);
  for (auto _ : state) {
    // Paired with the flush below: cairo has to be told that the pixels may have changed outside
    // it, and has to finish its drawing before they are used directly.
    cairo_surface_mark_dirty(c.Surface);
    PaintCairoCurves(c.Cr, polylines, 0, 0, kHeight);
    cairo_surface_flush(c.Surface);
    benchmark::ClobberMemory();
  }
  // One polyline stands for one clip, so this is 500 when all eight channels were made.
  state.counters["clips_in_view"] = double(polylines.Lines.size());
}

void BM_AutomationClipsScrollTrack_Cairo(benchmark::State& state) {
  const TPolylines polylines;
  kw::TDIB dib(kWidth, kHeight, 32);
  TCairoOn c(dib);
  // The first picture is complete before timing, since each iteration reuses most of the pixels of
  // the one before.
  PaintCairoCurves(c.Cr, polylines, 0, 0, kHeight);
  // The range is 20 * 48 + 48 - 540 = 468 pixels; the max keeps it at one step or more.
  const int32_t step = kTrackHeight, range = std::max(step, kTracks * kTrackHeight + step - kHeight / 2);
  int32_t scroll = 0, direction = 1;
  for (auto _ : state) {
    // The picture moves by the step and only the strip it uncovered is drawn.
    BounceScroll(scroll, direction, step, range);
    // Counts the bytes of the 1080 - 48 = 1032 rows that stay visible.
    const int32_t stride = dib.Stride(), moved = (kHeight - step) * stride;
    uint8_t* pixels = dib.GetPixels();
    // Source and target overlap, so memmove is needed. Scrolling down moves the picture up and
    // uncovers the bottom 48 rows; scrolling up uncovers the top 48.
    if (direction > 0) std::memmove(pixels, pixels + step * stride, size_t(moved));
    else std::memmove(pixels + step * stride, pixels, size_t(moved));
    // The rows were moved without cairo, so it has to be told before it draws the strip.
    cairo_surface_mark_dirty(c.Surface);
    if (direction > 0) PaintCairoCurves(c.Cr, polylines, scroll, kHeight - step, kHeight);
    else PaintCairoCurves(c.Cr, polylines, scroll, 0, step);
    cairo_surface_flush(c.Surface);
    benchmark::ClobberMemory();
  }
}

// The Arg values are the dpi that the benchmark reads with state.range(0); the cairo versions take
// none.
BENCHMARK(BM_AutomationClipsRepaint_Ours)->Arg(96)->Arg(144)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutomationClipsRepaint_Cairo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutomationClipsScrollTrack_Ours)->Arg(96)->Arg(144)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutomationClipsScrollTrack_Cairo)->Unit(benchmark::kMillisecond);

}  // namespace

KW_BENCHMARK_MAIN()
