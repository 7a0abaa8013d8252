/*
 * Moves values gradually towards a target, one step per call or a block at a time. SetupSmoother
 * turns a time into coefficients, ResetSmoother sets the starting value, and SmoothValue then
 * advances the state; coefficients and state are separate, so one set-up can drive several states.
 * The rise/fall smoother keeps both in one struct, and its single-step and block forms continue
 * from the same Level. The block forms are called through function pointers that already hold
 * valid defaults before InitDSP_Smoothing runs.
 */
#include "audio/DSP_Smoothing.h"

#include <algorithm>
#include <cmath>

namespace kw {

const double LnHundredth = std::log(0.01);

namespace {

constexpr double kFlushLevel = 5.9604644775390625e-8;  // 2^-24
// Above this amount the three poles lie so close that their weights grow as 1 / ln(amount)^2
// (past 10^9 at short times) and the weighted sum loses the value in rounding.
constexpr double kThreePoleAmountMax = 1 - 1e-5;

// A level decaying towards 0 would otherwise shrink into denormal numbers, which can be slow to
// compute with. Only the level kept for the next block is flushed, not the values already written.
inline double Flushed(double level) { return std::fabs(level) <= kFlushLevel ? 0.0 : level; }

// Stride 2 walks one channel of interleaved frames, so the stereo forms run it twice, the second
// time starting one value further on.
template <class T, int Stride>
void RiseFallChannel(const TRiseFallSmoother& s, double& level, T* v, int32_t count) {
  double l = level;
  // With equal coefficients the comparison per value can be left out; the result is the same.
  if (s.Symmetric) {
    const double k = s.Up;
    for (int32_t i = 0; i < count; ++i, v += Stride) {
      const double x = *v;
      l = x + (l - x) * k;
      *v = static_cast<T>(l);
    }
  } else {
    for (int32_t i = 0; i < count; ++i, v += Stride) {
      const double x = *v;
      l = x + (l - x) * (x >= l ? s.Up : s.Down);
      *v = static_cast<T>(l);
    }
  }
  level = Flushed(l);
}

void RiseFallMono(TRiseFallSmoother& s, float* values, int32_t count) {
  RiseFallChannel<float, 1>(s, s.Level, values, count);
}

void RiseFallStereo(TRiseFallSmoother& s, float* frames, int32_t count) {
  RiseFallChannel<float, 2>(s, s.Level, frames, count);
  RiseFallChannel<float, 2>(s, s.LevelR, frames + 1, count);
}

void RiseFallStereoDouble(TRiseFallSmoother& s, double* frames, int32_t count) {
  RiseFallChannel<double, 2>(s, s.Level, frames, count);
  RiseFallChannel<double, 2>(s, s.LevelR, frames + 1, count);
}

}  // namespace

void (*SmoothRiseFallBlock)(TRiseFallSmoother&, float*, int32_t) = RiseFallMono;
void (*SmoothRiseFallStereo)(TRiseFallSmoother&, float*, int32_t) = RiseFallStereo;
void (*SmoothRiseFallStereoDouble)(TRiseFallSmoother&, double*, int32_t) = RiseFallStereoDouble;

void InitDSP_Smoothing() {
  // The recursions are serial, so one form serves every processor.
  SmoothRiseFallBlock = RiseFallMono;
  SmoothRiseFallStereo = RiseFallStereo;
  SmoothRiseFallStereoDouble = RiseFallStereoDouble;
}

// Time 2 gives 0.1: a step from 0 to 1 reads 0.9 and then 0.99, which leaves 1 % after two steps.
double SmoothCoef(double time) { return std::exp(LnHundredth / time); }

void SetupSmoother(TSmootherCoefs& c, int32_t kind, double time, double amount) {
  const double k = LnHundredth;
  // Written as a negation so that a NaN time also ends here. The other coefficients keep their old
  // values, which skNone does not read.
  if (!(time > 0)) {
    c.Kind = skNone;
    return;
  }
  switch (kind) {
    case skOnePole:
      c.C0 = std::exp(k / std::max(time, 1.0));
      break;
    case skThreePoles: {
      // The floor of 10 keeps the pole at 0.52 or more, so its logarithm stays finite.
      const double cc = 1 - 4.8 / std::max(time, 10.0);
      c.C0 = cc;
      c.C1 = cc * amount;
      c.C2 = cc * amount * amount;
      const double l0 = std::log(c.C0), l1 = std::log(c.C1), l2 = std::log(c.C2);
      // The three logarithms are evenly spaced, so the weights come out as W0, -2 W0 and W0. Their
      // sum of 0 makes a step start without a jump, and W0 scales the settled output to about the
      // input.
      c.W0 = 1 / (-1 / l2 + 2 / l1 - 1 / l0);
      c.W1 = c.W0 * (l2 * (l0 - l1) / ((l2 - l1) * l1) - l0 / l1);
      c.W2 = c.W0 * (l1 - l0) / (l2 - l1);
      // The weights need three distinct poles above 0: an amount of 0 or 1 (or so close to 1
      // that the weights would cancel out) gives the first pole alone, which settles too.
      const bool distinct = amount > 0 && amount < kThreePoleAmountMax;
      if (!distinct || !std::isfinite(c.W0) || !std::isfinite(c.W1) || !std::isfinite(c.W2)) {
        // S0 settles at d / (1 - C0), so this weight brings the output exactly to the input.
        c.W0 = 1 - c.C0;
        c.W1 = c.W2 = 0;
      }
      break;
    }
    case skCascade3:
      // Stage times combine as squares: three stages of 100 / sqrt(3), about 57.7 steps each,
      // count as 100 together.
      c.C0 = c.C1 = c.C2 = std::exp(k / std::max(time / std::sqrt(3.0), 1.0));
      break;
    case skCascade2:
      c.C0 = c.C1 = std::exp(k / std::max(time / std::sqrt(2.0), 1.0));
      break;
    case skFractional: {
      // The amount rounds up; the last stage takes the fractional part of the time.
      const double n = std::nearbyint(amount + 0.49999999999999994);
      // Amount 1.5 and time 100 give n = 2 and h = 81.6: the first stage takes 81.6 steps, the
      // second half of that, 40.8, and the third gets coefficient 0.
      double h = time / std::sqrt(amount);
      double* stage[3] = {&c.C0, &c.C1, &c.C2};
      for (int i = 0; i < 3; ++i) {
        if (i == n - 1) h = (1 - (n - amount)) * h;
        else if (i >= n) h = 0;
        *stage[i] = h > 0 ? std::exp(k / h) : 0;
      }
      kind = skCascade3;
      break;
    }
    default:
      kind = skNone;
      break;
  }
  c.Kind = kind;
}

void ResetSmoother(TSmootherState& s, double value) {
  s.Base = value;
  s.S0 = s.S1 = s.S2 = 0;
}

// One pole moves Base itself. The other kinds leave Base where ResetSmoother put it and carry all
// movement in S0 to S2.
double SmoothValue(const TSmootherCoefs& c, TSmootherState& s, double x) {
  switch (c.Kind) {
    case skOnePole:
      s.Base = x + (s.Base - x) * c.C0;
      return s.Base;
    case skThreePoles: {
      const double d = x - s.Base;
      s.S0 = c.C0 * s.S0 + d;
      s.S1 = c.C1 * s.S1 + d;
      s.S2 = c.C2 * s.S2 + d;
      return s.Base + c.W0 * s.S0 + c.W1 * s.S1 + c.W2 * s.S2;
    }
    case skCascade3: {
      const double d = x - s.Base;
      // Each stage takes the new output of the stage before it, so the order of these lines
      // matters.
      s.S0 = d + c.C0 * (s.S0 - d);
      s.S1 = s.S0 + c.C1 * (s.S1 - s.S0);
      s.S2 = s.S1 + c.C2 * (s.S2 - s.S1);
      return s.Base + s.S2;
    }
    case skCascade2: {
      const double d = x - s.Base;
      s.S0 = d + c.C0 * (s.S0 - d);
      s.S1 = s.S0 + c.C1 * (s.S1 - s.S0);
      return s.Base + s.S1;
    }
    default:
      return x;
  }
}

// Level is left alone, so the times can change in mid-run. Symmetric has to match Up and Down,
// since the block forms then read only Up.
void SetupRiseFall(TRiseFallSmoother& s, double riseTime, double fallTime) {
  s.Up = riseTime > 0 ? std::exp(LnHundredth / std::max(riseTime, 1.0)) : 0;
  s.Down = fallTime > 0 ? std::exp(LnHundredth / std::max(fallTime, 1.0)) : 0;
  s.Symmetric = s.Up == s.Down;
}

double SmoothRiseFall(TRiseFallSmoother& s, double target) {
  s.Level = target + (s.Level - target) * (target > s.Level ? s.Up : s.Down);
  return s.Level;
}

}  // namespace kw
