// The program's icons drawn from its shared glyph font: icon n is the character U+F400 + n.
#pragma once

#include <cstdint>

#include "gui/base/QuickFont.h"
#include "platform/Geometry.h"

namespace kw {

class TDIB;

// The shared glyph font at a height. A few heights are kept, the one used longest ago made
// anew, so the font handed out last stays valid until eight other heights were asked for.
TQuickFont& SharedGlyphFont(float height);

// Icon index's glyph at the size (the font's height) centred in the rectangle, clipped to it,
// in the colour made opaque.
void DrawGlyph(TDIB& dib, const TRect& rect, int32_t index, int32_t size, uint32_t colour);

}  // namespace kw
