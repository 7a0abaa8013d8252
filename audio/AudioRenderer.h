// The rate-dependent constants of one renderer (the engine's per-thread renderers and the
// spectral analysis derive from it), recomputed whenever its rate changes.
#pragma once

#include <cstdint>
#include <vector>

#include "core/AllTools.h"

namespace kw {

class TAudioRenderer {
 public:
  // Takes the source's rate, or 44100 without one.
  explicit TAudioRenderer(const TAudioRenderer* source = nullptr);
  virtual ~TAudioRenderer();
  TAudioRenderer(const TAudioRenderer&) = delete;
  TAudioRenderer& operator=(const TAudioRenderer&) = delete;

  // Stores the rate and recomputes every derived field.
  virtual void SetSampleRate(int32_t rate);
  // ms x 0.001 x SampleRate.
  double MsToFrames(double ms) const { return ms * 0.001 * SampleRate; }

  int32_t SampleRate = 0;
  std::vector<TScratchBuffer> Buffers;  // scratch memory of derived classes, freed here
  double InvRate = 0;       // 1 / SampleRate
  double RateScale = 0;     // 44100 / SampleRate
  double RadPerFrame = 0;   // 2 pi / SampleRate
  float TopFrequency = 0;   // 0.4999 x SampleRate, the highest frequency filters may use
  float MsScale = 0;        // 0.001 x RateScale
  float MsScale10 = 0;
  float MsScale32768 = 0;
  float SmoothCoef = 0;     // one-pole coefficient that decays to 1 % in 15 ms
};

}  // namespace kw
