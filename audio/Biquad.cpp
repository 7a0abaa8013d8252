/*
 * Turns filter settings into normalised second-order coefficients and runs them over blocks of
 * floats. ComputeBiquad maps gain, frequency and width to angle and bandwidth terms, and
 * SetBiquadCoefs makes B0 to A2 from them. The processing routines keep the last two inputs and
 * outputs in a TBiquadState between calls, so the blocks of one signal must come in order with the
 * same state. BiquadStereoChain takes several bands through one pass in the form SelectBiquadChain
 * picked, or band after band without SSE2.
 */
#include "audio/Biquad.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "audio/AudioRenderer.h"
#include "audio/MixRoutines.h"
#include "core/SysTools.h"

namespace kw {

void ComputeBiquad(TBiquad& filter, const TAudioRenderer& renderer) {
  if (filter.Frequency > renderer.TopFrequency) filter.Frequency = renderer.TopFrequency;
  const double w = filter.Frequency * renderer.RadPerFrame;
  const double s = std::sin(w), c = std::cos(w);
  double a = 1, alpha = 0;
  switch (filter.FilterType) {
    case btLowPass:
    case btBandPass:
    case btNotch:
    case btHighPass:
    case btAllPass: {
      // A width of 0.5 gives q = 9.55. The offset of 0.1 keeps the division below away from zero
      // at width 0.
      const double q = filter.Width * 18.9 + 0.1;  // 0.1 .. 19
      alpha = s / (2 * q);
      break;
    }
    case btPeaking: {
      // The square root of the linear gain: 20 dB gives a = 3.16, and the peak then reaches a * a
      // = 10.
      a = std::pow(10.0, filter.Gain * 0.025);
      // Exponential in the width, so the middle setting lands on the geometric mean of the range:
      // 0.5 gives 0.0999 * 30.64 + 0.1 = 3.16.
      const double q = 0.0999 * (std::pow(1001.0, double(filter.Width)) - 1) + 0.1;  // 0.1 .. 100
      alpha = s / (2 * q);
      break;
    }
    default: {
      a = std::pow(10.0, filter.Gain * 0.025);
      // The slope runs from 0.1 to 2. At 2 the root below would turn negative once a exceeds 3.73,
      // a gain of about 22.9 dB. This alpha has no sine factor yet; SetBiquadCoefs multiplies it
      // in for the shelves.
      const double slope = filter.Width * 1.9 + 0.1;
      // Steep slopes at high gains would take the root of a negative number; the steepest
      // shelf that exists is taken instead.
      alpha = std::sqrt(std::max(0.0, (a * a + 1) / slope - (a - 1) * (a - 1)));
      break;
    }
  }
  SetBiquadCoefs(filter, a, alpha, s, c);
}

// Reads FilterType alone from the record; Gain, Frequency and Width must already be contained in
// the arguments. Everything is divided by the leading denominator term here, so the sample loops
// need no division.
void SetBiquadCoefs(TBiquad& f, double a, double alpha, double s, double c) {
  const double n = 1 / (1 + alpha);
  switch (f.FilterType) {
    case btLowPass:
      f.B0 = f.B2 = (1 - c) * n / 2;
      f.B1 = (1 - c) * n;
      break;
    case btBandPass:
      f.B0 = alpha * n;
      f.B1 = 0;
      f.B2 = -alpha * n;
      break;
    case btNotch:
      f.B0 = f.B2 = n;
      f.B1 = -2 * c * n;
      break;
    case btHighPass:
      f.B0 = f.B2 = (1 + c) * n / 2;
      f.B1 = -(1 + c) * n;
      break;
    case btAllPass:
      // B2 is (1 + alpha) * n, which is exactly 1. The numerator is the denominator in reverse
      // order, which leaves the amplitude unchanged and turns just the phase.
      f.B0 = (1 - alpha) * n;
      f.B1 = -2 * c * n;
      f.B2 = 1;
      break;
    case btPeaking: {
      // Peaking has its own denominator, hence the early return. With a = 1 (0 dB) numerator and
      // denominator become equal and the filter passes its input through.
      const double m = 1 / (1 + alpha / a);
      f.B0 = (1 + alpha * a) * m;
      f.B1 = f.A1 = -2 * c * m;
      f.B2 = (1 - alpha * a) * m;
      f.A2 = (1 - alpha / a) * m;
      return;
    }
    case btLowShelf:
    case btHighShelf: {
      const double v = alpha * s;  // 2 sqrt(A) alpha of the cookbook
      const double p = (a + 1) + (a - 1) * c, m = (a + 1) - (a - 1) * c;
      // The two shelves mirror each other: p and m, which differ in the sign of the cosine term,
      // swap their roles between numerator and denominator.
      if (f.FilterType == btLowShelf) {
        const double d = p + v;
        f.B0 = a * (m + v) / d;
        f.B1 = 2 * a * ((a - 1) - (a + 1) * c) / d;
        f.B2 = a * (m - v) / d;
        f.A1 = -2 * ((a - 1) + (a + 1) * c) / d;
        f.A2 = (p - v) / d;
      } else {
        const double d = m + v;
        f.B0 = a * (p + v) / d;
        f.B1 = -2 * a * ((a - 1) + (a + 1) * c) / d;
        f.B2 = a * (p - v) / d;
        f.A1 = 2 * ((a - 1) - (a + 1) * c) / d;
        f.A2 = (m - v) / d;
      }
      return;
    }
    default:
      return;
  }
  // The five cookbook types share their denominator.
  f.A1 = -2 * c * n;
  f.A2 = (1 - alpha) * n;
}

namespace {

// Decaying filters must not go on with denormal state.
void CleanState(TBiquadState& state) {
  // Takes the state as an array of eight doubles, so TBiquadState must keep exactly these adjacent
  // fields.
  FlushDenormalsDoubles(&state.X1L, 8);
  ClearFloatExceptions();
}

}  // namespace

// Works on local copies of the history and writes them back once per block. The input is read
// before the output is stored, so source and dest may be the same buffer. The right slots keep
// their values.
void BiquadMono(const TBiquad& f, TBiquadState& state, const float* source, float* dest, int32_t count) {
  double x1 = state.X1L, x2 = state.X2L, y1 = state.Y1L, y2 = state.Y2L;
  for (int32_t i = 0; i < count; ++i) {
    const double x = source[i];
    // The feedback uses y in double precision; just the copy stored in dest is rounded to float.
    const double y = f.B0 * x + f.B1 * x1 + f.B2 * x2 - f.A1 * y1 - f.A2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    dest[i] = static_cast<float>(y);
  }
  state.X1L = x1;
  state.X2L = x2;
  state.Y1L = y1;
  state.Y2L = y2;
  CleanState(state);
}

void BiquadStereo(const TBiquad& f, TBiquadState& state, const float* source, float* dest, int32_t count) {
  double x1[2] = {state.X1L, state.X1R}, x2[2] = {state.X2L, state.X2R};
  double y1[2] = {state.Y1L, state.Y1R}, y2[2] = {state.Y2L, state.Y2R};
  for (int32_t i = 0; i < count; ++i) {
    for (int ch = 0; ch < 2; ++ch) {
      const double x = source[2 * i + ch];
      const double y = f.B0 * x + f.B1 * x1[ch] + f.B2 * x2[ch] - f.A1 * y1[ch] - f.A2 * y2[ch];
      x2[ch] = x1[ch];
      x1[ch] = x;
      y2[ch] = y1[ch];
      y1[ch] = y;
      dest[2 * i + ch] = static_cast<float>(y);
    }
  }
  // The order of this list must follow the field order of TBiquadState, left before right in each
  // pair.
  state = {x1[0], x1[1], x2[0], x2[1], y1[0], y1[1], y2[0], y2[1]};
  CleanState(state);
}

namespace {

// Chosen at load (SelectBiquadChain); before that the plain vector form.
bool gBiquadChainFMA = false;

#if defined(__SSE2__)
// Per band: coefficients broadcast, and the (L, R) history in one register each.
struct TBiquadChainRegs {
  __m128d B0[kMaxChainBands] = {}, B1[kMaxChainBands] = {}, B2[kMaxChainBands] = {}, A1[kMaxChainBands] = {};
  __m128d A2[kMaxChainBands] = {};
  __m128d X1[kMaxChainBands] = {}, X2[kMaxChainBands] = {}, Y1[kMaxChainBands] = {}, Y2[kMaxChainBands] = {};

  // Reads the first bands pointers, none of which may be null. Slots from bands on stay zero and
  // are not touched by the frame loops.
  TBiquadChainRegs(TBiquad* const* filters, int bands) {
    for (int k = 0; k < bands; ++k) {
      const TBiquad& f = *filters[k];
      const TBiquadState& s = f.State;
      B0[k] = _mm_set1_pd(f.B0), B1[k] = _mm_set1_pd(f.B1), B2[k] = _mm_set1_pd(f.B2);
      A1[k] = _mm_set1_pd(f.A1), A2[k] = _mm_set1_pd(f.A2);
      X1[k] = _mm_setr_pd(s.X1L, s.X1R), X2[k] = _mm_setr_pd(s.X2L, s.X2R);
      Y1[k] = _mm_setr_pd(s.Y1L, s.Y1R), Y2[k] = _mm_setr_pd(s.Y2L, s.Y2R);
    }
  }

  // Writes back the history but not the coefficients, which the loops leave unchanged.
  void Store(TBiquad* const* filters, int bands) const {
    for (int k = 0; k < bands; ++k) {
      TBiquadState& s = filters[k]->State;
      double v[2];
      _mm_storeu_pd(v, X1[k]), s.X1L = v[0], s.X1R = v[1];
      _mm_storeu_pd(v, X2[k]), s.X2L = v[0], s.X2R = v[1];
      _mm_storeu_pd(v, Y1[k]), s.Y1L = v[0], s.Y1R = v[1];
      _mm_storeu_pd(v, Y2[k]), s.Y2L = v[0], s.Y2R = v[1];
      CleanState(s);
    }
  }
};

// Moves left and right as one 64-bit value and clears the upper half of the register. Going
// through memcpy keeps this valid for a float buffer without 8-byte alignment.
inline __m128 LoadBiquadFrame(const float* p) {
  double frame;
  std::memcpy(&frame, p, sizeof frame);
  return _mm_castpd_ps(_mm_set_sd(frame));
}

inline void StoreBiquadFrame(float* p, __m128 v) {
  const double frame = _mm_cvtsd_f64(_mm_castps_pd(v));
  std::memcpy(p, &frame, sizeof frame);
}

// The feedback of the frame before comes last, so that only its multiply and subtraction lie
// on the chain from one frame to the next. The band count is a constant, so that the history
// stays in registers (through memory each frame would add a store-to-load delay to the chain).
template <int Bands>
void BiquadChainFramesSSE2(TBiquadChainRegs& g, float* buffer, int32_t count) {
  // Works on a local copy that no other pointer can reach, which lets the history live in
  // registers; g receives it after the last frame.
  TBiquadChainRegs r = g;
  for (int32_t i = 0; i < count; ++i) {
    __m128 v = LoadBiquadFrame(buffer + 2 * i);
    for (int k = 0; k < Bands; ++k) {
      const __m128d x = _mm_cvtps_pd(v);
      __m128d u = _mm_add_pd(_mm_add_pd(_mm_mul_pd(r.B0[k], x), _mm_mul_pd(r.B1[k], r.X1[k])), _mm_mul_pd(r.B2[k], r.X2[k]));
      u = _mm_sub_pd(u, _mm_mul_pd(r.A2[k], r.Y2[k]));
      const __m128d y = _mm_sub_pd(u, _mm_mul_pd(r.A1[k], r.Y1[k]));
      // The older slots must take the newer values before those are overwritten.
      r.X2[k] = r.X1[k], r.X1[k] = x, r.Y2[k] = r.Y1[k], r.Y1[k] = y;
      // Rounds to single precision between bands, as BiquadStereo does when it stores a band's
      // output in the buffer.
      v = _mm_cvtpd_ps(y);
    }
    StoreBiquadFrame(buffer + 2 * i, v);
  }
  g = r;
}

// The same with multiply-adds: one of them on the chain.
template <int Bands>
__attribute__((target("avx2,fma"))) void BiquadChainFramesFMA(TBiquadChainRegs& g, float* buffer, int32_t count) {
  TBiquadChainRegs r = g;
  for (int32_t i = 0; i < count; ++i) {
    __m128 v = LoadBiquadFrame(buffer + 2 * i);
    for (int k = 0; k < Bands; ++k) {
      const __m128d x = _mm_cvtps_pd(v);
      __m128d u = _mm_fmadd_pd(r.B2[k], r.X2[k], _mm_fmadd_pd(r.B1[k], r.X1[k], _mm_mul_pd(r.B0[k], x)));
      u = _mm_fnmadd_pd(r.A2[k], r.Y2[k], u);
      const __m128d y = _mm_fnmadd_pd(r.A1[k], r.Y1[k], u);
      r.X2[k] = r.X1[k], r.X1[k] = x, r.Y2[k] = r.Y1[k], r.Y1[k] = y;
      v = _mm_cvtpd_ps(y);
    }
    StoreBiquadFrame(buffer + 2 * i, v);
  }
  g = r;
}

using TBiquadChainFrames = void (*)(TBiquadChainRegs&, float*, int32_t);
// By band count 1 .. kMaxChainBands.
constexpr TBiquadChainFrames kBiquadChainSSE2[kMaxChainBands] = {BiquadChainFramesSSE2<1>, BiquadChainFramesSSE2<2>,
                                                                 BiquadChainFramesSSE2<3>, BiquadChainFramesSSE2<4>};
// Entry k holds the loop for k + 1 bands, so the caller indexes with bands - 1.
constexpr TBiquadChainFrames kBiquadChainFMA[kMaxChainBands] = {BiquadChainFramesFMA<1>, BiquadChainFramesFMA<2>,
                                                                BiquadChainFramesFMA<3>, BiquadChainFramesFMA<4>};
#endif

}  // namespace

void SelectBiquadChain(uint32_t features) { gBiquadChainFMA = AVX2FMAUsable(features); }

void InitBiquad() { SelectBiquadChain(CPUFeatures); }

// With 0 or fewer bands the buffer stays as it is; beyond kMaxChainBands the surplus filters are
// skipped. The filters must be distinct records: one listed twice would start both bands from the
// same history, and the later store would overwrite the earlier one.
void BiquadStereoChain(TBiquad* const* filters, int bands, float* buffer, int32_t count) {
  bands = std::clamp(bands, 0, kMaxChainBands);
#if defined(__SSE2__)
  if (bands == 0) return;
  TBiquadChainRegs g(filters, bands);
  (gBiquadChainFMA ? kBiquadChainFMA : kBiquadChainSSE2)[bands - 1](g, buffer, count);
  g.Store(filters, bands);
#else
  // Each band filters the whole block before the next starts, which gives the same cascade because
  // a band needs nothing from the ones after it.
  for (int k = 0; k < bands; ++k) BiquadStereo(*filters[k], filters[k]->State, buffer, buffer, count);
#endif
}

}  // namespace kw
