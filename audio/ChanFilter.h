// The sampler voice's filter: coefficient set-ups from a modulated cutoff and resonance
// (each 0..1) for the one-pole, biquad and state-variable forms, the biquad coefficients of
// eight kinds, and the stereo processing routines. Which form a filter type uses is the voice
// renderer's choice: "Fast LP" the one-pole set-up, "LP" to "LPx2" the biquad, "SVF LP" and
// "SVF LPx2" the state-variable filter (the x2 types run a second stage of their own state).
#pragma once

#include <cstdint>

namespace kw {

// Filter types of the channel window, in its order.
enum TChanFilterType : int32_t {
  cfFastLP = 0,
  cfLP = 1,
  cfBP = 2,
  cfHP = 3,
  cfBS = 4,
  cfLPx2 = 5,
  cfSVFLP = 6,
  cfSVFLPx2 = 7,
};

// Biquad kinds.
enum TBiquadKind : int32_t {
  bkLowPass = 1,
  bkBandPass = 2,
  bkHighPass = 3,
  bkBandStop = 4,
  bkLowShelf = 5,
  bkPeaking = 6,
  bkHighShelf = 7,
  bkAllPass = 8,
};

// The coefficients of one voice filter.
struct TChanFilter {
  int32_t FilterType = cfFastLP;
  float FilterAngle = 0;  // biquad angle w; one-pole coefficient; state-variable f
  float FilterQ = 0;      // biquad Q; one-pole feedback; state-variable damping q
  int32_t BiquadKind = bkLowPass;
  float B0 = 0, B1 = 0, B2 = 0, A1 = 0, A2 = 0;  // normalised by a0
};

// One filter stage's memory per voice. Biquad: x1 L/R, x2 L/R, y1 L/R, y2 L/R. State-variable:
// low L/R, band L/R (the rest unused).
struct TFilterState {
  float S[8] = {};
};

// Set by SetFilterRate: 2 pi / rate, and the highest usable frequency rate / 2 - 50.
extern double FilterAngleScale;
extern float FilterMaxFreq;
void SetFilterRate(int32_t rate);

// Sets B0..A2 by the filter's BiquadKind from cos w, sin w, the bandwidth alpha and the gain
// A; other kinds leave the filter unchanged.
void BiquadCoefficients(TChanFilter& filter, float c, float s, float alpha, float gain);
void BiquadSetup(TChanFilter& filter, float cutoff, float resonance);
void OnePoleSetup(TChanFilter& filter, float cutoff, float resonance);
void SVFSetup(TChanFilter& filter, float cutoff, float resonance);

// Interleaved stereo; input and output may be the same buffer. The state is cleared of
// denormal values after the block.
using TChanFilterProc = void (*)(const TChanFilter& filter, TFilterState& state, const float* input,
                                 int32_t frames, float* output);
// Bound once by processor at load (a single plain form exists on this platform).
extern TChanFilterProc BiquadProcess;
void SVFProcess(const TChanFilter& filter, TFilterState& state, const float* input, int32_t frames,
                float* output);

// Load-time set-up: the constants and the biquad routine.
void InitChanFilter();

}  // namespace kw
