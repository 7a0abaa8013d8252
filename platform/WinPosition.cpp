// Coordinates, z-order, position and size, show states, placement, enabling and shapes.
#include <algorithm>

#include "platform/WinCursor.h"
#include "platform/WinInput.h"
#include "platform/WinInternal.h"
#include "platform/WinMessages.h"
#include "platform/WinScreen.h"
#include "platform/WinWindows.h"

namespace kw {

using namespace win;

namespace win {

// Climbs the parent links to the top-level window. When a parent handle no longer resolves, it
// answers the last window it reached, so the result can still be a child; null gives null. The
// callers below hold State().Lock, a plain std::mutex, so the helpers in this block must not call
// the public functions further down that take it again.
TWindow* RootL(TWindow* w) {
  while (w && w->IsChild()) {
    TWindow* p = FindL(w->Parent);
    if (!p) break;
    w = p;
  }
  return w;
}

// Client is kept in the parent's client coordinates for a child and in screen coordinates for a
// top-level window, so the origins add up along the parents. With a parent client origin of (108,
// 130) and a child Client at (10, 20), the child's origin is (118, 150).
TPoint ClientOriginL(const TWindow* w) {
  TPoint base{0, 0};
  if (w->IsChild())
    if (const TWindow* p = FindL(w->Parent)) base = ClientOriginL(p);
  return {base.X + w->Client.Left, base.Y + w->Client.Top};
}

// Like Client, Rect is relative to the parent's client area, so the base is the parent's client
// origin and never the window's own.
TRect ScreenRectL(const TWindow* w) {
  TPoint base{0, 0};
  if (w->IsChild())
    if (const TWindow* p = FindL(w->Parent)) base = ClientOriginL(p);
  return {base.X + w->Rect.Left, base.Y + w->Rect.Top, base.X + w->Rect.Right, base.Y + w->Rect.Bottom};
}

// A window counts as visible only when it and each parent up to the top-level window have
// WS_VISIBLE. Owners are not looked at, so hiding an owner does not change the answer for what it
// owns.
bool IsVisibleL(const TWindow* w) {
  for (; w; w = w->IsChild() ? FindL(w->Parent) : nullptr)
    if (!(w->Style & WS_VISIBLE)) return false;
  return true;
}

// Takes the parents into account, unlike IsWindowEnabled below, which reads only the window's own
// WS_DISABLED bit.
bool IsEnabledL(const TWindow* w) {
  for (; w; w = w->IsChild() ? FindL(w->Parent) : nullptr)
    if (w->Style & WS_DISABLED) return false;
  return true;
}

TRect FrameInsets(uint32_t style, uint32_t exStyle) {
  // The widest frame kind wins and the widths are not summed. The one width serves all four sides.
  const int32_t border = (style & WS_THICKFRAME)                                   ? GetSystemMetrics(SM_CXFRAME)
                         : ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) ? GetSystemMetrics(SM_CXDLGFRAME)
                         : (style & WS_BORDER)                                      ? GetSystemMetrics(SM_CXBORDER)
                                                                                    : 0;
  TRect r{border, border, border, border};
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so both must be present; a plain
  // non-zero test would give a caption to windows that have only a border.
  if ((style & WS_CAPTION) == WS_CAPTION) r.Top += GetSystemMetrics(SM_CYCAPTION);
  const int32_t edge = (exStyle & WS_EX_CLIENTEDGE) ? 2 : (exStyle & WS_EX_STATICEDGE) ? 1 : 0;
  r.Left += edge;
  r.Top += edge;
  r.Right += edge;
  r.Bottom += edge;
  return r;
}

// Walks the top-level windows from front to back and then goes down into the first one that takes
// the point. Rectangles are half-open: a window from 0 to 100 holds 99 but not 100, so neighbours
// never both claim a pixel.
HWND WindowFromPointL(TPoint p) {
  auto inside = [](const TRect& r, TPoint q) { return q.X >= r.Left && q.X < r.Right && q.Y >= r.Top && q.Y < r.Bottom; };
  auto shape = [&](const TWindow* w) {
    if (!w->Shape) return true;
    // The shape region is relative to the window's outer top left corner, so the screen point is
    // shifted there before the test.
    const TRect r = ScreenRectL(w);
    return w->Shape->Contains(p.X - r.Left, p.Y - r.Top);
  };
  if (PointerAwayAt(p)) return 0;  // something of another program is above
  for (HWND h : State().TopLevels) {
    TWindow* w = FindL(h);
    if (!w || !(w->Style & WS_VISIBLE) || !inside(ScreenRectL(w), p) || !shape(w)) continue;
    // A window that is both layered and transparent lets the pointer through, so the search goes
    // on with the windows behind it.
    if ((w->ExStyle & WS_EX_LAYERED) && (w->ExStyle & WS_EX_TRANSPARENT)) continue;
    // Descend while a visible, enabled child holds the point.
    for (bool deeper = true; deeper;) {
      deeper = false;
      // Children are also listed front first, so the first match is the one on top. A disabled
      // child is passed over and the point falls to a sibling behind it or to the parent, whereas
      // a disabled top-level window is still answered.
      for (HWND c : w->Children) {
        TWindow* cw = FindL(c);
        if (cw && (cw->Style & WS_VISIBLE) && !(cw->Style & WS_DISABLED) && inside(ScreenRectL(cw), p) && shape(cw)) {
          w = cw;
          deeper = true;
          break;
        }
      }
    }
    return w->Handle;
  }
  return 0;
}

// Index 0 of either list is the front. For top-level windows this also updates WS_EX_TOPMOST and
// takes owned windows along; children have no topmost band and return early.
void PlaceInZOrderL(TWindow* w, HWND insertAfter) {
  std::vector<HWND>& list = w->IsChild() ? FindL(w->Parent)->Children : State().TopLevels;
  // Taken out first, so that the positions computed below are those of the list without this
  // window.
  list.erase(std::remove(list.begin(), list.end(), w->Handle), list.end());
  // Answers list.size() for a handle that is not in the list; the limits applied below then turn
  // an unknown sibling into a place at the back.
  auto indexOf = [&](HWND h) { return size_t(std::find(list.begin(), list.end(), h) - list.begin()); };
  if (w->IsChild()) {
    size_t at = 0;
    if (insertAfter == HWND_BOTTOM) at = list.size();
    else if (insertAfter != HWND_TOP && insertAfter != HWND_TOPMOST && insertAfter != HWND_NOTOPMOST)
      at = std::min(list.size(), indexOf(insertAfter) + 1);
    list.insert(list.begin() + ptrdiff_t(at), w->Handle);
    return;
  }
  if (insertAfter == HWND_TOPMOST) w->ExStyle |= WS_EX_TOPMOST;
  if (insertAfter == HWND_NOTOPMOST || insertAfter == HWND_BOTTOM) w->ExStyle &= ~WS_EX_TOPMOST;
  const bool topmost = (w->ExStyle & WS_EX_TOPMOST) != 0;
  size_t band = 0;  // the topmost windows lead the list
  while (band < list.size() && (FindL(list[band])->ExStyle & WS_EX_TOPMOST)) ++band;
  // The range of insert positions that keeps the topmost windows in front. With 2 topmost windows
  // among 7, an ordinary window may go to 2 through 7; asked to follow the window at index 0, it
  // gets 1, which is raised to 2.
  const size_t low = topmost ? 0 : band, high = topmost ? band : list.size();
  size_t at = low;
  if (insertAfter == HWND_BOTTOM) at = high;
  else if (insertAfter != HWND_TOP && insertAfter != HWND_TOPMOST && insertAfter != HWND_NOTOPMOST)
    at = std::clamp(indexOf(insertAfter) + 1, low, high);  // a sibling of the other band: its edge
  list.insert(list.begin() + ptrdiff_t(at), w->Handle);
  // Owned windows of the same band stay right above their owner, in their order.
  std::vector<HWND> owned;
  // Climbs the owner chain of each window, so windows owned through another owned window are found
  // too. They are only collected here, because the list must not change while it is being walked.
  for (HWND h : list) {
    TWindow* o = FindL(h);
    for (TWindow* up = o; up && up != w; up = FindL(up->Owner))
      if (up->Owner == w->Handle && ((o->ExStyle & WS_EX_TOPMOST) != 0) == topmost) {
        owned.push_back(h);
        break;
      }
  }
  if (owned.empty()) return;
  for (HWND h : owned) list.erase(std::remove(list.begin(), list.end(), h), list.end());
  // The index of the window is looked up again because the removals may have shifted it. With O1
  // and O2 owned by W, the list A, W, O1, B, O2 becomes A, O1, O2, W, B.
  list.insert(list.begin() + ptrdiff_t(indexOf(w->Handle)), owned.begin(), owned.end());
}

}  // namespace win

namespace {


// Window-coordinate rectangle of the whole window.
TRect WholeWindow(const TRect& r) { return {0, 0, r.Width(), r.Height()}; }

// Repaints after a change of position, size or visibility.
void InvalidateAfterMoveL(TWindow* w, const TRect& oldRect, bool wasVisible, uint32_t flags) {
  const bool visible = (w->Style & WS_VISIBLE) != 0;
  const bool sized = oldRect.Width() != w->Rect.Width() || oldRect.Height() != w->Rect.Height();
  const bool moved = oldRect.Left != w->Rect.Left || oldRect.Top != w->Rect.Top;
  if (w->IsChild()) {
    TWindow* parent = FindL(w->Parent);
    if (wasVisible && parent && (moved || sized || !visible)) {
      // Both rectangles are in the parent's client coordinates, so the difference can serve
      // directly as the parent's update region. A child moving right from 0..100 to 30..130
      // uncovers the strip 0..30.
      TRegion uncovered(oldRect);
      if (visible) uncovered.SubtractRect(w->Rect);
      if (!uncovered.IsEmpty()) InvalidateL(parent, &uncovered, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
    // A child draws into the buffer of its top-level window and its pixels are not carried along,
    // so even a pure move repaints it completely.
    if (visible && (!wasVisible || moved || sized))
      InvalidateL(w, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
    return;
  }
  // A top-level window has a buffer of its own that moves with it, so a move alone invalidates
  // nothing and only reaches the notification at the end.
  if (visible && (!wasVisible || (flags & SWP_FRAMECHANGED))) {
    InvalidateL(w, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
  } else if (visible && sized) {
    // Either class style asks for a full repaint here, whichever of the two dimensions changed.
    const bool whole = w->Class && (w->Class->Style & (CS_HREDRAW | CS_VREDRAW));
    if (whole) {
      InvalidateL(w, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
    } else {
      TRegion exposed(TRect{0, 0, w->Client.Width(), w->Client.Height()});
      exposed.SubtractRect({0, 0, oldRect.Width(), oldRect.Height()});
      if (!exposed.IsEmpty()) InvalidateL(w, &exposed, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
      // The frame has to follow the new size even when no client area was exposed, and this branch
      // does not pass RDW_FRAME.
      w->NcPaint = true;
    }
  }
  // Sent for moves and hiding too, where nothing was invalidated, so that the backend learns the
  // new place or visibility.
  NotifySurfaceL(w, WholeWindow(w->Rect));
}

}  // namespace

// ---- coordinates -------------------------------------------------------------------------------

bool GetWindowRect(HWND wnd, TRect& r) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TWindow* w = FindL(wnd);
  if (!w) return false;
  r = ScreenRectL(w);
  return true;
}

bool GetClientRect(HWND wnd, TRect& r) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TWindow* w = FindL(wnd);
  if (!w) return false;
  r = {0, 0, w->Client.Width(), w->Client.Height()};
  return true;
}

bool ClientToScreen(HWND wnd, TPoint& p) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TWindow* w = FindL(wnd);
  if (!w) return false;
  const TPoint o = ClientOriginL(w);
  p = {p.X + o.X, p.Y + o.Y};
  return true;
}

bool ScreenToClient(HWND wnd, TPoint& p) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TWindow* w = FindL(wnd);
  if (!w) return false;
  const TPoint o = ClientOriginL(w);
  p = {p.X - o.X, p.Y - o.Y};
  return true;
}

// A handle that does not resolve, such as 0, leaves its origin at (0, 0) and so stands for the
// screen. From a client origin of (100, 50) to one of (30, 20), the point (5, 5) becomes (75, 35).
void MapWindowPoints(HWND from, HWND to, TPoint* points, uint32_t count) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TPoint a{0, 0}, b{0, 0};
  if (TWindow* w = FindL(from)) a = ClientOriginL(w);
  if (TWindow* w = FindL(to)) b = ClientOriginL(w);
  for (uint32_t i = 0; i < count; ++i) points[i] = {points[i].X + a.X - b.X, points[i].Y + a.Y - b.Y};
}

bool AdjustWindowRectEx(TRect& r, uint32_t style, bool menu, uint32_t exStyle) {
  // The inverse of taking the frame off: with insets of 4 and a caption of 20, a client rectangle
  // 0, 0, 100, 50 grows to -4, -24, 104, 54.
  const TRect in = FrameInsets(style, exStyle);
  r = {r.Left - in.Left, r.Top - in.Top, r.Right + in.Right, r.Bottom + in.Bottom};
  return true;
}

// ---- position, size and z-order ----------------------------------------------------------------

bool SetWindowPos(HWND wnd, HWND insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags) {
  // Runs in three steps: copy the old state under the lock, send the messages without it, then
  // take it again to apply the result. Handlers may call back into functions that lock, so no
  // message may be sent while the mutex is held.
  TWindowPos pos{wnd, insertAfter, x, y, cx, cy, flags};
  TRect old, oldClient;
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    TWindow* w = FindL(wnd);
    if (!w) return false;
    if (w->IsMessageOnly()) return true;
    old = w->Rect;
    oldClient = w->Client;
  }
  // Filled in with the current values so that the WM_WINDOWPOSCHANGING handler sees the real place
  // and size rather than the unused arguments.
  if (flags & SWP_NOMOVE) pos.X = old.Left, pos.Y = old.Top;
  if (flags & SWP_NOSIZE) pos.Cx = old.Width(), pos.Cy = old.Height();
  if (!(flags & SWP_NOSENDCHANGING)) SendMessage(wnd, WM_WINDOWPOSCHANGING, 0, intptr_t(&pos));
  // The handler may have edited the flags as well as the numbers, so everything from here on uses
  // its version.
  flags = pos.Flags;
  TRect rect{pos.X, pos.Y, pos.X + std::max(0, pos.Cx), pos.Y + std::max(0, pos.Cy)};
  // While SWP_NOMOVE or SWP_NOSIZE is still set, the old place or size wins over whatever the
  // handler wrote into the numbers. To change them, a handler must clear the flag too.
  if (flags & SWP_NOMOVE) rect = {old.Left, old.Top, old.Left + rect.Width(), old.Top + rect.Height()};
  if (flags & SWP_NOSIZE) rect.Right = rect.Left + old.Width(), rect.Bottom = rect.Top + old.Height();
  const bool sized = rect.Width() != old.Width() || rect.Height() != old.Height();
  const bool moved = rect.Left != old.Left || rect.Top != old.Top;
  // Without a size or frame change the client area just shifts with the window: moving from left
  // 100 to 150 takes a client left of 104 to 154.
  TRect client{oldClient.Left + rect.Left - old.Left, oldClient.Top + rect.Top - old.Top,
               oldClient.Right + rect.Left - old.Left, oldClient.Bottom + rect.Top - old.Top};
  if (sized || (flags & SWP_FRAMECHANGED)) {
    // Rgrc[0] goes in as the new window rectangle and comes back as the new client rectangle, in
    // the same coordinates.
    TNCCalcSizeParams p;
    p.Rgrc[0] = rect;
    p.Rgrc[1] = old;
    p.Rgrc[2] = oldClient;
    p.Pos = &pos;
    SendMessage(wnd, WM_NCCALCSIZE, 1, intptr_t(&p));
    client = p.Rgrc[0];
  }
  bool visibleNow = false, topLevel = false, wasVisible = false;
  std::vector<std::function<void()>> after;
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    // Looked up again because a handler may have destroyed the window in the meantime; the earlier
    // pointer must not be kept across the messages.
    TWindow* w = FindL(wnd);
    if (!w) return false;
    wasVisible = (w->Style & WS_VISIBLE) != 0;
    w->Rect = rect;
    w->Client = client;
    if (!(flags & SWP_NOZORDER)) PlaceInZOrderL(w, pos.InsertAfter);
    if (flags & SWP_SHOWWINDOW) w->Style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW) w->Style &= ~WS_VISIBLE;
    // Must follow the new Rect and come before the repaint step, which reports the whole window at
    // its new size to the backend.
    if (w->IsTopLevel() && sized) ResizeSurfaceL(w);
    if (!(flags & SWP_NOREDRAW)) InvalidateAfterMoveL(w, old, wasVisible, flags);
    visibleNow = (w->Style & WS_VISIBLE) != 0;
    topLevel = w->IsTopLevel();
    // Hiding the active window passes activation on. The successor is chosen under the lock, but
    // the activation is queued and runs after the lock is released.
    if (wasVisible && !visibleNow && s.Active == wnd) {
      const HWND next = NextActiveL(w);
      after.push_back([next] { ActivateWindow(next, WA_ACTIVE); });
    }
  }
  for (auto& f : after) f();
  pos.X = rect.Left;
  pos.Y = rect.Top;
  pos.Cx = rect.Width();
  pos.Cy = rect.Height();
  // Reports what really happened: an unchanged place or size is flagged as such even when the
  // caller asked for one. A frame change leaves SWP_NOSIZE unadded, since the client area may
  // differ at the same outer size.
  pos.Flags = flags | (moved ? 0 : SWP_NOMOVE) | (sized || (flags & SWP_FRAMECHANGED) ? 0 : SWP_NOSIZE);
  SendMessage(wnd, WM_WINDOWPOSCHANGED, 0, intptr_t(&pos));
  if (!(flags & SWP_NOACTIVATE) && topLevel && visibleNow &&
      !(GetWindowLongPtr(wnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE))
    ActivateWindow(wnd, WA_ACTIVE);
  return true;
}

bool MoveWindow(HWND wnd, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
  return SetWindowPos(wnd, 0, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Without SWP_NOACTIVATE, this also activates a visible top-level window, unless it has
// WS_EX_NOACTIVATE.
bool BringWindowToTop(HWND wnd) { return SetWindowPos(wnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// ---- show states and placement -----------------------------------------------------------------

namespace {

// The rectangle a maximized window takes: its monitor's work area, or its parent's client
// area, as WM_GETMINMAXINFO leaves it.
TRect MaximizedRect(HWND wnd, bool child) {
  TRect area;
  if (child) {
    GetClientRect(GetParent(wnd), area);
  } else {
    TMonitorInfo info;
    if (!GetMonitorInfo(MonitorFromWindow(wnd, MONITOR_DEFAULTTONEAREST), info)) return TRect{};
    area = info.Work;
  }
  TMinMaxInfo mm;
  // These are proposals that the handler may overwrite. Only MaxSize and MaxPosition are read
  // back; MaxTrackSize does not limit the result.
  mm.MaxSize = {area.Width(), area.Height()};
  mm.MaxPosition = {area.Left, area.Top};
  mm.MaxTrackSize = mm.MaxSize;
  SendMessage(wnd, WM_GETMINMAXINFO, 0, intptr_t(&mm));
  return {mm.MaxPosition.X, mm.MaxPosition.Y, mm.MaxPosition.X + mm.MaxSize.X, mm.MaxPosition.Y + mm.MaxSize.Y};
}

}  // namespace

// Answers whether the window was visible before, not whether the call worked. Works out the new
// style and rectangle first, stores the style, and leaves the move, repaint and activation to
// SetWindowPos.
bool ShowWindow(HWND wnd, int32_t cmd) {
  uint32_t style;
  TRect rect, normal;
  bool child;
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    TWindow* w = FindL(wnd);
    if (!w) return false;
    if (w->IsMessageOnly()) return false;
    style = w->Style;
    rect = w->Rect;
    normal = w->NormalRect;
    child = w->IsChild();
  }
  const bool wasVisible = (style & WS_VISIBLE) != 0;
  if (cmd == SW_HIDE) {
    if (!wasVisible) return false;
    SendMessage(wnd, WM_SHOWWINDOW, 0, 0);
    SetWindowPos(wnd, 0, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
  }
  const bool minimized = (style & WS_MINIMIZE) != 0, maximized = (style & WS_MAXIMIZE) != 0;
  uint32_t newStyle = style;
  TRect target = rect;
  bool activate = !child && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINNOACTIVE && cmd != SW_MINIMIZE;
  switch (cmd) {
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      // Minimizing drops WS_MAXIMIZE, so a later restore goes to the normal rectangle, not back to
      // maximized.
      newStyle = (style | WS_MINIMIZE) & ~WS_MAXIMIZE;
      // A minimized window is parked far off the screen at a small fixed size; its real place
      // survives in NormalRect.
      target = {-32000, -32000, -32000 + 160, -32000 + 28};
      break;
    case SW_SHOWMAXIMIZED:
      newStyle = (style | WS_MAXIMIZE) & ~WS_MINIMIZE;
      target = MaximizedRect(wnd, child);
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWNOACTIVATE:
    case SW_SHOWDEFAULT:
      if (minimized || maximized) {
        newStyle = style & ~(WS_MINIMIZE | WS_MAXIMIZE);
        target = normal;
      }
      break;
    default: break;  // SW_SHOW, SW_SHOWNA: as it is
  }
  if (newStyle != style) {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    if (TWindow* w = FindL(wnd)) {
      // Saved only when leaving the normal state. Going from maximized to minimized would
      // otherwise replace the normal rectangle with the maximized one.
      if (!minimized && !maximized) w->NormalRect = rect;
      w->Style = newStyle;
    }
  }
  if (!wasVisible) SendMessage(wnd, WM_SHOWWINDOW, 1, 0);
  // A window that is not activated also keeps its place in the z-order. This covers children, for
  // which activate is always false.
  uint32_t flags = SWP_SHOWWINDOW | (activate ? 0 : SWP_NOACTIVATE | SWP_NOZORDER);
  // Forces WM_NCCALCSIZE and a full repaint even if the size happens to stay the same, because the
  // style bits changed.
  if (newStyle != style) flags |= SWP_FRAMECHANGED;
  SetWindowPos(wnd, HWND_TOP, target.Left, target.Top, target.Width(), target.Height(), flags);
  // A window that was active when minimized hands activation to another one, except for
  // SW_SHOWMINIMIZED, which leaves it active.
  if ((newStyle & WS_MINIMIZE) && !minimized && GetActiveWindow() == wnd && cmd != SW_SHOWMINIMIZED) {
    HWND next;
    {
      auto& s = State();
      std::lock_guard<std::mutex> g(s.Lock);
      next = NextActiveL(FindL(wnd));
    }
    ActivateWindow(next, WA_ACTIVE);
  }
  return wasVisible;
}

bool IsWindowVisible(HWND wnd) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TWindow* w = FindL(wnd);
  return w && IsVisibleL(w);
}

bool IsIconic(HWND wnd) { return (GetWindowLongPtr(wnd, GWL_STYLE) & WS_MINIMIZE) != 0; }
bool IsZoomed(HWND wnd) { return (GetWindowLongPtr(wnd, GWL_STYLE) & WS_MAXIMIZE) != 0; }

namespace {

// Top-level windows other than tool windows place themselves relative to the work area.
TPoint WorkspaceOffsetL(const TWindow* w) {
  if (!w->IsTopLevel() || (w->ExStyle & WS_EX_TOOLWINDOW)) return {0, 0};
  const TRect work = GetPrimaryWorkArea();
  return {work.Left, work.Top};
}

}  // namespace

bool GetWindowPlacement(HWND wnd, TWindowPlacement& wp) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TWindow* w = FindL(wnd);
  if (!w) return false;
  const bool minimized = w->Style & WS_MINIMIZE, maximized = w->Style & WS_MAXIMIZE;
  wp.Flags = 0;
  wp.ShowCmd = minimized ? SW_SHOWMINIMIZED : maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  TRect r = minimized || maximized ? w->NormalRect : w->Rect;
  const TPoint o = WorkspaceOffsetL(w);
  // With a work area starting at (0, 30), a tool window at top 130 is answered as 130 and an
  // ordinary top-level window as 100. SetWindowPlacement adds the same offset back.
  wp.NormalPosition = {r.Left - o.X, r.Top - o.Y, r.Right - o.X, r.Bottom - o.Y};
  wp.MinPosition = {-1, -1};
  wp.MaxPosition = {-1, -1};
  return true;
}

bool SetWindowPlacement(HWND wnd, const TWindowPlacement& wp) {
  bool normalNow;
  TRect r;
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    TWindow* w = FindL(wnd);
    if (!w) return false;
    const TPoint o = WorkspaceOffsetL(w);
    r = {wp.NormalPosition.Left + o.X, wp.NormalPosition.Top + o.Y, wp.NormalPosition.Right + o.X,
         wp.NormalPosition.Bottom + o.Y};
    // For a minimized or maximized window this is all that happens to the rectangle now; it takes
    // effect on the next restore.
    w->NormalRect = r;
    normalNow = !(w->Style & (WS_MINIMIZE | WS_MAXIMIZE));
  }
  // Comes before ShowWindow, which saves the current rectangle as the normal one when it minimizes
  // or maximizes; in the other order the old place would be saved.
  if (normalNow) SetWindowPos(wnd, 0, r.Left, r.Top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  if (wp.ShowCmd != SW_HIDE || IsWindowVisible(wnd)) ShowWindow(wnd, int32_t(wp.ShowCmd));
  return true;
}

// ---- enabling and shapes -----------------------------------------------------------------------

bool EnableWindow(HWND wnd, bool enable) {
  bool wasDisabled, loseFocus = false;
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    TWindow* w = FindL(wnd);
    if (!w) return false;
    wasDisabled = (w->Style & WS_DISABLED) != 0;
    // Nothing changes, so no WM_ENABLE is sent. The answer is the previous disabled state, so
    // false also comes back for an unknown window.
    if (wasDisabled == !enable) return wasDisabled;
    if (enable) {
      w->Style &= ~WS_DISABLED;
    } else {
      w->Style |= WS_DISABLED;
      // Walks up from the focus window, so disabling a parent also takes the focus from a child
      // inside it. SetFocus is called only after the lock is released.
      for (TWindow* f = FindL(s.Focus); f; f = f->IsChild() ? FindL(f->Parent) : nullptr)
        if (f == w) loseFocus = true;
    }
  }
  if (loseFocus) SetFocus(0);
  SendMessage(wnd, WM_ENABLE, enable ? 1 : 0, 0);
  return wasDisabled;
}

bool IsWindowEnabled(HWND wnd) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TWindow* w = FindL(wnd);
  return w && !(w->Style & WS_DISABLED);
}

bool SetWindowRgn(HWND wnd, HRGN rgn, bool redraw) {
  std::optional<TRegion> shape;
  if (rgn) {
    if (!IsRegionHandle(rgn)) return false;
    shape = RegionOf(rgn);
  }
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TWindow* w = FindL(wnd);
  if (!w) return false;
  // Reached only once the window is known to exist: on the failures above, the caller still owns
  // the handle.
  if (rgn) DeleteRgn(rgn);  // the window owns it now
  const TRect oldRect = w->Rect;
  w->Shape = std::move(shape);
  if (redraw && (w->Style & WS_VISIBLE)) {
    if (w->IsChild()) InvalidateAfterMoveL(w, oldRect, true, SWP_FRAMECHANGED);
    else InvalidateL(w, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
  }
  // The backend must learn the new shape even when the caller asked for no redraw.
  if (w->IsTopLevel()) NotifySurfaceL(w, WholeWindow(w->Rect));
  return true;
}

int32_t GetWindowRgn(HWND wnd, HRGN rgn) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TWindow* w = FindL(wnd);
  // A window without a shape answers RGN_ERROR just like an unknown one, and rgn is left
  // untouched.
  if (!w || !w->Shape) return RGN_ERROR;
  return SetRgnFrom(rgn, *w->Shape) ? w->Shape->Kind() : RGN_ERROR;
}

HWND WindowFromPoint(TPoint p) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  return WindowFromPointL(p);
}

}  // namespace kw
