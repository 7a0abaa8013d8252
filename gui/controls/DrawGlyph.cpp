/*
 * Draws icons as characters of a glyph font, keeping eight fonts ready so that a recently used
 * height needs no new setup.
 */
#include "gui/controls/DrawGlyph.h"

#include <algorithm>
#include <string>

#include "gui/base/DIB.h"
#include "gui/controls/NameEditForm.h"

namespace kw {

namespace {
// Centred both ways (26), no prefix character, clipped to the rectangle.
constexpr uint32_t kGlyphFlags = 26 | 0x8000 | 0x40000;
}  // namespace

TQuickFont& SharedGlyphFont(float height) {
  struct TSlot {
    TQuickFont Font;
    float Height = 0;
    uint32_t Used = 0;
  };
  static TSlot slots[8];
  static uint32_t clock = 0;
  TSlot* pick = &slots[0];
  for (TSlot& slot : slots) {
    if (slot.Height == height) {
      slot.Used = ++clock;
      return slot.Font;
    }
    // Unfilled slots have Used 0 and go first; after that the smallest Used marks the font idle
    // longest.
    if (slot.Used < pick->Used) pick = &slot;
  }
  pick->Font.SetName("P_QmGlyphs");
  pick->Font.SetHeight(height);
  pick->Height = height;
  pick->Used = ++clock;
  return pick->Font;
}

void DrawGlyph(TDIB& dib, const TRect& rect, int32_t index, int32_t size, uint32_t colour) {
  TRect r = rect;
  // The index is held to 0..1023, so the character stays within U+F400 to U+F7FF.
  dib.DrawText(SharedGlyphFont(float(std::max(1, size))), IconCaption(std::clamp(index, 0, 0x3FF)), r, kGlyphFlags,
               colour | 0xFF000000u, 256);
}

}  // namespace kw
