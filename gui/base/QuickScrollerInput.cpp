// The scroll bar's input: presses, drags and releases of the bar, its knob and its arrows,
// held arrows on the shared repeat timer, the wheel, the keys and controller commands.
#include <algorithm>
#include <cmath>

#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickScroller.h"
#include "gui/base/QuickTimer.h"
#include "gui/base/WinTools.h"
#include "platform/WinInput.h"

namespace kw {

namespace {

// Input from the child buttons is converted to scroller coordinates and joins the scroller's own
// in MousePress, which picks fDragMode and records an anchor and a grab offset. MoveByMode then
// turns each pointer move into a ScrollTo or SetViewRange call until EndDrag sets the mode back to
// -1. Arrows, wheel and keys skip the drag modes and scroll in steps from fPosition. Whatever the
// source, a finished user action has to reach Changed, since the release event, fling, elastic
// return and page snap start there; held arrows and keys therefore delay it until they are let go.
constexpr int32_t kScrollerRepeatFirst = 240, kScrollerRepeatNext = 30;

}  // namespace

// ---- the knob and the arrows ------------------------------------------------------------------

TQuickScrollerHandle::TQuickScrollerHandle(TQuickScroller* scroller) : TQuickBtn(scroller), fScroller(scroller) {
  SetStayDown(false);
  SetOptions(Options() | tbNoLostFocus | tbBorder);
  SetQuickControlFlags(this, QuickFlags() | qcSubControl);
  // The same number names the knob as DrawWhat in owner drawing; the arrows use 0 to 3.
  Tag = -2;
  // The scroller runs the knob's presses.
  SetPressHandling(false);
  SetParent(scroller);
}

void TQuickScrollerHandle::SetEdgeReach(int32_t x, int32_t y) {
  if (x == fReachX && y == fReachY) return;
  // Invalidated before and after the change, so that both the old and the new area are repainted
  // when the reach shrinks or grows.
  Invalidate();
  fReachX = x;
  fReachY = y;
  UpdatePaintBounds();
  Invalidate();
}

void TQuickScrollerHandle::UpdatePaintBounds() {
  // The base bounds come first and the reach is added to them; widening the previous result
  // instead would make the area grow with every update.
  TQuickBtn::UpdatePaintBounds();
  const TRect r = PaintBounds();
  SetPaintBoundsRect({r.Left - fReachX, r.Top - fReachY, r.Right + fReachX, r.Bottom + fReachY});
}

void TQuickScrollerHandle::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TQuickBtn::MouseDown(button, shift, x, y);
  // EdgeZone takes knob coordinates, MousePress takes scroller coordinates, hence the two forms of
  // the same point. A zone of 0 or more also tells MousePress that the knob was hit.
  fScroller->MousePress(button, shift, fScroller->EdgeZone(x, y, shift), x + Left(), y + Top());
}

bool TQuickScrollerHandle::DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) {
  // A wheel over the knob scrolls the bar.
  return TQuickBtn::DoMouseWheel(shift, delta, mousePos) || fScroller->WheelBy(shift, delta);
}

void TQuickScrollerHandle::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TQuickBtn::MouseMove(shift, x, y);
  fScroller->KnobMoved(x + Left(), y + Top());
}

TQuickScrollerBtn::TQuickScrollerBtn(TQuickScroller* scroller) : TQuickBtn(scroller), fScroller(scroller) {
  SetStayDown(false);
  SetOptions(Options() | tbNoLostFocus | tbBorder);
  SetQuickControlFlags(this, QuickFlags() | qcSubControl);
  SetParent(scroller);
}

bool TQuickScrollerBtn::DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) {
  return TQuickBtn::DoMouseWheel(shift, delta, mousePos) || fScroller->WheelBy(shift, delta);
}

void TQuickScrollerBtn::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (button != TMouseButton::mbLeft) {
    // Other buttons act on the scroller at that point.
    fScroller->MousePress(button, shift, -1, x + Left(), y + Top());
    return;
  }
  TQuickBtn::MouseDown(button, shift, x, y);
  // Even tags are the start arrows and step backwards, odd ones step forwards.
  fScroller->ArrowPress(Tag == 0 || Tag == 2 ? -1 : 1);
}

void TQuickScrollerBtn::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  // Read before the base class handles the release, which can change the press state.
  const bool wasPressed = PressState() != 2;
  TQuickBtn::MouseUp(button, shift, x, y);
  // The release of a forwarded extra button ends the press as well.
  if (wasPressed) fScroller->ArrowRelease();
}

// ---- input -------------------------------------------------------------------------------------------

void TQuickScroller::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TQuickBorderedControl::MouseDown(button, shift, x, y);
  MousePress(button, shift, -1, x, y);
}

void TQuickScroller::MousePress(TMouseButton button, TShiftState shift, int32_t zone, int32_t x, int32_t y) {
  // Leaves before focus, capture and drag mode are touched, so the popup menu gets the right
  // button to itself.
  if (button == TMouseButton::mbRight && PopupMenu()) return;
  if (TabStop() && CanFocus()) SetFocus();
  if (button == TMouseButton::mbDecrement || button == TMouseButton::mbIncrement) {
    // The extra buttons press the arrows: the first one the start arrow of a horizontal bar.
    const bool first = button == TMouseButton::mbDecrement;
    // A vertical bar swaps the two: there the first button takes the end arrow and so moves
    // forwards.
    TQuickScrollerBtn* arrow = (first != Vertical()) ? fStartArrow : fEndArrow;
    if (arrow && arrow->Visible() && HandleAllocated()) {
      // The arrow takes the press and holds the mouse until the button comes up.
      ForwardMouseDown(Handle(), Handle(), 0, arrow->Top() + arrow->Height() / 2,
                       arrow->Left() + arrow->Width() / 2, shift);
    } else if (!arrow) {
      // With no arrow to hold the press, the scroller repeats the step itself; the flag lets
      // MouseUp recognise the release and stop the timer.
      fExtraButtonRepeat = true;
      ArrowPress(first != Vertical() ? -1 : 1);
    }
    return;
  }
  SetMouseCaptureControl(this);
  const bool onKnob = zone >= 0;
  const int32_t p = Vertical() ? y : x;
  const bool keep = !(shift & ssCtrl) && ((onKnob && (fOptions & nbSlideKnob)) || (fOptions & nbSlideKnobOnly));
  // Added to the pointer to give the knob's start. With the knob at 40, a line width of 1 and a
  // press at 50 the offset is -9, so a move to 60 asks for 51 and the knob travels the same 10
  // pixels without a jump. Otherwise half of fKnobSize is taken off, which centres the knob on the
  // pointer.
  fGrabOffset = keep ? fKnobStart + LineW() - p : -fKnobSize / 2;
  if (button == TMouseButton::mbRight || button == TMouseButton::mbMiddle || (shift & ssAlt)) {
    TPoint screen = ClientToScreen({x, y});
    if (!BeginMouseLock(Handle(), screen, shift)) return;
    fDragMode = 2;
    if (LinkedScroller) {
      fDragAnchor = fPosition;
      LinkedScroller->fDragAnchor = LinkedScroller->fPosition;
    } else {
      // A selectable view is dragged by its centre, so that zooming keeps the middle in place;
      // without selection the anchor is the plain position.
      fDragAnchor = fPosition + fSelLength / 2;
      fPageAtPress = fSelLength;
      fZoomAcc = 0;
      if (!(fOptions & nbCanSelect)) fDragAnchor = fPosition;
    }
  } else if ((fOptions & nbCanSelect) && (zone == 1 || zone == 2 || (shift & ssCtrl))) {
    if (shift & ssCtrl) {
      // Mode 3 spans a new view from the pressed point to the pointer. Modes 4 and 5 move one edge
      // and hold the opposite one as the anchor.
      fDragMode = 3;
      fDragAnchor = PixelToPos(p);
      fGrabOffset = 0;
    } else if (zone == 1) {
      fDragMode = 4;
      fDragAnchor = fPosition + fSelLength;
    } else {
      fDragMode = 5;
      fDragAnchor = fPosition;
    }
  } else {
    fDragMode = 1;
  }
  if (!(fOptions & nbNotPressed)) {
    fKnob->SetDown(true);
  }
  // Runs once without waiting for a move, so a press on the track already brings the knob to the
  // pointer.
  MoveByMode(shift, x, y);
}

void TQuickScroller::MoveByMode(TShiftState shift, int32_t x, int32_t y) {
  const int32_t p = Vertical() ? y : x;
  const TNumBarOptions kept = fOptions;
  // The options are put back at the end of the method, so every case must break rather than
  // return, or the bar would stop being endless.
  fOptions &= ~nbEndless;  // no wrapping while dragging
  switch (fDragMode) {
    case 1: ScrollTo(sfSmooth | sfDrag, PixelToPos(p + fGrabOffset)); break;
    case 3: SetViewRange(sfSmooth | sfDrag, fDragAnchor, PixelToPos(p)); break;
    // The moving edge stops fSelMin short of the anchor: with the end at 80 and a minimum of 5, a
    // pointer at 78 gives a start of 75. Mode 5 mirrors this with max.
    case 4: SetViewRange(sfSmooth | sfDrag, std::min(PixelToPos(p), fDragAnchor - fSelMin), fDragAnchor); break;
    case 5: SetViewRange(sfSmooth | sfDrag, fDragAnchor, std::max(PixelToPos(p), fDragAnchor + fSelMin)); break;
    case 2: {
      if (MouseLockOrigin.X == kMouseLockInactive) break;
      UpdateMouseLockDelta();
      const double mainDelta = Vertical() ? MouseLockDeltaY : MouseLockDeltaX;
      double crossDelta = Vertical() ? MouseLockDeltaX : MouseLockDeltaY;
      if (LinkedScroller) {
        // Movement across the bar drives the linked scroller, movement along it this one. The
        // anchors are running doubles, so small moves add up: at a MoveSpeed of 0.25 four units of
        // movement make one step.
        LinkedScroller->fDragAnchor -= crossDelta * LinkedScroller->MoveSpeed;
        LinkedScroller->ScrollTo(sfSmooth | sfDrag, LinkedScroller->fDragAnchor);
        fDragAnchor -= mainDelta * MoveSpeed;
        ScrollTo(sfSmooth | sfDrag, fDragAnchor);
      } else if (fOptions & nbCanSelect) {
        if (Vertical()) crossDelta = -crossDelta;
        fZoomAcc -= int32_t(crossDelta);
        // The page is derived from its length at the press, not from the last one, so moving back
        // restores it exactly. At a MoveSpeed of 0.01, an fZoomAcc of 100 doubles the page and
        // -100 halves it.
        const double page = std::max(fSelMin, std::pow(2.0, fZoomAcc * MoveSpeed) * fPageAtPress);
        const double half = page / 2;
        // Ctrl freezes the centre, leaving a pure zoom.
        if (!(shift & ssCtrl)) {
          // Panning scales with the page, so a close zoom moves finely: in a range of 0 to 100, a
          // page of 20 pans by 10 times MoveSpeed per unit, and the factor never exceeds 25.
          fDragAnchor -= mainDelta * std::min(half, (fMax - fMin) / 4) * MoveSpeed;
          fDragAnchor = std::clamp(fDragAnchor, fMin - half, fMax + half);
        }
        double lo = fDragAnchor - half, hi = fDragAnchor + half;
        // A view past an end is shifted, not cut, to keep its length: -15 to 5 becomes 0 to 20
        // when fMin is 0.
        if (lo < fMin) hi += fMin - lo, lo = fMin;
        if (hi > fMax) lo -= hi - fMax, hi = fMax;
        SetViewRange((fSmoothingTime < 0 ? sfSmooth : 0) | sfDrag, lo, hi);
      } else {
        fDragAnchor -= mainDelta * MoveSpeed;
        ScrollTo(sfSmooth | sfDrag, fDragAnchor);
      }
      break;
    }
    default: break;
  }
  fOptions = kept;
}

void TQuickScroller::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TQuickBorderedControl::MouseMove(shift, x, y);
  if (fDragMode > 0) MoveByMode(shift, x, y);
}

void TQuickScroller::KnobMoved(int32_t x, int32_t y) {
  // The edge cursors appear only where an edge can be dragged, and they stay unchanged during a
  // drag.
  if (fDragMode > 0 || !(fOptions & nbCanSelect)) return;
  const int32_t zone = EdgeZone(x - fKnob->Left(), y - fKnob->Top(), 0);
  TCursor c = crDefault;
  if (zone == 1) c = Vertical() ? 202 : 200;
  else if (zone == 2) c = Vertical() ? 203 : 201;
  fKnob->SetCursor(c);
}

void TQuickScroller::EndDrag() {
  // The linked bar was moved by the same drag, so its action ends here too. This must precede the
  // reset of fDragMode, which the test reads.
  if (fDragMode == 2 && LinkedScroller) LinkedScroller->Changed();
  fDragMode = -1;
  fKnob->SetDown(false);
  if (fOptions & nbUpdateOnChange) Invalidate();
  Changed();
  ReleaseMouseCaptureControl(this);
  EndMouseLock();
}

void TQuickScroller::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TQuickBorderedControl::MouseUp(button, shift, x, y);
  if (fExtraButtonRepeat && (button == TMouseButton::mbDecrement || button == TMouseButton::mbIncrement)) {
    fExtraButtonRepeat = false;
    ArrowRelease();
    return;
  }
  if (fDragMode <= 0) return;
  if ((shift & (ssTouch | ssPen))) fKnob->SetDown(false);
  EndDrag();
}

void TQuickScroller::StepLine(int32_t direction) {
  // Steps start from the target, not from the smoothed position on show, so three quick steps of 1
  // from 10 end at 13 even while the display lags. The sign of LineSize is dropped because
  // direction carries it.
  ScrollTo(sfSmooth, fPosition + direction * std::fabs(LineSize));
}

void TQuickScroller::ArrowPress(int32_t direction) {
  fRepeatDir = direction;
  // The first step comes at once, the next after an interval of 240, and RepeatTick shortens the
  // following ones to 30.
  StepLine(direction);
  SetRepeatTimer(kScrollerRepeatFirst, MakeNotify<&TQuickScroller::RepeatTick>(this));
}

void TQuickScroller::RepeatTick(TObject*) {
  StepLine(fRepeatDir);
  // The repeat timer is shared and the step has already run, so the instance is fetched afresh and
  // may be null.
  if (TQuickTimer* t = RepeatTimerInstance()) t->SetInterval(kScrollerRepeatNext);
}

void TQuickScroller::ArrowRelease() {
  StopRepeatTimer(MakeNotify<&TQuickScroller::RepeatTick>(this));
  fRepeatDir = 0;
  Changed();
}

bool TQuickScroller::DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) {
  return TQuickBorderedControl::DoMouseWheel(shift, delta, mousePos) || WheelBy(shift, delta);
}

bool TQuickScroller::WheelBy(TShiftState shift, int32_t delta) {
  double steps;
  // Paged bars, a negative LineSize and coarse lines move one line per event whatever the delta:
  // with fMax at 100 the limit is 6.25, so a LineSize of 10 moves by 10. Finer lines scale with
  // the delta, and half a notch at three wheel lines gives 1.5 steps.
  if ((fOptions & nbPages) || LineSize < 0 || LineSize >= fMax / 16) steps = delta > 0 ? 1 : delta < 0 ? -1 : 0;
  else steps = double(delta) * kWheelScrollLines / 120;
  if (shift & ssDouble) steps = -steps;
  ScrollTo(sfSmooth, fPosition - std::fabs(LineSize) * steps);
  TQuickScrollerBtn* arrow = steps > 0 ? fStartArrow : fEndArrow;
  if (arrow) arrow->PulseDown(true);
  // A wheel has no release, so each turn counts as a complete action.
  Changed();
  return true;
}

void TQuickScroller::KeyDown(uint16_t& key, TShiftState shift) {
  TQuickBorderedControl::KeyDown(key, shift);
  double target;
  switch (key) {
    case VK_PRIOR: target = fPosition - PageSize; break;
    case VK_NEXT: target = fPosition + PageSize; break;
    case VK_HOME: target = fMin; break;
    case VK_END: target = fMax; break;
    case VK_LEFT: target = fPosition - std::fabs(LineSize); break;
    case VK_RIGHT: target = fPosition + std::fabs(LineSize); break;
    case VK_INSERT: target = (fMin + fMax) / 2; break;
    default: return;
  }
  ScrollTo(sfSmooth, target);
  // Auto-repeated key presses form one action; KeyUp, or DoExit if the focus goes first, ends it
  // with Changed.
  fKeyScrolling = true;
}

void TQuickScroller::KeyUp(uint16_t& key, TShiftState shift) {
  TQuickBorderedControl::KeyUp(key, shift);
  if (!fKeyScrolling) return;
  fKeyScrolling = false;
  Changed();
}

void TQuickScroller::DoExit() {
  TQuickBorderedControl::DoExit();
  // The key's release would go to the newly focused control, so the pending action is closed here.
  if (fKeyScrolling) {
    fKeyScrolling = false;
    Changed();
  }
  Invalidate();
}

void TQuickScroller::DoMouseEnter() {
  TQuickBorderedControl::DoMouseEnter();
  // Passes the hover on, so the knob reacts to the pointer anywhere over the bar.
  fKnob->Perform(CM_MOUSEENTER, 0, intptr_t(fKnob));
}

void TQuickScroller::DoMouseLeave() {
  TQuickBorderedControl::DoMouseLeave();
  fKnob->Perform(CM_MOUSELEAVE, 0, intptr_t(fKnob));
}

void TQuickScroller::StartDragFrom(TControl* control, int32_t x, int32_t y) {
  const TPoint screen = control->ClientToScreen({x, y});
  const TPoint p = ScreenToClient(screen);
  // The middle button selects the mouse-lock drag, which works from relative movement, so the
  // starting point may lie outside the scroller. The path through screen coordinates allows a
  // control from any parent.
  MousePress(TMouseButton::mbMiddle, 0, -1, p.X, p.Y);
}

void TQuickScroller::ControllerCommand(int32_t command, int32_t value) {
  if (command < 40 || command > 43) return;
  const int32_t direction = (command % 2 == 0) ? -1 : 1;
  // Exactly 1 neither presses nor releases. Each higher value steps again and restarts the long
  // first interval.
  if (value > 1) ArrowPress(direction);
  else if (value <= 0) ArrowRelease();
}

void TQuickScroller::Dispatch(TMessage& m) {
  switch (m.Msg) {
    // Keeps dialog navigation from taking the arrow keys, which KeyDown needs for Left and Right.
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS; return;
    case CM_ENABLEDCHANGED:
      // The base class goes first, so that Layout works with the new enabled state.
      TQuickBorderedControl::Dispatch(m);
      Layout();
      return;
    case CM_COLORCHANGED:
      ColorChanged();
      TQuickBorderedControl::Dispatch(m);
      return;
    case WM_CONTEXTMENU:
      TQuickBorderedControl::Dispatch(m);
      return;
    default: break;
  }
  TQuickBorderedControl::Dispatch(m);
}

}  // namespace kw
