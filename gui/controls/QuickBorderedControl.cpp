/*
 * Gives a window control a thin border outside its client area. A control with a window painted on
 * its own reserves the band in WM_NCCALCSIZE and draws it in WM_NCPAINT through PaintNonClient;
 * under a buffer root both steps are skipped, because the paint list draws the border there. Both
 * paths depend on PaintsThroughPaintList giving the same answer for sizing and painting.
 */
#include "gui/controls/QuickBorderedControl.h"

#include <algorithm>

#include "gui/base/QuickPaintList.h"
#include "platform/WinPaint.h"
#include "platform/WinRegion.h"
#include "platform/WinWindows.h"

namespace kw {

// A style not listed here gets one pixel, so a new style with another width needs its own case.
int32_t QuickBorderWidth(TQuickBorderStyle style) {
  switch (style) {
    case bsNone:
    case bsUnknown:
    case bsRaised: return 0;
    case bsDouble:
    case bsFlatDouble:
    case bsOpaqueDouble:
    case bsMiterDouble:
    case bsColorDouble:
    case bsOutlineDouble:
    case bsOpaqueDoubleAlt: return 2;
    default: return 1;
  }
}

namespace {

// A control under a buffer root is painted by the root's paint list, border band included;
// only a window painted on its own has a non-client band of its own.
bool PaintsThroughPaintList(TControl* control) {
  if (!IsPaintListChild(control) || !control->Parent()) return false;
  TPoint offset;
  return IsBufferRoot(FindBufferRoot(control->Parent(), offset));
}

}  // namespace

TQuickBorderedControl::TQuickBorderedControl(TComponent* owner) : TExtraQuickCustomControl(owner) {
  RebuildBorderShade();
}

// The shade is derived from the parent's back colour and the bevel depth, so a change of either
// has to come through here before the next paint.
void TQuickBorderedControl::RebuildBorderShade() {
  InitColorShade(fBorderShade, ColorToRGB(GetParentBackColor(this)), fBevelDepth);
}

void TQuickBorderedControl::SetBorderStyle(TQuickBorderStyle style) {
  if (style == fBorderStyle) return;
  fBorderStyle = style;
  // The non-client size is computed when the window is made.
  if (!PaintsThroughPaintList(this) && HandleAllocated()) RecreateWnd();
}

void TQuickBorderedControl::SetBevelDepth(int32_t depth) {
  fBevelDepth = depth;
  RebuildBorderShade();
  Invalidate();
}

TRect TQuickBorderedControl::GetContentRect() { return ClientRect(); }

// Draws in window coordinates, with 0,0 at the window's corner. For a window at 100,50 whose
// client area starts at 102,52, cx and cy are both 2.
void TQuickBorderedControl::PaintNonClient(HRGN update) {
  HDC dc = GetWindowDC(fHandle);
  if (!dc) return;
  TRect window;
  GetWindowRect(fHandle, window);
  TPoint origin{0, 0};
  ::kw::ClientToScreen(fHandle, origin);
  const TRect w{0, 0, window.Width(), window.Height()};
  const int32_t cx = origin.X - window.Left, cy = origin.Y - window.Top;
  TRect client;
  GetClientRect(fHandle, client);
  const TRect c{cx, cy, cx + client.Width(), cy + client.Height()};
  // Windows passes 1 for the whole frame; that and 0 are no real regions and must not reach
  // CombineRgn.
  if (update != 0 && update != HRGN(1)) {
    // What is left of the update region (screen coordinates) outside the client area.
    HRGN rest = CreateRectRgn(0, 0, 0, 0);
    HRGN inside = CreateRectRgn(origin.X, origin.Y, origin.X + client.Width(), origin.Y + client.Height());
    const int32_t kind = CombineRgn(rest, update, inside, RGN_DIFF);
    TRect box;
    GetRgnBox(rest, box);
    DeleteRgn(rest);
    DeleteRgn(inside);
    // Only the client area needs painting, or the regions could not be combined; the DC still has
    // to be released.
    if (kind == NULLREGION || kind == RGN_ERROR) {
      ReleaseDC(fHandle, dc);
      return;
    }
    // This clips to the bounding box of the remainder, which can span the client area, so the
    // exclusion below is needed as well.
    IntersectClipRect(dc, box.Left - window.Left, box.Top - window.Top, box.Right - window.Left,
                      box.Bottom - window.Top);
  }
  ExcludeClipRect(dc, c.Left, c.Top, c.Right, c.Bottom);
  DrawLegacyBorderDC(fBorderStyle, dc, w, fBorderShade);
  ReleaseDC(fHandle, dc);
}

void TQuickBorderedControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_NCCALCSIZE: {
      if (PaintsThroughPaintList(this)) break;
      const int32_t b = QuickBorderWidth(fBorderStyle);
      // With a nonzero WParam, LParam points to a parameter block whose first rectangle is the
      // proposed window; otherwise it points to a bare rectangle. Either is shrunk in place to the
      // client area.
      TRect& r = m.WParam ? reinterpret_cast<TNCCalcSizeParams*>(m.LParam)->Rgrc[0] : *reinterpret_cast<TRect*>(m.LParam);
      // The max stops a tiny window from turning inside out: from 0 to 3 with b = 2, left becomes
      // 2 and right stays at 2 instead of 1.
      r = {r.Left + b, r.Top + b, std::max(r.Left + b, r.Right - b), std::max(r.Top + b, r.Bottom - b)};
      m.Result = 0;
      return;
    }
    // The border belongs to the clickable area.
    case WM_NCHITTEST: m.Result = HTCLIENT; return;
    case WM_NCPAINT:
      if (fBorderStyle != bsNone && !PaintsThroughPaintList(this) && HandleAllocated()) PaintNonClient(HRGN(m.WParam));
      m.Result = 0;
      return;
    case CM_PARENTCOLORCHANGED:
      // The base class goes first, so the shade is built after it has handled the colour change.
      TExtraQuickCustomControl::Dispatch(m);
      RebuildBorderShade();
      return;
    default: break;
  }
  TExtraQuickCustomControl::Dispatch(m);
}

TQuickContainer::TQuickContainer(TComponent* owner) : TQuickCustomControl(owner) {
  ControlStyle |= csAcceptsControls;
  SetQuickFlags((QuickFlags() | qcNoFlicker | qcNoCanvasHandle | qcTransparent | qcNoPaint) & ~qcSolid);
  SetParentColor(true);
}

}  // namespace kw
