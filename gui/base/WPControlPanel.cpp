// The toolkit's panel: its background, its own border and the child forms that follow it.
#include <algorithm>

#include "core/EngineState.h"
#include "gui/base/DIBmp.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/WPControl.h"
#include "gui/base/Wallpaper.h"
#include "platform/WinMessages.h"
#include "platform/WinPaint.h"
#include "platform/WinWindows.h"

namespace kw {

TWPControl::TWPControl(TComponent* owner) : TExtraQuickCustomControl(owner), fBitmap(std::make_unique<TDIBmp>()) {
  ControlStyle |= csAcceptsControls | csOpaque;
  fBitmap->OnChange = [this](TGraphic&) { Invalidate(); };
  fWallpaper.Bitmap = fBitmap.get();
  fWallpaper.ColorSource = this;
  SetParentShowHint(false);
  SetShowHint(true);
}

TWPControl::~TWPControl() {
  fBitmap->OnChange = nullptr;
  fWallpaper.Bitmap = nullptr;
}

void TWPControl::SetWindowBorder(const TRect& r) {
  fWindowBorder = r;
  fWallpaper.Offset = {-r.Left, -r.Top};
  if (HandleAllocated())
    SetWindowPos(Handle(), 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  Invalidate();
}

void TWPControl::SetBorder(const TRect& r) {
  SetWallpaperBorder(fWallpaper, r);
  Invalidate();
}

void TWPControl::SetWallPaper(const TDIB* bitmap) {
  if (bitmap) fBitmap->Assign(bitmap);
  else fBitmap->Clear();
  Invalidate();
}

void TWPControl::ChangeScale(int32_t m, int32_t d) {
  if (m != d && d != 0 && !fBitmap->GetEmpty()) {
    fBitmap->RescaleUniform(0, double(m) / d);
    const TRect b = fWallpaper.Border;
    fWallpaper.Border = {b.Left * m / d, b.Top * m / d, b.Right * m / d, b.Bottom * m / d};
    fWallpaper.Offset = {fWallpaper.Offset.X * m / d, fWallpaper.Offset.Y * m / d};
  }
  TExtraQuickCustomControl::ChangeScale(m, d);
}

void TWPControl::Paint() {
  if (OnPaint) {
    OnPaint(this);
    return;
  }
  if (TDIB* dib = Canvas().DIB) PaintWallpaperDIB(fWallpaper, *dib, Width(), FillAlpha, Height());
  else PaintWallpaperDC(fWallpaper, Canvas().Handle(), Width(), Height());
}

// Child forms snapped to the right or bottom edge follow it; with the child's resize options
// a form snapped to both edges (or to the far one) grows on its own size grid instead.
void TWPControl::MoveSnappedChildren(int32_t w, int32_t h, const TWindowPos& pos) {
  const int32_t nw = pos.Cx, nh = pos.Cy;
  bool locked = false, first = true;
  for (int32_t i = ControlCount() - 1; i >= WindowlessCount(); --i) {
    auto* child = dynamic_cast<TCustomWPForm*>(Controls(i));
    if (!child || !child->ScreenSnap || child->Align() != TAlign::alNone || child->Maximized()) continue;
    const bool collapsed = child->Captionized();
    const bool sizable = child->IsSizable() && !collapsed;
    TRect r = child->BoundsRect();
    const TRect before = r;
    if (r.Left == 0) {
      if (sizable && (child->Options & wpSnapHResize)) r.Right += nw - w;
    } else if (r.Right == w) {
      if (sizable && (child->Options & wpSnapHResize)) {
        r.Right = nw;
        SnapFormRect(child, 1, r);  // sized at its left edge
      }
      r = {nw - r.Width(), r.Top, nw, r.Bottom};
    }
    if (r.Top == 0) {
      if (sizable && (child->Options & wpSnapVResize)) r.Bottom += nh - h;
    } else if (r.Bottom == h) {
      if (sizable && (child->Options & wpSnapVResize)) {
        r.Bottom = nh;
        SnapFormRect(child, 3, r);  // sized at its top edge
      }
      r = {r.Left, nh - r.Height(), r.Right, nh};
    }
    if (r == before) continue;
    if (first && (child->Options & wpNoFlickerSizing) && HandleAllocated()) locked = LockWindowUpdate(Handle());
    first = false;
    // A collapsed form is only moved: its grid would open it to its minimum height.
    const int32_t iw = collapsed ? r.Width() - child->FrameWidth() : child->SnapWidth(r.Width() - child->FrameWidth());
    const int32_t ih = collapsed ? r.Height() - child->FrameHeight() : child->SnapHeight(r.Height() - child->FrameHeight());
    child->SetBounds(r.Left, r.Top, iw + child->FrameWidth(), ih + child->FrameHeight());
  }
  if (locked) LockWindowUpdate(0);
}

void TWPControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_NCCALCSIZE: {
      TRect& r = m.WParam ? reinterpret_cast<TNCCalcSizeParams*>(m.LParam)->Rgrc[0] : *reinterpret_cast<TRect*>(m.LParam);
      const TRect& b = fWindowBorder;
      r = {r.Left + b.Left, r.Top + b.Top, std::max(r.Left + b.Left, r.Right - b.Right),
           std::max(r.Top + b.Top, r.Bottom - b.Bottom)};
      m.Result = 0;
      return;
    }
    case WM_NCPAINT:
      if (fWindowBorder != TRect{}) PaintWindowBorder(this, HRGN(m.WParam), fWallpaper, 1);
      m.Result = 0;
      return;
    case WM_ERASEBKGND: m.Result = 1; return;
    case WM_WINDOWPOSCHANGING: {
      // The bounds fields already hold the new size: the window still has the current one.
      // The children follow once the panel has its new size, so that they may go there.
      const auto* pos = reinterpret_cast<const TWindowPos*>(m.LParam);
      TRect now;
      fSnapFrom = {};
      if (pos && (Options & wpSnapChildren) && !ShuttingDown && !(pos->Flags & SWP_NOSIZE) &&
          GetWindowRect(Handle(), now) && (pos->Cx != now.Width() || pos->Cy != now.Height()))
        fSnapFrom = {now.Width(), now.Height()};
      break;
    }
    case WM_WINDOWPOSCHANGED: {
      TExtraQuickCustomControl::Dispatch(m);
      const auto* pos = reinterpret_cast<const TWindowPos*>(m.LParam);
      const TPoint from = fSnapFrom;
      fSnapFrom = {};
      if (pos && from != TPoint{} && !ShuttingDown) MoveSnappedChildren(from.X, from.Y, *pos);
      return;
    }
    case WM_MOVE:
      TExtraQuickCustomControl::Dispatch(m);
      if (OnMove) OnMove(this);
      return;
    default: break;
  }
  TExtraQuickCustomControl::Dispatch(m);
}

TWPFrame::TWPFrame(TComponent* owner) : TQuickCustomControl(owner) { ControlStyle |= csAcceptsControls; }

}  // namespace kw
