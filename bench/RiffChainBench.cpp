// The riff generator's chain as one preview runs it under the song lock: each of the eight
// steps copies the notes and transforms them (a chopper making the rhythm, a second one the
// beats, the arpeggiator, the flipper, humanized levels, the articulator, the quantizer and
// the limiter), on a fresh 4-bar riff note and on 10,000 existing notes, beside the floor:
// copying the same records and std::stable_sort of them eight times. Goal: the 4-bar chain
// under 2 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "audio/mt19937.h"
#include "song/NoteRecChannel.h"
#include "song/NoteTools.h"
#include "song/NoteToolsArp.h"
#include "song/NoteToolsRandom.h"
#include "song/NoteToolsShape.h"
#include "song/SongClock.h"

namespace {

constexpr int kNotes = 10000;
constexpr int32_t kId = 0x4000;
constexpr int32_t kBar = 384;  // 4/4 at 96 PPQ

// Notes of a score from (start, length, key) triples.
void AddScore(kw::TNoteRecChannel& c, const std::vector<std::array<int32_t, 3>>& notes) {
  for (const auto& n : notes) c.AddNoteFields(n[0], kId, n[1], n[2], 120 | (64 << 16), kw::DefaultNoteBytes);
}

struct TChain {
  kw::TNoteRecChannel Snapshot, Work, Bars, Beats, Arp, Groove, Existing, Notes;
  kw::TChopSettings Chop;
  kw::TArpSettings ArpS;
  kw::TRandomLevels Levels;
  kw::TArticulateSettings Art;
  kw::TQuantizeSettings Quantize;
  kw::TKeyLimitSettings Limit;
  std::vector<int32_t> Major = {2, 2, 1, 2, 2, 2, 1};
  TChain() {
    kw::SetPPQ(96);
    AddScore(Bars, {{0, kBar, 60}});
    AddScore(Beats, {{0, 96, 60}, {96, 96, 60}, {192, 96, 60}, {288, 96, 60}});
    AddScore(Arp, {{0, 24, 60}, {24, 24, 61}, {48, 24, 62}});
    AddScore(Groove, {{0, 24, 60}, {24, 24, 60}, {48, 24, 60}, {72, 24, 60}});
    // Notes a few ticks off the sixteenths, a sixteenth long, on a few keys.
    for (int i = 0; i < kNotes; ++i)
      Existing.AddNoteFields(i * 24 + (i * 7) % 11 - 5 + 24, kId, 24, 48 + i % 24, 120, kw::DefaultNoteBytes);
    Levels.Strength[kw::tlVelocity] = 40;
    Levels.Strength[kw::tlPan] = 20;
    Art.Multiplier = 90;
    Limit.Chord = &Major;
  }
  // One step: the notes copied as the step's snapshot, restored from it and transformed.
  template <typename F>
  void Step(F transform) {
    Snapshot.Assign(&Notes);
    Notes.Assign(&Snapshot);
    transform();
  }
  void Run() {
    Step([&] { kw::ChopToPattern(Notes, Snapshot, kId, 0, Bars, kBar, Chop, 1); });
    Step([&] { kw::ChopToPattern(Notes, Snapshot, kId, 0, Beats, kBar, Chop, 1); });
    Step([&] { kw::ArpeggiateNotes(Notes, Snapshot, kId, 0, Arp, 72, ArpS, 1); });
    Step([&] {
      const kw::TFlipBounds b = kw::FlipBoundsOf(Snapshot, kId, kId, 0);
      kw::FlipNotes(Notes, kId, kId, 0, b, false, true, true);
    });
    Step([&] {
      kw::Tmt19937 rng(12345);
      kw::RandomizeLevels(Notes, kId, kId, Levels, rng);
    });
    Step([&] { kw::ArticulateNotes(Notes, Snapshot, Work, kId, 0, Art, 96, kw::MinNoteLength); });
    Step([&] { kw::QuantizeToGroove(Notes, kId, kId, &Groove, 96, Quantize, kw::MinNoteLength); });
    Step([&] { kw::LimitKeys(Notes, kId, kId, 0, Limit); });
  }
};

TChain& Chain() {
  static TChain c;
  return c;
}

void BM_RiffChainFourBars(benchmark::State& state) {
  TChain& c = Chain();
  for (auto _ : state) {
    c.Notes.Clear();
    AddScore(c.Notes, {{0, 4 * kBar, 48}});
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
