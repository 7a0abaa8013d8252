// Numbered window messages on the GUI thread: a queue that any thread posts to, window
// handles bound to their message handlers, and the loop that dispatches them.
#pragma once

#include <cstdint>
#include <functional>

namespace kw {

using HWND = uintptr_t;

struct TMsg {
  HWND Wnd = 0;
  uint32_t Message = 0;
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
};

enum : uint32_t {
  WM_NULL = 0x0000,
  WM_CLOSE = 0x0010,
  WM_QUIT = 0x0012,
  WM_COPYDATA = 0x004A,
  WM_TIMER = 0x0113,
  WM_USER = 0x0400,
};

// The data of WM_COPYDATA; LParam points at it for the length of the handler.
struct TCopyDataStruct {
  uintptr_t DwData = 0;
  uint32_t CbData = 0;
  const void* LpData = nullptr;
};

using TWndProc = std::function<intptr_t(const TMsg&)>;

// The calling thread becomes the GUI thread (start-up does this).
void SetGUIThread();
bool IsGUIThread();

// Gives a handler a new window handle; the handle stays valid until DestroyWindowHandle.
HWND CreateWindowHandle(TWndProc proc);
void DestroyWindowHandle(HWND wnd);
bool IsWindowHandle(HWND wnd);

// Queues a message for the GUI thread; false when the window does not exist.
bool PostMessage(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Runs the window's handler now when called on the GUI thread; from another thread the
// message is queued and the call waits until the GUI thread handled it.
intptr_t SendMessage(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
void PostQuitMessage(int32_t exitCode);

// Waits for the next message; false for WM_QUIT (its code in msg.WParam).
bool GetMessage(TMsg& msg);
// Takes the next message when there is one.
bool PeekMessage(TMsg& msg);
intptr_t DispatchMessage(const TMsg& msg);
// Handles every queued message; false when WM_QUIT was found (it stays queued).
bool ProcessMessages();
// Runs GetMessage/DispatchMessage until WM_QUIT and returns its code.
int32_t RunMessageLoop();

}  // namespace kw
