#include "engine/MixerThreading.h"


#include <algorithm>
#include <atomic>
#include <memory>

#include "core/DebugLog.h"
#include "core/EngineLocks.h"
#include "core/RealtimeScope.h"
#include "core/SysTools.h"
#include "core/ThreadJobs.h"
#include "engine/EngineServices.h"
#include "engine/ExPlugin.h"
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
int32_t MaxRenderWorkers = 0;

namespace {

std::vector<std::unique_ptr<TLocalRenderer>> gWorkers;
IThreadBank* gBank = nullptr;
TThreadJobList* gVoiceJobs = nullptr;
std::atomic<int32_t> gJobCounter{0};
// Each layer's job list, parallel to MixerLayers.
std::vector<TThreadJobList*> gLayerJobs;
const TFXTPLayer* gRunningLayer = nullptr;

int32_t UsableWorkers() {
  const int32_t n = static_cast<int32_t>(gWorkers.size());
  return MaxRenderWorkers > 0 ? std::min(n, MaxRenderWorkers) : n;
}

// Every worker job starts with the engine's floating-point state.
void EnterWorker() {
  ResetFPU();
  SetSSEFlushToZero();
}

void RunRenderJob(TLocalRenderer& r, int32_t item) {
  if (item >= kVoiceJob) {
    const int32_t v = item - kVoiceJob;
    if (v < ActiveVoiceCount) RenderVoice(VoicePool[v], r);
  } else {
    RenderThreadedGenerator(item, r);
  }
}

void RunLayerUnit(TLocalRenderer& r, const TFXTPUnit& unit) {
  for (int32_t t : unit.Tracks) ProcessMixerTrack(r, t);
}

// Worker callbacks: items are taken from the shared counter, the last first.
void RunVoiceJobs(void*, TThreadJob* job) {
  KW_REALTIME_SCOPE();
  EnterWorker();
  TLocalRenderer& r = *gWorkers[static_cast<size_t>(job->WorkerIndex)];
  for (int32_t k = InterlockedDecr(gJobCounter); k >= 0; k = InterlockedDecr(gJobCounter))
    RunRenderJob(r, RenderJobs[static_cast<size_t>(k)]);
}

void RunMixerUnitJobs(void*, TThreadJob* job) {
  KW_REALTIME_SCOPE();
  EnterWorker();
  TLocalRenderer& r = *gWorkers[static_cast<size_t>(job->WorkerIndex)];
  const TFXTPLayer& layer = *gRunningLayer;
  for (int32_t k = InterlockedDecr(gJobCounter); k >= 0; k = InterlockedDecr(gJobCounter))
    RunLayerUnit(r, layer.Units[static_cast<size_t>(k)]);
}

void FreeLayerJobs() {
  for (TThreadJobList*& list : gLayerJobs) FreeThreadJobs(list);
  gLayerJobs.clear();
}

}  // namespace

void InitMixerThreading() {
  RenderJobs.reserve(64);
  gBank = AcquireThreadJobs(kThreadBankAudio, gVoiceJobs, -1, &RunVoiceJobs, nullptr, 0);
  const int32_t workers = gBank ? gBank->ThreadCount() : 0;
  for (int32_t i = 0; i < workers; ++i) {
    gWorkers.push_back(std::make_unique<TLocalRenderer>(&MainRenderer()));
    gWorkers.back()->Resize(std::max(MixCapacity, 128));
  }
}

void DoneMixerThreading() {
  ClearThreadingMap();
  if (gBank) ReleaseThreadJobs(gBank, gVoiceJobs);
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
  FreeLayerJobs();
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
  FreeLayerJobs();
  MixerLayers = std::move(layers);
  if (!gBank) return;
  for (TFXTPLayer& layer : MixerLayers) {
    TThreadJobList* list = nullptr;
    InitThreadJobs(list, static_cast<int32_t>(gWorkers.size()), 0, &RunMixerUnitJobs, &layer);
    gLayerJobs.push_back(list);
  }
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
    const int32_t workers = UsableWorkers();
    for (size_t l = 0; l < MixerLayers.size(); ++l) {
      const TFXTPLayer& layer = MixerLayers[l];
      const int32_t units = static_cast<int32_t>(layer.Units.size());
      TThreadJobList* list = l < gLayerJobs.size() ? gLayerJobs[l] : nullptr;
      if (!gBank || !list || workers < 1 || units < 2) {
        for (size_t u = layer.Units.size(); u-- > 0;) RunLayerUnit(MainRenderer(), layer.Units[u]);
        continue;
      }
      gRunningLayer = &layer;
      gJobCounter.store(units, std::memory_order_release);
      list->Count = std::min(units, workers);
      RunThreadJobs(gBank, list);
    }
  }
  ClearActiveInserts();
}

void RunVoiceBatch(void (*ownWork)()) {
  const int32_t jobs = static_cast<int32_t>(RenderJobs.size());
  const int32_t workers = UsableWorkers();
  if (!gBank || !gVoiceJobs || workers < 1 || jobs == 0) {
    if (ownWork) ownWork();
    for (int32_t item : RenderJobs) RunRenderJob(MainRenderer(), item);
    return;
  }
  gJobCounter.store(jobs, std::memory_order_release);
  gVoiceJobs->Count = std::min(jobs, workers);
  gBank->Start(gVoiceJobs);
  if (ownWork) ownWork();
  gBank->Wait(gVoiceJobs);
}

}  // namespace kw
