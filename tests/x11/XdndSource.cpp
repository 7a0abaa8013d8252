/*
 * Plays the source side of an X drag and drop from a worker thread with its own display
 * connection, so the program under test sees a foreign client. The constructor starts the thread,
 * which finds the target window, takes the drag selection, announces the drag, and then polls for
 * the target's messages. The first status triggers the drop, a selection request is answered with
 * the list, and the finish message ends the loop. Results reach the test through the public
 * members, and the destructor joins the thread.
 */
#include "x11/XdndSource.h"

#include <chrono>

namespace kw::test {

Window FindWindowAt(::Display* dpy, int x, int y) {
  Window root = DefaultRootWindow(dpy), parent = 0, *children = nullptr;
  unsigned int n = 0;
  Window found = 0;
  if (XQueryTree(dpy, root, &root, &parent, &children, &n)) {
    // XQueryTree lists children from bottom to top, so walking from the end meets the topmost
    // match first.
    for (unsigned int i = n; i-- > 0 && !found;) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable && x >= a.x && y >= a.y &&
          x < a.x + a.width && y < a.y + a.height && a.c_class == InputOutput)
        found = children[i];
    }
    if (children) XFree(children);
  }
  return found;
}

void SendSelectionNotify(::Display* dpy, const XSelectionRequestEvent& r, Atom property) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = r.requestor;
  reply.xselection.selection = r.selection;
  reply.xselection.target = r.target;
  reply.xselection.property = property;
  reply.xselection.time = r.time;
  XSendEvent(dpy, r.requestor, False, NoEventMask, &reply);
  XFlush(dpy);
}

std::string UriListOf(const std::vector<std::string>& files) {
  std::string list;
  for (const std::string& f : files) {
    list += "file://";
    for (unsigned char c : f) {
      static const char* hex = "0123456789ABCDEF";
      if (c == ' ' || c == '%' || c >= 0x80) list += std::string{'%', hex[c >> 4], hex[c & 15]};
      else list += char(c);
    }
    list += "\r\n";
  }
  return list;
}

TXdndSource::TXdndSource(const std::string& display, TPoint at, const std::string& list, const std::string& action) {
  // The arguments are captured by value because the thread outlives the constructor call.
  fThread = std::thread([this, display, at, list, action] {
    ::Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) {
      fEnded = true;
      return;
    }
    const Window me = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    auto atom = [&](const char* n) { return XInternAtom(dpy, n, False); };
    auto name = [&](Atom a) {
      if (!a) return std::string();
      char* s = XGetAtomName(dpy, a);
      std::string out = s ? s : "";
      if (s) XFree(s);
      return out;
    };
    const Window target = FindWindowAt(dpy, at.X, at.Y);
    XSetSelectionOwner(dpy, atom("XdndSelection"), me, CurrentTime);
    auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = target;
      e.xclient.message_type = atom(type);
      e.xclient.format = 32;
      e.xclient.data.l[0] = long(me);
      e.xclient.data.l[1] = l1;
      e.xclient.data.l[2] = l2;
      e.xclient.data.l[3] = l3;
      e.xclient.data.l[4] = l4;
      XSendEvent(dpy, target, False, NoEventMask, &e);
      XFlush(dpy);
    };
    if (target) {
      // The top byte carries protocol version 5; the clear low bit says the types stand in this
      // message itself.
      send("XdndEnter", 5L << 24, long(atom("text/uri-list")), 0, 0);
      // The point is packed as x in the high 16 bits and y in the low: (300, 200) gives 300 *
      // 65536 + 200 = 19661000.
      send("XdndPosition", 0, (long(at.X) << 16) | at.Y, CurrentTime, long(atom(action.c_str())));
    }
    bool dropped = false;
    // Without a target the loop is skipped and the drag ends at once; otherwise 800 passes of 5 ms
    // bound the wait.
    for (int i = 0; target && i < 800 && !Finished; ++i) {
      while (XPending(dpy)) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type == ClientMessage && e.xclient.message_type == atom("XdndStatus") && !dropped) {
          Accepted = (e.xclient.data.l[1] & 1) != 0;
          StatusAction = name(Atom(e.xclient.data.l[4]));
          dropped = true;
          send("XdndDrop", 0, CurrentTime, 0, 0);
        } else if (e.type == SelectionRequest) {
          const XSelectionRequestEvent& r = e.xselectionrequest;
          // The data must be on the requestor's window before the notify, which tells it to read.
          XChangeProperty(dpy, r.requestor, r.property, r.target, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
          SendSelectionNotify(dpy, r, r.property);
        } else if (e.type == ClientMessage && e.xclient.message_type == atom("XdndFinished")) {
          FinishedOk = (e.xclient.data.l[1] & 1) != 0;
          FinishedAction = name(Atom(e.xclient.data.l[2]));
          // Set after the result and action name, so a test that sees Finished can read both.
          Finished = true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    XDestroyWindow(dpy, me);
    XCloseDisplay(dpy);
    fEnded = true;
  });
}

TXdndSource::~TXdndSource() {
  if (fThread.joinable()) fThread.join();
}

}  // namespace kw::test
