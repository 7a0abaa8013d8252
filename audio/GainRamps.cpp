/*
 * Adds audio into stereo buffers with gliding gains and computes the four gains of a stereo pan
 * matrix. The smoothed adders let RampFrom work out the step of each side, then pick the cheapest
 * mix routine that fits. The pan functions share PanGains, whose output order LL, RR, RL, LR is
 * also the order RampStereoMatrix expects in TMatrixGains.
 */
#include "audio/GainRamps.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/DSP_IPP.h"
#include "audio/SampleProcs.h"
#include "audio/SoundProcs.h"

namespace kw {

namespace {

enum TAddForm { afMono, afStereo };

template <TAddForm Form>
void AddSmoothed(const float* src, float* dst, int32_t n, float targetL, float targetR, float& gainL, float& gainR,
                 float maxStep) {
  float startL = 0, startR = 0, stepL = 0, stepR = 0;
  RampFrom(stepL, gainL, startL, targetL, FloatBits(maxStep), n);
  RampFrom(stepR, gainR, startR, targetR, FloatBits(maxStep), n);
  // One moving side is enough to ramp both; the other then has a step of zero.
  if (FloatBits(stepL) | FloatBits(stepR)) {
    if constexpr (Form == afMono)
      MixRoutines.AddMonoToStereoRamp(src, dst, n, startL, startR, stepL, stepR);
    else
      MixRoutines.AddStereoRamp(src, dst, n, startL, startR, stepL, stepR);
    return;
  }
  // Both gains are steady from here on: silence adds nothing, and unity gain needs no
  // multiplication.
  if ((FloatBits(gainL) | FloatBits(gainR)) == 0) return;
  if (gainL == 1.0f && gainR == 1.0f) {
    if constexpr (Form == afMono)
      AddMonoToStereoUnity(src, dst, n);
    else
      ippsAdd_32f_I(src, dst, 2 * n);
    return;
  }
  if constexpr (Form == afMono)
    MixRoutines.AddMonoToStereo(src, dst, n, gainL, gainR);
  else
    MixRoutines.AddStereo(src, dst, n, gainL, gainR);
}

// The side gains of both pan routines: the circular law is scaled to give the volume on both
// sides at the centre.
void SideGains(float& left, float& right, bool triangular, float pan, float volume) {
  if (triangular)
    PanTriangular(left, right, pan, volume);
  else
    PanCircular(left, right, pan, volume / static_cast<float>(std::sin(std::numbers::pi / 4)));
}

// Both pan routines. Without the separation form a pan of -0.0 counts as left of the centre;
// with it, as the centre.
void PanGains(float gains[4], bool triangular, float pan, float volume, float separation, bool separationForm) {
  if ((FloatBits(pan) | FloatBits(separation)) == 0) {
    gains[0] = gains[1] = volume;
    gains[2] = gains[3] = 0;
    return;
  }
  // Handled apart because the shares below divide by the volume.
  if (volume == 0) {
    std::fill(gains, gains + 4, 0.0f);
    return;
  }
  float left = 0, right = 0;
  SideGains(left, right, triangular, pan, volume);
  float a = 0, b = 0;  // how much of the other side each output takes
  // The share grows as the far side gets quieter. If a pan to the left gives left = 1 and right =
  // 0.25 at volume 1, a is 0.75, halved to 0.375: LL = 0.625, RL = 0.375, RR = 0.25, LR = 0.
  if (pan > 0)
    b = 1 - left / volume;
  else if (pan < 0 || !separationForm)
    a = 1 - right / volume;
  if (separation != 0) {
    float s = separation;
    // Positive values follow (5^s - 1) / 4, which keeps 0 and 1 in place and turns 0.5 into about
    // 0.31. Negative values stay linear.
    if (s > 0) s = (std::exp(s * std::log(5.0f)) - 1) * 0.25f;
    a = std::min(a + s, 1.0f);
    b = std::min(b + s, 1.0f);
  }
  // Halved so that a full share of 1 gives an equal mix of both inputs, which is mono. A share of
  // -1 gives 1.5 times the own side minus half of the other.
  a *= 0.5f;
  b *= 0.5f;
  gains[0] = left * (1 - a);
  gains[1] = right * (1 - b);
  gains[2] = left * a;
  gains[3] = right * b;
}

}  // namespace

void AddMonoToStereoSmoothed(const float* src, float* dst, int32_t n, float targetL, float targetR, float& gainL,
                             float& gainR, float maxStep) {
  AddSmoothed<afMono>(src, dst, n, targetL, targetR, gainL, gainR, maxStep);
}

void AddStereoSmoothed(const float* src, float* dst, int32_t n, float targetL, float targetR, float& gainL,
                       float& gainR, float maxStep) {
  AddSmoothed<afStereo>(src, dst, n, targetL, targetR, gainL, gainR, maxStep);
}

void RampStereoMatrix(TMatrixGains& gains, TStereoMatrix& matrix, int32_t n, float maxStep) {
  // Both pointer lists have to keep the order of the gain arrays. Current moves on with each call,
  // so call this once per block with the block's real length.
  float* starts[4] = {&matrix.LL, &matrix.RR, &matrix.RL, &matrix.LR};
  float* steps[4] = {&matrix.StepLL, &matrix.StepRR, &matrix.StepRL, &matrix.StepLR};
  for (int i = 0; i < 4; ++i) RampFrom(*steps[i], gains.Current[i], *starts[i], gains.Target[i], FloatBits(maxStep), n);
}

void PanMatrix(float gains[4], bool triangular, float pan, float volume) {
  PanGains(gains, triangular, pan, volume, 0, false);
}

void PanMatrixSeparation(float gains[4], bool triangular, float pan, float volume, float separation) {
  PanGains(gains, triangular, pan, volume, separation, true);
}

}  // namespace kw
