// Native X child windows that outside code draws into (a plugin's editor): each sits in its
// top-level's X window at the layer child's place, above the pixels the layer presents there.
#include <algorithm>

#include "platform/NativeWindowSize.h"
#include "platform/WinPaint.h"
#include "platform/X11Internal.h"
#include "platform/X11Present.h"

namespace kw::x11 {

intptr_t TX11Backend::NativeChildChanged(HWND child, HWND topLevel, const TRect& rect, bool visible) {
  Window id = 0;
  RunAndWait([&] {
    TXWindow* top = FindByHwnd(topLevel);
    if (!top) {
      SyncWindow(topLevel, TRegion());
      top = FindByHwnd(topLevel);
    }
    if (!top) return;
    const unsigned width = unsigned(std::max(1, rect.Width())), height = unsigned(std::max(1, rect.Height()));
    auto it = fNativeChildren.find(child);
    if (it != fNativeChildren.end() && it->second.second != top->Xid) {
      XDestroyWindow(Dpy, it->second.first);
      fNativeChildren.erase(it);
      it = fNativeChildren.end();
    }
    if (it == fNativeChildren.end()) {
      // Black until the outside code draws; it may select its own events on it.
      const Window w = XCreateSimpleWindow(Dpy, top->Xid, rect.Left, rect.Top, width, height, 0, 0, 0);
      it = fNativeChildren.emplace(child, std::make_pair(w, top->Xid)).first;
    } else {
      XMoveResizeWindow(Dpy, it->second.first, rect.Left, rect.Top, width, height);
    }
    if (visible) XMapRaised(Dpy, it->second.first);
    else XUnmapWindow(Dpy, it->second.first);
    XSync(Dpy, False);
    id = it->second.first;
  });
  return static_cast<intptr_t>(id);
}

void TX11Backend::NativeChildDestroyed(HWND child) {
  RunAndWait([&] {
    auto it = fNativeChildren.find(child);
    if (it == fNativeChildren.end()) return;
    XDestroyWindow(Dpy, it->second.first);
    fNativeChildren.erase(it);
    XSync(Dpy, False);
  });
}

namespace {

// The shift that brings a mask's highest bit to bit 7.
int MaskShift(unsigned long mask) {
  int top = 63;
  while (top > 0 && !(mask & (1UL << top))) --top;
  return top - 7;
}

}  // namespace

bool TX11Backend::ReadNativeChild(HWND child, int32_t& width, int32_t& height, std::vector<uint8_t>& rgb) {
  bool read = false;
  RunAndWait([&] {
    auto it = fNativeChildren.find(child);
    if (it == fNativeChildren.end()) return;
    // Only a viewable window has pixels to read; any other answers an X error.
    XWindowAttributes a;
    if (!XGetWindowAttributes(Dpy, it->second.first, &a) || a.map_state != IsViewable) return;
    XImage* image = XGetImage(Dpy, it->second.first, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) return;
    const int rs = MaskShift(image->red_mask), gs = MaskShift(image->green_mask), bs = MaskShift(image->blue_mask);
    auto channel = [](unsigned long p, unsigned long mask, int shift) {
      p &= mask;
      return uint8_t(shift >= 0 ? p >> shift : p << -shift);
    };
    width = a.width;
    height = a.height;
    rgb.resize(size_t(width) * size_t(height) * 3);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        uint8_t* d = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        d[0] = channel(p, image->red_mask, rs);
        d[1] = channel(p, image->green_mask, gs);
        d[2] = channel(p, image->blue_mask, bs);
      }
    }
    XDestroyImage(image);
    read = true;
  });
  return read;
}

bool TX11Backend::NativeWindowSize(intptr_t window, int32_t& width, int32_t& height) {
  bool known = false;
  RunAndWait([&] {
    // The window belongs to another connection and may be gone: the trap takes the error.
    InstallErrorTrap();
    XSync(Dpy, False);
    TakeLastXError();
    Window root = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    const Status got = XGetGeometry(Dpy, static_cast<Window>(window), &root, &x, &y, &w, &h, &border, &depth);
    XSync(Dpy, False);
    if (!got || TakeLastXError() != 0) return;
    width = int32_t(w);
    height = int32_t(h);
    known = true;
  });
  return known;
}

bool TX11Backend::PostNativeMessage(intptr_t window, const long (&data)[5]) {
  bool sent = false;
  RunAndWait([&] {
    // The window belongs to another connection and may be gone: the trap takes the error.
    InstallErrorTrap();
    XSync(Dpy, False);
    TakeLastXError();
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = static_cast<Window>(window);
    e.xclient.message_type = XInternAtom(Dpy, "_KW_WINDOW_MESSAGE", False);
    e.xclient.format = 32;
    for (int i = 0; i < 5; ++i) e.xclient.data.l[i] = data[i];
    // No event mask: the client that made the window hears it.
    const Status ok = XSendEvent(Dpy, static_cast<Window>(window), False, NoEventMask, &e);
    XSync(Dpy, False);
    sent = ok != 0 && TakeLastXError() == 0;
  });
  return sent;
}

void TX11Backend::ForgetNativeChildren(Window parent) {
  for (auto it = fNativeChildren.begin(); it != fNativeChildren.end();)
    it = it->second.second == parent ? fNativeChildren.erase(it) : std::next(it);
}

}  // namespace kw::x11

namespace kw {

bool GetNativeWindowSize(intptr_t window, int32_t& width, int32_t& height) {
  auto* backend = dynamic_cast<x11::TX11Backend*>(CurrentWinBackend());
  return window && backend && backend->NativeWindowSize(window, width, height);
}

bool PostNativeWindowMessage(intptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam, int32_t modifiers) {
  auto* backend = dynamic_cast<x11::TX11Backend*>(CurrentWinBackend());
  const long data[5] = {long(message), long(wParam), long(lParam), long(modifiers), 0};
  return window && backend && backend->PostNativeMessage(window, data);
}

}  // namespace kw
