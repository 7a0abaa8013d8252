// The program's files dragged onto other programs' windows (the X drag protocol, source side).
// The GUI thread's drag loop reports the pointer; the display's thread finds the aware window
// under it, talks to it and serves the uri-list from XdndSelection when the target asks.
#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/UriList.h"
#include "platform/X11Internal.h"

namespace kw::x11 {

namespace {

// How long the drop waits for the other program: its last status, then its finish.
constexpr auto kStatusWait = std::chrono::milliseconds(2000);
constexpr auto kFinishWait = std::chrono::milliseconds(10000);

}  // namespace

Window TX11Backend::DndOutTargetAt(TPoint screen, int32_t& version) {
  version = 0;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(Dpy, Root, &root, &parent, &children, &n)) return 0;
  Window top = 0;
  // Topmost first; the program's windows that let the pointer through (a drag picture) are
  // looked through.
  for (unsigned int i = n; i-- > 0;) {
    const Window c = children[i];
    if (TXWindow* own = FindByXid(c); own && (own->InputEmpty || !own->Viewable)) continue;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(Dpy, c, &a) || a.map_state != IsViewable || a.c_class != InputOutput) continue;
    if (screen.X >= a.x && screen.Y >= a.y && screen.X < a.x + a.width && screen.Y < a.y + a.height) {
      top = c;
      break;
    }
  }
  if (children) XFree(children);
  // Down from the top-level (a window manager's frame holds the client) to the aware window.
  for (Window w = top; w;) {
    if (FindByXid(w)) return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(Dpy, w, A.XdndAware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32 && count == 1)
      version = int32_t(reinterpret_cast<long*>(data)[0]);
    if (data) XFree(data);
    if (version >= 3) return w;
    version = 0;
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(Dpy, Root, w, screen.X, screen.Y, &x, &y, &child)) break;
    w = child;
  }
  return 0;
}

// The pointer moved: a new window hears the enter (the old one the leave), and the position
// goes out once the target answered the previous one.
void TX11Backend::DndOutMove(TPoint screen) {
  if (!DndOut.Active || DndOut.Dropped) return;
  int32_t version = 0;
  const Window target = DndOutTargetAt(screen, version);
  if (target != DndOut.Target) {
    if (DndOut.Target) SendDnd(DndOut.Target, SelWindow, A.XdndLeave, 0, 0, 0, 0);
    DndOut.Target = target;
    DndOut.Version = std::min(version, 5);
    DndOut.Waiting = DndOut.Accepted = false;
    DndOut.Pending.reset();
    if (!target) return;
    SendDnd(target, SelWindow, A.XdndEnter, long(DndOut.Version) << 24, long(A.UriList), 0, 0);
  }
  if (!DndOut.Target) return;
  if (DndOut.Waiting) {
    DndOut.Pending = screen;
    return;
  }
  SendDnd(DndOut.Target, SelWindow, A.XdndPosition, 0, (long(screen.X) << 16) | (screen.Y & 0xFFFF),
          long(DndOut.Stamp), long(DndOut.Action));
  DndOut.Waiting = true;
}

void TX11Backend::HandleDndOut(const XClientMessageEvent& e) {
  if (!DndOut.Active || !DndOut.Target || Window(e.data.l[0]) != DndOut.Target) return;
  if (e.message_type == A.XdndStatus) {
    DndOut.Waiting = false;
    DndOut.Accepted = (e.data.l[1] & 1) != 0;
    if (DndOut.Pending && !DndOut.Dropped) {
      const TPoint p = *DndOut.Pending;
      DndOut.Pending.reset();
      SendDnd(DndOut.Target, SelWindow, A.XdndPosition, 0, (long(p.X) << 16) | (p.Y & 0xFFFF), long(DndOut.Stamp),
              long(DndOut.Action));
      DndOut.Waiting = true;
    }
  } else if (e.message_type == A.XdndFinished && DndOut.Dropped) {
    DndOut.Finished = true;
    // Before version 5 a finish says nothing of the outcome.
    DndOut.FinishedOk = DndOut.Version < 5 || (e.data.l[1] & 1) != 0;
  }
}

void TX11Backend::DragOutBegin(const std::vector<std::string>& files, int32_t offered) {
  const std::string list = BuildUriList(files);
  RunAndWait([this, &list, offered] {
    if (DndOut.Target && !DndOut.Dropped) SendDnd(DndOut.Target, SelWindow, A.XdndLeave, 0, 0, 0, 0);
    DndOut = {};
    if (list.empty()) return;
    DndOut.Stamp = ServerTime();
    XSetSelectionOwner(Dpy, A.XdndSelection, SelWindow, DndOut.Stamp);
    DndOut.Active = XGetSelectionOwner(Dpy, A.XdndSelection) == SelWindow;
    DndOut.List = list;
    DndOut.Action = (offered & DROPEFFECT_COPY) ? A.XdndActionCopy : A.XdndActionLink;
  });
}

bool TX11Backend::DragOutOver(TPoint screen) {
  bool accepted = false;
  RunAndWait([this, screen, &accepted] {
    DndOutMove(screen);
    accepted = DndOut.Target && DndOut.Accepted;
  });
  return accepted;
}

bool TX11Backend::DragOutDrop(TPoint screen) {
  bool active = false;
  RunAndWait([this, screen, &active] {
    DndOutMove(screen);
    active = DndOut.Active && DndOut.Target;
  });
  if (!active) return false;
  // The drop goes only to a target whose answer to the last position was yes.
  const auto statusEnd = std::chrono::steady_clock::now() + kStatusWait;
  bool sent = false, answered = false;
  while (true) {
    RunAndWait([this, &sent, &answered] {
      answered = !DndOut.Target || (!DndOut.Waiting && !DndOut.Pending);
      if (answered && DndOut.Target && DndOut.Accepted) {
        SendDnd(DndOut.Target, SelWindow, A.XdndDrop, 0, long(DndOut.Stamp), 0, 0);
        DndOut.Dropped = sent = true;
      }
    });
    if (answered || std::chrono::steady_clock::now() >= statusEnd) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!sent) return false;
  const auto finishEnd = std::chrono::steady_clock::now() + kFinishWait;
  bool finished = false, ok = false;
  while (true) {
    RunAndWait([this, &finished, &ok] {
      finished = DndOut.Finished;
      ok = DndOut.FinishedOk;
    });
    if (finished || std::chrono::steady_clock::now() >= finishEnd) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return finished && ok;
}

void TX11Backend::DragOutEnd() {
  RunAndWait([this] {
    if (DndOut.Target && !DndOut.Dropped) SendDnd(DndOut.Target, SelWindow, A.XdndLeave, 0, 0, 0, 0);
    DndOut = {};
  });
}

}  // namespace kw::x11
