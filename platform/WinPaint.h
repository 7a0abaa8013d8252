// Painting: update regions, WM_PAINT made from them, drawing contexts clipped to what a window
// may draw, scrolling, the redraw switch and the one window-update lock, and layered windows.
//
// Every top-level window keeps a buffer of premultiplied blue, green, red, alpha pixels, the
// non-client band included; child windows draw into their top-level window's buffer, at their
// place and clipped to what of them shows. A bitmap may wrap that buffer without copying it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/WinRegion.h"
#include "platform/WinTypes.h"

namespace kw {

// Adds to the update region (client coordinates; null: the whole client area). Children are
// included unless the window has WS_CLIPCHILDREN.
bool InvalidateRect(HWND wnd, const TRect* r, bool erase);
bool InvalidateRgn(HWND wnd, HRGN rgn, bool erase);
bool ValidateRect(HWND wnd, const TRect* r);
bool ValidateRgn(HWND wnd, HRGN rgn);
// The bounds of the update region; false when it is empty.
bool GetUpdateRect(HWND wnd, TRect* r, bool erase);
int32_t GetUpdateRgn(HWND wnd, HRGN rgn, bool erase);
// Sends WM_PAINT at once when the window has something to paint.
bool UpdateWindow(HWND wnd);
// RDW_INVALIDATE / RDW_VALIDATE with RDW_ERASE, RDW_FRAME, RDW_INTERNALPAINT, RDW_NOERASE,
// RDW_NOFRAME; children by RDW_ALLCHILDREN / RDW_NOCHILDREN (neither: unless WS_CLIPCHILDREN);
// RDW_UPDATENOW and RDW_ERASENOW paint before returning. r and rgn in client coordinates.
bool RedrawWindow(HWND wnd, const TRect* r, HRGN rgn, uint32_t flags);

struct TPaintStruct {
  HDC Dc = 0;
  bool Erase = false;  // WM_ERASEBKGND was not handled
  TRect Paint;          // the bounds of what to paint, client coordinates
};
// Sends WM_NCPAINT and WM_ERASEBKGND when due, validates the window and answers a context
// clipped to what was invalid.
HDC BeginPaint(HWND wnd, TPaintStruct& ps);
bool EndPaint(HWND wnd, const TPaintStruct& ps);
// A context for the client area (GetDC) or the whole window (GetWindowDC), clipped to what
// of it shows; nothing shows of a window whose drawing is locked.
HDC GetDC(HWND wnd);
HDC GetWindowDC(HWND wnd);
bool ReleaseDC(HWND wnd, HDC dc);

// What a context draws into: the top-level window's buffer, the place of the context's (0, 0)
// in it, and the clip region in the buffer's coordinates.
struct TDCSurface {
  uint32_t* Pixels = nullptr;
  int32_t Width = 0, Height = 0;
  int32_t Stride = 0;  // bytes
  TPoint Origin;
  TRegion Clip;
};
bool GetDCSurface(HDC dc, TDCSurface& surface);
// Fills (context coordinates) with an opaque pixel colour (blue in the low byte), clipped.
bool FillRectDC(HDC dc, const TRect& r, uint32_t colour);
// The context's background colour, a platform colour (red in the low byte), white when the
// context is made; the older painters fill with it. SetBkColor answers the previous colour,
// both answer CLR_INVALID for an unknown context.
uint32_t SetBkColor(HDC dc, uint32_t colour);
uint32_t GetBkColor(HDC dc);
// Copies 32-bit pixels (premultiplied) to (x, y) of the context, clipped; with alphaBlend
// they are laid over what is there, else they replace it.
bool BlitToDC(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* pixels, int32_t stride,
              bool alphaBlend);
int32_t GetClipBox(HDC dc, TRect& r);
// The context's state: origin and clip. SaveDC answers a level RestoreDC returns to (a
// negative level counts back from the last save).
int32_t SaveDC(HDC dc);
bool RestoreDC(HDC dc, int32_t level);
// Moves the context's (0, 0) by dx, dy; the clip stays where it is on the window.
bool OffsetViewportOrgEx(HDC dc, int32_t dx, int32_t dy, TPoint* old);
bool GetViewportOrgEx(HDC dc, TPoint& origin);
// Narrows the clip to a rectangle, or takes one out of it (context coordinates); answers
// the kind of what is left.
int32_t IntersectClipRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
int32_t ExcludeClipRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
// The window a context draws for.
HWND WindowFromDC(HDC dc);
// The top-level window's buffer itself (a bitmap wraps it); false for other windows.
bool GetWindowSurface(HWND wnd, uint32_t*& pixels, int32_t& width, int32_t& height, int32_t& stride);
// Marks a part of a top-level window's buffer (window coordinates) as changed for the backend.
void SurfaceChanged(HWND wnd, const TRect& r);

// Moves the pixels of the client area (inside scroll, clipped to clip; nulls: all) by dx, dy
// and answers what was uncovered; SW_INVALIDATE invalidates it, SW_ERASE with erase,
// SW_SCROLLCHILDREN moves the children too.
int32_t ScrollWindowEx(HWND wnd, int32_t dx, int32_t dy, const TRect* scroll, const TRect* clip, HRGN update,
                       TRect* updateRect, uint32_t flags);
// Locks the drawing of one window at a time (0 unlocks); false while another is locked. What
// is invalidated meanwhile is painted after the unlock.
bool LockWindowUpdate(HWND wnd);
HWND LockedUpdateWindow();

// Layered windows (WS_EX_LAYERED): a bitmap of premultiplied pixels, a constant alpha and
// a changed rectangle (source coordinates; null: all). pos and size may be null (kept).
bool UpdateLayeredWindow(HWND wnd, const TPoint* pos, const TPoint* size, const uint32_t* pixels, int32_t stride,
                         const TBlendFunction* blend, uint32_t flags, const TRect* dirty);
bool SetLayeredWindowAttributes(HWND wnd, uint32_t colorKey, uint8_t alpha, uint32_t flags);
bool GetLayeredWindowAttributes(HWND wnd, uint32_t* colorKey, uint8_t* alpha, uint32_t* flags);

// The backend that shows top-level windows; the headless one composes them in memory, the
// X11 one shows them on a display. Every call may come with the window layer's lock held:
// record, do not call back.
class TWinBackend {
 public:
  virtual ~TWinBackend() = default;
  // A top-level window's buffer, place, shape, styles, text or visibility changed (dirty:
  // window coordinates).
  virtual void WindowChanged(HWND wnd, const TRect& dirty) {}
  virtual void WindowDestroyed(HWND wnd) {}
  // The program moved the cursor (screen coordinates).
  virtual void CursorWarped(TPoint screen) {}
  // The cursor's shape, or whether it shows (the show counter at 0 or more).
  virtual void CursorShapeChanged(HCURSOR cursor, bool visible) {}
  // The window that holds the mouse capture, and the active window (0: none).
  virtual void CaptureChanged(HWND wnd) {}
  virtual void ActiveChanged(HWND wnd) {}
  // Waits until everything reported so far has reached the display.
  virtual void Flush() {}
  // A child window that outside code draws into (a plugin's editor): the backend keeps a
  // native window of the display at the child's place in its top-level window (rect: window
  // coordinates of the top-level), shown while the child shows, never composited by the
  // layer. Answers the native window's id; 0 when the backend keeps none (headless).
  virtual intptr_t NativeChildChanged(HWND child, HWND topLevel, const TRect& rect, bool visible) { return 0; }
  virtual void NativeChildDestroyed(HWND child) {}
  // What the child's native window shows on the display, 24-bit RGB rows top first; false
  // when the backend keeps none for it or it is not on the display.
  virtual bool ReadNativeChild(HWND child, int32_t& width, int32_t& height, std::vector<uint8_t>& rgb) { return false; }
  // Whether the display composes translucent windows over what lies below them.
  virtual bool Composited() { return false; }
};
void SetWinBackend(TWinBackend* backend);
TWinBackend* CurrentWinBackend();
// Flush of the backend in use (nothing without one).
void FlushWinBackend();
// Whether the backend in use composes translucent windows (false without one).
bool WinBackendComposited();
// Tells the backend where a child window for outside drawing is now and whether it shows;
// answers its native window id (0 without a backend that keeps one). Call on the GUI thread.
intptr_t UpdateNativeChild(HWND child);
void ReleaseNativeChild(HWND child);
// What a shown child window shows, 24-bit RGB rows top first: its native window read back from
// the display when the backend keeps one, else the layer's composition at its place.
bool ReadChildPixels(HWND child, int32_t& width, int32_t& height, std::vector<uint8_t>& rgb);

}  // namespace kw
