/*
 * Runs an oscillator whose waveform is scaled by an envelope drawn with points. Recalculate turns
 * the knobs into a shape and a phase step, InitPlayState gives a state its starting phase, and
 * Advance moves envelope and phase together and multiplies their values. Phases are 32-bit numbers
 * that wrap at one cycle. RunningPhase is shared by the states of a global LFO, so StartAt updates
 * it along with the state it is given.
 */
#include "audio/MLFO.h"

#include <algorithm>
#include <cmath>

#include "core/Stream.h"

namespace kw {

namespace {

constexpr double kCycle = 4294967296.0;  // 2^32
constexpr double kMaxPhaseInc = 805306368;  // 3/16 of a cycle

// 10001^(speed / 65536) - 1.
double SpeedFactor(double speed) { return std::pow(10001.0, speed / 65536) - 1; }

// A real phase amount as a 32-bit phase step (modulo one cycle).
uint32_t PhaseStep(double x) {
  if (!std::isfinite(x)) return 0;
  // The signed type in between lets negative amounts wrap: -1 becomes 2^32 - 1, one unit back.
  return static_cast<uint32_t>(static_cast<int64_t>(std::fmod(std::nearbyint(x), kCycle)));
}

// The shape's tension from the tension knob, in single precision: 0 at 0, 10^18 at +-128.
float ShapeTension(int32_t knob) {
  if (knob == 0) return 0;
  const float a = static_cast<float>(std::fabs(double(knob)) / 128);
  // Two stacked exponentials make the knob fine near 0 and steep at its end: 64 gives about 1,700,
  // 128 gives 10^18.
  const float g = std::pow(21.0f, a) - 1;
  const float f = 1e18f;
  const float l = std::pow(f + 1, 0.05f * g) - 1;
  return knob < 0 ? -l : l;
}

}  // namespace

uint32_t LFOSpeedToPhaseInc(const TMLFO& lfo, double timeBase) {
  const double inc = std::min(SpeedFactor(lfo.SpeedKnob) * kCycle / 625 * timeBase, kMaxPhaseInc);
  return inc > 0 ? static_cast<uint32_t>(std::nearbyint(inc)) : 0;  // a negative speed stands still
}

double LFOSpeedToPeriod(double speed) { return kCycle / SpeedFactor(speed) / (kCycle / 625); }

// Inverse of LFOSpeedToPeriod: a period of 0.0625 gives 625 / 0.0625 + 1 = 10001 and so a speed of
// 65536.
double TMLFO::PeriodToSpeed(double period) { return 65536 * std::log(625 / period + 1) / std::log(10001.0); }

TMLFO::TMLFO() : TCustomMEnvelope(kClassLFO, 0.5) {
  Reset();
  Flags &= static_cast<uint8_t>(~kEnvAllowDecay);
}

std::unique_ptr<TCustomMEnvelope> TMLFO::NewInstance() const { return std::make_unique<TMLFO>(); }

std::unique_ptr<TCustomMEnvelope> TMLFO::Clone() const {
  std::unique_ptr<TCustomMEnvelope> c = TCustomMEnvelope::Clone();
  auto* lfo = static_cast<TMLFO*>(c.get());
  // The class part in the stream holds only the knobs and the phase offset, so the phase values
  // are copied by hand.
  lfo->PhaseInc = PhaseInc;
  lfo->EffectivePhaseInc = EffectivePhaseInc;
  lfo->RunningPhase = RunningPhase;
  return c;
}

void TMLFO::Reset() {
  SyncFlags = 0;
  Enabled = -1;
  PhaseOffset = 0;
  ClearMarkers();
  Points.clear();
  AddPoint(0, 0.5f, 0);
}

// The first point may move: its offset is the delay before the LFO starts.
bool TMLFO::CanMovePoint(int32_t n) const { return n >= 0 && n <= LastIndex(); }

void TMLFO::Recalculate() {
  TCustomMEnvelope::Recalculate();
  SetupLFOShape(Shape, (SyncFlags & kSyncUnipolar) != 0, PulseWidthKnob / 128.0f, SkewKnob / 256.0f,
                ShapeTension(TensionKnob));
  PhaseInc = LFOSpeedToPhaseInc(*this, TimeBase);
  // PhaseInc keeps the real speed while frozen, since StartAt still counts with it.
  EffectivePhaseInc = (SyncFlags & kSyncFrozen) ? 0 : PhaseInc;
}

void TMLFO::WriteClassPart(TStream& stream) const {
  const int32_t knobs[4] = {SpeedKnob, TensionKnob, SkewKnob, PulseWidthKnob};
  stream.WriteBuffer(knobs, sizeof(knobs));
  stream.WriteBuffer(&PhaseOffset, 4);
}

void TMLFO::ReadClassPart(TStream& stream, int32_t version) {
  int32_t knobs[4] = {SpeedKnob, TensionKnob, SkewKnob, PulseWidthKnob};
  stream.Read(knobs, sizeof(knobs));
  SpeedKnob = knobs[0];
  TensionKnob = knobs[1];
  SkewKnob = knobs[2];
  PulseWidthKnob = knobs[3];
  PhaseOffset = 0;
  // Before version 3 the part ends after the knobs; reading on would eat the bytes that follow.
  if (version >= 3) stream.Read(&PhaseOffset, 4);
  Recalculate();
}

void TMLFO::ResetPhase() { RunningPhase = LFOShapeZeroPhase(Shape) + PhaseOffset; }

double TMLFO::GetPhaseOffset() const { return PhaseOffset / kCycle; }

// Whole cycles drop out: 1.25 and 0.25 both give 2^30.
void TMLFO::SetPhaseOffset(double x) { PhaseOffset = PhaseStep(x * kCycle); }

void TMLFO::InitPlayState(TMEnvPlayState& state) const {
  state.SectionScales[0] = 1;
  state.SectionScales[1] = 1;
  state.SectionScales[2] = 0;
  state.SectionScales[3] = 1;
  state.SustainModulation = 0;
  TCustomMEnvelope::InitPlayState(state);
  state.Phase = (SyncFlags & kSyncGlobal) ? RunningPhase : LFOShapeZeroPhase(Shape) + PhaseOffset;
}

namespace {
bool InFirstSegment(const TMEnvPlayState& s) { return s.Index == 0 && s.State < 9 && s.Position >= 0 && s.Position < 1; }
}  // namespace

// The phase does not run before the first point is reached.
void TMLFO::Advance(TMEnvPlayState& state, double dt) const {
  double d = dt;
  if (InFirstSegment(state)) {
    // Only the time after the first point moves the phase. At position 0.75 and rate 0.1 that
    // point is 2.5 away, so a dt of 4 leaves 1.5. This has to be worked out before the base call
    // changes the position.
    d = dt + (state.Position - 1) / state.Rate;
    if (!(d > 0)) d = 0;
  }
  TCustomMEnvelope::Advance(state, dt);
  if (InFirstSegment(state)) return;
  state.Phase += PhaseStep(d * EffectivePhaseInc);
  state.Output = GetLFOShapeValue(Shape, state.Phase) * state.Value;
}

void TMLFO::StartAt(TMEnvPlayState& state, double x) {
  TCustomMEnvelope::StartAt(state, x);
  ResetPhase();
  RunningPhase += PhaseStep(x * PhaseInc);
  state.Phase = RunningPhase;
}

}  // namespace kw
