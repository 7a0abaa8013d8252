// Device input: what the devices report is queued raw and becomes window messages when a
// thread takes messages, so hit tests, activation and cursor shapes happen in input order.
#include "platform/WinInput.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/WinClock.h"
#include "platform/WinCursor.h"
#include "platform/WinInternal.h"
#include "platform/WinMessages.h"
#include "platform/WinScreen.h"

namespace kw {

using namespace win;

namespace {

// Packs two values into the low and high 16 bits, the way window messages carry points. Negative
// coordinates keep their low 16 bits: (-1, 2) becomes 0x0002FFFF, so a reader has to sign-extend
// each half to get -1 back.
intptr_t MakeLong(int32_t low, int32_t high) {
  return intptr_t(uint32_t(uint16_t(low)) | (uint32_t(uint16_t(high)) << 16));
}

struct TDropData {
  std::vector<std::string> Files;
  TPoint Pt;
};

// Touch contacts, gestures and drops handed out by handle until closed.
struct TInputData {
  // Contact lists by the handle that WM_TOUCH carries in its LParam. This map, the two below and
  // Next are read and changed under State().Lock.
  std::map<uintptr_t, std::vector<TTouchInput>> Touches;
  std::map<uintptr_t, TGestureInfo> Gestures;
  std::map<uintptr_t, TDropData> Drops;
  // One counter serves all three maps, so a touch handle can't also name a gesture or a drop.
  uintptr_t Next = 0x60000;
};

// Made on first use and not deleted, so it stays valid for calls made while static objects are
// being destroyed.
TInputData& Data() {
  static TInputData* d = new TInputData;
  return *d;
}

// The caller holds State().Lock, as the counter has no guard of its own. Handles run 0x60000,
// 0x60004 and so on.
uintptr_t NewHandleL() {
  const uintptr_t h = Data().Next;
  Data().Next += 4;
  return h;
}

// Reads the device key state, which changes when input is queued, not the state that follows the
// messages a thread has taken.
uint32_t MouseKeysL() {
  const uint8_t* a = State().AsyncKeyState;
  uint32_t k = 0;
  if (a[VK_LBUTTON] & 0x80) k |= MK_LBUTTON;
  if (a[VK_RBUTTON] & 0x80) k |= MK_RBUTTON;
  if (a[VK_MBUTTON] & 0x80) k |= MK_MBUTTON;
  if (a[VK_XBUTTON1] & 0x80) k |= MK_XBUTTON1;
  if (a[VK_XBUTTON2] & 0x80) k |= MK_XBUTTON2;
  if (a[VK_SHIFT] & 0x80) k |= MK_SHIFT;
  if (a[VK_CONTROL] & 0x80) k |= MK_CONTROL;
  return k;
}

// Stamps time and held buttons at the moment of the event, because cooking may happen much later
// when other buttons are down. Whatever the caller put in Time and Keys is overwritten. It takes
// the lock itself, and the mutex isn't recursive, so callers must have let go of it.
void QueueRaw(TRawInput raw) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  raw.Time = GetTickCount();
  raw.Keys = raw.Kind == TRawInput::Mouse ? MouseKeysL() : 0;
  s.Raw.push_back(std::move(raw));
  WakeAllL();
}

// ---- hit testing -------------------------------------------------------------------------------

bool ShapeHolds(const TWindow* w, TPoint screen) {
  // A window without a shape fills its whole rectangle. Shapes are in window coordinates, counted
  // from the top left of the frame, not of the client area.
  if (!w->Shape) return true;
  const TRect r = ScreenRectL(w);
  return w->Shape->Contains(screen.X - r.Left, screen.Y - r.Top);
}

// Right and bottom edges are outside, so adjoining rectangles never both hold a point and an empty
// one holds none.
bool Inside(const TRect& r, TPoint p) { return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom; }

// A layered window with a bitmap lets the mouse through where its pixels are clear.
bool LayeredClearAt(const TWindow* w, TPoint screen) {
  // Without a bitmap or surface there are no pixels to ask, so the window catches the mouse over
  // its whole rectangle.
  if (!w->LayeredBitmap || !w->Surface) return false;
  const TRect r = ScreenRectL(w);
  const int32_t x = screen.X - r.Left, y = screen.Y - r.Top;
  // The window rectangle can be larger than the surface; points beyond the surface count as clear.
  if (x < 0 || y < 0 || x >= w->Surface->Width || y >= w->Surface->Height) return true;
  // Alpha is the top byte. Only zero lets the mouse through: a pixel of 0x01000000 looks almost
  // clear but still catches it.
  return (w->Surface->Pixels[size_t(y) * size_t(w->Surface->Width) + size_t(x)] >> 24) == 0;
}

// One window that may take the mouse. A disabled entry ends the search in FindMouseTarget without
// a hit test.
struct THitCandidate {
  HWND Wnd;
  bool Disabled;
};

// Deepest windows first: each window's children (top first) before the window itself.
void CollectHitsL(TWindow* w, TPoint p, std::vector<THitCandidate>& out) {
  // Children are looked at only when the point is in the client area; on the frame the window
  // itself is the one candidate from this subtree.
  const TPoint origin = ClientOriginL(w);
  const TRect client{origin.X, origin.Y, origin.X + w->Client.Width(), origin.Y + w->Client.Height()};
  if (Inside(client, p)) {
    for (HWND h : w->Children) {
      TWindow* c = FindL(h);
      // A disabled child is passed over, so the mouse goes to a sibling beneath it or to the
      // parent. A disabled top-level window is treated differently, in HitCandidatesL.
      if (!c || !(c->Style & WS_VISIBLE) || (c->Style & WS_DISABLED)) continue;
      if (!Inside(ScreenRectL(c), p) || !ShapeHolds(c, p)) continue;
      CollectHitsL(c, p, out);
    }
  }
  // Added after its descendants, so the window is asked once those under the point have answered
  // HTTRANSPARENT.
  out.push_back({w->Handle, false});
}

// Gathers every candidate, not just the first, because a window may answer HTTRANSPARENT and pass
// the mouse to what lies beneath, even to another top-level window.
std::vector<THitCandidate> HitCandidatesL(TPoint p) {
  std::vector<THitCandidate> out;
  if (PointerAwayAt(p)) return out;
  for (HWND h : State().TopLevels) {
    TWindow* w = FindL(h);
    if (!w || !(w->Style & WS_VISIBLE) || (w->Style & WS_MINIMIZE)) continue;
    if (!Inside(ScreenRectL(w), p) || !ShapeHolds(w, p)) continue;
    // Layered windows that are also WS_EX_TRANSPARENT are skipped whatever their pixels; other
    // layered ones only where the bitmap is clear.
    if ((w->ExStyle & WS_EX_LAYERED) && ((w->ExStyle & WS_EX_TRANSPARENT) || LayeredClearAt(w, p))) continue;
    if (w->Style & WS_DISABLED) {
      // A disabled top-level window blocks everything beneath it, so the search stops here.
      // Candidates from windows above it stay in the list and are asked first.
      out.push_back({h, true});
      return out;
    }
    CollectHitsL(w, p, out);
  }
  return out;
}

// The window and hit code a mouse event at p goes to; HTERROR for a disabled window.
// Releases the lock while the hit tests run.
std::pair<HWND, int32_t> FindMouseTarget(std::unique_lock<std::mutex>& g, TPoint p) {
  // With capture there is no hit test: the capturing window gets the mouse as client input
  // wherever the point is.
  if (State().Capture) return {State().Capture, HTCLIENT};
  const std::vector<THitCandidate> candidates = HitCandidatesL(p);
  // Window procedures run inside SendMessage and may call functions that take this lock. The
  // candidates are handles rather than pointers, since a window can be destroyed meanwhile.
  g.unlock();
  std::pair<HWND, int32_t> result{0, HTNOWHERE};
  for (const THitCandidate& c : candidates) {
    if (c.Disabled) {
      result = {c.Wnd, HTERROR};
      break;
    }
    const intptr_t code = SendMessage(c.Wnd, WM_NCHITTEST, 0, MakeLong(p.X, p.Y));
    // If all candidates answer this, the result stays {0, HTNOWHERE}, the same as over the bare
    // desktop.
    if (code == HTTRANSPARENT) continue;
    result = {c.Wnd, int32_t(code)};
    break;
  }
  g.lock();
  // The lock is held again, but the window may have been destroyed during the hit tests, so
  // callers look the handle up once more.
  return result;
}

// ---- mouse -------------------------------------------------------------------------------------

bool IsButtonDown(uint32_t m) {
  return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN || m == WM_XBUTTONDOWN;
}

void PostInputL(TWindow* w, TMsg m) {
  TThreadQueue& q = QueueL(w->ThreadId);
  // A move replaces a move still waiting for the same window.
  if ((m.Message == WM_MOUSEMOVE || m.Message == WM_NCMOUSEMOVE) && !q.Input.empty() &&
      q.Input.back().Message == m.Message && q.Input.back().Wnd == m.Wnd && q.Input.back().WParam == m.WParam) {
    // Only the last waiting message is compared, so a move is never merged across a button press.
    // WParam must match too: it holds the buttons for client moves and the hit code for frame
    // moves. Moves to x 10, 11 and 12 with the same keys leave one message, at 12.
    q.Input.back() = m;
    return;
  }
  PostL(w, m, true);
}

// Posts the leave message a window asked for once the mouse is not in the part it tracks.
// where: 0 outside the window, 1 in its client area, 2 on its frame.
void LeaveL(HWND wnd, int where) {
  // The window may have been destroyed since the mouse was last over it; then there is nobody to
  // tell.
  TWindow* w = FindL(wnd);
  if (!w || !(w->TrackFlags & TME_LEAVE)) return;
  const bool nonClient = (w->TrackFlags & TME_NONCLIENT) != 0;
  // The mouse is still in the tracked part. With plain TME_LEAVE, going from client area to frame
  // (where = 2) does post WM_MOUSELEAVE, although the mouse is still over the window.
  if (where == (nonClient ? 2 : 1)) return;
  // A request is good for one leave message; the window has to call TrackMouseEvent again for the
  // next.
  w->TrackFlags = 0;
  TMsg m{wnd, nonClient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0};
  m.Time = GetTickCount();
  m.Pt = CursorPosition();
  PostL(w, m, false);
}

bool IsDoubleClickL(TWindow* w, const TRawInput& r, uint32_t message) {
  auto& last = State().LastClick;
  // The second press must be the same button on the same window, in time, and within half the
  // double-click size on either side of the first.
  const bool dbl = w->Class && (w->Class->Style & CS_DBLCLKS) && last.Message == message && last.Wnd == w->Handle &&
                   r.Time - last.Time <= GetDoubleClickTime() &&
                   std::abs(r.Pt.X - last.Pt.X) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                   std::abs(r.Pt.Y - last.Pt.Y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
  // A double click clears the record so that a third quick press counts as a new first one:
  // single, double, single, not single, double, double.
  if (dbl) last = {};
  else last = {message, w->Handle, r.Time, r.Pt};
  return dbl;
}

// Turns one raw mouse event into messages in this order: leave for the part left behind,
// activation, cursor shape, then the mouse message itself. The lock is held on entry and on
// return, and released around each SendMessage, so window pointers must be looked up again after
// one.
void CookMouse(std::unique_lock<std::mutex>& g, const TRawInput& r) {
  auto& s = State();
  // Read before the hit test, which can release the lock and let a window procedure change the
  // capture.
  const bool captured = s.Capture != 0;
  auto [target, hit] = FindMouseTarget(g, r.Pt);
  const bool client = hit == HTCLIENT || captured;
  // The remembered window and part must still be the old ones here, as they decide who is told;
  // they are updated just below.
  if (s.MouseWindow != target) LeaveL(s.MouseWindow, 0);
  else if (s.MouseInClient != client) LeaveL(target, client ? 1 : 2);
  s.MouseWindow = target;
  s.MouseInClient = client;
  // Over the desktop there is nothing to post, but the state above is already updated, so the
  // window left behind got its leave message.
  if (!target || !FindL(target)) return;
  const uint32_t message = r.Message;
  if (hit == HTERROR) {
    // A disabled window is only told, so that it can point at what blocks it.
    if (IsButtonDown(message)) {
      g.unlock();
      SendMessage(target, WM_SETCURSOR, target, MakeLong(HTERROR, int32_t(message)));
      g.lock();
    }
    return;
  }
  bool eat = false;
  if (IsButtonDown(message) && !captured) {
    TWindow* root = RootL(FindL(target));
    // The target may be a child, but activation concerns its top-level window. If that is already
    // active, or refuses activation by style, WM_MOUSEACTIVATE isn't sent.
    if (root && root->Handle != s.Active && !(root->ExStyle & WS_EX_NOACTIVATE)) {
      const HWND top = root->Handle;
      g.unlock();
      const intptr_t answer = SendMessage(target, WM_MOUSEACTIVATE, top, MakeLong(hit, int32_t(message)));
      // Activation finishes before the press is posted, so the window sees its activation messages
      // before the click.
      if (answer == MA_ACTIVATE || answer == MA_ACTIVATEANDEAT) ActivateWindow(top, WA_CLICKACTIVE);
      // The two EAT answers swallow the press: it may still activate the window and set the
      // cursor, but no button message follows.
      eat = answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT;
      g.lock();
    }
  }
  // With the mouse captured the cursor shape is left to the capturing window, and a wheel turn
  // doesn't change what is under the pointer.
  if (!captured && message != WM_MOUSEWHEEL && message != WM_MOUSEHWHEEL) {
    g.unlock();
    SendMessage(target, WM_SETCURSOR, target, MakeLong(hit, int32_t(message)));
    g.lock();
  }
  // The activation and cursor handlers may have destroyed the target.
  TWindow* w = FindL(target);
  if (eat || !w) return;

  TMsg m{target, message, 0, 0};
  m.Time = r.Time;
  m.Pt = r.Pt;
  m.ExtraInfo = r.ExtraInfo;
  uint32_t keys = r.Keys;
  // The extra buttons share one message, so the high word says which of the two it was.
  if (message == WM_XBUTTONDOWN || message == WM_XBUTTONUP) keys |= r.Data << 16;
  if (message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL) {
    // The delta goes in the high word: -120 arrives as 0xFF88 and gives 0xFF880000 plus the keys.
    // The point stays in screen coordinates, unlike other client mouse messages.
    m.WParam = (keys & 0xFFFF) | (r.Data << 16);
    m.LParam = MakeLong(r.Pt.X, r.Pt.Y);
  } else if (client) {
    // Each double-click message is two above its button-down message, as WM_LBUTTONDOWN 0x201 and
    // WM_LBUTTONDBLCLK 0x203.
    if (IsButtonDown(message) && IsDoubleClickL(w, r, message)) m.Message = message + 2;
    const TPoint origin = ClientOriginL(w);
    m.WParam = keys;
    // Under capture the point may lie outside the client area, giving negative or oversized
    // coordinates.
    m.LParam = MakeLong(r.Pt.X - origin.X, r.Pt.Y - origin.Y);
  } else {
    if (IsButtonDown(message) && IsDoubleClickL(w, r, message)) m.Message = message + 2;
    // Frame messages follow the same order as the client ones at a fixed distance: 0x201 - 0x200 +
    // 0xA0 = 0xA1, WM_NCLBUTTONDOWN.
    m.Message = m.Message - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    if (message == WM_XBUTTONDOWN || message == WM_XBUTTONUP) m.Message = message - WM_XBUTTONDOWN + WM_NCXBUTTONDOWN;
    // The low word is the hit code, which TakeInputMessage reads back for the mouse hook.
    m.WParam = uintptr_t(uint32_t(hit)) | (message == WM_XBUTTONDOWN || message == WM_XBUTTONUP ? r.Data << 16 : 0);
    m.LParam = MakeLong(r.Pt.X, r.Pt.Y);
  }
  PostInputL(w, m);
}

// ---- keys --------------------------------------------------------------------------------------

void CookKey(const TRawInput& r) {
  auto& s = State();
  HWND target = s.Focus;
  bool system = r.Alt;
  if (!target) {
    // Without a focus window the active window gets the keys as system keys.
    target = s.Active;
    system = true;
  }
  TWindow* w = FindL(target);
  if (!w) return;
  // DeviceKey sets bit 31 for a release.
  const bool up = (r.LParam >> 31) & 1;
  TMsg m{target, system ? (up ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (up ? WM_KEYUP : WM_KEYDOWN), r.Data, r.LParam};
  m.Time = r.Time;
  m.Pt = r.Pt;
  // A character given by the device travels with the message; zero leaves TranslateMessage to work
  // it out from the key.
  m.Char = r.Char;
  PostInputL(w, m);
}

// ---- touch, gestures, drops --------------------------------------------------------------------

// A finger held still on a window that keeps press-and-hold becomes a right press: its left
// press waits until the finger moves or lifts, or turns right after the hold time.
constexpr uint32_t kPressAndHoldMs = 700;
// Measured on each axis and inclusive: 5 pixels across still counts as held, 6 ends the hold.
constexpr int32_t kPressAndHoldSlop = 5;  // pixels a still finger may wander
constexpr uintptr_t kTouchMouseExtra = MI_WP_SIGNATURE | 0x80;

// Pending from contact until the hold time, Right once the timer has fired, None otherwise. There
// is one record for the whole process, changed under State().Lock.
struct TTouchHold {
  enum { None, Pending, Right } State = None;
  TPoint Start;
  uintptr_t Timer = 0;
};
TTouchHold gHold;

// The timer would repeat, so it is killed first, before the lock is taken.
void PressAndHoldTimer(HWND, uint32_t, uintptr_t id, uint32_t) {
  KillTimer(0, id);
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    // A tick may already be on its way when the finger lifts or a new contact begins. The id tells
    // it from the current hold's timer.
    if (gHold.State != TTouchHold::Pending || gHold.Timer != id) return;
    gHold.State = TTouchHold::Right;
    gHold.Timer = 0;
  }
  // Held: the right button goes down where the finger is; it comes up with the finger.
  DeviceMouseButton(1, true, kTouchMouseExtra);
}

// Clears the id before releasing the lock, so a late tick no longer matches it. The state is left
// for the caller to set.
void StopPressAndHold(std::unique_lock<std::mutex>& g) {
  const uintptr_t timer = gHold.Timer;
  gHold.Timer = 0;
  if (!timer) return;
  g.unlock();
  KillTimer(0, timer);
  g.lock();
}

// A registered window gets WM_TOUCH with the handle; for any other the first contact is played as
// mouse events through CookMouse. Those are cooked directly instead of queued, so they stay ahead
// of raw input already waiting.
void CookTouch(std::unique_lock<std::mutex>& g, const TRawInput& r) {
  auto& d = Data();
  auto it = d.Touches.find(r.Handle);
  if (it == d.Touches.end()) return;
  auto [target, hit] = FindMouseTarget(g, r.Pt);
  TWindow* w = FindL(target);
  if (!w) {
    d.Touches.erase(r.Handle);
    return;
  }
  if (w->TouchRegistered) {
    // WParam is the number of contacts and LParam the handle for GetTouchInputInfo. The list stays
    // stored until CloseTouchInputHandle.
    TMsg m{target, WM_TOUCH, it->second.size(), intptr_t(r.Handle)};
    m.Time = r.Time;
    m.Pt = r.Pt;
    PostL(w, m, true);
    return;
  }
  // Unregistered windows see the primary contact as the left mouse button, marked as touch.
  const TTouchInput primary = it->second.front();
  d.Touches.erase(it);
  TRawInput mouse = r;
  mouse.Kind = TRawInput::Mouse;
  mouse.ExtraInfo = kTouchMouseExtra;
  // Touch starts as a move so that leave messages, hit tests and cursor shape follow the finger
  // before any button does.
  mouse.Message = WM_MOUSEMOVE;
  const bool down = primary.Flags & TOUCHEVENTF_DOWN, up = primary.Flags & TOUCHEVENTF_UP;
  if (down) {
    StopPressAndHold(g);
    gHold.State = TTouchHold::None;
    // The window under the finger says whether it keeps press-and-hold (the platform's default).
    g.unlock();
    const intptr_t status = SendMessage(target, WM_TABLET_QUERYSYSTEMGESTURESTATUS, 0, MakeLong(r.Pt.X, r.Pt.Y));
    g.lock();
    // The window keeps press-and-hold: the pointer moves now, but the left press is held back
    // until the finger moves, lifts or the timer fires.
    if (!(status & TABLET_DISABLE_PRESSANDHOLD)) {
      gHold.State = TTouchHold::Pending;
      gHold.Start = r.Pt;
      CookMouse(g, mouse);
      g.unlock();
      const uintptr_t timer = SetTimer(0, 0, kPressAndHoldMs, PressAndHoldTimer);
      g.lock();
      // The lock was released while the timer was made, so the id is stored only if the hold is
      // still pending.
      if (gHold.State == TTouchHold::Pending) gHold.Timer = timer;
      return;
    }
  } else if (gHold.State == TTouchHold::Right) {
    CookMouse(g, mouse);
    if (up) {
      gHold.State = TTouchHold::None;
      // The release is cooked right here instead of going through DeviceMouseButton, so the device
      // key state has to be cleared by hand.
      State().AsyncKeyState[VK_RBUTTON] &= ~0x80;
      mouse.Message = WM_RBUTTONUP;
      mouse.Keys = r.Keys & ~uint32_t(MK_RBUTTON);
      CookMouse(g, mouse);
    }
    return;
  } else if (gHold.State == TTouchHold::Pending) {
    const bool still = std::abs(r.Pt.X - gHold.Start.X) <= kPressAndHoldSlop && std::abs(r.Pt.Y - gHold.Start.Y) <= kPressAndHoldSlop;
    if (still && !up) return;
    // Moved or lifted before the hold time: the left press comes late, where the finger began.
    StopPressAndHold(g);
    gHold.State = TTouchHold::None;
    // Contact at (100, 100), then a move to (110, 100): 10 is more than 5, so a move and a left
    // press are played at 100 and the code below adds the move to 110. For a quick tap the left
    // release follows too, making a full click.
    TRawInput press = mouse;
    press.Pt = gHold.Start;
    CookMouse(g, press);
    press.Message = WM_LBUTTONDOWN;
    press.Keys = r.Keys | MK_LBUTTON;
    CookMouse(g, press);
  }
  CookMouse(g, mouse);
  if (down || up) {
    mouse.Message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    mouse.Keys = (r.Keys & ~uint32_t(MK_LBUTTON)) | (down ? MK_LBUTTON : 0);
    CookMouse(g, mouse);
  }
}

void CookGesture(std::unique_lock<std::mutex>& g, const TRawInput& r) {
  auto& d = Data();
  auto it = d.Gestures.find(r.Handle);
  if (it == d.Gestures.end()) return;
  auto [target, hit] = FindMouseTarget(g, r.Pt);
  TWindow* w = FindL(target);
  if (!w) {
    d.Gestures.erase(r.Handle);
    return;
  }
  // Filled in now because the window isn't known when the gesture is queued; GetGestureInfo hands
  // it out.
  it->second.Target = target;
  if (it->second.Id == GID_BEGIN) {
    // The window gets a copy, since the lock is released while it handles the notification.
    TGestureInfo notify = it->second;
    g.unlock();
    SendMessage(target, WM_GESTURENOTIFY, 0, intptr_t(&notify));
    g.lock();
    // The window may have been destroyed while handling the notification.
    if (!(w = FindL(target))) return;
  }
  TMsg m{target, WM_GESTURE, it->second.Id, intptr_t(r.Handle)};
  m.Time = r.Time;
  m.Pt = r.Pt;
  PostL(w, m, true);
}

// The window under the screen point that takes dropped files (the point's window or its nearest
// ancestor that does), with the point in its client area; null when none takes them.
TWindow* FileDropTargetL(TPoint screen, TPoint& client) {
  // The climb goes through parents while the window is a child, so a top-level window's owner
  // isn't tried. The client point is written only when a window is found.
  TWindow* w = FindL(WindowFromPointL(screen));
  while (w && !(w->ExStyle & WS_EX_ACCEPTFILES)) w = w->IsChild() ? FindL(w->Parent) : nullptr;
  if (w) {
    const TPoint origin = ClientOriginL(w);
    client = {screen.X - origin.X, screen.Y - origin.Y};
  }
  return w;
}

void CookDrop(const TRawInput& r) {
  auto& d = Data();
  auto it = d.Drops.find(r.Handle);
  if (it == d.Drops.end()) return;
  // Writes the client point straight into the stored drop, where DragQueryPoint finds it.
  TWindow* w = FileDropTargetL(r.Pt, it->second.Pt);
  if (!w) {
    d.Drops.erase(it);
    return;
  }
  TMsg m{w->Handle, WM_DROPFILES, r.Handle, 0};
  m.Time = r.Time;
  m.Pt = r.Pt;
  PostL(w, m, false);
}

// The keyboard's command keys reach the window with the keyboard as WM_APPCOMMAND.
void CookAppCommand(const TRawInput& r) {
  auto& s = State();
  TWindow* w = FindL(s.Focus ? s.Focus : s.Active);
  if (!w) return;
  // The command sits in the low 12 bits of LParam's high word: command 8 gives 0x00080000. The top
  // four bits, which name the device, stay zero.
  TMsg m{w->Handle, WM_APPCOMMAND, uintptr_t(w->Handle), intptr_t(uint32_t(r.Data & 0x0FFF) << 16)};
  m.Time = r.Time;
  m.Pt = r.Pt;
  PostInputL(w, m);
}

}  // namespace

// Called with the lock held through g. Returns true if raw input was taken, even when it led to no
// message, as with a drop nobody accepts.
bool win::CookInput(std::unique_lock<std::mutex>& g, TThreadQueue& q) {
  auto& s = State();
  // Window procedures run while the lock is released and may ask for messages themselves. A nested
  // call must not cook the next event before the current one is finished.
  if (s.Cooking) return false;
  s.Cooking = true;
  bool any = false;
  // Stops as soon as this thread has an input message, so the next raw event is cooked after that
  // message was handled and sees any capture, focus or window move it caused.
  while (!s.Raw.empty() && q.Input.empty()) {
    // Copied and removed first, because cooking can release the lock and others may append to the
    // queue meanwhile.
    const TRawInput r = s.Raw.front();
    s.Raw.pop_front();
    any = true;
    switch (r.Kind) {
      case TRawInput::Mouse: CookMouse(g, r); break;
      case TRawInput::Key: CookKey(r); break;
      case TRawInput::Touch: CookTouch(g, r); break;
      case TRawInput::Gesture: CookGesture(g, r); break;
      case TRawInput::Drop: CookDrop(r); break;
      case TRawInput::AppCommand: CookAppCommand(r); break;
    }
  }
  s.Cooking = false;
  return any;
}

// Runs the hooks for an input message about to be handed out; false means a hook swallowed it. The
// lock must not be held by the caller, as it is taken below.
bool win::TakeInputMessage(TMsg& msg, bool remove) {
  const int32_t code = remove ? HC_ACTION : HC_NOREMOVE;
  const bool mouse = (msg.Message >= WM_MOUSEFIRST && msg.Message <= WM_MOUSELAST) ||
                     (msg.Message >= WM_NCMOUSEMOVE && msg.Message <= WM_NCXBUTTONDBLCLK);
  const bool key = msg.Message >= WM_KEYFIRST && msg.Message <= WM_KEYLAST;
  if (mouse) {
    TMouseHookStruct info;
    info.Pt = msg.Pt;
    info.Wnd = msg.Wnd;
    // Client mouse messages are numbered above the frame ones, so this comparison tells them
    // apart. Frame messages carry their hit code in the low word of WParam.
    info.HitTestCode = msg.Message >= WM_MOUSEFIRST ? HTCLIENT : uint32_t(msg.WParam & 0xFFFF);
    info.ExtraInfo = msg.ExtraInfo;
    if (RunHooks(WH_MOUSE, code, msg.Message, intptr_t(&info)) != 0) return false;
  } else if (key) {
    if (RunHooks(WH_KEYBOARD, code, msg.WParam, msg.LParam) != 0) return false;
  }
  // The key state behind the messages changes only when one is really removed; peeking at it must
  // not count the key twice.
  if (remove && (mouse || key)) {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    UpdateKeyStateL(msg);
  }
  return true;
}

// ---- device entry points -----------------------------------------------------------------------

namespace {

void QueueMouseMove(TPoint screen, bool away, uintptr_t extraInfo) {
  SetDevicePosition(screen, away);
  TRawInput r;
  r.Kind = TRawInput::Mouse;
  r.Message = WM_MOUSEMOVE;
  // Read back from the cursor after the move, so the event carries the position the cursor model
  // settled on.
  r.Pt = CursorPosition();
  r.ExtraInfo = extraInfo;
  QueueRaw(r);
}

}  // namespace

void DeviceMouseMove(TPoint screen, uintptr_t extraInfo) { QueueMouseMove(screen, false, extraInfo); }

void DeviceMouseAway(TPoint screen) { QueueMouseMove(screen, true, 0); }

void DeviceMouseButton(int32_t button, bool down, uintptr_t extraInfo) {
  static const uint32_t kVk[5] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2};
  static const uint32_t kDown[5] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN, WM_XBUTTONDOWN, WM_XBUTTONDOWN};
  if (button < 0 || button > 4) return;
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    // Done before QueueRaw, which stamps the held buttons: a left press therefore carries
    // MK_LBUTTON and its release doesn't.
    if (down) s.AsyncKeyState[kVk[button]] |= 0x80;
    else s.AsyncKeyState[kVk[button]] &= ~0x80;
  }
  TRawInput r;
  r.Kind = TRawInput::Mouse;
  // Each button-up message is one above its button-down message, as 0x201 and 0x202.
  r.Message = kDown[button] + (down ? 0 : 1);
  r.Data = button == 3 ? XBUTTON1 : button == 4 ? XBUTTON2 : 0;
  r.Pt = CursorPosition();
  r.ExtraInfo = extraInfo;
  QueueRaw(r);
}

void DeviceMouseWheel(int32_t delta, bool horizontal) {
  TRawInput r;
  r.Kind = TRawInput::Mouse;
  r.Message = horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL;
  // Cut to 16 bits so CookMouse can shift it into the high word: -120 is kept as 0xFF88.
  r.Data = uint32_t(uint16_t(int16_t(delta)));
  r.Pt = CursorPosition();
  QueueRaw(r);
}

void DeviceKey(uint32_t vk, uint32_t scan, bool down, bool extended, uint32_t ch) {
  // Keeps the code within the 256 entries of the key state table.
  vk &= 0xFF;
  // Side-specific codes reach windows as the plain code with the side in the flags.
  uint32_t plain = vk;
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) plain = VK_SHIFT;
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) plain = VK_CONTROL;
  if (vk == VK_LMENU || vk == VK_RMENU) plain = VK_MENU;
  if (vk == VK_RCONTROL || vk == VK_RMENU) extended = true;
  if (scan == 0) {
    scan = plain == VK_SHIFT ? (vk == VK_RSHIFT ? 0x36 : 0x2A) : plain == VK_CONTROL ? 0x1D : plain == VK_MENU ? 0x38 : 0;
  }
  TRawInput r;
  r.Kind = TRawInput::Key;
  r.Data = plain;
  r.Char = ch;
  r.Pt = CursorPosition();
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    uint8_t* a = s.AsyncKeyState;
    // Taken before the table changes; it becomes the bit that marks auto-repeat.
    const bool wasDown = (a[plain] & 0x80) != 0;
    // Zero when the caller gave the plain code. For a modifier the side is then worked out from
    // the extended flag or, for Shift, from the scan code; for other keys it stays zero.
    uint32_t side = plain == vk ? 0 : vk;
    if (!side && plain == VK_CONTROL) side = extended ? VK_RCONTROL : VK_LCONTROL;
    if (!side && plain == VK_MENU) side = extended ? VK_RMENU : VK_LMENU;
    if (!side && plain == VK_SHIFT) side = scan == 0x36 ? VK_RSHIFT : VK_LSHIFT;
    if (side) {
      if (down) a[side] |= 0x80;
      else a[side] &= ~0x80;
      const uint32_t other = side == VK_LSHIFT ? VK_RSHIFT : side == VK_RSHIFT ? VK_LSHIFT
                             : side == VK_LCONTROL ? VK_RCONTROL : side == VK_RCONTROL ? VK_LCONTROL
                             : side == VK_LMENU ? VK_RMENU : VK_LMENU;
      // The plain key stays down while either side is held: with both Shift keys down, releasing
      // the left one leaves VK_SHIFT set.
      if (down || (a[other] & 0x80)) a[plain] |= 0x80;
      else a[plain] &= ~0x80;
    } else if (down) {
      a[plain] |= 0x80;
    } else {
      a[plain] &= ~0x80;
    }
    const bool alt = (a[VK_MENU] & 0x80) != 0;
    const bool ctrl = (a[VK_CONTROL] & 0x80) != 0;
    // Alt makes system keys unless Control is held too, since that pair is AltGr and types
    // characters. F10 is a system key by itself. Alt is named separately because on its release
    // the table already shows it up.
    r.Alt = (alt && !ctrl) || plain == VK_F10 || (plain == VK_MENU && !ctrl);
    // Repeat count 1 in the low word, scan code from bit 16, extended in 24, Alt in 29, was-down
    // in 30, release in 31. A first press of left Shift without a scan code gives 0x002A0001, its
    // release 0xC02A0001.
    r.LParam = intptr_t(1u | ((scan & 0xFF) << 16) | (extended ? 1u << 24 : 0) | (alt && plain != VK_MENU ? 1u << 29 : 0) |
                        (down ? (wasDown ? 1u << 30 : 0) : (1u << 30) | (1u << 31)));
  }
  QueueRaw(r);
}

void DeviceTouch(const std::vector<TTouchInput>& contacts) {
  if (contacts.empty()) return;
  TRawInput r;
  r.Kind = TRawInput::Touch;
  // Contacts come in hundredths of a pixel: 12345 becomes 123. The first contact alone decides the
  // window and the pointer position.
  r.Pt = {contacts.front().X / 100, contacts.front().Y / 100};
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    r.Handle = NewHandleL();
    // Stored before the event is queued, because another thread may cook it at once and look the
    // handle up.
    Data().Touches[r.Handle] = contacts;
  }
  SetDevicePosition(r.Pt);
  QueueRaw(r);
}

void DeviceGesture(const TGestureInfo& gesture) {
  TRawInput r;
  r.Kind = TRawInput::Gesture;
  r.Pt = {gesture.X, gesture.Y};
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    r.Handle = NewHandleL();
    Data().Gestures[r.Handle] = gesture;
  }
  QueueRaw(r);
}

// Delivers a drop at once and returns the window's answer, bypassing the raw queue. Returns 0 when
// no window there takes files.
intptr_t DeviceSendDropFiles(TPoint screen, const std::vector<std::string>& files) {
  HWND target = 0;
  uintptr_t drop = 0;
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    TPoint client;
    TWindow* w = FileDropTargetL(screen, client);
    if (!w) return 0;
    drop = NewHandleL();
    Data().Drops[drop] = {files, client};
    // The handle is kept, not the pointer, because the window may go once the lock is released.
    target = w->Handle;
  }
  const intptr_t answer = SendMessage(target, WM_DROPFILES, drop, 0);
  DragFinish(HDROP(drop));  // a window that did not read them
  return answer;
}

void DeviceDropFiles(TPoint screen, const std::vector<std::string>& files) {
  TRawInput r;
  r.Kind = TRawInput::Drop;
  r.Pt = screen;
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    r.Handle = NewHandleL();
    // The client point stays empty until CookDrop knows the receiving window.
    Data().Drops[r.Handle] = {files, {}};
  }
  QueueRaw(r);
}

void DeviceAppCommand(uint32_t command) {
  TRawInput r;
  r.Kind = TRawInput::AppCommand;
  r.Data = command;
  r.Pt = CursorPosition();
  QueueRaw(r);
}

// ---- synthetic input and tracking ----------------------------------------------------------------

uint32_t SendInput(uint32_t count, const TInput* inputs, int32_t size) {
  // A size that doesn't match means the caller's structure has another layout, so none of the
  // records is read.
  if (!inputs || size != int32_t(sizeof(TInput))) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    const TInput& in = inputs[i];
    if (in.Type == INPUT_KEYBOARD) {
      const TKeybdInput& k = in.Ki;
      const bool down = !(k.Flags & KEYEVENTF_KEYUP);
      // The character comes in the scan field and is passed on as the key's character, so
      // TranslateMessage uses it without the layout.
      if (k.Flags & KEYEVENTF_UNICODE) DeviceKey(0xE7, 0, down, false, k.Scan);
      else DeviceKey(k.Vk, k.Scan, down, k.Flags & KEYEVENTF_EXTENDEDKEY, 0);
    } else {
      const TMouseInput& m = in.Mi;
      if (m.Flags & MOUSEEVENTF_MOVE) {
        TPoint p = CursorPosition();
        if (m.Flags & MOUSEEVENTF_ABSOLUTE) p = {m.Dx, m.Dy};
        else p = {p.X + m.Dx, p.Y + m.Dy};
        // The move is queued before the buttons, so a record with both presses at the new
        // position.
        DeviceMouseMove(p, m.ExtraInfo);
      }
      static const uint32_t kFlags[5][2] = {{MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP},
                                            {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP},
                                            {MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP}};
      for (int b = 0; b < 3; ++b) {
        // Down before up, so one record with both flags makes a whole click.
        if (m.Flags & kFlags[b][0]) DeviceMouseButton(b, true, m.ExtraInfo);
        if (m.Flags & kFlags[b][1]) DeviceMouseButton(b, false, m.ExtraInfo);
      }
      const int xb = m.MouseData == XBUTTON2 ? 4 : 3;
      if (m.Flags & MOUSEEVENTF_XDOWN) DeviceMouseButton(xb, true, m.ExtraInfo);
      if (m.Flags & MOUSEEVENTF_XUP) DeviceMouseButton(xb, false, m.ExtraInfo);
      if (m.Flags & MOUSEEVENTF_WHEEL) DeviceMouseWheel(int32_t(m.MouseData), false);
      if (m.Flags & MOUSEEVENTF_HWHEEL) DeviceMouseWheel(int32_t(m.MouseData), true);
    }
  }
  return count;
}

bool TrackMouseEvent(TTrackMouseEvent& track) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TWindow* w = FindL(track.Track);
  if (!w) return false;
  if (track.Flags & TME_CANCEL) {
    // Clears only the kinds named along with TME_CANCEL; other tracking goes on.
    w->TrackFlags &= ~(track.Flags & ~TME_CANCEL);
    return true;
  }
  // Replaces an earlier request rather than adding to it.
  w->TrackFlags = track.Flags & (TME_LEAVE | TME_NONCLIENT);
  // Not over the window (in the part asked for): the leave comes at once.
  if (track.Flags & TME_LEAVE) LeaveL(track.Track, s.MouseWindow != track.Track ? 0 : s.MouseInClient ? 1 : 2);
  return true;
}

// ---- touch, gestures and drops for the windows -----------------------------------------------------

bool RegisterTouchWindow(HWND wnd, uint32_t flags) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TWindow* w = FindL(wnd);
  if (!w) return false;
  // From now on CookTouch posts WM_TOUCH here and makes no mouse events or press-and-hold from
  // touch.
  w->TouchRegistered = true;
  return true;
}

bool UnregisterTouchWindow(HWND wnd) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TWindow* w = FindL(wnd);
  if (!w) return false;
  w->TouchRegistered = false;
  return true;
}

bool IsTouchWindow(HWND wnd, uint32_t* flags) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TWindow* w = FindL(wnd);
  // Written even for an unknown window, so the caller has a defined value.
  if (flags) *flags = 0;
  return w && w->TouchRegistered;
}

bool GetTouchInputInfo(HTOUCHINPUT input, uint32_t count, TTouchInput* inputs, int32_t size) {
  if (!inputs || size != int32_t(sizeof(TTouchInput))) return false;
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  auto it = Data().Touches.find(input);
  if (it == Data().Touches.end()) return false;
  // Copies no more than the caller has room for; with fewer contacts the rest of the array is left
  // as it was. The handle stays open afterwards.
  const uint32_t n = std::min<uint32_t>(count, uint32_t(it->second.size()));
  std::copy(it->second.begin(), it->second.begin() + n, inputs);
  return true;
}

bool CloseTouchInputHandle(HTOUCHINPUT input) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  // False for an unknown handle or one already closed.
  return Data().Touches.erase(input) > 0;
}

bool GetGestureInfo(HGESTUREINFO gesture, TGestureInfo& info) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  auto it = Data().Gestures.find(gesture);
  if (it == Data().Gestures.end()) return false;
  info = it->second;
  return true;
}

bool CloseGestureInfoHandle(HGESTUREINFO gesture) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  return Data().Gestures.erase(gesture) > 0;
}

void DragAcceptFiles(HWND wnd, bool accept) {
  // Sets the style bit that FileDropTargetL looks for. Child windows without the bit pass drops up
  // to this window.
  const intptr_t ex = GetWindowLongPtr(wnd, GWL_EXSTYLE);
  SetWindowLongPtr(wnd, GWL_EXSTYLE, accept ? ex | WS_EX_ACCEPTFILES : ex & ~intptr_t(WS_EX_ACCEPTFILES));
}

uint32_t DragQueryFile(HDROP drop, uint32_t index, std::string* name) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  auto it = Data().Drops.find(drop);
  if (it == Data().Drops.end()) return 0;
  const auto& files = it->second.Files;
  // This index asks for the number of files instead of a name.
  if (index == 0xFFFFFFFF) return uint32_t(files.size());
  if (index >= files.size()) return 0;
  if (name) *name = files[index];
  // Length in bytes, without a terminator. Passing a null name asks for the length alone.
  return uint32_t(files[index].size());
}

bool DragQueryPoint(HDROP drop, TPoint& p) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  auto it = Data().Drops.find(drop);
  if (it == Data().Drops.end()) return false;
  p = it->second.Pt;
  return true;
}

void DragFinish(HDROP drop) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  // Erasing an unknown handle does nothing, so a second call, as after DeviceSendDropFiles, does
  // no harm.
  Data().Drops.erase(drop);
}

}  // namespace kw

// ---- characters ----------------------------------------------------------------------------------

namespace kw {

namespace {

// The character a key makes on the standard layout with the shift state given.
uint32_t CharOfKey(uint32_t vk, bool shift, bool caps, bool ctrl) {
  if (vk >= 'A' && vk <= 'Z') {
    // Control with a letter gives the control codes: Ctrl+A is 0x41 - 0x40 = 1.
    if (ctrl) return vk - 0x40;
    // Shift and Caps Lock cancel each other out. Lower case is 32 above: 'A' 65 becomes 'a' 97.
    return (shift != caps) ? vk : vk + 32;
  }
  if (ctrl) return vk == VK_BACK ? 0x7F : vk == VK_RETURN ? 0x0A : 0;
  // The string is indexed by the digit: Shift+2 picks the third character, '@'.
  if (vk >= '0' && vk <= '9') return shift ? uint32_t(")!@#$%^&*("[vk - '0']) : vk;
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return '0' + (vk - VK_NUMPAD0);
  switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return '\b';
    case VK_TAB: return '\t';
    case VK_ESCAPE: return 0x1B;
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    case 0xBA: return shift ? ':' : ';';
    case 0xBB: return shift ? '+' : '=';
    case 0xBC: return shift ? '<' : ',';
    case 0xBD: return shift ? '_' : '-';
    case 0xBE: return shift ? '>' : '.';
    case 0xBF: return shift ? '?' : '/';
    case 0xC0: return shift ? '~' : '`';
    case 0xDB: return shift ? '{' : '[';
    case 0xDC: return shift ? '|' : '\\';
    case 0xDD: return shift ? '}' : ']';
    case 0xDE: return shift ? '"' : '\'';
    default: return 0;
  }
}

}  // namespace

// Posts the character message for a key press; false when the message isn't a press or the key
// makes no character.
bool TranslateMessage(const TMsg& msg) {
  if (msg.Message != WM_KEYDOWN && msg.Message != WM_SYSKEYDOWN) return false;
  uint32_t ch = msg.Char;
  if (ch == 0) {
    const bool shift = GetKeyState(VK_SHIFT) < 0, caps = GetKeyState(VK_CAPITAL) & 1;
    // Control together with Alt is AltGr and doesn't count as Control here, so no control code
    // comes of it.
    const bool ctrl = GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0;
    ch = CharOfKey(uint32_t(msg.WParam), shift, caps, ctrl);
  }
  if (ch == 0) return false;
  // The copy keeps time, position and the key's LParam.
  TMsg m = msg;
  m.Message = msg.Message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  m.WParam = ch;
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TWindow* w = FindL(msg.Wnd);
  if (!w) return false;
  // Ahead of the input still waiting, as the system does.
  TThreadQueue& q = QueueL(w->ThreadId);
  q.Posted.push_front(m);
  q.Ready.notify_all();
  return true;
}

}  // namespace kw
