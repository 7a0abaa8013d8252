/*
 * Plays the receiving side of an X drag and drop from a worker thread with its own display
 * connection. The thread shows a window, marks it as drag-aware, and then polls both the
 * selection's owner and its own messages until the destructor stops it. Enter names the source,
 * each position is answered with an accepting status, and a drop requests the list, whose arrival
 * or refusal triggers the finish message. Flags are atomic, while the two strings pass to the test
 * under the lock.
 */
#include "x11/XdndTarget.h"

#include <X11/Xatom.h>

#include <chrono>

namespace kw::test {

TXdndTarget::TXdndTarget(const std::string& display, const TRect& bounds) {
  fThread = std::thread([this, display, bounds] {
    ::Display* dpy = XOpenDisplay(display.c_str());
    // Without a display Ready stays false, so a test should bound its wait for it.
    if (!dpy) return;
    auto atom = [&](const char* n) { return XInternAtom(dpy, n, False); };
    auto name = [&](Atom a) {
      if (!a) return std::string();
      char* s = XGetAtomName(dpy, a);
      std::string out = s ? s : "";
      if (s) XFree(s);
      return out;
    };
    XSetWindowAttributes wa{};
    // Override-redirect keeps a window manager from moving or framing the window, so it stands
    // exactly at the bounds.
    wa.override_redirect = True;
    wa.background_pixel = 0x305070;
    wa.event_mask = StructureNotifyMask | PropertyChangeMask;
    const Window me = XCreateWindow(dpy, DefaultRootWindow(dpy), bounds.Left, bounds.Top, unsigned(bounds.Width()),
                                    unsigned(bounds.Height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                                    CWOverrideRedirect | CWBackPixel | CWEventMask, &wa);
    // Xlib takes format 32 data as an array of long, even where long has 64 bits.
    const long version = 5;
    XChangeProperty(dpy, me, atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XMapRaised(dpy, me);
    // The server has handled the mapping before fReady is set.
    XSync(dpy, False);
    const Atom selection = atom("XdndSelection"), uriList = atom("text/uri-list"), into = atom("KW_TEST_DROP");
    // Read before fReady, so a drag started once the target is ready shows up as a change of
    // owner.
    const Window ownerBefore = XGetSelectionOwner(dpy, selection);
    fReady = true;
    Window source = 0;
    auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = source;
      e.xclient.message_type = atom(type);
      e.xclient.format = 32;
      e.xclient.data.l[0] = long(me);
      e.xclient.data.l[1] = l1;
      e.xclient.data.l[2] = l2;
      e.xclient.data.l[3] = l3;
      e.xclient.data.l[4] = l4;
      XSendEvent(dpy, source, False, NoEventMask, &e);
      XFlush(dpy);
    };
    while (!fStop) {
      if (!fBegan) {
        const Window owner = XGetSelectionOwner(dpy, selection);
        if (owner != None && owner != ownerBefore) fBegan = true;
      }
      while (XPending(dpy)) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type == ClientMessage && e.xclient.message_type == atom("XdndEnter")) {
          source = Window(e.xclient.data.l[0]);
          Entered = true;
        } else if (e.type == ClientMessage && e.xclient.message_type == atom("XdndPosition") && source) {
          {
            // The braces release the lock before the status is sent.
            std::lock_guard<std::mutex> g(fLock);
            fOffered = name(Atom(e.xclient.data.l[4]));
          }
          send("XdndStatus", 1, 0, 0, long(atom("XdndActionCopy")));
          // Set after the offered action is stored, so a test that sees Positioned can read it.
          Positioned = true;
        } else if (e.type == ClientMessage && e.xclient.message_type == atom("XdndDrop") && source) {
          Dropped = true;
          // This only asks for the list; the answer arrives later as a SelectionNotify, handled
          // below.
          XConvertSelection(dpy, selection, uriList, into, me, Time(e.xclient.data.l[2]));
          XFlush(dpy);
        } else if (e.type == SelectionNotify && e.xselection.property == into) {
          Atom type = None;
          int format = 0;
          unsigned long count = 0, after = 0;
          unsigned char* data = nullptr;
          // The length counts 4-byte units, so up to 65536 * 4 = 262144 bytes are read; True
          // deletes the property once it is read to its end.
          if (XGetWindowProperty(dpy, me, into, 0, 1 << 16, True, AnyPropertyType, &type, &format, &count, &after,
                                 &data) == Success &&
              data) {
            // This lock must end with its block: List() below takes the same non-recursive mutex
            // and would deadlock.
            std::lock_guard<std::mutex> g(fLock);
            fList.assign(reinterpret_cast<const char*>(data), count);
          }
          if (data) XFree(data);
          send("XdndFinished", List().empty() ? 0 : 1, long(atom("XdndActionCopy")), 0, 0);
          Finished = true;
        } else if (e.type == SelectionNotify) {
          // Refused: the drop ends with nothing taken.
          send("XdndFinished", 0, 0, 0, 0);
          Finished = true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    XDestroyWindow(dpy, me);
    XCloseDisplay(dpy);
  });
}

TXdndTarget::~TXdndTarget() {
  // The loop checks this between passes, so the thread leaves it, destroys its window and closes
  // the connection before the join returns.
  fStop = true;
  if (fThread.joinable()) fThread.join();
}

std::string TXdndTarget::List() const {
  std::lock_guard<std::mutex> g(fLock);
  return fList;
}

std::string TXdndTarget::OfferedAction() const {
  std::lock_guard<std::mutex> g(fLock);
  return fOffered;
}

}  // namespace kw::test
