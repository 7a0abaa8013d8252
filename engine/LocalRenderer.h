// The scratch memory of one render thread: five stereo buffers of the mix capacity in one
// allocation (buffer 3 takes resampled voices, buffer 4 plugin voices, effect-slot output and
// the bass-line synthesizer) and planar views over buffers 0 and 1. The audio thread has
// one; every worker of the thread bank has one. Each takes its rate constants from the
// audio thread's renderer.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/AudioRenderer.h"

namespace kw {

class TLocalRenderer : public TAudioRenderer {
 public:
  static constexpr int kBuffers = 5;
  explicit TLocalRenderer(const TAudioRenderer* source = nullptr);

  // Room for frames stereo frames in every buffer; never shrinks. Not for the audio thread
  // unless the block outgrew the capacity.
  void Resize(int32_t frames);
  float* Buffer(int i) const { return Memory.get() + static_cast<size_t>(i) * Stride; }
  // Left and right halves of buffers 0 and 1 as mono arrays of frames values each.
  float* PlanarLeft() const { return Buffer(0); }
  float* PlanarRight() const { return Buffer(0) + Frames; }
  int32_t Capacity() const { return Frames; }

 private:
  std::unique_ptr<float[]> Memory;
  size_t Stride = 0;     // floats per buffer
  int32_t Frames = 0;
};

}  // namespace kw
