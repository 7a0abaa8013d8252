/*
 * Keeps one caret record for the whole process behind a mutex. CreateCaret must come first, since
 * moving, showing and hiding fail while no window owns the caret.
 */
#include "platform/WinCaret.h"

#include <mutex>

namespace kw {
namespace {

std::mutex gCaretLock;
TCaretState gCaret;

}  // namespace

bool CreateCaret(HWND window, uintptr_t bitmap, int32_t width, int32_t height) {
  if (!window) return false;
  std::lock_guard<std::mutex> lock(gCaretLock);
  // The new caret starts hidden at 0, 0 with a count of 0; after two HideCaret calls it takes
  // three ShowCaret calls to get above 0.
  gCaret = TCaretState{window, 0, 0, width, height, 0, bitmap};
  return true;
}

bool SetCaretPos(int32_t x, int32_t y) {
  std::lock_guard<std::mutex> lock(gCaretLock);
  if (!gCaret.Window) return false;
  gCaret.X = x;
  gCaret.Y = y;
  return true;
}

bool ShowCaret(HWND window) {
  std::lock_guard<std::mutex> lock(gCaretLock);
  // Window 0 stands for whichever window owns the caret.
  if (!gCaret.Window || (window && window != gCaret.Window)) return false;
  ++gCaret.ShowCount;
  return true;
}

bool HideCaret(HWND window) {
  std::lock_guard<std::mutex> lock(gCaretLock);
  if (!gCaret.Window || (window && window != gCaret.Window)) return false;
  --gCaret.ShowCount;
  return true;
}

bool DestroyCaret() {
  std::lock_guard<std::mutex> lock(gCaretLock);
  const bool had = gCaret.Window != 0;
  gCaret = TCaretState{};
  return had;
}

TCaretState GetCaretState() {
  std::lock_guard<std::mutex> lock(gCaretLock);
  return gCaret;
}

}  // namespace kw
