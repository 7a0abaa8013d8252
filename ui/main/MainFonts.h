// The program's table of text sizes: 21 fonts of one face, size i being (i + 9) pt at the GUI
// scale, for the panels and lanes that pick a text size by index.
#pragma once

#include <cstdint>

namespace kw {

class TQuickFont;

constexpr int32_t kMainFontCount = 21;
extern const char* const kMainFontFace;

// The pixel height of font index at the scale: (index + 9) x 4/3 x scale, held to 1..1000.
float MainFontHeight(int32_t index, double scale);
// Makes the table when it does not exist and sizes it for the scale; a font whose height
// stays the same is left alone (its glyph cache is kept).
void UpdateMainFonts(double scale);
// The font of an index (0..20); the table exists once UpdateMainFonts ran.
TQuickFont* MainFont(int32_t index);
// Frees the table with the main window's globals.
void FreeMainFonts();

}  // namespace kw
