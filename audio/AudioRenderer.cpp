#include "audio/AudioRenderer.h"

#include <numbers>

#include "audio/DSP_Smoothing.h"

namespace kw {

TAudioRenderer::TAudioRenderer(const TAudioRenderer* source) {
  // Calls this class's own SetSampleRate: a derived class's override runs once it exists.
  TAudioRenderer::SetSampleRate(source ? source->SampleRate : 44100);
}

TAudioRenderer::~TAudioRenderer() {
  for (TScratchBuffer& b : Buffers) FreeBuffer(b);
}

void TAudioRenderer::SetSampleRate(int32_t rate) {
  SampleRate = rate;
  InvRate = 1.0 / rate;
  RateScale = 44100.0 / rate;
  RadPerFrame = 2 * std::numbers::pi / rate;
  TopFrequency = static_cast<float>(0.4999 * rate);
  MsScale = static_cast<float>(0.001 * RateScale);
  MsScale10 = MsScale * 10;
  MsScale32768 = MsScale * 32768;
  SmoothCoef = static_cast<float>(kw::SmoothCoef(15 * 0.001 * rate));
}

}  // namespace kw
