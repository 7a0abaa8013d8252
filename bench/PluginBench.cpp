// Native plugins in the mixer: one effect-slot call through the plugin interface beside the
// same gain as a direct call (64 and 256 frames); 104 tracks with 0, 1, 5 and 10 gain slots
// each; 1,040 smart-disabled slots on silence. The gain is the C test plugin.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "app/UnitInit.h"
#include "engine/FXTrack.h"
#include "engine/LocalRenderer.h"
#include "engine/MixThread.h"
#include "engine/MixerProcess.h"
#include "engine/NativePlugin.h"
#include "engine/TarloHost.h"

namespace {

using namespace kw;

// Builds the engine once per process, so each benchmark that needs it can call this first.
// MakeGain dereferences PluginHost, so Start has to come before it.
void Start() {
  static bool started = false;
  if (started) return;
  InitializeProgramUnits();
  CreateMixingEngine();
  if (!PluginHost) PluginHost = new TTarloHost();
  started = true;
}

// The library is loaded on the first call and its handle is kept for the whole process; later
// calls only look up the factory and create another instance. The result is null when the export
// is missing or the factory returns nothing.
std::unique_ptr<TNativePlugin> MakeGain() {
  static TLibHandle lib = DynLibLoad(KW_BENCH_PLUGIN);
  auto create = reinterpret_cast<TarloCreatePlugInstanceFn>(DynLibSymbol(lib, KW_PLUG_EXPORT_NAME));
  TarloPlug* plug = create ? create(PluginHost->Api(), 0) : nullptr;
  return plug ? std::make_unique<TNativePlugin>(plug) : nullptr;
}

// Staying out of line keeps a real call in the peer's loop, so call overhead is compared with call
// overhead. Each frame holds two floats, hence 2 * frames.
__attribute__((noinline)) void DirectGain(const float* in, float* out, int32_t frames) {
  for (int32_t i = 0; i < 2 * frames; ++i) out[i] = in[i] * 0.5f;
}

void Ours_SlotCall(benchmark::State& state) {
  Start();
  auto gain = MakeGain();
  if (!gain) return state.SkipWithError("the test gain plugin is missing");
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<float> in(2 * n, 0.25f), out(2 * n);
  TNativePluginObject* slot = gain.get();
  for (auto _ : state) {
    slot->Process(in.data(), out.data(), n);
    benchmark::DoNotOptimize(out.data());
  }
  // Items are frames, so the runs with 64 and 256 frames report comparable rates.
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(Ours_SlotCall)->Arg(64)->Arg(256);

void Peer_DirectCall(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<float> in(2 * n, 0.25f), out(2 * n);
  for (auto _ : state) {
    DirectGain(in.data(), out.data(), n);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(Peer_DirectCall)->Arg(64)->Arg(256);

// Every track 0..103 gets slots gain plugins; smart disable on silence when asked.
void LoadTracks(int32_t slots, bool smartDisable) {
  ResetMixerForNewProject();
  for (int32_t t = 0; t <= kLastInsertTrack; ++t) {
    for (int32_t s = 0; s < slots; ++s) {
      TPluginRack& rack = FXTracks[t].Slots[s];
      rack.Plugin = MakeGain();
      rack.PluginKind = pkNative;
      rack.SetActive(true);
      if (smartDisable) rack.SetSmartDisable(true);
    }
  }
  // Has to agree with the 256 in the item counts of both mixer benchmarks.
  BlockFrames = 256;
}

// Frees the instances and empties the slots, because FXTracks is global and would carry them into
// the next benchmark.
void UnloadTracks() {
  for (TFXTrack& t : FXTracks)
    for (TPluginRack& rack : t.Slots) {
      rack.PluginKind = pkNone;
      rack.Plugin.reset();
      rack.SetActive(false);
    }
}

void Ours_Tracks(benchmark::State& state) {
  Start();
  LoadTracks(static_cast<int32_t>(state.range(0)), false);
  for (auto _ : state) ProcessMixerInOrder(MainRenderer());
  // One pass counts as 104 tracks of 256 frames, 26,624 items, whatever the number of slots.
  state.SetItemsProcessed(state.iterations() * 104 * 256);
  UnloadTracks();
}
// The run with 0 slots gives the mixer's own cost; what the others add to it is the cost of the
// slots.
BENCHMARK(Ours_Tracks)->Arg(0)->Arg(1)->Arg(5)->Arg(10);

void Ours_SmartDisabledSlots(benchmark::State& state) {
  Start();
  LoadTracks(kMixerSlots, true);
  for (auto _ : state) ProcessMixerInOrder(MainRenderer());
  state.SetItemsProcessed(state.iterations() * 104 * 256);
  UnloadTracks();
}
BENCHMARK(Ours_SmartDisabledSlots);

}  // namespace

BENCHMARK_MAIN();
