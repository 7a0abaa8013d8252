/*
 * Leaves all painting to the OnPaint handler and widens the painted bounds by a border band, whose
 * width is recomputed when the border style or the scale changes.
 */
#include "gui/controls/QuickPaintBox.h"

#include "gui/base/DispMetrics.h"
#include "gui/controls/QuickBorderedControl.h"

namespace kw {

TQuickPaintBox::TQuickPaintBox(TComponent* owner) : TQuickGraphicControl(owner) {
  SetBounds(Left(), Top(), 64, 64);
  ControlStyle |= csOpaque;
  SetNoFlicker(true);
  SetTransparent(false);
}

void TQuickPaintBox::SetBorderStyle(TQuickBorderStyle style) {
  fBorderStyle = style;
  UpdateBorderWidth();
}

void TQuickPaintBox::UpdateBorderWidth() {
  const TDispMetrics* m = GetControlDispMetrics(this);
  const int32_t w = (m ? m->ThinLineWidth : 1) * QuickBorderWidth(fBorderStyle);
  if (w == fBorderWidth) return;
  // Asked for once with the old bounds and once with the new ones, so that a band that shrinks is
  // cleared and one that grows is drawn.
  Invalidate();
  fBorderWidth = w;
  UpdatePaintBounds();
  Invalidate();
}

void TQuickPaintBox::UpdatePaintBounds() {
  TQuickGraphicControl::UpdatePaintBounds();
  const TRect r = PaintBounds();
  const int32_t b = fBorderWidth;
  SetPaintBoundsRect({r.Left - b, r.Top - b, r.Right + b, r.Bottom + b});
}

void TQuickPaintBox::ChangeScale(int32_t m, int32_t d) {
  TQuickGraphicControl::ChangeScale(m, d);
  UpdateBorderWidth();
}

void TQuickPaintBox::Paint() {
  if (OnPaint) OnPaint(this);
}

}  // namespace kw
