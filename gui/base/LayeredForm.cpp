/*
 * Keeps a form's bitmap, content rectangle and window in step. SetContentRect resizes the bitmap
 * and may render it; a layered push then carries position and size along with the pixels, while an
 * opaque window is placed by PlaceWindow. Painting either redraws everything through RenderNow or
 * gathers a pending area that WM_PAINT later flushes. fApplyingPosition marks the moves made here,
 * so that WM_WINDOWPOSCHANGED takes over only those that come from elsewhere. A drag runs from
 * MouseDown through DragTo back into SetContentRect.
 */
#include "gui/base/LayeredForm.h"

#include <algorithm>

#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/VectorForm.h"
#include "gui/vcl/Messages.h"
#include "platform/WinCursor.h"
#include "platform/WinPaint.h"
#include "platform/WinWindows.h"

namespace kw {

namespace {

bool LayeredRectEmpty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

// Shared edges count as inside, so a rectangle contains itself.
bool LayeredRectContains(const TRect& outer, const TRect& inner) {
  return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
         inner.Bottom <= outer.Bottom;
}

}  // namespace

TLayeredForm::TLayeredForm(TComponent* owner) : TCustomWPForm(owner), fBitmap(new TDIBmp(1, 1, 32, false)) {
  // Needs the bitmap from the initializer list, as ResizeBuffer reads its size at once.
  SetContentRect({32, 32, 64, 64}, false);
  NoActivate = true;
}

TLayeredForm::~TLayeredForm() {
  Destroying();
  // The window goes before the bitmap, because messages sent during its destruction can still
  // reach Dispatch, which paints into fBitmap.
  DestroyHandle();
  delete fBitmap;
  fBitmap = nullptr;
}

void TLayeredForm::CreateParams(TCreateParams& p) {
  TCustomWPForm::CreateParams(p);
  // A form with a parent is an ordinary child and gets neither the tool-window and layered styles
  // nor the screen position.
  if (Parent()) return;
  p.ExStyle |= WS_EX_TOOLWINDOW;
  if (fOpacity < 256) p.ExStyle |= WS_EX_LAYERED;
  const TRect w = WindowRectOfContent();
  p.X = w.Left;
  p.Y = w.Top;
  p.Width = w.Width();
  p.Height = w.Height();
}

void TLayeredForm::CreateWnd() {
  TCustomWPForm::CreateWnd();
  PlaceWindow();
}

TRect TLayeredForm::WindowRectOfContent() const {
  return {fContent.Left - OuterMargins.Left, fContent.Top - OuterMargins.Top, fContent.Right + OuterMargins.Right,
          fContent.Bottom + OuterMargins.Bottom};
}

void TLayeredForm::PlaceWindow() {
  if (!HandleAllocated()) return;
  const TRect w = WindowRectOfContent();
  fApplyingPosition = true;
  SetWindowPos(Handle(), 0, w.Left, w.Top, w.Width(), w.Height(), SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOZORDER);
  fApplyingPosition = false;
}

void TLayeredForm::SetContentRect(const TRect& r, bool render) {
  // Keeps the content at least 1 x 1: {50, 50, 40, 60} becomes {50, 50, 51, 60}.
  fContent = {r.Left, r.Top, std::max(r.Right, r.Left + 1), std::max(r.Bottom, r.Top + 1)};
  ResizeBuffer(fContent.Width(), fContent.Height());
  if (render && AutoRender) RenderNow();
  // Below 256 nothing is placed here: the window follows at the next UpdateLayered, so with render
  // false it stays where it was until then.
  if (fOpacity >= 256) PlaceWindow();
}

bool TLayeredForm::ResizeBuffer(int32_t width, int32_t height) {
  if (OnResizing) OnResizing(this);
  const int32_t w = std::max(width, MinMax().Left) + OuterMargins.Left + OuterMargins.Right;
  const int32_t h = std::max(height, MinMax().Top) + OuterMargins.Top + OuterMargins.Bottom;
  // An unchanged size keeps the pixels and skips Resize, though OnResizing has already run; it
  // comes first so that a handler can still change the margins added above.
  if (fBitmap->GetWidth() == w && fBitmap->GetHeight() == h && fBitmap->BitCount() == 32) return false;
  fBitmap->SetSizeAndDepth(w, h, 32);
  Resize();
  return true;
}

void TLayeredForm::SetOpacity(int32_t value) {
  if (value == fOpacity) return;
  fOpacity = value;
  // The styles go first, as UpdateLayeredWindow needs WS_EX_LAYERED on the window.
  UpdateWindowStyles();
  UpdateLayered();
}

void TLayeredForm::UpdateLayered() {
  if (!HandleAllocated() || !IsWindowVisible(Handle())) return;
  if (fOpacity < 256) {
    TBlendFunction blend;
    // Opacity 255 with a fade of 128 gives 255 * 128 / 256 = 127; the clamp keeps a larger fade
    // from wrapping in the byte.
    blend.SourceConstantAlpha = uint8_t(std::clamp(fOpacity * fFade / 256, 0, 255));
    blend.AlphaFormat = fBitmap->BitCount() == 32 ? AC_SRC_ALPHA : 0;
    const uint32_t flags = fBitmap->BitCount() == 32 || blend.SourceConstantAlpha != 255 ? ULW_ALPHA : ULW_OPAQUE;
    const TPoint pos{fContent.Left - OuterMargins.Left, fContent.Top - OuterMargins.Top};
    const TPoint size{fBitmap->GetWidth(), fBitmap->GetHeight()};
    fApplyingPosition = true;
    // An empty pending area means the whole bitmap is pushed, otherwise just that area; callers
    // choose by clearing fPending before or after this call.
    UpdateLayeredWindow(Handle(), &pos, &size, reinterpret_cast<const uint32_t*>(fBitmap->GetScanLine(0)),
                        fBitmap->Stride(), &blend, flags, LayeredRectEmpty(fPending) ? nullptr : &fPending);
    fApplyingPosition = false;
    return;
  }
  if (HDC dc = GetDC(Handle())) {
    fBitmap->DrawToDC(dc, 0, 0, fBitmap->GetBoundsRect());
    ReleaseDC(Handle(), dc);
  }
}

void TLayeredForm::PaintWhole() {
  fBitmap->ResetClipRect();
  Perform(CM_PAINTBITMAP, 0, reinterpret_cast<intptr_t>(fBitmap));
}

void TLayeredForm::RenderNow() {
  PaintWhole();
  // Cleared before the push, so that all of the bitmap goes out.
  fPending = {};
  UpdateLayered();
  // The window is now up to date, and validating it saves the WM_PAINT that earlier invalidations
  // would still bring.
  if (HandleAllocated()) ValidateRect(Handle(), nullptr);
}

void TLayeredForm::Flush() {
  if (LayeredRectEmpty(fPending)) return;
  // Clipping limits the repaint to the pending area, and fPending is kept until after
  // UpdateLayered so that the push is limited to it too.
  fBitmap->SetClipRect(fPending);
  Perform(CM_PAINTBITMAP, 0, reinterpret_cast<intptr_t>(fBitmap));
  fBitmap->ResetClipRect();
  UpdateLayered();
  fPending = {};
}

void TLayeredForm::InvalidateLayered(const TRect& r) {
  if (!HandleAllocated()) return;
  // The pending area is a single bounding box: {0, 0, 10, 10} joined with {20, 20, 30, 30} gives
  // {0, 0, 30, 30}.
  if (LayeredRectEmpty(fPending)) fPending = r;
  else if (!LayeredRectContains(fPending, r))
    fPending = {std::min(fPending.Left, r.Left), std::min(fPending.Top, r.Top), std::max(fPending.Right, r.Right),
                std::max(fPending.Bottom, r.Bottom)};
  InvalidateRect(Handle(), nullptr, false);
}

void TLayeredForm::Invalidate() { InvalidateLayered(fBitmap->GetBoundsRect()); }

void TLayeredForm::ShowForm() { SetVisible(true); }

void TLayeredForm::UpdateWindowStyles() {
  TCustomWPForm::UpdateWindowStyles();
  if (!HandleAllocated()) return;
  const auto ex = uint32_t(GetWindowLongPtr(Handle(), GWL_EXSTYLE));
  // Starts from the present flags with the two managed ones removed, so that styles set by others
  // survive.
  uint32_t wanted = (ex & ~(WS_EX_TRANSPARENT | WS_EX_LAYERED)) | WS_EX_TOOLWINDOW;
  if (!TakesMouse()) wanted |= WS_EX_TRANSPARENT;
  if (fOpacity < 256) wanted |= WS_EX_LAYERED;
  // The tool-window flag alone is no reason to write.
  if (wanted != (ex | WS_EX_TOOLWINDOW)) SetWindowLongPtr(Handle(), GWL_EXSTYLE, intptr_t(wanted));
}

void TLayeredForm::ConstrainPosition(int32_t& x, int32_t& y, int32_t height, int32_t width) {
  const int32_t c = PopupDispMetrics ? PopupDispMetrics->ScaleInt(16) : 16;
  const int32_t w = width > 0 ? width : fContent.Width();
  const int32_t h = height > 0 ? height : fContent.Height();
  const TRect& v = VirtualWorkArea;
  // Leaves a strip of c pixels reachable on each side: in a work area from 0 to 1920, a form 300
  // wide may have x from -284 to 1904. The lower bound is applied first, so the upper one wins in
  // a conflict.
  x = std::min(std::max(x, v.Left + c - w), v.Right - c);
  y = std::min(std::max(y, v.Top + c - h), v.Bottom - c);
}

int32_t TLayeredForm::FrameHitTest(int32_t x, int32_t y) {
  const int32_t xi = x - OuterMargins.Left - InnerMargins.Left, yi = y - OuterMargins.Top - InnerMargins.Top;
  const TRect& b = WindowBorder();
  const int32_t iw = fContent.Width() - b.Left - b.Right - InnerMargins.Left - InnerMargins.Right;
  const int32_t ih = fContent.Height() - b.Top - b.Bottom - InnerMargins.Top - InnerMargins.Bottom;
  if (xi >= 0 && yi >= 0 && xi < iw && yi < ih) return kLayeredZoneMove;
  const int32_t c = PopupDispMetrics ? PopupDispMetrics->ScaleInt(6) : 6;
  // Column plus row gives the zone: left 1, right 2, top 3, bottom 6, and the corners are their
  // sums, so bottom right is 8. A point within c pixels of a corner counts as that corner, which
  // makes corners easier to catch. Left and top win when the inner rectangle is too narrow.
  const int32_t across = xi < c ? 1 : xi >= iw - c ? 2 : 0;
  const int32_t down = yi < c ? 3 : yi >= ih - c ? 6 : 0;
  return across + down;
}

void TLayeredForm::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (button == TMouseButton::mbLeft) {
    const int32_t zone = FrameHitTest(x, y);
    const TPoint s = ClientToScreen({x, y});
    const bool rightEdge = zone == 2 || zone == 5 || zone == 8, bottomEdge = zone == 6 || zone == 7 || zone == 8;
    // Stores the distance from the cursor to the edge being dragged, so that the edge doesn't jump
    // to the cursor: with the right edge at 400 and a press at 403 the grab is 3, and a cursor at
    // 453 puts the edge at 450.
    fGrab = {s.X - (rightEdge ? fContent.Right : fContent.Left), s.Y - (bottomEdge ? fContent.Bottom : fContent.Top)};
    fDragZone = zone;
    if (zone != kLayeredZoneNone) {
      SetMouseCapture(true);
      Resize();
      Invalidate();
    }
    fCursorZone = zone;
  }
  TCustomWPForm::MouseDown(button, shift, x, y);
}

void TLayeredForm::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (fDragZone != kLayeredZoneNone) DragTo(shift, ClientToScreen({x, y}));
  else fCursorZone = FrameHitTest(x, y);
  TCustomWPForm::MouseMove(shift, x, y);
}

void TLayeredForm::DragTo(TShiftState shift, TPoint s) {
  TRect r = fContent;
  if (fDragZone == kLayeredZoneMove) {
    // Alt holds the horizontal position and Shift the vertical one, which restricts the move to
    // one axis.
    int32_t left = (shift & ssAlt) ? r.Left : s.X - fGrab.X;
    int32_t top = (shift & ssShift) ? r.Top : s.Y - fGrab.Y;
    ConstrainPosition(left, top, 0, 0);
    r = {left, top, left + fContent.Width(), top + fContent.Height()};
  } else {
    const int32_t z = fDragZone;
    if (z == 1 || z == 4 || z == 7) r.Left = s.X - fGrab.X;
    if (z == 2 || z == 5 || z == 8) r.Right = s.X - fGrab.X;
    if (z == 3 || z == 4 || z == 5) r.Top = s.Y - fGrab.Y;
    if (z == 6 || z == 7 || z == 8) r.Bottom = s.Y - fGrab.Y;
    // Shift makes the content square from its width, at corners only; the edge being dragged moves
    // and the opposite one stays.
    if (shift & ssShift) {
      if (z == 7 || z == 8) r.Bottom = r.Top + r.Width();
      if (z == 4 || z == 5) r.Top = r.Bottom - r.Width();
    }
    SnapFormRect(this, z, r);
  }
  SetContentRect(r, true);
  fCursorZone = fDragZone;
}

void TLayeredForm::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (button == TMouseButton::mbLeft && fDragZone != kLayeredZoneNone) {
    fDragZone = kLayeredZoneNone;
    SetMouseCapture(false);
    Resize();
    Invalidate();
    fCursorZone = 0;
  }
  TCustomWPForm::MouseUp(button, shift, x, y);
}

void TLayeredForm::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_PAINT:
      if (!m.WParam) {
        TPaintStruct ps;
        // Nothing is drawn between these two calls; they validate the update region, without which
        // WM_PAINT would keep coming. The drawing is left to Flush.
        BeginPaint(Handle(), ps);
        EndPaint(Handle(), ps);
      }
      Flush();
      return;
    case WM_NCHITTEST: {
      TCustomWPForm::Dispatch(m);
      const TPoint p = LParamToPoint(m.LParam);
      // Both sides are in screen coordinates. Points in the outer margins answer HTTRANSPARENT, so
      // the shadow takes no mouse input.
      const bool inside = p.X >= fContent.Left && p.X < fContent.Right && p.Y >= fContent.Top && p.Y < fContent.Bottom;
      m.Result = inside ? HTCLIENT : HTTRANSPARENT;
      return;
    }
    case WM_MOUSEACTIVATE:
      if (NoActivate) {
        m.Result = MA_NOACTIVATE;
        return;
      }
      break;
    case WM_WINDOWPOSCHANGED: {
      TCustomWPForm::Dispatch(m);
      TRect w;
      // A move made by PlaceWindow or UpdateLayered already comes from fContent; handling it again
      // would start another render.
      if (fApplyingPosition || !GetWindowRect(Handle(), w)) return;
      const TRect content{w.Left + OuterMargins.Left, w.Top + OuterMargins.Top, w.Right - OuterMargins.Right,
                          w.Bottom - OuterMargins.Bottom};
      if (content != fContent) SetContentRect(content, true);
      return;
    }
    case WM_WINDOWPOSCHANGING:
      TCustomWPForm::Dispatch(m);
      // A hidden window can't be pushed to, so its pending area is dropped; the full render on
      // showing makes up for it.
      if (!IsWindowVisible(Handle())) fPending = {};
      return;
    case WM_SETCURSOR:
      if (LoWordSigned(m.LParam) == HTCLIENT && fCursorZone != 0) {
        kw::SetCursor(LoadCursor(0, ZoneCursorId(fCursorZone)));
        m.Result = 1;
        return;
      }
      break;
    case CM_SHOWINGCHANGED:
      TCustomWPForm::Dispatch(m);
      if (Showing()) RenderNow();
      return;
    default: break;
  }
  TCustomWPForm::Dispatch(m);
}

}  // namespace kw
