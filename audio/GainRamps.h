// Mixing with gains that glide to new targets within a block, never faster than a largest step
// per frame; the ramped stereo matrix of the mixer tracks; and the gains of a stereo matrix from
// a volume, a pan position and a stereo separation.
#pragma once

#include <cstdint>

#include "audio/MixRoutines.h"

namespace kw {

// Target gains LL, RR, RL, LR, then the current gains in the same order; the current gains
// are the state that glides toward the targets from block to block.
struct TMatrixGains {
  float Target[4] = {};
  float Current[4] = {};
};

// dst (stereo) += src (mono or stereo) with left and right gains gliding from gainL/gainR toward
// the targets; the gains reached are stored back. Real-time safe.
void AddMonoToStereoSmoothed(const float* src, float* dst, int32_t n, float targetL, float targetR, float& gainL,
                             float& gainR, float maxStep);
void AddStereoSmoothed(const float* src, float* dst, int32_t n, float targetL, float targetR, float& gainL,
                       float& gainR, float maxStep);
// The ramped matrix of one block: starts at the current gains, steps toward the targets.
void RampStereoMatrix(TMatrixGains& gains, TStereoMatrix& matrix, int32_t n, float maxStep);

// The four gains LL, RR, RL, LR for a pan position (-1 left .. +1 right) and a linear volume:
// panning to one side moves part of the other input channel into that side's output.
void PanMatrix(float gains[4], bool triangular, float pan, float volume);
// The same with a stereo separation: positive narrows the image down to mono at 1, negative
// widens it (negative cross gains).
void PanMatrixSeparation(float gains[4], bool triangular, float pan, float volume, float separation);

}  // namespace kw
