// The X windows of the backend: made, placed, shaped, titled, stacked and presented to
// follow the window layer's top-level windows.
#include <X11/Xatom.h>
#include <X11/extensions/shape.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/WinInternal.h"
#include "platform/WinWindows.h"
#include "platform/X11Internal.h"

namespace kw::x11 {

using namespace win;

namespace {

// What the backend reads of a window, under the window layer's lock.
struct TSnapshot {
  bool Exists = false;
  bool Visible = false, Minimized = false;
  TRect Rect;
  uint32_t Style = 0, ExStyle = 0;
  bool LayeredBitmap = false;
  uint8_t LayeredAlpha = 255;
  uint32_t LayeredFlags = 0, LayeredKey = 0;
  std::optional<TRegion> Shape;
  HWND Owner = 0;
  std::string Text;
  std::shared_ptr<TSurface> Surface;
};

bool TakeSnapshot(HWND wnd, TSnapshot& s) {
  auto& st = State();
  std::lock_guard<std::mutex> g(st.Lock);
  TWindow* w = FindL(wnd);
  if (!w || !w->IsTopLevel() || w->IsMessageOnly() || !w->Surface || w->Destroying) return false;
  s.Exists = true;
  s.Visible = (w->Style & WS_VISIBLE) != 0;
  s.Minimized = (w->Style & WS_MINIMIZE) != 0;
  s.Rect = ScreenRectL(w);
  s.Style = w->Style;
  s.ExStyle = w->ExStyle;
  s.LayeredBitmap = w->LayeredBitmap;
  s.LayeredAlpha = w->LayeredAlpha;
  s.LayeredFlags = w->LayeredFlags;
  s.LayeredKey = w->LayeredKey;
  s.Shape = w->Shape;
  s.Owner = w->Owner;
  s.Text = w->Text;
  s.Surface = w->Surface;
  return true;
}

// Popups that take no activation (menus, hints, drag images) are placed by the program
// itself; every other top-level window is left to the window manager.
bool IsOverrideRedirect(uint32_t style, uint32_t exStyle) {
  return (style & WS_POPUP) && !(style & WS_CAPTION) && (exStyle & (WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE));
}

// The region of a layered bitmap that shows: pixels with alpha, other than the colour key.
TRegion VisiblePixels(const TSurface& sf, bool useAlpha, bool keyed, uint32_t key) {
  TRegion region;
  std::vector<TRect> rects;
  for (int32_t y = 0; y < sf.Height; ++y) {
    const uint32_t* row = &sf.Shown[size_t(y) * size_t(sf.Width)];
    int32_t x = 0;
    while (x < sf.Width) {
      auto shows = [&](uint32_t p) { return (!useAlpha || (p >> 24) != 0) && (!keyed || (p & 0xFFFFFF) != key); };
      while (x < sf.Width && !shows(row[x])) ++x;
      const int32_t start = x;
      while (x < sf.Width && shows(row[x])) ++x;
      if (x > start) region.UnionRect({start, y, x, y + 1});
    }
  }
  return region;
}

}  // namespace

TXWindow* TX11Backend::FindByXid(Window xid) {
  auto it = fByXid.find(xid);
  return it == fByXid.end() ? nullptr : FindByHwnd(it->second);
}

TXWindow* TX11Backend::FindByHwnd(HWND wnd) {
  auto it = fWindows.find(wnd);
  return it == fWindows.end() ? nullptr : it->second.get();
}

void TX11Backend::CreateXWindow(TXWindow& w, bool overrideRedirect, bool argb) {
  XSetWindowAttributes a{};
  unsigned long mask = CWEventMask | CWOverrideRedirect | CWBackPixmap | CWBorderPixel | CWBitGravity;
  a.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                 EnterWindowMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask | FocusChangeMask |
                 PropertyChangeMask;
  a.override_redirect = overrideRedirect;
  a.background_pixmap = None;
  a.border_pixel = 0;
  a.bit_gravity = NorthWestGravity;
  int depth = CopyFromParent;
  Visual* visual = CopyFromParent;
  if (argb) {
    depth = 32;
    visual = ArgbVisual;
    a.colormap = ArgbColormap;
    mask |= CWColormap;
  }
  w.Xid = XCreateWindow(Dpy, Root, w.Rect.Left, w.Rect.Top, unsigned(std::max(1, w.Rect.Width())),
                        unsigned(std::max(1, w.Rect.Height())), 0, depth, InputOutput, visual, mask, &a);
  w.OverrideRedirect = overrideRedirect;
  w.Argb = argb;
  w.Gc = XCreateGC(Dpy, w.Xid, 0, nullptr);
  fByXid[w.Xid] = w.Wnd;
  Atom protocols[] = {A.WmDeleteWindow, A.NetWmPing};
  XSetWMProtocols(Dpy, w.Xid, protocols, 2);
  XClassHint cls{const_cast<char*>("veldane"), const_cast<char*>("Veldane")};
  XSetClassHint(Dpy, w.Xid, &cls);
  const long pid = long(getpid());
  XChangeProperty(Dpy, w.Xid, A.NetWmPid, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  const long xdndVersion = 5;
  XChangeProperty(Dpy, w.Xid, A.XdndAware, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&xdndVersion), 1);
  XSizeHints hints{};
  hints.flags = USPosition | PPosition | USSize | PSize;
  hints.x = w.Rect.Left;
  hints.y = w.Rect.Top;
  hints.width = w.Rect.Width();
  hints.height = w.Rect.Height();
  XSetWMNormalHints(Dpy, w.Xid, &hints);
  // The program's icon for the desktop's task list and title bars (width, height, then the
  // pixels, each a 32-bit value held in a long as the protocol has it).
  const TAppIcon& icon = ApplicationIcon();
  if (!overrideRedirect && icon.Width > 0 && icon.Height > 0) {
    std::vector<long> data{long(icon.Width), long(icon.Height)};
    data.insert(data.end(), icon.Pixels.begin(), icon.Pixels.end());
    XChangeProperty(Dpy, w.Xid, A.NetWmIcon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
  }
  if (XIC ic = IcFor(w.Xid)) {
    long filter = 0;
    if (!XGetICValues(ic, XNFilterEvents, &filter, nullptr)) XSelectInput(Dpy, w.Xid, a.event_mask | filter);
  }
  SelectPenInput(w.Xid);
}

void TX11Backend::SetNetState(TXWindow& w, Atom state, bool on) {
  if (!w.Mapped || !WmPresent) return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w.Xid;
  e.xclient.message_type = A.NetWmState;
  e.xclient.format = 32;
  e.xclient.data.l[0] = on ? 1 : 0;
  e.xclient.data.l[1] = long(state);
  e.xclient.data.l[3] = 1;
  XSendEvent(Dpy, Root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

void TX11Backend::ApplyProperties(TXWindow& w, uint32_t style, uint32_t exStyle, const std::string& title,
                                  HWND owner) {
  const bool fresh = w.Style == 0 && w.ExStyle == 0 && w.Title.empty() && w.Owner == 0;
  if (fresh || title != w.Title) {
    XChangeProperty(Dpy, w.Xid, A.NetWmName, A.Utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    XStoreName(Dpy, w.Xid, title.c_str());
    w.Title = title;
  }
  // An owner the desktop knows (one of our X windows) makes a transient window; an owner of
  // the program's own that has no X window (the application's hidden window) does not.
  TXWindow* o = FindByHwnd(owner);
  const bool ownerChanged = fresh || owner != w.Owner;
  if (ownerChanged) {
    if (o) XSetTransientForHint(Dpy, w.Xid, o->Xid);
    else XDeleteProperty(Dpy, w.Xid, XA_WM_TRANSIENT_FOR);
    w.Owner = owner;
  }
  if (ownerChanged || style != w.Style || exStyle != w.ExStyle) {
    // The program draws its own frames: no decorations for a window without a caption.
    const long motif[5] = {2, 0, (style & WS_CAPTION) ? 1 : 0, 0, 0};
    XChangeProperty(Dpy, w.Xid, A.MotifWmHints, A.MotifWmHints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motif), 5);
    const Atom type = w.OverrideRedirect ? A.NetWmTypePopupMenu : (o ? A.NetWmTypeDialog : A.NetWmTypeNormal);
    XChangeProperty(Dpy, w.Xid, A.NetWmWindowType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);
    std::vector<Atom> states;
    if (exStyle & WS_EX_TOPMOST) states.push_back(A.NetWmStateAbove);
    if (style & WS_MAXIMIZE) states.push_back(A.NetWmStateMaxVert), states.push_back(A.NetWmStateMaxHorz);
    XChangeProperty(Dpy, w.Xid, A.NetWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()), int(states.size()));
    if ((exStyle ^ w.ExStyle) & WS_EX_TOPMOST) SetNetState(w, A.NetWmStateAbove, exStyle & WS_EX_TOPMOST);
    if ((style ^ w.Style) & WS_MAXIMIZE) {
      SetNetState(w, A.NetWmStateMaxVert, style & WS_MAXIMIZE);
      SetNetState(w, A.NetWmStateMaxHorz, style & WS_MAXIMIZE);
    }
    w.Style = style;
    w.ExStyle = exStyle;
  }
}

void TX11Backend::WaitImage(TXWindow& w) {
  if (!w.Image.Busy()) return;
  XEvent e;
  const int32_t type = ShmCompletionType;
  // The server still reads the shared pixels: wait for its word before writing them.
  if (!WaitForEvent([type](const XEvent& ev) { return ev.type == type; }, e, 1000)) w.Image.Completed();
}

void TX11Backend::Present(TXWindow& w, const TRect& area) {
  if (!w.Mapped || !w.Image.Valid() || area.Width() <= 0 || area.Height() <= 0) return;
  w.Image.Put(w.Xid, w.Gc, area);
}

void TX11Backend::DestroyXWindow(HWND wnd) {
  auto it = fWindows.find(wnd);
  if (it == fWindows.end()) return;
  TXWindow& w = *it->second;
  WaitImage(w);
  w.Image.Destroy();
  if (auto ic = Ics.find(w.Xid); ic != Ics.end()) {
    XDestroyIC(ic->second);
    Ics.erase(ic);
  }
  if (w.Gc) XFreeGC(Dpy, w.Gc);
  ForgetNativeChildren(w.Xid);  // the server destroys them with their parent
  XDestroyWindow(Dpy, w.Xid);
  fByXid.erase(w.Xid);
  if (fFocusWanted == wnd) fFocusWanted = 0;
  fWindows.erase(it);
}

void TX11Backend::SyncWindow(HWND wnd, const TRegion& reported) {
  TSnapshot s;
  if (!TakeSnapshot(wnd, s)) {
    DestroyXWindow(wnd);
    return;
  }
  const bool overrideRedirect = IsOverrideRedirect(s.Style, s.ExStyle);
  const bool layered = (s.ExStyle & WS_EX_LAYERED) != 0;
  const bool argb = Compositor && ArgbVisual && layered;
  TXWindow* w = FindByHwnd(wnd);
  if (w && (w->OverrideRedirect != overrideRedirect || w->Argb != argb)) {
    DestroyXWindow(wnd);
    w = nullptr;
  }
  TRegion dirty = reported;
  const int32_t width = std::max(1, s.Rect.Width()), height = std::max(1, s.Rect.Height());
  if (!w) {
    auto fresh = std::make_unique<TXWindow>();
    fresh->Wnd = wnd;
    fresh->Rect = s.Rect;
    w = fresh.get();
    fWindows[wnd] = std::move(fresh);
    CreateXWindow(*w, overrideRedirect, argb);
  }
  if (!w->Image.Valid() || w->Image.Width() != width || w->Image.Height() != height) {
    WaitImage(*w);
    w->Image.Create(Dpy, argb ? ArgbVisual : DefaultVisual(Dpy, Screen), argb ? 32 : DefaultDepth(Dpy, Screen), width,
                    height, ShmAllowed);
    dirty = TRegion(TRect{0, 0, width, height});
  }
  // The pixels, and for a layered window what of it shows: from what the window reported,
  // under its paint lock only, so posting never waits for this copy. The lock is let go
  // between bands of rows, so a report (which takes it with the window lock held) waits
  // for one band at most; a part reported meanwhile is presented again next time.
  WaitImage(*w);
  std::optional<TRegion> shape = s.Shape;
  TSurface& sf = *s.Surface;
  dirty.IntersectRect({0, 0, width, height});
  uint32_t* out = w->Image.Pixels();
  const int32_t stride = w->Image.Stride() / 4;
  // Only a window shown with its alpha needs it made opaque; a depth-24 window ignores it.
  const bool makeOpaque = argb && !s.LayeredBitmap;
  constexpr int32_t kBandRows = 64;
  for (const TRect& r : dirty.Rectangles())
    for (int32_t band = r.Top; band < r.Bottom; band += kBandRows) {
      std::lock_guard<std::mutex> g(sf.PaintLock);
      if (sf.Width != width || sf.Height != height) return;  // resized: a new report follows
      for (int32_t y = band; y < std::min(r.Bottom, band + kBandRows); ++y) {
        const uint32_t* src = &sf.Shown[size_t(y) * size_t(width)];
        uint32_t* dst = out + size_t(y) * size_t(stride);
        if (!makeOpaque) std::memcpy(dst + r.Left, src + r.Left, size_t(r.Width()) * 4);
        else
          for (int32_t x = r.Left; x < r.Right; ++x) dst[x] = src[x] | 0xFF000000u;
      }
    }
  const uint32_t keyFlag = s.LayeredBitmap ? ULW_COLORKEY : LWA_COLORKEY;
  const bool keyed = layered && (s.LayeredFlags & keyFlag);
  const uint32_t key = ((s.LayeredKey & 0xFF) << 16) | (s.LayeredKey & 0xFF00) | ((s.LayeredKey >> 16) & 0xFF);
  const bool alphaShape = s.LayeredBitmap && !argb && !(s.LayeredFlags & ULW_OPAQUE);
  if (keyed || alphaShape) {
    std::lock_guard<std::mutex> g(sf.PaintLock);
    if (sf.Width != width || sf.Height != height) return;
    TRegion visible = VisiblePixels(sf, alphaShape, keyed, key);
    if (shape) visible.Intersect(visible, *shape);
    shape = std::move(visible);
  }
  // Place, properties, shape, mapping, pixels.
  if (s.Rect != w->Rect) {
    XMoveResizeWindow(Dpy, w->Xid, s.Rect.Left, s.Rect.Top, unsigned(width), unsigned(height));
    w->Rect = s.Rect;
  }
  ApplyProperties(*w, s.Style, s.ExStyle, s.Text, s.Owner);
  const uint8_t opacity = layered && !s.LayeredBitmap && (s.LayeredFlags & LWA_ALPHA) ? s.LayeredAlpha : 255;
  if (opacity != w->Opacity) {
    const unsigned long value = (unsigned long)(opacity) * 0x01010101ul;
    if (opacity == 255) XDeleteProperty(Dpy, w->Xid, A.NetWmWindowOpacity);
    else XChangeProperty(Dpy, w->Xid, A.NetWmWindowOpacity, XA_CARDINAL, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(&value), 1);
    w->Opacity = opacity;
  }
  if (shape != w->Shape) {
    if (shape) {
      std::vector<XRectangle> rects;
      for (const TRect& r : shape->Rectangles())
        rects.push_back({short(r.Left), short(r.Top), (unsigned short)r.Width(), (unsigned short)r.Height()});
      XShapeCombineRectangles(Dpy, w->Xid, ShapeBounding, 0, 0, rects.data(), int(rects.size()), ShapeSet, Unsorted);
    } else {
      XShapeCombineMask(Dpy, w->Xid, ShapeBounding, 0, 0, None, ShapeSet);
    }
    w->Shape = std::move(shape);
  }
  // A layered window that lets the mouse through takes no input at all.
  const bool clickThrough = layered && (s.ExStyle & WS_EX_TRANSPARENT);
  if (clickThrough != w->InputEmpty) {
    if (clickThrough) XShapeCombineRectangles(Dpy, w->Xid, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    else XShapeCombineMask(Dpy, w->Xid, ShapeInput, 0, 0, None, ShapeSet);
    w->InputEmpty = clickThrough;
  }
  const bool show = s.Visible && !(s.Minimized && !WmPresent);
  if (show && !w->Mapped) {
    XMapWindow(Dpy, w->Xid);
    w->Mapped = true;
    dirty = TRegion(TRect{0, 0, width, height});
  } else if (!show && w->Mapped) {
    if (w->OverrideRedirect) XUnmapWindow(Dpy, w->Xid);
    else XWithdrawWindow(Dpy, w->Xid, Screen);
    w->Mapped = w->Viewable = false;
  }
  if (show && s.Minimized && WmPresent) XIconifyWindow(Dpy, w->Xid, Screen);
  Present(*w, dirty.Bounds());
}

void TX11Backend::Restack() {
  std::vector<HWND> order;
  {
    auto& st = State();
    std::lock_guard<std::mutex> g(st.Lock);
    order = st.TopLevels;
  }
  std::vector<Window> stack;
  for (HWND h : order)
    if (TXWindow* w = FindByHwnd(h); w && w->Mapped) stack.push_back(w->Xid);
  if (stack == fStacking) return;
  fStacking = stack;
  // Restacking puts every window under the first, above other programs' windows in between:
  // a window just shown on top (a drag picture) would lift the whole program over a window the
  // user drags onto. When the server already has the program's windows in this order, none moves.
  if (stack.size() > 1 && !InServerOrder(stack)) XRestackWindows(Dpy, stack.data(), int(stack.size()));
}

bool TX11Backend::InServerOrder(const std::vector<Window>& stack) {
  // A reparenting window manager holds each window in a frame of its own: the frames, the
  // root's children, are what the server stacks.
  auto topLevel = [this](Window w) -> Window {
    for (;;) {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned int n = 0;
      if (!XQueryTree(Dpy, w, &root, &parent, &children, &n)) return 0;
      if (children) XFree(children);
      if (parent == root || parent == 0) return w;
      w = parent;
    }
  };
  std::vector<Window> frames;
  for (Window w : stack) {
    const Window frame = topLevel(w);
    if (!frame) return false;
    // Two windows in one frame stand together: the frame's place counts once.
    if (frames.empty() || frames.back() != frame) frames.push_back(frame);
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(Dpy, Root, &root, &parent, &children, &n)) return false;
  // The server lists the root's children bottom first; the stack is top first.
  size_t at = frames.size();
  for (unsigned int i = 0; i < n && at > 0; ++i)
    if (children[i] == frames[at - 1]) --at;
  if (children) XFree(children);
  return at == 0;
}

void TX11Backend::ApplyFocus() {
  if (!fFocusWanted) return;
  TXWindow* w = FindByHwnd(fFocusWanted);
  if (!w || !w->Viewable) return;  // again once the server has mapped it
  if (WmPresent) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w->Xid;
    e.xclient.message_type = A.NetActiveWindow;
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;
    e.xclient.data.l[1] = long(LastTime);
    XSendEvent(Dpy, Root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  } else {
    XSetInputFocus(Dpy, w->Xid, RevertToParent, CurrentTime);
  }
  fFocusWanted = 0;
}

}  // namespace kw::x11
