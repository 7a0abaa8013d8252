// The editor frame's scrolling during edits: auto-scroll while a drag nears an edge of the
// view, the hover refresh after the view moved under a resting pointer, and the touch
// gestures that pan and zoom the view.
#include <algorithm>
#include <cmath>

#include "gui/base/AnimTimer.h"
#include "gui/base/QuickScroller.h"
#include "gui/controls/QuickPaintBox.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"
#include "platform/WinTypes.h"
#include "ui/editors/EditorTimeView.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

void TMEnvEditor::AutoScrollAt(TShiftState shift, int32_t x, int32_t y) {
  fAutoShift = shift;
  fAutoPoint = {x, y};
  fAutoX = AutoScrollSpeed(x, EnvVisual->Width());
  // Over audio only time scrolls.
  fAutoY = fSample ? 0 : AutoScrollSpeed(y, EnvVisual->Height());
  if (fAutoX == 0 && fAutoY == 0) {
    StopAutoScroll();
    return;
  }
  if (!fAutoRegistered) fAutoRegistered = AnimTimerAdd(false, TObjectProc{&TMEnvEditor::AutoScrollTick, this});
}

void TMEnvEditor::StopAutoScroll() {
  fAutoX = fAutoY = 0;
  if (!fAutoRegistered) return;
  AnimTimerRemove(TObjectProc{&TMEnvEditor::AutoScrollTick, this});
  fAutoRegistered = false;
}

void TMEnvEditor::AutoScrollTick(void* frame) {
  auto* f = static_cast<TMEnvEditor*>(frame);
  f->AutoScrollStep(double(std::max(AnimTimerPendingSteps(), 1)) * std::abs(GetAnimTimerInterval()));
}

void TMEnvEditor::AutoScrollStep(double elapsedMs) {
  if (DragState == -1) {
    StopAutoScroll();
    return;
  }
  if (fAutoX != 0) {
    TimeScroller->ScrollTo(0, TimeScroller->Position() + AutoScrollPixels(fAutoX, elapsedMs) * TimePerPixel);
    TimeScrollerChange(nullptr);
  }
  if (fAutoY != 0) {
    LevelScroller->ScrollTo(0, LevelScroller->Position() + AutoScrollPixels(fAutoY, elapsedMs) * LevelPerPixel);
    LevelScrollerChange(nullptr);
  }
  // The edit follows the pointer over the content that moved under it.
  const int32_t state = DragState;
  const TPoint p = fAutoPoint;
  ViewMouseMove(fAutoShift, p.X, p.Y);
  DragState = state;
}

void TMEnvEditor::RefreshMouse() {
  // The view moved under a resting pointer: putting the pointer where it is sends the frame
  // a move, so that hover and hint follow.
  if (GetCapture()) return;  // a drag elsewhere owns the pointer
  TPoint p;
  if (GetCursorPos(p)) SetCursorPos(p.X, p.Y);
}

void TMEnvEditor::EnvVisualGesture(TObject*, const TGestureEventInfo& info, bool& handled) {
  const bool begin = (info.Flags & GF_BEGIN) != 0, end = (info.Flags & GF_END) != 0;
  const TPoint at = info.Location;
  // With a sample only time moves; neither axis with an owner-painted grid.
  const bool timeMoves = TimeAxis.Kind != kAxisOwnerPainted, levelMoves = timeMoves && !fSample;
  // Over a curve the level follows the fingers' movement since the gesture began.
  const auto followLevelAndEnd = [&] {
    if (levelMoves) {
      LevelScroller->ScrollTo(0, SavedLevelPos + (DragAnchor.Y - at.Y) * LevelPerPixel);
      LevelScrollerChange(nullptr);
    }
    if (end) EndGestureDrag();
  };
  handled = true;
  switch (info.GestureID) {
    case GID_ZOOM:
      if (begin && DragState == -1) {
        DragState = 31;
        DragAnchor = at;
        AnchorTime = XToTime(at.X);
        SavedLevelPos = LevelScroller->Position();
        fGestureReference = std::max(info.Distance, 1) * TimeScroller->SelLength();
        fGesturePoints = ShowPoints;
        ShowPoints = false;
        SetDraftDrawing(true);
      }
      if (DragState != 31) break;
      if (!begin && timeMoves) {
        // The time under the fingers stays there while the span follows their distance.
        const double page = fGestureReference / std::max(info.Distance, 1);
        const double rel = (at.X - Margins[0]) / std::max(TimeWidth(), 1.0);
        TimeScroller->SetViewRange(0, AnchorTime - rel * page, AnchorTime - rel * page + page);
        TimeScrollerChange(nullptr);
      }
      followLevelAndEnd();
      break;
    case GID_PAN:
      if (begin && DragState == -1) {
        DragState = 30;
        DragAnchor = at;
        SavedTimePos = TimeScroller->Position();
        SavedLevelPos = LevelScroller->Position();
        fGesturePoints = ShowPoints;
        ShowPoints = false;
      }
      if (DragState != 30) break;
      if (timeMoves) {
        TimeScroller->ScrollTo(0, SavedTimePos + (DragAnchor.X - at.X) * TimePerPixel);
        TimeScrollerChange(nullptr);
      }
      followLevelAndEnd();
      break;
    case GID_TWOFINGERTAP:
      if (DragState == -1) ZoomAll();
      break;
    case GID_PRESSANDTAP: {
      if (begin && DragState == -1) {
        // The second finger, from the first by the gesture's offset.
        fGestureTap = {at.X + int16_t(info.Distance & 0xFFFF), at.Y + int16_t(uint32_t(info.Distance) >> 16)};
        if (fGestureTap.X < at.X || !fSample || EditKind >= 0) {
          DragState = 32;
        } else {
          ViewMouseDown(TMouseButton::mbLeft, ssCtrl | ssLeft, fGestureTap.X, fGestureTap.Y);
          fGestureClick = true;
        }
      }
      if (fGestureClick) {
        ViewMouseMove(ssCtrl | ssLeft, at.X, at.Y);
        if (end) {
          fGestureClick = false;
          ViewMouseUp(TMouseButton::mbLeft, ssCtrl, at.X, at.Y);
        }
      } else if (DragState == 32 && end) {
        DragState = -1;
        const int32_t l = std::min(at.X, fGestureTap.X), r = std::max(at.X, fGestureTap.X);
        const int32_t t = std::min(at.Y, fGestureTap.Y), b = std::max(at.Y, fGestureTap.Y);
        if (timeMoves && r > l) ZoomTime(XToTime(r), XToTime(l));
        if (levelMoves && b > t) ZoomLevel(YToLevel(t), YToLevel(b));
      }
      break;
    }
    default: handled = false; break;
  }
}

void TMEnvEditor::EndGestureDrag() {
  DragState = -1;
  ShowPoints = fGesturePoints;
  SetDraftDrawing(false);
  InvalidateViews();
}

}  // namespace kw
