// What a reader of the screen sees: the root window's pixels as the X server holds them (read
// straight from the server, so colours are those of the real display path), the contrast of two
// colours as the accessibility guidelines measure it, pictures written as PNG files for a
// developer to look at, and text read back by an outside OCR program (tesseract).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace kw::test {

// Screen pixels as 0xRRGGBB, row by row, of a rectangle of the screen; coordinates are the
// screen's.
struct TRootPixels {
  TRect Area;
  std::vector<uint32_t> Px;
  int Width() const { return Area.Right - Area.Left; }
  uint32_t At(int x, int y) const { return Px[size_t(y - Area.Top) * size_t(Width()) + size_t(x - Area.Left)]; }
  bool Inside(int x, int y) const { return x >= Area.Left && y >= Area.Top && x < Area.Right && y < Area.Bottom; }
  // The pixels of a rectangle clipped to the shot, row by row.
  std::vector<uint32_t> Crop(const TRect& r) const;
};

// Reads a rectangle of the root window of the display DISPLAY names (the server's own pixels,
// XGetImage), clipped to the screen; false when the display cannot be read.
bool GrabRoot(TRootPixels& shot, const TRect& area);
// The size of that screen.
TPoint RootSize();
// Forgets the connection GrabRoot keeps (the display it read goes away).
void CloseGrabDisplay();

// The relative luminance of an sRGB colour (0xRRGGBB), 0 black to 1 white.
double RelativeLuminance(uint32_t rgb);
// The contrast ratio of two colours, 1 (alike) to 21 (black on white).
double ContrastRatio(uint32_t a, uint32_t b);

// Writes a rectangle of the shot (clipped) as a PNG file; false when it could not be written.
bool WritePng(const TRootPixels& shot, const TRect& r, const std::string& path);

// What tesseract reads in a rectangle of the shot, made grey, enlarged by scale, inverted when
// its text is light on dark (the reader expects dark text) and made black and white. Empty when tesseract is
// missing or failed; the picture handed to it stays at path.
std::string ReadWithOcr(const TRootPixels& shot, const TRect& r, const std::string& path, int scale = 4);
// Where the screen shows a text (words in one row) inside an area, as tesseract reads it there
// (prepared as ReadWithOcr prepares it, at twice the size): the centre of its words, (-1, -1)
// when it is not read there. The picture handed to tesseract stays at path.
TPoint TextOnScreen(const std::string& text, const TRect& area, const std::string& path);

}  // namespace kw::test
