// The keyboard, mouse and message routines of WinTools.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "gui/base/WinTools.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinScreen.h"
#include "platform/WinWindows.h"

namespace kw {

namespace {

// Written by SetDragStartPoint and compared in IsBeyondDragThreshold, so both need points in the
// same coordinates.
TPoint gDragStart{0, 0};

// Each half is cut to 16 bits first, so a negative low value cannot spill into the high half: -1
// and 2 give 0x0002FFFF.
intptr_t MakeLParam(int32_t low, int32_t high) {
  return intptr_t(uint32_t(uint16_t(low)) | (uint32_t(uint16_t(high)) << 16));
}

TInput KeyInput(uint32_t vk, bool up) {
  TInput in;
  in.Type = INPUT_KEYBOARD;
  in.Ki.Vk = uint16_t(vk);
  in.Ki.Flags = up ? KEYEVENTF_KEYUP : 0;
  return in;
}

// The key flags of a mouse message from the current key state.
uint32_t CurrentMouseKeys() {
  uint32_t keys = 0;
  // A negative result from GetKeyState means its top bit is set, that is, the key is down.
  if (GetKeyState(VK_LBUTTON) < 0) keys |= MK_LBUTTON;
  if (GetKeyState(VK_RBUTTON) < 0) keys |= MK_RBUTTON;
  if (GetKeyState(VK_MBUTTON) < 0) keys |= MK_MBUTTON;
  if (GetKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
  return keys;
}

intptr_t CursorInClient(HWND wnd) {
  TPoint p;
  GetCursorPos(p);
  ScreenToClient(wnd, p);
  return MakeLParam(p.X, p.Y);
}

bool IsPending(HWND wnd, uint32_t message) {
  TMsg m;
  // PeekMessage can return WM_QUIT whatever the filter, so the message number is checked too.
  return PeekMessage(m, wnd, message, message, PM_NOREMOVE) && m.Message == message;
}

}  // namespace

void PostKeyToFocus(uint32_t vk) {
  if (HWND focus = GetFocus()) PostMessage(focus, WM_KEYDOWN, vk, 0);
}

// Mode 1 presses and releases, 2 or more presses only, and 0 or less releases only. With
// shiftFlags 5 and mode 1 the order is Shift, Control, key down, then key, Control, Shift up.
void SendKeyInput(uint32_t vk, uint32_t shiftFlags, int32_t mode) {
  std::vector<TInput> inputs;
  if (mode > 0) {
    if (shiftFlags & 1) inputs.push_back(KeyInput(VK_SHIFT, false));
    if (shiftFlags & 2) inputs.push_back(KeyInput(VK_MENU, false));
    if (shiftFlags & 4) inputs.push_back(KeyInput(VK_CONTROL, false));
    inputs.push_back(KeyInput(vk, false));
  }
  if (mode < 2) {
    inputs.push_back(KeyInput(vk, true));
    if (shiftFlags & 4) inputs.push_back(KeyInput(VK_CONTROL, true));
    if (shiftFlags & 2) inputs.push_back(KeyInput(VK_MENU, true));
    if (shiftFlags & 1) inputs.push_back(KeyInput(VK_SHIFT, true));
  }
  // One call inserts the whole sequence, so other keyboard or mouse input cannot fall between its
  // events.
  SendInput(uint32_t(inputs.size()), inputs.data(), sizeof(TInput));
}

// Keeps bits 8 to 15 and replaces the low byte with 1 if ssTouch is set, or 0 if not.
TShiftState TouchAsShift(TShiftState shift) { return TShiftState((shift & 0xFF00) | ((shift & ssTouch) ? 1 : 0)); }

// Note that y comes before x. The press is ended in one window and begun in the other, with the
// point converted through screen coordinates.
void ForwardMouseDown(HWND from, HWND to, int32_t button, int32_t y, int32_t x, TShiftState shift) {
  static const uint32_t kDown[5] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN, WM_XBUTTONDOWN, WM_XBUTTONDOWN};
  static const uint32_t kKeys[5] = {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON, MK_XBUTTON1, MK_XBUTTON2};
  if (button < 0 || button > 4) return;
  uintptr_t keys = kKeys[button];
  if (shift & ssCtrl) keys |= MK_CONTROL;
  if (shift & ssShift) keys |= MK_SHIFT;
  // Messages of the extra buttons carry the button number in the high word of wParam.
  if (button >= 3) keys |= uintptr_t(button == 3 ? XBUTTON1 : XBUTTON2) << 16;
  // Each button's up message number follows its down message. SendMessage returns after the
  // release is handled, so the press in the second window comes strictly later.
  SendMessage(from, kDown[button] + 1, keys, MakeLParam(x, y));
  TPoint p{x, y};
  ClientToScreen(from, p);
  ScreenToClient(to, p);
  SendMessage(to, kDown[button], keys, MakeLParam(p.X, p.Y));
}

void SendMouseMoveAtCursor(HWND wnd) { SendMessage(wnd, WM_MOUSEMOVE, CurrentMouseKeys(), CursorInClient(wnd)); }

void PostMouseMoveAtCursor(HWND wnd) { PostMessage(wnd, WM_MOUSEMOVE, CurrentMouseKeys(), CursorInClient(wnd)); }

bool IsLeftButtonUpPending(HWND wnd) { return IsPending(wnd, WM_LBUTTONUP); }
bool IsRightButtonUpPending(HWND wnd) { return IsPending(wnd, WM_RBUTTONUP); }

// Removes one message at most per call. WM_QUIT passes any filter, so it is posted again for the
// main loop to end on.
void DropPendingMessage(uint32_t first, uint32_t last, HWND wnd) {
  TMsg m;
  if (PeekMessage(m, wnd, first, last, PM_REMOVE) && m.Message == WM_QUIT) PostQuitMessage(int32_t(m.WParam));
}

void FlushMouseMessages(HWND wnd) { DropPendingMessage(WM_MOUSEFIRST, WM_MOUSELAST, wnd); }
void DropPendingMouseMove(HWND wnd) { DropPendingMessage(WM_MOUSEMOVE, WM_MOUSEMOVE, wnd); }

void ResetCursorPos() {
  TPoint p;
  GetCursorPos(p);
  SetCursorPos(p.X, p.Y);
}

void SetDragStartPoint(int32_t x, int32_t y) { gDragStart = {x, y}; }

bool IsBeyondDragThreshold(int32_t x, int32_t y, int32_t threshold) {
  int32_t tx = threshold, ty = threshold;
  // The test for -1 has to come before the general negative case: -1 means 8 pixels, other
  // negative values mean the system's drag size.
  if (threshold == -1) tx = ty = 8;
  else if (threshold < 0) tx = GetSystemMetrics(SM_CXDRAG), ty = GetSystemMetrics(SM_CYDRAG);
  // The distance must exceed the threshold: from a start at x 10 with threshold 4, 14 is still
  // inside and 15 is beyond.
  return std::abs(x - gDragStart.X) > tx || std::abs(y - gDragStart.Y) > ty;
}

bool IsDraggingControl(HWND control, int32_t x, int32_t y, int32_t threshold) {
  return control && GetCapture() == control && IsBeyondDragThreshold(x, y, threshold);
}

void ProcessPaintMessages(int32_t count) {
  TMsg m;
  // The system produces WM_PAINT for as long as a window has an invalid area, so the count is what
  // bounds this loop if a window does not validate itself.
  for (int32_t i = 0; i < count && PeekMessage(m, 0, WM_PAINT, WM_PAINT, PM_REMOVE); ++i) {
    if (m.Message == WM_QUIT) {
      PostQuitMessage(int32_t(m.WParam));
      return;
    }
    DispatchMessage(m);
  }
}

void ProcessMessagesNoInput() {
  TMsg m;
  while (PeekMessage(m, 0, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE | PM_QS_PAINT)) {
    if (m.Message == WM_QUIT) {
      PostQuitMessage(int32_t(m.WParam));
      // Going on with the loop would fetch the WM_QUIT just posted again and again.
      return;
    }
    // Key messages that were posted, as PostKeyToFocus does, still match the posted-message
    // filter. They are removed and dropped here.
    if (m.Message >= WM_KEYFIRST && m.Message <= WM_KEYLAST) continue;
    if (m.Message != WM_PAINT) TranslateMessage(m);
    DispatchMessage(m);
  }
}

bool HasPendingMessage() { return PeekMessageOnce(); }

// The message found stays in the queue, but PeekMessage also delivers messages sent from other
// threads, so window procedures may run during the call.
bool PeekMessageOnce() {
  TMsg m;
  return PeekMessage(m, 0, 0, 0, PM_NOREMOVE);
}

}  // namespace kw
