// The system caret of a thread's focus window. Nothing draws it here: the toolkit draws its
// own caret, and this one only tells input methods where text goes. Tests read its state.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

namespace kw {

struct TCaretState {
  HWND Window = 0;    // the owner; 0 when there is none
  int32_t X = 0, Y = 0, Width = 0, Height = 0;
  int32_t ShowCount = 0;  // shown while above 0
  uintptr_t Bitmap = 0;   // the shape bitmap given, 0 for a solid block
};

// A new caret for the window replaces any other; false for no window.
bool CreateCaret(HWND window, uintptr_t bitmap, int32_t width, int32_t height);
bool SetCaretPos(int32_t x, int32_t y);
bool ShowCaret(HWND window);
bool HideCaret(HWND window);
bool DestroyCaret();
TCaretState GetCaretState();

}  // namespace kw
