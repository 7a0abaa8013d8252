/*
 * Turns oscillator phases into bass samples by reading shared tables. Waves and distortion curves
 * are built once, while pitch steps and filter coefficients follow the mixing rate, so Render
 * checks that rate before it reads them. Each block clamps the parameters and derives constants.
 * Each frame then runs LFO, oscillator 1, oscillator 2, mix, filter and envelope in that order,
 * and distortion goes over the finished block. Phases, envelope, filter history and the cutoff
 * ramp stay in the object, so consecutive blocks join up.
 */
#include "engine/Vorn7.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "audio/SoundProcs.h"

namespace kw {

namespace {

// 16384 is 2^14, so the top 14 bits of a 32-bit phase, taken with >> 18, index a table directly.
// Another size would need every one of those shifts changed.
constexpr int32_t kTableSize = kSingleCycleFrames;
constexpr int32_t kPitchEntries = 12000;
constexpr int32_t kCurveLen = 8192;

struct TVorn7Tables {
  int32_t Rate = 0;
  float RateFactor = 1;
  uint32_t Pitch[kPitchEntries];
  float Sin[256], Cos[256];
  int16_t Curves[2][10][kCurveLen + 2];  // one guard entry before and after
  float Waves[5][kTableSize];            // sine, triangle, square, saw, default
};
TVorn7Tables gT;
bool gWavesBuilt = false;
bool gCurvesBuilt = false;

void BuildWaves() {
  for (int32_t i = 0; i < kTableSize; ++i) {
    const double p = static_cast<double>(i) / kTableSize;
    gT.Waves[0][i] = static_cast<float>(std::sin(2 * M_PI * p));
    gT.Waves[1][i] = static_cast<float>(p < 0.25 ? 4 * p : p < 0.75 ? 2 - 4 * p : 4 * p - 4);
    gT.Waves[2][i] = p < 0.5 ? 1.0f : -1.0f;
    gT.Waves[3][i] = static_cast<float>(1 - 2 * p);
    gT.Waves[4][i] = static_cast<float>(0.5 * std::sin(2 * M_PI * p) + 0.5 * (1 - 2 * p));
  }
  gWavesBuilt = true;
}

void BuildCurves() {
  for (int type = 0; type < 2; ++type)
    for (int t = 1; t <= 10; ++t) {
      int16_t* c = gT.Curves[type][t - 1] + 1;
      const int d = 10 - t;
      for (int j = 0; j < kCurveLen; ++j) {
        const double x = j / 8191.0;
        // Level in dB. Zero input gets a finite floor instead of log10(0), low enough that both
        // families round it to 0.
        double L = x > 0 ? 20 * std::log10(x) : (type == 0 ? -10000.0 : -1000.0);
        double v;
        if (type == 0) {
          // Above -25 dB the slope drops to (d + 1) / 10, and the next lines add F dB of make-up
          // gain. Curve 1 (d = 9) has slope 1 and F = 0, so it is linear. Curve 10 (d = 0) takes a
          // 0 dB input to -22.5, then adds 14.4, giving -8.1 dB.
          if (L >= -25) L = (L + 25) * (d + 1) * 0.1 - 25;
          const double F = (9 - d) * 1.6;
          v = std::pow(10.0, (L <= -F ? L + F : L) / 20) * 32767;
        } else {
          // The second family bends the dB scale itself: at d = 0 an input of -20 dB becomes about
          // -11 dB, while full scale stays at 32767.
          v = std::pow(10.0, -std::pow(-L, 0.8 + 0.02 * d) / 20) * 32767;
        }
        c[j] = static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
      }
      c[-1] = c[0];
      // Interpolation at position 8191 also reads entry 8192, so the last value is repeated there.
      c[kCurveLen] = c[kCurveLen - 1];
    }
  gCurvesBuilt = true;
}

// dry x s + wet x T(s x drive) / 32768 in place, T read at |s x drive| x 8191 (at most 8191)
// and negated for negative s: the nearest entry, or interpolated between neighbours.
void ShapeSamples(const int16_t* T, float* out, int32_t n, float dry, float wet, float drive, bool interpolate) {
  for (int32_t i = 0; i < n; ++i) {
    const float s = out[i];
    const float pos = std::min(std::fabs(s * drive) * 8191, 8191.0f);
    float c;
    if (interpolate) {
      const int32_t j = static_cast<int32_t>(pos);
      const float fr = pos - j;
      c = T[j] + (T[j + 1] - T[j]) * fr;
    } else {
      c = T[static_cast<int32_t>(std::lround(pos))];
    }
    out[i] = dry * s + wet * std::copysign(c, s) / 32768;
  }
}

// Parameter ranges: each block reads the parameters through these, so a project value out
// of range never reaches past a table.
constexpr int32_t kLow[TVorn7::kParams] = {-12, -12, -256, -256, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Several limits double as array bounds: shapes, curve family and threshold index tables in
// Render. Equal low and high limits pin a parameter to 0.
constexpr int32_t kHigh[TVorn7::kParams] = {24, 24, 256, 256, 511, 511, 1, 1, 4, 4, 4, 256, 1, 128, 10, 128, 128, 256,
                                            256, 100, 3, 2, 0, 0, 0, 0, 256, 256, 100, 100, 100, 100, 100, 256, 0};
constexpr int32_t kDefaults[TVorn7::kParams] = {-12, 0, -8, 0, 0, 0, 0, 0, 0, 3, 1, 256, 0, 0, 10, 0, 0, 156,
                                                0, 0, 2, 0, 0, 0, 0, 0, 256, 0, 15, 25, 32, 73, 50, 0, 0};

uint32_t PitchAt(int32_t i) { return gT.Pitch[std::clamp(i, 0, kPitchEntries - 1)]; }

// f + ((f shr 8) * fine) sar 5, in wrapping 32-bit arithmetic.
uint32_t FineTune(uint32_t f, int32_t fine) {
  // The unsigned product wraps without undefined behaviour for a negative fine value, and the
  // signed conversion lets the shift keep its sign. With f = 25600 and fine = -8: 100 x -8 = -800,
  // shifted to -25, giving 25575.
  const int32_t t = static_cast<int32_t>((f >> 8) * static_cast<uint32_t>(fine));
  return f + static_cast<uint32_t>(t >> 5);
}

// The mean of the table at the new phase and every 2^22 step back until the old phase.
float AliasFreeRead(const float* table, uint32_t phase, uint32_t prev) {
  // Unsigned subtraction gives the right distance even when the phase wrapped. A span of 2^24
  // averages 4 reads, 16 entries apart. The limit of 1024 ends the loop before back wraps to 0 and
  // starts over.
  const uint32_t span = phase - prev;
  float sum = table[phase >> 18];
  int32_t n = 1;
  for (uint32_t back = 1u << 22; back < span && n < 1024; back += 1u << 22, ++n) sum += table[(phase - back) >> 18];
  return sum / static_cast<float>(n);
}

struct TBiquad {
  float b0, b1, b2, a1, a2, inv;
  // The history belongs to the caller (x1, x2, y1, y2), so coefficients can change every frame
  // without losing it. Older values must be shifted before the new ones are stored.
  float Run(float x, float* m) const {
    const float y = (b0 * x + b1 * m[0] + b2 * m[1] - a1 * m[2] - a2 * m[3]) * inv;
    m[1] = m[0];
    m[0] = x;
    m[3] = m[2];
    m[2] = y;
    return y;
  }
};

// Sin and Cos are stored at a quarter of their value, so 0.25 stands for 1 here and inv cancels
// the scale. Type 3 is a band-pass that ignores B, type 2 a high-pass, and the others a low-pass.
TBiquad FilterAt(int32_t type, int32_t index, float B) {
  const float s = gT.Sin[index], c = gT.Cos[index];
  const float a = s * B;
  TBiquad f{};
  if (type == 3) {
    const float k = s * 0.5f;
    f = {k, 0, -k, -2 * c, 0.25f - k, 1 / (0.25f + k)};
  } else if (type == 2) {
    f = {(0.25f + c) * 0.5f, -(0.25f + c), (0.25f + c) * 0.5f, -2 * c, 0.25f - a, 1 / (0.25f + a)};
  } else {
    f = {(0.25f - c) * 0.5f, 0.25f - c, (0.25f - c) * 0.5f, -2 * c, 0.25f - a, 1 / (0.25f + a)};
  }
  return f;
}

// B is the damping: a larger q gives less resonance. q must stay at or below 8 so that the divisor
// stays positive.
float ResonanceB(int32_t type, float q) {
  return type == 1 ? 1 / (9.033203125f - q) : 1 / (8.544921875f - q);
}

}  // namespace

void ShapeWithVorn7Curve(int32_t bank, int32_t curve, float* buffer, int32_t count, float dry, float wet,
                         float drive, bool interpolate) {
  if (!buffer || count <= 0) return;
  if (!gCurvesBuilt) BuildCurves();
  ShapeSamples(gT.Curves[std::clamp(bank, 0, 1)][std::clamp(curve, 0, 9)] + 1, buffer, count, dry, wet, drive,
               interpolate);
}

void InitVorn7Tables(int32_t rate) {
  if (rate < 1) return;
  // Waves and curves do not depend on the rate, so they are built before the early return and
  // survive rate changes.
  if (!gWavesBuilt) {
    BuildWaves();
    if (!gCurvesBuilt) BuildCurves();
  }
  if (gT.Rate == rate) return;
  gT.Rate = rate;
  gT.RateFactor = 44100.0f / static_cast<float>(rate);
  // A full cycle is 2^32, so at 44100 Hz entry 0 is 1592507, and the step doubles every 1200
  // entries.
  for (int32_t i = 0; i < kPitchEntries; ++i)
    gT.Pitch[i] = static_cast<uint32_t>(std::llround(std::exp(i * std::log(2.0) / 1200) * 70229577922.72401595 / rate));
  for (int32_t i = 0; i < 256; ++i) {
    // The cap keeps the filter frequency 2000 Hz below half the rate, where the upper indexes
    // would otherwise pass it.
    const double f = std::min(40 * std::pow(1.05, i / 2.0 + 15), rate * 0.5 - 2000);
    const double w = 2 * M_PI * f / rate;
    gT.Sin[i] = static_cast<float>(std::sin(w) * 0.25);
    gT.Cos[i] = static_cast<float>(std::cos(w) * 0.25);
  }
}

uint32_t Vorn7PitchStep(int32_t index) { return PitchAt(index); }

uint32_t Vorn7LFOStep(int32_t speed) {
  const double rateFactor = 44100.0 / std::max(1, MixingRate);
  // Speed 50 is 1 Hz at any rate; 0 is about 0.03 Hz and 100 about 33 Hz.
  return static_cast<uint32_t>(std::llround(std::exp((speed - 50) * 0.07) * 97391.54866213151927 * rateFactor));
}

const float* Vorn7WaveTable(int32_t shape) {
  if (!gWavesBuilt) InitVorn7Tables(std::max(1, MixingRate));
  return gT.Waves[std::clamp(shape, 0, 4)];
}

TVorn7::TVorn7() {
  SetDefaults();
  Reset();
}

void TVorn7::SetDefaults() { std::memcpy(Values, kDefaults, sizeof(Values)); }

void TVorn7::Reset() {
  Phase1 = Phase2 = PrevPhase1 = PrevPhase2 = LFOPhase = 0;
  EnvLevel = 0;
  Stage = 4;
  SustainCount = 0;
  std::fill(Mem1, Mem1 + 4, 0.0f);
  std::fill(Mem2, Mem2 + 4, 0.0f);
  // A negative value means no ramp yet, so the next Render starts at its target instead of gliding
  // there.
  CutoffRamp = -1.0f;
  SampleCount = 0;
}

void TVorn7::NoteOn() {
  // A note during attack, decay or sustain leaves the envelope running. EnvLevel is not cleared,
  // so a restart during release climbs from the current level.
  if (Stage > 2) {
    Stage = 0;
    SustainCount = 0;
  }
  SampleCount = 0;
}

void TVorn7::Render(float* out, int32_t n) {
  if (n <= 0) return;
  if (gT.Rate != MixingRate) InitVorn7Tables(MixingRate);
  int32_t p[kParams];
  for (int32_t k = 0; k < kParams; ++k)
    p[k] = std::clamp(std::atomic_ref<int32_t>(Values[k]).load(std::memory_order_relaxed), kLow[k], kHigh[k]);
  const float rate = static_cast<float>(gT.Rate), rf = gT.RateFactor;
  // 1. Block constants.
  const int32_t c1 = p[pCoarse1] * 100, c2 = p[pCoarse2] * 100;
  // R, W1 and W2 add up to 0.5, so full-scale oscillators mix to at most 0.5. Full ring leaves
  // only the product; without ring, a mix of 256 leaves only oscillator 2.
  const float R = p[pRing] / 512.0f, D = 0.5f - R;
  const float W2 = p[pMix] * D / 256, W1 = D - W2;
  const float E = p[pFilterEnv] * 128.0f, FM = p[pFMAmount] / 256.0f;
  float G = p[pLFOAmount] / 256.0f;
  const float* lfo = gT.Waves[std::min(p[pLFOShape], 2)];
  const float* t1 = p[pShape1] < 4 ? gT.Waves[p[pShape1]] : Waveform ? Waveform : gT.Waves[4];
  const float* t2 = p[pShape2] < 4 ? gT.Waves[p[pShape2]] : Waveform ? Waveform : gT.Waves[4];
  const int32_t ftype = p[pFilterType];
  // 2. Cutoff ramp.
  const float target = std::max(0.0f, NoteModX * 16384);
  if (CutoffRamp < 0) CutoffRamp = target;
  float cutoff = CutoffRamp, step = 0;
  if (target != CutoffRamp) {
    step = (target - CutoffRamp) / n;
    // A full sweep of 16384 takes at least 1000 frames at 44100 Hz. A ramp cut short by this limit
    // goes on in the next block.
    const float limit = 16.384f * 44100 / rate;
    if (std::fabs(step) > limit) step = std::copysign(limit, step);
    CutoffRamp = cutoff + n * step;
    // Snaps a rounding residue to zero, since a slightly negative end would be taken for an unset
    // ramp.
    if (std::fabs(CutoffRamp) < 5.9604645e-8f) {
      CutoffRamp = 0;
      step = -cutoff / n;
    }
  }
  // 3. Resonance.
  const float Qb = std::clamp((1 - NoteModY) * 8, 0.0f, 8.0f);
  float B = ResonanceB(ftype, Qb);
  // 4. Pitch index folded into 1200..9599.
  int32_t u = static_cast<int32_t>(std::lround(std::clamp(NotePitch + 6000.0f, -1e6f, 1e6f)));
  while (u < 1200) u += 1200;
  while (u >= 9600) u -= 1200;
  // u lies in 1200..9599 and the coarse tune in -1200..2400, so the index covers exactly 0..11999.
  const uint32_t base1 = PitchAt(u + c1), base2 = PitchAt(u + c2);
  // 5. Pulse widths.
  uint32_t P1 = static_cast<uint32_t>(p[pWidth1]) << 23;
  // A nonzero width makes the phase wrap early: 256 gives 2^31, which plays only the first half of
  // the table. Zero keeps the full cycle.
  const uint32_t P2 = static_cast<uint32_t>(p[pWidth2]) << 23;
  const int32_t P1l = (p[pWidth1] % 512) << 15;
  // 6. Envelope.
  const float A = std::exp((-25.0f - p[pAttack]) * 0.1f) * 0.5f;
  // Raising the factor to the rate ratio keeps the decay equally long in seconds at any rate.
  const float Dk = std::pow(0.9997f + p[pDecay] * 0.0000029f, rf);
  // The setting counts tenths of a second, so 73 holds for 7.3 s; 100 sets a limit that the 32-bit
  // counter cannot reach.
  const int64_t S = p[pSustainTime] < 100 ? static_cast<int64_t>(rate * p[pSustainTime] / 10) : INT64_MAX;
  const float L = p[pSustainLevel] * 0.005f;
  const float Rk = static_cast<float>(
      std::pow(0.99999 - (std::pow(1001.0, 1 - p[pRelease] * 0.01) - 1) * 0.00000699, static_cast<double>(rf)));
  // 7. LFO.
  const uint32_t lfoStep = Vorn7LFOStep(p[pLFOSpeed]);
  const int32_t lfoTarget = p[pLFOTarget];
  // Scales the swing to its target's unit: up to 600 cents for pitch, Qb for resonance, and the
  // whole phase range for width. Target 2 keeps a plain factor for the cutoff.
  if (lfoTarget == 0) G *= 600;
  else if (lfoTarget == 1) G *= Qb;
  else if (lfoTarget == 3) G *= 16777216.0f;
  const bool sync = p[pSync] != 0;
  const bool aliasFree = Offline && AliasFree;
  // 8. Per sample.
  for (int32_t i = 0; i < n; ++i) {
    LFOPhase += lfoStep;
    const float V = lfo[LFOPhase >> 18];
    uint32_t f1 = base1, f2 = base2;
    if (lfoTarget == 0 && V != 0) {
      const int32_t swing = static_cast<int32_t>(std::lround(G * V));
      f1 = PitchAt(std::max(0, swing + u + c1));
      f2 = PitchAt(std::max(0, swing + u + c2));
    }
    f1 = FineTune(f1, p[pFine1]);
    f2 = FineTune(f2, p[pFine2]);
    if (lfoTarget == 3) {
      // P1l is shifted by 15 and the factor 256 adds 8, matching the shift of 23 used for the
      // block constant. The cap is the largest float below 2^32, which keeps the conversion
      // defined.
      const float w = (std::lround(G * V) + P1l) * 256.0f;
      P1 = w < 0 ? 0 : static_cast<uint32_t>(std::min(w, 4294967040.0f));
    }
    PrevPhase1 = Phase1;
    Phase1 += f1;
    if (P1 != 0 && Phase1 >= P1) Phase1 -= P1;
    const float o1 = aliasFree ? AliasFreeRead(t1, Phase1, PrevPhase1) : t1[Phase1 >> 18];
    PrevPhase2 = Phase2;
    uint32_t next = Phase2 + f2;
    // Oscillator 1 scales the step of oscillator 2, so it must be read first. Going through int64
    // lets a negative offset wrap correctly.
    if (FM != 0) next += static_cast<uint32_t>(static_cast<int64_t>(std::lround(static_cast<double>(f2) * FM * o1)));
    // Must precede the width cut, which would hide the overflow. The reset is heard from the next
    // frame, as o1 is already read.
    if (next < Phase2 && sync) Phase1 = 0;
    Phase2 = next;
    if (P2 != 0 && Phase2 >= P2) Phase2 -= P2;
    const float o2 = aliasFree ? AliasFreeRead(t2, Phase2, PrevPhase2) : t2[Phase2 >> 18];
    const float x = o1 * o2 * R + W1 * o1 + W2 * o2;
    if (lfoTarget == 1) B = ResonanceB(ftype, std::min(8.0f, G * V + Qb));
    const float K = (lfoTarget == 2 ? (G * V + 1) * cutoff : cutoff) + E * EnvLevel;
    // Full mod X gives 16384 >> 7 = 128, and a full envelope at its 0.5 peak adds another 128,
    // hence the clamp to 255.
    const int32_t I = std::clamp(static_cast<int32_t>(std::lround(K)) >> 7, 0, 255);
    cutoff += step;
    float y = x;
    if (ftype < 4) {
      const TBiquad f = FilterAt(ftype, I, B);
      y = f.Run(x, Mem1);
      if (ftype == 1) y = f.Run(y * 0.75f, Mem2);
    }
    // Tested after the oscillators and filter, so their state keeps moving while the voice is
    // silent.
    if (Stage == 4) {
      out[i] = 0;
      continue;
    }
    out[i] = y * EnvLevel;
    switch (Stage) {
      case 0:
        EnvLevel += A;
        if (EnvLevel >= 0.5f) EnvLevel = 0.5f, Stage = 1;
        break;
      case 1:
        EnvLevel *= Dk;
        // The level stays where decay crossed L, and sustain holds that value.
        if (!(EnvLevel > L)) Stage = 2;
        break;
      case 2:
        if (++SustainCount >= S) Stage = 3;
        break;
      default:
        if (EnvLevel >= 0.0001f) EnvLevel *= Rk;
        else EnvLevel = 0, Stage = 4;
        break;
    }
  }
  SampleCount += n;
  // 9. Distortion.
  if (p[pDistThreshold] != 0 && p[pDistAmount] != 0) {
    const float wet = p[pDistAmount] / 128.0f;
    ShapeSamples(gT.Curves[p[pDistType]][p[pDistThreshold] - 1] + 1, out, n, 1 - wet, wet, 1.0f, Offline);
  }
}

}  // namespace kw
