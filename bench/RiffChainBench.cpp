// The riff generator's chain as one preview runs it, on notes of its own before they are
// swapped in under the song lock: each of the eight steps copies the notes and transforms
// them (a chopper making the rhythm, a second one the beats, the arpeggiator, the flipper,
// humanized levels, the articulator, the quantizer and the limiter), on a fresh 4-bar riff
// note and on 10,000 existing notes, beside the floor: copying the same records and
// std::stable_sort of them eight times. Goal: the 4-bar chain under 2 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "song/NoteRecChannel.h"
#include "song/SongClock.h"
#include "../tests/support/RiffChain.h"

namespace {

constexpr int kNotes = 10000;
constexpr int32_t kId = 0x4000;
constexpr int32_t kBar = 384;  // 4/4 at 96 PPQ

// The chain the guard's song runs too, with the score it starts from.
struct TChain {
  kw::TNoteRecChannel Existing, Notes;
  kw::test::TRiffChain Steps{kId, kBar};
  TChain() {
    kw::SetPPQ(96);
    // Notes a few ticks off the sixteenths, a sixteenth long, on a few keys.
    for (int i = 0; i < kNotes; ++i)
      Existing.AddNoteFields(i * 24 + (i * 7) % 11 - 5 + 24, kId, 24, 48 + i % 24, 120, kw::DefaultNoteBytes);
  }
  void Run() { Steps.Run(Notes); }
};

TChain& Chain() {
  static TChain c;
  return c;
}

void BM_RiffChainFourBars(benchmark::State& state) {
  TChain& c = Chain();
  for (auto _ : state) {
    c.Notes.Clear();
    c.Steps.Score(c.Notes, {{0, 4 * kBar, 48}});
    c.Run();
    benchmark::DoNotOptimize(c.Notes.Data);
  }
  state.counters["notes"] = double(c.Notes.Count);
}
BENCHMARK(BM_RiffChainFourBars)->Unit(benchmark::kMicrosecond);

void BM_RiffChainExistingNotes(benchmark::State& state) {
  TChain& c = Chain();
  for (auto _ : state) {
    c.Notes.Assign(&c.Existing);
    c.Run();
    benchmark::DoNotOptimize(c.Notes.Data);
  }
  state.counters["notes"] = double(c.Notes.Count);
}
BENCHMARK(BM_RiffChainExistingNotes)->Unit(benchmark::kMicrosecond);

// The floor: the same records copied and sorted by position eight times.
void BM_CopyAndStableSortEightTimesFloor(benchmark::State& state) {
  TChain& c = Chain();
  std::vector<kw::TNoteEvent> records(size_t(c.Existing.Count));
  for (auto _ : state) {
    for (int step = 0; step < 8; ++step) {
      std::memcpy(records.data(), c.Existing.Data, size_t(c.Existing.DataSize()));
      for (size_t i = 0; i < records.size(); i += 2) records[i].Pos += 3;
      std::stable_sort(records.begin(), records.end(),
                       [](const kw::TNoteEvent& x, const kw::TNoteEvent& y) { return x.Pos < y.Pos; });
    }
    benchmark::DoNotOptimize(records.data());
  }
}
BENCHMARK(BM_CopyAndStableSortEightTimesFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
