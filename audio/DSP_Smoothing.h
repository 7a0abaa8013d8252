// Smoothers of control values. Times are in steps (calls, samples or ticks, as the caller
// counts them); every coefficient follows one rule: after the given number of steps, 1 % of a
// step remains.
//
// TSmootherCoefs/TSmootherState: a parameter smoother of five responses (one pole, three
// weighted poles, three, two or a fractional number of cascaded one-pole stages).
// TRiseFallSmoother: separate coefficients for rising and falling input.
#pragma once

#include <cstdint>

namespace kw {

// ln(0.01).
extern const double LnHundredth;

// exp(ln(0.01) / time), time > 0: the one-pole coefficient that leaves 1 % after `time` steps.
double SmoothCoef(double time);

enum TSmootherKind : int32_t {
  skNone = -1,      // values pass through
  skOnePole = 0,
  skThreePoles = 1,  // three weighted poles
  skCascade3 = 2,   // three cascaded stages (stages with coefficient 0 pass through)
  skCascade2 = 3,
  skFractional = 4,  // set-up only: a fractional number of stages, stored as skCascade3
};

struct TSmootherCoefs {
  double C0 = 0, C1 = 0, C2 = 0;  // stage coefficients
  double W0 = 0, W1 = 0, W2 = 0;  // output weights (three weighted poles only)
  int32_t Kind = skNone;
};

struct TSmootherState {
  double S0 = 0, S1 = 0, S2 = 0;  // stage memories
  // One pole: the current output. Other kinds: the value the stages smooth the difference from.
  double Base = 0;
};

struct TRiseFallSmoother {
  double Up = 0;    // coefficient while the input is above the level (0: follows at once)
  double Down = 0;  // while it is below
  double Level = 0;
  double LevelR = 0;  // right channel of the stereo forms
  bool Symmetric = false;
};

// Amount: the ratio between the poles for skThreePoles (for example 0.999; 0, 1 and amounts
// at or beyond them give the first pole alone), the number of stages for skFractional. A
// time not above 0, or an unknown kind, gives skNone.
void SetupSmoother(TSmootherCoefs& coefs, int32_t kind, double time, double amount);
// Starts smoothing at `value`.
void ResetSmoother(TSmootherState& state, double value);
// One step towards target; returns the smoothed value.
double SmoothValue(const TSmootherCoefs& coefs, TSmootherState& state, double target);

// A time of 0 or below makes that direction follow at once.
void SetupRiseFall(TRiseFallSmoother& smoother, double riseTime, double fallTime);
double SmoothRiseFall(TRiseFallSmoother& smoother, double target);

// Block forms, in place; a final level of magnitude at most 2^-24 is set to 0. Real-time safe.
// Mono singles.
extern void (*SmoothRiseFallBlock)(TRiseFallSmoother& smoother, float* values, int32_t count);
// Interleaved stereo singles (count frames): Level left, LevelR right.
extern void (*SmoothRiseFallStereo)(TRiseFallSmoother& smoother, float* frames, int32_t count);
// Interleaved stereo doubles.
extern void (*SmoothRiseFallStereoDouble)(TRiseFallSmoother& smoother, double* frames, int32_t count);

// Load-time set-up: binds the block forms.
void InitDSP_Smoothing();

}  // namespace kw
