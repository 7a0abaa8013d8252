// Wallpapers: a bitmap whose four edges (the fixed border) are drawn once and whose middle is
// repeated, unstretched, to fill any size; and the painted window border of a panel or plain
// form (the wallpaper's edges, or without a bitmap black outlines and a bevel in the window
// colour).
#pragma once

#include <cstdint>

#include "platform/WinRegion.h"
#include "platform/WinTypes.h"

namespace kw {

class TControl;
class TDIB;
class TWinControl;

// Embedded in its owner; nothing in it is owned.
struct TWallpaper {
  TDIB* Bitmap = nullptr;
  TRect Border;   // left, top, right, bottom thicknesses in bitmap pixels
  TPoint Offset;  // where the bitmap starts relative to the painted area
  TControl* ColorSource = nullptr;
};

void SetWallpaperBorder(TWallpaper& wallpaper, const TRect& border);
// Tiles the wallpaper over width x height, limited to the context's clip box or the bitmap's
// clip rectangle; without a usable bitmap the clip is filled with the colour source's colour
// (into a bitmap at the opacity; nothing at 0 or less).
void PaintWallpaperDC(TWallpaper& wallpaper, HDC dc, int32_t width, int32_t height);
void PaintWallpaperDIB(TWallpaper& wallpaper, TDIB& target, int32_t width, int32_t opacity, int32_t height);
// Paints the border of a window control outside its client area: region 0 or 1 is the whole
// window, another region (window coordinates) limits the painting to its part outside the
// client area.
void PaintWindowBorder(TWinControl* control, HRGN updateRegion, TWallpaper& wallpaper, int32_t frameLineCount);

}  // namespace kw
