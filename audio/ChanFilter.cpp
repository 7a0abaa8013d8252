/*
 * Maps a voice's cutoff and resonance to filter coefficients and runs the biquad and
 * state-variable filters over stereo blocks in single precision. A set-up function fills the
 * TChanFilter, and the matching process routine reads it while keeping its history in a separate
 * TFilterState. InitChanFilter must run before BiquadSetup, whose curves rest on the logarithms
 * computed there. The set-ups scale their angles by RateScale.
 */
#include "audio/ChanFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/MixRoutines.h"
#include "audio/SoundProcs.h"

namespace kw {

double FilterAngleScale = 2 * std::numbers::pi / 44100;
float FilterMaxFreq = 44100 * 0.5f - 50;

namespace {

// ln 51 and ln 51 x 80 / 128, the exponents of the cutoff and resonance curves.
double Ln51 = 0;
// Both logarithms are 0 until InitChanFilter runs; the exponentials in BiquadSetup would then be
// 1, and cutoff and resonance would have no effect.
double Ln51Res = 0;

void BiquadProcessPlain(const TChanFilter& f, TFilterState& st, const float* in, int32_t frames, float* out) {
  float* s = st.S;
  for (int32_t i = 0; i < frames; ++i) {
    for (int ch = 0; ch < 2; ++ch) {
      const float x = in[2 * i + ch];
      const float y = f.B0 * x + f.B1 * s[ch] + f.B2 * s[2 + ch] - f.A1 * s[4 + ch] - f.A2 * s[6 + ch];
      s[2 + ch] = s[ch];
      s[ch] = x;
      s[6 + ch] = s[4 + ch];
      s[4 + ch] = y;
      out[2 * i + ch] = y;
    }
  }
  // The recursion can decay into denormal numbers, which are slow to compute with, so the eight
  // history values are flushed after each block.
  FlushDenormalsSingles(s, 8);
}

}  // namespace

TChanFilterProc BiquadProcess = BiquadProcessPlain;

void InitChanFilter() {
  Ln51 = std::log(51.0);
  Ln51Res = Ln51 * 80 / 128;
  BiquadProcess = BiquadProcessPlain;
}

// Rates below 1 are ignored and the previous values stay, which also keeps the division valid. A
// rate of 48000 gives a top frequency of 23950.
void SetFilterRate(int32_t rate) {
  if (rate < 1) return;
  FilterAngleScale = 2 * std::numbers::pi / rate;
  FilterMaxFreq = static_cast<float>(rate * 0.5 - 50);
}

// The gain matters for the shelves and the peaking kind alone; peaking divides by it, so it must
// not be 0 there. The shelves use alpha times s as one term.
void BiquadCoefficients(TChanFilter& f, float c, float s, float alpha, float gain) {
  const double A = gain, v = double(alpha) * s;
  double b0, b1, b2, a0, a1, a2;
  switch (f.BiquadKind) {
    case bkLowPass:
      b0 = (1 - c) / 2.0, b1 = 1 - c, b2 = b0, a0 = 1 + alpha, a1 = -2.0 * c, a2 = 1 - alpha;
      break;
    case bkBandPass:
      b0 = alpha, b1 = 0, b2 = -alpha, a0 = 1 + alpha, a1 = -2.0 * c, a2 = 1 - alpha;
      break;
    case bkHighPass:
      b0 = (1 + c) / 2.0, b1 = -(1.0 + c), b2 = b0, a0 = 1 + alpha, a1 = -2.0 * c, a2 = 1 - alpha;
      break;
    case bkBandStop:
      b0 = 1, b1 = -2.0 * c, b2 = 1, a0 = 1 + alpha, a1 = -2.0 * c, a2 = 1 - alpha;
      break;
    case bkLowShelf:
      b0 = A * ((A + 1) - (A - 1) * c + v);
      b1 = 2 * A * ((A - 1) - (A + 1) * c);
      b2 = A * ((A + 1) - (A - 1) * c - v);
      a0 = (A + 1) + (A - 1) * c + v;
      a1 = -2 * ((A - 1) + (A + 1) * c);
      a2 = (A + 1) + (A - 1) * c - v;
      break;
    case bkPeaking:
      b0 = 1 + alpha * A, b1 = -2.0 * c, b2 = 1 - alpha * A;
      a0 = 1 + alpha / A, a1 = -2.0 * c, a2 = 1 - alpha / A;
      break;
    case bkHighShelf:
      b0 = A * ((A + 1) + (A - 1) * c + v);
      b1 = -2 * A * ((A - 1) + (A + 1) * c);
      b2 = A * ((A + 1) + (A - 1) * c - v);
      a0 = (A + 1) - (A - 1) * c + v;
      a1 = 2 * ((A - 1) - (A + 1) * c);
      a2 = (A + 1) - (A - 1) * c - v;
      break;
    case bkAllPass:
      b0 = 1 - alpha, b1 = -2.0 * c, b2 = 1 + alpha, a0 = 1 + alpha, a1 = -2.0 * c, a2 = 1 - alpha;
      break;
    default:
      return;
  }
  // Computed in double and rounded once, after the division by a0.
  f.B0 = static_cast<float>(b0 / a0);
  f.B1 = static_cast<float>(b1 / a0);
  f.B2 = static_cast<float>(b2 / a0);
  f.A1 = static_cast<float>(a1 / a0);
  f.A2 = static_cast<float>(a2 / a0);
}

void BiquadSetup(TChanFilter& f, float cutoff, float resonance) {
  const double r = RateScale;
  // With RateScale 1, cutoff 0 gives 0.02, 0.5 gives about 0.386 and 1 gives 3.0. The cap of 3.0
  // keeps the angle below pi, half the sample rate.
  const double w = std::max(std::min(((std::exp(Ln51 * cutoff) - 1) * 0.0596 + 0.02) * r, 3.0), 0.02 * r);
  f.FilterAngle = static_cast<float>(w);
  // Full resonance gives 51 to the power 0.625, about 11.67, and so a Q near 4.37; the floor of
  // 0.1 keeps alpha finite.
  const double q = resonance > 0 ? (std::exp(Ln51Res * std::min(resonance, 1.0f)) - 1) * 0.4 + 0.1 : 0.1;
  f.FilterQ = static_cast<float>(q);
  const double s = std::sin(w);
  BiquadCoefficients(f, static_cast<float>(std::cos(w)), static_cast<float>(s), static_cast<float>(s / (2 * q)), 0);
}

void OnePoleSetup(TChanFilter& f, float cutoff, float resonance) {
  if (cutoff <= 0) f.FilterAngle = 0;
  else if (cutoff >= 1) f.FilterAngle = 1;
  else f.FilterAngle = static_cast<float>(std::min((std::pow(601.0, cutoff) - 1) / 600 * RateScale, 1.0));
  // Rises from 0 to 1 - (11.02 - 1) / 600, about 0.983, so the feedback stays below 1 even at full
  // resonance.
  f.FilterQ = resonance > 0
                  ? static_cast<float>(1 - (std::pow(601.0, 1 - 0.625 * std::min(resonance, 1.0f)) - 1) / 600)
                  : 0.0f;
}

// FilterQ is a damping here, so more resonance means a smaller value, from 1 down to 0.2. A cutoff
// of 0.5 gives (5.10 - 1) * 0.04, about 0.164, at RateScale 1.
void SVFSetup(TChanFilter& f, float cutoff, float resonance) {
  f.FilterAngle = cutoff > 0 ? static_cast<float>(std::min((std::pow(26.0, cutoff) - 1) * 0.04 * RateScale, 1.0)) : 0.0f;
  if (resonance <= 0) f.FilterQ = 1;
  else if (resonance >= 1) f.FilterQ = 0.2f;
  else f.FilterQ = 1 - 0.8f * resonance;
}

void SVFProcess(const TChanFilter& f, TFilterState& st, const float* in, int32_t frames, float* out) {
  const float k = f.FilterAngle, q = f.FilterQ;
  float* s = st.S;
  for (int32_t i = 0; i < frames; ++i) {
    for (int ch = 0; ch < 2; ++ch) {
      const float x = in[2 * i + ch];
      float& low = s[ch];
      float& band = s[2 + ch];
      // The low state moves first, with the band value of the frame before; the band update then
      // uses the new low. Swapping the two changes the filter.
      low += k * band;
      out[2 * i + ch] = low;
      band += k * (x - low - q * band);
    }
  }
  FlushDenormalsSingles(s, 4);
}

}  // namespace kw
