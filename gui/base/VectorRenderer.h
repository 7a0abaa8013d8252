// The anti-aliased path renderer a bitmap owns (at most one each): the DSP library's
// renderer, created through its export, or one that draws nothing when the library or the
// export is missing, so that a bitmap always has a renderer to hand out.
// Colours given to a renderer have red in the low byte.
#pragma once

#include "platform/shared/dsp_ipp/VectorRendererApi.h"

namespace kw {

// Creates a renderer. Bound at load to the DSP library's "AggCreateInstance" by
// BindVectorRenderer; until then, and when that is missing, CreateNullVectorRenderer.
using TVectorRendererCreate = TVectorRenderer* (*)();
extern TVectorRendererCreate VectorRendererCreate;

// A renderer that draws nothing: PointInPath answers false, GradientTable gives a table of
// its own. Freed by its Release.
TVectorRenderer* CreateNullVectorRenderer();

// Binds VectorRendererCreate to the loaded DSP library's export; false, leaving the renderer
// that draws nothing, when the library or the export is missing. UnbindVectorRenderer goes
// back to that renderer (before the library is unloaded).
bool BindVectorRenderer();
void UnbindVectorRenderer();

// Fills (or strokes, by mode) the rectangle as a new path with the renderer's current source.
inline void RenderRectPath(TVectorRenderer* rr, double l, double t, double r, double b, int mode = RenderFill) {
  rr->NewPath();
  rr->MoveTo(l, t);
  rr->LineTo(r, t);
  rr->LineTo(r, b);
  rr->LineTo(l, b);
  rr->ClosePath();
  rr->Render(mode);
}

// The true pixel density of the main GUI area, which sets the renderer's scale; 96 until
// the display metrics provide it (they set this hook).
extern float (*MainTruePPI)();

}  // namespace kw
