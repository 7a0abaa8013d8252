// The working state of one slice of the drum stretcher (an implementation detail of
// DSP_DrumStretching): the slice's envelope and the new slice being built.
#pragma once

#include <cstdint>

#include "audio/DSP_DrumStretching.h"
#include "audio/DSP_Smoothing.h"
#include "audio/WAVSample.h"

namespace kw {

struct TDrumStretcher::TTail {
  // The envelope (mono) and the new slice (the sample's channels) of t frames, both float at
  // the sample's rate; the new slice starts with the slice's first min(n, t) frames.
  TTail(TWAVSample& sample, int32_t first, int32_t n, int32_t t);

  float* Env() const { return reinterpret_cast<float*>(EnvSample.Data); }
  float* WorkFrames() const { return reinterpret_cast<float*>(Work.Data); }
  const float* SliceFrames() const { return reinterpret_cast<const float*>(Source.GetFramePtr(First)); }

  TWAVSample& Source;
  int32_t First, N, T;
  TWAVSample EnvSample;
  TWAVSample Work;
  int32_t B = 0;  // last frame of the envelope that looks a full window ahead
  int32_t E = 0;  // end of the attack
  int32_t J = 0;  // end of the measured decay; the tail is extrapolated after it
  TRiseFallSmoother Smoother;
};

}  // namespace kw
