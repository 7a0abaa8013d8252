// The default window procedure and the calling of window procedures.
#include <algorithm>
#include <cstring>

#include "platform/WinCursor.h"
#include "platform/WinInput.h"
#include "platform/WinInternal.h"
#include "platform/WinMessages.h"
#include "platform/WinPaint.h"
#include "platform/WinScreen.h"
#include "platform/WinWindows.h"

namespace kw {

using namespace win;

namespace {

// The cast through 16 bits brings the sign back, so a point left of or above the screen origin
// stays negative: a low word of 0xFFF6 gives -10, not 65526.
int32_t LowSigned(intptr_t v) { return int16_t(uint16_t(v & 0xFFFF)); }
int32_t HighSigned(intptr_t v) { return int16_t(uint16_t((v >> 16) & 0xFFFF)); }
// Packs what LowSigned and HighSigned unpack. Each half is cut to 16 bits before the shift, so a
// negative low half can't spill into the high one: (-1, 2) gives 0x0002FFFF.
intptr_t MakeLong(int32_t low, int32_t high) {
  return intptr_t(uint32_t(uint16_t(low)) | (uint32_t(uint16_t(high)) << 16));
}

// Hit test of the frame band the default WM_NCCALCSIZE left.
intptr_t DefaultHitTest(HWND wnd, TPoint p) {
  TRect r;
  if (!GetWindowRect(wnd, r)) return HTNOWHERE;
  // Right and bottom are exclusive: a window from 100 to 500 owns column 499 but not 500.
  if (p.X < r.Left || p.X >= r.Right || p.Y < r.Top || p.Y >= r.Bottom) return HTNOWHERE;
  TPoint c = p;
  ScreenToClient(wnd, c);
  TRect client;
  GetClientRect(wnd, client);
  // The client area is ruled out first, so everything below deals only with points in the frame
  // band.
  if (c.X >= 0 && c.Y >= 0 && c.X < client.Right && c.Y < client.Bottom) return HTCLIENT;
  const uint32_t style = uint32_t(GetWindowLongPtr(wnd, GWL_STYLE));
  const TRect in = FrameInsets(style, uint32_t(GetWindowLongPtr(wnd, GWL_EXSTYLE)));
  // Top and bottom are tested before the sides so that the corners win. With the window's corner
  // at (100, 200) and f = 4, the point (102, 201) is in both the top and the left strip and gives
  // HTTOPLEFT.
  if (style & WS_THICKFRAME) {
    const int32_t f = GetSystemMetrics(SM_CXFRAME);
    const bool left = p.X < r.Left + f, right = p.X >= r.Right - f, top = p.Y < r.Top + f, bottom = p.Y >= r.Bottom - f;
    if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
  }
  // WS_CAPTION is made of two bits, so the whole mask is compared; a window with a border alone
  // has no caption. Coming after the sizing edges, this leaves the topmost rows of a sizable
  // window to resizing.
  if ((style & WS_CAPTION) == WS_CAPTION && p.Y < r.Top + in.Top) return HTCAPTION;
  return HTBORDER;
}

uintptr_t CursorForHit(int32_t hit) {
  switch (hit) {
    case HTLEFT:
    case HTRIGHT: return IDC_SIZEWE;
    case HTTOP:
    case HTBOTTOM: return IDC_SIZENS;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: return IDC_SIZENWSE;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: return IDC_SIZENESW;
    default: return IDC_ARROW;
  }
}

// A child asks its parent first, and a nonzero answer ends the matter. Otherwise the class cursor
// serves the client area and a stock cursor the frame.
intptr_t DefSetCursor(HWND wnd, uintptr_t wParam, intptr_t lParam) {
  const HWND parent = (GetWindowLongPtr(wnd, GWL_STYLE) & WS_CHILD) ? GetParent(wnd) : 0;
  if (parent && SendMessage(parent, WM_SETCURSOR, wParam, lParam)) return 1;
  const int32_t hit = LowSigned(lParam);
  if (hit == HTERROR) return 0;
  if (hit == HTCLIENT) {
    // The class is read under the lock and the cursor is set after it is released. A class without
    // a cursor leaves the current one in place and answers 0.
    HCURSOR cursor = 0;
    {
      auto& s = State();
      std::lock_guard<std::mutex> g(s.Lock);
      if (TWindow* w = FindL(wnd); w && w->Class) cursor = w->Class->Cursor;
    }
    if (cursor) SetCursor(cursor);
    return cursor != 0;
  }
  SetCursor(LoadCursor(0, CursorForHit(hit)));
  return 1;
}

void DefNcPaint(HWND wnd) {
  const TRect in = FrameInsets(uint32_t(GetWindowLongPtr(wnd, GWL_STYLE)), uint32_t(GetWindowLongPtr(wnd, GWL_EXSTYLE)));
  // A frameless window returns before a DC is taken, so the single ReleaseDC at the end matches
  // every GetWindowDC.
  if (in.Left == 0 && in.Top == 0 && in.Right == 0 && in.Bottom == 0) return;
  TRect r;
  GetWindowRect(wnd, r);
  HDC dc = GetWindowDC(wnd);
  // The window DC has its origin at the window's outer corner, so only the width and height of the
  // screen rectangle are used.
  const int32_t w = r.Width(), h = r.Height();
  // A plain band: the program draws its own frames; this only keeps the band defined.
  FillRectDC(dc, {0, 0, w, in.Top}, 0xC8D0D4);
  FillRectDC(dc, {0, h - in.Bottom, w, h}, 0xC8D0D4);
  // The side strips run between the top and bottom bands, so the corners are filled once.
  FillRectDC(dc, {0, in.Top, in.Left, h - in.Bottom}, 0xC8D0D4);
  FillRectDC(dc, {w - in.Right, in.Top, w, h - in.Bottom}, 0xC8D0D4);
  ReleaseDC(wnd, dc);
}

// The system's move and size loop, run by a left press on a sizing edge or the caption: the
// window holds the capture, each mouse move proposes a rectangle through WM_SIZING (with the
// edge 1 to 8) or WM_MOVING, which the window may change, and the rectangle is applied. It
// ends at the release or when the capture goes elsewhere.
void RunMoveSizeLoop(HWND wnd, int32_t hit, TPoint press) {
  const bool moving = hit == HTCAPTION;
  const int32_t edge = moving ? 0 : hit - HTLEFT + 1;  // HTLEFT..HTBOTTOMRIGHT: 1..8
  TRect start;
  if (!GetWindowRect(wnd, start)) return;
  // A child is placed in its parent's client coordinates, so the start rectangle is converted once
  // here. The mouse offsets below are differences and need no conversion.
  if (HWND parent = (GetWindowLongPtr(wnd, GWL_STYLE) & WS_CHILD) ? GetParent(wnd) : 0) {
    TPoint o{start.Left, start.Top};
    ScreenToClient(parent, o);
    start = {o.X, o.Y, o.X + start.Width(), o.Y + start.Height()};
  }
  SetCapture(wnd);
  SendMessage(wnd, WM_ENTERSIZEMOVE, 0, 0);
  TMsg msg;
  // The capture is looked at again on each round because a dispatched message or a WM_SIZING
  // handler may have given it away.
  while (GetCapture() == wnd) {
    // A quit message taken here would be lost to the loop outside, so it is posted again with the
    // same exit code.
    if (!GetMessage(msg)) {
      PostQuitMessage(int32_t(msg.WParam));
      break;
    }
    // The release is consumed by the loop and isn't dispatched to the window.
    if (msg.Message == WM_LBUTTONUP) break;
    if (msg.Message != WM_MOUSEMOVE) {
      TranslateMessage(msg);
      DispatchMessage(msg);
      continue;
    }
    // Offsets count from the press and are applied to the start rectangle, not to the last one
    // applied. A handler's change to one proposal therefore doesn't add up over later moves: a
    // press at x = 500 and a pointer at 530 shift by 30, however many moves lay between.
    const int32_t dx = msg.Pt.X - press.X, dy = msg.Pt.Y - press.Y;
    TRect r = start;
    if (moving) {
      r = {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
    } else {
      // Edges 4, 5, 7 and 8 are corners and move two sides: 4 moves left and top, 8 moves right
      // and bottom.
      if (edge == 1 || edge == 4 || edge == 7) r.Left += dx;
      if (edge == 2 || edge == 5 || edge == 8) r.Right += dx;
      if (edge == 3 || edge == 4 || edge == 5) r.Top += dy;
      if (edge == 6 || edge == 7 || edge == 8) r.Bottom += dy;
    }
    // The rectangle goes by address and is read back after the call returns, so whatever the
    // handler wrote into it is what gets applied.
    SendMessage(wnd, moving ? WM_MOVING : WM_SIZING, uintptr_t(edge), intptr_t(&r));
    SetWindowPos(wnd, 0, r.Left, r.Top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE | (moving ? SWP_NOSIZE : 0));
  }
  // The release and the quit leave the capture with the window; if it went elsewhere, the new
  // holder must keep it.
  if (GetCapture() == wnd) ReleaseCapture();
  SendMessage(wnd, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace

intptr_t DefWindowProc(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const TCreateStruct*>(lParam);
      if (cs) {
        auto& s = State();
        std::lock_guard<std::mutex> g(s.Lock);
        if (TWindow* w = FindL(wnd)) w->Text = cs->Name;
      }
      return 1;
    }
    case WM_NCCALCSIZE: {
      const TRect in = FrameInsets(uint32_t(GetWindowLongPtr(wnd, GWL_STYLE)), uint32_t(GetWindowLongPtr(wnd, GWL_EXSTYLE)));
      // A nonzero wParam means lParam points to the larger structure, whose first rectangle is the
      // one to shrink; otherwise lParam points to a bare rectangle.
      TRect& r = wParam ? reinterpret_cast<TNCCalcSizeParams*>(lParam)->Rgrc[0] : *reinterpret_cast<TRect*>(lParam);
      // The maximum keeps a window smaller than its frame from getting a negative client size:
      // from 0 to 5 with insets of 4, the right edge becomes max(4, 1) = 4 and the width 0.
      r = {r.Left + in.Left, r.Top + in.Top, std::max(r.Left + in.Left, r.Right - in.Right),
           std::max(r.Top + in.Top, r.Bottom - in.Bottom)};
      return 0;
    }
    case WM_NCHITTEST: return DefaultHitTest(wnd, {LowSigned(lParam), HighSigned(lParam)});
    case WM_NCLBUTTONDOWN: {
      const int32_t hit = int32_t(wParam);
      if (hit == HTCAPTION || (hit >= HTLEFT && hit <= HTBOTTOMRIGHT))
        RunMoveSizeLoop(wnd, hit, {LowSigned(lParam), HighSigned(lParam)});
      return 0;
    }
    // WM_MOVE and WM_SIZE are sent from here, so a window procedure that keeps this message to
    // itself doesn't get them by this path.
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const TWindowPos*>(lParam);
      TRect client;
      GetClientRect(wnd, client);
      if (!(pos->Flags & SWP_NOMOVE)) {
        TPoint o{0, 0};
        ClientToScreen(wnd, o);
        if (HWND parent = GetAncestor(wnd, GA_PARENT)) ScreenToClient(parent, o);
        SendMessage(wnd, WM_MOVE, 0, MakeLong(o.X, o.Y));
      }
      if (!(pos->Flags & SWP_NOSIZE)) {
        const intptr_t style = GetWindowLongPtr(wnd, GWL_STYLE);
        // Minimized is tested first, so a window carrying both style bits reports SIZE_MINIMIZED.
        const uint32_t kind = (style & WS_MINIMIZE) ? SIZE_MINIMIZED : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
        SendMessage(wnd, WM_SIZE, kind, MakeLong(client.Width(), client.Height()));
      }
      return 0;
    }
    case WM_SETCURSOR: return DefSetCursor(wnd, wParam, lParam);
    case WM_MOUSEACTIVATE: {
      if (GetWindowLongPtr(wnd, GWL_STYLE) & WS_CHILD)
        if (intptr_t r = SendMessage(GetParent(wnd), WM_MOUSEACTIVATE, wParam, lParam)) return r;
      return MA_ACTIVATE;
    }
    case WM_RBUTTONUP: {
      // A right click's release asks the window for its context menu, at the screen point.
      TPoint p{LowSigned(lParam), HighSigned(lParam)};
      ClientToScreen(wnd, p);
      SendMessage(wnd, WM_CONTEXTMENU, uintptr_t(wnd), MakeLong(p.X, p.Y));
      return 0;
    }
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_CONTEXTMENU:
    case WM_APPCOMMAND:
      // Unhandled, these go on to the parent.
      if (GetWindowLongPtr(wnd, GWL_STYLE) & WS_CHILD) return SendMessage(GetParent(wnd), message, wParam, lParam);
      return 0;
    case WM_ACTIVATE:
      // The low word is the activation kind, the high word the minimized flag that ActivateWindow
      // packs. A minimized window is activated without taking the focus.
      if ((wParam & 0xFFFF) != WA_INACTIVE && !(wParam >> 16)) SetFocus(wnd);
      return 0;
    case WM_NCACTIVATE: return 1;
    case WM_CLOSE: DestroyWindow(wnd); return 0;
    case WM_PAINT: {
      TPaintStruct ps;
      BeginPaint(wnd, ps);
      EndPaint(wnd, ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      // -1 stands for no background; the 64-bit type keeps it apart from any 32-bit colour.
      int64_t background = -1;
      {
        auto& s = State();
        std::lock_guard<std::mutex> g(s.Lock);
        if (TWindow* w = FindL(wnd); w && w->Class) background = w->Class->Background;
      }
      if (background < 0) return 0;
      TRect client;
      GetClientRect(wnd, client);
      FillRectDC(HDC(wParam), client, uint32_t(background));
      return 1;
    }
    case WM_NCPAINT: DefNcPaint(wnd); return 0;
    case WM_SETTEXT: {
      auto& s = State();
      std::lock_guard<std::mutex> g(s.Lock);
      if (TWindow* w = FindL(wnd)) {
        w->Text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        if (w->IsTopLevel()) NotifySurfaceL(w, TRect{});  // a title to show
      }
      return 1;
    }
    case WM_GETTEXTLENGTH: return intptr_t(GetWindowText(wnd).size());
    case WM_GETTEXT: {
      const std::string text = GetWindowText(wnd);
      // A zero size is turned away before the subtraction below, which would wrap round to a huge
      // count.
      if (wParam == 0 || !lParam) return 0;
      // wParam is the buffer size with the terminator: size 5 and the text "Window" copy "Wind",
      // add the zero and return 4.
      const size_t n = std::min<size_t>(text.size(), wParam - 1);
      std::memcpy(reinterpret_cast<char*>(lParam), text.data(), n);
      reinterpret_cast<char*>(lParam)[n] = 0;
      return intptr_t(n);
    }
    case WM_SETREDRAW: {
      auto& s = State();
      std::lock_guard<std::mutex> g(s.Lock);
      if (TWindow* w = FindL(wnd)) w->RedrawOff = wParam == 0;
      return 0;
    }
    default: return 0;
  }
}

intptr_t CallWindowProc(WNDPROC proc, HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return proc ? proc(wnd, message, wParam, lParam) : 0;
}

// Copies what the call needs under the lock, then runs hooks and the procedure unlocked, since a
// procedure may call back into functions that take the same lock. An unknown window answers 0.
intptr_t win::CallWindow(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  WNDPROC proc = nullptr;
  // The shared copy keeps the closure alive through the call even if the window is destroyed by
  // its own handler.
  std::shared_ptr<TWndProc> closure;
  bool hooked = false;
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    TWindow* w = FindL(wnd);
    if (!w) return 0;
    proc = w->Proc;
    closure = w->Closure;
    for (const THook& h : CurrentQueueL().Hooks) hooked |= h.Kind == WH_CALLWNDPROC;
  }
  if (hooked) {
    // Hooks see a local copy of the message; the procedure below still gets the original
    // arguments.
    TCWPStruct cwp{lParam, wParam, message, wnd};
    RunHooks(WH_CALLWNDPROC, HC_ACTION, InSendMessage() ? 1 : 0, intptr_t(&cwp));
  }
  // A closure, where there is one, takes precedence over the plain procedure.
  if (closure) return (*closure)(TMsg{wnd, message, wParam, lParam});
  return proc ? proc(wnd, message, wParam, lParam) : 0;
}

}  // namespace kw
