#include "audio/MixRoutines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/SysTools.h"

namespace kw {

namespace {

// 2^-24, the engine's silence level below which values count as denormal.
constexpr float kDenormal = 5.9604644775390625e-8f;
constexpr uint32_t kDenormalBits = 0x33800000u;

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
inline float Clip(float x, uint32_t limit) {
  const uint32_t b = Bits(x);
  return (b & 0x7FFFFFFFu) > limit ? FromBits((b & 0x80000000u) | limit) : x;
}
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

void ScaleStereoP(const float* s, float* d, int32_t n, float g) { ScaleMonoP(s, d, 2 * n, g); }

void ScaleStereoRampP(const float* s, float* d, int32_t n, float g, float step) {
  for (int32_t i = 0; i < n; ++i) {
    d[2 * i] = s[2 * i] * g;
    d[2 * i + 1] = s[2 * i + 1] * g;
    g += step;
  }
}

void MixToMonoScaledP(const float* s, float* d, int32_t n, float g) {
  for (int32_t i = 0; i < n; ++i) d[i] = g * (s[2 * i] + s[2 * i + 1]);
}

void MixToMonoP(const float* s, float* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) d[i] = s[2 * i] + s[2 * i + 1];
}

bool Ramped(const TStereoMatrix& m) {
  // Bit patterns, so that a step of -0.0 counts as a ramp too.
  return (Bits(m.StepLL) | Bits(m.StepRR) | Bits(m.StepRL) | Bits(m.StepLR)) != 0;
}

template <bool Add>
int32_t MatrixP(const float* s, float* d, int32_t n, const TStereoMatrix& m) {
  float ll = m.LL, rr = m.RR, rl = m.RL, lr = m.LR;
  if (Ramped(m)) {
    for (int32_t i = 0; i < n; ++i) {
      const float l = s[2 * i], r = s[2 * i + 1];
      const float ol = ll * l + rl * r, orr = lr * l + rr * r;
      if (Add) {
        d[2 * i] += ol;
        d[2 * i + 1] += orr;
      } else {
        d[2 * i] = ol;
        d[2 * i + 1] = orr;
      }
      ll += m.StepLL;
      rr += m.StepRR;
      rl += m.StepRL;
      lr += m.StepLR;
    }
    return 1;
  }
  if (rl != 0 || lr != 0) {
    for (int32_t i = 0; i < n; ++i) {
      const float l = s[2 * i], r = s[2 * i + 1];
      const float ol = ll * l + rl * r, orr = lr * l + rr * r;
      if (Add) {
        d[2 * i] += ol;
        d[2 * i + 1] += orr;
      } else {
        d[2 * i] = ol;
        d[2 * i + 1] = orr;
      }
    }
    return 0;
  }
  if (Add) {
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

// ---- Vector forms: eight floats (four stereo frames) a step. Each step loads its inputs into
// a local block before it stores, so in-place use needs no overlap checks, and the compiler
// maps the fixed-size loops onto vector registers. Ramps keep one gain per lane and advance
// every lane by four steps at once.

constexpr int kLanes = 8;

void AddStereoRampV(const float* s, float* d, int32_t n, float gl, float gr, float sl, float sr) {
  int32_t i = 0;
  if (n >= 4) {
    float g[kLanes], step[kLanes];
    for (int k = 0; k < 4; ++k) {
      g[2 * k] = gl;
      g[2 * k + 1] = gr;
      step[2 * k] = 4 * sl;
      step[2 * k + 1] = 4 * sr;
      gl += sl;
      gr += sr;
    }
    for (; i + 4 <= n; i += 4) {
      float in[kLanes], out[kLanes];
      std::memcpy(in, s + 2 * i, sizeof in);
      std::memcpy(out, d + 2 * i, sizeof out);
      for (int k = 0; k < kLanes; ++k) {
        out[k] += in[k] * g[k];
        g[k] += step[k];
      }
      std::memcpy(d + 2 * i, out, sizeof out);
    }
    gl = g[0];
    gr = g[1];
  }
  AddStereoRampP(s + 2 * i, d + 2 * i, n - i, gl, gr, sl, sr);
}

void ScaleMonoRampV(const float* s, float* d, int32_t n, float g0, float st) {
  int32_t i = 0;
  if (n >= kLanes) {
    float g[kLanes], step[kLanes];
    for (int k = 0; k < kLanes; ++k) {
      g[k] = g0;
      step[k] = kLanes * st;
      g0 += st;
    }
    for (; i + kLanes <= n; i += kLanes) {
      float in[kLanes];
      std::memcpy(in, s + i, sizeof in);
      for (int k = 0; k < kLanes; ++k) {
        in[k] *= g[k];
        g[k] += step[k];
      }
      std::memcpy(d + i, in, sizeof in);
    }
    g0 = g[0];
  }
  ScaleMonoRampP(s + i, d + i, n - i, g0, st);
}

void ScaleStereoRampV(const float* s, float* d, int32_t n, float g0, float st) {
  int32_t i = 0;
  if (n >= 4) {
    float g[kLanes], step[kLanes];
    for (int k = 0; k < 4; ++k) {
      g[2 * k] = g[2 * k + 1] = g0;
      step[2 * k] = step[2 * k + 1] = 4 * st;
      g0 += st;
    }
    for (; i + 4 <= n; i += 4) {
      float in[kLanes];
      std::memcpy(in, s + 2 * i, sizeof in);
      for (int k = 0; k < kLanes; ++k) {
        in[k] *= g[k];
        g[k] += step[k];
      }
      std::memcpy(d + 2 * i, in, sizeof in);
    }
    g0 = g[0];
  }
  ScaleStereoRampP(s + 2 * i, d + 2 * i, n - i, g0, st);
}

template <bool Add>
int32_t MatrixV(const float* s, float* d, int32_t n, const TStereoMatrix& m) {
  if (!Ramped(m) || n < 4) return MatrixP<Add>(s, d, n, m);
  // Lane 2k holds the left output's gains of frame k, lane 2k + 1 the right output's:
  // out[j] = a[j] x L + b[j] x R.
  float a[kLanes], b[kLanes], da[kLanes], db[kLanes];
  float ll = m.LL, rr = m.RR, rl = m.RL, lr = m.LR;
  for (int k = 0; k < 4; ++k) {
    a[2 * k] = ll;
    b[2 * k] = rl;
    a[2 * k + 1] = lr;
    b[2 * k + 1] = rr;
    da[2 * k] = 4 * m.StepLL;
    db[2 * k] = 4 * m.StepRL;
    da[2 * k + 1] = 4 * m.StepLR;
    db[2 * k + 1] = 4 * m.StepRR;
    ll += m.StepLL;
    rr += m.StepRR;
    rl += m.StepRL;
    lr += m.StepLR;
  }
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    float in[kLanes], left[kLanes], right[kLanes], out[kLanes];
    std::memcpy(in, s + 2 * i, sizeof in);
    for (int k = 0; k < kLanes; ++k) {
      left[k] = in[k & ~1];
      right[k] = in[k | 1];
    }
    if (Add) std::memcpy(out, d + 2 * i, sizeof out);
    for (int k = 0; k < kLanes; ++k) {
      const float v = a[k] * left[k] + b[k] * right[k];
      out[k] = Add ? out[k] + v : v;
      a[k] += da[k];
      b[k] += db[k];
    }
    std::memcpy(d + 2 * i, out, sizeof out);
  }
  TStereoMatrix rest = m;
  rest.LL = a[0];
  rest.RL = b[0];
  rest.LR = a[1];
  rest.RR = b[1];
  MatrixP<Add>(s + 2 * i, d + 2 * i, n - i, rest);
  return 1;
}

}  // namespace

TMixRoutines MixRoutines = MixRoutinesFor(0);

TMixRoutines MixRoutinesFor(uint32_t features) {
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
  if (features & (1u << cfSSE)) {
    r.AddStereoRamp = AddStereoRampV;
    r.ScaleMonoRamp = ScaleMonoRampV;
    r.ScaleStereoRamp = ScaleStereoRampV;
    r.MatrixCopy = MatrixV<false>;
    r.MatrixAdd = MatrixV<true>;
  }
  return r;
}

void InitMixRoutines() { MixRoutines = MixRoutinesFor(CPUFeatures); }

// ---- Direct routines.

void AddStereoRampMono(const float* s, float* d, int32_t n, float g, float step) {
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
  float* block = static_cast<float*>(std::calloc(frames ? frames * 2 : 1, sizeof(float)));
  if (!block) throw std::bad_alloc();
  split.Left = block;
  split.Right = block + frames;
}

void FreeSplitStereo(TSplitStereo& split) {
  std::free(split.Left);
  split.Left = split.Right = nullptr;
}

// Magnitudes compared as bit patterns: for non-negative floats the integer order is the same.
void StereoPeak(const float* s, int32_t n, float& left, float& right) {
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
  for (int32_t i = 0; i < n; ++i) d[i] = s[i] < d[i] ? s[i] : d[i];
}

void MaxInto(const float* s, float* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) d[i] = s[i] > d[i] ? s[i] : d[i];
}

float MaxOfPositive(float a, float b) { return Bits(a) > Bits(b) ? a : b; }

int32_t AllBelow(const float* b, int32_t n, uint32_t limit) {
  uint32_t worst = 0;
  for (int32_t i = 0; i < n; ++i) worst = std::max(worst, Bits(b[i]) & 0x7FFFFFFFu);
  return worst <= limit ? 1 : 0;
}

int32_t ClipStereoFlags(float* b, int32_t n, uint32_t limit) {
  uint32_t flags = 0;
  for (int32_t i = 0; i < n; ++i) {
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

float KillDenormal(float x) { return std::fabs(x) <= kDenormal ? 0.0f : x; }

void FlushDenormalsSingles(float* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    if ((Bits(b[i]) & 0x7FFFFFFFu) < kDenormalBits) b[i] = 0;
  }
}

void FlushDenormalsDoubles(double* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    if (std::fabs(b[i]) < double(kDenormal)) b[i] = 0;
  }
}

uint32_t FloatBits(float x) { return Bits(x); }

}  // namespace kw
