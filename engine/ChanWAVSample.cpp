/*
 * Turns the envelope and LFO parameters of a channel's sample into per-tick steps and runs a
 * voice's envelope and LFO on them. UpdateEnvLFOParams does the conversion, so a changed time,
 * level or tension reaches the voices after it has run again. An LFO with efGlobalLFO takes its
 * phase from the parameter set instead of the voice, and TempoSyncLFOs holds plain pointers to
 * such sets. InitInstruments has to run before a set can join that list, and BuildWaveTables
 * before the LFOs read anything but zeros.
 */
#include "engine/ChanWAVSample.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/ChanFilter.h"
#include "audio/SoundProcs.h"
#include "audio/mt19937.h"
#include "core/QuickList.h"
#include "core/SysTools.h"
#include "song/SongClock.h"

namespace kw {

const char* const EnvLFOTargetNames[kEnvLFOSets] = {"Panning", "Volume", "Filter cutoff", "Filter resonance",
                                                    "Pitch"};

float WaveTables[6][kWaveTableSize];
TQuickList* TempoSyncLFOs = nullptr;

namespace {

constexpr float kSilence = 5.9604644775390625e-8f;  // 2^-24

// Song ticks per unit of the time curve: 0.512 steps in song time; scaled by the tempo
// (64 ms at any tempo) in absolute time.
double StepUnit(bool tempoBased) {
  const double u = TicksPerStep / 48.0 * 24576.0 / 1000.0;
  // At tempo 120 a step lasts 125 ms, so 0.512 steps are 64 ms and both units agree; at 240 the
  // absolute unit takes twice the ticks, each half as long.
  return tempoBased ? u : u * SongTempo / 120.0;
}

}  // namespace

int32_t* EnvLFOParamField(TEnvLFOParams& s, int p) {
  int32_t* const fields[kEnvLFOParamCount] = {
      &s.EnvFlags,   nullptr,      &s.EnvDelay,  &s.EnvAttack,    &s.EnvHold,      &s.EnvDecay,
      &s.EnvSustain, &s.EnvRelease, &s.EnvAmount, &s.LFODelay,     &s.LFOAttack,    &s.LFOAmount,
      &s.LFOSpeed,   &s.LFOShape,   &s.AttackTension, &s.DecayTension, &s.ReleaseTension};
  return p >= 0 && p < kEnvLFOParamCount ? fields[p] : nullptr;
}

int32_t GetEnvLFOParam(const TEnvLFOParams& set, int p) {
  if (p == 1) return set.EnvOn;
  const int32_t* f = EnvLFOParamField(const_cast<TEnvLFOParams&>(set), p);
  return f ? *f : 0;
}

void SetEnvLFOParam(TEnvLFOParams& set, int p, int32_t value) {
  if (p == 1) {
    set.EnvOn = static_cast<uint8_t>(value);
    return;
  }
  if (int32_t* f = EnvLFOParamField(set, p)) *f = value;
}

const float* LFOShapeTable(int32_t shape) {
  static const int32_t kTables[10] = {wtSine, wtTriangle, wtSquare, wtSine, wtSquare,
                                      wtTriangle, wtSaw, wtRiseHold, wtSine, wtSquare};
  return WaveTables[shape >= 0 && shape < 10 ? kTables[shape] : wtSine];
}

void BuildWaveTables() {
  for (int i = 0; i < kWaveTableSize; ++i)
    WaveTables[wtSine][i] = static_cast<float>(std::sin(2 * std::numbers::pi * i / kWaveTableSize));

  float* tri = WaveTables[wtTriangle];
  // The ramp is written a quarter cycle ahead so that the triangle starts at 0 and rises like the
  // sine: j 0 puts -1 at index 12288, j 4096 puts 0 at index 0, and the falling half begins with 1
  // at index 4096.
  for (int j = 0; j < 8192; ++j) tri[(j + 12288) % kWaveTableSize] = j * 4.0f / kWaveTableSize - 1;
  for (int k = 8192; k < kWaveTableSize; ++k)
    tri[(k - 4096) % kWaveTableSize] = 1 - (k * 4.0f - 32768) / kWaveTableSize;

  for (int i = 0; i < kWaveTableSize; ++i) {
    WaveTables[wtSquare][i] = i < 8192 ? 1.0f : -1.0f;
    WaveTables[wtSaw][i] = i * 2.0f / kWaveTableSize - 1;
  }

  // A fast rise that settles, held, then a drop: the product is kept in single precision.
  float* rise = WaveTables[wtRiseHold];
  float v = 32768;
  for (int i = 0; i < 7600; ++i) {
    // v shrinks but stays above 0, so t climbs from -32768 to at most 32767 and fits the 16-bit
    // cast.
    const int32_t t = static_cast<int32_t>(std::trunc(32768.0 - 2.0 * v));
    rise[i] = static_cast<int16_t>(t) / 32768.0f;
    v = static_cast<float>(v * 0.997);
  }
  for (int i = 7600; i < kWaveTableSize; ++i) rise[i] = i <= 13652 ? 1.0f : -1.0f;

  Tmt19937 random(19650218);
  for (int i = 0; i < kWaveTableSize; ++i)
    WaveTables[wtNoise][i] = static_cast<float>(2.0 * random.Next() / 4294967295.0 - 1);
  ResetFPU();
}

int32_t EnvParamToSamples(int32_t param, bool tempoBased) {
  if (param <= 100) return 0;
  // Values from files and automation reach here unchecked: a time parameter is 0..65536.
  param = std::min(param, kEnvTimeParamMax);
  // The curve runs from 0 to 1000 units. Parameter 20000 gives about 7.235 units, 463 ms in
  // absolute time; 65536 gives 1000 units, 512 steps in song time.
  const float curve = std::pow(1001.0f, static_cast<float>(param) / 65536.0f) - 1.0f;
  return static_cast<int32_t>(std::nearbyint(curve * StepUnit(tempoBased)));
}

int32_t EnvTimeToParam(int32_t length) {
  // The lengths a time parameter spans: 0 up to the length of parameter 65536.
  const double n = std::clamp(length, 0, kEnvTimeLengthMax);
  // The inverse of the curve in EnvParamToSamples, one unit being 24.576 forty-eighths of a step.
  // Length 1 already gives 378, above the 100 that would read back as no time.
  return static_cast<int32_t>(std::nearbyint(std::log(n * 1000.0 / 24576.0 + 1) / std::log(1001.0) * 65536));
}

void EnvTensionCurve(TTensionCurve& curve, int32_t param) {
  param = std::clamp(param, -128, 128);
  const double t = param == 0 ? 0.0 : (param > 0 ? 1 : -1) * (std::pow(6347.0, std::abs(param) / 128.0) - 1) * 0.1;
  SetTension(curve, static_cast<float>(t));
}

void InitEnvLFOParams(TEnvLFOParams& s) {
  s.EnvFlags = 0;
  s.EnvOn = 0;
  s.EnvDelay = 100;
  s.EnvAttack = 20000;
  s.EnvHold = 20000;
  s.EnvDecay = 30000;
  s.EnvSustain = 50;
  s.EnvRelease = 20000;
  s.EnvAmount = 0;
  s.AttackTension = s.DecayTension = s.ReleaseTension = 0;
  s.LFODelay = 100;
  s.LFOAttack = 20000;
  s.LFOAmount = 0;
  s.LFOSpeed = 32950;
  s.LFOShape = 0;
  s.LFOSyncPhase = 0;
  UpdateEnvLFOParams(s);
}

void UpdateEnvLFOParams(TEnvLFOParams& s) {
  const bool envTempo = (s.EnvFlags & efTempoEnvelope) != 0;
  const bool lfoTempo = (s.EnvFlags & efTempoLFO) != 0;
  // The + 1 keeps a zero time from dividing by zero; such a ramp gets a step of 1 and ends in one
  // tick.
  s.AttackStep = 1.0f / (EnvParamToSamples(s.EnvAttack, envTempo) + 1);
  s.DecayStep = -1.0f / (EnvParamToSamples(s.EnvDecay, envTempo) + 1);
  s.SustainLevel = s.EnvSustain / 128.0f;
  s.ReleaseStep = -1.0f / (EnvParamToSamples(s.EnvRelease, envTempo) + 1);
  s.LFOFadeStep = 1.0f / (EnvParamToSamples(s.LFOAttack, lfoTempo) + 1);
  s.DelaySteps = EnvParamToSamples(s.EnvDelay, envTempo);
  s.HoldSteps = EnvParamToSamples(s.EnvHold, envTempo);
  s.LFODelaySteps = EnvParamToSamples(s.LFODelay, lfoTempo);
  // A full cycle is 2^32, so a period of 4 ticks steps by 2^30. The floor of 3 avoids a division
  // by 0 and a period of 1, whose step would not fit 32 bits.
  s.LFOPhaseStep = static_cast<uint32_t>((uint64_t(1) << 32) / std::max(EnvParamToSamples(s.LFOSpeed, lfoTempo), 3));
  s.LFOTable = LFOShapeTable(s.LFOShape);
  s.EnvDepth = s.EnvAmount / 128.0f;
  s.LFODepth = s.LFOAmount / 128.0f;
  EnvTensionCurve(s.AttackCurve, s.AttackTension);
  EnvTensionCurve(s.DecayCurve, s.DecayTension);
  EnvTensionCurve(s.ReleaseCurve, s.ReleaseTension);
}

void UpdateTempoSyncList(TEnvLFOParams& set) {
  if (!TempoSyncLFOs) return;
  // Removing first keeps a set from being listed twice, which would advance its phase twice per
  // tick.
  TempoSyncLFOs->Remove(&set);
  if (set.EnvFlags & efGlobalLFO) TempoSyncLFOs->Add(&set);
}

void UpdateAllEnvLFOSets(TChanWAVSample& sample) {
  for (TEnvLFOParams& set : sample.EnvLFO) {
    UpdateEnvLFOParams(set);
    UpdateTempoSyncList(set);
  }
}

void AdvanceTempoSyncLFOs() {
  if (!TempoSyncLFOs) return;
  for (int i = 0; i < TempoSyncLFOs->Count(); ++i) {
    auto* s = static_cast<TEnvLFOParams*>(TempoSyncLFOs->Get(i));
    s->LFOSyncPhase += s->LFOPhaseStep;
  }
}

void ResyncTempoSyncLFOs(int32_t position) {
  if (!TempoSyncLFOs) return;
  for (int i = 0; i < TempoSyncLFOs->Count(); ++i) {
    auto* s = static_cast<TEnvLFOParams*>(TempoSyncLFOs->Get(i));
    // Modulo 2^32 this is the phase that position steps from 0 would reach, matching
    // AdvanceTempoSyncLFOs: a step of 2^30 at position 6 gives 2^31, half a cycle.
    s->LFOSyncPhase = static_cast<uint32_t>(static_cast<uint64_t>(int64_t(position) * s->LFOPhaseStep));
  }
}

void StartEnvelope(TEnvLFOState& st, const TEnvLFOParams& s) {
  st.Counter = 0;
  if (s.DelaySteps > 0 && s.EnvOn) {
    st.Stage = esDelay;
    st.Position = 0;
  } else {
    st.Stage = esAttack;
    st.Position = 0;
    // An attack of exactly 100 skips the ramp. With the envelope off and efFullWhenOff set, the
    // output starts at 1 and stays there, because ProcessEnvelope leaves the stages alone while
    // EnvOn is 0.
    const bool full = ((s.EnvFlags & efFullWhenOff) && !s.EnvOn) || (s.EnvOn && s.EnvAttack == 100);
    if (full) {
      st.Position = 1.0f;
      st.Stage = s.HoldSteps > 0 ? esHold : esDecay;
    }
  }
  st.Output = st.Position;
  st.LFODelay = s.LFODelaySteps;
  st.LFOPhase = 0;
  st.LFOFade = 0;
  st.LFOOutput = 0;
  st.Kept = 0;
}

void ProcessEnvelope(const TEnvLFOParams& s, TEnvLFOState& st) {
  if (s.EnvOn) {
    switch (st.Stage) {
      case esDelay:
        if (++st.Counter >= s.DelaySteps) st.Stage = esAttack;
        break;
      case esAttack:
        st.Position += s.AttackStep;
        if (st.Position >= 1.0f) {
          st.Position = 1.0f;
          // The count may still hold the delay's ticks, which would cut the hold short.
          st.Counter = 0;
          st.Stage = s.HoldSteps > 0 ? esHold : esDecay;
        }
        st.Output = TensionCurveValue(s.AttackCurve, st.Position);
        break;
      case esHold:
        if (++st.Counter >= s.HoldSteps) st.Stage = esDecay;
        break;
      case esDecay:
        st.Position += s.DecayStep;
        st.Output = TensionCurveValue(s.DecayCurve, st.Position);
        if (st.Output <= s.SustainLevel) {
          st.Output = s.SustainLevel;
          st.Position = TensionCurveInverse(s.DecayCurve, s.SustainLevel);
          st.Counter = 0;
          st.Stage = esSustain;
        }
        break;
      case esRelease:
        st.Position += s.ReleaseStep;
        st.Output = TensionCurveValue(s.ReleaseCurve, st.Position);
        break;
      default:
        break;
    }
    // Delay and attack may start from 0 and must not end here. A sustain level of 0 does end the
    // envelope as soon as the decay reaches it.
    if (st.Stage > esHold && st.Output < kSilence) {
      st.Output = 0;
      st.Stage = esOff;
    }
  }

  if (st.LFODelay > 0) {
    --st.LFODelay;
    return;
  }
  st.LFOPhase = (s.EnvFlags & efGlobalLFO) ? s.LFOSyncPhase : st.LFOPhase + s.LFOPhaseStep;
  const float* table = s.LFOTable ? s.LFOTable : WaveTables[wtSine];
  // The top 14 bits of the phase index the 16384 table values; wrapping past 2^32 starts the next
  // cycle.
  st.LFOOutput = table[st.LFOPhase >> 18];
  if (st.LFOFade < 1.0f) {
    st.LFOFade = std::min(st.LFOFade + s.LFOFadeStep, 1.0f);
    st.LFOOutput *= st.LFOFade;
  }
}

void ReleaseEnvelope(TEnvLFOState& st, const TEnvLFOParams& s) {
  if (st.Stage > esRelease) return;
  // Finds the point of the release curve that has the present output, so a release in mid-attack
  // or mid-decay continues from that level without a jump.
  st.Position = TensionCurveInverse(s.ReleaseCurve, st.Output);
  st.Counter = 0;
  st.Stage = esRelease;
}

void ResetEnvelopeState(TEnvLFOState& st) {
  st.Output = 0;
  st.Stage = esOff;
}

TChanWAVSample::TChanWAVSample() {
  for (auto& set : EnvLFO) InitEnvLFOParams(set);
  EnvLFO[elVolume].EnvFlags = efFullWhenOff;
  EnvLFO[elVolume].ReleaseTension = -101;
  UpdateEnvLFOParams(EnvLFO[elVolume]);
}

TChanWAVSample::~TChanWAVSample() {
  for (auto& set : EnvLFO) {
    // With the flags cleared, UpdateTempoSyncList removes the set and adds nothing back, so
    // AdvanceTempoSyncLFOs is not left with a pointer to freed memory.
    set.EnvFlags = 0;
    UpdateTempoSyncList(set);
  }
}

void TChanWAVSample::Changed() {
  TWAVSample::Changed();
  UpdateAutoTempo();
}

void TChanWAVSample::UpdateAutoTempo() {
  // A tempo worked out here earlier is dropped and worked out again; a sample's own positive tempo
  // is kept.
  if (TempoAuto) Tempo = 0;
  if (Tempo > 0) return;
  if (!(SampleRate > 0)) return;
  const double d = std::nearbyint(Length * static_cast<double>(MixingRate) / SampleRate);
  if (d <= 0) return;
  const double bars = d / (TicksPerBar * SamplesPerTick);
  // Below three quarters of a bar the sample counts as 2 beats; from there the bars are rounded
  // and taken as 4 beats apiece, so 2.6 bars become 12 beats. 256 beats are the ceiling.
  const double beats = bars < 0.75 ? 2.0 : std::min(std::nearbyint(bars) * 4, 256.0);
  SetBeats(beats);
  TempoAuto = true;
}

void InitInstruments() {
  if (!TempoSyncLFOs) TempoSyncLFOs = new TQuickList(true);
  InitChanFilter();
}

void DoneInstruments() {
  delete TempoSyncLFOs;
  TempoSyncLFOs = nullptr;
}

}  // namespace kw
