// The piano roll's mouse tools over 10,000 notes in view at 1920x1080: the hover hit test at
// 1,000 points (the grid's cached boxes, and the whole hover handler with its read-out, over
// the kept boxes and with the boxes rebuilt at every move), and
// one move step of 1,000 selected notes (the song lock, the sort, the damage and the rebuilt
// cache of boxes), beside pixman_region32 of the same boxes answering the same points and
// rebuilding the region with the moved boxes. Per point and per step; goals 20 us and 4 ms.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <random>
#include <vector>

#include "BenchMain.h"
#include "BenchNoteGrid.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/NoteGrid.h"
#include "ui/editors/NoteGridMouse.h"

namespace {

using namespace kwbench::notegrid;
constexpr int kPoints = 1000, kSelectEvery = 10;

// The shared roll with every tenth note selected and the draw tool, and the hover points.
struct TMouseGrid : TBenchNoteGrid {
  std::vector<kw::TPoint> Points;
  TMouseGrid() : TBenchNoteGrid(false) {
    for (int i = 0; i < Notes.Count; i += kSelectEvery) Notes.Note(i)->FlagsByte |= kw::kNoteSelected;
    Form->Tool = kw::etDraw;
    Model = Form->SyncNoteGrid();
    Model->BuildVisibleNotes();
    std::mt19937 rng(80);
    std::uniform_int_distribution<int> x(0, kWidth - 1), y(0, kHeight - 1);
    for (int i = 0; i < kPoints; ++i) Points.push_back({x(rng), y(rng)});
  }
  // The boxes of the notes in view as the window sees them (scrolled).
  std::vector<pixman_box32_t> Boxes() const {
    std::vector<pixman_box32_t> out;
    for (const kw::TVisibleNote& v : Model->Visible)
      out.push_back({v.Left, v.Top - Model->View.VScroll, v.Right, v.Bottom - Model->View.VScroll});
    return out;
  }
  bool InView() const { return Model->Visible.size() >= size_t(kNotes); }
};

void PerPoint(benchmark::State& state) {
  state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
  state.counters["per_point"] =
      benchmark::Counter(double(state.iterations()) * kPoints, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_HoverHitTest_Ours(benchmark::State& state) {
  TMouseGrid b;
  if (!b.InView()) state.SkipWithError("the notes are not in view");
  int32_t hits = 0;
  for (auto _ : state)
    for (const kw::TPoint& p : b.Points) hits += b.Model->HitTest(p.X, p.Y) != b.Model->DefaultZone;
  benchmark::DoNotOptimize(hits);
  PerPoint(state);
}

// The user's hover: the move handler with no button down (hit test, read-out, cursor) over
// the boxes the last build left while nothing changed.
void BM_HoverHandler_Ours(benchmark::State& state) {
  TMouseGrid b;
  if (!b.InView()) state.SkipWithError("the notes are not in view");
  for (auto _ : state)
    for (const kw::TPoint& p : b.Points) b.Form->PianoPanelMouseMove(b.Form->PianoPanel, 0, p.X, p.Y);
  PerPoint(state);
}

// The same hover with the boxes built again at every move (as after an edit each time).
void BM_HoverHandlerRebuilt_Ours(benchmark::State& state) {
  TMouseGrid b;
  if (!b.InView()) state.SkipWithError("the notes are not in view");
  for (auto _ : state)
    for (const kw::TPoint& p : b.Points) {
      b.Model->DropVisibleNotes();
      b.Form->PianoPanelMouseMove(b.Form->PianoPanel, 0, p.X, p.Y);
    }
  PerPoint(state);
}

void BM_HoverHitTest_Pixman(benchmark::State& state) {
  TMouseGrid b;
  const std::vector<pixman_box32_t> boxes = b.Boxes();
  pixman_region32_t r;
  pixman_region32_init_rects(&r, boxes.data(), int(boxes.size()));
  int32_t hits = 0;
  for (auto _ : state)
    for (const kw::TPoint& p : b.Points) hits += pixman_region32_contains_point(&r, p.X, p.Y, nullptr) != 0;
  benchmark::DoNotOptimize(hits);
  pixman_region32_fini(&r);
  PerPoint(state);
}

// A press on a selected note's body, then moves of one snap step right and back: every step
// moves the 1,000 selected notes.
void BM_MoveStep1000_Ours(benchmark::State& state) {
  TMouseGrid b;
  const kw::TVisibleNote& v = b.Model->Visible.back();
  if (!kw::IsEventSelected(v.Item)) state.SkipWithError("no selected note on top");
  const int32_t x = (v.Left + v.Right) / 2, y = (v.Top + v.Bottom) / 2 - b.Model->View.VScroll;
  const int32_t dx = std::max(int32_t(b.Model->SnapSize() * b.Model->View.PixelsPerTick), 1);
  b.Form->PianoPanelPress(0, 0, x, y);
  if (!b.Form->Gesture || b.Model->HotIndex != -2) state.SkipWithError("the press did not take the selection");
  const auto sum = [&] {
    int64_t t = 0;
    for (int i = 0; i < b.Notes.Count; ++i) t += b.Notes.Note(i)->Pos;
    return t;
  };
  // One step out and back first: the step must move every selected note.
  const int64_t before = sum();
  b.Form->PianoPanelMouseMove(b.Form->PianoPanel, 0, x + dx, y);
  const int64_t moved = sum() - before;
  b.Form->PianoPanelMouseMove(b.Form->PianoPanel, 0, x, y);
  if (moved <= 0)
    state.SkipWithError("the step moved nothing");
  int step = 0;
  for (auto _ : state) b.Form->PianoPanelMouseMove(b.Form->PianoPanel, 0, x + ((++step % 2) ? dx : 0), y);
  b.Form->PianoPanelMouseUp(b.Form->PianoPanel, kw::TMouseButton::mbLeft, 0, x, y);
  state.counters["ticks_moved_per_step"] = double(moved);
  state.counters["moved"] = double(b.Notes.Count / kSelectEvery);
}

// The peer: the region of all boxes rebuilt with the 1,000 selected ones one step further.
void BM_MoveStep1000_Pixman(benchmark::State& state) {
  TMouseGrid b;
  std::vector<pixman_box32_t> boxes = b.Boxes();
  std::vector<size_t> selected;
  for (size_t i = 0; i < b.Model->Visible.size(); ++i)
    if (kw::IsEventSelected(b.Model->Visible[i].Item)) selected.push_back(i);
  const int32_t dx = std::max(int32_t(b.Model->SnapSize() * b.Model->View.PixelsPerTick), 1);
  pixman_region32_t r;
  int step = 0;
  for (auto _ : state) {
    const int32_t d = (++step % 2) ? dx : -dx;
    for (size_t i : selected) {
      boxes[i].x1 += d;
      boxes[i].x2 += d;
    }
    pixman_region32_init_rects(&r, boxes.data(), int(boxes.size()));
    benchmark::DoNotOptimize(pixman_region32_n_rects(&r));
    pixman_region32_fini(&r);
  }
  state.counters["moved"] = double(selected.size());
}

}  // namespace

BENCHMARK(BM_HoverHitTest_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HoverHandler_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HoverHandlerRebuilt_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HoverHitTest_Pixman)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveStep1000_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveStep1000_Pixman)->Unit(benchmark::kMillisecond);
KW_BENCHMARK_MAIN_WITH_UNITS()
