/*
 * Turns an envelope and an LFO into one modulation value. The curves and amounts sit in the
 * articulator, while the play positions sit in the caller's TArticulatorState. InitState fills
 * that state first; each Advance then moves the enabled curves and rebuilds Output from Base, the
 * envelope and the LFO, in that order.
 */
#include "audio/Articulator.h"

#include <algorithm>

#include "core/Stream.h"

namespace kw {

const char* const ArticulatorModeNames[3] = {"Unipolar product", "Bipolar sum", "Bipolar product"};

TArticulator::TArticulator() : Envelope(std::make_unique<TMEnvelope>()), LFO(std::make_unique<TMLFO>()) {
  // The time base comes before Reset, which recalculates the LFO, whose phase increment depends on
  // it.
  TArticulator::SetTimeBase(1.0, 1.0);
  TArticulator::Reset();
}

void TArticulator::SetBipolar(uint8_t mode) {
  SetMode(mode);
  Envelope->SetBipolar(mode);
}

void TArticulator::SetClamp(bool clamp) {
  Envelope->Clamp = clamp;
  LFO->Clamp = clamp;
}

void TArticulator::Serialize(TStream& stream, bool saving) {
  if (saving) {
    const int32_t version = kEnvStreamVersion;
    stream.WriteBuffer(&version, 4);
    for (float v : {Base, EnvAmount, LFOAmount}) stream.WriteBuffer(&v, 4);
    Envelope->Write(stream);
    LFO->Write(stream);
    return;
  }
  int32_t version = 0;
  float values[3];
  // Any version is accepted; each curve accepts only its own class.
  if (stream.Read(&version, 4) != 4 || stream.Read(values, sizeof(values)) != sizeof(values)) return;
  // Reached only when version and amounts were read whole: a shorter stream changes neither the
  // amounts nor the curves.
  Base = values[0];
  EnvAmount = values[1];
  LFOAmount = values[2];
  Envelope->Serialize(stream, false);
  LFO->Serialize(stream, false);
}

void TArticulator::Reset() {
  Base = 0;
  EnvAmount = 1.0f;
  LFOAmount = 0.5f;

  // An attack of 0.75 to 1, a decay of 1.5 to 0.5 and a release of 0.25 to 0.
  TMEnvelope& e = *Envelope;
  e.Reset();
  e.SetPoint(0, false, 0, 0);
  e.AddPoint(0.75, 1.0f, 0.2f);
  e.AddPoint(1.5, 0.5f, 0.2f);
  e.AddPoint(0.25, 0.0f, 0.2f);
  if (e.Flags & kEnvAllowDecay) e.DecayPoint = 1;
  // Points count from 0: 2 is the end of the decay, 3 the end of the release.
  e.SustainPoint = 2;
  e.Enabled = 0;
  e.Recalculate();

  // Amount 0 for one time unit, up to 0.5 in 0.25, held until the release, which takes 1.
  TMLFO& l = *LFO;
  l.Reset();
  l.AddPoint(1.0, 0.5f, 0);
  l.AddPoint(0.25, 1.0f, 0);
  l.AddPoint(1.0, 0.5f, 0);
  l.SustainPoint = 2;
  l.SpeedKnob = 40898;  // a period of about 2 time units
  l.TensionKnob = l.SkewKnob = l.PulseWidthKnob = 0;
  l.ResetPhase();
  l.Enabled = 0;
  l.Recalculate();
}

void TArticulator::SetTimeBase(double normalBase, double tempoBase) {
  Envelope->SetTimeBase(normalBase, tempoBase);
  LFO->SetTimeBase(normalBase, tempoBase);
  LFO->Recalculate();  // the phase increment follows the time base
}

double TArticulator::GetLength() const { return std::max(Envelope->GetLength(), LFO->GetLength()); }

// Any mode but the sum takes the product. With value 0.8, l 0.5 and LFOAmount 0.5, the sum gives
// 0.8 + 0.25 = 1.05 and the product 0.8 x 1.5 = 1.2; neither is clamped here.
float TArticulator::WithLFO(float value, float l) const {
  if (Mode == kArtBipolarSum) return value + l * LFOAmount;
  return value * (l * LFOAmount * 2 + 1);
}

void TArticulator::InitState(TArticulatorState& state) const {
  Envelope->InitPlayState(state.EnvState);
  LFO->InitPlayState(state.LFOState);
  state.Output = Base;
  if (Envelope->Enabled != 0) state.Output = state.EnvState.Value * EnvAmount + Base;
  if (LFO->Enabled != 0) state.Output = WithLFO(state.Output, state.LFOState.Output);
}

void TArticulator::Advance(TArticulatorState& state, double dt) const {
  // Starting from Base each time keeps calls from accumulating; a disabled curve's play state
  // stands still.
  state.Output = Base;
  if (Envelope->Enabled != 0) {
    Envelope->Advance(state.EnvState, dt);
    state.Output += state.EnvState.Value * EnvAmount;
  }
  if (LFO->Enabled != 0) {
    LFO->Advance(state.LFOState, dt);
    state.Output = WithLFO(state.Output, state.LFOState.Output);
  }
}

}  // namespace kw
