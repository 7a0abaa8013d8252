#include "engine/FXTrack.h"

#include "core/EngineLocks.h"

namespace kw {

void InitMixerTracks() {
  for (int32_t j = 0; j < kMixerTrackCount; ++j) {
    TFXTrack& t = FXTracks[j];
    t.Kind = j == 0 ? 0 : (j < 104 ? 1 : 3);
    t.OutputTarget = j > 0 ? -1 : 0;
    t.InputSource = -1;
    t.Volume = 12800;
    t.Pan = t.StereoSep = 0;
    for (TFXEQBand& b : t.EQBands) b = TFXEQBand();
    t.Dock = static_cast<uint8_t>((j > 0) + (j >= 100));
    t.DelayPost = 1;
    t.EffectsEnabled = 1;
    for (int32_t s = 0; s < kMixerSlotCount; ++s) MixerSlot(j, s);
  }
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
  t.Dock = track == 104 ? 0 : static_cast<uint8_t>((track > 0) + (track >= 100));
  t.GroupStart = 0;
  t.Armed = 0;
  t.ArmedFileName.clear();
  for (int32_t s = 0; s < kMixerSlotCount; ++s) {
    TPluginRack* slot = MixerSlot(track, s);
    slot->UnloadPlugin();
    slot->UserName.clear();
    slot->SmartDisable = 0;
    slot->ThreadingAllowed = 1;
    slot->EditorFlags = 0x100;
  }
}

TPluginRack* MixerSlot(int32_t track, int32_t slot) {
  if (track < 0 || track >= kMixerTrackCount || slot < 0 || slot >= kMixerSlotCount) return nullptr;
  auto& s = FXTracks[track].Slots[slot];
  if (!s) s = std::make_unique<TPluginRack>(track, slot);
  return s.get();
}

std::string GetMixerTrackName(int32_t track, bool useDefault) {
  if (track < 0 || track >= kMixerTrackCount) return std::string();
  const TFXTrack& t = FXTracks[track];
  if (!t.Name.empty() || !useDefault) return t.Name;
  if (track == 0) return "Master";
  if (track == 104) return "Current";
  return "Insert " + std::to_string(track);
}

void SetMixerTrackName(int32_t track, const std::string& name) {
  if (track < 0 || track >= kMixerTrackCount) return;
  FXTracks[track].Name = name;
}

}  // namespace kw
