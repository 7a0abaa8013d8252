#include "engine/FXTrack.h"

#include <cmath>

#include "engine/Declicker.h"
#include "engine/LocalRenderer.h"
#include "engine/Vorn7.h"
#include "audio/SoundProcs.h"
#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "core/UserQuestions.h"
#include "engine/AudioOutput.h"
#include "engine/EngineServices.h"
#include "engine/MixThread.h"
#include "engine/MixerRouting.h"
#include "engine/MixerThreading.h"

namespace kw {

TFXTrack FXTracks[kMixerTrackCount];
int32_t SelectedTrack = 0;
int32_t EngineSelectedTrack = 0;
std::array<int32_t, kMixerTrackCount - 1> ProcessingOrder = [] {
  std::array<int32_t, kMixerTrackCount - 1> order{};
  for (int32_t i = 0; i < kLastInsertTrack; ++i) order[i] = i + 1;
  order[kLastInsertTrack] = 0;
  return order;
}();
std::vector<int32_t> PreDelayTracks;
int32_t EQTailLength = 44100 / 5;
int32_t SlotSilenceLimit = 4 * 44100;

namespace {

bool ValidTrack(int32_t track) { return track >= 0 && track < kMixerTrackCount; }

}  // namespace

// ---- Slots --------------------------------------------------------------------------------

void TPluginRack::SetActive(bool active) {
  Active = active ? 1 : 0;
  UpdateTrackEffectList(Track);
}

bool TPluginRack::EffectiveOn() const {
  return IsLoaded() && Active && On && ValidTrack(Track) && FXTracks[Track].EffectsEnabled;
}

bool TPluginRack::PassesProcessingCheck() const {
  return !(PluginKind == pkNative && Plugin && (Plugin->InfoFlags() & 0x40));
}

TPluginRack* MixerSlot(int32_t track, int32_t slot) {
  if (!ValidTrack(track) || slot < 0 || slot >= kMixerSlots) return nullptr;
  return &FXTracks[track].Slots[slot];
}

// ---- Names and curves ---------------------------------------------------------------------

std::string GetMixerTrackName(int32_t track) {
  if (!ValidTrack(track)) return std::string();
  const TFXTrack& r = FXTracks[track];
  if (!r.Name.empty()) return r.Name;
  switch (r.Kind) {
    case 0: return "Master";
    case 2: return "Send " + std::to_string(track - kLastInsertTrack);
    case 3: return "Current";
    default: return "Insert " + std::to_string(track);
  }
}

void SetMixerTrackName(int32_t track, const std::string& name) {
  if (!ValidTrack(track)) return;
  FXTracks[track].Name = name;
  // Plugin hosting names the slot holders after their track; the strips and controller
  // surfaces follow the notices.
  NotifyControllersMixerTrack(track);
  DispatchToNativePlugins(25, track, 0);
  RequestGUIUpdate(TRefresh::MixerView);
}

float MixerVolumeToGain(int32_t volume) {
  const float x = volume / 12800.0f;
  if (x == 1.0f) return 1.0f;
  return static_cast<float>((std::exp(x * std::log(11.0)) - 1) / 10);
}

double EQBandFrequencyHz(int32_t freq) { return (std::exp(std::log(101.0) * freq / 65536) - 1) * 159.9 + 10; }

// ---- Locks and selection ------------------------------------------------------------------

void EnterTrackLock(int32_t track) { FXTracks[track].Lock.lock(); }
void LeaveTrackLock(int32_t track) { FXTracks[track].Lock.unlock(); }

bool IsTrackSelected(int32_t track) {
  return ValidTrack(track) && (FXTracks[track].Selected || track == SelectedTrack);
}

// ---- Effect list, ramps, audio state ------------------------------------------------------

void UpdateTrackEffectList(int32_t track) {
  if (!ValidTrack(track)) return;
  TFXTrack& t = FXTracks[track];
  bool changed;
  {
    TMixerLockScope lock;
    t.ActiveSlots.clear();
    const uint8_t before = t.HasEffects;
    t.HasEffects = track == 0;
    for (TPluginRack& slot : t.Slots) {
      if (!slot.EffectiveOn() || !slot.PassesProcessingCheck()) continue;
      t.ActiveSlots.push_back(&slot);
      t.HasEffects = 1;
    }
    changed = before != t.HasEffects;
    t.ActivityBase = t.HasEffects;
    if (t.Activity < 2) t.Activity = t.HasEffects;
  }
  if (changed) RequestGUIUpdate(TRefresh::MixerRouting);
}

void ResetTrackRamps(int32_t track) {
  TFXTrack& t = FXTracks[track];
  for (int i = 0; i < 4; ++i) t.PrevGains[i] = t.Gains[i];
  for (TFXRouteItem& r : t.Routes) r.CurLevel = r.Level.load();
}

void ResetTrackAudioState(int32_t track) {
  if (!ValidTrack(track)) return;
  TFXTrack& t = FXTracks[track];
  ResetTrackRamps(track);
  for (TPluginRack* slot : t.ActiveSlots) slot->CurDryLevel = slot->DryLevel;
  if (t.DelayLine) t.DelayLine->Clear();
  for (TFXEQBand& band : t.EQBands) {
    if (band.BandTail > 0) band.BandTail = 0;
    band.Filter.State = TBiquadState();
  }
}

// ---- Device routing, rate, delays ---------------------------------------------------------

void ApplyTrackIORouting() {
  BeginWaitCursor();
  bool changed = false;
  for (TFXTrack& t : FXTracks) {
    if (t.AppliedOutputTarget != t.OutputTarget || t.AppliedInputSource != t.InputSource) changed = true;
    t.AppliedOutputTarget = t.OutputTarget;
    t.AppliedInputSource = t.InputSource;
  }
  if (changed && AudioOutputOpen()) {
    CloseAudioOutput();
    OpenAudioOutput();
  }
  {
    // Closing the device clears its mapping; the tracks are routed afresh either way.
    TMixerLockScope lock;
    RebuildInputRoutingMap();
  }
  EndWaitCursor();
  RequestGUIUpdate(TRefresh::MixerRouting);
}

void MixerRateChanged(int32_t rate) {
  if (rate < 1) return;
  TMixerLockScope lock;
  MainRenderer().SetSampleRate(rate);
  SetWorkerRates(MainRenderer());
  BuildDeclickers(MainRenderer());
  EQTailLength = rate / 5;
  SlotSilenceLimit = 4 * rate;
  InitVorn7Tables(rate);
  // A meter step of 1/110 s, a release of 500 ms and a hold of 2.5 s.
  for (TFXTrack& t : FXTracks) SetupAudioMeter(t.Meter, MainRenderer(), 9.090909f, 500, 2500);
}

void UpdateTrackDelays() {
  {
    TMixerLockScope lock;
    PreDelayTracks.clear();
    for (int32_t i = 0; i < kMixerTrackCount; ++i) {
      TFXTrack& t = FXTracks[i];
      t.DelaySamples = static_cast<int32_t>(std::nearbyint(MsToFrames(t.DelayMs)));
      if (t.DelaySamples <= 0) {
        t.DelaySamples = 0;
        t.DelayLine.reset();
        continue;
      }
      if (!t.DelayLine) t.DelayLine = std::make_unique<TBasicDelay_32FS>();
      if (t.DelayLine->GetLength() != t.DelaySamples) t.DelayLine->SetLength(t.DelaySamples);
      if (!t.DelayPost) PreDelayTracks.push_back(i);
    }
  }
  for (int32_t i = 0; i < kMixerTrackCount; ++i) UpdateTrackEffectList(i);
}

}  // namespace kw
