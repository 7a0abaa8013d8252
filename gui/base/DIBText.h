// Keys for kept paints of text drawn into a bitmap.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Geometry.h"

namespace kw {

class TQuickFont;

// Everything a text's pixels follow from but the pixels under it: a kept paint's key.
std::string TextPaintKey(TQuickFont& font, const std::string& text, const TRect& rect, uint32_t flags,
                         uint32_t colour, int opacity);

}  // namespace kw
