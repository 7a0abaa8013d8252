// A toolkit form whose whole picture, with per-pixel alpha, lives in one 32-bit bitmap handed
// to the system as a layered window: floating windows that are not rectangular or cast a
// shadow. Its geometry is a content rectangle on the screen; the window reaches beyond it by
// outer margins (room for the shadow), and only the content takes the mouse. It moves and
// sizes itself from drags inside the content, is a tool window and is never activated.
#pragma once

#include <cstdint>

#include "gui/base/DIBmp.h"
#include "gui/base/WPControl.h"

namespace kw {

// Drag zones besides the sizing edges 1..8.
constexpr int32_t kLayeredZoneNone = 0;
constexpr int32_t kLayeredZoneMove = -2;

class TLayeredForm : public TCustomWPForm {
 public:
  explicit TLayeredForm(TComponent* owner);
  ~TLayeredForm() override;

  // A band inside the content (besides WindowBorder) that counts as frame for the hit test.
  TRect InnerMargins;
  // How far the window and its bitmap reach beyond the content.
  TRect OuterMargins;
  bool AutoRender = true;
  TNotifyEvent OnResizing;  // before the bitmap is resized

  TDIBmp& Bitmap() { return *fBitmap; }
  const TRect& ContentRect() const { return fContent; }
  int32_t Opacity() const { return fOpacity; }
  // 0..255: a layered window with that constant alpha; 256 or more: an ordinary opaque one.
  void SetOpacity(int32_t value);
  int32_t Fade() const { return fFade; }
  void SetFade(int32_t value) { fFade = value; }
  int32_t DragZone() const { return fDragZone; }
  const TRect& PendingArea() const { return fPending; }

  void SetContentRect(const TRect& r, bool render);
  // The bitmap becomes (max(w, minimum width) + outer margins) x (max(h, minimum height) +
  // outer margins); true when that changed its size.
  bool ResizeBuffer(int32_t width, int32_t height);
  void UpdateLayered();
  void RenderNow();
  void Flush();
  void InvalidateLayered(const TRect& r);
  void ShowForm();
  void SetZoneCursor(int32_t zone) { fCursorZone = zone; }
  int32_t CursorZone() const { return fCursorZone; }

  // The zone of a client point: -2 inside the inner rectangle (move), else the sizing edges.
  virtual int32_t FrameHitTest(int32_t x, int32_t y);
  void UpdateWindowStyles() override;
  void ConstrainPosition(int32_t& x, int32_t& y, int32_t height, int32_t width) override;
  void Invalidate() override;
  void Dispatch(TMessage& message) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  // Paints the whole bitmap through the form's paint handler.
  void PaintWhole();
  TRect WindowRectOfContent() const;

 private:
  TDIBmp* fBitmap;
  TRect fContent{32, 32, 64, 64};
  int32_t fOpacity = 255;
  int32_t fFade = 256;
  int32_t fCursorZone = 0;
  int32_t fDragZone = kLayeredZoneNone;
  TPoint fGrab;
  TRect fPending;
  bool fApplyingPosition = false;

  void PlaceWindow();
  void DragTo(TShiftState shift, TPoint screen);
};

}  // namespace kw
