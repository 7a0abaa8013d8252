// The editor frame's scrolling during edits: auto-scroll while a drag nears an edge of the
// view, and the hover refresh after the view moved under a resting pointer.
#include <algorithm>

#include "gui/base/AnimTimer.h"
#include "gui/base/QuickScroller.h"
#include "gui/controls/QuickPaintBox.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"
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

}  // namespace kw
