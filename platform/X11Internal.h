// The X11 backend's own state, shared by platform/X11*.cpp only. One thread (the backend's)
// owns the display connection and makes every X call; the window layer tells it of changes
// (recorded under a small lock, then the thread wakes), it reads the windows' state and
// pixels under the window layer's lock, and it turns the display's events into device input.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clipboard.h"
#include "platform/WinDropTarget.h"
#include "platform/WinPaint.h"
#include "platform/WinRegion.h"
#include "platform/X11Present.h"

namespace kw::x11 {

struct TAtoms {
  Atom WmProtocols, WmDeleteWindow, WmTakeFocus, NetWmPing, NetWmName, Utf8String, NetWmPid, NetWmState,
      NetWmStateAbove, NetWmStateMaxVert, NetWmStateMaxHorz, NetWmStateHidden, NetWmWindowType, NetWmTypeNormal,
      NetWmTypeDialog, NetWmTypePopupMenu, NetWmIcon, NetWmWindowOpacity, NetActiveWindow, NetWorkarea, NetCurrentDesktop,
      NetSupportingWmCheck, MotifWmHints, Clipboard, Targets, Timestamp, Text, String, TextPlain, UriList,
      Incr, Transfer, Stamp, XdndAware, XdndEnter, XdndPosition, XdndStatus, XdndLeave, XdndDrop, XdndFinished,
      XdndSelection, XdndTypeList, XdndActionCopy, XdndActionMove, XdndActionLink, CmSelection, AudioMidi, AudioWav;
};

// One top-level window of the layer shown as an X window.
struct TXWindow {
  HWND Wnd = 0;
  Window Xid = 0;
  GC Gc = nullptr;
  bool OverrideRedirect = false;
  bool Argb = false;
  bool Mapped = false;    // asked to be mapped
  bool Viewable = false;  // the server says it is
  TRect Rect;             // screen coordinates, as last sent
  uint32_t Style = 0, ExStyle = 0;
  std::string Title;
  HWND Owner = 0;
  uint8_t Opacity = 255;
  std::optional<TRegion> Shape;  // bounding shape sent (window coordinates)
  bool InputEmpty = false;
  TX11Image Image;
  TRegion Exposed;
};

// What the window layer reported and the thread has not taken yet.
struct TPending {
  std::map<HWND, TRegion> Dirty;  // window coordinates; an empty region: state only
  std::set<HWND> Destroyed;
  std::optional<TPoint> Warp;
  bool CursorChanged = false;
  HCURSOR Cursor = 0;
  bool CursorVisible = true;
  std::optional<HWND> Capture;
  std::optional<HWND> Active;
  std::deque<std::function<void()>> Requests;
};

class TX11Backend : public TWinBackend, public TClipboardBridge, public TFileDragOut {
 public:
  explicit TX11Backend(Display* dpy);
  ~TX11Backend() override;
  bool Start();
  void Stop();

  // TWinBackend (any thread; may hold the window lock: record and wake).
  void WindowChanged(HWND wnd, const TRect& dirty) override;
  void WindowDestroyed(HWND wnd) override;
  void CursorWarped(TPoint screen) override;
  void CursorShapeChanged(HCURSOR cursor, bool visible) override;
  void CaptureChanged(HWND wnd) override;
  void ActiveChanged(HWND wnd) override;
  void Flush() override;
  intptr_t NativeChildChanged(HWND child, HWND topLevel, const TRect& rect, bool visible) override;
  void NativeChildDestroyed(HWND child) override;
  bool ReadNativeChild(HWND child, int32_t& width, int32_t& height, std::vector<uint8_t>& rgb) override;
  bool NativeWindowSize(intptr_t window, int32_t& width, int32_t& height);
  bool PostNativeMessage(intptr_t window, const long (&data)[5]);
  // A compositing manager owns the screen's CM selection.
  bool Composited() override { return Compositor; }

  // TClipboardBridge (any thread but the backend's; holds no lock).
  void Claimed() override;
  bool ReadForeign(TClipboardFormat format, std::optional<std::vector<uint8_t>>& data) override;
  bool HasForeign(TClipboardFormat format, bool& has) override;

  // TFileDragOut (the GUI thread; X11DragOut.cpp).
  void DragOutBegin(const std::vector<std::string>& files, int32_t offered) override;
  bool DragOutOver(TPoint screen) override;
  bool DragOutDrop(TPoint screen) override;
  void DragOutEnd() override;

  // Runs fn on the backend's thread and waits for it (false when the thread has stopped).
  bool RunAndWait(const std::function<void()>& fn);
  void Post(std::function<void()> fn);
  // Whether the server stacks these windows (top first) in this order already, each counted by
  // its top-level ancestor (a window manager's frame); on the backend's thread.
  bool InServerOrder(const std::vector<Window>& stack);
  // Runs fn on the GUI thread (from the backend's thread; never waits).
  void RunOnGUIThread(std::function<void()> fn);

  Display* Dpy;
  int Screen = 0;
  Window Root = 0;
  TAtoms A{};
  bool WmPresent = false;
  bool Compositor = false;
  Visual* ArgbVisual = nullptr;
  Colormap ArgbColormap = 0;
  int32_t ShmCompletionType = -1;
  bool ShmAllowed = true;
  int RandrEventBase = -1;
  Time LastTime = CurrentTime;

 private:
  // ---- thread ----
  std::thread fThread;
  int fWakeFd = -1;
  std::atomic<bool> fStop{false};
  std::atomic<bool> fDead{false};
  std::mutex fLock;
  TPending fPending;
  void Wake();
  void Run();
  void TakePending(TPending& out);
  void ApplyPending(TPending& p);

  // ---- GUI-thread runner ----
  HWND fRunner = 0;
  std::mutex fGuiLock;
  std::deque<std::function<void()>> fGuiQueue;

  // ---- windows (X11Windows.cpp) ----
  std::map<HWND, std::unique_ptr<TXWindow>> fWindows;
  std::map<Window, HWND> fByXid;
  std::vector<Window> fStacking;
  HWND fFocusWanted = 0;
  std::vector<std::string> fFontFamilies;
  bool fFontsRead = false;
  void SyncWindow(HWND wnd, const TRegion& dirty);
  void DestroyXWindow(HWND wnd);
  void CreateXWindow(TXWindow& w, bool overrideRedirect, bool argb);
  void ApplyProperties(TXWindow& w, uint32_t style, uint32_t exStyle, const std::string& title, HWND owner);
  void Present(TXWindow& w, const TRect& area);
  void WaitImage(TXWindow& w);
  void Restack();
  void ApplyFocus();
  void SetNetState(TXWindow& w, Atom state, bool on);
  // Native child windows for outside drawing (X11NativeChild.cpp): child HWND -> X window,
  // each inside its top-level's X window.
  std::map<HWND, std::pair<Window, Window>> fNativeChildren;  // (X window, its X parent)
  void ForgetNativeChildren(Window parent);

 public:
  TXWindow* FindByXid(Window xid);
  TXWindow* FindByHwnd(HWND wnd);

  // ---- events (X11Events.cpp) ----
  void HandleEvent(XEvent& e);
  void DrainEvents();
  // Handles events until one matches (answers true) or the time runs out.
  bool WaitForEvent(const std::function<bool(const XEvent&)>& match, XEvent& out, int32_t timeoutMs);
  unsigned long WarpSerial = 0;
  // A button or a move at the root point, as the mouse's (extra 0) or a device's.
  void PointerButton(uint32_t button, bool down, TPoint root, Time time, uintptr_t extra);
  // ---- pens (X11Events.cpp): XInput2 is read only where a pen exists; the windows then take
  // the master pointer's presses and moves through it, each marked by its source device. The
  // device hierarchy is watched, so a pen plugged in later is found when it comes.
  void WatchPointers();
  void FindPens();
  void SelectPenInput(Window xid);
  void HandleXInput(XEvent& e);
  int XiOpcode = -1;             // -1: no XInput2, the core events alone
  bool PenInput = false;         // the windows take the pointer through XInput2
  std::vector<int> PenDevices;   // slave pointers with a pressure valuator
  bool PenBarrel = false;        // a pen's barrel button is held
  XIM Im = nullptr;
  std::map<Window, XIC> Ics;
  XIC IcFor(Window xid);

  // ---- cursors ----
  std::map<HCURSOR, Cursor> fCursors;
  bool fCursorHidden = false;
  Cursor XCursorFor(HCURSOR cursor);
  void ApplyCursor(HCURSOR cursor, bool visible);
  void ApplyCapture(HWND wnd);
  void ApplyWarp(TPoint p);

  // ---- screen (X11Screen.cpp) ----
  void ReadScreen();

  // ---- selections and drops (X11Selection.cpp) ----
  Window SelWindow = 0;
  bool Owning = false;
  Time OwnTime = CurrentTime;
  bool Converting = false;
  struct TIncrOut {
    Window Requestor = 0;
    Atom Property = 0, Type = 0;
    std::vector<uint8_t> Data;
    size_t Offset = 0;
  };
  std::vector<TIncrOut> IncrOut;
  struct TDnd {
    Window Source = 0;
    Window Target = 0;
    int32_t Version = 0;
    bool HasUriList = false;
    bool Read = false;  // the uri-list was read (once, at the first position)
    std::vector<std::string> Files;
    TPoint Point;
    int32_t Offered = 0;  // the effect the source offered at its last position
  } Dnd;
  void SendDnd(Window source, Window target, Atom type, long l1, long l2, long l3, long l4);
  void ClaimSelection();
  // The CLIPBOARD's holder when it is not this process (None: nobody); notes Owning.
  std::optional<Window> ForeignHolder();
  Time ServerTime();
  std::optional<std::vector<uint8_t>> ConvertSelection(Atom selection, Atom target, Time time, Atom* type);
  std::optional<std::vector<uint8_t>> ReadProperty(Window w, Atom property, Atom* type);
  void HandleSelectionRequest(const XSelectionRequestEvent& e);
  void HandleIncrProperty(const XPropertyEvent& e);
  bool SelectionData(Atom target, Atom& type, std::vector<uint8_t>& data);
  void HandleDnd(const XClientMessageEvent& e);
  std::vector<Atom> DndTypes(const XClientMessageEvent& e);

  // ---- the program's files dragged to other programs (X11DragOut.cpp) ----
  struct TDndOut {
    bool Active = false;
    std::string List;  // the uri-list served from XdndSelection
    Time Stamp = CurrentTime;
    Atom Action = None;  // the action every position asks for
    Window Target = 0;  // the other program's window the drag is over
    int32_t Version = 0;
    bool Waiting = false;   // a position was sent and its status has not come
    bool Accepted = false;  // the target's last status
    std::optional<TPoint> Pending;  // the newest position, sent once the status comes
    bool Dropped = false, Finished = false, FinishedOk = false;
  } DndOut;
  // The XDND-aware window of another program at the point (0: none, or one of the program's).
  Window DndOutTargetAt(TPoint screen, int32_t& version);
  void DndOutMove(TPoint screen);
  void HandleDndOut(const XClientMessageEvent& e);
};

// Text conversions of the selections.
std::vector<std::string> ParseUriListBlock(const std::vector<uint8_t>& data);
// The program's "Standard MIDI File" blocks, which other programs see as audio/midi (wave
// audio, CF_WAVE, they see as audio/wav).
TClipboardFormat MidiClipboardFormat();
std::vector<uint8_t> Latin1ToUtf8(const std::vector<uint8_t>& data);
std::vector<uint8_t> Utf8ToLatin1(const std::vector<uint8_t>& data);
// Another program's UTF-8 text, each malformed byte made U+FFFD.
std::vector<uint8_t> CleanUtf8(const std::vector<uint8_t>& data);

// The backend in use (null while none is installed).
TX11Backend* Backend();

// The largest block a selection transfer takes in.
constexpr size_t kMaxSelectionBytes = size_t(64) << 20;

}  // namespace kw::x11
