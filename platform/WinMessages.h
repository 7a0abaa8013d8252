// Numbered window messages: a queue for every thread that asks for one, posted and sent
// messages, thread messages and quit, window timers, hooks, and the loop that dispatches.
// Messages are taken in the system's order: sent messages first (handled, never returned),
// then posted ones, quit, device input, paint and timers last.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/WinTypes.h"

namespace kw {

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
uint32_t GUIThreadId();
// Small numbers given to threads as they first use the window layer.
uint32_t GetCurrentThreadId();

// A message-only window whose messages go to the handler; the handle stays valid until
// DestroyWindowHandle. The calling thread owns it.
HWND CreateWindowHandle(TWndProc proc);
void DestroyWindowHandle(HWND wnd);
bool IsWindowHandle(HWND wnd);

// Queues a message for the thread that owns the window; false when the window does not
// exist. Window 0 posts a thread message to the calling thread.
bool PostMessage(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
// False when the thread has no queue.
bool PostThreadMessage(uint32_t threadId, uint32_t message, uintptr_t wParam, intptr_t lParam);
// On the owning thread the window's procedure runs at once; from another thread the call
// waits until the owner handled it, handling messages sent to the caller meanwhile. 0 for a
// window that does not exist.
intptr_t SendMessage(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Whether the message being handled was sent from another thread.
bool InSendMessage();
// Waits until done answers true, handling the messages other threads send to the caller
// meanwhile: a thread being waited for may itself wait inside a send to the caller. done is
// asked again at least every few milliseconds.
void WaitServingSentMessages(const std::function<bool()>& done);
// Marks the calling thread's queue: once no posted message is left, WM_QUIT comes out.
void PostQuitMessage(int32_t exitCode);

// Waits for the next message for the window (0: any, and thread messages) in the range
// (0, 0: all); WM_QUIT is returned whatever the filter. False for WM_QUIT (its code in
// msg.WParam).
bool GetMessage(TMsg& msg);
bool GetMessage(TMsg& msg, HWND wnd, uint32_t first, uint32_t last);
// Takes (PM_REMOVE) or looks at (PM_NOREMOVE) the next message, without waiting; the
// PM_QS_* bits limit the kinds looked at. WM_PAINT stays until the window is validated.
bool PeekMessage(TMsg& msg);
bool PeekMessage(TMsg& msg, HWND wnd, uint32_t first, uint32_t last, uint32_t removeFlags);
// Waits until a message is there.
void WaitMessage();
// QS_* bits of what is waiting, in the high word (the low word repeats them).
uint32_t GetQueueStatus(uint32_t flags);
// Posts WM_CHAR (WM_SYSCHAR) for a key-down message that makes a character.
bool TranslateMessage(const TMsg& msg);
intptr_t DispatchMessage(const TMsg& msg);
// The time, cursor position and extra information of the message last taken.
uint32_t GetMessageTime();
TPoint GetMessagePos();
uintptr_t GetMessageExtraInfo();

// Handles every waiting message; false when WM_QUIT was found (it stays queued).
bool ProcessMessages();
// Runs GetMessage/DispatchMessage until WM_QUIT and returns its code.
int32_t RunMessageLoop();

// Window timers: WM_TIMER for the window (or the thread when wnd is 0) every interval, as
// the lowest-priority message; with a procedure, DispatchMessage calls it instead.
uintptr_t SetTimer(HWND wnd, uintptr_t id, uint32_t intervalMs, TIMERPROC proc);
bool KillTimer(HWND wnd, uintptr_t id);

// Hooks of a thread (threadId 0: the calling thread): WH_MOUSE and WH_KEYBOARD see input as
// it is taken and swallow it by answering nonzero; WH_CALLWNDPROC sees every message a
// window procedure of the thread is called with; WH_GETMESSAGE every message taken.
HHOOK SetWindowsHookEx(int32_t kind, HOOKPROC proc, uintptr_t module, uint32_t threadId);
bool UnhookWindowsHookEx(HHOOK hook);
intptr_t CallNextHookEx(HHOOK hook, int32_t code, uintptr_t wParam, intptr_t lParam);

// Called on a thread that is about to wait for a message and has none; answers whether it
// made something happen (the headless backend runs scripted input and clock steps here).
using TMessageIdleHook = bool (*)();
void SetMessageIdleHook(TMessageIdleHook hook);

}  // namespace kw
