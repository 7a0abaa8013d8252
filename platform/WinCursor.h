// The mouse cursor: its position, the show counter, the clip rectangle, cursor images made
// from ARGB pixels with a hot spot, and the program's cursor table (the numbers -22..0 and
// 200..213 the toolkit installs its cursors under).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/WinTypes.h"

namespace kw {

bool GetCursorPos(TPoint& p);
// Moves the cursor (kept inside the clip rectangle); the backend is told, the move reaches
// windows as device input.
bool SetCursorPos(int32_t x, int32_t y);
// The show counter: +1 or -1; the cursor shows while it is 0 or more. Answers the new count.
int32_t ShowCursor(bool show);
// Keeps the cursor inside the rectangle (null: the whole screen).
bool ClipCursor(const TRect* r);
bool GetClipCursor(TRect& r);

// A cursor image: premultiplied ARGB pixels (blue in the low byte), width x height, and the
// hot spot. The handle stays until DestroyCursor.
HCURSOR CreateCursorARGB(int32_t width, int32_t height, const uint32_t* pixels, int32_t hotX, int32_t hotY);
bool DestroyCursor(HCURSOR cursor);
// The shared standard cursors (IDC_ARROW, ...); module must be 0.
HCURSOR LoadCursor(uintptr_t module, uintptr_t id);
struct TCursorImage {
  int32_t Width = 0, Height = 0, HotX = 0, HotY = 0;
  std::vector<uint32_t> Pixels;
  uintptr_t StandardId = 0;  // the standard cursor it is, else 0
};
bool GetCursorImage(HCURSOR cursor, TCursorImage& image);
// The shape shown now; answers the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// The cursor table: numbers -22..0, the program's own 5..26, the sample editor's 100..103 and
// 234..253 and the toolkit's 200..213; others are refused.
bool SetScreenCursor(int32_t number, HCURSOR cursor);
HCURSOR GetScreenCursor(int32_t number);
bool IsScreenCursorNumber(int32_t number);

// ---- implementation details shared by the window layer --------------------------------------

// The position without taking the window lock.
TPoint CursorPosition();
// Sets the position as the device reports it (no warp is recorded). away: the pointer left
// the program's windows for another program's window or the bare desktop; until it moves
// again no window of the program is under it.
void SetDevicePosition(TPoint p, bool away = false);
// Whether p is where the pointer stands away from the program's windows.
bool PointerAwayAt(TPoint p);

// What the cursor model did, for the headless backend's reports.
struct TCursorReport {
  std::vector<TPoint> Warps;  // every SetCursorPos, after clipping
  int32_t ShowCount = 0;
  HCURSOR Shape = 0;
};
TCursorReport CursorReport();
void ResetCursorReport();

}  // namespace kw
