// The toolkit's cursors drawn from the cursor font "QmCursors": each glyph a white figure
// with a black outline, at the size the cursor scaling gives, installed under a screen cursor
// number (200..213 and the platform's -22..0).
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

namespace kw {

class TDIB;
class TQuickFont;

// The number that makes a cursor without installing it.
constexpr int32_t crMakeOnly = 2147483647;

// A cursor of one glyph in a colour (-1: white) with a font (null: the cursor font); 0 when
// the font cannot be had.
HCURSOR CreateFontCursor(char glyph, int32_t number, uint32_t colour, TQuickFont* font);
// Makes and installs every cursor of the glyph table; false when the cursor font is missing
// (the platform's cursors stay).
bool CreateToolkitCursors();
// Puts the platform's cursors back under every number the table installed.
void RestoreDefaultCursors();
// A cursor from the top-left width x height of a 32-bit bitmap of premultiplied pixels.
HCURSOR CursorFromDIB(TDIB& bitmap, int32_t width, int32_t height, TPoint hotSpot);
// The cursor size (0, 0 until the first cursor) and the cursor font (null until then).
TPoint GlyphCursorSize();
TQuickFont* GlyphCursorFont();
// Load-time end: the platform's cursors come back, then the font and the size are dropped.
void DoneGlyphCursors();

}  // namespace kw
