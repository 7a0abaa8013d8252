/*
 * Turns cursor positions into movement deltas that can go on past the screen edge. BeginMouseLock
 * stores the start point and the bounds, UpdateMouseLockDelta compares the cursor with the last
 * position on each move, and EndMouseLock closes the drag. The state lives in the MouseLock
 * globals, where MouseLockOrigin.X also serves as the running flag, so one drag at a time is
 * possible.
 */
#include "gui/base/InfiniteDrag.h"

#include <algorithm>

#include "core/VistaUtil.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/QuickMenuProp.h"
#include "gui/base/QuickPopupMenu.h"
#include "platform/WinCursor.h"
#include "platform/WinScreen.h"
#include "platform/WinWindows.h"

namespace kw {

TPoint MouseLockOrigin{kMouseLockInactive, 0};
TPoint MouseLockLast;
int32_t MouseLockDeltaX = 0, MouseLockDeltaY = 0;
TShiftState MouseLockShift = 0;
int32_t MouseLockScale = 1;
TRect MouseLockBounds;
int32_t FancyAnimationsLevel = 2;
int32_t SmoothingFactor = 256;

namespace {

bool TouchOrPen() { return (MouseLockShift & (ssTouch | ssPen)) != 0; }

// Reads in physical pixels where the system offers that call. PutCursor must work in the same
// coordinates, because MouseLockLast is compared with one and handed to the other.
TPoint ReadCursor() {
  TPoint p;
  if (GetPhysicalCursorPos) {
    TSysPoint sp{};
    GetPhysicalCursorPos(&sp);
    return {sp.X, sp.Y};
  }
  GetCursorPos(p);
  return p;
}

void PutCursor(TPoint p) {
  if (SetPhysicalCursorPos) SetPhysicalCursorPos(p.X, p.Y);
  else SetCursorPos(p.X, p.Y);
}

}  // namespace

void MapPointForControl(HWND control, TPoint& p) {
  if (!LogicalToPhysicalPoint || !control) return;
  const HWND top = GetAncestor(control, GA_ROOT);
  if (!top) return;
  TSysPoint sp{p.X, p.Y};
  LogicalToPhysicalPoint(reinterpret_cast<void*>(top), &sp);
  p = {sp.X, sp.Y};
}

bool BeginMouseLock(HWND control, TPoint start, TShiftState shift) {
  if (MouseLockOrigin.X != kMouseLockInactive) return false;
  TPoint p = start;
  MapPointForControl(control, p);
  ShowCursor(false);
  // The origin is stored after mapping, so it is in the coordinates PutCursor expects at the end.
  // Last starts equal to it, which makes the first delta count from the press point.
  MouseLockOrigin = MouseLockLast = p;
  MouseLockShift = shift;
  MouseLockScale = (shift & (ssTouch | ssPen)) ? 3 : 1;
  TRect clip;
  const bool clipped = GetClipCursor(clip);
  TMonitorInfo info;
  if (GetMonitorInfo(MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST), info)) {
    MouseLockBounds = info.Monitor;
    if (clipped)
      MouseLockBounds = {std::max(MouseLockBounds.Left, clip.Left), std::max(MouseLockBounds.Top, clip.Top),
                         std::min(MouseLockBounds.Right, clip.Right), std::min(MouseLockBounds.Bottom, clip.Bottom)};
  } else {
    MouseLockBounds = clip;
  }
  // The inset makes the wrap happen before the cursor is stopped by the real edge, where movement
  // would be lost. A monitor spanning 0 to 1920 gives bounds of 32 to 1888.
  MouseLockBounds = {MouseLockBounds.Left + 32, MouseLockBounds.Top + 32, MouseLockBounds.Right - 32,
                     MouseLockBounds.Bottom - 32};
  return true;
}

void UpdateMouseLockDelta() {
  const TPoint cursor = ReadCursor();
  // Moving left or up gives a positive delta: from 50 to 20 at scale 1 is 30, at scale 3 it is 90.
  MouseLockDeltaX = (MouseLockLast.X - cursor.X) * MouseLockScale;
  MouseLockDeltaY = (MouseLockLast.Y - cursor.Y) * MouseLockScale;
  MouseLockLast = cursor;
  // A touch point cannot be moved.
  if (TouchOrPen()) return;
  // The wrap comes after the delta and the next delta starts from the wrapped place, so a
  // wrap never shows up as movement.
  const int32_t w = MouseLockBounds.Right - MouseLockBounds.Left, h = MouseLockBounds.Bottom - MouseLockBounds.Top;
  // With bounds 32 to 1888 the span is 1856, so a cursor at 20 goes to 1876, just inside the
  // opposite edge.
  if (MouseLockLast.X < MouseLockBounds.Left) MouseLockLast.X += w;
  else if (MouseLockLast.X > MouseLockBounds.Right) MouseLockLast.X -= w;
  if (MouseLockLast.Y < MouseLockBounds.Top) MouseLockLast.Y += h;
  else if (MouseLockLast.Y > MouseLockBounds.Bottom) MouseLockLast.Y -= h;
  if (!(MouseLockLast == cursor)) PutCursor(MouseLockLast);
}

bool EndMouseLock() {
  if (MouseLockOrigin.X == kMouseLockInactive) return false;
  // The cursor is put back while still hidden, so it isn't seen jumping.
  if (!TouchOrPen()) PutCursor(MouseLockOrigin);
  ShowCursor(true);
  MouseLockOrigin.X = kMouseLockInactive;
  return true;
}

void SetSmoothingFactor(int32_t factor) {
  SmoothingFactor = factor;
  SetAnimTimerInterval(GetAnimTimerInterval());
}

void SetAnimationLevel(int32_t level) {
  // An unchanged level skips the updates below. A new one is stored before they run.
  if (level == FancyAnimationsLevel) return;
  FancyAnimationsLevel = level;
  UpdateLayeredAnimMode();
  if (DefaultQuickMenuProp) {
    const int32_t m = level >= 3 ? 2 : 0;
    DefaultQuickMenuProp->Margins = {m, m, m, m};
  }
}

}  // namespace kw
