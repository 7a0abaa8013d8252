// The mixer's routing work on three graphs of route flags (every insert to the master as a new
// project has it; 600 random allowed routes; every insert to every later insert): ours builds
// the processing order and the reach of every track from the flags; the peer, the Boost Graph
// Library, sorts the same graph topologically and computes its transitive closure. The
// new-project reset of all 105 tracks runs beside them for scale.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/topological_sort.hpp>
#include <boost/graph/transitive_closure.hpp>
#include <random>
#include <vector>

#include "app/UnitInit.h"
#include "engine/FXTrack.h"
#include "engine/MixerRouting.h"

namespace {

using namespace kw;
using TGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;

// Graph 0 the new project's, 1 random, 2 dense.
void SetGraph(int64_t kind) {
  static bool started = false;
  if (!started) {
    InitializeProgramUnits();
    started = true;
  }
  ResetMixerForNewProject();
  if (kind == 0) return;
  for (TFXTrack& t : FXTracks)
    for (TFXSend& s : t.Sends) s.On = 0;
  if (kind == 1) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> track(0, kMixerTrackCount - 1);
    for (int i = 0; i < 600; ++i) {
      const int32_t s = track(random), t = track(random);
      if (CanRouteTo(s, t)) FXTracks[s].Sends[t].On = 1;
    }
    return;
  }
  for (int32_t s = 1; s <= kLastInsertTrack; ++s) {
    FXTracks[s].Sends[0].On = 1;
    for (int32_t t = s + 1; t <= kLastInsertTrack; ++t) FXTracks[s].Sends[t].On = 1;
  }
}

TGraph PeerGraph() {
  TGraph g(kMixerTrackCount);
  for (int32_t s = 0; s < kMixerTrackCount; ++s)
    for (int32_t t = 0; t < kMixerTrackCount; ++t)
      if (FXTracks[s].Sends[t].On) boost::add_edge(s, t, g);
  return g;
}

void Ours_ProcessingOrder(benchmark::State& state) {
  SetGraph(state.range(0));
  for (auto _ : state) {
    BuildProcessingOrder();
    benchmark::DoNotOptimize(ProcessingOrder.data());
  }
}

void Peer_BoostTopologicalSort(benchmark::State& state) {
  SetGraph(state.range(0));
  for (auto _ : state) {
    const TGraph g = PeerGraph();  // read from the flags, as ours does
    std::vector<size_t> order;
    order.reserve(kMixerTrackCount);
    boost::topological_sort(g, std::back_inserter(order));
    benchmark::DoNotOptimize(order.data());
  }
}

void Ours_ReachOfEveryTrack(benchmark::State& state) {
  SetGraph(state.range(0));
  for (auto _ : state) {
    size_t count = 0;
    for (int32_t t = 0; t < kMixerTrackCount; ++t) count += TracksReachedFrom(t).count();
    benchmark::DoNotOptimize(count);
  }
}

void Peer_BoostTransitiveClosure(benchmark::State& state) {
  SetGraph(state.range(0));
  for (auto _ : state) {
    const TGraph g = PeerGraph();
    TGraph closure;
    boost::transitive_closure(g, closure);
    benchmark::DoNotOptimize(boost::num_edges(closure));
  }
}

void Ours_NewProjectReset(benchmark::State& state) {
  SetGraph(0);
  for (auto _ : state) ResetMixerForNewProject();
}

}  // namespace

BENCHMARK(Ours_ProcessingOrder)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(Peer_BoostTopologicalSort)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(Ours_ReachOfEveryTrack)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(Peer_BoostTransitiveClosure)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(Ours_NewProjectReset)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
