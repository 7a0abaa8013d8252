// The LFO of an articulator: its points draw the LFO's amount over time (the first point's
// time is a delay before it starts) and its waveform is a parametric LFO shape driven by a
// 32-bit phase.
#pragma once

#include "audio/CustomMEnvelope.h"
#include "audio/TensionCurve.h"

namespace kw {

class TMLFO : public TCustomMEnvelope {
 public:
  TMLFO();

  double PhaseInc = 0;           // phase per caller time unit
  double EffectivePhaseInc = 0;  // PhaseInc, or 0 while frozen
  uint32_t RunningPhase = 0;     // the phase of a global LFO; new states start from it
  TLFOShape Shape;
  int32_t SpeedKnob = 0;       // 0..65536: the period is 625 / (10001^(speed / 65536) - 1)
  int32_t TensionKnob = 0;     // -128..128
  int32_t SkewKnob = 0;        // 1/256 units
  int32_t PulseWidthKnob = 0;  // 1/128 units
  uint32_t PhaseOffset = 0;    // added to the shape's zero phase (2^32 = one cycle)

  std::unique_ptr<TCustomMEnvelope> Clone() const override;
  void Reset() override;
  bool CanMovePoint(int32_t n) const override;
  void Recalculate() override;
  void InitPlayState(TMEnvPlayState& state) const override;
  void Advance(TMEnvPlayState& state, double dt) const override;
  // Starts a state at x and keeps a global LFO in step with it (the owner passes the song
  // position).
  void StartAt(TMEnvPlayState& state, double x) override;

  void ResetPhase();
  double GetPhaseOffset() const;
  void SetPhaseOffset(double x);
  // The speed whose period is the given time.
  static double PeriodToSpeed(double period);

 protected:
  std::unique_ptr<TCustomMEnvelope> NewInstance() const override;
  int64_t ClassPartSize(int32_t version) const override { return version <= 2 ? 16 : 20; }
  void WriteClassPart(TStream& stream) const override;
  void ReadClassPart(TStream& stream, int32_t version) override;
};

// The LFO's phase increment per time unit of the given base, at most 3/16 of a cycle.
uint32_t LFOSpeedToPhaseInc(const TMLFO& lfo, double timeBase);
// The period of a speed, in curve time units (infinite for a speed of 0).
double LFOSpeedToPeriod(double speed);

}  // namespace kw
