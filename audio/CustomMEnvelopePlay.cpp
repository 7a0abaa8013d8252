// Playing a curve for a voice: sections scaled by the knobs, a hold at the sustain point or a
// loop up to it until the release, arpeggiator breaks that hold or move the envelope, and a
// release that starts from wherever the envelope is.
#include <algorithm>
#include <cmath>

#include "audio/CustomMEnvelope.h"

namespace kw {

void TCustomMEnvelope::InitPlayState(TMEnvPlayState& state) const {
  if (Enabled == 0 || Points.empty()) {
    state.State = state.Stage = 9;
    state.Index = 0;
    state.Position = state.Rate = 0;
    state.StartValue = state.Delta = state.Value = 0;
    return;
  }
  state.Index = 0;
  state.Modulation = 0;
  state.State = DecayPoint == -1 ? 3 : 1;
  state.Stage = state.State;
  const double t0 = Points[0].TimeOffset;
  if (t0 != 0) {
    state.Rate = TimeBase / t0;
    state.Position = 0;
  } else {
    state.Position = 1;
    state.Rate = 1;
  }
  state.StartValue = state.Value = static_cast<float>(GetPointValue(0, 0));
  state.Delta = 0;
  state.Output = 0;
  state.ArpCounter = state.ArpTarget = state.ArpCount = -1;
  state.ArpValue = 0;
  state.ArpHold = 0;
  state.SustainHold = SustainHold ? 1 : 0;
}

// Whole cycles of a loop far shorter than the time left are skipped (a damaged curve's loop of
// almost no length would otherwise take billions of turns); playback never skips otherwise.
double TCustomMEnvelope::SkipLoopCycles(const TMEnvPlayState& s, double excess) const {
  if (TimeBase <= 0 || s.State >= 6) return excess;
  const float scale = s.SectionScales[s.State > 2 ? 1 : 0];
  double cycle = 0;
  for (int32_t i = LoopStartPoint + 1; i <= SustainEndIndex && i <= LastIndex(); ++i)
    cycle += double(Points[i].TimeOffset) * scale;
  cycle /= TimeBase;
  return cycle > 0 && excess > 64 * cycle ? std::fmod(excess, cycle) : excess;
}

// At a point with an arpeggiator break: a pending release happens, or the counter moves and
// decides whether the envelope holds.
void TCustomMEnvelope::PassArpBreak(TMEnvPlayState& s) const {
  const uint8_t arpBreak = IsPoint(s.Index) ? Points[s.Index].ArpBreak : 0;
  if (!ArpActive || s.State > 5 || !arpBreak) return;
  if (s.State == 5) {
    s.ArpCounter = -1;
    Release(s);
  } else if (s.ArpCount > 0) {
    const int64_t c = int64_t(std::max(s.ArpCounter, 0)) + arpBreak - 2 + s.ArpCount;
    s.ArpCounter = static_cast<int32_t>(((c % s.ArpCount) + s.ArpCount) % s.ArpCount);
    s.ArpHold = s.ArpCounter != s.ArpTarget;
    s.ArpValue = s.StartValue;
  }
}

// Moves on from point Index: round the loop, into the decay section or to the next point.
// True when the envelope stops here (a sustain point, a held loop, the end).
bool TCustomMEnvelope::PassPoint(TMEnvPlayState& s, bool& timeSinceWrap, double& excess) const {
  if (SustainEndIndex >= 0 && s.Index >= SustainEndIndex && s.State < 6) {
    if (LoopStartPoint < 0) return true;  // holding at the sustain point
    s.Stage = 4;
    s.Index = std::min(LoopStartPoint + 1, LastIndex());
    // A loop whose segments all take no time would cycle without end: it holds instead.
    const bool stop = s.SustainHold || !timeSinceWrap;
    timeSinceWrap = false;
    excess = SkipLoopCycles(s, excess);
    return stop;
  }
  if (DecayPoint >= 0 && s.Index >= DecayPoint && s.Stage < 3) {
    s.State = std::max(s.State, 3);
    s.Stage = 3;
    s.Modulation = s.SustainModulation;
  }
  if (s.Index < LastIndex()) {
    ++s.Index;
    return false;
  }
  s.State = 9;
  return true;
}

void TCustomMEnvelope::Advance(TMEnvPlayState& s, double dt) const {
  if (!(dt >= 0)) dt = 0;  // time never runs backwards
  s.Position += dt * s.Rate;
  bool timeSinceWrap = true;
  while (s.Position >= 1 || std::signbit(s.Position)) {
    double excess = s.Rate != 0 ? (s.Position - 1) / s.Rate : dt;
    s.StartValue = static_cast<float>(GetPointValue(s.Index, s.Modulation));
    PassArpBreak(s);
    const bool stop = PassPoint(s, timeSinceWrap, excess);
    if (s.ArpHold) {
      s.StartValue = s.ArpValue;
      s.Delta = 0;
    } else {
      s.Delta = static_cast<float>(GetPointValue(s.Index, s.Modulation) - s.StartValue);
    }
    if (stop) {
      s.Position = 0;
      s.Rate = 0;
      break;
    }
    const int32_t k = (s.State > 2 ? 1 : 0) + (s.State >= 6 && SustainPoint >= 0 ? 2 : 0);
    const double t = double(Points[s.Index].TimeOffset) * s.SectionScales[k];
    if (t > 0) {
      s.Rate = TimeBase / t;
      if (!(s.Rate >= 0)) {  // a negative time base stands still
        s.Position = s.Rate = 0;
        break;
      }
      s.Position = excess * s.Rate;
      timeSinceWrap = true;
    } else {
      s.Rate = 1;
      s.Position = excess + 1;
    }
  }
  s.Value = s.Delta == 0 || !IsPoint(s.Index) ? s.StartValue
                                               : s.StartValue + SegmentShape(Points[s.Index], s.Position) * s.Delta;
}

void TCustomMEnvelope::Release(TMEnvPlayState& s) const {
  if (s.State >= 6) return;
  if (s.ArpCounter >= 0 && !s.ArpHold && s.ArpCount > 1) {
    // A break still ahead of the envelope takes the release: the scan follows the way the
    // envelope plays (round the loop, or up to a sustain point it holds at).
    const int32_t last = LastIndex();
    int32_t i = s.Index;
    for (int32_t tested = 0; IsPoint(i) && tested <= last; ++tested) {
      if (Points[i].ArpBreak) {
        s.State = 5;
        if (s.Rate == 0) s.Position = 1;
        return;
      }
      if (SustainEndIndex >= 0 && i == SustainEndIndex) {
        if (LoopStartPoint < 0) break;
        i = LoopStartPoint + 1;
        if (i == s.Index) break;
      } else {
        ++i;
      }
    }
  }
  if (SustainPoint >= 0) {
    s.Index = SustainPoint;
    s.Modulation += static_cast<float>(s.Value - ModulatedValue(SustainPoint, s.Modulation, false));
    s.Position = 1;
    s.ArpHold = 0;
    s.Stage = 6;
  }
  s.State = 6;
  if (s.Rate == 0) s.Position = 1;
}

double TCustomMEnvelope::WrapIntoLoop(double t) const {
  if (LoopStartPoint < 0) return t;
  const double ls = GetPointTime(LoopStartPoint);
  const double len = GetPointTime(SustainEndIndex) - ls;
  const double d = t - ls;
  // Times before the loop start stay where they are.
  if (len > 0 && d > 0) return ls + d - len * std::trunc(d / len);
  return t;
}

void TCustomMEnvelope::StartAt(TMEnvPlayState& state, double x) {
  InitPlayState(state);
  if (x >= 0) {
    const double base = TimeBase != 0 ? TimeBase : 1;
    Advance(state, WrapIntoLoop(x * base) / base);
  } else if (state.State != 9) {
    state.Rate = 1 / std::fabs(x);
    state.Position = 0;
  }
}

}  // namespace kw
