#include "engine/FXTrack.h"

#include <cmath>

#include "core/EngineLocks.h"

namespace kw {

TFXTrack FXTracks[kMixerTrackCount];
int32_t SelectedTrack = 0;

namespace {

// Kinds, slot numbers and the band defaults of every record.
[[maybe_unused]] const bool kRecordsNumbered = [] {
  const int32_t bandFreq[kEQBands] = {5777, 33145, 55825};
  for (int32_t t = 0; t < kMixerTrackCount; ++t) {
    TFXTrack& r = FXTracks[t];
    r.Kind = t == 0 ? 0 : t == kMixerTrackCount - 1 ? 3 : 1;
    r.OutputTarget = t > 0 ? -1 : 0;
    r.Dock = static_cast<uint8_t>((t > 0) + (t >= 100));
    for (int32_t s = 0; s < kMixerSlots; ++s) {
      r.Slots[s].Track = t;
      r.Slots[s].Slot = s;
    }
    for (int32_t b = 0; b < kEQBands; ++b) r.EQBands[b].Freq = bandFreq[b];
    r.Sends[kMixerTrackCount - 1].Level = 0;
  }
  return true;
}();

}  // namespace

std::string GetMixerTrackName(int32_t track) {
  if (track < 0 || track >= kMixerTrackCount) return std::string();
  const TFXTrack& r = FXTracks[track];
  if (!r.Name.empty()) return r.Name;
  if (track == 0) return "Master";
  if (track == kMixerTrackCount - 1) return "Current";
  return "Insert " + std::to_string(track);
}

void ResetMixerTrack(int32_t track) {
  if (track < 0 || track >= kMixerTrackCount) return;
  TFXTrack& t = FXTracks[track];
  TMixerLockScope lock;
  t.Name.clear();
  t.Color = kDefaultTrackColour;
  t.Icon = 0;
  t.Enabled = 1;
  t.EffectsEnabled = 1;
  t.AllowThreaded = 1;
  t.Polarity = t.SwapLR = 0;
  t.DelayMs = 0;
  t.DelayPost = 1;
  t.ArmedFileName.clear();
  t.Dock = track == kMixerTrackCount - 1 ? 0 : static_cast<uint8_t>((track > 0) + (track >= 100));
  t.GroupStart = 0;
  t.Armed = 0;
  for (TPluginRack& slot : t.Slots) {
    slot.UnloadPlugin();
    slot.UserName.clear();
    slot.SmartDisable = 0;
    slot.ThreadingAllowed = 1;
    slot.EditorFlags = 0x100;
  }
}

TPluginRack* MixerSlot(int32_t track, int32_t slot) {
  if (track < 0 || track >= kMixerTrackCount || slot < 0 || slot >= kMixerSlots) return nullptr;
  return &FXTracks[track].Slots[slot];
}

void SetMixerTrackName(int32_t track, const std::string& name) {
  if (track >= 0 && track < kMixerTrackCount) FXTracks[track].Name = name;
}

float MixerVolumeToGain(int32_t volume) {
  const float x = volume / 12800.0f;
  if (x == 1.0f) return 1.0f;
  return static_cast<float>((std::exp(x * std::log(11.0)) - 1) / 10);
}

double EQBandFrequencyHz(int32_t freq) { return (std::exp(std::log(101.0) * freq / 65536) - 1) * 159.9 + 10; }

void UpdateTrackGainMatrix(int32_t) {}
void UpdateEQBand(int32_t, int32_t) {}
void UpdateTrackSendRoutes(int32_t, int32_t) {}
void UpdateTrackControls(int32_t, int32_t) {}

}  // namespace kw
