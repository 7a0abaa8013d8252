/*
 * Holds the process's cursor state under one mutex: position, clip rectangle, show count, shape,
 * images and the numbered table. The position is also published in an atomic, so CursorPosition
 * needs no lock. SetCursorPos does not store the position itself; it records the warp, tells the
 * backend and sends the move on as device input, while SetDevicePosition is where a reported
 * position is stored. Shape and show count changes go to the backend with the mutex held.
 */
#include "platform/WinCursor.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "platform/WinInput.h"
#include "platform/WinPaint.h"
#include "platform/WinScreen.h"

namespace kw {

namespace {

struct TCursorState {
  std::mutex Lock;
  TPoint Pos{400, 300};
  bool Clipped = false;
  // Meaningful only while Clipped is set.
  TRect Clip;
  int32_t ShowCount = 0;
  HCURSOR Shape = 0;
  std::map<HCURSOR, TCursorImage> Images;
  std::map<uintptr_t, HCURSOR> Standard;
  std::map<int32_t, HCURSOR> Table;
  HCURSOR Next = 0x50000;
  // Grows with each SetCursorPos until ResetCursorReport empties it.
  std::vector<TPoint> Warps;
};

// The position again, readable without the lock (every posted message is stamped with it).
std::atomic<uint64_t> gPosition{(uint64_t(uint32_t(300)) << 32) | uint32_t(400)};

// One 64-bit store holds both halves, so a reader cannot get X from one move and Y from another.
// The casts through uint32_t stop a negative X from spreading its sign bits into Y's half.
void Publish(TPoint p) { gPosition.store((uint64_t(uint32_t(p.Y)) << 32) | uint32_t(p.X)); }

// Set while the pointer stands over something that is not the program's (cleared by any move).
std::atomic<bool> gAway{false};

TCursorState& Cursor() {
  static TCursorState* s = new TCursorState;
  return *s;
}

TPoint ClampTo(const TRect& r, TPoint p) {
  // Right and Bottom are exclusive: from 0 to 100 the largest X is 99. For an empty rectangle max
  // keeps the upper bound from falling below the lower one, which std::clamp requires.
  p.X = std::clamp(p.X, r.Left, std::max(r.Left, r.Right - 1));
  p.Y = std::clamp(p.Y, r.Top, std::max(r.Top, r.Bottom - 1));
  return p;
}

// The screen rectangle holding every monitor.
TRect VirtualScreen() {
  return {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
          GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
          GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

}  // namespace

bool GetCursorPos(TPoint& p) {
  p = CursorPosition();
  return true;
}

TPoint CursorPosition() {
  const uint64_t v = gPosition.load();
  return {int32_t(uint32_t(v)), int32_t(uint32_t(v >> 32))};
}

void SetDevicePosition(TPoint p, bool away) {
  auto& c = Cursor();
  std::lock_guard<std::mutex> g(c.Lock);
  c.Pos = c.Clipped ? ClampTo(c.Clip, p) : p;
  // Published under the lock, so the atomic takes its values in the same order as Pos.
  Publish(c.Pos);
  gAway.store(away);
}

// Comparing the position limits the answer to the spot where the pointer now stands; an older
// point gives false.
bool PointerAwayAt(TPoint p) { return gAway.load() && CursorPosition() == p; }

bool SetCursorPos(int32_t x, int32_t y) {
  TPoint p{x, y};
  {
    // The block releases the lock before the backend and the input path run. The mutex is not
    // recursive, so a path back into SetDevicePosition would otherwise deadlock.
    auto& c = Cursor();
    std::lock_guard<std::mutex> g(c.Lock);
    if (c.Clipped) p = ClampTo(c.Clip, p);
    c.Warps.push_back(p);
  }
  if (TWinBackend* b = CurrentWinBackend()) b->CursorWarped(p);
  // The system reports a moved cursor as a mouse move.
  DeviceMouseMove(p, 0);
  return true;
}

int32_t ShowCursor(bool show) {
  auto& c = Cursor();
  std::lock_guard<std::mutex> g(c.Lock);
  c.ShowCount += show ? 1 : -1;
  // The lock is held during this call, so the backend must not call back into functions here that
  // take it; CursorPosition does not.
  if (TWinBackend* b = CurrentWinBackend()) b->CursorShapeChanged(c.Shape, c.ShowCount >= 0);
  return c.ShowCount;
}

bool ClipCursor(const TRect* r) {
  auto& c = Cursor();
  std::lock_guard<std::mutex> g(c.Lock);
  c.Clipped = r != nullptr;
  if (r) {
    c.Clip = *r;
    // An outside position is pulled in at once, with no warp recorded and no move reported.
    c.Pos = ClampTo(c.Clip, c.Pos);
    Publish(c.Pos);
  }
  return true;
}

bool GetClipCursor(TRect& r) {
  // Read before the lock is taken, so the metrics calls do not run under it.
  const TRect screen = VirtualScreen();
  auto& c = Cursor();
  std::lock_guard<std::mutex> g(c.Lock);
  r = c.Clipped ? c.Clip : screen;
  return true;
}

HCURSOR CreateCursorARGB(int32_t width, int32_t height, const uint32_t* pixels, int32_t hotX, int32_t hotY) {
  if (width <= 0 || height <= 0 || !pixels) return 0;
  auto& c = Cursor();
  std::lock_guard<std::mutex> g(c.Lock);
  const HCURSOR h = c.Next;
  c.Next += 4;
  TCursorImage& image = c.Images[h];
  image.Width = width;
  image.Height = height;
  // The hot spot is forced into the image: at width 32 a hotX of 40 becomes 31.
  image.HotX = std::clamp(hotX, 0, width - 1);
  image.HotY = std::clamp(hotY, 0, height - 1);
  // The pixels are copied, so the caller keeps its buffer. Widening before the multiplication
  // avoids 32-bit overflow for large sizes.
  image.Pixels.assign(pixels, pixels + size_t(width) * size_t(height));
  return h;
}

bool DestroyCursor(HCURSOR cursor) {
  auto& c = Cursor();
  std::lock_guard<std::mutex> g(c.Lock);
  auto it = c.Images.find(cursor);
  // The standard cursors are shared and stay.
  if (it == c.Images.end() || it->second.StandardId != 0) return false;
  c.Images.erase(it);
  return true;
}

HCURSOR LoadCursor(uintptr_t module, uintptr_t id) {
  if (module != 0 || id < IDC_ARROW || id > IDC_HELP) return 0;
  auto& c = Cursor();
  std::lock_guard<std::mutex> g(c.Lock);
  // Each standard cursor is made on first request, and later calls answer the same handle.
  auto it = c.Standard.find(id);
  if (it != c.Standard.end()) return it->second;
  const HCURSOR h = c.Next;
  c.Next += 4;
  TCursorImage& image = c.Images[h];
  // The backend shows its own shape for a standard cursor; this is a plain placeholder.
  image.Width = image.Height = 1;
  image.Pixels.assign(1, 0xFF000000);
  // A nonzero id is what makes DestroyCursor refuse this handle.
  image.StandardId = id;
  c.Standard[id] = h;
  return h;
}

bool GetCursorImage(HCURSOR cursor, TCursorImage& image) {
  auto& c = Cursor();
  std::lock_guard<std::mutex> g(c.Lock);
  auto it = c.Images.find(cursor);
  if (it == c.Images.end()) return false;
  image = it->second;
  return true;
}

HCURSOR SetCursor(HCURSOR cursor) {
  auto& c = Cursor();
  std::lock_guard<std::mutex> g(c.Lock);
  const HCURSOR previous = c.Shape;
  c.Shape = cursor;
  // Setting the same shape again does not bother the backend.
  if (previous != cursor)
    if (TWinBackend* b = CurrentWinBackend()) b->CursorShapeChanged(c.Shape, c.ShowCount >= 0);
  return previous;
}

HCURSOR GetCursor() {
  auto& c = Cursor();
  std::lock_guard<std::mutex> g(c.Lock);
  return c.Shape;
}

bool IsScreenCursorNumber(int32_t number) {
  return (number >= -22 && number <= 0) || (number >= 5 && number <= 26) || (number >= 100 && number <= 103) ||
         (number >= 200 && number <= 213) || (number >= 234 && number <= 253);
}

bool SetScreenCursor(int32_t number, HCURSOR cursor) {
  if (!IsScreenCursorNumber(number)) return false;
  auto& c = Cursor();
  std::lock_guard<std::mutex> g(c.Lock);
  // Handle 0 removes the entry, so GetScreenCursor falls back to the standard shape.
  if (cursor == 0) c.Table.erase(number);
  else c.Table[number] = cursor;
  return true;
}

HCURSOR GetScreenCursor(int32_t number) {
  if (!IsScreenCursorNumber(number)) return 0;
  {
    // The lock must be gone before the fallback below, because LoadCursor takes it again.
    auto& c = Cursor();
    std::lock_guard<std::mutex> g(c.Lock);
    auto it = c.Table.find(number);
    if (it != c.Table.end()) return it->second;
  }
  // Numbers without an installed cursor show the standard shape they stand for.
  static const uintptr_t kStandard[23] = {
      IDC_ARROW,     0,           IDC_ARROW,     IDC_CROSS,   IDC_IBEAM,  IDC_SIZEALL, IDC_SIZENESW, IDC_SIZENS,
      IDC_SIZENWSE,  IDC_SIZEWE,  IDC_UPARROW,   IDC_WAIT,    IDC_ARROW,  IDC_NO,      IDC_SIZEWE,   IDC_SIZENS,
      IDC_ARROW,     IDC_WAIT,    IDC_NO,        IDC_APPSTARTING, IDC_HELP, IDC_HAND,  IDC_SIZEALL};
  // The negated number is the index, and the range check above keeps it within 0 to 22: -3 gives
  // IDC_CROSS, and -1 gives 0, meaning no cursor. Positive numbers fall back to the arrow.
  const uintptr_t id = number <= 0 ? kStandard[-number] : IDC_ARROW;
  return id ? LoadCursor(0, id) : 0;
}

TCursorReport CursorReport() {
  auto& c = Cursor();
  std::lock_guard<std::mutex> g(c.Lock);
  return {c.Warps, c.ShowCount, c.Shape};
}

void ResetCursorReport() {
  auto& c = Cursor();
  std::lock_guard<std::mutex> g(c.Lock);
  // Just the warp list is cleared; the count and shape are live state, not a log.
  c.Warps.clear();
}

}  // namespace kw
