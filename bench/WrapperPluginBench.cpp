// The packaged 3-band equaliser through the wrapper plugin (the native interface's RenderEffect
// on interleaved stereo) beside TVSTPlugin::Process on the same plugin, 256 frames a call.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/NativePluginApi.h"
#include "engine/vst/VSTPlugin.h"

namespace {

using namespace kw;

// Passed to the plugin as an integer by HostDispatch, and also checked on disk by both benchmarks
// before they open anything.
constexpr const char* kPlugin = "/usr/lib/vst/3BandEQ-vst.so";
constexpr int32_t kFrames = 256;

// A host that only locates the plugin the wrapper asks for (message 7).
intptr_t HostDispatch(TarloPlugHost*, intptr_t, int32_t id, intptr_t, intptr_t) {
  return id == 7 ? reinterpret_cast<intptr_t>(kPlugin) : 0;
}

// Holds one opened plugin for its lifetime; plug is null when a step failed, so callers test it
// before use. The plugin was created with the address of host, which points to ops; as members,
// both still exist while the destructor body calls Destroy.
struct TWrapperRun {
  TWrapperRun() {
    ops.Dispatch = &HostDispatch;
    host.Ops = &ops;
    host.ScratchFrames = 8192;
    host.ApiVersion = KW_PLUG_API_VERSION;
    // RTLD_NOW binds function symbols here, so an unresolved one makes dlopen fail instead of
    // surfacing inside the timed loop.
    lib = dlopen(KW_WRAPPER_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    auto create = lib ? reinterpret_cast<TarloCreatePlugInstanceFn>(dlsym(lib, KW_PLUG_EXPORT_NAME)) : nullptr;
    plug = create ? create(&host, 1) : nullptr;
    if (!plug) return;
    TarloPlugLoadRecord record{0, "3BandEQ-vst", "3BandEQ-vst.so", nullptr, 0};
    // Only an answer of 1 counts as opened. Clearing plug after Destroy keeps the destructor from
    // destroying it twice; lib stays set and is closed there.
    if (plug->Ops->Dispatch(plug, KW_PM_OPEN_WRAPPED, 0, reinterpret_cast<intptr_t>(&record)) != 1) {
      plug->Ops->Destroy(plug);
      plug = nullptr;
    }
  }
  ~TWrapperRun() {
    if (plug) plug->Ops->Destroy(plug);
    // The plugin's code lives in this library, so it is unloaded only after Destroy has returned.
    if (lib) dlclose(lib);
  }
  TarloHostOps ops{};
  TarloPlugHost host{};
  void* lib = nullptr;
  TarloPlug* plug = nullptr;
};

void Ours_WrapperRenderEffect(benchmark::State& state) {
  if (!std::filesystem::exists(kPlugin)) return state.SkipWithError("the plugin is not installed (dpf-plugins-vst)");
  TWrapperRun run;
  if (!run.plug) return state.SkipWithError("the wrapper did not open the plugin");
  // Interleaved stereo takes two floats a frame: 512 floats for 256 frames, while RenderEffect is
  // given the frame count.
  std::vector<float> in(2 * kFrames, 0.25f), out(2 * kFrames);
  for (auto _ : state) {
    run.plug->Ops->RenderEffect(run.plug, in.data(), out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(Ours_WrapperRenderEffect);

void Ours_VSTPluginProcess(benchmark::State& state) {
  if (!std::filesystem::exists(kPlugin)) return state.SkipWithError("the plugin is not installed (dpf-plugins-vst)");
  TPluginLoadInfo info;
  SetLoadInfoTexts(info, "", kPlugin);
  TVSTPlugin vst(nullptr, 0, TPluginTiming(), info);
  if (!vst.Effect) return state.SkipWithError("the plugin did not open");
  std::vector<float> l(kFrames, 0.25f), r(kFrames, 0.25f), ol(kFrames), or_(kFrames);
  // Process takes one array per channel, so the same 0.25 input is laid out as separate left and
  // right buffers.
  float* ins[] = {l.data(), r.data()};
  float* outs[] = {ol.data(), or_.data()};
  for (auto _ : state) {
    vst.Process(ins, outs, kFrames);
    benchmark::DoNotOptimize(ol.data());
  }
  // Counted in frames, as in the wrapper's run, so the two rates compare directly.
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(Ours_VSTPluginProcess);

}  // namespace

BENCHMARK_MAIN();
