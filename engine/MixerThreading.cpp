#include "engine/MixerThreading.h"

#include <algorithm>
#include <memory>

#include "core/DebugLog.h"
#include "core/EngineLocks.h"
#include "core/RealtimeScope.h"
#include "engine/EngineServices.h"
#include "engine/FXTrack.h"
#include "engine/LocalRenderer.h"
#include "engine/MixThread.h"
#include "engine/MixVoice.h"
#include "engine/MixerProcess.h"
#include "engine/MixerRouting.h"

namespace kw {

std::vector<TFXTPLayer> MixerLayers;
bool MapAllowed = false;
std::vector<int32_t> RenderJobs;

namespace {

std::vector<std::unique_ptr<TLocalRenderer>> gWorkers;

void RunRenderJob(TLocalRenderer& r, int32_t item) {
  if (item >= kVoiceJob) {
    const int32_t v = item - kVoiceJob;
    if (v < ActiveVoiceCount) RenderVoice(VoicePool[v], r);
  }
}

void RunLayerUnit(TLocalRenderer& r, const TFXTPUnit& unit) {
  for (int32_t t : unit.Tracks) ProcessMixerTrack(r, t);
}

}  // namespace

void InitMixerThreading() {
  RenderJobs.reserve(64);
}

void DoneMixerThreading() {
  ClearThreadingMap();
  gWorkers.clear();
  RenderJobs = std::vector<int32_t>();
}

void ResizeWorkerRenderers(int32_t frames) {
  for (auto& w : gWorkers) w->Resize(frames);
}

void SetWorkerRates(const TLocalRenderer& source) {
  for (auto& w : gWorkers) w->SetSampleRate(source.SampleRate);
}

int32_t WorkerRendererCount() { return static_cast<int32_t>(gWorkers.size()); }

void ClearThreadingMap() {
  TMixerLockScope lock;
  for (TFXTrack& t : FXTracks) t.Renderer = &MainRenderer();
  MixerLayers.clear();
}

void BuildThreadingMap() {
  std::vector<TFXTPLayer> layers;
  for (size_t k = 0; k < ProcessingOrder.size();) {
    TFXTPLayer layer;
    std::vector<int32_t> inLayer;
    while (k < ProcessingOrder.size()) {
      const int32_t t = ProcessingOrder[k];
      bool fits = true;
      for (int32_t u : inLayer) {
        for (const TFXRouteItem& r : FXTracks[u].Routes)
          if (r.Target == t) fits = false;
        if (FXTracks[u].OutputTarget >= 0 && FXTracks[u].OutputTarget == FXTracks[t].OutputTarget) fits = false;
      }
      if (!fits && !inLayer.empty()) break;
      if (layer.Units.empty() || TrackHasLoadedPlugin(t)) layer.Units.emplace_back();
      layer.Units.back().Tracks.push_back(t);
      inLayer.push_back(t);
      ++k;
    }
    layers.push_back(std::move(layer));
  }
  TMixerLockScope lock;
  MixerLayers = std::move(layers);
}

std::string ThreadingMapText() {
  std::string text = "Mixer threading map rebuilt: " + std::to_string(MixerLayers.size()) + " layer(s)";
  for (size_t l = 0; l < MixerLayers.size(); ++l) {
    text += "\r   Layer " + std::to_string(l) + ": " + std::to_string(MixerLayers[l].Units.size()) + " unit(s)";
    for (size_t u = 0; u < MixerLayers[l].Units.size(); ++u) {
      text += "\r      Unit " + std::to_string(u) + ": track(s) ";
      const auto& tracks = MixerLayers[l].Units[u].Tracks;
      for (size_t i = 0; i < tracks.size(); ++i) text += (i ? "," : "") + std::to_string(tracks[i]);
    }
  }
  return text + "\r---";
}

void RebuildMixerThreadingMap() {
  TMixerLockScope lock;
  ClearThreadingMap();
  if (!MapAllowed || !ThreadedMixing) return;
  BuildThreadingMap();
  AddDebugLogLine(ThreadingMapText());
}

void ProcessMixer() {
  if (MixerLayers.empty()) {
    ProcessMixerInOrder(MainRenderer());
  } else {
    for (const TFXTPLayer& layer : MixerLayers)
      for (size_t u = layer.Units.size(); u-- > 0;) RunLayerUnit(MainRenderer(), layer.Units[u]);
  }
  ClearActiveInserts();
}

void RunVoiceBatch(void (*ownWork)()) {
  if (ownWork) ownWork();
  for (int32_t item : RenderJobs) RunRenderJob(MainRenderer(), item);
}

}  // namespace kw
