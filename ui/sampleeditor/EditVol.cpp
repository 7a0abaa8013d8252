#include "ui/sampleeditor/EditVol.h"

namespace kw {

namespace {

// The neutral level of every amp envelope: the centre of a bipolar map, unity gain (value x 2)
// of the volume map, no scratch offset.
constexpr float kAmpNeutral = 0.5f;

}  // namespace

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

}  // namespace kw
