// The built-in monophonic bass-line synthesizer of a kind-1 channel: two wave-table
// oscillators with FM, ring modulation and hard sync, a resonant filter swept by the
// envelope and an LFO, a four-stage envelope that runs by time, and a table distortion.
#pragma once

#include <cstdint>

namespace kw {

// Frames of a single-cycle waveform: a synthesizer shape, a plugin's cycle.
constexpr int32_t kSingleCycleFrames = 16384;

class TVorn7 {
 public:
  // Parameter k has the event ID holder ID + kFirst + k.
  static constexpr int32_t kFirst = 259, kLast = 293, kParams = kLast - kFirst + 1;
  // The saved part of the parameter block (parameters 0..32).
  static constexpr int32_t kStateBytes = 132;
  enum : int32_t {
    pCoarse1 = 0, pCoarse2, pFine1, pFine2, pWidth1, pWidth2, pSync, p7, pShape1, pShape2,
    pFilterType, pMix, pDistType, pDistAmount, pDistThreshold, pCutoff, pResonance, pFilterEnv,
    pLFOAmount, pLFOSpeed, pLFOTarget, pLFOShape, pFMAmount = 26, pRing, pAttack, pDecay, pRelease,
    pSustainTime, pSustainLevel, pSlide
  };

  TVorn7();
  // Parameters to their defaults.
  void SetDefaults();
  // The voice state cleared, silent.
  void Reset();
  // A note starts: the envelope restarts only from release or silence.
  void NoteOn();
  // The parameter block and its saved size.
  const int32_t* State(int32_t& size) const {
    size = kStateBytes;
    return Values;
  }
  // Renders frames of mono output. Parameters are read once per block (relaxed loads; the
  // GUI stores them unlocked) and held to their ranges; the stored block stays as it is.
  void Render(float* buffer, int32_t frames);

  // The parameter block, as project files store it.
  int32_t Values[kParams] = {};
  // The channel's single-cycle waveform (kSingleCycleFrames values), or null.
  const float* Waveform = nullptr;
  // The note's derived values, written by the voices before each render: pan, volume,
  // pitch in cents (0 = 523.25 Hz before the coarse tune), mod X (cutoff), mod Y (resonance).
  float NotePan = 0, NoteVolume = 0, NotePitch = 0, NoteModX = 0, NoteModY = 0;
  // Voice state.
  uint32_t Phase1 = 0, Phase2 = 0, PrevPhase1 = 0, PrevPhase2 = 0, LFOPhase = 0;
  float EnvLevel = 0;
  int32_t Stage = 4;  // 0 attack, 1 decay, 2 sustain, 3 release, 4 silent
  int32_t SustainCount = 0;
  float Mem1[4] = {}, Mem2[4] = {};  // x1, x2, y1, y2 of the two filter stages
  float CutoffRamp = -1.0f;
  int32_t SampleCount = 0;
  // Offline renders may take the alias-free oscillators and the interpolated distortion.
  bool Offline = false;
  bool AliasFree = false;
};

// The shared tables for a mixing rate (pitch, filter and distortion); built again only
// when the rate differs from the last build.
void InitVorn7Tables(int32_t rate);
// The phase increment of the pitch table's entry (0..11999 cents above 16.3516 Hz).
uint32_t Vorn7PitchStep(int32_t index);
// The LFO's phase increment per frame for a speed setting at the current rate.
uint32_t Vorn7LFOStep(int32_t speed);
// The 16384-entry shapes: oscillators 0 sine, 1 triangle, 2 square, 3 saw; the default
// oscillator table; LFO shapes 0 sine, 1 triangle, 2 square.
const float* Vorn7WaveTable(int32_t shape);
// The synthesizer's distortion over count samples in place: dry x s + wet x curve(s x drive),
// with curve family bank (0, 1) and curve 0..9 (both held to their ranges); interpolated
// between entries, or the nearest entry.
void ShapeWithVorn7Curve(int32_t bank, int32_t curve, float* buffer, int32_t count, float dry, float wet,
                         float drive, bool interpolate);

}  // namespace kw
