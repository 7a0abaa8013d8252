#include "engine/LocalRenderer.h"

#include <algorithm>

namespace kw {

TLocalRenderer::TLocalRenderer(const TAudioRenderer* source) : TAudioRenderer(source) {}

void TLocalRenderer::Resize(int32_t frames) {
  if (frames <= Frames && Memory) return;
  // Whole 32-byte lines per buffer, so each buffer starts aligned like the first.
  const size_t stride = (static_cast<size_t>(std::max(frames, 1)) * 2 + 7) & ~size_t(7);
  Memory.reset(new float[stride * kBuffers]());
  Stride = stride;
  Frames = frames;
}

}  // namespace kw
