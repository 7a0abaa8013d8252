// The window layer's own state: the window tree, the classes, the message queues of the
// threads and the input state, all under one lock. Only the platform/Win*.cpp files include
// this header. Functions ending in L expect the lock to be held; window procedures are
// always called with the lock released.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/WinMessages.h"
#include "platform/WinRegion.h"
#include "platform/WinWindows.h"

namespace kw::win {

struct TWindowClass {
  std::string Name;
  uint32_t Style = 0;
  WNDPROC Proc = nullptr;
  HCURSOR Cursor = 0;
  int64_t Background = -1;  // a pixel colour (blue in the low byte) or -1: none
  ATOM Atom = 0;
};

// A top-level window's pixels: premultiplied blue, green, red, alpha, the non-client band
// included; children draw into their top-level window's surface.
//
// Pixels is what the window draws into, with or without the window lock, on the thread that
// draws the window. Shown holds what was reported of it: each report copies its rectangle
// across on that thread, so a backend presenting from another thread reads Shown under
// PaintLock alone, never a half-drawn Pixels, and never holds the window lock while it copies.
struct TSurface {
  int32_t Width = 0, Height = 0;  // written under both locks
  std::vector<uint32_t> Pixels;
  std::mutex PaintLock;
  std::vector<uint32_t> Shown;
  void Resize(int32_t width, int32_t height);
  // Copies a reported rectangle of Pixels to Shown.
  void Publish(const TRect& r);
};

struct TWindow {
  HWND Handle = 0;
  std::shared_ptr<const TWindowClass> Class;
  WNDPROC Proc = nullptr;
  std::shared_ptr<TWndProc> Closure;  // the handler of a window made by CreateWindowHandle
  uint32_t Style = 0, ExStyle = 0;
  HWND Parent = 0;  // 0: the desktop; HWND_MESSAGE: a message-only window
  HWND Owner = 0;
  std::vector<HWND> Children;  // top of the z-order first
  TRect Rect;                  // window rectangle in the parent's client coordinates
  TRect Client;                // client rectangle, same coordinates
  std::string Text;
  intptr_t UserData = 0, Id = 0;
  uint32_t ThreadId = 0;

  TRegion Update;  // client coordinates
  bool Erase = false, NcPaint = false, InternalPaint = false;
  bool RedrawOff = false;
  std::optional<TRegion> Shape;  // window coordinates

  TRect NormalRect;  // the restored rectangle while minimized or maximized
  uint32_t TrackFlags = 0;

  // Layered windows.
  bool LayeredBitmap = false;  // the surface holds a bitmap given by UpdateLayeredWindow
  uint8_t LayeredAlpha = 255;
  uint32_t LayeredKey = 0;
  uint32_t LayeredFlags = 0;  // LWA_ALPHA, LWA_COLORKEY
  std::shared_ptr<TSurface> Surface;  // shared with a backend presenting it

  bool TouchRegistered = false;
  bool Destroying = false;

  bool IsTopLevel() const { return Parent == 0; }
  bool IsMessageOnly() const { return Parent == HWND_MESSAGE; }
  bool IsChild() const { return (Style & WS_CHILD) != 0 && Parent != 0 && Parent != HWND_MESSAGE; }
};

struct TSentMessage {
  TMsg Msg;
  uint32_t FromThread = 0;
  std::promise<intptr_t> Result;
};

struct TWinTimer {
  HWND Wnd = 0;
  uintptr_t Id = 0;
  uint32_t Interval = 0;
  int64_t Due = 0;  // clock nanoseconds
  TIMERPROC Proc = nullptr;
};

struct THook {
  HHOOK Handle = 0;
  int32_t Kind = 0;
  HOOKPROC Proc = nullptr;
};

// Input as it came from the device, before it is given a window.
struct TRawInput {
  enum TKind { Mouse, Key, Touch, Gesture, Drop, AppCommand } Kind = Mouse;
  uint32_t Message = 0;   // mouse: the client message (WM_MOUSEMOVE, WM_LBUTTONDOWN, ...); key: down/up
  TPoint Pt;              // screen position
  uint32_t Data = 0;      // wheel delta, x button number, virtual key, application command
  uint32_t Keys = 0;      // MK_* flags after the event
  intptr_t LParam = 0;    // keys: repeat, scan code and transition bits
  bool Alt = false;       // keys: Alt held without Ctrl (a system key)
  uint32_t Char = 0;
  uintptr_t ExtraInfo = 0;
  uint32_t Time = 0;
  uintptr_t Handle = 0;   // touch, gesture or drop data
};

struct TThreadQueue {
  uint32_t ThreadId = 0;
  std::condition_variable Ready;
  std::deque<TMsg> Posted;
  std::deque<TMsg> Input;
  std::deque<std::shared_ptr<TSentMessage>> Sent;
  bool Quit = false;
  int32_t QuitCode = 0;
  std::vector<TWinTimer> Timers;
  std::vector<THook> Hooks;
  int32_t SendDepth = 0;  // handling a message sent from another thread
  uint64_t SentHandled = 0;
  TMsg Last;              // the message last taken (time, position, extra information)
};

struct TWinState {
  std::mutex Lock;
  std::unordered_map<HWND, std::unique_ptr<TWindow>> Windows;
  std::vector<HWND> TopLevels;  // top of the z-order first; the topmost band leads
  std::map<std::string, std::shared_ptr<const TWindowClass>> Classes;  // by lower-case name
  ATOM NextAtom = 0xC000;
  std::unordered_map<uint32_t, std::shared_ptr<TThreadQueue>> Queues;
  HWND NextHandle = 0x10000;
  std::atomic<uint32_t> GUIThread{0};
  HWND Focus = 0, Active = 0, Capture = 0, LockedUpdate = 0;
  HHOOK NextHook = 0x40000;

  // Device input.
  std::deque<TRawInput> Raw;
  bool Cooking = false;      // one thread turns device input into messages at a time
  HWND MouseWindow = 0;      // the window the last mouse message went to
  bool MouseInClient = false;
  uint8_t KeyState[256] = {};
  uint8_t AsyncKeyState[256] = {};
  struct {
    uint32_t Message = 0;
    HWND Wnd = 0;
    uint32_t Time = 0;
    TPoint Pt;
  } LastClick;
};

TWinState& State();

// The calling thread's number and its queue (made on first use).
uint32_t CurrentThreadId();
TThreadQueue& QueueL(uint32_t threadId);
inline TThreadQueue& CurrentQueueL() { return QueueL(CurrentThreadId()); }
TThreadQueue* FindQueueL(uint32_t threadId);
void WakeAllL();

TWindow* FindL(HWND wnd);
// Screen position of a window's client origin and of its window rectangle.
TPoint ClientOriginL(const TWindow* w);
TRect ScreenRectL(const TWindow* w);
TWindow* RootL(TWindow* w);
bool IsVisibleL(const TWindow* w);  // the window and every parent shown
bool IsEnabledL(const TWindow* w);  // the window and every parent enabled
// The deepest visible, enabled window at a screen point (no hit tests asked).
HWND WindowFromPointL(TPoint p);
// The frame thickness of the styles (left, top, right, bottom) that the default
// WM_NCCALCSIZE leaves out of the client area.
TRect FrameInsets(uint32_t style, uint32_t exStyle);
// Moves a window in its z-order list (HWND_TOP, HWND_BOTTOM, HWND_TOPMOST, HWND_NOTOPMOST or
// a sibling), keeping the topmost band first and owned windows above their owners.
void PlaceInZOrderL(TWindow* w, HWND insertAfter);

// Queues a message for the thread that owns the window (posted or input list).
bool PostL(TWindow* w, const TMsg& msg, bool input);

// Painting state changes the painting file owns.
void InvalidateL(TWindow* w, const TRegion* clientArea, uint32_t flags);
void ValidateAllL(TWindow* w);
// The window has something to paint (update region, frame or internal paint).
bool NeedsPaintL(const TWindow* w);
void ResizeSurfaceL(TWindow* w);
void DropPaintL(TWindow* w);

// Calls a window's procedure directly on this thread (call-window hooks run first).
intptr_t CallWindow(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Runs the thread's hooks of a kind until one answers nonzero; returns that answer.
intptr_t RunHooks(int32_t kind, int32_t code, uintptr_t wParam, intptr_t lParam);
// Turns device input into window messages for the thread; called by the queue with the
// lock held, it releases it while window procedures run (hit tests, activation).
bool CookInput(std::unique_lock<std::mutex>& g, TThreadQueue& q);
// Removal side of input: key state, hooks. False when a hook swallowed the message.
bool TakeInputMessage(TMsg& msg, bool remove);

// Activation, focus and capture changes after a window was hidden or destroyed; the calls
// that send messages are left in `after`, to run once the lock is released.
void ForgetWindowL(TWindow* w, std::vector<std::function<void()>>& after);
// Activates a top-level window (0: none) as a click (WA_CLICKACTIVE) or otherwise.
HWND ActivateWindow(HWND wnd, uint32_t how);
// The window that should become active once `gone` is hidden or destroyed: its owner when
// that can be, else the highest other visible, enabled window of the same thread.
HWND NextActiveL(const TWindow* gone);
// Key-state changes as a key or button message is taken.
void UpdateKeyStateL(const TMsg& msg);

// Notifies the backend; set by the backend in use.
void NotifySurfaceL(TWindow* root, const TRect& dirty);
struct TSurfaceReport;
// While one lives (declared before the window lock is taken), the reports NotifySurfaceL
// makes on this thread wait, and are copied across and told to the backend when it ends,
// after the lock is let go: the copy of a large part then holds no other thread up.
class TLaterSurfaceReports {
 public:
  TLaterSurfaceReports();
  ~TLaterSurfaceReports();
  TLaterSurfaceReports(const TLaterSurfaceReports&) = delete;
  TLaterSurfaceReports& operator=(const TLaterSurfaceReports&) = delete;

 private:
  std::vector<TSurfaceReport> fReports;
  bool fOwner = false;
};

}  // namespace kw::win
