// The multi-point envelope of an articulator: a curve with attack, decay, sustain and release
// knobs that scale its sections, and an optional global play state shared by all voices.
#pragma once

#include "audio/CustomMEnvelope.h"

namespace kw {

class TMEnvelope : public TCustomMEnvelope {
 public:
  TMEnvelope();

  // Attack time, decay time, sustain level, release time; 128 = 1.0.
  int32_t Knobs[4] = {128, 128, 0, 128};
  float KnobScales[4] = {1.0f, 1.0f, 0.0f, 1.0f};  // Knobs x 1/128
  float SustainValue = 0;  // the sustain scale when a sustain point exists, else 0 (for the owner)
  // A state its owner keeps running; new voices of a global envelope start from it.
  const TMEnvPlayState* GlobalState = nullptr;

  void Reset() override;
  void Recalculate() override;
  void InitPlayState(TMEnvPlayState& state) const override;

  void UpdateScales();
  void ApplySustain(TMEnvPlayState& state) const;
  void SetStartModulation(TMEnvPlayState& state, float modulation) const;
  void PrepareState(TMEnvPlayState& state) const;

 protected:
  std::unique_ptr<TCustomMEnvelope> NewInstance() const override;
  int64_t ClassPartSize(int32_t version) const override { return 16; }
  void WriteClassPart(TStream& stream) const override;
  void ReadClassPart(TStream& stream, int32_t version) override;
};

}  // namespace kw
