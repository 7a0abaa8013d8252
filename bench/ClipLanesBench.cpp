// The playlist at 1920x1080: 500 clips on 100 tracks (pattern clips of 64 notes, audio clips
// over a sox-made loop, automation clips of 8 points), the whole song in view, every track 16
// or 128 pixels high: one full repaint of the clip lanes and the track headers (with the area
// behind the clips in the default look and without it), and one scroll
// by a track (the window's pictures moved, the uncovered strips painted), beside cairo drawing
// the same rows, boxes, title gradients, note bars and waveform lines into the same kind of
// buffer (for a scroll the same work: the pixels moved, the uncovered strip drawn), in milliseconds,
// ours at 96 and 144 dpi (cairo at 96). Goals: the repaint within 8 ms, the scroll within 4 ms.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BenchCairo.h"
#include "BenchEngine.h"
#include "BenchMain.h"
#include "BenchPictureHash.h"
#include "BenchPlaylistEditor.h"
#include "audio/WAVFiles.h"
#include "engine/ChanList.h"
#include "engine/Channel.h"
#include "engine/ClipChannel.h"
#include "engine/PlaylistClips.h"
#include "engine/PublicChannel.h"
#include "gui/base/DIB.h"
#include "gui/base/QuickPaintList.h"
#include "platform/TempFolder.h"
#include "platform/WinPaint.h"
#include "platform/WinTypes.h"
#include "platform/WinHeadless.h"
#include "song/EventIDs.h"
#include "song/NoteRecChannel.h"
#include "song/PLTrackInfo.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "ui/editors/EditorSelectors.h"
#include "ui/editors/EventEditForm.h"
#include "ui/playlist/AUTracksPanel.h"
#include "ui/playlist/ClipLanes.h"

namespace {

using kwbench::TCairoOn;

constexpr int kWidth = 1920, kHeight = 1080, kTracks = 100, kClipsPerTrack = 5, kNotes = 64, kPoints = 8;

// The sources: patterns 1..4, an audio clip channel over a 2-second loop, an automation clip
// channel of the main volume.
struct TBenchSources {
  kw::TPublicChannel* Audio = nullptr;
  kw::TPublicChannel* Automation = nullptr;
  TBenchSources() {
    kw::bench::StartBenchEngine(44100, 512);
    for (int p = 1; p <= 4; ++p) {
      kw::TNoteRecChannel* notes = kw::PatternNoteChannel(p, false);
      notes->Clear();
      for (int n = 0; n < kNotes; ++n)
        notes->AddNoteFields(n * kw::TicksPerStep / 4, 0x4000, kw::TicksPerStep / 8, 48 + (n * 7 + p) % 24,
                             0x00400078, kw::DefaultNoteBytes);
      kw::UpdatePatternLength(p);
    }
    const std::string wav = kw::RunTempFolder() + "cliplanes-loop.wav";
    // -R: sox dithers the 16-bit output from a random seed unless told to repeat, and a loop
    // that differs by a bit between runs gives the waveforms (and the picture hash) another pixel.
    const std::string make = "sox -R -n -r 44100 -b 16 -c 1 '" + wav + "' synth 2 sine 110 vol 0.7 2>/dev/null";
    Audio = kw::AddChannel(-1, 0);
    if (Audio && std::system(make.c_str()) == 0) {
      Audio->SetKind(kw::ckAudioClip, false);
      if (kw::LoadWAVFile(*Audio->Sample, wav) == kw::kWAVOk) {
        Audio->SampleChanged();
        Audio->RecalcAll();
      } else {
        Audio = nullptr;
      }
    } else {
      Audio = nullptr;
    }
    Automation = kw::CreateAutomationClip(kw::kMainVolumeID);
    if (Automation && Automation->Articulator) {
      kw::TMEnvPoints& points = Automation->Articulator->Envelope->Points;
      points.resize(kPoints);
      for (int i = 0; i < kPoints; ++i) {
        points[size_t(i)].TimeOffset = i ? 0.5f : 0.0f;
        points[size_t(i)].Value = (i % 2) ? 0.9f : 0.1f;
      }
      Automation->Articulator->Envelope->Recalculate();
    }
  }
};

TBenchSources& Sources() {
  static TBenchSources sources;
  return sources;
}

struct TBenchPlaylist {
  kw::TEventEditForm* Form = nullptr;
  TBenchPlaylist(int32_t trackHeight, int32_t ppi) {
    TBenchSources& sources = Sources();
    kw::headless::Install();
    kw::ResetAllPlaylistTracks();
    kw::SongPlaylist->Clear();
    for (int t = 1; t <= kTracks; ++t) {
      kw::PlaylistTrackTable[t].LockedHeight = trackHeight;
      for (int k = 0; k < kClipsPerTrack; ++k) {
        const int kind = (t + k) % 3;
        int32_t ref = static_cast<int32_t>(kw::PatternItemRef((t + k) % 4 + 1));
        if (kind == 1 && sources.Audio) ref = sources.Audio->HolderID() + 0x5000;
        if (kind == 2 && sources.Automation) ref = sources.Automation->HolderID() + 0x5000;
        kw::TPLEvent e{};
        e.SetId(ref);
        e.Pos = k * 2 * kw::TicksPerBar;
        e.Key = static_cast<int16_t>(199 - t);
        kw::InitPLEventOffsets(&e);
        e.Length = 2 * kw::TicksPerBar;
        kw::SongPlaylist->AddEvent(&e);
      }
    }
    Form = MakeShownPlaylistEditor(kWidth, kHeight, ppi);
    kw::TracksPanelOf(Form)->ApplyTrackHeight();
    // The whole song across the lanes.
    const double song = double(kClipsPerTrack) * 2 * kw::TicksPerBar;
    Form->SetTimeZoom(song / std::max(1, Form->ClipLanes->Width()));
    Form->ScrollUpdate(true, false);
  }
  ~TBenchPlaylist() {
    ReleasePlaylistEditor(Form);
    kw::SongPlaylist->Clear();
    kw::ResetAllPlaylistTracks();
  }
  void Paint(kw::TDIB& lanes, kw::TDIB& headers) {
    kw::PaintControlInto(Form->ClipLanes, lanes, 0, 0);
    kw::PaintControlInto(Form->AUTracksPanel, headers, 0, 0);
  }
};

void BM_PlaylistRepaint_Ours(benchmark::State& state) {
  TBenchPlaylist playlist(int32_t(state.range(0)), int32_t(state.range(2)));
  kw::TEventEditForm& f = *playlist.Form;
  if (f.ClipLanes->Width() <= 0 || f.ClipLanes->Height() <= 0) {
    state.SkipWithError("the lanes have no size");
    return;
  }
  kw::TDIB lanes(f.ClipLanes->Width(), f.ClipLanes->Height(), 32), headers(std::max(1, f.AUTracksPanel->Width()),
                                                                           std::max(1, f.AUTracksPanel->Height()), 32);
  lanes.GetVectorRenderer();
  headers.GetVectorRenderer();
  // The second argument: the look of the area behind the clips (0 none, 2 the default flat).
  const int32_t style = kw::BehindClipsStyle;
  kw::BehindClipsStyle = int32_t(state.range(1));
  for (auto _ : state) {
    playlist.Paint(lanes, headers);
    benchmark::ClobberMemory();
  }
  CountClipsInView(state, f);
  state.counters["lanes_hash"] = PictureHash(lanes);
  kw::BehindClipsStyle = style;
}

void BM_PlaylistScrollTrack_Ours(benchmark::State& state) {
  TBenchPlaylist playlist(int32_t(state.range(0)), int32_t(state.range(1)));
  kw::TEventEditForm& f = *playlist.Form;
  kw::TAUTracksPanel* panel = kw::TracksPanelOf(&f);
  if (f.ClipLanes->Width() <= 0 || f.ClipLanes->Height() <= 0 || !panel) {
    state.SkipWithError("the lanes have no size");
    return;
  }
  // The window's own path, as the wheel takes it: the pictures move in the window's buffer
  // and the window paints what the move uncovered.
  kw::RedrawWindow(f.Handle(), nullptr, 0, kw::RDW_INVALIDATE | kw::RDW_ALLCHILDREN);
  kw::UpdateWindow(f.Handle());
  const int32_t step = kw::PlaylistTrackTable[1].Height;
  const int32_t range = std::max(0, kw::PlaylistTrackTable[kTracks].Top - f.ClipLanes->Height() / 2);
  int32_t scroll = 0, direction = 1;
  for (auto _ : state) {
    // One track further, down to the song's last tracks and back up.
    panel->ScrollTracksTo(BounceScroll(scroll, direction, step, range));
    kw::UpdateWindow(f.Handle());
    benchmark::ClobberMemory();
  }
  CountClipsInView(state, f);
}

// The same picture with cairo: per track a row, a header with its name box; per clip a body,
// a title gradient and frame, and its content (64 note bars, a waveform polyline of one point
// per pixel, or an 8-point curve).
// Only the rows crossing y0..y1 are drawn, clipped to that band.
void PaintCairoPlaylist(cairo_t* cr, double laneWidth, double height, double rowH, int32_t scroll, double y0 = 0,
                        double y1 = -1) {
  if (y1 < 0) y1 = height;
  const double header = kWidth - laneWidth, titleH = std::min(14.0, rowH), pxPerClip = laneWidth / kClipsPerTrack;
  cairo_save(cr);
  cairo_rectangle(cr, 0, y0, kWidth, y1 - y0);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, 0.11, 0.15, 0.17);
  cairo_paint(cr);
  const int first = int((scroll + y0) / rowH);
  for (int t = first; t < kTracks && t * rowH - scroll < y1; ++t) {
    const double top = t * rowH - scroll;
    cairo_set_source_rgb(cr, 0.17, 0.15, 0.11);
    cairo_rectangle(cr, 0, top, header, rowH - 1);
    cairo_fill(cr);
    kwbench::RoundedRectPath(cr, 4, top + 2, header - 4, top + std::min(rowH - 2, 18.0), 3);
    cairo_set_source_rgb(cr, 0.35, 0.38, 0.40);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.16, 0.19, 0.21);
    cairo_rectangle(cr, header, top, laneWidth, rowH - 1);
    cairo_fill(cr);
    for (int k = 0; k < kClipsPerTrack; ++k) {
      const double x = header + k * pxPerClip, w = pxPerClip;
      cairo_set_source_rgba(cr, 0.45, 0.55, 0.35, 0.78);
      cairo_rectangle(cr, x, top, w, rowH - 1);
      cairo_fill(cr);
      cairo_pattern_t* g = cairo_pattern_create_linear(0, top, 0, top + titleH);
      cairo_pattern_add_color_stop_rgba(g, 0, 0.62, 0.72, 0.52, 0.9);
      cairo_pattern_add_color_stop_rgba(g, 1, 0.50, 0.60, 0.40, 0.9);
      kwbench::RoundedRectPath(cr, x, top, x + w, top + titleH, 2);
      cairo_set_source(cr, g);
      cairo_fill(cr);
      cairo_pattern_destroy(g);
      const double bodyTop = top + titleH, bodyH = rowH - 1 - titleH;
      if (bodyH < 13) continue;
      const int kind = (t + 1 + k) % 3;
      cairo_set_source_rgb(cr, 0.85, 0.9, 0.8);
      if (kind == 0) {
        const double step = std::max(1.3, bodyH / 24);
        for (int n = 0; n < kNotes; ++n)
          cairo_rectangle(cr, x + n * w / kNotes, bodyTop + bodyH - ((n * 7) % 24 + 1) * step,
                          std::max(0.75, w / kNotes / 2), step);
        cairo_fill(cr);
      } else if (kind == 1) {
        cairo_set_line_width(cr, 1);
        cairo_move_to(cr, x, bodyTop + bodyH / 2);
        for (int px = 0; px < int(w); ++px)
          cairo_line_to(cr, x + px, bodyTop + bodyH / 2 + std::sin(px * 0.7) * (bodyH / 2 - 1));
        cairo_stroke(cr);
      } else {
        cairo_set_line_width(cr, 1.5);
        for (int i = 0; i < kPoints; ++i) {
          const double px = x + i * w / (kPoints - 1), py = bodyTop + (i % 2 ? 0.1 : 0.9) * bodyH;
          if (i == 0) cairo_move_to(cr, px, py);
          else cairo_line_to(cr, px, py);
        }
        cairo_stroke(cr);
      }
    }
  }
  cairo_restore(cr);
}

void BM_PlaylistRepaint_Cairo(benchmark::State& state) {
  const double rowH = double(state.range(0));
  kw::TDIB dib(kWidth, kHeight, 32);
  TCairoOn c(dib);
  for (auto _ : state) {
    cairo_surface_mark_dirty(c.Surface);
    PaintCairoPlaylist(c.Cr, kWidth - 160, kHeight, rowH, 0);
    cairo_surface_flush(c.Surface);
    benchmark::ClobberMemory();
  }
}

void BM_PlaylistScrollTrack_Cairo(benchmark::State& state) {
  const double rowH = double(state.range(0));
  kw::TDIB dib(kWidth, kHeight, 32);
  TCairoOn c(dib);
  PaintCairoPlaylist(c.Cr, kWidth - 160, kHeight, rowH, 0);
  cairo_surface_flush(c.Surface);
  const int32_t step = int32_t(rowH), range = std::max(0, int32_t(kTracks * rowH) - kHeight / 2);
  int32_t scroll = 0, direction = 1;
  for (auto _ : state) {
    // As ours: one track further down and back up; the picture moves by the step and only the
    // strip it uncovered is drawn.
    BounceScroll(scroll, direction, step, range);
    const int32_t stride = dib.Stride(), moved = (kHeight - step) * stride;
    uint8_t* pixels = dib.GetPixels();
    if (direction > 0) std::memmove(pixels, pixels + step * stride, size_t(moved));
    else std::memmove(pixels + step * stride, pixels, size_t(moved));
    cairo_surface_mark_dirty(c.Surface);
    if (direction > 0) PaintCairoPlaylist(c.Cr, kWidth - 160, kHeight, rowH, scroll, kHeight - step, kHeight);
    else PaintCairoPlaylist(c.Cr, kWidth - 160, kHeight, rowH, scroll, 0, step);
    cairo_surface_flush(c.Surface);
    benchmark::ClobberMemory();
  }
}

// Arguments: the track height, the look behind the clips, the screen's dpi.
void RepaintCases(benchmark::internal::Benchmark* b) {
  for (int ppi : {96, 144})
    for (int height : {16, 128})
      for (int style : {2, 0}) b->Args({height, style, ppi});
}
void ScrollCases(benchmark::internal::Benchmark* b) {
  for (int ppi : {96, 144})
    for (int height : {16, 128}) b->Args({height, ppi});
}

BENCHMARK(BM_PlaylistRepaint_Ours)->Apply(RepaintCases)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaylistRepaint_Cairo)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaylistScrollTrack_Ours)->Apply(ScrollCases)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaylistScrollTrack_Cairo)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond);

}  // namespace

KW_BENCHMARK_MAIN()
