#include "ui/sampleeditor/EditVol.h"

#include <algorithm>

#include "audio/GainRamps.h"
#include "audio/WAVSample.h"

namespace kw {

namespace {

// The neutral level of every amp envelope: the centre of a bipolar map, unity gain (value x 2)
// of the volume map, no scratch offset.
constexpr float kAmpNeutral = 0.5f;

constexpr uint32_t kMapColours[kAmpEnvelopeCount] = {0xFFFF70C5, 0xFFFFB870, 0xFFA8FF70, 0xFF7EBEFF};

}  // namespace

uint32_t TEditVol::MapColour(int32_t i) {
  return i >= 0 && i < kAmpEnvelopeCount ? kMapColours[i] : 0xFFFFFFFF;
}

void TEditVol::Bind(double length) {
  if (IsBound()) return;
  for (int32_t i = 0; i < kAmpEnvelopeCount; ++i) {
    auto map = std::make_unique<TVolMap>();
    if (i == 0 || i == 2) map->SetBipolar(1);
    map->ResetValue = kAmpNeutral;
    Maps.push_back(std::move(map));
  }
  Reset(kAmpAllMaps, length);
}

void TEditVol::Reset(uint32_t mask, double length) {
  for (int32_t i = 0; i < int32_t(Maps.size()); ++i) {
    if (!(mask & (1u << i))) continue;
    TVolMap& m = *Maps[size_t(i)];
    m.Length = length;
    m.Reset();
    m.Recalculate();
  }
}

int32_t TEditVol::AllDefault(uint32_t mask) const {
  if (Maps.empty()) return 2;
  bool otherCount = false;
  for (int32_t i = 0; i < int32_t(Maps.size()); ++i) {
    if (!(mask & (1u << i))) continue;
    const TVolMap& m = *Maps[size_t(i)];
    if (!m.IsDefault()) return 0;
    if (m.Points.size() != 2) otherCount = true;
  }
  return otherCount ? 1 : 2;
}

void TEditVol::ApplyTo(TWAVSample& sample) const {
  if (AllDefault(kAmpMixdownMaps) > 0 || Maps.size() < 3 || sample.IsEmpty() || !sample.LoadMappedData()) return;
  const int32_t frames = sample.Length;
  const double step = Maps[0]->Length / std::max(1, frames);
  // Only a moved panning map needs two channels; the others keep the sample's own.
  sample.ConvertFormat(Maps[0]->IsDefault() ? sample.Channels : uint8_t(2), kSampleFloat32, false, false);
  TMEnvPlayState states[3];
  for (int32_t i = 0; i < 3; ++i) Maps[size_t(i)]->InitRenderState(states[i]);
  const bool stereo = sample.Channels == 2;
  float g[4];
  for (int32_t f = 0; f < frames; ++f) {
    // Rendered values are relative to each map's centre: the bipolar maps give -0.5..0.5.
    const float pan = states[0].Value * 2, volume = states[1].Value * 2, separation = states[2].Value * 2;
    PanMatrixSeparation(g, false, pan, volume, separation);
    if (stereo) {
      const float l = sample.GetValue(f, 0), r = sample.GetValue(f, 1);
      sample.SetValue(f, 0, l * g[0] + r * g[2]);
      sample.SetValue(f, 1, r * g[1] + l * g[3]);
    } else {
      sample.SetValue(f, 0, sample.GetValue(f, 0) * g[0]);
    }
    for (int32_t i = 0; i < 3; ++i) Maps[size_t(i)]->AdvanceState(states[i], step);
  }
  sample.InvalidateCache();
}

}  // namespace kw
