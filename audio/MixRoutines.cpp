/*
 * Processes blocks of interleaved stereo, split stereo and mono samples: mixing, gain, ramps,
 * format conversion, peaks and limiting. The most used loops exist as plain C++ functions, some of
 * them with an SSE or AVX twin, and are picked once into a table of function pointers that callers
 * go through; the rest are called directly. A vector form handles whole groups of frames, then
 * hands the leftover frames and the gains reached so far to its plain twin, so any count works.
 * Gains and matrices come in by value or const reference, so a caller that continues a ramp in the
 * next block advances them itself.
 */
#include "audio/MixRoutines.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE__)
#include <immintrin.h>
#endif

#include "audio/SoundProcs.h"
#include "core/SysTools.h"

namespace kw {

namespace {

// The threshold as an integer, computed at compile time, so the float flush loop can compare
// magnitudes without floating-point arithmetic.
constexpr uint32_t kDenormalBits = std::bit_cast<uint32_t>(DenormalThreshold);

// Copies the bytes instead of casting the pointer, which would break the strict aliasing rule.
inline uint32_t Bits(float x) {
  uint32_t b;
  std::memcpy(&b, &x, 4);
  return b;
}
inline float FromBits(uint32_t b) {
  float x;
  std::memcpy(&x, &b, 4);
  return x;
}
// Strips the sign to compare magnitudes as integers, then puts the sign back on the limit. With
// limit 0x3F800000 (1.0), -1.5 is 0xBFC00000; its magnitude 0x3FC00000 exceeds the limit, so the
// result is 0xBF800000, which is -1.0. A NaN's magnitude bits lie above those of every finite
// number, so a finite limit replaces it too.
inline float Clip(float x, uint32_t limit) {
  const uint32_t b = Bits(x);
  return (b & 0x7FFFFFFFu) > limit ? FromBits((b & 0x80000000u) | limit) : x;
}
// Clamps before rounding, so the narrowing cast cannot wrap: 40000 becomes 32767, not a negative
// number. lrint follows the current rounding mode; in the default one, halves go to the even
// neighbour, so 2.5 gives 2.
inline int16_t ToInt16(float x) {
  return static_cast<int16_t>(std::lrint(std::clamp(x, -32768.0f, 32767.0f)));
}

// ---- Plain forms: one value or frame at a time, ramps accumulated one step per frame.

void AddStereoP(const float* s, float* d, int32_t n, float gl, float gr) {
  for (int32_t i = 0; i < n; ++i) {
    d[2 * i] += s[2 * i] * gl;
    d[2 * i + 1] += s[2 * i + 1] * gr;
  }
}

// Each gain is used before it is stepped: gl = 0, sl = 0.25 and n = 4 give 0, 0.25, 0.5, 0.75. The
// next block must therefore start at gl + n x sl, here 1.0, or the joint repeats or skips a step.
void AddStereoRampP(const float* s, float* d, int32_t n, float gl, float gr, float sl, float sr) {
  for (int32_t i = 0; i < n; ++i) {
    d[2 * i] += s[2 * i] * gl;
    d[2 * i + 1] += s[2 * i + 1] * gr;
    gl += sl;
    gr += sr;
  }
}

void AddMonoToStereoP(const float* s, float* d, int32_t n, float gl, float gr) {
  for (int32_t i = 0; i < n; ++i) {
    d[2 * i] += s[i] * gl;
    d[2 * i + 1] += s[i] * gr;
  }
}

void AddMonoToStereoRampP(const float* s, float* d, int32_t n, float gl, float gr, float sl,
                          float sr) {
  for (int32_t i = 0; i < n; ++i) {
    d[2 * i] += s[i] * gl;
    d[2 * i + 1] += s[i] * gr;
    gl += sl;
    gr += sr;
  }
}

void AddMonoP(const float* s, float* d, int32_t n, float g) {
  for (int32_t i = 0; i < n; ++i) d[i] += s[i] * g;
}

void ScaleMonoP(const float* s, float* d, int32_t n, float g) {
  for (int32_t i = 0; i < n; ++i) d[i] = s[i] * g;
}

void ScaleMonoRampP(const float* s, float* d, int32_t n, float g, float step) {
  for (int32_t i = 0; i < n; ++i) {
    d[i] = s[i] * g;
    g += step;
  }
}

// Both channels share one constant gain, so n frames are simply 2n values.
void ScaleStereoP(const float* s, float* d, int32_t n, float g) { ScaleMonoP(s, d, 2 * n, g); }

// Cannot be passed on as 2n mono values: the gain has to stay the same for both samples of a frame
// and move only between frames.
void ScaleStereoRampP(const float* s, float* d, int32_t n, float g, float step) {
  for (int32_t i = 0; i < n; ++i) {
    d[2 * i] = s[2 * i] * g;
    d[2 * i + 1] = s[2 * i + 1] * g;
    g += step;
  }
}

// Output i is written after inputs 2i and 2i + 1 are read and never lands on a later frame's
// input, so mixing down in place works.
void MixToMonoScaledP(const float* s, float* d, int32_t n, float g) {
  for (int32_t i = 0; i < n; ++i) d[i] = g * (s[2 * i] + s[2 * i + 1]);
}

// A plain sum, not an average: two channels at 1.0 give 2.0. Use the scaled form with gain 0.5 for
// the mean.
void MixToMonoP(const float* s, float* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) d[i] = s[2 * i] + s[2 * i + 1];
}

bool Ramped(const TStereoMatrix& m) {
  // Bit patterns, so that a step of -0.0 counts as a ramp too.
  return (Bits(m.StepLL) | Bits(m.StepRR) | Bits(m.StepRL) | Bits(m.StepLR)) != 0;
}

// The full matrix over every frame; with Ramp the gains grow by their steps after each frame.
template <bool Add, bool Ramp>
void MatrixFrames(const float* s, float* d, int32_t n, const TStereoMatrix& m) {
  float ll = m.LL, rr = m.RR, rl = m.RL, lr = m.LR;
  for (int32_t i = 0; i < n; ++i) {
    // Both inputs are read before either output is written. With s == d, storing the left output
    // first would otherwise feed the new left value into the right one.
    const float l = s[2 * i], r = s[2 * i + 1];
    const float ol = ll * l + rl * r, orr = lr * l + rr * r;
    if (Add) {
      d[2 * i] += ol;
      d[2 * i + 1] += orr;
    } else {
      d[2 * i] = ol;
      d[2 * i + 1] = orr;
    }
    // Ramp and Add are template constants, so each instance has a fixed path through the loop.
    if (Ramp) {
      ll += m.StepLL;
      rr += m.StepRR;
      rl += m.StepRL;
      lr += m.StepLR;
    }
  }
}

template <bool Add>
int32_t MatrixP(const float* s, float* d, int32_t n, const TStereoMatrix& m) {
  const float ll = m.LL, rr = m.RR;
  // Tested before the gains: a fade-in may start with all gains at zero, and the shortcuts below
  // would drop it.
  if (Ramped(m)) {
    MatrixFrames<Add, true>(s, d, n, m);
    return 1;
  }
  // Without cross gains each output depends on its own channel only, so the cheaper diagonal loops
  // below suffice.
  if (m.RL != 0 || m.LR != 0) {
    MatrixFrames<Add, false>(s, d, n, m);
    return 0;
  }
  if (Add) {
    // Adding with both gains at zero would change nothing audible, so the destination is not
    // touched at all.
    if (ll != 0 || rr != 0) AddStereoP(s, d, n, ll, rr);
  } else if (!(ll == 1 && rr == 1 && s == d)) {
    for (int32_t i = 0; i < n; ++i) {
      d[2 * i] = s[2 * i] * ll;
      d[2 * i + 1] = s[2 * i + 1] * rr;
    }
  }
  return 0;
}

void ClipStereoP(float* b, int32_t n, uint32_t limit) {
  for (int32_t i = 0; i < 2 * n; ++i) b[i] = Clip(b[i], limit);
}

void DoubleRateStereoP(const double* s, double* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const double l = s[2 * i], r = s[2 * i + 1];
    d[4 * i] = l;
    d[4 * i + 1] = r;
    d[4 * i + 2] = l;
    d[4 * i + 3] = r;
  }
}

void HalveRateStereoP(const double* s, double* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const double l = (s[4 * i] + s[4 * i + 2]) * 0.5, r = (s[4 * i + 1] + s[4 * i + 3]) * 0.5;
    d[2 * i] = l;
    d[2 * i + 1] = r;
  }
}

// ---- Vector forms of the ramps, which the compiler cannot vectorise from the plain loops
// (each gain depends on the previous frame's). Four lanes of gains advance by four steps at
// once; each step loads its inputs before it stores, so src == dst is fine. Non-ramped loops
// need no form of their own: the compiler vectorises the plain ones.
#if defined(__SSE__)

// Gains of frames 0..3 in lanes (g, g + s, g + 2s, g + 3s), accumulated as the plain form does.
inline __m128 FourGains(float g, float s) {
  // _mm_load_ps needs a 16-byte aligned address; without alignas the load may fault.
  alignas(16) float v[4];
  for (float& x : v) {
    x = g;
    g += s;
  }
  return _mm_load_ps(v);
}

// Lanes (l, r, l + sl, r + sr) and (l + 2 sl, r + 2 sr, l + 3 sl, r + 3 sr).
inline void StereoGains(float l, float r, float sl, float sr, __m128& g01, __m128& g23) {
  // Aligned for the two _mm_load_ps calls below. With l = 0, r = 1, sl = 0.1 and sr = -0.1 the
  // array holds 0, 1, 0.1, 0.9, 0.2, 0.8, 0.3, 0.7; the first half becomes g01, the second g23.
  alignas(16) float v[8];
  for (int k = 0; k < 4; ++k) {
    v[2 * k] = l;
    v[2 * k + 1] = r;
    l += sl;
    r += sr;
  }
  g01 = _mm_load_ps(v);
  g23 = _mm_load_ps(v + 4);
}

// Lane0 and Lane1 read back the gains of the next unprocessed frame, from which the plain loop
// continues.
inline float Lane0(__m128 v) { return _mm_cvtss_f32(v); }
inline float Lane1(__m128 v) { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1))); }

// Takes four frames a round in two registers. For n = 10 two rounds cover frames 0..7 and the
// plain form adds the last two; for n below 4 it does all the work.
void AddStereoV(const float* s, float* d, int32_t n, float gl, float gr) {
  const __m128 g = _mm_setr_ps(gl, gr, gl, gr);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 a = _mm_loadu_ps(s + 2 * i), b = _mm_loadu_ps(s + 2 * i + 4);
    _mm_storeu_ps(d + 2 * i, _mm_add_ps(_mm_loadu_ps(d + 2 * i), _mm_mul_ps(a, g)));
    _mm_storeu_ps(d + 2 * i + 4, _mm_add_ps(_mm_loadu_ps(d + 2 * i + 4), _mm_mul_ps(b, g)));
  }
  AddStereoP(s + 2 * i, d + 2 * i, n - i, gl, gr);
}

// Four frames a step with AVX; the same products and sums as AddStereoV.
__attribute__((target("avx2,fma"))) void AddStereoAVX(const float* s, float* d, int32_t n, float gl, float gr) {
  const __m256 g = _mm256_setr_ps(gl, gr, gl, gr, gl, gr, gl, gr);
  int32_t i = 0;
  // Unaligned loads and stores, so the buffers need no more than float alignment. The function may
  // only be reached on a processor with AVX2 and FMA, since the compiler is free to use both
  // anywhere in it.
  for (; i + 4 <= n; i += 4)
    _mm256_storeu_ps(d + 2 * i, _mm256_add_ps(_mm256_loadu_ps(d + 2 * i), _mm256_mul_ps(_mm256_loadu_ps(s + 2 * i), g)));
  AddStereoP(s + 2 * i, d + 2 * i, n - i, gl, gr);
}

void AddStereoRampV(const float* s, float* d, int32_t n, float gl, float gr, float sl, float sr) {
  int32_t i = 0;
  // Below four frames the gain registers are not worth setting up; gl and gr then reach the plain
  // loop unchanged.
  if (n >= 4) {
    __m128 g01, g23;
    StereoGains(gl, gr, sl, sr, g01, g23);
    // Each lane serves every fourth frame: the lanes of frames 0..3 serve 4..7 in the next round,
    // hence four steps at once.
    const __m128 step = _mm_setr_ps(4 * sl, 4 * sr, 4 * sl, 4 * sr);
    for (; i + 4 <= n; i += 4) {
      const __m128 a = _mm_loadu_ps(s + 2 * i), b = _mm_loadu_ps(s + 2 * i + 4);
      const __m128 x = _mm_loadu_ps(d + 2 * i), y = _mm_loadu_ps(d + 2 * i + 4);
      _mm_storeu_ps(d + 2 * i, _mm_add_ps(x, _mm_mul_ps(a, g01)));
      _mm_storeu_ps(d + 2 * i + 4, _mm_add_ps(y, _mm_mul_ps(b, g23)));
      g01 = _mm_add_ps(g01, step);
      g23 = _mm_add_ps(g23, step);
    }
    // After the last round the registers have already moved on, so the first two lanes of g01 hold
    // the gains of frame i. For n = 10 that is frame 8, where the tail starts.
    gl = Lane0(g01);
    gr = Lane1(g01);
  }
  AddStereoRampP(s + 2 * i, d + 2 * i, n - i, gl, gr, sl, sr);
}

void ScaleMonoRampV(const float* s, float* d, int32_t n, float g, float st) {
  int32_t i = 0;
  if (n >= 8) {
    // g0 covers values 0..3 of a round and g1 values 4..7, so g1 starts four steps later and both
    // advance by eight.
    __m128 g0 = FourGains(g, st), g1 = FourGains(g + 4 * st, st);
    const __m128 step = _mm_set1_ps(8 * st);
    for (; i + 8 <= n; i += 8) {
      const __m128 a = _mm_loadu_ps(s + i), b = _mm_loadu_ps(s + i + 4);
      _mm_storeu_ps(d + i, _mm_mul_ps(a, g0));
      _mm_storeu_ps(d + i + 4, _mm_mul_ps(b, g1));
      g0 = _mm_add_ps(g0, step);
      g1 = _mm_add_ps(g1, step);
    }
    g = Lane0(g0);
  }
  ScaleMonoRampP(s + i, d + i, n - i, g, st);
}

void ScaleStereoRampV(const float* s, float* d, int32_t n, float g, float st) {
  int32_t i = 0;
  if (n >= 4) {
    __m128 g01, g23;
    // The same gain and step go to both channels, so lanes 0 and 1 stay equal and Lane0 alone is
    // enough for the tail.
    StereoGains(g, g, st, st, g01, g23);
    const __m128 step = _mm_set1_ps(4 * st);
    for (; i + 4 <= n; i += 4) {
      const __m128 a = _mm_loadu_ps(s + 2 * i), b = _mm_loadu_ps(s + 2 * i + 4);
      _mm_storeu_ps(d + 2 * i, _mm_mul_ps(a, g01));
      _mm_storeu_ps(d + 2 * i + 4, _mm_mul_ps(b, g23));
      g01 = _mm_add_ps(g01, step);
      g23 = _mm_add_ps(g23, step);
    }
    g = Lane0(g01);
  }
  ScaleStereoRampP(s + 2 * i, d + 2 * i, n - i, g, st);
}

// Two frames (L0, R0, L1, R1) a register: out = a x (L0, L0, L1, L1) + b x (R0, R0, R1, R1)
// with a = (LL, LR, LL', LR') and b = (RL, RR, RL', RR').
template <bool Add>
int32_t MatrixV(const float* s, float* d, int32_t n, const TStereoMatrix& m) {
  // Only ramps with at least one full group take the vector path; MatrixP handles the others,
  // including its shortcuts for constant gains.
  if (!Ramped(m) || n < 4) return MatrixP<Add>(s, d, n, m);
  __m128 a01, a23, b01, b23;
  // Gains are grouped by input channel: the a registers multiply the left input, the b registers
  // the right. Swapping LR and RL here would exchange the cross gains.
  StereoGains(m.LL, m.LR, m.StepLL, m.StepLR, a01, a23);
  StereoGains(m.RL, m.RR, m.StepRL, m.StepRR, b01, b23);
  const __m128 da = _mm_setr_ps(4 * m.StepLL, 4 * m.StepLR, 4 * m.StepLL, 4 * m.StepLR);
  const __m128 db = _mm_setr_ps(4 * m.StepRL, 4 * m.StepRR, 4 * m.StepRL, 4 * m.StepRR);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 x = _mm_loadu_ps(s + 2 * i), y = _mm_loadu_ps(s + 2 * i + 4);
    // With L0 = 1, R0 = 2, LL = 1, LR = 0.5, RL = 0.25 and RR = 1, lane 0 is 1 x 1 + 0.25 x 2 =
    // 1.5 (left output) and lane 1 is 0.5 x 1 + 1 x 2 = 2.5 (right output).
    __m128 o01 = _mm_add_ps(_mm_mul_ps(a01, _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 2, 0, 0))),
                            _mm_mul_ps(b01, _mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 3, 1, 1))));
    __m128 o23 = _mm_add_ps(_mm_mul_ps(a23, _mm_shuffle_ps(y, y, _MM_SHUFFLE(2, 2, 0, 0))),
                            _mm_mul_ps(b23, _mm_shuffle_ps(y, y, _MM_SHUFFLE(3, 3, 1, 1))));
    if (Add) {
      o01 = _mm_add_ps(o01, _mm_loadu_ps(d + 2 * i));
      o23 = _mm_add_ps(o23, _mm_loadu_ps(d + 2 * i + 4));
    }
    _mm_storeu_ps(d + 2 * i, o01);
    _mm_storeu_ps(d + 2 * i + 4, o23);
    a01 = _mm_add_ps(a01, da);
    a23 = _mm_add_ps(a23, da);
    b01 = _mm_add_ps(b01, db);
    b23 = _mm_add_ps(b23, db);
  }
  // The copy keeps the steps, so MatrixP sees a ramp again and goes on from the gains reached
  // here. The caller's matrix stays as it was.
  TStereoMatrix rest = m;
  rest.LL = Lane0(a01);
  rest.LR = Lane1(a01);
  rest.RL = Lane0(b01);
  rest.RR = Lane1(b01);
  MatrixP<Add>(s + 2 * i, d + 2 * i, n - i, rest);
  return 1;
}

#endif  // __SSE__

}  // namespace

// Starts with the plain forms, which need no processor features; InitMixRoutines replaces them
// later.
TMixRoutines MixRoutines = MixRoutinesFor(0);

TMixRoutines MixRoutinesFor(uint32_t features) {
  // The pointers have no default values, so the plain block below must set every member. A new
  // table entry needs a plain form here, even if a vector form exists.
  TMixRoutines r;
  r.AddStereo = AddStereoP;
  r.AddStereoRamp = AddStereoRampP;
  r.AddMonoToStereo = AddMonoToStereoP;
  r.AddMonoToStereoRamp = AddMonoToStereoRampP;
  r.AddMono = AddMonoP;
  r.ScaleMono = ScaleMonoP;
  r.ScaleMonoRamp = ScaleMonoRampP;
  r.ScaleStereo = ScaleStereoP;
  r.ScaleStereoRamp = ScaleStereoRampP;
  r.MixToMonoScaled = MixToMonoScaledP;
  r.MixToMono = MixToMonoP;
  r.MatrixCopy = MatrixP<false>;
  r.MatrixAdd = MatrixP<true>;
  r.ClipStereo = ClipStereoP;
  r.DoubleRateStereo = DoubleRateStereoP;
  r.HalveRateStereo = HalveRateStereoP;
#if defined(__SSE__)
  // cfSSE is a bit number, not a mask, hence the shift.
  if (features & (1u << cfSSE)) {
    r.AddStereo = AddStereoV;
    r.AddStereoRamp = AddStereoRampV;
    r.ScaleMonoRamp = ScaleMonoRampV;
    r.ScaleStereoRamp = ScaleStereoRampV;
    r.MatrixCopy = MatrixV<false>;
    r.MatrixAdd = MatrixV<true>;
  }
  // Comes after the SSE choices, so it replaces AddStereoV when both apply.
  if (AVX2FMAUsable(features)) r.AddStereo = AddStereoAVX;
#endif
  return r;
}

// Overwrites the whole table without locking, so it has to run before other threads mix through
// it.
void InitMixRoutines() { MixRoutines = MixRoutinesFor(CPUFeatures); }

// ---- Direct routines.

void AddStereoRampMono(const float* s, float* d, int32_t n, float g, float step) {
  // Goes straight to the plain ramp, whatever the table holds.
  AddStereoRampP(s, d, n, g, g, step, step);
}

void AddMonoToStereoUnity(const float* s, float* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    d[2 * i] += s[i];
    d[2 * i + 1] += s[i];
  }
}

void ScaleStereoByCurve(const float* s, float* d, const float* gains, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    d[2 * i] = s[2 * i] * gains[i];
    d[2 * i + 1] = s[2 * i + 1] * gains[i];
  }
}

float* ZeroFrames(float* buffer, int32_t n) {
  // A stereo frame is two floats, 8 bytes. A negative count clears nothing and returns the
  // buffer's own address.
  if (n > 0) std::memset(buffer, 0, size_t(n) * 8);
  return buffer + 2 * std::max(n, 0);
}

void StereoToInt16(const float* s, int16_t* d, int32_t n, float scale) { MonoToInt16(s, d, 2 * n, scale); }

void MonoToInt16(const float* s, int16_t* d, int32_t n, float scale) {
  for (int32_t i = 0; i < n; ++i) d[i] = ToInt16(s[i] * scale);
}

void Int16ToMono(const int16_t* s, float* d, int32_t n, float scale) {
  for (int32_t i = 0; i < n; ++i) d[i] = s[i] * scale;
}

void MonoToStereoInPlace(float* b, int32_t n) {
  // Runs backwards because frame i lands on 2i and 2i + 1, at or beyond its source i. For n = 3
  // the writes go to 4 and 5, then 2 and 3, then 0 and 1; running forwards, frame 0 would
  // overwrite value 1 before it was read.
  for (int32_t i = n - 1; i >= 0; --i) {
    const float v = b[i];
    b[2 * i] = v;
    b[2 * i + 1] = v;
  }
}

void Int16StereoToSplit(const int16_t* s, const TSplitStereo& split, int32_t n, float scale) {
  for (int32_t i = 0; i < n; ++i) {
    split.Left[i] = s[2 * i] * scale;
    split.Right[i] = s[2 * i + 1] * scale;
  }
}

// Uses the two pointers separately, so the halves need not come from one block.
void DeinterleaveStereo(const float* s, const TSplitStereo& split, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    split.Left[i] = s[2 * i];
    split.Right[i] = s[2 * i + 1];
  }
}

void InterleaveStereo(float* d, const TSplitStereo& split, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    d[2 * i] = split.Left[i];
    d[2 * i + 1] = split.Right[i];
  }
}

void AllocSplitStereo(TSplitStereo& split, int32_t n) {
  const size_t frames = size_t(std::max(n, 0));
  // Asks for at least one float, so that a null result means failure and not an empty request.
  float* block = static_cast<float*>(std::calloc(frames ? frames * 2 : 1, sizeof(float)));
  if (!block) throw std::bad_alloc();
  // Overwrites the pointers without freeing what they held, so an earlier block must be released
  // first. For n = 4 the block has 8 floats and Right is Left + 4; for n = 0 both are equal.
  split.Left = block;
  split.Right = block + frames;
}

void FreeSplitStereo(TSplitStereo& split) {
  // Left is the start of the shared block; Right points into it and must not be freed on its own.
  // Clearing both makes a second call harmless, as free ignores null.
  std::free(split.Left);
  split.Left = split.Right = nullptr;
}

// Magnitudes compared as bit patterns: for non-negative floats the integer order is the same.
void StereoPeak(const float* s, int32_t n, float& left, float& right) {
  // Starting from zero bits gives 0.0 for an empty block. A NaN outranks even infinity in this
  // order, so it shows up as the peak.
  uint32_t l = 0, r = 0;
  for (int32_t i = 0; i < n; ++i) {
    l = std::max(l, Bits(s[2 * i]) & 0x7FFFFFFFu);
    r = std::max(r, Bits(s[2 * i + 1]) & 0x7FFFFFFFu);
  }
  left = FromBits(l);
  right = FromBits(r);
}

void MonoPeak(const float* s, int32_t n, float& peak) {
  uint32_t p = 0;
  for (int32_t i = 0; i < n; ++i) p = std::max(p, Bits(s[i]) & 0x7FFFFFFFu);
  peak = FromBits(p);
}

void StereoPeakPerFrame(const float* s, float* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) d[i] = std::max(std::fabs(s[2 * i]), std::fabs(s[2 * i + 1]));
}

void MinInto(const float* s, float* d, int32_t n) {
  // A NaN in s fails the comparison and leaves d[i] as it was; MaxInto behaves likewise.
  for (int32_t i = 0; i < n; ++i) d[i] = s[i] < d[i] ? s[i] : d[i];
}

void MaxInto(const float* s, float* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) d[i] = s[i] > d[i] ? s[i] : d[i];
}

// A negative argument has its top bit set and would win over any positive one, so both must be
// non-negative.
float MaxOfPositive(float a, float b) { return Bits(a) > Bits(b) ? a : b; }

int32_t AllBelow(const float* b, int32_t n, uint32_t limit) {
  // One maximum over the whole block, without an early exit. An empty block counts as below the
  // limit.
  uint32_t worst = 0;
  for (int32_t i = 0; i < n; ++i) worst = std::max(worst, Bits(b[i]) & 0x7FFFFFFFu);
  return worst <= limit ? 1 : 0;
}

int32_t ClipStereoFlags(float* b, int32_t n, uint32_t limit) {
  uint32_t flags = 0;
  for (int32_t i = 0; i < n; ++i) {
    // The flags come from the magnitudes before clipping; afterwards no sample would exceed the
    // limit. They add up over the block, so 3 means both channels were limited, not necessarily in
    // the same frame.
    const uint32_t l = Bits(b[2 * i]) & 0x7FFFFFFFu, r = Bits(b[2 * i + 1]) & 0x7FFFFFFFu;
    flags |= (l > limit ? 1u : 0u) | (r > limit ? 2u : 0u);
    b[2 * i] = Clip(b[2 * i], limit);
    b[2 * i + 1] = Clip(b[2 * i + 1], limit);
  }
  return int32_t(flags);
}

void ClipMono(float* b, int32_t n, uint32_t limit) {
  for (int32_t i = 0; i < n; ++i) b[i] = Clip(b[i], limit);
}

// A value exactly at the threshold becomes 0 here, while the two block routines below keep it.
float KillDenormal(float x) { return std::fabs(x) <= DenormalThreshold ? 0.0f : x; }

void FlushDenormalsSingles(float* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    // The mask drops the sign, so small negative values are flushed too and -0.0 becomes +0.0.
    // NaNs and infinities have larger bits and stay.
    if ((Bits(b[i]) & 0x7FFFFFFFu) < kDenormalBits) b[i] = 0;
  }
}

void FlushDenormalsDoubles(double* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    // Uses the float threshold, far above the range where doubles become denormal, so both block
    // routines cut at the same level.
    if (std::fabs(b[i]) < double(DenormalThreshold)) b[i] = 0;
  }
}

uint32_t FloatBits(float x) { return Bits(x); }

}  // namespace kw
