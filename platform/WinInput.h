// Mouse, keyboard, touch, gestures and dropped files: device input becomes window messages
// when a thread takes it from its queue (hit test, capture, activation, cursor shape, double
// clicks, leaving), in the order it arrived. Focus, activation, capture and the key state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace kw {

// Answers the window that had the capture; WM_CAPTURECHANGED goes to that window when it
// loses the capture.
HWND SetCapture(HWND wnd);
bool ReleaseCapture();
HWND GetCapture();
// WM_KILLFOCUS to the old window, WM_SETFOCUS to the new; the new window's top-level window
// is activated first. Answers the old focus window.
HWND SetFocus(HWND wnd);
HWND GetFocus();
// WM_NCACTIVATE and WM_ACTIVATE to both windows; the new one comes to the top. Answers the
// window that was active.
HWND SetActiveWindow(HWND wnd);
HWND GetActiveWindow();
bool SetForegroundWindow(HWND wnd);
HWND GetForegroundWindow();

// The key state as of the message last taken (high bit: down; low bit: toggled), and as the
// device has it now. Left and right Shift, Ctrl and Alt are kept apart; the plain codes are
// down when either is.
int16_t GetKeyState(uint32_t vk);
int16_t GetAsyncKeyState(uint32_t vk);
bool GetKeyboardState(uint8_t state[256]);

// The system's wheel setting: the lines one notch (a delta of 120) scrolls.
constexpr int32_t kWheelScrollLines = 3;

// Synthetic input enters as device input; answers the number of events taken.
uint32_t SendInput(uint32_t count, const TInput* inputs, int32_t size);
// WM_MOUSELEAVE (WM_NCMOUSELEAVE with TME_NONCLIENT) once the mouse leaves the window.
bool TrackMouseEvent(TTrackMouseEvent& track);

// Touch: windows registered get WM_TOUCH (WParam: contact count, LParam: a handle to the
// contacts); others get mouse messages marked with MI_WP_SIGNATURE.
// A window's answer to WM_TABLET_QUERYSYSTEMGESTURESTATUS with this bit turns press-and-hold off
// at the point; otherwise a finger held still there becomes a right press.
constexpr intptr_t TABLET_DISABLE_PRESSANDHOLD = 0x1;
bool RegisterTouchWindow(HWND wnd, uint32_t flags);
bool UnregisterTouchWindow(HWND wnd);
bool IsTouchWindow(HWND wnd, uint32_t* flags);
bool GetTouchInputInfo(HTOUCHINPUT input, uint32_t count, TTouchInput* inputs, int32_t size);
bool CloseTouchInputHandle(HTOUCHINPUT input);
bool GetGestureInfo(HGESTUREINFO gesture, TGestureInfo& info);
bool CloseGestureInfoHandle(HGESTUREINFO gesture);

// Dropped files: WM_DROPFILES goes to the window at the drop point that accepts files
// (WS_EX_ACCEPTFILES), or its nearest ancestor that does. Names are full UTF-8 paths.
void DragAcceptFiles(HWND wnd, bool accept);
// index 0xFFFFFFFF answers the number of files.
uint32_t DragQueryFile(HDROP drop, uint32_t index, std::string* name);
bool DragQueryPoint(HDROP drop, TPoint& p);  // client coordinates of the window it went to
void DragFinish(HDROP drop);

// ---- device input (backends; the headless backend's injections) -----------------------------

// Buttons: 0 left, 1 right, 2 middle, 3 and 4 the extra buttons.
void DeviceMouseMove(TPoint screen, uintptr_t extraInfo);
// The pointer left the program's windows at screen for something of another program: the
// window it was over is left (WM_MOUSELEAVE when tracked), and no window of the program is
// under it until the next move; a window holding the capture still gets the move.
void DeviceMouseAway(TPoint screen);
void DeviceMouseButton(int32_t button, bool down, uintptr_t extraInfo);
void DeviceMouseWheel(int32_t delta, bool horizontal);
// ch: the character the key makes (0: taken from the key and the shift state).
void DeviceKey(uint32_t vk, uint32_t scan, bool down, bool extended, uint32_t ch);
// The keyboard's command keys: WM_APPCOMMAND carries them in the parameter's high word.
enum : int32_t { acUndo = 34, acRedo = 35, acCopy = 36, acCut = 37, acPaste = 38 };
// A command key of the keyboard (acUndo..acPaste): WM_APPCOMMAND with the command in the
// parameter's high word goes to the window with the keyboard.
void DeviceAppCommand(uint32_t command);
void DeviceTouch(const std::vector<TTouchInput>& contacts);
void DeviceGesture(const TGestureInfo& gesture);
void DeviceDropFiles(TPoint screen, const std::vector<std::string>& files);
// The same handed over at once (GUI thread): the window under the point that takes files, or
// its nearest parent that does, gets WM_DROPFILES, and its answer is returned: nonzero when it
// took them, 0 when it refused them or no window there takes files.
intptr_t DeviceSendDropFiles(TPoint screen, const std::vector<std::string>& files);

}  // namespace kw
