/*
 * Moves itself between two limits as the user drags it and reports each move through OnChanging
 * and OnChange. The position lives in the control's own bounds, while fRatio holds the same place
 * as a share of the range, from which SetRange computes the position anew. Dragging updates the
 * ratio from the position; SetRatio goes the other way. A double click, a right click or a touch
 * tap swaps the current ratio with the saved one.
 */
#include "gui/controls/QuickSplitter.h"

#include <algorithm>
#include <cmath>

#include "core/ColorTools.h"
#include "gui/base/DIB.h"

namespace kw {

TQuickSplitter::TQuickSplitter(TComponent* owner) : TQuickGraphicControl(owner) { SetNoFlicker(true); }

void TQuickSplitter::SetStyle(TBtnFrameStyle style) {
  fStyle = style;
  SetTransparent(style == FS_Transparent || style == FS_VectorTransparent);
  Invalidate();
}

int32_t TQuickSplitter::GetPosition() const { return Vertical() ? Left() : Top(); }

void TQuickSplitter::SetPosition(int32_t value) {
  if (value == GetPosition()) return;
  // The inner max keeps the clamp valid when the range is inverted: the bar then stays at fMin.
  // OnChanging comes after the clamp, so the value a handler sets is used as it is.
  value = std::clamp(value, fMin, std::max(fMin, fMax));
  if (OnChanging) OnChanging(this, value);
  if (Vertical()) SetBounds(value, Top(), Width(), Height());
  else SetBounds(Left(), value, Width(), Height());
  if (OnChange) OnChange(this);
}

float TQuickSplitter::RatioOfPosition() const {
  // An empty range has no ratio, and the middle avoids a division by zero.
  if (fMax == fMin) return 0.5f;
  return std::clamp(float(GetPosition() - fMin) / float(fMax - fMin), 0.f, 1.f);
}

void TQuickSplitter::UpdateRatio() { fRatio = RatioOfPosition(); }

void TQuickSplitter::SetRatio(float x) {
  fRatio = std::clamp(x, 0.f, 1.f);
  // With a range of 100 to 300, a ratio of 0.25 gives 100 + 50 = 150.
  SetPosition(fMin + int32_t(std::nearbyint(double(fMax - fMin) * fRatio)));
}

void TQuickSplitter::SetRange(int32_t min, int32_t max) {
  fMin = min;
  fMax = max;
  SetRatio(fRatio);
}

void TQuickSplitter::RestoreRatio() {
  if (SavedRatio >= 0) {
    // The two ratios change places: at 0.8 with 0.3 saved, the bar goes to 0.3 and saves 0.8, so
    // the next call brings it back.
    UpdateRatio();
    const float target = SavedRatio;
    SavedRatio = fRatio;
    SetRatio(target);
  } else if (DefaultRatio >= 0) {
    SetRatio(DefaultRatio);
  }
}

void TQuickSplitter::CollapseTo(bool collapse, float x) {
  UpdateRatio();
  // Collapsing again at x changes nothing, which keeps SavedRatio from being overwritten by the
  // collapsed ratio.
  if (collapse && fRatio != x) {
    SavedRatio = fRatio;
    SetRatio(x);
  } else if (!collapse && fRatio == x && SavedRatio >= 0) {
    SetRatio(SavedRatio);
  }
}

void TQuickSplitter::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TQuickGraphicControl::MouseDown(button, shift, x, y);
  if (button == TMouseButton::mbLeft) {
    if (shift & ssDouble) {
      RestoreRatio();
      return;
    }
    // Setting the offset is what starts the drag, since Dragging() tests it; a double click has
    // returned before this.
    fPressOffset = Vertical() ? x : y;
    fMoved = false;
    Invalidate();
  } else if (button == TMouseButton::mbMiddle && DefaultRatio >= 0) {
    SetRatio(DefaultRatio);
  }
}

void TQuickSplitter::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TQuickGraphicControl::MouseMove(shift, x, y);
  if (!Dragging()) return;
  // The mouse position is relative to the bar, which itself moves, so the bar's place is added:
  // pressed at 3, with the bar at 100 and the mouse now at 13, it goes to 110.
  const int32_t p = (Vertical() ? x + Left() : y + Top()) - fPressOffset;
  if (p != GetPosition()) fMoved = true;
  SetPosition(p);
  UpdateRatio();
}

void TQuickSplitter::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TQuickGraphicControl::MouseUp(button, shift, x, y);
  // The system's mouse input made from a touch carries the touch mark.
  const bool touch = (shift | MouseMessageShift(0)) & ssTouch;
  // Worked out before the offset is reset below, because Dragging() reads that offset.
  const bool tap = button == TMouseButton::mbLeft && touch && Dragging() && !fMoved;
  if (Dragging()) {
    fPressOffset = kNotDragging;
    Invalidate();
  }
  if (button == TMouseButton::mbRight || tap) RestoreRatio();
}

void TQuickSplitter::Paint() {
  if (OnPaint) {
    OnPaint(this);
    return;
  }
  TDIB* dib = Canvas().DIB;
  if (!dib || fStyle == FS_Transparent || fStyle == FS_VectorTransparent || fStyle >= FS_VectorTransparent) return;
  TColorShade shade;
  InitColorShade(shade, SwapRB(ColorToRGB(Color())), 86);
  DrawLegacyFrame(fStyle, *dib, {0, 0, Width(), Height()}, Dragging() ? 1 : 0, shade);
}

}  // namespace kw
