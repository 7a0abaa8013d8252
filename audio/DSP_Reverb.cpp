/*
 * Lengthens a sample and writes a reverb into its own frames. RenderReverb loads and converts the
 * data, adds the tail, hands the interleaved floats to one of two networks and then trims the end.
 * A network builds its delay lines afresh for each render, so nothing carries over from one sample
 * to the next. For every frame, Comb and AllPass first read a line's Last and then push the new
 * value, and that order is what makes the feedback work.
 */
#include "audio/DSP_Reverb.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "audio/WAVSample.h"
#include "core/VectorTypes.h"

namespace kw {

int32_t ReverbAlgorithm = 1;

// One frame less than n, because Last holds the replaced frame until the next step reads it: n =
// 389 gives a line of 388 frames.
TDelayLine::TDelayLine(int32_t n) { SetLength(std::max(n - 1, 1)); }

void TDelayLine::Push(float left, float right) {
  float frame[2] = {left, right};
  Process(frame, 1);  // the line's oldest frame comes out, the new one goes in
  Last[0] = frame[0];
  Last[1] = frame[1];
}

// Each trip round the loop must lose its share of 60 dB. Delay 1777 and 1 second give 10^(-0.121),
// about 0.757; some 24.8 trips fit in 44100 frames and multiply to 0.001.
float CombFeedback(int32_t delay, double time) { return PowerSingle(10, float(-3.0 * delay / (44100 * time))); }

namespace {

constexpr float kAllPassGain = 0.7f;
constexpr float kTailFloor = 0.001953125f;  // 2^-9

using TLines = std::vector<std::unique_ptr<TFilterLine>>;

TLines MakeLines(std::initializer_list<int32_t> delays, double time, bool combs) {
  TLines lines;
  for (int32_t d : delays) {
    lines.push_back(std::make_unique<TFilterLine>(d));
    lines.back()->Coef = combs ? CombFeedback(d, time) : kAllPassGain;
  }
  return lines;
}

// y = x + g Last; the comb gives y.
void Comb(TFilterLine& line, const float x[2], float y[2]) {
  for (int c = 0; c < 2; ++c) y[c] = float(x[c] + line.Coef * line.Last[c]);
  line.Push(y[0], y[1]);
}

// w = x + 0.7 Last; y = Last - 0.7 w, in place.
void AllPass(TFilterLine& line, float v[2]) {
  // Push overwrites Last, so the old frame is copied first. An impulse of 1 gives -0.7 at once and
  // 1 - 0.7 * 0.7 = 0.51 when it returns.
  const float last[2] = {line.Last[0], line.Last[1]};
  const float w[2] = {v[0] + kAllPassGain * last[0], v[1] + kAllPassGain * last[1]};
  line.Push(w[0], w[1]);
  v[0] = last[0] - kAllPassGain * w[0];
  v[1] = last[1] - kAllPassGain * w[1];
}

void CombSum(TLines& combs, const float x[2], float s[2]) {
  s[0] = s[1] = 0;
  for (auto& comb : combs) {
    float y[2];
    Comb(*comb, x, y);
    s[0] += y[0];
    s[1] += y[1];
  }
}

// All-passes in series, then four combs in parallel, then a 1/4, 1/2, 1/4 smoothing of the sum.
void RenderAlgorithm0(float* frames, int32_t n, double time) {
  TLines allPasses = MakeLines({389, 127, 43}, time, false);
  TLines combs = MakeLines({1777, 1847, 1993, 2137}, time, true);
  float s1[2] = {}, s2[2] = {};
  for (int32_t i = 0; i < n; ++i) {
    float* x = frames + 2 * i;
    // The all-passes work in place, so they get a copy; x must stay dry for the mix below.
    float v[2] = {x[0], x[1]};
    for (auto& line : allPasses) AllPass(*line, v);
    float s[2];
    CombSum(combs, v, s);
    for (int c = 0; c < 2; ++c) {
      // The weights add up to 1, so a steady level passes unchanged, while a value alternating in
      // sign from frame to frame cancels out.
      const float r = 0.25f * s[c] + 0.5f * s1[c] + 0.25f * s2[c];
      s2[c] = s1[c];
      s1[c] = s[c];
      x[c] = 0.7f * x[c] + 0.3f * r;
    }
  }
}

// Six combs in parallel, three all-passes in series, a one-pole low-pass, a stereo all-pass,
// then one all-pass of its own per side.
void RenderAlgorithm1(float* frames, int32_t n, double time) {
  TLines combs = MakeLines({2467, 2767, 3217, 3533, 3877, 4127}, time, true);
  TLines chain = MakeLines({599, 197, 67}, time, false);
  TLines sides = MakeLines({101, 97, 79}, time, false);
  float q[2] = {};
  for (int32_t i = 0; i < n; ++i) {
    float* x = frames + 2 * i;
    float s[2];
    CombSum(combs, x, s);
    for (auto& line : chain) AllPass(*line, s);
    for (int c = 0; c < 2; ++c) q[c] = 0.7f * q[c] + 0.3f * s[c];
    // q is the low-pass memory, so the all-pass runs on a copy.
    float v[2] = {q[0], q[1]};
    AllPass(*sides[0], v);
    // Both sides start from the same frame and part through different delays, 97 and 79. Only
    // channel 0 of the one and channel 1 of the other are used.
    float left[2] = {v[0], v[1]}, right[2] = {v[0], v[1]};
    AllPass(*sides[1], left);
    AllPass(*sides[2], right);
    x[0] = 0.7f * x[0] + 0.3f * (0.3f * left[0]);
    x[1] = 0.7f * x[1] + 0.3f * (0.3f * right[1]);
  }
}

}  // namespace

void RenderReverb(TWAVSample& sample, double time) {
  if (!sample.LoadMappedData()) return;
  sample.ConvertFormat(2, kSampleFloat32, false, false);
  const int32_t dry = sample.Length;
  sample.InsertFrames(sample.Length, ReverbTail, true);
  if (sample.Length <= dry || !sample.Data) return;
  auto* frames = reinterpret_cast<float*>(sample.Data);
  if (ReverbAlgorithm == 0)
    RenderAlgorithm0(frames, sample.Length, time);
  else
    RenderAlgorithm1(frames, sample.Length, time);
  // The silent end goes again; the loop stays whole.
  int32_t keep = std::max(1, sample.Loop.RegionStart >= 0 ? sample.Loop.RegionEnd + 1 : 1);
  int32_t length = sample.Length;
  // A frame is cut only when both channels are below the floor, about -54 dB. RegionEnd is
  // inclusive, so a loop over 0..999 keeps at least 1000 frames.
  while (length > keep && std::fabs(frames[2 * (length - 1)]) < kTailFloor &&
         std::fabs(frames[2 * (length - 1) + 1]) < kTailFloor)
    --length;
  sample.DeleteFrames(length, sample.Length - 1, false);
  sample.InvalidateCache();
}

}  // namespace kw
