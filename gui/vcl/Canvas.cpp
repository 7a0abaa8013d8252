/*
 * Draws lines, rectangles, text, graphics and single pixels with the canvas's pen, brush and font
 * onto the TDIB that Target() supplies. That is the caller's bitmap, a wrap over the context's own
 * pixels, or a copy of the clipped part when one rectangle cannot describe the clip. A wrap or
 * copy is built once per context and kept until SetHandle changes the context, at which point
 * PutBack writes a copy back. Without a target nothing is drawn. TControlCanvas adds a context
 * made on demand from the control's window.
 */
#include "gui/vcl/Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/ColorTools.h"
#include "gui/base/Graphic.h"
#include "gui/vcl/Control.h"
#include "gui/vcl/WinControl.h"
#include "platform/WinPaint.h"

namespace kw {

namespace {

// Swaps edges so that a rectangle given from any corner gets a non-negative size: {10, 8, 2, 3}
// becomes {2, 3, 10, 8}.
TRect Normalized(TRect r) {
  if (r.Right < r.Left) std::swap(r.Left, r.Right);
  if (r.Bottom < r.Top) std::swap(r.Top, r.Bottom);
  return r;
}

}  // namespace

TCanvas::TCanvas() {
  // A font change only sets a flag, and QuickFont() rebuilds at the next use, so several changes
  // in a row cost one rebuild.
  fFont.OnChange = {[](void* d, TObject*) { static_cast<TCanvas*>(d)->fFontDirty = true; }, this};
  fBrush.SetColor(clWhite);
}

TCanvas::~TCanvas() { PutBack(); }

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

void TCanvas::SetBitmap(TDIB* bitmap) {
  SetHandle(0);
  fBitmap = bitmap;
}

// Setting the same context again keeps the wrap or copy, with the clip and origin read when it was
// built. PutBack must run before fDC is replaced because it blits through the old context. A real
// context displaces the bitmap; 0 leaves the bitmap in place.
void TCanvas::SetHandle(HDC dc) {
  if (dc == fDC) return;
  PutBack();
  fDC = dc;
  fWrapped = false;
  if (dc) fBitmap = nullptr;
}

HDC TCanvas::Handle() {
  if (!fDC) CreateHandle();
  return fDC;
}

TDIB* TCanvas::Target() {
  // A bitmap goes first, so no context is made while one is set.
  if (fBitmap) return fBitmap;
  if (!Handle()) return nullptr;
  if (fBacked) return &fBack;
  if (fWrapped) return &fWrap;
  TDCSurface sf;
  if (!GetDCSurface(fDC, sf)) return nullptr;
  const TRect b = sf.Clip.Bounds();
  // Subtracting the origin turns buffer coordinates into canvas coordinates: with the origin at x
  // = 10, a clip from 15 to 40 becomes 5 to 30.
  const TRect clip = sf.Clip.IsEmpty() ? TRect{}
                                       : TRect{b.Left - sf.Origin.X, b.Top - sf.Origin.Y, b.Right - sf.Origin.X,
                                               b.Bottom - sf.Origin.Y};
  if (sf.Clip.Kind() == COMPLEXREGION) {
    // One clip rectangle cannot hold this clip: draw into a copy of its bounds instead.
    fBack.SetSizeAndDepth(b.Width(), b.Height(), 32);
    for (int32_t y = 0; y < b.Height(); ++y)
      std::memcpy(fBack.GetScanLine(y), sf.Pixels + size_t(b.Top + y) * size_t(sf.Width) + size_t(b.Left),
                  size_t(b.Width()) * 4);
    // The copy begins at the clip's corner, so origin 10 and clip left 15 give the copy an origin
    // of -5, and canvas x = 5 lands in its column 0.
    fBack.OffsetOrigin(sf.Origin.X - b.Left - fBack.OriginX(), sf.Origin.Y - b.Top - fBack.OriginY(), 0);
    fBack.SetClipRect(clip);
    fBackArea = b;
    fBacked = true;
    return &fBack;
  }
  if (!fWrap.WrapPixels(reinterpret_cast<uint8_t*>(sf.Pixels), sf.Width, sf.Height, sf.Stride)) return nullptr;
  // The wrap may keep an origin from an earlier context: set it, do not add to it.
  fWrap.OffsetOrigin(sf.Origin.X - fWrap.OriginX(), sf.Origin.Y - fWrap.OriginY(), 0);
  fWrap.SetClipRect(clip);
  fWrapped = true;
  return &fWrap;
}

// The copy's place is kept in buffer coordinates, so the context's present origin is subtracted to
// address it through the context. The flag is cleared first: if the surface can no longer be had,
// the copy is dropped.
void TCanvas::PutBack() {
  if (!fBacked) return;
  fBacked = false;
  TDCSurface sf;
  if (!fDC || !GetDCSurface(fDC, sf)) return;
  BlitToDC(fDC, fBackArea.Left - sf.Origin.X, fBackArea.Top - sf.Origin.Y, fBackArea.Width(), fBackArea.Height(),
           reinterpret_cast<const uint32_t*>(fBack.GetPixels()), fBack.Stride(), false);
}

TRect TCanvas::ClipRect() {
  TDIB* t = Target();
  return t ? t->GetClipRect() : TRect{};
}

TQuickFont& TCanvas::QuickFont() {
  if (!fQuickFont) fQuickFont = std::make_unique<TQuickFont>();
  if (fFontDirty) {
    fQuickFont->AssignPlatformFont(fFont.ToPlatformFont());
    fFontDirty = false;
  }
  return *fQuickFont;
}

void TCanvas::FillRect(const TRect& r) {
  TDIB* t = Target();
  if (!t || fBrush.Style() == TBrushStyle::bsClear) return;
  Changing();
  const uint32_t c = ColorToPixel(fBrush.Color());
  t->FillRect(Normalized(r), c, 256);
  Changed();
}

void TCanvas::FrameRect(const TRect& r) {
  TDIB* t = Target();
  if (!t) return;
  Changing();
  const uint32_t c = ColorToPixel(fBrush.Color());
  t->FrameRect(Normalized(r), c, 256, 1);
  Changed();
}

void TCanvas::Rectangle(const TRect& r) {
  TDIB* t = Target();
  if (!t) return;
  Changing();
  const TRect n = Normalized(r);
  // The fill is inset by the pen width so that it does not run under the frame. A 10 by 10
  // rectangle with a pen of 2 is filled from 2 to 8; a clear pen gives 0 and the fill covers it
  // all.
  const int32_t w = fPen.Style() == TPenStyle::psClear ? 0 : std::max(1, fPen.Width());
  if (fBrush.Style() != TBrushStyle::bsClear)
    t->FillRect({n.Left + w, n.Top + w, n.Right - w, n.Bottom - w}, ColorToPixel(fBrush.Color()), 256);
  if (w) t->FrameRect(n, ColorToPixel(fPen.Color()), 256, w);
  Changed();
}

void TCanvas::MoveTo(int32_t x, int32_t y) { PenPos = {x, y}; }

// Leaves Changing and Changed to the caller.
void TCanvas::Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  TDIB* t = Target();
  if (!t || fPen.Style() == TPenStyle::psClear) return;
  const uint32_t c = ColorToPixel(fPen.Color());
  const int32_t w = std::max(1, fPen.Width());
  if (y0 == y1) {
    // The start pixel is drawn and the end pixel is not, in either direction: from x = 2 to 5
    // fills 2 to 4, and from 5 to 2 fills 3 to 5. A width of 3 at y = 10 covers rows 9 to 11, a
    // width of 2 rows 10 and 11.
    t->FillRect({std::min(x0, x1 + (x1 < x0 ? 1 : 0)), y0 - (w - 1) / 2, std::max(x0 + (x1 < x0 ? 1 : 0), x1),
                 y0 - (w - 1) / 2 + w},
                c, 256);
  } else if (x0 == x1) {
    t->FillRect({x0 - (w - 1) / 2, std::min(y0, y1 + (y1 < y0 ? 1 : 0)), x0 - (w - 1) / 2 + w,
                 std::max(y0 + (y1 < y0 ? 1 : 0), y1)},
                c, 256);
  } else {
    // The half pixel moves both ends to pixel centres, and the width is passed as a radius.
    t->DrawThickLineAA(c, 0, float(x0) + 0.5f, float(y0) + 0.5f, float(x1) + 0.5f, float(y1) + 0.5f,
                       float(w) * 0.5f, 1.0f);
  }
}

// PenPos moves on even when there is no target or the pen is clear.
void TCanvas::LineTo(int32_t x, int32_t y) {
  Changing();
  Line(PenPos.X, PenPos.Y, x, y);
  PenPos = {x, y};
  Changed();
}

TSize TCanvas::TextExtent(const std::string& text) {
  int32_t w = 0, h = 0;
  QuickFont().MeasureText(text, w, h, 0);
  return {w, h};
}

void TCanvas::TextOut(int32_t x, int32_t y, const std::string& text) {
  TDIB* t = Target();
  if (!t) return;
  Changing();
  const TSize size = TextExtent(text);
  const uint32_t colour = ColorToPixel(fFont.Color());
  if (fBrush.Style() != TBrushStyle::bsClear)
    t->FillRect({x, y, x + size.Cx, y + size.Cy}, ColorToPixel(fBrush.Color()), 256);
  t->DrawTextAt(QuickFont(), text, x, y, 0, colour, 256);
  PenPos = {x + size.Cx, y};
  Changed();
}

void TCanvas::TextRect(const TRect& r, int32_t x, int32_t y, const std::string& text) {
  TDIB* t = Target();
  if (!t) return;
  const TRect saved = t->GetClipRect();
  // The background is filled over the whole rectangle while the brush is still set. The brush is
  // then made clear so that TextOut does not fill behind the text a second time. The old clip
  // comes back even when the intersection was empty.
  if (t->IntersectClipRect(Normalized(r))) {
    if (fBrush.Style() != TBrushStyle::bsClear) FillRect(r);
    const TBrushStyle style = fBrush.Style();
    fBrush.SetStyle(TBrushStyle::bsClear);
    TextOut(x, y, text);
    fBrush.SetStyle(style);
  }
  t->SetClipRect(saved);
}

void TCanvas::Draw(int32_t x, int32_t y, const TGraphic& graphic) {
  TDIB* t = Target();
  if (!t || t->BitCount() != 32) return;
  Changing();
  // The graphic writes whole pixels; keep it inside the clip by drawing into a copy of the
  // clipped area when it would reach outside.
  const TRect clip = t->GetClipRect();
  // With a clip from 0 to 100 and a graphic 30 wide at x = -10, the area runs from 0 to 20 and the
  // graphic is drawn at -10 in the copy, which cuts off its first 10 columns.
  const TRect area{std::max(clip.Left, x), std::max(clip.Top, y), std::min(clip.Right, x + graphic.GetWidth()),
                   std::min(clip.Bottom, y + graphic.GetHeight())};
  if (area.Width() > 0 && area.Height() > 0) {
    TDIB part(area.Width(), area.Height(), 32);
    // The copy starts with the present pixels, so those the graphic does not write return
    // unchanged.
    t->CopyTo(part, 0, 0, area);
    graphic.DrawTo32(part.GetPixels(), part.GetWidth(), part.GetHeight(), part.Stride(), x - area.Left,
                     y - area.Top);
    part.CopyTo(*t, area.Left, area.Top, {0, 0, area.Width(), area.Height()});
  }
  Changed();
}

// Renders the graphic at its own size, scales that and leaves clipping to Draw. Reversed edges are
// swapped, so they do not mirror the picture.
void TCanvas::StretchDraw(const TRect& r, const TGraphic& graphic) {
  const TRect n = Normalized(r);
  if (n.Width() <= 0 || n.Height() <= 0 || graphic.GetWidth() <= 0 || graphic.GetHeight() <= 0) return;
  TDIB source(graphic.GetWidth(), graphic.GetHeight(), 32);
  graphic.DrawTo32(source.GetPixels(), source.GetWidth(), source.GetHeight(), source.Stride(), 0, 0);
  TDIB scaled(n.Width(), n.Height(), 32);
  source.ResizeTo(scaled, source.GetBoundsRect(), scaled.GetBoundsRect(), 1);
  Draw(n.Left, n.Top, scaled);
}

TColor TCanvas::GetPixel(int32_t x, int32_t y) {
  TDIB* t = Target();
  if (!t) return clNone;
  const TRect c = t->GetClipRect();
  if (x < c.Left || y < c.Top || x >= c.Right || y >= c.Bottom) return clNone;
  return TColor(t->GetPixelColor(x + t->OriginX(), y + t->OriginY()));
}

void TCanvas::SetPixel(int32_t x, int32_t y, TColor colour) {
  TDIB* t = Target();
  if (!t) return;
  Changing();
  t->FillRect({x, y, x + 1, y + 1}, ColorToPixel(colour), 256);
  Changed();
}

// ---- TControlCanvas ----------------------------------------------------------------------------

TControlCanvas::~TControlCanvas() { FreeOwnHandle(); }

void TControlCanvas::CreateHandle() {
  if (!fControl) return;
  TWinControl* windowed = dynamic_cast<TWinControl*>(fControl);
  // A control without a window of its own draws in its parent's. A window that does not exist yet
  // is not created for this; the canvas just stays without a context.
  TWinControl* host = windowed ? windowed : fControl->Parent();
  if (!host || !host->HandleAllocated()) return;
  fOwnWnd = host->Handle();
  fOwnDC = GetDC(fOwnWnd);
  if (!fOwnDC) return;
  if (!windowed) {
    // The origin moves first, because the clip rectangle after it is given in the control's own
    // coordinates.
    OffsetViewportOrgEx(fOwnDC, fControl->Left(), fControl->Top(), nullptr);
    IntersectClipRect(fOwnDC, 0, 0, fControl->Width(), fControl->Height());
  }
  SetHandle(fOwnDC);
}

void TControlCanvas::FreeHandle() { FreeOwnHandle(); }

// SetHandle(0) must come before ReleaseDC, since a pending copy still has to go out through this
// context. If the canvas was meanwhile given another context, that one stays set.
void TControlCanvas::FreeOwnHandle() {
  if (!fOwnDC) return;
  if (CurrentHandle() == fOwnDC) SetHandle(0);
  ReleaseDC(fOwnWnd, fOwnDC);
  fOwnDC = 0;
  fOwnWnd = 0;
}

}  // namespace kw
