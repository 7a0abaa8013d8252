// One preview of a note tool on 10,000 notes, as the tool runs it under the song lock: the
// notes restored from the tool's copy, transformed and sorted again. The quantizer (against
// the default sixteenths groove) and the chopper (every note cut into sixteenths) beside the
// floor: copying the same records and std::stable_sort of them by position. Goal: under 1 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "BenchMain.h"
#include "song/NoteRecChannel.h"
#include "song/NoteTools.h"
#include "song/SongClock.h"

namespace {

constexpr int kNotes = 10000;
constexpr int32_t kId = 0x4000;

struct TBenchNotes {
  kw::TNoteRecChannel Snapshot, Notes, Groove;
  TBenchNotes() {
    kw::SetPPQ(96);
    // Notes a few ticks off the sixteenths, a sixteenth long, on a few keys.
    for (int i = 0; i < kNotes; ++i)
      Snapshot.AddNoteFields(i * 24 + (i * 7) % 11 - 5 + 24, kId, 24, 48 + i % 24, 120, kw::DefaultNoteBytes);
    for (int i = 0; i < 4; ++i) Groove.AddNoteFields(i * 24, kId, 24, 60, 120, kw::DefaultNoteBytes);
  }
};

TBenchNotes& Bench() {
  static TBenchNotes b;
  return b;
}

void BM_QuantizePreview(benchmark::State& state) {
  TBenchNotes& b = Bench();
  kw::TQuantizeSettings s;
  for (auto _ : state) {
    b.Notes.Assign(&b.Snapshot);
    kw::QuantizeToGroove(b.Notes, kId, kId, &b.Groove, 96, s, kw::MinNoteLength);
    benchmark::DoNotOptimize(b.Notes.Data);
  }
}
BENCHMARK(BM_QuantizePreview)->Unit(benchmark::kMicrosecond);

void BM_ChopPreview(benchmark::State& state) {
  TBenchNotes& b = Bench();
  kw::TNoteRecChannel pattern;
  for (int i = 0; i < 4; ++i) pattern.AddNoteFields(i * 6, kId, 6, 60, 120, kw::DefaultNoteBytes);
  kw::TChopSettings s;
  for (auto _ : state) {
    b.Notes.Assign(&b.Snapshot);
    kw::ChopToPattern(b.Notes, b.Snapshot, kId, 0, pattern, 24, s, 1);
    benchmark::DoNotOptimize(b.Notes.Data);
  }
}
BENCHMARK(BM_ChopPreview)->Unit(benchmark::kMicrosecond);

// The floor: the same records copied and sorted by position with the standard library.
void BM_CopyAndStableSortFloor(benchmark::State& state) {
  TBenchNotes& b = Bench();
  std::vector<kw::TNoteEvent> records(size_t(b.Snapshot.Count));
  for (auto _ : state) {
    std::memcpy(records.data(), b.Snapshot.Data, size_t(b.Snapshot.DataSize()));
    for (size_t i = 0; i < records.size(); i += 2) records[i].Pos += 3;
    std::stable_sort(records.begin(), records.end(),
                     [](const kw::TNoteEvent& x, const kw::TNoteEvent& y) { return x.Pos < y.Pos; });
    benchmark::DoNotOptimize(records.data());
  }
}
BENCHMARK(BM_CopyAndStableSortFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

KW_BENCHMARK_MAIN()
