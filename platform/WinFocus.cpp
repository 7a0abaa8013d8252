// Capture, focus, activation and the key state.
#include <algorithm>

#include "platform/KeyboardState.h"
#include "platform/WinInput.h"
#include "platform/WinInternal.h"
#include "platform/WinMessages.h"
#include "platform/WinPaint.h"

namespace kw {

using namespace win;

namespace {

intptr_t MakeLong(uint32_t low, uint32_t high) { return intptr_t((low & 0xFFFF) | ((high & 0xFFFF) << 16)); }

bool Minimized(HWND wnd) { return (GetWindowLongPtr(wnd, GWL_STYLE) & WS_MINIMIZE) != 0; }

// Returns a copy of the handles, made while the caller holds the state lock, so that the caller
// can send messages to them after letting go of it.
std::vector<HWND> TopLevelsOfThreadL(uint32_t thread) {
  std::vector<HWND> list;
  for (HWND h : State().TopLevels)
    if (TWindow* w = FindL(h); w && w->ThreadId == thread) list.push_back(h);
  return list;
}

}  // namespace

// Returns the previous holder, or 0 without any change when the window is unknown. A null window
// clears the capture.
HWND SetCapture(HWND wnd) {
  HWND old;
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    if (wnd && !FindL(wnd)) return 0;
    old = s.Capture;
    s.Capture = wnd;
    if (TWinBackend* b = CurrentWinBackend(); b && old != wnd) b->CaptureChanged(wnd);
  }
  // Sent only after the lock is released: the receiving procedure may call GetCapture or
  // SetCapture, which lock the same non-recursive mutex.
  if (old && old != wnd) SendMessage(old, WM_CAPTURECHANGED, 0, intptr_t(wnd));
  return old;
}

bool ReleaseCapture() {
  HWND old;
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    old = s.Capture;
    // Cleared before the old holder is told, so its WM_CAPTURECHANGED handler already finds no
    // capture.
    s.Capture = 0;
    if (TWinBackend* b = CurrentWinBackend(); b && old) b->CaptureChanged(0);
  }
  if (old) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return true;
}

HWND GetCapture() {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  return s.Capture;
}

// Records the new active window first, then tells the old one, the application and the new one, in
// that order. A window that is unknown or not top-level gives 0 and changes nothing.
HWND win::ActivateWindow(HWND wnd, uint32_t how) {
  HWND old;
  uint32_t thread = CurrentThreadId();
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    if (wnd) {
      TWindow* w = FindL(wnd);
      if (!w || !w->IsTopLevel()) return 0;
      thread = w->ThreadId;
    }
    old = s.Active;
    // This also ends the recursion: a WM_ACTIVATE handler that calls SetFocus for the same window
    // finds it active already.
    if (old == wnd) return old;
    s.Active = wnd;
    if (TWinBackend* b = CurrentWinBackend()) b->ActiveChanged(wnd);
  }
  if (old && IsWindow(old)) {
    SendMessage(old, WM_NCACTIVATE, 0, intptr_t(wnd));
    SendMessage(old, WM_ACTIVATE, MakeLong(WA_INACTIVE, Minimized(old)), intptr_t(wnd));
  }
  // WM_ACTIVATEAPP goes out only when activation comes from no window or goes to none; a switch
  // between two windows skips it.
  if (!old || !wnd) {
    std::vector<HWND> tops;
    {
      auto& s = State();
      std::lock_guard<std::mutex> g(s.Lock);
      tops = TopLevelsOfThreadL(thread);
    }
    for (HWND t : tops) SendMessage(t, WM_ACTIVATEAPP, wnd ? 1 : 0, 0);
  }
  if (wnd) {
    // SWP_NOACTIVATE keeps the raise from asking for activation again.
    SetWindowPos(wnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessage(wnd, WM_NCACTIVATE, 1, intptr_t(old));
    // The focus isn't set here: DefWindowProc does it on this message, and a window that handles
    // the message itself can choose another place.
    SendMessage(wnd, WM_ACTIVATE, MakeLong(how, Minimized(wnd)), intptr_t(old));
  } else {
    SetFocus(0);
  }
  return old;
}

// Climbs to the root because ActivateWindow refuses a child.
HWND SetActiveWindow(HWND wnd) { return ActivateWindow(wnd ? GetAncestor(wnd, GA_ROOT) : 0, WA_ACTIVE); }

HWND GetActiveWindow() {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  return s.Active;
}

bool SetForegroundWindow(HWND wnd) {
  if (!IsWindow(wnd)) return false;
  SetActiveWindow(wnd);
  return true;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

// Activates the window's root if needed, then moves the focus and tells both sides. The result is
// the focus at entry, which may differ from the window that gets WM_KILLFOCUS.
HWND SetFocus(HWND wnd) {
  HWND old;
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    if (wnd && !FindL(wnd)) return 0;
    old = s.Focus;
    if (old == wnd) return old;
  }
  if (wnd) {
    const HWND root = GetAncestor(wnd, GA_ROOT);
    if (root != GetActiveWindow()) ActivateWindow(root, WA_ACTIVE);
  }
  HWND previous;
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    // Activation may have moved the focus, so it is read again. From a control in one window to a
    // button in another, the default WM_ACTIVATE handling first focuses the second root; that root
    // is then the previous one here. If a handler already focused the target, nothing is sent
    // twice.
    previous = s.Focus;
    if (previous == wnd) return old;
    s.Focus = wnd;
  }
  if (previous && IsWindow(previous)) SendMessage(previous, WM_KILLFOCUS, wnd, 0);
  if (wnd) SendMessage(wnd, WM_SETFOCUS, previous, 0);
  return old;
}

HWND GetFocus() {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  return s.Focus;
}

// The owner comes first, whatever its thread; after it, the first usable window of the same thread
// in TopLevels order. Call it with the state lock held.
HWND win::NextActiveL(const TWindow* gone) {
  auto usable = [&](TWindow* w) {
    return w && w != gone && w->IsTopLevel() && (w->Style & WS_VISIBLE) && !(w->Style & WS_DISABLED) &&
           !(w->Style & WS_MINIMIZE) && !(w->ExStyle & WS_EX_NOACTIVATE) && !w->Destroying;
  };
  if (TWindow* owner = FindL(gone->Owner); usable(owner)) return owner->Handle;
  for (HWND h : State().TopLevels)
    if (TWindow* w = FindL(h); usable(w) && w->ThreadId == gone->ThreadId) return h;
  return 0;
}

// Runs under the state lock, so it sends no messages. Work that would send them is put into the
// list for the caller to run once the lock is free.
void win::ForgetWindowL(TWindow* w, std::vector<std::function<void()>>& after) {
  auto& s = State();
  const HWND h = w->Handle;
  if (s.Capture == h) {
    s.Capture = 0;
    if (TWinBackend* b = CurrentWinBackend()) b->CaptureChanged(0);
  }
  if (s.MouseWindow == h) s.MouseWindow = 0;
  if (s.LockedUpdate == h) s.LockedUpdate = 0;
  // Climbs from the focused window through its parents, so the focus is also dropped when it lies
  // in a descendant of the window going away.
  if (s.Focus && (s.Focus == h || [&] {
        for (TWindow* f = FindL(s.Focus); f && f->IsChild(); f = FindL(f->Parent))
          if (f->Parent == h) return true;
        return false;
      }())) {
    s.Focus = 0;
  }
  if (s.Active == h) {
    // The successor is chosen now, while the window's owner and thread can still be read, and
    // activated later. If it is gone by then, ActivateWindow finds no such window and returns 0.
    const HWND next = NextActiveL(w);
    after.push_back([next] { ActivateWindow(next, WA_ACTIVE); });
  }
}

// ---- key state ---------------------------------------------------------------------------------

namespace {

// The side-specific code of a key message: right Ctrl and Alt carry the extended bit, right
// Shift its own scan code.
uint32_t SideKey(uint32_t vk, intptr_t lParam) {
  const bool extended = (lParam >> 24) & 1;
  const uint32_t scan = (lParam >> 16) & 0xFF;
  switch (vk) {
    case VK_SHIFT: return scan == 0x36 ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL: return extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU: return extended ? VK_RMENU : VK_LMENU;
    default: return 0;
  }
}

void SetDown(uint8_t* state, uint32_t vk, bool down) {
  if (down) {
    // The high bit guards the toggle against auto-repeat. Two full presses take the byte from 0x00
    // to 0x81, 0x01, 0x80 and back to 0x00.
    if (!(state[vk] & 0x80)) state[vk] ^= 1;  // toggles on each press
    state[vk] |= 0x80;
  } else {
    state[vk] &= ~0x80;
  }
}

void SetKey(uint8_t* state, uint32_t vk, intptr_t lParam, bool down) {
  const uint32_t side = SideKey(vk, lParam);
  if (!side) {
    SetDown(state, vk, down);
    return;
  }
  SetDown(state, side, down);
  const uint32_t other = side == VK_LSHIFT ? VK_RSHIFT : side == VK_RSHIFT ? VK_LSHIFT
                         : side == VK_LCONTROL ? VK_RCONTROL : side == VK_RCONTROL ? VK_LCONTROL
                         : side == VK_LMENU ? VK_RMENU : VK_LMENU;
  // The common code stays down while either side is: with both Shifts held, releasing the left one
  // leaves VK_SHIFT down.
  SetDown(state, vk, down || (state[other] & 0x80));
}

}  // namespace

void win::UpdateKeyStateL(const TMsg& msg) {
  uint8_t* state = State().KeyState;
  switch (msg.Message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: SetKey(state, uint32_t(msg.WParam), msg.LParam, true); break;
    case WM_KEYUP:
    case WM_SYSKEYUP: SetKey(state, uint32_t(msg.WParam), msg.LParam, false); break;
    default:
      if ((msg.Message >= WM_MOUSEFIRST && msg.Message <= WM_MOUSELAST && msg.Message != WM_MOUSEWHEEL &&
           msg.Message != WM_MOUSEHWHEEL)) {
        const uint32_t keys = uint32_t(msg.WParam);
        // Each such mouse message carries the state of all the buttons, so this also corrects a
        // button whose own message was missed.
        SetDown(state, VK_LBUTTON, keys & MK_LBUTTON);
        SetDown(state, VK_RBUTTON, keys & MK_RBUTTON);
        SetDown(state, VK_MBUTTON, keys & MK_MBUTTON);
        SetDown(state, VK_XBUTTON1, keys & MK_XBUTTON1);
        SetDown(state, VK_XBUTTON2, keys & MK_XBUTTON2);
      }
  }
}

int16_t GetKeyState(uint32_t vk) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  const uint8_t v = s.KeyState[vk & 0xFF];
  // 0x8000 makes the result negative while the key is down and the low bit is the toggle: a stored
  // 0x81 gives 0x8001.
  return int16_t((v & 0x80 ? 0x8000 : 0) | (v & 1));
}

int16_t GetAsyncKeyState(uint32_t vk) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  // Reads a separate table and reports no toggle.
  return int16_t(s.AsyncKeyState[vk & 0xFF] & 0x80 ? 0x8000 : 0);
}

bool GetKeyboardState(uint8_t state[256]) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  std::copy(s.KeyState, s.KeyState + 256, state);
  return true;
}

bool SetKeyboardState(const uint8_t state[256]) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  std::copy(state, state + 256, s.KeyState);
  // Only the three common modifier codes are carried into the asynchronous table; its other
  // entries stay as they were.
  for (uint32_t vk : {VK_SHIFT, VK_CONTROL, VK_MENU}) {
    if (state[vk] & 0x80) s.AsyncKeyState[vk] |= 0x80;
    else s.AsyncKeyState[vk] &= ~0x80;
  }
  return true;
}

}  // namespace kw
