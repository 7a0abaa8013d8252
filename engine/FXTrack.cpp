#include "engine/FXTrack.h"

#include <cmath>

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

float MixerVolumeToGain(int32_t volume) {
  const float x = volume / 12800.0f;
  if (x == 1.0f) return 1.0f;
  return static_cast<float>((std::exp(x * std::log(11.0)) - 1) / 10);
}

double EQBandFrequencyHz(int32_t freq) { return (std::exp(std::log(101.0) * freq / 65536) - 1) * 159.9 + 10; }

void UpdateTrackGainMatrix(int32_t) {}
void UpdateEQBand(int32_t, int32_t) {}
void UpdateTrackSendRoutes(int32_t, int32_t) {}

}  // namespace kw
