#include "audio/MEnvelope.h"

#include "core/Stream.h"

namespace kw {

namespace {

// A new voice of a global envelope takes over the running state's fields up to its phase;
// the section scales stay the voice's own.
void CopyRunningFields(const TMEnvPlayState& from, TMEnvPlayState& to) {
  to.State = from.State;
  to.Index = from.Index;
  to.Stage = from.Stage;
  to.Position = from.Position;
  to.Rate = from.Rate;
  to.StartValue = from.StartValue;
  to.Delta = from.Delta;
  to.Modulation = from.Modulation;
  to.Value = from.Value;
  to.Output = from.Output;
  to.SustainModulation = from.SustainModulation;
  to.SustainHold = from.SustainHold;
  to.ArpHold = from.ArpHold;
  to.ArpCounter = from.ArpCounter;
  to.ArpTarget = from.ArpTarget;
  to.ArpCount = from.ArpCount;
  to.ArpValue = from.ArpValue;
  to.Phase = from.Phase;
}

}  // namespace

TMEnvelope::TMEnvelope() : TCustomMEnvelope(kClassEnvelope, 0) { Reset(); }

std::unique_ptr<TCustomMEnvelope> TMEnvelope::NewInstance() const { return std::make_unique<TMEnvelope>(); }

void TMEnvelope::Reset() {
  ResetBase();
  Knobs[0] = 128;
  Knobs[1] = 128;
  Knobs[2] = 0;
  Knobs[3] = 128;
}

void TMEnvelope::Recalculate() {
  TCustomMEnvelope::Recalculate();
  UpdateScales();
}

void TMEnvelope::UpdateScales() {
  for (int i = 0; i < 4; ++i) KnobScales[i] = Knobs[i] * 0.0078125f;
  SustainValue = SustainPoint >= 0 ? KnobScales[2] : 0;
}

void TMEnvelope::WriteClassPart(TStream& stream) const { stream.WriteBuffer(Knobs, sizeof(Knobs)); }

void TMEnvelope::ReadClassPart(TStream& stream, int32_t version) {
  // The knobs count only where the decay marker is allowed; otherwise they are passed over.
  if (Flags & kEnvAllowDecay) stream.Read(Knobs, sizeof(Knobs));
  else stream.Seek(sizeof(Knobs), soCurrent);
  Recalculate();
}

void TMEnvelope::InitPlayState(TMEnvPlayState& state) const {
  if (GlobalState && (SyncFlags & kSyncGlobal)) {
    CopyRunningFields(*GlobalState, state);
    if (state.ArpCounter >= 0) {
      state.ArpHold = 1;
      state.StartValue = state.Value = state.ArpValue;
      state.Delta = 0;
    }
  } else {
    TCustomMEnvelope::InitPlayState(state);
  }
  for (int i = 0; i < 4; ++i) state.SectionScales[i] = KnobScales[i];
  // A disabled envelope stays ended at 0.
  if (state.State == 9 && Enabled == 0) return;
  PrepareState(state);
}

void TMEnvelope::ApplySustain(TMEnvPlayState& state) const {
  state.SustainModulation = SustainPoint >= 0 ? state.SectionScales[2] : 0;
  // A decay time of 0 stops at the loop start.
  if (!(state.SectionScales[1] > 0)) state.SustainHold = 1;
}

void TMEnvelope::SetStartModulation(TMEnvPlayState& state, float modulation) const {
  state.Modulation = state.State > 1 ? state.SustainModulation : modulation;
  state.Value = static_cast<float>(GetPointValue(0, state.Modulation));
}

void TMEnvelope::PrepareState(TMEnvPlayState& state) const {
  ApplySustain(state);
  SetStartModulation(state, state.Modulation);
}

}  // namespace kw
