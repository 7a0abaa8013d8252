#include "audio/DSP_Resample.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <numbers>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "audio/MixRoutines.h"
#include "audio/SoundProcs.h"
#include "audio/WAVSample.h"
#include "audio/WAVStreaming.h"
#include "core/SysTools.h"

namespace kw {

namespace {

// Small vector helpers are always inlined, so that inside the AVX2 kernels they are encoded
// as AVX too (calling SSE-encoded code with live 256-bit state costs a transition each time).
#define KW_RESAMPLE_INLINE inline __attribute__((always_inline))

constexpr double kPi = std::numbers::pi;
constexpr float kPiF = std::numbers::pi_v<float>;
// Integer positions are kept well inside int64 so that wrapping and clamping never overflow.
constexpr double kPositionLimit = 4.0e15;

enum { kLinear = 1, kHermite = 2, kSinc = 3 };

int64_t FloorPosition(double x) {
  if (!(x > -kPositionLimit)) return -int64_t(kPositionLimit);
  if (!(x < kPositionLimit)) return int64_t(kPositionLimit);
  return int64_t(std::floor(x));
}

template <bool Int16>
using TValue = std::conditional_t<Int16, int16_t, float>;

// ---- Kernels. Sources[i] addresses window frame 0 of output frame i; Fractions[i] is its
// fraction. 16-bit values count as v / 32768. Each kernel renders frames begin..end - 1 of
// the prepared chunk into out (out addresses the chunk's frame 0).

template <int Ch, bool Int16>
void LinearFrames(const TResampler& r, float* out, int32_t begin, int32_t end) {
  const float scale = Int16 ? 1.0f / 32768 : 1.0f;
  for (int32_t i = begin; i < end; ++i) {
    const auto* s = reinterpret_cast<const TValue<Int16>*>(r.Sources[i]);
    const float f = static_cast<float>(r.Fractions[i]);
    for (int c = 0; c < Ch; ++c) {
      const float a = s[c], b = s[Ch + c];
      out[i * Ch + c] = (a + f * (b - a)) * scale;
    }
  }
}

// 6-point, 5th-order Hermite in the centred form (z = f - 1/2): even sums e and odd
// differences o of the three symmetric tap pairs.
template <int Ch, bool Int16>
void HermiteFrames(const TResampler& r, float* out, int32_t begin, int32_t end) {
  const float scale = Int16 ? 1.0f / 32768 : 1.0f;
  for (int32_t i = begin; i < end; ++i) {
    const auto* s = reinterpret_cast<const TValue<Int16>*>(r.Sources[i]);
    const float z = static_cast<float>(r.Fractions[i]) - 0.5f;
    for (int c = 0; c < Ch; ++c) {
      const float m2 = s[c - 2 * Ch], m1 = s[c - Ch], p0 = s[c], p1 = s[c + Ch], p2 = s[c + 2 * Ch],
                  p3 = s[c + 3 * Ch];
      const float e1 = m2 + p3, o1 = m2 - p3, e2 = m1 + p2, o2 = m1 - p2, e3 = p0 + p1, o3 = p0 - p1;
      const float c0 = (3.0f / 256) * e1 - (25.0f / 256) * e2 + (75.0f / 128) * e3;
      const float c1 = (-3.0f / 128) * o1 + (61.0f / 384) * o2 - (87.0f / 64) * o3;
      const float c2 = (-5.0f / 96) * e1 + (13.0f / 32) * e2 - (17.0f / 48) * e3;
      const float c3 = (5.0f / 48) * o1 - (11.0f / 16) * o2 + (37.0f / 24) * o3;
      const float c4 = (1.0f / 48) * e1 - (1.0f / 16) * e2 + (1.0f / 24) * e3;
      const float c5 = (-1.0f / 24) * o1 + (5.0f / 24) * o2 - (5.0f / 12) * o3;
      out[i * Ch + c] = (((((c5 * z + c4) * z + c3) * z + c2) * z + c1) * z + c0) * scale;
    }
  }
}

// sin and cos of b, |b| <= pi/2 (Taylor series; errors below 6e-8).
inline void SinCosSmall(float b, float& s, float& c) {
  const float q = b * b;
  s = b * (1 + q * (-1.0f / 6 + q * (1.0f / 120 + q * (-1.0f / 5040 + q * (1.0f / 362880 + q * (-1.0f / 39916800))))));
  c = 1 + q * (-0.5f + q * (1.0f / 24 + q * (-1.0f / 720 + q * (1.0f / 40320 + q * (-1.0f / 3628800 + q * (1.0f / 479001600))))));
}

// sin(t) / t for 0 <= t <= pi, accurate in relative terms near 0.
inline float SinOverT(float t) {
  const float q = t * t;
  // Coefficients (-1)^n / (2n + 1)!.
  return 1 + q * (-1.0f / 6 + q * (1.0f / 120 + q * (-1.0f / 5040 + q * (1.0f / 362880 + q * (-2.5052108e-8f +
         q * (1.6059044e-10f + q * (-7.6471637e-13f + q * 2.8114573e-15f)))))));
}

inline float SincWindow(float w) { return (0.64f * w + 1) * w + 0.36f; }

// Windowed sinc over 2N taps, tap distance x = f - k for k = -(N - 1) .. N:
// sin(wc x) / (pi x) x (0.64 w^2 + w + 0.36) with w = cos(pi x / N), halved (the window is 2
// at its centre). sin(wc x) and w come from the angle-sum rule over four sines per frame and
// the per-kernel tables, so no error builds up over the taps; the two central taps are
// computed directly, which keeps them exact when x nears 0.
struct TSincFrames {
  float F[TResampler::kChunk];   // the fraction, kept inside (0, 1) so that no tap distance is 0
  float SinF[TResampler::kChunk], CosF[TResampler::kChunk];  // of Cutoff x f
  float SinW[TResampler::kChunk], CosW[TResampler::kChunk];  // of WindowStep x f
  float H0[TResampler::kChunk], H1[TResampler::kChunk];      // the taps at k = 0 and k = 1
};

void PrepareSincFrames(const TResampler& r, int32_t begin, int32_t end, TSincFrames& p) {
  const float wc = static_cast<float>(r.Cutoff), theta = static_cast<float>(r.WindowStep);
  const float gain = wc / kPiF;
  for (int32_t i = begin; i < end; ++i) {
    const double fd = r.Fractions[i];
    const float f = std::clamp(static_cast<float>(fd), 1e-25f, 0x1.fffffep-1f);
    const float u = std::max(static_cast<float>(1.0 - fd), 0x1p-24f);  // 1 - f, exact near 1
    p.F[i] = f;
    float s, c;
    SinCosSmall(wc * f - kPiF / 2, s, c);
    p.SinF[i] = c;
    p.CosF[i] = -s;
    SinCosSmall(theta * f, p.SinW[i], p.CosW[i]);
    p.H0[i] = gain * SinOverT(wc * f);  // sin(wc f) / (pi f)
    p.H1[i] = gain * SinOverT(wc * u);  // sin(wc (f - 1)) / (pi (f - 1))
  }
}

// The 2N tap weights of frame i (rounded up to a multiple of 4, the extra ones 0).
void SincWeights(const TResampler& r, const TSincFrames& p, int32_t i, float* h) {
  const int32_t points = r.Points, stride = r.SincTableStride;
  const float* xb = r.SincTables;
  const float *ck = xb + stride, *sk = ck + stride, *ct = sk + stride, *st = ct + stride;
  const float f = p.F[i], sf = p.SinF[i], cf = p.CosF[i], sw = p.SinW[i], cw = p.CosW[i];
  for (int32_t j = 0; j < stride; ++j) {
    const float x = f + xb[j];
    const float num = sf * ck[j] - cf * sk[j];
    h[j] = num * SincWindow(cw * ct[j] + sw * st[j]) / (kPiF * x);
  }
  h[points - 1] = p.H0[i] * SincWindow(cw);
  h[points] = p.H1[i] * SincWindow(cw * ct[points] + sw * st[points]);
}

// Portable: the weights applied with four partial sums per channel.
template <int Ch, bool Int16>
void SincFrames(const TResampler& r, float* out, int32_t begin, int32_t end) {
  const int32_t points = r.Points, taps = 2 * points;
  const float scale = Int16 ? 1.0f / 65536 : 0.5f;
  TSincFrames p;
  PrepareSincFrames(r, begin, end, p);
  alignas(16) float h[2 * TResampler::kMaxPoints];
  for (int32_t i = begin; i < end; ++i) {
    SincWeights(r, p, i, h);
    const auto* s = reinterpret_cast<const TValue<Int16>*>(r.Sources[i]) - (points - 1) * Ch;
    float acc[4 * Ch] = {};
    int32_t j = 0;
    for (; j + 4 <= taps; j += 4) {
      for (int t = 0; t < 4; ++t) {
        for (int c = 0; c < Ch; ++c) acc[t * Ch + c] += h[j + t] * float(s[(j + t) * Ch + c]);
      }
    }
    for (; j < taps; ++j) {
      for (int c = 0; c < Ch; ++c) acc[c] += h[j] * float(s[j * Ch + c]);
    }
    for (int c = 0; c < Ch; ++c) {
      out[i * Ch + c] = ((acc[c] + acc[2 * Ch + c]) + (acc[Ch + c] + acc[3 * Ch + c])) * scale;
    }
  }
}

#if defined(__SSE2__)

// ---- Vector forms: four lanes of single precision.

// Four 16-bit values (8 bytes) as floats.
KW_RESAMPLE_INLINE __m128 Int16x4(const int16_t* s) {
  const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
  return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
}

// Four taps of the window as floats: mono, one register; stereo, taps (0, 1) and (2, 3).
template <int Ch, bool Int16>
KW_RESAMPLE_INLINE void LoadTaps(const TValue<Int16>* s, __m128& a, __m128& b) {
  if constexpr (Ch == 1) {
    if constexpr (Int16) a = Int16x4(s);
    else a = _mm_loadu_ps(s);
  } else if constexpr (Int16) {
    a = Int16x4(s);
    b = Int16x4(s + 4);
  } else {
    a = _mm_loadu_ps(s);
    b = _mm_loadu_ps(s + 4);
  }
}

// Weights and sums in one pass, in registers; the two central taps are put into their lanes.
template <int Ch, bool Int16>
void SincFramesSSE(const TResampler& r, float* out, int32_t begin, int32_t end) {
  using T = TValue<Int16>;
  const int32_t points = r.Points, taps = 2 * points, stride = r.SincTableStride;
  const float* xb = r.SincTables;
  const float *ck = xb + stride, *sk = ck + stride, *ct = sk + stride, *st = ct + stride;
  const float scale = Int16 ? 1.0f / 65536 : 0.5f;
  // Groups of four taps holding tap k = 0 (j = N - 1) and k = 1 (j = N), and lane masks.
  const int32_t group0 = (points - 1) & ~3, group1 = points & ~3;
  const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
  const __m128 mask0 = _mm_castsi128_ps(_mm_cmpeq_epi32(lane, _mm_set1_epi32((points - 1) & 3)));
  const __m128 mask1 = _mm_castsi128_ps(_mm_cmpeq_epi32(lane, _mm_set1_epi32(points & 3)));
  const __m128 pi = _mm_set1_ps(kPiF), a = _mm_set1_ps(0.64f), one = _mm_set1_ps(1), b = _mm_set1_ps(0.36f),
               two = _mm_set1_ps(2);
  TSincFrames p;
  PrepareSincFrames(r, begin, end, p);
  for (int32_t i = begin; i < end; ++i) {
    const float cwi = p.CosW[i], swi = p.SinW[i];
    const __m128 vf = _mm_set1_ps(p.F[i]), vsf = _mm_set1_ps(p.SinF[i]), vcf = _mm_set1_ps(p.CosF[i]),
                 vsw = _mm_set1_ps(swi), vcw = _mm_set1_ps(cwi);
    const __m128 h0 = _mm_set1_ps(p.H0[i] * SincWindow(cwi));
    const __m128 h1 = _mm_set1_ps(p.H1[i] * SincWindow(cwi * ct[points] + swi * st[points]));
    const T* s = reinterpret_cast<const T*>(r.Sources[i]) - (points - 1) * Ch;
    __m128 acc0 = _mm_setzero_ps(), acc1 = _mm_setzero_ps();
    int32_t j = 0;
    for (; j + 4 <= taps; j += 4) {
      const __m128 x = _mm_add_ps(vf, _mm_load_ps(xb + j));
      const __m128 num = _mm_sub_ps(_mm_mul_ps(vsf, _mm_load_ps(ck + j)), _mm_mul_ps(vcf, _mm_load_ps(sk + j)));
      const __m128 w = _mm_add_ps(_mm_mul_ps(vcw, _mm_load_ps(ct + j)), _mm_mul_ps(vsw, _mm_load_ps(st + j)));
      const __m128 win = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(a, w), one), w), b);
      // 1 / (pi x): the reciprocal estimate refined by one Newton step.
      const __m128 px = _mm_mul_ps(pi, x);
      __m128 rc = _mm_rcp_ps(px);
      rc = _mm_mul_ps(rc, _mm_sub_ps(two, _mm_mul_ps(px, rc)));
      __m128 h = _mm_mul_ps(_mm_mul_ps(num, win), rc);
      if (j == group0) h = _mm_or_ps(_mm_andnot_ps(mask0, h), _mm_and_ps(mask0, h0));
      if (j == group1) h = _mm_or_ps(_mm_andnot_ps(mask1, h), _mm_and_ps(mask1, h1));
      __m128 va, vb;
      LoadTaps<Ch, Int16>(s + j * Ch, va, vb);
      if constexpr (Ch == 1) {
        acc0 = _mm_add_ps(acc0, _mm_mul_ps(va, h));
      } else {
        acc0 = _mm_add_ps(acc0, _mm_mul_ps(va, _mm_unpacklo_ps(h, h)));
        acc1 = _mm_add_ps(acc1, _mm_mul_ps(vb, _mm_unpackhi_ps(h, h)));
      }
    }
    // Horizontal sums: mono adds all four lanes; stereo adds (L, R) pairs across both.
    float y[2];
    if constexpr (Ch == 1) {
      const __m128 t = _mm_add_ps(acc0, _mm_movehl_ps(acc0, acc0));
      y[0] = _mm_cvtss_f32(_mm_add_ss(t, _mm_shuffle_ps(t, t, 1)));
    } else {
      const __m128 t = _mm_add_ps(acc0, acc1);
      const __m128 lr = _mm_add_ps(t, _mm_movehl_ps(t, t));
      y[0] = _mm_cvtss_f32(lr);
      y[1] = _mm_cvtss_f32(_mm_shuffle_ps(lr, lr, 1));
    }
    // The last two taps when 2N is not a multiple of 4 (never the central ones).
    for (; j < taps; ++j) {
      const float x = p.F[i] + xb[j];
      const float hj = (p.SinF[i] * ck[j] - p.CosF[i] * sk[j]) * SincWindow(cwi * ct[j] + swi * st[j]) / (kPiF * x);
      for (int c = 0; c < Ch; ++c) y[c] += hj * float(s[j * Ch + c]);
    }
    for (int c = 0; c < Ch; ++c) out[i * Ch + c] = y[c] * scale;
  }
}

// ---- Table kernels. Frames come from a cursor: the chunk's arrays (edges, ReadAt) or a
// 32.32 fixed-point position stepped in place (the fast zone), so both paths share one form.

struct TArrayCursor {
  const TResampler& R;
  int32_t I = 0;
  void Prefetch(int32_t, int32_t) const {}
  KW_RESAMPLE_INLINE const uint8_t* Next(uint32_t& frac) {
    const double f = R.Fractions[I];
    frac = f > 0 ? uint32_t(std::min(f * 0x1p32, 0x1p32 - 1)) : 0;
    return R.Sources[I++];
  }
};

struct TStepCursor {
  const uint8_t* Base;
  int64_t Pos, Step;
  int32_t Shift;
  KW_RESAMPLE_INLINE const uint8_t* Next(uint32_t& frac) {
    frac = uint32_t(Pos);
    const uint8_t* s = Base + ((Pos >> 32) << Shift);
    Pos += Step;
    return s;
  }
  // Asks for the source line `frames` output frames ahead, `edge` source frames past the
  // position: many voices read their own streams in turn, more than the processor follows.
  KW_RESAMPLE_INLINE void Prefetch(int32_t frames, int32_t edge) const {
    _mm_prefetch(reinterpret_cast<const char*>(Base + ((((Pos + frames * Step) >> 32) + edge) << Shift)), _MM_HINT_T0);
  }
};

// The table row below a fraction and the weight of the row above it, for 2^Bits phases.
template <int Bits = kResamplePhaseBits>
KW_RESAMPLE_INLINE int32_t PhaseOf(uint32_t frac) { return int32_t(frac >> (32 - Bits)); }
template <int Bits = kResamplePhaseBits>
KW_RESAMPLE_INLINE float PhaseWeight(uint32_t frac) { return float((frac << Bits) >> 8) * 0x1p-24f; }

KW_RESAMPLE_INLINE __m128 Lerp(const float* a, const float* b, __m128 t) {
  const __m128 va = _mm_load_ps(a);
  return _mm_add_ps(va, _mm_mul_ps(t, _mm_sub_ps(_mm_load_ps(b), va)));
}

// (sum a, sum b, sum c, sum d) of four registers.
KW_RESAMPLE_INLINE __m128 HSum4(__m128 a, __m128 b, __m128 c, __m128 d) {
  const __m128 t1 = _mm_add_ps(_mm_unpacklo_ps(a, b), _mm_unpackhi_ps(a, b));
  const __m128 t2 = _mm_add_ps(_mm_unpacklo_ps(c, d), _mm_unpackhi_ps(c, d));
  return _mm_add_ps(_mm_movelh_ps(t1, t2), _mm_movehl_ps(t2, t1));
}

KW_RESAMPLE_INLINE float HSum(__m128 a) {
  const __m128 t = _mm_add_ps(a, _mm_movehl_ps(a, a));
  return _mm_cvtss_f32(_mm_add_ss(t, _mm_shuffle_ps(t, t, 1)));
}

// Hermite weights per phase: stereo rows (w-2, w-2, w-1, w-1, .. w3, w3) match the source's
// L/R lanes; mono rows (w-2 .. w3, 0, 0).
struct THermiteTables {
  static constexpr int kStereoRow = 12, kMonoRow = 8;
  alignas(16) float Stereo[(kResamplePhases + 1) * kStereoRow];
  alignas(16) float Mono[(kResamplePhases + 1) * kMonoRow];
  // The AVX2 kernels' rows, one cache line per phase i < P: the mono row of phase i and its
  // difference to the row of phase i + 1, so that a weight is one multiply-add.
  static constexpr int kSlopeRow = 16;
  alignas(64) float Slopes[kResamplePhases * kSlopeRow];

  // The six tap weights (taps -2 .. 3) at phase i.
  static void Weights(int i, double* w) {
    static constexpr double ce[3][3] = {{3 / 256.0, -25 / 256.0, 75 / 128.0}, {-5 / 96.0, 13 / 32.0, -17 / 48.0},
                                        {1 / 48.0, -1 / 16.0, 1 / 24.0}};
    static constexpr double co[3][3] = {{-3 / 128.0, 61 / 384.0, -87 / 64.0}, {5 / 48.0, -11 / 16.0, 37 / 24.0},
                                        {-1 / 24.0, 5 / 24.0, -5 / 12.0}};
    const double z = double(i) / kResamplePhases - 0.5, q = z * z;
    for (int pair = 0; pair < 3; ++pair) {
      const double e = ce[0][pair] + q * (ce[1][pair] + q * ce[2][pair]);
      const double o = z * (co[0][pair] + q * (co[1][pair] + q * co[2][pair]));
      w[pair] = e + o;      // taps -2, -1, 0
      w[5 - pair] = e - o;  // taps 3, 2, 1
    }
  }

  THermiteTables() {
    for (int i = 0; i <= kResamplePhases; ++i) {
      double w[6], next[6];
      Weights(i, w);
      for (int t = 0; t < 6; ++t) {
        Stereo[i * kStereoRow + 2 * t] = Stereo[i * kStereoRow + 2 * t + 1] = float(w[t]);
        Mono[i * kMonoRow + t] = float(w[t]);
      }
      Mono[i * kMonoRow + 6] = Mono[i * kMonoRow + 7] = 0;
      if (i == kResamplePhases) break;
      Weights(i + 1, next);
      float* row = Slopes + i * kSlopeRow;
      std::fill(row, row + kSlopeRow, 0.0f);
      for (int t = 0; t < 6; ++t) {
        row[t] = float(w[t]);
        row[8 + t] = float(next[t] - double(row[t]));
      }
    }
  }
};
const THermiteTables gHermite;

template <int Ch, bool Int16, class Cursor>
void HermiteRun(Cursor c, float* out, int32_t count) {
  using T = TValue<Int16>;
  const __m128 scale = _mm_set1_ps(Int16 ? 1.0f / 32768 : 1.0f);
  if constexpr (Ch == 2) {
    // One frame: (L, R, L, R) partial sums of the six taps.
    auto frame = [&]() {
      uint32_t frac;
      const T* s = reinterpret_cast<const T*>(c.Next(frac)) - 4;
      const float* a = gHermite.Stereo + PhaseOf(frac) * THermiteTables::kStereoRow;
      const float* b = a + THermiteTables::kStereoRow;
      const __m128 t = _mm_set1_ps(PhaseWeight(frac));
      __m128 v0, v1, v2;
      if constexpr (Int16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i y = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 8));
        v0 = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16));
        v1 = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16));
        v2 = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(y, y), 16));
      } else {
        v0 = _mm_loadu_ps(s);
        v1 = _mm_loadu_ps(s + 4);
        v2 = _mm_loadu_ps(s + 8);
      }
      return _mm_add_ps(_mm_add_ps(_mm_mul_ps(v0, Lerp(a, b, t)), _mm_mul_ps(v1, Lerp(a + 4, b + 4, t))),
                        _mm_mul_ps(v2, Lerp(a + 8, b + 8, t)));
    };
    int32_t i = 0;
    for (; i + 2 <= count; i += 2) {
      const __m128 x = frame(), y = frame();
      _mm_storeu_ps(out + 2 * i, _mm_mul_ps(_mm_add_ps(_mm_movelh_ps(x, y), _mm_movehl_ps(y, x)), scale));
    }
    if (i < count) {
      const __m128 x = frame();
      _mm_storel_pi(reinterpret_cast<__m64*>(out + 2 * i), _mm_mul_ps(_mm_add_ps(x, _mm_movehl_ps(x, x)), scale));
    }
  } else {
    auto frame = [&]() {
      uint32_t frac;
      const T* s = reinterpret_cast<const T*>(c.Next(frac)) - 2;
      const float* a = gHermite.Mono + PhaseOf(frac) * THermiteTables::kMonoRow;
      const float* b = a + THermiteTables::kMonoRow;
      const __m128 t = _mm_set1_ps(PhaseWeight(frac));
      __m128 v0, v1;
      if constexpr (Int16) {
        int32_t last;
        std::memcpy(&last, s + 4, 4);
        v0 = Int16x4(s);
        const __m128i y = _mm_cvtsi32_si128(last);
        v1 = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(y, y), 16));
      } else {
        v0 = _mm_loadu_ps(s);
        double last;
        std::memcpy(&last, s + 4, 8);
        v1 = _mm_castpd_ps(_mm_set_sd(last));
      }
      return _mm_add_ps(_mm_mul_ps(v0, Lerp(a, b, t)), _mm_mul_ps(v1, Lerp(a + 4, b + 4, t)));
    };
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
      const __m128 x0 = frame(), x1 = frame(), x2 = frame(), x3 = frame();
      _mm_storeu_ps(out + i, _mm_mul_ps(HSum4(x0, x1, x2, x3), scale));
    }
    for (; i < count; ++i) out[i] = HSum(frame()) * (Int16 ? 1.0f / 32768 : 1.0f);
  }
}

// Linear: two taps, the fraction from the cursor.
template <int Ch, bool Int16, class Cursor>
void LinearRun(Cursor c, float* out, int32_t count) {
  const float scale = Int16 ? 1.0f / 32768 : 1.0f;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t frac;
    const auto* s = reinterpret_cast<const TValue<Int16>*>(c.Next(frac));
    const float f = float(frac >> 8) * 0x1p-24f;
    for (int k = 0; k < Ch; ++k) {
      const float a = s[k], b = s[Ch + k];
      out[i * Ch + k] = (a + f * (b - a)) * scale;
    }
  }
}

// Windowed sinc from the shared polyphase tables, in two forms. Full band (Banded false): the
// table holds the weights; per four taps two row loads and one interpolation. Below a cutoff
// of pi (Banded true): the weight sin(wc x) x G(x) splits sin(wc (f - k)) by the angle-sum rule
// into sin(wc f), cos(wc f) (per frame) and cos(wc k), sin(wc k) (the resampler's tables), and
// G(x) = window / (2 pi x) comes from the table of window terms, which does not depend on the
// cutoff; the two central taps, where x nears 0, are computed directly.
// SinCosSmall, SinOverT and SincWindow in the lanes of a vector (four or eight), written with
// the compiler's vector operators so that one form serves SSE and AVX.
// (Vectors pass by reference: these also serve the AVX kernels from code built without AVX.)
template <class V>
KW_RESAMPLE_INLINE void PolyStep(const V& q, V& acc, float k) { acc = k + q * acc; }

template <class V>
KW_RESAMPLE_INLINE void SinCosSmallV(const V& b, V& s, V& c) {
  const V q = b * b;
  V ps = q * 0 + (-1.0f / 39916800);
  for (float k : {1.0f / 362880, -1.0f / 5040, 1.0f / 120, -1.0f / 6, 1.0f}) PolyStep(q, ps, k);
  s = b * ps;
  V pc = q * 0 + 1.0f / 479001600;
  for (float k : {-1.0f / 3628800, 1.0f / 40320, -1.0f / 720, 1.0f / 24, -0.5f, 1.0f}) PolyStep(q, pc, k);
  c = pc;
}

// The same for the window's angle, at most pi / 4 (kernels of four points and more): one term
// fewer each (errors below 2e-9).
template <class V>
KW_RESAMPLE_INLINE void SinCosWindowV(const V& b, V& s, V& c) {
  const V q = b * b;
  V ps = q * 0 + 1.0f / 362880;
  for (float k : {-1.0f / 5040, 1.0f / 120, -1.0f / 6, 1.0f}) PolyStep(q, ps, k);
  s = b * ps;
  V pc = q * 0 + (-1.0f / 3628800);
  for (float k : {1.0f / 40320, -1.0f / 720, 1.0f / 24, -0.5f, 1.0f}) PolyStep(q, pc, k);
  c = pc;
}

template <class V>
KW_RESAMPLE_INLINE void SinOverTV(const V& t, V& p) {
  const V q = t * t;
  p = q * 0 + 2.8114573e-15f;
  for (float k : {-7.6471637e-13f, 1.6059044e-10f, -2.5052108e-8f, 1.0f / 362880, -1.0f / 5040, 1.0f / 120, -1.0f / 6, 1.0f})
    PolyStep(q, p, k);
}

// W frames of a sinc run at a time (four for SSE, eight for AVX, sixteen for AVX-512): their window sources and
// fractions and, below full band, their per-frame terms computed in the lanes of one vector:
// sin and cos of wc f and the central taps' weights (halved).
template <int W>
struct TSincLanes {
  using V = __m128;
};
template <>
struct TSincLanes<8> {
  using V = __m256;
};
template <>
struct TSincLanes<16> {
  using V = __m512;
};

template <class T, int W = 4>
struct TSincGroup {
  using V = typename TSincLanes<W>::V;
  uint32_t Fracs[W];
  const T* Sources[W];
  alignas(32) float Sf[W], Cf[W], H0[W], H1[W];
  // Per run: the cutoff, the window step, its cos and sin, and wc / (2 pi).
  float Wc, Theta, CosTheta, SinTheta, HalfGain;

  explicit TSincGroup(const TResampler& r)
      : Wc(static_cast<float>(r.Cutoff)), Theta(static_cast<float>(r.WindowStep)),
        CosTheta(std::cos(Theta)), SinTheta(std::sin(Theta)), HalfGain(0.5f * Wc / kPiF) {}

  // The next min(W, left) frames; window frame 0 of each is `back` values before its source.
  template <class Cursor>
  KW_RESAMPLE_INLINE void Fetch(Cursor& c, int32_t left, int32_t back) {
    for (int k = 0; k < W; ++k) {
      if (k < left) Sources[k] = reinterpret_cast<const T*>(c.Next(Fracs[k])) - back;
      else Fracs[k] = 0;
    }
  }

  KW_RESAMPLE_INLINE void PrepareBanded() {
    alignas(32) float fa[W], ua[W];
    for (int k = 0; k < W; ++k) {
      fa[k] = float(int32_t(Fracs[k] >> 8)) * 0x1p-24f;
      ua[k] = float(int32_t((0x100000000ull - Fracs[k]) >> 8)) * 0x1p-24f;  // 1 - f, exact near 1
    }
    V f, u;
    std::memcpy(&f, fa, sizeof f);
    std::memcpy(&u, ua, sizeof u);
    BandedTerms(f, u);
  }

  // Sf, Cf, H0 and H1 of the frames at fractions f (and u = 1 - f).
  KW_RESAMPLE_INLINE void BandedTerms(const V& f, const V& u) {
    V sn, cs, sw, cw, s0, s1;
    SinCosSmallV<V>(Wc * f - kPiF / 2, sn, cs);
    std::memcpy(Sf, &cs, sizeof cs);  // sin(wc f)
    cs = 0 - sn;
    std::memcpy(Cf, &cs, sizeof cs);  // cos(wc f)
    SinCosWindowV<V>(Theta * f, sw, cw);
    const V w1 = cw * CosTheta + sw * SinTheta;
    SinOverTV<V>(Wc * f, s0);
    SinOverTV<V>(Wc * u, s1);
    // The window (0.64 w + 1) w + 0.36 of the two central taps.
    const V h0 = HalfGain * s0 * ((0.64f * cw + 1) * cw + 0.36f), h1 = HalfGain * s1 * ((0.64f * w1 + 1) * w1 + 0.36f);
    std::memcpy(H0, &h0, sizeof h0);
    std::memcpy(H1, &h1, sizeof h1);
  }
};

template <int Ch, bool Int16, bool Banded, class Cursor>
void SincTableRun(const TResampler& r, Cursor c, float* out, int32_t count) {
  using T = TValue<Int16>;
  const int32_t points = r.Points, taps = 2 * points, stride = SincPhaseStride(points), body = taps & ~3;
  const float* table = Banded ? r.SincWindowPhases : r.SincPhases;
  const float scale = Int16 ? 1.0f / 32768 : 1.0f;  // the tables hold the halved weights
  const float* ck = r.SincTables + r.SincTableStride;
  const float* sk = ck + r.SincTableStride;
  TSincGroup<T> group(r);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t lane = i & 3;
    if (lane == 0) {
      c.Prefetch(32, points);
      group.Fetch(c, count - i, (points - 1) * Ch);
      if constexpr (Banded) group.PrepareBanded();
    }
    const uint32_t frac = group.Fracs[lane];
    const T* s = group.Sources[lane];
    const float* a = table + size_t(PhaseOf<kSincPhaseBits>(frac)) * size_t(stride);
    const float* b = a + stride;
    const float tf = PhaseWeight<kSincPhaseBits>(frac);
    const __m128 t = _mm_set1_ps(tf);
    const float sf = group.Sf[lane], cf = group.Cf[lane], h0 = group.H0[lane], h1 = group.H1[lane];
    const __m128 vsf = _mm_set1_ps(sf), vcf = _mm_set1_ps(cf);
    // The weights of taps j .. j + 3.
    auto weights = [&](int32_t j) {
      const __m128 g = Lerp(a + j, b + j, t);
      if constexpr (!Banded) return g;
      return _mm_mul_ps(g, _mm_sub_ps(_mm_mul_ps(vsf, _mm_load_ps(ck + j)), _mm_mul_ps(vcf, _mm_load_ps(sk + j))));
    };
    auto weight = [&](int32_t j) {
      const float g = a[j] + tf * (b[j] - a[j]);
      return Banded ? g * (sf * ck[j] - cf * sk[j]) : g;
    };
    __m128 acc0 = _mm_setzero_ps(), acc1 = _mm_setzero_ps(), acc2 = _mm_setzero_ps(), acc3 = _mm_setzero_ps();
    int32_t j = 0;
    float y[2];
    if constexpr (Ch == 1) {
      for (; j + 8 <= body; j += 8) {
        __m128 va, vb, vc, vd;
        LoadTaps<1, Int16>(s + j, va, vb);
        LoadTaps<1, Int16>(s + j + 4, vc, vd);
        acc0 = _mm_add_ps(acc0, _mm_mul_ps(va, weights(j)));
        acc1 = _mm_add_ps(acc1, _mm_mul_ps(vc, weights(j + 4)));
      }
      for (; j < body; j += 4) {
        __m128 va, vb;
        LoadTaps<1, Int16>(s + j, va, vb);
        acc0 = _mm_add_ps(acc0, _mm_mul_ps(va, weights(j)));
      }
      y[0] = HSum(_mm_add_ps(acc0, acc1));
      for (; j < taps; ++j) y[0] += weight(j) * float(s[j]);
    } else {
      for (; j + 8 <= body; j += 8) {
        const __m128 h = weights(j), g = weights(j + 4);
        __m128 va, vb, vc, vd;
        LoadTaps<2, Int16>(s + 2 * j, va, vb);
        LoadTaps<2, Int16>(s + 2 * j + 8, vc, vd);
        acc0 = _mm_add_ps(acc0, _mm_mul_ps(va, _mm_unpacklo_ps(h, h)));
        acc1 = _mm_add_ps(acc1, _mm_mul_ps(vb, _mm_unpackhi_ps(h, h)));
        acc2 = _mm_add_ps(acc2, _mm_mul_ps(vc, _mm_unpacklo_ps(g, g)));
        acc3 = _mm_add_ps(acc3, _mm_mul_ps(vd, _mm_unpackhi_ps(g, g)));
      }
      for (; j < body; j += 4) {
        const __m128 h = weights(j);
        __m128 va, vb;
        LoadTaps<2, Int16>(s + 2 * j, va, vb);
        acc0 = _mm_add_ps(acc0, _mm_mul_ps(va, _mm_unpacklo_ps(h, h)));
        acc1 = _mm_add_ps(acc1, _mm_mul_ps(vb, _mm_unpackhi_ps(h, h)));
      }
      const __m128 sum = _mm_add_ps(_mm_add_ps(acc0, acc1), _mm_add_ps(acc2, acc3));
      const __m128 lr = _mm_add_ps(sum, _mm_movehl_ps(sum, sum));
      y[0] = _mm_cvtss_f32(lr);
      y[1] = _mm_cvtss_f32(_mm_shuffle_ps(lr, lr, 1));
      for (; j < taps; ++j) {
        const float h = weight(j);
        y[0] += h * float(s[2 * j]);
        y[1] += h * float(s[2 * j + 1]);
      }
    }
    for (int ch = 0; ch < Ch; ++ch) {
      if constexpr (Banded) y[ch] += h0 * float(s[(points - 1) * Ch + ch]) + h1 * float(s[points * Ch + ch]);
      out[i * Ch + ch] = y[ch] * scale;
    }
  }
}

// ---- AVX2 with FMA, chosen at run time: the Hermite and sinc table kernels, mono and stereo.
#define KW_AVX2 __attribute__((target("avx2,fma")))

// Eight stereo frames (sixteen values): frames 0..3 and 4..7.
template <bool Int16>
KW_AVX2 inline void LoadStereo8(const TValue<Int16>* s, __m256& lo, __m256& hi) {
  if constexpr (Int16) {
    lo = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))));
    hi = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8))));
  } else {
    lo = _mm256_loadu_ps(s);
    hi = _mm256_loadu_ps(s + 8);
  }
}

// SincTableRun eight taps a step.
template <int Ch, bool Int16, bool Banded, class Cursor>
KW_AVX2 void SincTableAVX2(const TResampler& r, Cursor c, float* out, int32_t count) {
  using T = TValue<Int16>;
  const int32_t points = r.Points, taps = 2 * points, stride = SincPhaseStride(points), body = taps & ~7;
  const float* table = Banded ? r.SincWindowPhases : r.SincPhases;
  const float scale = Int16 ? 1.0f / 32768 : 1.0f;
  const float* ck = r.SincTables + r.SincTableStride;
  const float* sk = ck + r.SincTableStride;
  // Each weight into the two lanes of its frame's L and R.
  const __m256i lowPairs = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3), highPairs = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
  TSincGroup<T, 8> group(r);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t lane = i & 7;
    if (lane == 0) {
      c.Prefetch(32, points);
      group.Fetch(c, count - i, (points - 1) * Ch);
      if constexpr (Banded) group.PrepareBanded();
    }
    const uint32_t frac = group.Fracs[lane];
    const T* s = group.Sources[lane];
    const float* a = table + size_t(PhaseOf<kSincPhaseBits>(frac)) * size_t(stride);
    const float* b = a + stride;
    const float tf = PhaseWeight<kSincPhaseBits>(frac);
    const float sf = group.Sf[lane], cf = group.Cf[lane];
    const __m256 t = _mm256_set1_ps(tf), vsf = _mm256_set1_ps(sf), vcf = _mm256_set1_ps(cf);
    __m256 acc0 = _mm256_setzero_ps(), acc1 = _mm256_setzero_ps();
    int32_t j = 0;
    for (; j < body; j += 8) {
      const __m256 va = _mm256_loadu_ps(a + j);
      __m256 h = _mm256_fmadd_ps(t, _mm256_sub_ps(_mm256_loadu_ps(b + j), va), va);
      if constexpr (Banded)
        h = _mm256_mul_ps(h, _mm256_fmsub_ps(vsf, _mm256_loadu_ps(ck + j), _mm256_mul_ps(vcf, _mm256_loadu_ps(sk + j))));
      if constexpr (Ch == 2) {
        __m256 lo, hi;
        LoadStereo8<Int16>(s + 2 * j, lo, hi);
        acc0 = _mm256_fmadd_ps(lo, _mm256_permutevar8x32_ps(h, lowPairs), acc0);
        acc1 = _mm256_fmadd_ps(hi, _mm256_permutevar8x32_ps(h, highPairs), acc1);
      } else if constexpr (Int16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j));
        acc0 = _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(v)), h, acc0);
      } else {
        acc0 = _mm256_fmadd_ps(_mm256_loadu_ps(s + j), h, acc0);
      }
    }
    const __m256 acc = _mm256_add_ps(acc0, acc1);
    const __m128 sum = _mm_add_ps(_mm256_castps256_ps128(acc), _mm256_extractf128_ps(acc, 1));
    float y[2];
    if constexpr (Ch == 2) {
      const __m128 lr = _mm_add_ps(sum, _mm_movehl_ps(sum, sum));
      y[0] = _mm_cvtss_f32(lr);
      y[1] = _mm_cvtss_f32(_mm_shuffle_ps(lr, lr, 1));
    } else {
      y[0] = HSum(sum);
    }
    for (; j < taps; ++j) {
      float h = a[j] + tf * (b[j] - a[j]);
      if constexpr (Banded) h *= sf * ck[j] - cf * sk[j];
      for (int ch = 0; ch < Ch; ++ch) y[ch] += h * float(s[Ch * j + ch]);
    }
    for (int ch = 0; ch < Ch; ++ch) {
      if constexpr (Banded)
        y[ch] += group.H0[lane] * float(s[(points - 1) * Ch + ch]) + group.H1[lane] * float(s[points * Ch + ch]);
      out[Ch * i + ch] = y[ch] * scale;
    }
  }
}

// Hermite from the slope rows: a frame's six weights (taps -2 .. 3 in lanes 0 .. 5) are one
// multiply-add; s becomes the frame's tap -2.
template <class T, class Cursor>
KW_AVX2 inline __m256 HermiteWeightsAVX2(Cursor& c, const T*& s, int32_t channels) {
  uint32_t frac;
  s = reinterpret_cast<const T*>(c.Next(frac)) - 2 * channels;
  const float* row = gHermite.Slopes + PhaseOf(frac) * THermiteTables::kSlopeRow;
  return _mm256_fmadd_ps(_mm256_set1_ps(PhaseWeight(frac)), _mm256_load_ps(row + 8), _mm256_load_ps(row));
}

// Stereo: the weights spread over the L and R lanes by two permutes.
template <bool Int16, class Cursor>
KW_AVX2 inline __m128 HermiteStereoFrameAVX2(Cursor& c, __m256i lowPairs, __m256i highPairs) {
  const TValue<Int16>* s;
  const __m256 w = HermiteWeightsAVX2(c, s, 2);
  __m256 lo;
  __m128 hi;
  if constexpr (Int16) {
    lo = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))));
    hi = _mm_cvtepi32_ps(_mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 8))));
  } else {
    lo = _mm256_loadu_ps(s);
    hi = _mm_loadu_ps(s + 8);
  }
  const __m256 p = _mm256_mul_ps(lo, _mm256_permutevar8x32_ps(w, lowPairs));
  const __m128 q = _mm_fmadd_ps(hi, _mm256_castps256_ps128(_mm256_permutevar8x32_ps(w, highPairs)), _mm256_castps256_ps128(p));
  return _mm_add_ps(q, _mm256_extractf128_ps(p, 1));  // (L, R, L, R) partial sums
}

template <bool Int16, class Cursor>
KW_AVX2 void HermiteStereoAVX2(Cursor c, float* out, int32_t count) {
  const __m256i lowPairs = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3), highPairs = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
  const float scale = Int16 ? 1.0f / 32768 : 1.0f;
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    c.Prefetch(32, 3);
    const __m128 x0 = HermiteStereoFrameAVX2<Int16>(c, lowPairs, highPairs);
    const __m128 x1 = HermiteStereoFrameAVX2<Int16>(c, lowPairs, highPairs);
    const __m128 x2 = HermiteStereoFrameAVX2<Int16>(c, lowPairs, highPairs);
    const __m128 x3 = HermiteStereoFrameAVX2<Int16>(c, lowPairs, highPairs);
    // (x0 | x2) and (x1 | x3): the pairs' halves added give L0 R0 L1 R1 | L2 R2 L3 R3.
    const __m256 a = _mm256_insertf128_ps(_mm256_castps128_ps256(x0), x2, 1);
    const __m256 b = _mm256_insertf128_ps(_mm256_castps128_ps256(x1), x3, 1);
    __m256 y = _mm256_add_ps(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 3, 2)));
    if constexpr (Int16) y = _mm256_mul_ps(y, _mm256_set1_ps(scale));
    _mm256_storeu_ps(out + 2 * i, y);
  }
  for (; i < count; ++i) {
    const __m128 x = HermiteStereoFrameAVX2<Int16>(c, lowPairs, highPairs);
    _mm_storel_pi(reinterpret_cast<__m64*>(out + 2 * i), _mm_mul_ps(_mm_add_ps(x, _mm_movehl_ps(x, x)), _mm_set1_ps(scale)));
  }
}

// Mono: the six taps in lanes 0..5 (lanes 6, 7 are neither read nor weighted), folded to four
// lanes per frame and summed four frames at a time.
template <bool Int16, class Cursor>
KW_AVX2 inline __m128 HermiteMonoFrameAVX2(Cursor& c) {
  const TValue<Int16>* s;
  const __m256 w = HermiteWeightsAVX2(c, s, 1);
  __m256 v;
  if constexpr (Int16) {
    int64_t first;
    int32_t last;
    std::memcpy(&first, s, 8);
    std::memcpy(&last, s + 4, 4);
    v = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_insert_epi32(_mm_cvtsi64_si128(first), last, 2)));
  } else {
    v = _mm256_maskload_ps(s, _mm256_setr_epi32(-1, -1, -1, -1, -1, -1, 0, 0));
  }
  const __m256 p = _mm256_mul_ps(v, w);
  return _mm_add_ps(_mm256_castps256_ps128(p), _mm256_extractf128_ps(p, 1));
}

template <bool Int16, class Cursor>
KW_AVX2 void HermiteMonoAVX2(Cursor c, float* out, int32_t count) {
  const __m128 scale = _mm_set1_ps(Int16 ? 1.0f / 32768 : 1.0f);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128 x0 = HermiteMonoFrameAVX2<Int16>(c), x1 = HermiteMonoFrameAVX2<Int16>(c);
    const __m128 x2 = HermiteMonoFrameAVX2<Int16>(c), x3 = HermiteMonoFrameAVX2<Int16>(c);
    _mm_storeu_ps(out + i, _mm_mul_ps(HSum4(x0, x1, x2, x3), scale));
  }
  for (; i < count; ++i) out[i] = _mm_cvtss_f32(_mm_mul_ss(_mm_set_ss(HSum(HermiteMonoFrameAVX2<Int16>(c))), scale));
}

template <int Ch, bool Int16>
void HermiteChunkAVX2(const TResampler& r, float* out, int32_t n) {
  if constexpr (Ch == 2) HermiteStereoAVX2<Int16>(TArrayCursor{r}, out, n);
  else HermiteMonoAVX2<Int16>(TArrayCursor{r}, out, n);
}

template <int Ch, bool Int16>
void HermiteBlockAVX2(const TResampler& r, float* out, int32_t n, int64_t pos, int64_t step) {
  const TStepCursor c{r.SourceData, pos, step, r.FrameShift};
  if constexpr (Ch == 2) HermiteStereoAVX2<Int16>(c, out, n);
  else HermiteMonoAVX2<Int16>(c, out, n);
}

template <int Ch, bool Int16>
void SincChunkAVX2(const TResampler& r, float* out, int32_t n) {
  if (r.SincPhases) SincTableAVX2<Ch, Int16, false>(r, TArrayCursor{r}, out, n);
  else if (r.SincWindowPhases) SincTableAVX2<Ch, Int16, true>(r, TArrayCursor{r}, out, n);
  else SincFramesSSE<Ch, Int16>(r, out, 0, n);
}

template <int Ch, bool Int16>
void SincBlockAVX2(const TResampler& r, float* out, int32_t n, int64_t pos, int64_t step) {
  const TStepCursor c{r.SourceData, pos, step, r.FrameShift};
  if (r.SincPhases) SincTableAVX2<Ch, Int16, false>(r, c, out, n);
  else SincTableAVX2<Ch, Int16, true>(r, c, out, n);
}

// ---- AVX-512 (F, BW, DQ, VL), chosen at run time: the sinc table kernels, sixteen taps a
// step, four frames summed together. Taps that do not fill the last step read zero weights
// from the padded rows and, from the source (which may end there), masked loads.
#define KW_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,avx2,fma")))
// For the kernels' lambdas, which the compiler would otherwise call per frame.
#define KW_AVX512_LAMBDA __attribute__((always_inline, target("avx512f,avx512bw,avx512dq,avx512vl,avx2,fma")))
// The compiler's own headers fill unused lanes from a deliberately undefined value, which its
// flow analysis reports as possibly uninitialized once inlined here.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Sixteen source values as floats, or (Full false) only the lanes of m, the others 0.
template <bool Int16, bool Full>
KW_AVX512 inline __m512 LoadValues(const TValue<Int16>* s, __mmask16 m) {
  if constexpr (!Int16) {
    return Full ? _mm512_loadu_ps(s) : _mm512_maskz_loadu_ps(m, s);
  } else {
    const __m256i v = Full ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)) : _mm256_maskz_loadu_epi16(m, s);
    return _mm512_cvtepi32_ps(_mm512_cvtepi16_epi32(v));
  }
}

// Four frames' sums: 128-bit lane k of the result holds the four partial sums of frame k.
KW_AVX512 inline __m512 FoldFour(__m512 a, __m512 b, __m512 c, __m512 d) {
  const __m512 x = _mm512_add_ps(_mm512_shuffle_f32x4(a, b, _MM_SHUFFLE(1, 0, 1, 0)), _mm512_shuffle_f32x4(a, b, _MM_SHUFFLE(3, 2, 3, 2)));
  const __m512 y = _mm512_add_ps(_mm512_shuffle_f32x4(c, d, _MM_SHUFFLE(1, 0, 1, 0)), _mm512_shuffle_f32x4(c, d, _MM_SHUFFLE(3, 2, 3, 2)));
  return _mm512_add_ps(_mm512_shuffle_f32x4(x, y, _MM_SHUFFLE(2, 0, 2, 0)), _mm512_shuffle_f32x4(x, y, _MM_SHUFFLE(3, 1, 3, 1)));
}

// Sixteen frames of an AVX-512 sinc run, prepared together in vectors: besides the window
// sources and the banded terms, each frame's table row (offset in floats) and its weight
// against the row above.
template <class T>
struct TSincGroupAVX512 : TSincGroup<T, 16> {
  alignas(64) float Tw[16];
  alignas(64) int32_t Row[16];
  explicit TSincGroupAVX512(const TResampler& r) : TSincGroup<T, 16>(r) {}

  KW_AVX512 KW_RESAMPLE_INLINE void Prepare(__m512i fr, int32_t rowFloats, bool banded) {
    const __m512i row = _mm512_mullo_epi32(_mm512_srli_epi32(fr, 32 - kSincPhaseBits), _mm512_set1_epi32(rowFloats));
    _mm512_store_si512(Row, row);
    const __m512i weight = _mm512_srli_epi32(_mm512_slli_epi32(fr, kSincPhaseBits), 8);
    _mm512_store_ps(Tw, _mm512_mul_ps(_mm512_cvtepi32_ps(weight), _mm512_set1_ps(0x1p-24f)));
    if (!banded) return;
    // f and 1 - f in 24 bits (1 - f of a fraction 0 is 1).
    const __m512i fi = _mm512_srli_epi32(fr, 8);
    const __m512i ui = _mm512_mask_mov_epi32(_mm512_srli_epi32(_mm512_sub_epi32(_mm512_setzero_si512(), fr), 8),
                                             _mm512_cmpeq_epi32_mask(fr, _mm512_setzero_si512()), _mm512_set1_epi32(1 << 24));
    const __m512 f = _mm512_mul_ps(_mm512_cvtepi32_ps(fi), _mm512_set1_ps(0x1p-24f));
    const __m512 u = _mm512_mul_ps(_mm512_cvtepi32_ps(ui), _mm512_set1_ps(0x1p-24f));
    this->BandedTerms(f, u);
  }
};

// The next sixteen frames' fractions and window sources (`back` values before each frame's
// source); frames from `left` on repeat the last one, so that every lane reads a real window.
template <class T>
KW_AVX512 KW_RESAMPLE_INLINE __m512i FetchSixteen(TArrayCursor& c, int32_t left, int32_t back, const T** src) {
  alignas(64) uint32_t fr[16];
  for (int k = 0; k < 16; ++k) {
    if (k < left) {
      src[k] = reinterpret_cast<const T*>(c.Next(fr[k])) - back;
    } else {
      src[k] = src[k - 1];
      fr[k] = fr[k - 1];
    }
  }
  return _mm512_load_si512(fr);
}

template <class T>
KW_AVX512 KW_RESAMPLE_INLINE __m512i FetchSixteen(TStepCursor& c, int32_t left, int32_t back, const T** src) {
  const int64_t n = std::min(left, 16);
  const __m512i last = _mm512_set1_epi64(n - 1), step = _mm512_set1_epi64(c.Step), pos = _mm512_set1_epi64(c.Pos);
  const __m512i kLow = _mm512_min_epi64(_mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7), last);
  const __m512i kHigh = _mm512_min_epi64(_mm512_setr_epi64(8, 9, 10, 11, 12, 13, 14, 15), last);
  const __m512i pLow = _mm512_add_epi64(pos, _mm512_mullo_epi64(kLow, step));
  const __m512i pHigh = _mm512_add_epi64(pos, _mm512_mullo_epi64(kHigh, step));
  // Addresses in integers: base + (frame << shift) - back values.
  const __m512i base = _mm512_set1_epi64(int64_t(reinterpret_cast<uintptr_t>(c.Base)) - int64_t(back) * int64_t(sizeof(T)));
  const __m128i shift = _mm_cvtsi32_si128(c.Shift);
  _mm512_storeu_si512(src, _mm512_add_epi64(base, _mm512_sll_epi64(_mm512_srai_epi64(pLow, 32), shift)));
  _mm512_storeu_si512(src + 8, _mm512_add_epi64(base, _mm512_sll_epi64(_mm512_srai_epi64(pHigh, 32), shift)));
  c.Pos += n * c.Step;
  return _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi64_epi32(pLow)), _mm512_cvtepi64_epi32(pHigh), 1);
}

// Below full band: four frames' outer sums y (stereo L, R of each; mono in the low half) plus
// their two central taps, which weigh most. The products and their sum are formed in double
// (exact or nearly), so the result is rounded once instead of once per product and addition:
// at speeds above 1 those roundings were most of the noise the kernel added. src: the frames'
// windows; `centre`: the offset of tap k = 0 in a window; h0, h1: the frames' central weights.
template <int Ch, bool Int16>
KW_AVX512 KW_RESAMPLE_INLINE __m256 AddCentralTapsFour(__m256 y, const TValue<Int16>* const* src, int32_t centre,
                                                       const float* h0, const float* h1) {
  // A frame's 2 Ch central values (tap 0, then tap 1) as one 8- or 4-byte piece.
  auto piece = [&](int k) KW_AVX512_LAMBDA {
    if constexpr (2 * Ch * sizeof(TValue<Int16>) == 8) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src[k] + centre));
    int32_t v;
    std::memcpy(&v, src[k] + centre, sizeof v);
    return _mm_cvtsi32_si128(v);
  };
  if constexpr (Ch == 2) {
    __m512 v;  // frame k's L0, R0, L1, R1 in lanes 4k .. 4k + 3
    if constexpr (!Int16) {
      v = _mm512_castps128_ps512(_mm_loadu_ps(src[0] + centre));
      v = _mm512_insertf32x4(v, _mm_loadu_ps(src[1] + centre), 1);
      v = _mm512_insertf32x4(v, _mm_loadu_ps(src[2] + centre), 2);
      v = _mm512_insertf32x4(v, _mm_loadu_ps(src[3] + centre), 3);
    } else {
      const __m256i q = _mm256_set_m128i(_mm_unpacklo_epi64(piece(2), piece(3)), _mm_unpacklo_epi64(piece(0), piece(1)));
      v = _mm512_cvtepi32_ps(_mm512_cvtepi16_epi32(q));
    }
    // The (L, R) pairs of tap 0 and of tap 1, frame by frame; each weight over its frame's pair.
    const __m512d pairs = _mm512_castps_pd(v);
    const __m512i even = _mm512_setr_epi64(0, 2, 4, 6, 0, 0, 0, 0), odd = _mm512_setr_epi64(1, 3, 5, 7, 0, 0, 0, 0);
    const __m256 c0 = _mm256_castpd_ps(_mm512_castpd512_pd256(_mm512_permutexvar_pd(even, pairs)));
    const __m256 c1 = _mm256_castpd_ps(_mm512_castpd512_pd256(_mm512_permutexvar_pd(odd, pairs)));
    const __m256i spread = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256 w0 = _mm256_permutevar8x32_ps(_mm256_castps128_ps256(_mm_loadu_ps(h0)), spread);
    const __m256 w1 = _mm256_permutevar8x32_ps(_mm256_castps128_ps256(_mm_loadu_ps(h1)), spread);
    const __m512d central =
        _mm512_add_pd(_mm512_mul_pd(_mm512_cvtps_pd(w0), _mm512_cvtps_pd(c0)), _mm512_mul_pd(_mm512_cvtps_pd(w1), _mm512_cvtps_pd(c1)));
    return _mm512_cvtpd_ps(_mm512_add_pd(_mm512_cvtps_pd(y), central));
  } else {
    __m256 v;  // frame k's tap 0 and tap 1 in lanes 2k, 2k + 1
    if constexpr (!Int16) {
      v = _mm256_castsi256_ps(_mm256_set_m128i(_mm_unpacklo_epi64(piece(2), piece(3)), _mm_unpacklo_epi64(piece(0), piece(1))));
    } else {
      const __m128i q = _mm_unpacklo_epi64(_mm_unpacklo_epi32(piece(0), piece(1)), _mm_unpacklo_epi32(piece(2), piece(3)));
      v = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(q));
    }
    const __m128 c0 = _mm256_castps256_ps128(_mm256_permutevar8x32_ps(v, _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0)));
    const __m128 c1 = _mm256_castps256_ps128(_mm256_permutevar8x32_ps(v, _mm256_setr_epi32(1, 3, 5, 7, 0, 0, 0, 0)));
    const __m256d central = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(h0)), _mm256_cvtps_pd(c0)),
                                          _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(h1)), _mm256_cvtps_pd(c1)));
    return _mm256_castps128_ps256(_mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(y)), central)));
  }
}

// Fixed: the kernel size when known at compile time (the common qualities), else 0.
template <int Ch, bool Int16, bool Banded, int Fixed, class Cursor>
KW_AVX512 void SincTableAVX512(const TResampler& r, Cursor c, float* out, int32_t count) {
  using T = TValue<Int16>;
  const int32_t points = Fixed ? Fixed : r.Points, taps = 2 * points, stride = SincPhaseStride(points), body = taps & ~15,
                rest = taps & 15;
  const float* table = Banded ? r.SincWindowPhases : r.SincPhases;
  const float* ck = r.SincTables + r.SincTableStride;
  const float* sk = ck + r.SincTableStride;
  // The source values of the last step's taps (stereo: 2 x rest over two registers).
  const __mmask16 restLow = Ch == 1 ? __mmask16((1u << rest) - 1) : rest >= 8 ? __mmask16(0xFFFF) : __mmask16((1u << (2 * rest)) - 1);
  const __mmask16 restHigh = Ch == 2 && rest > 8 ? __mmask16((1u << (2 * (rest - 8))) - 1) : __mmask16(0);
  // Each weight into the two lanes of its frame's L and R.
  const __m512i lowPairs = _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
  const __m512i highPairs = _mm512_setr_epi32(8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15);
  const __m512 scale = _mm512_set1_ps(Int16 ? 1.0f / 32768 : 1.0f);  // the tables hold the halved weights
  TSincGroupAVX512<T> group(r);

  auto frame = [&](int32_t lane) KW_AVX512_LAMBDA {
    const float* a = table + group.Row[lane];
    const float* b = a + stride;
    const T* s = group.Sources[lane];
    const __m512 t = _mm512_set1_ps(group.Tw[lane]);
    __m512 acc0 = _mm512_setzero_ps(), acc1 = _mm512_setzero_ps();
    // The rows and tables are padded with zero weights to whole steps: only the source's
    // last step is masked.
    auto step = [&]<bool Full>(int32_t j, __mmask16 low, __mmask16 high) KW_AVX512_LAMBDA {
      const __m512 va = _mm512_load_ps(a + j);
      __m512 h = _mm512_fmadd_ps(t, _mm512_sub_ps(_mm512_load_ps(b + j), va), va);
      if constexpr (Banded) {
        const __m512 sine = _mm512_fmsub_ps(_mm512_set1_ps(group.Sf[lane]), _mm512_load_ps(ck + j),
                                            _mm512_mul_ps(_mm512_set1_ps(group.Cf[lane]), _mm512_load_ps(sk + j)));
        h = _mm512_mul_ps(h, sine);
      }
      if constexpr (Ch == 2) {
        acc0 = _mm512_fmadd_ps(LoadValues<Int16, Full>(s + 2 * j, low), _mm512_permutexvar_ps(lowPairs, h), acc0);
        if (Full || high)
          acc1 = _mm512_fmadd_ps(LoadValues<Int16, Full>(s + 2 * j + 16, high), _mm512_permutexvar_ps(highPairs, h), acc1);
      } else {
        acc0 = _mm512_fmadd_ps(LoadValues<Int16, Full>(s + j, low), h, acc0);
      }
    };
    int32_t j = 0;
    for (; j < body; j += 16) step.template operator()<true>(j, 0, 0);
    if (rest) step.template operator()<false>(j, restLow, restHigh);
    return _mm512_add_ps(acc0, acc1);
  };

  for (int32_t i = 0; i < count; i += 4) {
    const int32_t lane = i & 15;
    if (lane == 0) {
      c.Prefetch(32, points);
      c.Prefetch(40, points);
      group.Prepare(FetchSixteen<T>(c, count - i, (points - 1) * Ch, group.Sources), stride, Banded);
    }
    // Four frames (past the end, copies of the last one whose sums are not stored).
    const __m512 z = FoldFour(frame(lane), frame(lane + 1), frame(lane + 2), frame(lane + 3));
    const int32_t n = std::min(4, count - i);
    // Within each frame's lane: stereo (L, R, L, R) to (L, R); mono the four partial sums.
    __m512 w = _mm512_add_ps(z, _mm512_shuffle_ps(z, z, _MM_SHUFFLE(1, 0, 3, 2)));
    __m256 y;
    if constexpr (Ch == 2) {
      y = _mm512_castps512_ps256(
          _mm512_castpd_ps(_mm512_permutexvar_pd(_mm512_setr_epi64(0, 2, 4, 6, 0, 0, 0, 0), _mm512_castps_pd(w))));
    } else {
      w = _mm512_add_ps(w, _mm512_shuffle_ps(w, w, _MM_SHUFFLE(2, 3, 0, 1)));
      y = _mm512_castps512_ps256(_mm512_permutexvar_ps(_mm512_setr_epi32(0, 4, 8, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), w));
    }
    // Banded: the two central taps (weight 0 in the table) are added last, after the smaller
    // outer taps' sum, as the other kernels do, and rounded together with it.
    if constexpr (Banded)
      y = AddCentralTapsFour<Ch, Int16>(y, group.Sources + lane, (points - 1) * Ch, group.H0 + lane, group.H1 + lane);
    y = _mm256_mul_ps(y, _mm512_castps512_ps256(scale));
    if constexpr (Ch == 2) _mm256_mask_storeu_ps(out + 2 * i, __mmask8((1u << (2 * n)) - 1), y);
    else _mm_mask_storeu_ps(out + i, __mmask8((1u << n) - 1), _mm256_castps256_ps128(y));
  }
}

template <int Ch, bool Int16>
void SincChunkAVX512(const TResampler& r, float* out, int32_t n) {
  if (r.SincPhases) SincTableAVX512<Ch, Int16, false, 0>(r, TArrayCursor{r}, out, n);
  else if (r.SincWindowPhases) SincTableAVX512<Ch, Int16, true, 0>(r, TArrayCursor{r}, out, n);
  else SincFramesSSE<Ch, Int16>(r, out, 0, n);
}

template <int Ch, bool Int16, bool Banded>
void SincBlockSizeAVX512(const TResampler& r, float* out, int32_t n, const TStepCursor& c) {
  switch (r.Points) {
    case 8: return SincTableAVX512<Ch, Int16, Banded, 8>(r, c, out, n);
    case 12: return SincTableAVX512<Ch, Int16, Banded, 12>(r, c, out, n);
    case 16: return SincTableAVX512<Ch, Int16, Banded, 16>(r, c, out, n);
    case 32: return SincTableAVX512<Ch, Int16, Banded, 32>(r, c, out, n);
    default: return SincTableAVX512<Ch, Int16, Banded, 0>(r, c, out, n);
  }
}

template <int Ch, bool Int16>
void SincBlockAVX512(const TResampler& r, float* out, int32_t n, int64_t pos, int64_t step) {
  const TStepCursor c{r.SourceData, pos, step, r.FrameShift};
  if (r.SincPhases) SincBlockSizeAVX512<Ch, Int16, false>(r, out, n, c);
  else SincBlockSizeAVX512<Ch, Int16, true>(r, out, n, c);
}
#pragma GCC diagnostic pop

template <int Ch, bool Int16>
void LinearChunk(const TResampler& r, float* out, int32_t n) {
  LinearRun<Ch, Int16>(TArrayCursor{r}, out, n);
}
template <int Ch, bool Int16>
void HermiteChunk(const TResampler& r, float* out, int32_t n) {
  HermiteRun<Ch, Int16>(TArrayCursor{r}, out, n);
}
// Below a cutoff of pi (or without a table) the sinc is evaluated directly.
template <int Ch, bool Int16>
void SincChunk(const TResampler& r, float* out, int32_t n) {
  if (r.SincPhases) SincTableRun<Ch, Int16, false>(r, TArrayCursor{r}, out, n);
  else if (r.SincWindowPhases) SincTableRun<Ch, Int16, true>(r, TArrayCursor{r}, out, n);
  else SincFramesSSE<Ch, Int16>(r, out, 0, n);
}

template <int Ch, bool Int16>
void LinearBlock(const TResampler& r, float* out, int32_t n, int64_t pos, int64_t step) {
  LinearRun<Ch, Int16>(TStepCursor{r.SourceData, pos, step, r.FrameShift}, out, n);
}
template <int Ch, bool Int16>
void HermiteBlock(const TResampler& r, float* out, int32_t n, int64_t pos, int64_t step) {
  HermiteRun<Ch, Int16>(TStepCursor{r.SourceData, pos, step, r.FrameShift}, out, n);
}
// Only called with a table (TResampler::UsesBlockKernel).
template <int Ch, bool Int16>
void SincBlock(const TResampler& r, float* out, int32_t n, int64_t pos, int64_t step) {
  const TStepCursor c{r.SourceData, pos, step, r.FrameShift};
  if (r.SincPhases) SincTableRun<Ch, Int16, false>(r, c, out, n);
  else SincTableRun<Ch, Int16, true>(r, c, out, n);
}

#endif  // __SSE2__

template <void (*Frames)(const TResampler&, float*, int32_t, int32_t)>
void WholeChunk(const TResampler& r, float* out, int32_t n) {
  Frames(r, out, 0, n);
}

#define KW_KERNEL_ROW(form)                                                                           \
  WholeChunk<form<1, true>>, WholeChunk<form<1, false>>, WholeChunk<form<2, true>>, WholeChunk<form<2, false>>

// Kernel tables: index (kind - 1) x 4 + (channels - 1) x 2 + sample type.
const TResampleKernel kPlainKernels[12] = {KW_KERNEL_ROW(LinearFrames), KW_KERNEL_ROW(HermiteFrames),
                                           KW_KERNEL_ROW(SincFrames)};
#undef KW_KERNEL_ROW
#define KW_KERNEL_ROW(form) form<1, true>, form<1, false>, form<2, true>, form<2, false>
#if defined(__SSE2__)
const TResampleKernel kVectorKernels[12] = {KW_KERNEL_ROW(LinearChunk), KW_KERNEL_ROW(HermiteChunk),
                                            KW_KERNEL_ROW(SincChunk)};
const TResampleBlockKernel kBlockKernels[12] = {KW_KERNEL_ROW(LinearBlock), KW_KERNEL_ROW(HermiteBlock),
                                                KW_KERNEL_ROW(SincBlock)};
// Hermite and sinc with AVX2 and FMA: index (kind - 2) x 4 + (channels - 1) x 2 + sample type.
const TResampleKernel kAVX2Chunks[8] = {KW_KERNEL_ROW(HermiteChunkAVX2), KW_KERNEL_ROW(SincChunkAVX2)};
const TResampleBlockKernel kAVX2Blocks[8] = {KW_KERNEL_ROW(HermiteBlockAVX2), KW_KERNEL_ROW(SincBlockAVX2)};
// Sinc with AVX-512: index (channels - 1) x 2 + sample type.
const TResampleKernel kAVX512Chunks[4] = {KW_KERNEL_ROW(SincChunkAVX512)};
const TResampleBlockKernel kAVX512Blocks[4] = {KW_KERNEL_ROW(SincBlockAVX512)};
#endif
#undef KW_KERNEL_ROW

TResampleKernel gKernels[12];
TResampleBlockKernel gBlockKernels[12];

// Full-band sinc tables by size, published once built.
std::atomic<const float*> gSincPhases[TResampler::kMaxPoints + 1];
std::mutex gSincPhasesLock;

int KindOf(int32_t points) { return points <= 1 ? kLinear : points == 3 ? kHermite : kSinc; }

// Saturating, for loop counts that a huge speed could run up.
int32_t AddCount(int32_t count, int64_t n) { return int32_t(std::min<int64_t>(int64_t(count) + n, INT32_MAX)); }

void ZeroFloats(float* dest, int64_t count) {
  if (count > 0) std::memset(dest, 0, size_t(count) * sizeof(float));
}

}  // namespace

TResampleKernel ResampleKernelFor(int32_t points, uint8_t channels, uint8_t sampleType, uint32_t features) {
  const int index = (KindOf(points) - 1) * 4 + (std::clamp<int>(channels, 1, 2) - 1) * 2 + (sampleType ? 1 : 0);
#if defined(__SSE2__)
  if (KindOf(points) == kSinc && AVX512Usable(features)) return kAVX512Chunks[index - 8];
  if (KindOf(points) != kLinear && AVX2FMAUsable(features)) return kAVX2Chunks[index - 4];
  if (features & (1u << cfSSE2)) return kVectorKernels[index];
#endif
  return kPlainKernels[index];
}

TResampleBlockKernel ResampleBlockKernelFor(int32_t points, uint8_t channels, uint8_t sampleType, uint32_t features) {
  const int index = (KindOf(points) - 1) * 4 + (std::clamp<int>(channels, 1, 2) - 1) * 2 + (sampleType ? 1 : 0);
#if defined(__SSE2__)
  if (KindOf(points) == kSinc && AVX512Usable(features)) return kAVX512Blocks[index - 8];
  if (KindOf(points) != kLinear && AVX2FMAUsable(features)) return kAVX2Blocks[index - 4];
  if (features & (1u << cfSSE2)) return kBlockKernels[index];
#endif
  (void)index;
  return nullptr;
}

void SelectResampleKernels(uint32_t features) {
  for (int kind = 0; kind < 3; ++kind) {
    const int32_t points = kind == 0 ? 1 : kind == 1 ? 3 : 8;
    for (int i = 0; i < 4; ++i) {
      gKernels[kind * 4 + i] = ResampleKernelFor(points, uint8_t(1 + i / 2), uint8_t(i % 2), features);
      gBlockKernels[kind * 4 + i] = ResampleBlockKernelFor(points, uint8_t(1 + i / 2), uint8_t(i % 2), features);
    }
  }
}

void InitDSP_Resample() { SelectResampleKernels(CPUFeatures); }

const float* SincPhaseTable(int32_t points, bool build) {
  if (points < 4 || points > TResampler::kMaxPoints) return nullptr;
  const float* table = gSincPhases[points].load(std::memory_order_acquire);
  if (table || !build) return table;
  std::lock_guard<std::mutex> lock(gSincPhasesLock);
  table = gSincPhases[points].load(std::memory_order_acquire);
  if (table) return table;
  const int32_t taps = 2 * points, stride = SincPhaseStride(points);
  // Rows are 64-byte aligned (the stride is a multiple of 16 floats); never freed. The
  // full-band weights, then the window terms (SincWindowTable).
  const size_t part = size_t(kSincPhases + 1) * size_t(stride);
  float* rows = new (std::align_val_t(64)) float[2 * part];
  // The window's cosine at x = f - k by the sum of angles (the terms of k once, those of f once
  // a row), and sin(pi x) = (-1)^k sin(pi f): two sines and a cosine a row instead of two a tap,
  // so a size is ready in a fraction of a millisecond.
  std::vector<double> cosK(static_cast<size_t>(taps)), sinK(static_cast<size_t>(taps));
  for (int32_t j = 0; j < taps; ++j) {
    const int32_t k = j - (points - 1);
    cosK[size_t(j)] = std::cos(kPi * k / points);
    sinK[size_t(j)] = std::sin(kPi * k / points);
  }
  for (int32_t i = 0; i <= kSincPhases; ++i) {
    const double f = double(i) / kSincPhases;
    const double sinF = std::sin(kPi * f), cosFN = std::cos(kPi * f / points), sinFN = std::sin(kPi * f / points);
    float* row = rows + size_t(i) * size_t(stride);
    float* windowRow = row + part;
    for (int32_t j = 0; j < stride; ++j) {
      const int32_t k = j - (points - 1);
      const double x = f - k;
      double h = 0, g = 0;  // padding past the taps
      if (j < taps) {
        const double w = cosFN * cosK[size_t(j)] + sinFN * sinK[size_t(j)];
        const double window = (0.64 * w + 1) * w + 0.36;
        if (x == 0) {
          h = 1;  // sin(pi x) / (pi x) = 1, window 2, halved
        } else if (i != 0 && i != kSincPhases) {
          h = 0.5 * ((k & 1) ? -sinF : sinF) / (kPi * x) * window;
        }  // whole tap distances other than 0 weigh nothing
        // The central taps (k = 0, 1) are the kernels' own.
        if (k != 0 && k != 1) g = 0.5 * window / (kPi * x);
      }
      row[j] = float(h);
      windowRow[j] = float(g);
    }
  }
  gSincPhases[points].store(rows, std::memory_order_release);
  return rows;
}

TResampler::TResampler() {
  std::memset(Fractions, 0, sizeof Fractions);
  std::memset(Sources, 0, sizeof Sources);
}

TResampler::~TResampler() {
  std::free(EdgeBuffer);
  std::free(SincTables);
  ReleaseMappedView(MappedView);
}

void TResampler::SetSample(TWAVSample* sample, bool loop, int32_t firstFrame, int32_t lastFrame,
                           int32_t loopFirst, int32_t loopLast) {
  Sample = sample;
  SourceData = sample ? sample->Data : nullptr;
  LoopCount = 0;
  Looping = loop;
  if (!sample || sample->Length < 1) {
    StartFrame = EndFrame = LoopStart = LoopEnd = 0;
  } else {
    const int32_t last = sample->Length - 1;
    StartFrame = std::min(firstFrame > 0 ? firstFrame : 0, last);
    if (lastFrame < 0) lastFrame = last;
    EndFrame = std::min(last, std::max(StartFrame, lastFrame)) + 1;
    if (loop) {
      if (loopFirst < 0) loopFirst = sample->Loop.RegionStart;
      if (loopLast < 0) loopLast = sample->Loop.RegionEnd;
      if (loopFirst < 0) {
        LoopStart = StartFrame;
        LoopEnd = EndFrame;
      } else {
        LoopStart = std::min(EndFrame - 1, std::max(StartFrame, loopFirst));
        LoopEnd = std::min(EndFrame - 1, std::max(StartFrame, loopLast)) + 1;
      }
    } else {
      LoopStart = StartFrame;
      LoopEnd = EndFrame;
    }
  }
  SetFormat(sample ? sample->Channels : 1, sample ? sample->SampleType : 0);
  SetSpeed(1);
}

void TResampler::SetLoop(int32_t loopFirst, int32_t loopLast, bool alsoRange) {
  LoopStart = loopFirst;
  LoopEnd = loopLast + 1;
  if (alsoRange) {
    StartFrame = LoopStart;
    EndFrame = LoopEnd;
  }
  UpdateBounds();
}

void TResampler::SetFormat(uint8_t channels, uint8_t sampleType) {
  Position = StartFrame;
  if (channels < 1 || channels > 2 || sampleType > 1) {
    // Not a format the kernels read (owners convert other formats first): nothing is readable.
    channels = 1;
    sampleType = 0;
    EndFrame = StartFrame;
  }
  Channels = channels;
  SampleType = sampleType;
  FrameShift = (sampleType == 0 ? 1 : 2) + channels - 1;
  SetPoints(Points != 0 ? Points : DefaultKernelSize);
}

void TResampler::SetPoints(int32_t size) {
  const int32_t points = size <= 2 ? 1 : size == 3 ? 3 : std::min(size, kMaxPoints);
  // A sinc kernel widens with the speed: its widest buffers are taken now, at set-up, so
  // that SetSpeed on the audio thread never allocates.
  if (KindOf(points) == kSinc) {
    ReserveBuffers(kMaxPoints);
    // The table of the quality in use is ready already (SetResampleQuality): this builds one
    // only for other sizes, whose users are set up off the audio thread.
    SincPhaseTable(points, true);
  }
  SetKernelSize(points);
  BasePoints = Points;
  const int index = (KindOf(Points) - 1) * 4 + (std::max<int>(Channels, 1) - 1) * 2 + SampleType;
  // Before the unit's set-up has run (static users), the plain kernels.
  Kernel = gKernels[index] ? gKernels[index] : kPlainKernels[index];
  BlockKernel = gKernels[index] ? gBlockKernels[index] : nullptr;
}

void TResampler::ReserveBuffers(int32_t points) {
  // Room for 2N frames of up to 8 bytes, rounded up to 32 bytes; it only grows.
  const int32_t bytes = (2 * points * 8 + 31) & ~31;
  if (bytes > EdgeCapacity) {
    void* grown = std::realloc(EdgeBuffer, size_t(bytes));
    if (!grown) throw std::bad_alloc();
    EdgeBuffer = static_cast<uint8_t*>(grown);
    EdgeCapacity = bytes;
  }
  if (KindOf(points) != kSinc) return;
  const int32_t stride = SincPhaseStride(points);
  if (stride > SincTableCapacity) {
    // Whole cache lines, so that the vector kernels' loads never straddle two; the tables are
    // filled again by UpdateSincTables, so nothing is copied.
    void* grown = std::aligned_alloc(64, size_t(stride) * 5 * sizeof(float));
    if (!grown) throw std::bad_alloc();
    std::free(SincTables);
    SincTables = static_cast<float*>(grown);
    SincTableCapacity = stride;
  }
}

void TResampler::SetKernelSize(int32_t points) {
  if (points != Points) {
    Points = points;
    if (KindOf(points) == kSinc) WindowStep = kPi / points;
  }
  UpdateBounds();
  ReserveBuffers(Points);
  EdgeCentre = EdgeBuffer + (size_t(Points - 1) << FrameShift);
  if (KindOf(Points) == kSinc) {
    Cutoff = CutoffFor(Speed);
    UpdateSincTables();
  } else {
    SincPhases = SincWindowPhases = nullptr;
  }
}

void TResampler::UpdateBounds() {
  SafeFirst = (LoopCount > 0 ? LoopStart : StartFrame) + Points - 1;
  SafeEnd = LoopEnd - Points;
  FastFirst = SafeFirst + 3;
  FastEnd = SafeEnd - 3;
}

void TResampler::UpdateSincTables() {
  const int32_t taps = 2 * Points;
  const int32_t stride = SincPhaseStride(Points);
  ReserveBuffers(Points);
  SincTableStride = stride;
  const float* phases = SincPhaseTable(Points, false);
  SincPhases = Cutoff >= kPi ? phases : nullptr;
  SincWindowPhases = phases && Cutoff < kPi ? phases + size_t(kSincPhases + 1) * size_t(SincPhaseStride(Points)) : nullptr;
  float* xb = SincTables;
  float* ck = xb + stride;
  float* sk = ck + stride;
  float* ct = sk + stride;
  float* st = ct + stride;
  const bool fullBand = Cutoff >= kPi;
  for (int32_t j = 0; j < stride; ++j) {
    const int32_t k = j - (Points - 1);
    if (j >= taps) {
      // Padding taps weigh nothing: far away, with a zero numerator.
      xb[j] = 1e6f;
      ck[j] = sk[j] = ct[j] = st[j] = 0;
      continue;
    }
    xb[j] = static_cast<float>(-k);
    if (fullBand) {
      ck[j] = (k & 1) ? -1.0f : 1.0f;  // cos(pi k), sin(pi k) exactly
      sk[j] = 0;
    } else {
      ck[j] = static_cast<float>(std::cos(Cutoff * k));
      sk[j] = static_cast<float>(std::sin(Cutoff * k));
    }
    ct[j] = static_cast<float>(std::cos(WindowStep * k));
    st[j] = static_cast<float>(std::sin(WindowStep * k));
  }
}

double TResampler::CutoffFor(double speed) const {
  const double s = std::fabs(speed);
  return AntiAlias && s > 1 ? kPi / s : kPi;
}

void TResampler::SetSpeed(double value) {
  Speed = value;
  WholeFrameStep = value == 1.0 && Position == std::floor(Position);
  if (KindOf(Points) != kSinc) return;
  const double s = std::fabs(value);
  const double cutoff = CutoffFor(value);
  // The kernel widens with the speed in steps of 4 points, never below the size set.
  const double rounded = std::nearbyint(std::isnan(s) ? double(kMaxPoints) : std::min(s, double(kMaxPoints)));
  int32_t n = (int32_t(rounded) + 3) & ~3;
  n = std::min(std::max(n, BasePoints), kMaxPoints);
  const bool cutoffChanged = cutoff != Cutoff;
  Cutoff = cutoff;
  if (n != Points) {
    SetKernelSize(n);
  } else if (cutoffChanged || SincTableStride == 0) {
    UpdateSincTables();
  }
}

void TResampler::SetSpeedShifted(double cents, double ratio) {
  SetSpeed(cents == 0 && ratio == 1 ? 1.0 : ratio * std::exp2(cents / 1200));
}

void TResampler::Skip(double frames) {
  Position += Speed * frames;
}

// The window frames -(N - 1) .. N around integer position p, read through the loop and
// clamped to the readable range.
void TResampler::FillEdgeWindow(int64_t p) {
  const int32_t n = Points;
  const size_t frameBytes = size_t(1) << FrameShift;
  const int64_t span = int64_t(LoopEnd) - LoopStart;
  auto copyFrame = [&](int32_t k, int64_t d) {
    if (d < StartFrame) d = StartFrame;
    if (d >= EndFrame) d = EndFrame - 1;
    std::memcpy(EdgeCentre + k * int64_t(frameBytes), SourceData + (d << FrameShift), frameBytes);
  };
  // Backward: below LoopStart the read goes to the loop's tail once per wrap already made; the
  // first pass through the loop began before LoopStart and reads those frames straight.
  int64_t d = p;
  int64_t passes = span > 0 ? LoopCount : 0;
  for (int32_t k = 0; k > -n; --k) {
    if (passes > 0 && d < LoopStart) {
      // As many loop lengths as bring d back into the loop, one pass each.
      const int64_t wraps = std::min((LoopStart - d + span - 1) / span, passes);
      d += wraps * span;
      passes -= wraps;
    }
    copyFrame(k, d);
    --d;
  }
  // Forward: past LoopEnd the read goes on at LoopStart.
  const bool ceiling = Looping && span > 0;
  for (int32_t k = 1; k <= n; ++k) {
    d = p + k;
    if (ceiling && d >= LoopEnd) d = LoopStart + (d - LoopStart) % span;
    copyFrame(k, d);
  }
}

void TResampler::RenderBlock(float* out, int32_t count) {
  if (WholeFrameStep) {
    const int64_t q = FloorPosition(Position + 0.5);
    const uint8_t* src = SourceData + (q << FrameShift);
    if (SampleType == 1) {
      std::memcpy(out, src, size_t(count) << FrameShift);
    } else {
      Int16ToMono(reinterpret_cast<const int16_t*>(src), out, count * Channels, 1.0f / 32768);
    }
    return;
  }
  if (UsesBlockKernel()) {
    // 32.32 fixed point: over a block the steps drift from Position + k x Speed by at most
    // count x 2^-33 frames.
    const int64_t p = int64_t(Position);  // never negative here
    const int64_t position = (p << 32) + int64_t((Position - double(p)) * 0x1p32);
    BlockKernel(*this, out, count, position, std::llround(Speed * 0x1p32));
    return;
  }
  for (int32_t k = 0; k < count; ++k) {
    const double pos = Position + k * Speed;
    const int32_t p = int32_t(pos);  // positions here are never negative: truncation is floor
    Fractions[k] = pos - p;
    Sources[k] = SourceData + (int64_t(p) << FrameShift);
  }
  Kernel(*this, out, count);
}

int32_t TResampler::ReadFrames(float* dest, int32_t count, bool stereoOut) {
  if (StartFrame >= EndFrame || !Kernel || !SourceData) {
    if (RenderPastEnd) ZeroFloats(dest, int64_t(count) * (stereoOut || Channels == 2 ? 2 : 1));
    return 0;
  }
  int32_t done = 0, endIndex = -1;
  float* out = dest;
  bool stopped = false;
  while (done < count && !stopped) {
    // A position or speed that is no number cannot be read or wrapped: the voice ends here.
    if (!std::isfinite(Position) || !std::isfinite(Speed)) {
      if (RenderPastEnd) {
        if (endIndex < 0) endIndex = done;
        ZeroFloats(out, int64_t(count - done) * Channels);
        done = count;
      }
      break;
    }
    const int32_t remaining = std::min(count - done, kChunk);
    // The frames inside the fast zone are rendered without per-frame tests: all that are left
    // when the kernel steps its own positions, else a chunk of the arrays.
    int32_t block = WholeFrameStep || UsesBlockKernel() ? count - done : remaining;
    if (Speed > 0 && !(Position + block * Speed < FastEnd))
      block = int32_t(std::clamp((FastEnd - Position) / Speed - 1, 0.0, double(block)));
    const double endPosition = Position + block * Speed;
    if (block > 0 && FloorPosition(Position) >= FastFirst && endPosition < FastEnd && endPosition >= FastFirst) {
      RenderBlock(out, block);
      Position += block * Speed;
      out += block * Channels;
      done += block;
      continue;
    }
    // Frame by frame, up to the chunk's end, the source's end or the next frame that needs the
    // edge window (which holds one position: the frames so far are rendered first).
    int32_t i = 0;
    while (i < remaining) {
      int64_t p = FloorPosition(Position);
      if (p >= LoopEnd) {
        if (Looping && LoopEnd > LoopStart) {
          // Back by whole loop lengths, as many wraps as the position is past the end.
          const int64_t span = int64_t(LoopEnd) - LoopStart;
          int64_t wraps = (p - LoopEnd) / span + 1;
          Position -= double(wraps * span);
          p = FloorPosition(Position);
          // Rounding may leave it a loop length too far; a position so large that subtracting
          // loop lengths does not move it (or not into the loop) takes one remainder instead.
          for (int extra = 0; p >= LoopEnd && extra < 2; ++extra) {
            Position -= double(span);
            p = FloorPosition(Position);
            ++wraps;
          }
          if (p >= LoopEnd || p < LoopStart) {
            const double r = std::fmod(Position - LoopStart, double(span));
            Position = LoopStart + (r < 0 ? r + double(span) : r);
            p = std::min<int64_t>(FloorPosition(Position), LoopEnd - 1);
            if (p < LoopStart) Position = p = LoopStart;
          }
          const bool first = LoopCount == 0;
          LoopCount = AddCount(LoopCount, wraps);
          if (first) UpdateBounds();
        } else if (endIndex < 0) {
          if (!RenderPastEnd) {
            stopped = true;  // this frame is not rendered; Position stays on it
            break;
          }
          endIndex = done + i;
        }
      }
      Fractions[i] = Position - double(p);
      Position += Speed;
      if (p < SafeFirst || p >= SafeEnd) {
        FillEdgeWindow(p);
        Sources[i++] = EdgeCentre;
        break;
      }
      Sources[i++] = SourceData + (p << FrameShift);
    }
    if (i > 0) {
      Kernel(*this, out, i);
      out += i * Channels;
      done += i;
    }
  }
  if (stereoOut && Channels == 1 && done > 0) MonoToStereoInPlace(dest, done);
  return endIndex >= 0 ? endIndex : done;
}

int32_t TResampler::Read(float* dest, int32_t count, bool stereoOut) {
  if (count <= 0) return 0;
  return ReadFrames(dest, count, stereoOut);
}

int32_t TResampler::ReadMapped(float* dest, int32_t count, bool stereoOut) {
  if (count <= 0) return 0;
  if (!Sample || !Sample->MappingHandle || StartFrame >= EndFrame || !std::isfinite(Position) ||
      !std::isfinite(Speed))
    return ReadFrames(dest, count, stereoOut);
  const int64_t q = std::llround(std::clamp(Position, -kPositionLimit, kPositionLimit));
  const int64_t margin = Points + 4;
  const int64_t lastReadable = EndFrame - 1;
  const int64_t first = std::min(std::max<int64_t>(StartFrame, std::min<int64_t>(q, Looping ? LoopStart : q) - margin), lastReadable);
  const double ahead = std::clamp(Position + count * Speed, -kPositionLimit, kPositionLimit);
  const int64_t last = std::min(std::max<int64_t>(StartFrame, std::llround(ahead) + margin), lastReadable);
  // Windows just after a wrap read the loop's tail: keep it in the view too.
  const int64_t mappedLast = Looping ? std::max<int64_t>(last, LoopEnd - 1) : last;
  // The audio thread asks the system nothing: the mapping's known size decides.
  if (!MapFrames(MappedView, *Sample, int32_t(first), int32_t(mappedLast), false)) return 0;
  if (Sample->Streaming) Sample->Streaming->SetPosition(int32_t(last));
  const uint8_t* saved = SourceData;
  SourceData = MappedView.Frame0;
  struct TRestore {
    const uint8_t*& Field;
    const uint8_t* Value;
    ~TRestore() { Field = Value; }
  } restore{SourceData, saved};
  return ReadFrames(dest, count, stereoOut);
}

int32_t TResampler::ReadAt(const double* positions, float* dest, int32_t count, bool stereoOut) {
  if (count <= 0 || StartFrame >= EndFrame || !Kernel || !SourceData) return 0;
  Position = positions[count - 1];
  float* out = dest;
  int32_t done = 0;
  while (done < count) {
    const int32_t remaining = std::min(count - done, kChunk);
    int32_t i = 0;
    while (i < remaining) {
      const double pos = positions[done + i];
      const int64_t p = FloorPosition(pos);
      Fractions[i] = pos - double(p);
      if (p < SafeFirst || p >= SafeEnd) {
        FillEdgeWindow(p);
        Sources[i++] = EdgeCentre;
        break;
      }
      Sources[i++] = SourceData + (p << FrameShift);
    }
    Kernel(*this, out, i);
    out += i * Channels;
    done += i;
  }
  if (stereoOut && Channels == 1) MonoToStereoInPlace(dest, count);
  return count;
}

}  // namespace kw
