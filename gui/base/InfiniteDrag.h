// The one infinite mouse drag of the program: while a button is held the cursor is hidden,
// each move is read as a delta, and the invisible cursor is put back inside the monitor when
// it reaches an edge; at the end it reappears where the drag began (or where the caller moved
// the origin). Also the program-wide animation level and value-smoothing factor.
#pragma once

#include <cstdint>

#include "gui/vcl/ShiftState.h"
#include "platform/WinTypes.h"

namespace kw {

constexpr int32_t kMouseLockInactive = 2147483647;  // MouseLockOrigin.X while no drag runs

extern TPoint MouseLockOrigin;  // screen, physical pixels; callers may move it before the end
extern TPoint MouseLockLast;
extern int32_t MouseLockDeltaX, MouseLockDeltaY;  // previous minus current position, scaled
extern TShiftState MouseLockShift;
extern int32_t MouseLockScale;  // 3 for touch and pen, else 1; callers may set 1 after the start
extern TRect MouseLockBounds;
extern int32_t FancyAnimationsLevel;  // default 2
extern int32_t SmoothingFactor;       // default 256

// Converts a point from logical to physical screen coordinates for the window of a control
// (its top-level window is taken); nothing where the system has no such conversion.
// Controls pass the handle of their window (0: none).
void MapPointForControl(HWND control, TPoint& p);
// False, changing nothing, while a drag runs. start: the mouse in screen coordinates.
bool BeginMouseLock(HWND control, TPoint start, TShiftState shift);
// Reads the cursor, sets the deltas and wraps the cursor; on every mouse move of the drag.
void UpdateMouseLockDelta();
// Answers whether a drag was running.
bool EndMouseLock();
void SetSmoothingFactor(int32_t factor);
void SetAnimationLevel(int32_t level);

}  // namespace kw
