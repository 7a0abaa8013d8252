#include "audio/Biquad.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "audio/AudioRenderer.h"
#include "audio/MixRoutines.h"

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
      const double q = filter.Width * 18.9 + 0.1;  // 0.1 .. 19
      alpha = s / (2 * q);
      break;
    }
    case btPeaking: {
      a = std::pow(10.0, filter.Gain * 0.025);
      const double q = 0.0999 * (std::pow(1001.0, double(filter.Width)) - 1) + 0.1;  // 0.1 .. 100
      alpha = s / (2 * q);
      break;
    }
    default: {
      a = std::pow(10.0, filter.Gain * 0.025);
      const double slope = filter.Width * 1.9 + 0.1;
      // Steep slopes at high gains would take the root of a negative number; the steepest
      // shelf that exists is taken instead.
      alpha = std::sqrt(std::max(0.0, (a * a + 1) / slope - (a - 1) * (a - 1)));
      break;
    }
  }
  SetBiquadCoefs(filter, a, alpha, s, c);
}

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
      f.B0 = (1 - alpha) * n;
      f.B1 = -2 * c * n;
      f.B2 = 1;
      break;
    case btPeaking: {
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
  FlushDenormalsDoubles(&state.X1L, 8);
  std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace

void BiquadMono(const TBiquad& f, TBiquadState& state, const float* source, float* dest, int32_t count) {
  double x1 = state.X1L, x2 = state.X2L, y1 = state.Y1L, y2 = state.Y2L;
  for (int32_t i = 0; i < count; ++i) {
    const double x = source[i];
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
  state = {x1[0], x1[1], x2[0], x2[1], y1[0], y1[1], y2[0], y2[1]};
  CleanState(state);
}

void BiquadStereoChain(TBiquad* const* filters, int bands, float* buffer, int32_t count) {
  bands = std::clamp(bands, 0, kMaxChainBands);
#if defined(__SSE2__)
  // Per band: coefficients broadcast, and the (L, R) history in one register each.
  __m128d b0[kMaxChainBands], b1[kMaxChainBands], b2[kMaxChainBands], a1[kMaxChainBands], a2[kMaxChainBands];
  __m128d x1[kMaxChainBands], x2[kMaxChainBands], y1[kMaxChainBands], y2[kMaxChainBands];
  for (int k = 0; k < bands; ++k) {
    const TBiquad& f = *filters[k];
    const TBiquadState& s = f.State;
    b0[k] = _mm_set1_pd(f.B0), b1[k] = _mm_set1_pd(f.B1), b2[k] = _mm_set1_pd(f.B2);
    a1[k] = _mm_set1_pd(f.A1), a2[k] = _mm_set1_pd(f.A2);
    x1[k] = _mm_setr_pd(s.X1L, s.X1R), x2[k] = _mm_setr_pd(s.X2L, s.X2R);
    y1[k] = _mm_setr_pd(s.Y1L, s.Y1R), y2[k] = _mm_setr_pd(s.Y2L, s.Y2R);
  }
  for (int32_t i = 0; i < count; ++i) {
    double frame;
    std::memcpy(&frame, buffer + 2 * i, sizeof frame);
    __m128 v = _mm_castpd_ps(_mm_set_sd(frame));
    for (int k = 0; k < bands; ++k) {
      const __m128d x = _mm_cvtps_pd(v);
      // The scalar form's order: B0 x + B1 x1 + B2 x2 - A1 y1 - A2 y2.
      __m128d y = _mm_add_pd(_mm_add_pd(_mm_mul_pd(b0[k], x), _mm_mul_pd(b1[k], x1[k])), _mm_mul_pd(b2[k], x2[k]));
      y = _mm_sub_pd(_mm_sub_pd(y, _mm_mul_pd(a1[k], y1[k])), _mm_mul_pd(a2[k], y2[k]));
      x2[k] = x1[k];
      x1[k] = x;
      y2[k] = y1[k];
      y1[k] = y;
      v = _mm_cvtpd_ps(y);
    }
    frame = _mm_cvtsd_f64(_mm_castps_pd(v));
    std::memcpy(buffer + 2 * i, &frame, sizeof frame);
  }
  for (int k = 0; k < bands; ++k) {
    TBiquadState& s = filters[k]->State;
    double v[2];
    _mm_storeu_pd(v, x1[k]), s.X1L = v[0], s.X1R = v[1];
    _mm_storeu_pd(v, x2[k]), s.X2L = v[0], s.X2R = v[1];
    _mm_storeu_pd(v, y1[k]), s.Y1L = v[0], s.Y1R = v[1];
    _mm_storeu_pd(v, y2[k]), s.Y2L = v[0], s.Y2R = v[1];
    CleanState(s);
  }
#else
  for (int k = 0; k < bands; ++k) BiquadStereo(*filters[k], filters[k]->State, buffer, buffer, count);
#endif
}

}  // namespace kw
