// A note container of up to a million notes: filled in random order, sorted, searched;
// beside the same work on a std::vector with std::stable_sort and std::lower_bound.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "song/NoteRecChannel.h"

namespace {

using kw::TNoteEvent;
using kw::TNoteRecChannel;

// Notes at random positions (about eight per tick value), the same for every run.
const std::vector<TNoteEvent>& RandomNotes(size_t n) {
  // The cache holds one size at a time, and a call with another n overwrites the vector earlier
  // callers refer to. The benchmarks only read through the reference or sort a copy, which keeps
  // the random order for the next one.
  static std::vector<TNoteEvent> notes;
  static size_t made = 0;
  if (made != n) {
    std::mt19937 rng(12345);
    TNoteRecChannel proto;
    notes.resize(n);
    for (size_t i = 0; i < n; ++i) {
      proto.InitEvent(&notes[i]);
      // For n = 10000 the modulus is 1251, so positions run from 0 to 1250. The + 1 also keeps the
      // modulus above zero when n is below 8.
      notes[i].Pos = static_cast<int32_t>(rng() % (n / 8 + 1));
      notes[i].SetId(0x00004000);
      notes[i].Length = 24;
      notes[i].Key = static_cast<int16_t>(rng() % 128);
    }
    made = n;
  }
  return notes;
}

// Probes use the same range as the note positions, 0 to n / 8, and a fixed seed, so both search
// benchmarks look for the same 100000 values in the same order.
std::vector<int32_t> Probes(size_t n) {
  std::mt19937 rng(99);
  std::vector<int32_t> p(100000);
  for (auto& t : p) t = static_cast<int32_t>(rng() % (n / 8 + 1));
  return p;
}

void Ours_AppendRandomThenSort(benchmark::State& state) {
  const auto& notes = RandomNotes(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // The container is built and destroyed inside the timed loop, so its growth from empty counts,
    // as the vector's does in the peer.
    TNoteRecChannel c;
    for (const TNoteEvent& n : notes) c.AppendItem(&n);
    c.SortByPos();
    benchmark::DoNotOptimize(c.ItemData());
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Peer_PushBackThenStableSort(benchmark::State& state) {
  const auto& notes = RandomNotes(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::vector<TNoteEvent> v;
    for (const TNoteEvent& n : notes) v.push_back(n);
    // A stable sort keeps notes of equal position in the order they were pushed, which matters
    // here because positions repeat often.
    std::stable_sort(v.begin(), v.end(),
                     [](const TNoteEvent& a, const TNoteEvent& b) { return a.Pos < b.Pos; });
    benchmark::DoNotOptimize(v.data());
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Ours_FindPos(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  TNoteRecChannel c;
  for (const TNoteEvent& e : RandomNotes(n)) c.AppendItem(&e);
  c.SortByPos();
  auto probes = Probes(n);
  for (auto _ : state) {
    // The sum uses every search result, so no search can be dropped as unused. It needs 64 bits:
    // 100000 probes with indices near 500000 add up to about 50 billion.
    int64_t sum = 0;
    for (int32_t t : probes) {
      // The index restarts at zero for each probe, so no search begins from the previous result.
      int i = 0;
      c.FindPos(i, t);
      sum += i;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(probes.size()));
}

void Peer_LowerBound(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  // This is a copy because sorting the shared notes in place would hand later benchmarks of this
  // size ordered input instead of random input.
  std::vector<TNoteEvent> v(RandomNotes(n));
  std::stable_sort(v.begin(), v.end(), [](const TNoteEvent& a, const TNoteEvent& b) { return a.Pos < b.Pos; });
  auto probes = Probes(n);
  for (auto _ : state) {
    int64_t sum = 0;
    // Each term is the index of the first note at or after t, or the note count when t lies past
    // the last note.
    for (int32_t t : probes)
      sum += std::lower_bound(v.begin(), v.end(), t,
                              [](const TNoteEvent& a, int32_t x) { return a.Pos < x; }) -
             v.begin();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(probes.size()));
}

// Adding in ascending order: the insert hint finds each place in one or two probes.
void Ours_AddEventAscending(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<TNoteEvent> sorted(RandomNotes(n));
  std::stable_sort(sorted.begin(), sorted.end(), [](const TNoteEvent& a, const TNoteEvent& b) { return a.Pos < b.Pos; });
  for (auto _ : state) {
    TNoteRecChannel c;
    for (const TNoteEvent& e : sorted) c.AddEvent(&e);
    benchmark::DoNotOptimize(c.ItemData());
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// With ascending input, lower_bound lands on the first note of the same position, so an insertion
// moves only the equal notes already there. A third note at position 5 goes before the other two
// and shifts both.
void Peer_InsertAscending(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<TNoteEvent> sorted(RandomNotes(n));
  std::stable_sort(sorted.begin(), sorted.end(), [](const TNoteEvent& a, const TNoteEvent& b) { return a.Pos < b.Pos; });
  for (auto _ : state) {
    std::vector<TNoteEvent> v;
    for (const TNoteEvent& e : sorted)
      v.insert(std::lower_bound(v.begin(), v.end(), e.Pos,
                                [](const TNoteEvent& a, int32_t x) { return a.Pos < x; }),
               e);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One note at a time in random order: each insertion moves the items behind it, so this
// stays O(n) per note in both; the bulk path is append then sort.
void Ours_AddEventRandom(benchmark::State& state) {
  const auto& notes = RandomNotes(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    TNoteRecChannel c;
    for (const TNoteEvent& e : notes) c.AddEvent(&e);
    benchmark::DoNotOptimize(c.ItemData());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A random position falls on average in the middle of the notes present, so about half of them
// move. Filling 10000 notes this way moves roughly 25 million items.
void Peer_InsertRandom(benchmark::State& state) {
  const auto& notes = RandomNotes(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::vector<TNoteEvent> v;
    for (const TNoteEvent& e : notes)
      v.insert(std::lower_bound(v.begin(), v.end(), e.Pos,
                                [](const TNoteEvent& a, int32_t x) { return a.Pos < x; }),
               e);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// This gives 10000, 100000 and 1000000 notes. RangeMultiplier has to come before Range, which
// builds its list of sizes with the multiplier set at that moment.
#define SIZES RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)
BENCHMARK(Ours_AppendRandomThenSort)->SIZES->Complexity(benchmark::oNLogN);
BENCHMARK(Peer_PushBackThenStableSort)->SIZES->Complexity(benchmark::oNLogN);
BENCHMARK(Ours_FindPos)->SIZES;
BENCHMARK(Peer_LowerBound)->SIZES;
BENCHMARK(Ours_AddEventAscending)->SIZES->Complexity(benchmark::oN);
BENCHMARK(Peer_InsertAscending)->SIZES->Complexity(benchmark::oN);
// The sizes stay small because the total work grows with the square of the count: 30000 notes cost
// about nine times the moves of 10000.
BENCHMARK(Ours_AddEventRandom)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(Peer_InsertRandom)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
