// A canvas: the font, pen and brush a control draws with, over a bitmap (TDIB) or a window's
// drawing context. Over a context it draws straight into the window's buffer, clipped to
// what the context may draw; the bitmap calls of TDIB stay open through Target(). A bitmap
// clips to one rectangle, so where the context's clip is more than one (a windowed child
// above, say) the canvas draws into a copy of the clip's bounds and puts it back through the
// context, which clips, when it lets go of the context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/base/DIB.h"
#include "gui/vcl/Graphics.h"
#include "platform/WinTypes.h"

namespace kw {

class TControl;
class TGraphic;

struct TSize {
  int32_t Cx = 0, Cy = 0;
  bool operator==(const TSize&) const = default;
};

class TCanvas : public TPersistent {
 public:
  TCanvas();
  ~TCanvas() override;

  TFont& Font() { return fFont; }
  TPen& Pen() { return fPen; }
  TBrush& Brush() { return fBrush; }

  // Draws into a bitmap the caller keeps (null: nothing).
  void SetBitmap(TDIB* bitmap);
  // Draws through a window's context (0: none); the canvas does not release it.
  void SetHandle(HDC dc);
  // The context; a control's canvas makes one when it has none.
  HDC Handle();
  bool HandleAllocated() const { return fDC != 0; }
  // The bitmap drawn into, its origin at the canvas's (0, 0) and clipped; null when the
  // canvas has no target. Over a context of a many-rectangle clip it is a copy that reaches
  // the window when the canvas is given another context or bitmap, or none.
  TDIB* Target();
  // The clip rectangle in canvas coordinates.
  TRect ClipRect();

  TPoint PenPos;
  void MoveTo(int32_t x, int32_t y);
  // A line with the pen from PenPos, not including the end point.
  void LineTo(int32_t x, int32_t y);
  // Fill with the brush; FrameRect outlines with the brush colour; Rectangle fills with the
  // brush and outlines with the pen.
  void FillRect(const TRect& r);
  void FrameRect(const TRect& r);
  void Rectangle(const TRect& r);
  // Text in the font's colour, its top-left at (x, y), on the brush unless it is clear.
  void TextOut(int32_t x, int32_t y, const std::string& text);
  // The same, clipped to the rectangle.
  void TextRect(const TRect& r, int32_t x, int32_t y, const std::string& text);
  TSize TextExtent(const std::string& text);
  int32_t TextWidth(const std::string& text) { return TextExtent(text).Cx; }
  int32_t TextHeight(const std::string& text) { return TextExtent(text).Cy; }
  void Draw(int32_t x, int32_t y, const TGraphic& graphic);
  void StretchDraw(const TRect& r, const TGraphic& graphic);
  TColor GetPixel(int32_t x, int32_t y);
  void SetPixel(int32_t x, int32_t y, TColor colour);

  // Told around every drawing call.
  TNotifyEvent OnChange, OnChanging;

 protected:
  // A control's canvas makes and frees its own context here.
  virtual void CreateHandle() {}
  virtual void FreeHandle() {}
  HDC CurrentHandle() const { return fDC; }
  void Changing();
  void Changed();

 private:
  TFont fFont;
  TPen fPen;
  TBrush fBrush;
  TDIB* fBitmap = nullptr;
  HDC fDC = 0;
  TDIB fWrap;    // over the window buffer behind the context
  bool fWrapped = false;
  TDIB fBack;       // the copy drawn into when the context's clip is not one rectangle
  TRect fBackArea;  // where the copy came from, in the window buffer's coordinates
  bool fBacked = false;
  std::unique_ptr<TQuickFont> fQuickFont;
  bool fFontDirty = true;

  TQuickFont& QuickFont();
  // Puts the copy back through the context (its clip keeps what lies above untouched).
  void PutBack();
  void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
};

// The canvas of a control: it draws onto the control's place in its window.
class TControlCanvas : public TCanvas {
 public:
  explicit TControlCanvas(TControl* control) : fControl(control) {}
  ~TControlCanvas() override;
  TControl* Control() const { return fControl; }
  // Lets go of the context the canvas made itself.
  void FreeOwnHandle();

 protected:
  void CreateHandle() override;
  void FreeHandle() override;

 private:
  TControl* fControl;
  HDC fOwnDC = 0;
  HWND fOwnWnd = 0;
};

}  // namespace kw
