// A VST 2 plugin through the wrapper: Process of the packaged 3-band equaliser at 64 and 256
// frames with 0 and 16 notes offered before each call, beside the plugin's own replacing
// process called directly on the same buffers. The equaliser takes no MIDI (its notes are
// dropped), so the packaged synthesizer shows the cost of 16 queued notes reaching a plugin.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "engine/vst/VSTPlugin.h"

namespace {

using namespace kw;

constexpr const char* kPlugin = "/usr/lib/vst/3BandEQ-vst.so";
constexpr const char* kSynth = "/usr/lib/vst/Kars-vst.so";

std::unique_ptr<TVSTPlugin> Load(const char* file = kPlugin) {
  if (!std::filesystem::exists(file)) return nullptr;
  TPluginLoadInfo info;
  SetLoadInfoTexts(info, "", file);
  auto vst = std::make_unique<TVSTPlugin>(nullptr, 0, TPluginTiming(), info);
  return vst->Effect ? std::move(vst) : nullptr;
}

struct TBuffers {
  explicit TBuffers(int32_t n) : InL(n, 0.25f), InR(n, -0.25f), OutL(n), OutR(n) {}
  std::vector<float> InL, InR, OutL, OutR;
  float* Ins[2] = {InL.data(), InR.data()};
  float* Outs[2] = {OutL.data(), OutR.data()};
};

void Ours_Process(benchmark::State& state, const char* file) {
  auto vst = Load(file);
  if (!vst) return state.SkipWithError("the plugin is not installed (dpf-plugins-vst)");
  const int32_t n = static_cast<int32_t>(state.range(0)), notes = static_cast<int32_t>(state.range(1));
  TBuffers b(n);
  for (auto _ : state) {
    for (int32_t i = 0; i < notes; ++i) vst->NoteOn(0, 48 + i, 100, i);
    vst->Process(b.Ins, b.Outs, n);
    benchmark::DoNotOptimize(b.OutL.data());
  }
  state.counters["accepts_midi"] = vst->AcceptsMIDI ? 1 : 0;
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK_CAPTURE(Ours_Process, eq, kPlugin)->Args({64, 0})->Args({256, 0})->Args({64, 16})->Args({256, 16});
BENCHMARK_CAPTURE(Ours_Process, synth, kSynth)->Args({64, 0})->Args({256, 0})->Args({64, 16})->Args({256, 16});

void Peer_DirectProcessReplacing(benchmark::State& state, const char* file) {
  auto vst = Load(file);
  if (!vst) return state.SkipWithError("the plugin is not installed (dpf-plugins-vst)");
  const int32_t n = static_cast<int32_t>(state.range(0));
  TBuffers b(n);
  AEffect* e = vst->Effect;
  for (auto _ : state) {
    e->processReplacing(e, b.Ins, b.Outs, n);
    benchmark::DoNotOptimize(b.OutL.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK_CAPTURE(Peer_DirectProcessReplacing, eq, kPlugin)->Arg(64)->Arg(256);
BENCHMARK_CAPTURE(Peer_DirectProcessReplacing, synth, kSynth)->Arg(64)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
