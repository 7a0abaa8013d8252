// The anti-aliased path renderer a bitmap owns (at most one each). Only the operations the
// bitmap itself calls are declared here; the renderer's own work completes the interface.
// Colours given to a renderer have red in the low byte.
#pragma once

#include <cstdint>

namespace kw {

class TVectorRenderer {
 public:
  virtual void Release() = 0;
  // Targets a 32-bit top-down buffer; repeated after every change of the bitmap's store.
  virtual void Attach(uint8_t* pixels, int width, int height, int stride) = 0;
  virtual void ResetTransform() = 0;
  virtual void Translate(double dx, double dy) = 0;
  virtual void SetClipBox(int left, int top, int right, int bottom) = 0;
  virtual void SetScale(double factor) = 0;

 protected:
  virtual ~TVectorRenderer() = default;
};

// Creates a renderer; bound at load by the renderer binding, null while no renderer exists
// (bitmaps then have none).
using TVectorRendererCreate = TVectorRenderer* (*)();
extern TVectorRendererCreate VectorRendererCreate;

// The true pixel density of the main GUI area, which sets the renderer's scale; 96 until
// the display metrics provide it.
extern float (*MainTruePPI)();

}  // namespace kw
