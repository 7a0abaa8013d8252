// Windows: classes with procedures, creation and destruction, parents and owners, styles,
// the non-client band, coordinates, z-order, position and size, show states, placement,
// enabling and window shapes. Window procedures run on the thread that made the window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace kw {

struct TWndClass {
  uint32_t Style = 0;
  WNDPROC Proc = nullptr;
  std::string ClassName;
  HCURSOR Cursor = 0;
  int64_t Background = -1;  // pixel colour (blue in the low byte) WM_ERASEBKGND fills with; -1 none
};

// Class names compare without case. Registering a name again with the same procedure fails
// (0); with another procedure the class is replaced (windows made before keep theirs).
ATOM RegisterClass(const TWndClass& wc);
// False while windows of the class exist, or for an unknown class.
bool UnregisterClass(const std::string& className);
bool GetClassInfo(const std::string& className, TWndClass& wc);
std::string GetClassName(HWND wnd);

// The record WM_NCCREATE and WM_CREATE point at.
struct TCreateStruct {
  void* CreateParams = nullptr;
  HWND Parent = 0;
  int32_t Cy = 0, Cx = 0, Y = 0, X = 0;
  uint32_t Style = 0;
  std::string Name;
  std::string ClassName;
  uint32_t ExStyle = 0;
};

constexpr int32_t CW_USEDEFAULT = int32_t(0x80000000);

// parent: the parent of a WS_CHILD window, the owner of any other window (its top-level
// ancestor is taken), HWND_MESSAGE for a message-only window. id: the child's identifier.
HWND CreateWindowEx(uint32_t exStyle, const std::string& className, const std::string& name, uint32_t style,
                    int32_t x, int32_t y, int32_t width, int32_t height, HWND parent, intptr_t id, void* param);
// Destroys owned windows, then the window and its children (WM_DESTROY parent first,
// WM_NCDESTROY children first). Messages still queued for them are dropped.
bool DestroyWindow(HWND wnd);
bool IsWindow(HWND wnd);
// The program's icon, which the display's desktop shows for its top-level windows: rows of
// 0xAARRGGBB. Set once at start; windows shown before keep the icon they had.
struct TAppIcon {
  int32_t Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
};
void SetApplicationIcon(TAppIcon icon);
const TAppIcon& ApplicationIcon();
bool IsChild(HWND parent, HWND wnd);
// The parent of a child window, the owner of any other.
HWND GetParent(HWND wnd);
HWND SetParent(HWND wnd, HWND newParent);
HWND GetAncestor(HWND wnd, uint32_t flags);
HWND GetWindow(HWND wnd, uint32_t cmd);
HWND GetTopWindow(HWND wnd);  // wnd 0: the top-level window at the top of the z-order
// Top-level windows, top first (message-only windows apart), or the children of a window.
std::vector<HWND> EnumWindows();
std::vector<HWND> EnumChildWindows(HWND parent);  // every descendant, each parent before its children
HWND FindWindow(const std::string& className, const std::string& name);  // empty matches any
uint32_t GetWindowThreadProcessId(HWND wnd, uint32_t* processId);

intptr_t GetWindowLongPtr(HWND wnd, int32_t index);
// Style changes send WM_STYLECHANGING and WM_STYLECHANGED; take effect on the frame with
// SetWindowPos(SWP_FRAMECHANGED).
intptr_t SetWindowLongPtr(HWND wnd, int32_t index, intptr_t value);
std::string GetWindowText(HWND wnd);
bool SetWindowText(HWND wnd, const std::string& text);

bool GetWindowRect(HWND wnd, TRect& r);  // screen coordinates
bool GetClientRect(HWND wnd, TRect& r);  // 0, 0, width, height
bool ClientToScreen(HWND wnd, TPoint& p);
bool ScreenToClient(HWND wnd, TPoint& p);
// Maps points from one window's client coordinates to another's (0: the screen).
void MapWindowPoints(HWND from, HWND to, TPoint* points, uint32_t count);
// The window rectangle a client rectangle needs with these styles.
bool AdjustWindowRectEx(TRect& r, uint32_t style, bool menu, uint32_t exStyle);

// Sends WM_WINDOWPOSCHANGING with a record the handler may change, WM_NCCALCSIZE when the
// size or the frame changes, then WM_WINDOWPOSCHANGED (whose default sends WM_MOVE and
// WM_SIZE). insertAfter: HWND_TOP, HWND_BOTTOM, HWND_TOPMOST, HWND_NOTOPMOST or a window.
bool SetWindowPos(HWND wnd, HWND insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags);
bool MoveWindow(HWND wnd, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
bool BringWindowToTop(HWND wnd);
// Answers whether the window was visible before.
bool ShowWindow(HWND wnd, int32_t cmd);
bool IsWindowVisible(HWND wnd);  // the window and every parent shown
bool IsIconic(HWND wnd);
bool IsZoomed(HWND wnd);
// Top-level windows without WS_EX_TOOLWINDOW use the coordinates of the primary work area.
bool GetWindowPlacement(HWND wnd, TWindowPlacement& wp);
bool SetWindowPlacement(HWND wnd, const TWindowPlacement& wp);
// Sends WM_ENABLE when the state changes; a disabled window loses the focus. Answers whether
// the window was disabled before.
bool EnableWindow(HWND wnd, bool enable);
bool IsWindowEnabled(HWND wnd);

// The window takes the region over (window coordinates; 0 removes the shape). Outside it
// the window neither shows nor takes the mouse.
bool SetWindowRgn(HWND wnd, HRGN rgn, bool redraw);
// Copies the shape into rgn; RGN_ERROR when the window has none.
int32_t GetWindowRgn(HWND wnd, HRGN rgn);

// The deepest visible window at a screen point (hit tests are not asked).
HWND WindowFromPoint(TPoint p);

intptr_t DefWindowProc(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t CallWindowProc(WNDPROC proc, HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam);

}  // namespace kw
