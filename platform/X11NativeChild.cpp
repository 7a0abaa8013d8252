// Native X child windows that outside code draws into (a plugin's editor): each sits in its
// top-level's X window at the layer child's place, above the pixels the layer presents there.
#include <algorithm>

#include "platform/X11Internal.h"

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

void TX11Backend::ForgetNativeChildren(Window parent) {
  for (auto it = fNativeChildren.begin(); it != fNativeChildren.end();)
    it = it->second.second == parent ? fNativeChildren.erase(it) : std::next(it);
}

}  // namespace kw::x11
