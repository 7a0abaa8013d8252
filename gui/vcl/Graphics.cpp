/*
 * Turns component-model colours into plain RGB values or bitmap pixels, and holds the state of the
 * font, pen and brush. The property setters store a value and then call OnChange, staying silent
 * when the new value would alter nothing, so a listener can rebuild what it derives from the tool
 * without redundant work. System colours stay symbolic inside the tools and are looked up on
 * conversion.
 */
#include "gui/vcl/Graphics.h"

#include <cmath>

#include "core/ColorTools.h"
#include "gui/base/WinTools.h"

namespace kw {

namespace {

// The classic system palette (0x00BBGGRR), by system colour number.
constexpr uint32_t kSystemColors[31] = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000,
    0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000,
    0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000, 0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933,
    0xF0F0F0};

}  // namespace

uint32_t ColorToRGB(TColor colour) {
  // Must come before the mask below, which would turn clNone (0x1FFFFFFF) into white.
  if (colour == clNone || colour == clDefault) return 0;
  // System colours have the top bit set, so they are negative as int32_t. clWindow, 0xFF000005,
  // gives index 5 and so 0xFFFFFF; an index past the table gives black.
  if (colour < 0) {
    const uint32_t index = uint32_t(colour) & 0xFF;
    return index < 31 ? kSystemColors[index] : 0;
  }
  return uint32_t(colour) & 0xFFFFFF;
}

uint32_t ColorToPixel(TColor colour) { return SwapRBOpaque(ColorToRGB(colour)); }

// ---- TFont -------------------------------------------------------------------------------------

TFont::TFont() : fName(UIFontName) {}

void TFont::Changed() {
  if (OnChange) OnChange(this);
}

void TFont::SetName(const std::string& name) {
  if (name.empty() || name == fName) return;
  fName = name;
  Changed();
}

void TFont::SetHeight(int32_t height) {
  if (height == fHeight) return;
  fHeight = height;
  Changed();
}

int32_t TFont::Size() const {
  // Heights are negative for character height, hence the sign flip: -11 at 96 pixels per inch is
  // -8.25, rounded to -8, so 8 points. SetSize(8) goes back through 10.67 to -11.
  return -int32_t(std::lround(double(fHeight) * 72.0 / double(PixelsPerInch > 0 ? PixelsPerInch : 96)));
}

void TFont::SetSize(int32_t points) {
  SetHeight(-int32_t(std::lround(double(points) * double(PixelsPerInch) / 72.0)));
}

void TFont::SetStyle(uint8_t style) {
  if (style == fStyle) return;
  fStyle = style;
  Changed();
}

void TFont::SetColor(TColor colour) {
  if (colour == fColor) return;
  fColor = colour;
  Changed();
}

TPlatformFont TFont::ToPlatformFont() const {
  TPlatformFont f;
  f.Name = fName;
  f.Height = fHeight;
  f.Bold = (fStyle & fsBold) != 0;
  f.Italic = (fStyle & fsItalic) != 0;
  // A system colour is resolved here, so the platform font carries a plain RGB value.
  f.Color = ColorToRGB(fColor);
  return f;
}

bool TFont::SameAs(const TFont& other) const {
  return fName == other.fName && fHeight == other.fHeight && fStyle == other.fStyle && fColor == other.fColor;
}

bool TFont::Assign(const TPersistent* source) {
  const auto* f = dynamic_cast<const TFont*>(source);
  if (!f) return TPersistent::Assign(source);
  // Also covers assigning a font to itself. PixelsPerInch is neither compared nor copied.
  if (SameAs(*f)) return true;
  // The fields are written directly rather than through the setters, so listeners hear one change,
  // after the whole font is consistent.
  fName = f->fName;
  fHeight = f->fHeight;
  fStyle = f->fStyle;
  fColor = f->fColor;
  Changed();
  return true;
}

// ---- TPen and TBrush ---------------------------------------------------------------------------

void TPen::Changed() {
  if (OnChange) OnChange(this);
}

void TPen::SetColor(TColor colour) {
  if (colour == fColor) return;
  fColor = colour;
  Changed();
}

void TPen::SetWidth(int32_t width) {
  // A negative width is ignored and the old one kept; zero is accepted.
  if (width < 0 || width == fWidth) return;
  fWidth = width;
  Changed();
}

void TPen::SetStyle(TPenStyle style) {
  if (style == fStyle) return;
  fStyle = style;
  Changed();
}

bool TPen::Assign(const TPersistent* source) {
  const auto* p = dynamic_cast<const TPen*>(source);
  if (!p) return TPersistent::Assign(source);
  fColor = p->fColor;
  fWidth = p->fWidth;
  fStyle = p->fStyle;
  // Unlike TFont::Assign, this notifies even when the source holds equal values.
  Changed();
  return true;
}

void TBrush::Changed() {
  if (OnChange) OnChange(this);
}

void TBrush::SetColor(TColor colour) {
  // The same colour still counts as a change on a clear brush, because the style has to switch to
  // solid.
  if (colour == fColor && fStyle != TBrushStyle::bsClear) return;
  fColor = colour;
  fStyle = TBrushStyle::bsSolid;  // a colour makes a clear brush solid again
  Changed();
}

void TBrush::SetStyle(TBrushStyle style) {
  if (style == fStyle) return;
  // The colour is kept when the brush turns clear, so going back to bsSolid restores it.
  fStyle = style;
  Changed();
}

bool TBrush::Assign(const TPersistent* source) {
  const auto* b = dynamic_cast<const TBrush*>(source);
  if (!b) return TPersistent::Assign(source);
  fColor = b->fColor;
  fStyle = b->fStyle;
  Changed();
  return true;
}

}  // namespace kw
