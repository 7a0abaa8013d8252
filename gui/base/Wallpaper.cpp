/*
 * Paints bitmaps that grow to any size by repeating their middle, and window borders made from
 * them or from plain lines. Both wallpaper painters hand TileWallpaper a copy function; it walks
 * rows and, inside each, columns with the same one-axis routine, so corners come once and edges
 * repeat along their side. PaintWindowBorder first narrows the window's context to the area
 * outside the client, then lets PaintBorderPass paint across the whole window. That pass relies on
 * the clip: without it the client area would be painted over.
 */
#include "gui/base/Wallpaper.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/NewCaption.h"
#include "gui/base/WPControl.h"
#include "gui/vcl/WinControl.h"
#include "platform/WinPaint.h"

namespace kw {

namespace {

using TPieceCopy = std::function<void(const TRect& source, int32_t x, int32_t y)>;

// A middle part of at least one pixel must remain to be repeated.
bool HasTileableBitmap(const TWallpaper& w) {
  // The size test also guarantees that each repeated step in WalkWallpaperAxis is at least one
  // pixel long, so its loop advances.
  const TDIB* b = w.Bitmap;
  return b && !b->GetEmpty() && b->GetWidth() > w.Border.Left + w.Border.Right &&
         b->GetHeight() > w.Border.Top + w.Border.Bottom;
}

// Walks one axis: the first piece from -offset, repeated middles, then the far edge.
// Calls piece(source start, length, position) until the clip's end is passed.
void WalkWallpaperAxis(int32_t size, int32_t bitmapSize, int32_t offset, int32_t nearEdge, int32_t farEdge,
                       int32_t clipEnd, const std::function<void(int32_t, int32_t, int32_t)>& piece) {
  // With size 100, bitmap 40, offset 0 and both edges 10: source 0..30 goes to 0, source 10..30 to
  // 30, 50 and 70, and the far edge 30..40 to 90. The clip's start is not looked at; pieces before
  // it are passed on too.
  int32_t pos = 0;
  int32_t src = -offset, len = std::min(size, bitmapSize + offset) - farEdge;
  while (pos < size - farEdge && pos < clipEnd) {
    // Only the first piece can be this short, when a negative offset pushes the bitmap's start and
    // middle out of view. Going on with it would move pos backwards or not at all.
    if (len <= 0) break;
    piece(src, len, pos);
    pos += len;
    src = nearEdge;
    // The last middle is cut to what is left before the far edge, so the two do not overlap.
    len = std::min(size - farEdge - pos, bitmapSize - farEdge - nearEdge);
  }
  // Moves past the middle when the clip ended the loop early, and keeps the far edge from starting
  // below 0 when size is smaller than farEdge.
  pos = std::max(pos, size - farEdge);
  if (farEdge > 0 && pos < clipEnd) piece(bitmapSize - farEdge, farEdge, pos);
}

// Reads w.Bitmap unchecked, so HasTileableBitmap must have answered true before.
void TileWallpaper(const TWallpaper& w, int32_t width, int32_t height, const TRect& clip, const TPieceCopy& copy) {
  const int32_t bw = w.Bitmap->GetWidth(), bh = w.Bitmap->GetHeight();
  WalkWallpaperAxis(height, bh, w.Offset.Y, w.Border.Top, w.Border.Bottom, clip.Bottom,
                    [&](int32_t sy, int32_t sh, int32_t y) {
                      WalkWallpaperAxis(width, bw, w.Offset.X, w.Border.Left, w.Border.Right, clip.Right,
                                        [&](int32_t sx, int32_t sw, int32_t x) { copy({sx, sy, sx + sw, sy + sh}, x, y); });
                    });
}

uint32_t SourcePixelColour(const TWallpaper& w) { return w.ColorSource ? ColorToPixel(w.ColorSource->Color()) : 0xFF000000u; }

}  // namespace

void SetWallpaperBorder(TWallpaper& wallpaper, const TRect& border) { wallpaper.Border = border; }

void PaintWallpaperDC(TWallpaper& w, HDC dc, int32_t width, int32_t height) {
  TRect clip;
  GetClipBox(dc, clip);
  if (!HasTileableBitmap(w)) {
    FillRectDC(dc, clip, SourcePixelColour(w));
    return;
  }
  TileWallpaper(w, width, height, clip, [&](const TRect& source, int32_t x, int32_t y) {
    w.Bitmap->DrawToDC(dc, x, y, source);
  });
}

// The opacity stands between width and height; all three are int32_t, so a swapped call still
// compiles.
void PaintWallpaperDIB(TWallpaper& w, TDIB& target, int32_t width, int32_t opacity, int32_t height) {
  const TRect clip = target.GetClipRect();
  if (!HasTileableBitmap(w)) {
    if (opacity > 0) target.FillRect(clip, SourcePixelColour(w), opacity);
    return;
  }
  TileWallpaper(w, width, height, clip, [&](const TRect& source, int32_t x, int32_t y) {
    // From 256 up the pixels are copied as they are; below that they are mixed with the target.
    if (opacity >= 256) w.Bitmap->CopyTo(target, x, y, source);
    else w.Bitmap->BlendTo(target, x, y, source, opacity);
  });
}

namespace {

// One pass of the border painting within the context's clip as it is.
void PaintBorderPass(TWinControl* control, HDC dc, const TRect& window, const TRect& client, TWallpaper& w,
                     int32_t frameLineCount) {
  if (HasTileableBitmap(w)) {
    const TPoint offset = w.Offset;
    // The offset is for the client's background. Here the bitmap's edges must meet the window's
    // edges, so it is zero for this pass and put back afterwards.
    w.Offset = {};
    PaintWallpaperDC(w, dc, window.Width(), window.Height());
    w.Offset = offset;
    return;
  }
  TRect r = window;
  // Each round draws one outline and steps a pixel inwards: two rounds on 100 x 80 leave (2, 2,
  // 98, 78). A window too small for them ends the loop.
  for (int32_t i = 0; i < frameLineCount && r.Left < r.Right && r.Top < r.Bottom; ++i) {
    FillRectDC(dc, {r.Left, r.Top, r.Right, r.Top + 1}, 0xFF000000u);
    FillRectDC(dc, {r.Left, r.Bottom - 1, r.Right, r.Bottom}, 0xFF000000u);
    FillRectDC(dc, {r.Left, r.Top, r.Left + 1, r.Bottom}, 0xFF000000u);
    FillRectDC(dc, {r.Right - 1, r.Top, r.Right, r.Bottom}, 0xFF000000u);
    r = {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
  }
  // The outlines already fill the border on the left, so no room is left for the bevel.
  if (r.Left >= client.Left) return;
  TColor base = control->Color();
  if (auto* form = dynamic_cast<TUnpaintedWPForm*>(control); form && form->CaptionBar)
    base = form->CaptionBar->ActiveColor();
  TColorShade shade;
  InitColorShade(shade, ColorToRGB(base), 86);
  const uint32_t light = SwapRBOpaque(shade.Light), dark = SwapRBOpaque(shade.Dark);
  FillRectDC(dc, {r.Left, r.Top, r.Right, r.Top + 1}, light);
  FillRectDC(dc, {r.Left, r.Top, r.Left + 1, r.Bottom}, light);
  // Drawn after the light lines, so the dark ones own the top right and bottom left corners.
  FillRectDC(dc, {r.Left, r.Bottom - 1, r.Right, r.Bottom}, dark);
  FillRectDC(dc, {r.Right - 1, r.Top, r.Right, r.Bottom}, dark);
  r = {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
  FillRectDC(dc, r, ColorToPixel(base));
}

}  // namespace

void PaintWindowBorder(TWinControl* control, HRGN updateRegion, TWallpaper& w, int32_t frameLineCount) {
  if (!control || !control->HandleAllocated()) return;
  const HWND wnd = control->Handle();
  TRect windowRect;
  GetWindowRect(wnd, windowRect);
  const TPoint origin = control->ClientOrigin();
  const TRect window{0, 0, windowRect.Width(), windowRect.Height()};
  const TRect clientArea = control->ClientRect();
  // From screen to window coordinates: a window at (200, 100) with its client origin at (204, 126)
  // gets a client rectangle starting at (4, 26).
  const TRect client{origin.X - windowRect.Left, origin.Y - windowRect.Top, origin.X - windowRect.Left + clientArea.Width(),
                     origin.Y - windowRect.Top + clientArea.Height()};
  const HDC dc = GetWindowDC(wnd);
  if (!dc) return;
  if (updateRegion && updateRegion != HRGN(1)) {
    // Only the part of the region outside the client area.
    const HRGN outside = CreateRectRgn(0, 0, 0, 0);
    const HRGN clientRgn = CreateRectRgnIndirect(client);
    std::vector<TRect> rects;
    // An empty or failed combination leaves rects empty, and nothing is painted.
    if (CombineRgn(outside, updateRegion, clientRgn, RGN_DIFF) > NULLREGION) GetRegionRects(outside, rects);
    DeleteRgn(clientRgn);
    DeleteRgn(outside);
    for (const TRect& part : rects) {
      // Clipping only ever narrows, so without the save and restore the second part would be cut
      // down to its overlap with the first.
      const int32_t saved = SaveDC(dc);
      IntersectClipRect(dc, part.Left, part.Top, part.Right, part.Bottom);
      PaintBorderPass(control, dc, window, client, w, frameLineCount);
      RestoreDC(dc, saved);
    }
  } else {
    ExcludeClipRect(dc, client.Left, client.Top, client.Right, client.Bottom);
    PaintBorderPass(control, dc, window, client, w, frameLineCount);
  }
  ReleaseDC(wnd, dc);
}

}  // namespace kw
