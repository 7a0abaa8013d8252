// The display's events: only genuine input, exposure, configuration and the protocols the
// program speaks (closing, ping, selections, drops) reach the window layer, as device input
// or as the one message they stand for. A client message of any other kind is dropped.
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/Utf8.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinWindows.h"
#include "platform/X11Internal.h"
#include "platform/X11Keys.h"
#include "platform/X11Pointers.h"

namespace kw::x11 {

namespace {

// Takes events off the X connection and turns them into Device calls, posted messages or changes
// to the backend's own state. DrainEvents and WaitForEvent both feed HandleEvent, which filters an
// event, looks up its TXWindow and switches on the type; core button events and those HandleXInput
// unpacks meet again in PointerButton. ApplyWarp leaves a request serial in WarpSerial that the
// motion paths compare against, and LastTime keeps the server time of input and property events.
// WatchPointers has to run before any pen can be found, because it sets XiOpcode. Window changes
// that belong to the GUI thread are queued through RunOnGUIThread.
constexpr uint32_t kPacketKey = 0xE7;

// The code points of a UTF-8 text (each bad byte one U+FFFD).
std::vector<uint32_t> CodePoints(const char* s, int n) {
  std::vector<uint32_t> out;
  // The loop has no step of its own: DecodeUtf8 moves i past what it read, and must do so even for
  // a bad byte or the loop would not end.
  for (size_t i = 0; i < size_t(n);) out.push_back(DecodeUtf8(s, size_t(n), i));
  return out;
}

// Maps a standard cursor id to the X cursor font name that Xcursor looks up in the user's theme.
// An id without a case here gets the plain arrow, so the result is never null.
const char* StandardCursorName(uintptr_t id) {
  switch (id) {
    case IDC_IBEAM: return "xterm";
    case IDC_WAIT: return "watch";
    case IDC_CROSS: return "crosshair";
    case IDC_UPARROW: return "sb_up_arrow";
    case IDC_SIZENWSE: return "bottom_right_corner";
    case IDC_SIZENESW: return "bottom_left_corner";
    case IDC_SIZEWE: return "sb_h_double_arrow";
    case IDC_SIZENS: return "sb_v_double_arrow";
    case IDC_SIZEALL: return "fleur";
    case IDC_NO: return "crossed_circle";
    case IDC_HAND: return "hand2";
    case IDC_APPSTARTING: return "left_ptr_watch";
    case IDC_HELP: return "question_arrow";
    default: return "left_ptr";
  }
}

}  // namespace

// Returns the window's input context, made at its first key press and kept in Ics. A failed
// creation is stored as null too, so it is not tried again for each key; the caller then falls
// back to XLookupString.
XIC TX11Backend::IcFor(Window xid) {
  if (!Im) return nullptr;
  auto it = Ics.find(xid);
  if (it != Ics.end()) return it->second;
  XIC ic = XCreateIC(Im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, xid, XNFocusWindow, xid,
                     nullptr);
  if (ic) XSetICFocus(ic);
  Ics[xid] = ic;
  return ic;
}

// ---- cursors, warps and grabs ------------------------------------------------------------------

Cursor TX11Backend::XCursorFor(HCURSOR cursor) {
  if (!cursor) return None;
  auto it = fCursors.find(cursor);
  if (it != fCursors.end()) return it->second;
  TCursorImage image;
  Cursor c = None;
  if (GetCursorImage(cursor, image)) {
    if (image.StandardId) {
      c = XcursorLibraryLoadCursor(Dpy, StandardCursorName(image.StandardId));
    } else if (XcursorImage* xi = XcursorImageCreate(image.Width, image.Height)) {
      xi->xhot = unsigned(image.HotX);
      xi->yhot = unsigned(image.HotY);
      // The Xcursor buffer holds Width times Height pixels of 4 bytes, so Pixels must not hold
      // more than that.
      std::memcpy(xi->pixels, image.Pixels.data(), image.Pixels.size() * 4);
      c = XcursorImageLoadCursor(Dpy, xi);
      // Only the client-side image is released; the cursor made from it lives on in the server
      // under its own id.
      XcursorImageDestroy(xi);
    }
  }
  fCursors[cursor] = c;
  return c;
}

void TX11Backend::ApplyCursor(HCURSOR cursor, bool visible) {
  int eventBase = 0, errorBase = 0;
  // The two flags are opposites, so equality means the wanted state differs from the current one:
  // visible true with fCursorHidden true calls for a show. Calling only on a change keeps hides
  // and shows paired, as XFixes counts hides per client.
  if (visible == fCursorHidden && XFixesQueryExtension(Dpy, &eventBase, &errorBase)) {
    if (visible) XFixesShowCursor(Dpy, Root);
    else XFixesHideCursor(Dpy, Root);
    fCursorHidden = !visible;
  }
  const Cursor c = XCursorFor(cursor);
  for (auto& [wnd, w] : fWindows) XDefineCursor(Dpy, w->Xid, c);
}

void TX11Backend::ApplyWarp(TPoint p) {
  // Motion the pointer made before the server moved it is stale once it arrives.
  WarpSerial = NextRequest(Dpy);
  XWarpPointer(Dpy, None, Root, 0, 0, 0, 0, p.X, p.Y);
}

// Grabs the pointer for the top-level window of wnd, or releases it when wnd is 0 or no shown
// window can carry the grab. The server refuses a grab on a window that is not viewable, hence the
// checks. Owner events are on, so the program's own windows still get their events directly.
void TX11Backend::ApplyCapture(HWND wnd) {
  TXWindow* w = wnd ? FindByHwnd(GetAncestor(wnd, GA_ROOT)) : nullptr;
  // A capture held by a window that is not shown (a file drag's) still follows the pointer
  // over other programs: the grab goes through a shown window of the program.
  if (wnd && (!w || !w->Viewable)) {
    w = nullptr;
    for (auto& [h, x] : fWindows)
      if (x->Viewable && !x->InputEmpty) {
        w = x.get();
        break;
      }
  }
  if (w && w->Viewable)
    XGrabPointer(Dpy, w->Xid, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                     LeaveWindowMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  else
    XUngrabPointer(Dpy, CurrentTime);
}

// ---- the event loop ----------------------------------------------------------------------------

void TX11Backend::DrainEvents() {
  // XPending also flushes queued requests when no event is waiting. fDead is tested first so that
  // a lost connection is not touched again.
  while (!fDead && XPending(Dpy) > 0) {
    XEvent e;
    XNextEvent(Dpy, &e);
    HandleEvent(e);
  }
}

// Waits for one event while the rest of the program's event handling goes on: whatever does not
// match goes to HandleEvent in its order. The match sees events before HandleEvent's filters do,
// and handlers may run inside this call, so callers must expect backend state to change meanwhile.
bool TX11Backend::WaitForEvent(const std::function<bool(const XEvent&)>& match, XEvent& out, int32_t timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  pollfd fd{ConnectionNumber(Dpy), POLLIN, 0};
  while (!fDead) {
    // The queue must be emptied before poll, since Xlib may already have read events from the
    // socket, and poll would then sleep although they are waiting.
    while (XPending(Dpy) > 0) {
      XEvent e;
      XNextEvent(Dpy, &e);
      if (match(e)) {
        out = e;
        return true;
      }
      HandleEvent(e);
      if (fDead) return false;
    }
    // The remaining time is worked out afresh each round from a fixed end, so unrelated events or
    // an early return from poll do not lengthen the wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    poll(&fd, 1, int(left.count()));
  }
  return false;
}

namespace {

// Device input another client made up with XSendEvent: never taken for the user's.
bool IsForgedInput(const XEvent& e) {
  switch (e.type) {
    case KeyPress:
    case KeyRelease:
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify:
    case EnterNotify:
    case LeaveNotify:
    case FocusIn:
    case FocusOut: return e.xany.send_event != False;
    // Other types may rightly carry the send_event mark: client messages are sent this way, and
    // window managers send ConfigureNotify themselves.
    default: return false;
  }
}

}  // namespace

void TX11Backend::PointerButton(uint32_t button, bool down, TPoint root, Time time, uintptr_t extra) {
  LastTime = time;
  // The move goes first so that the button or wheel acts at the event's own point, even if no
  // motion event reported it.
  DeviceMouseMove(root, extra);
  switch (button) {
    case 1: DeviceMouseButton(0, down, extra); break;
    // X numbers the middle button 2 and the right one 3, while the device calls take 1 for right
    // and 2 for middle, so the two swap here.
    case 2: DeviceMouseButton(2, down, extra); break;
    case 3: DeviceMouseButton(1, down, extra); break;
    case 4:
    case 5:
      // X reports a wheel notch as a press and release pair; counting only the press gives one
      // step of 120 per notch. Buttons 4 and 5 turn vertically, 6 and 7 horizontally.
      if (down) DeviceMouseWheel(button == 4 ? 120 : -120, false);
      break;
    case 6:
    case 7:
      if (down) DeviceMouseWheel(button == 7 ? 120 : -120, true);
      break;
    case 8: DeviceMouseButton(3, down, extra); break;
    case 9: DeviceMouseButton(4, down, extra); break;
    default: break;
  }
}

void TX11Backend::WatchPointers() {
  int event = 0, error = 0, major = 2, minor = 0;
  if (!XQueryExtension(Dpy, "XInputExtension", &XiOpcode, &event, &error) ||
      XIQueryVersion(Dpy, &major, &minor) != Success) {
    // A negative opcode is what FindPens and HandleXInput test for, so both do nothing without
    // XInput2.
    XiOpcode = -1;
    return;
  }
  // Devices plugged in, taken out, enabled or disabled while the program runs.
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_HierarchyChanged);
  // The server accepts hierarchy events only when they are selected for all devices.
  XIEventMask mask{XIAllDevices, int(sizeof bits), bits};
  XISelectEvents(Dpy, Root, &mask, 1);
  FindPens();
}

// Rebuilds PenDevices from the server's current device list, at start and after hierarchy changes.
// The first time a pen turns up it also switches the existing windows to XInput2.
void TX11Backend::FindPens() {
  if (XiOpcode < 0) return;
  int count = 0;
  XIDeviceInfo* devices = XIQueryDevice(Dpy, XIAllDevices, &count);
  std::vector<TPointerDevice> pointers;
  for (int i = 0; i < count; ++i) {
    const XIDeviceInfo& d = devices[i];
    if (d.use != XISlavePointer && d.use != XIFloatingSlave) continue;
    TPointerDevice p;
    p.Id = d.deviceid;
    p.SlavePointer = d.use == XISlavePointer;
    p.Enabled = d.enabled;
    for (int k = 0; k < d.num_classes; ++k) {
      if (d.classes[k]->type != XIValuatorClass) continue;
      const Atom label = reinterpret_cast<const XIValuatorClassInfo*>(d.classes[k])->label;
      char* name = label ? XGetAtomName(Dpy, label) : nullptr;
      // An unnamed valuator still adds an empty label, so Labels keeps one entry per valuator.
      p.Labels.emplace_back(name ? name : "");
      if (name) XFree(name);
    }
    pointers.push_back(std::move(p));
  }
  if (devices) XIFreeDeviceInfo(devices);
  PenDevices = PenDevicesOf(pointers);
  if (PenDevices.empty()) PenBarrel = false;  // a pen taken out with its barrel held
  // Without a pen the windows keep the core events; the first pen moves every window to
  // XInput2, which then stays (it reads a mouse as well once the pen is gone).
  if (PenInput || PenDevices.empty()) return;
  // Set before the loop, because SelectPenInput returns at once while it is false.
  PenInput = true;
  for (auto& [wnd, w] : fWindows)
    if (w->Xid) SelectPenInput(w->Xid);
}

void TX11Backend::SelectPenInput(Window xid) {
  if (!PenInput) return;
  // Selected for the master pointer, these replace the window's core presses and moves; each
  // event names the slave device it came from.
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_ButtonPress);
  XISetMask(bits, XI_ButtonRelease);
  XISetMask(bits, XI_Motion);
  XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
  XISelectEvents(Dpy, xid, &mask, 1);
}

void TX11Backend::HandleXInput(XEvent& e) {
  XGenericEventCookie& c = e.xcookie;
  // The order matters: event data is fetched only once the event is known to be a genuine one of
  // this extension, and after a successful XGetEventData every path below must free it.
  if (XiOpcode < 0 || c.extension != XiOpcode || c.send_event || !XGetEventData(Dpy, &c)) return;
  if (c.evtype == XI_HierarchyChanged) {
    const int flags = static_cast<const XIHierarchyEvent*>(c.data)->flags;
    XFreeEventData(Dpy, &c);
    if (HierarchyChangeMayMovePens(flags)) FindPens();
    return;
  }
  if (!PenInput) {
    XFreeEventData(Dpy, &c);
    return;
  }
  const auto* d = static_cast<const XIDeviceEvent*>(c.data);
  // The event arrives from the master pointer; sourceid names the physical device behind it, which
  // is what PenDevices lists.
  const bool pen = std::find(PenDevices.begin(), PenDevices.end(), d->sourceid) != PenDevices.end();
  // XInput2 gives fractional positions, rounded here to the nearest pixel: 10.6 becomes 11.
  const TPoint root{int32_t(std::lround(d->root_x)), int32_t(std::lround(d->root_y))};
  const uintptr_t extra = pen ? PenExtraInfo(PenBarrel) : 0;
  switch (c.evtype) {
    case XI_Motion:
      if (d->serial < WarpSerial) break;
      LastTime = d->time;
      DeviceMouseMove(root, extra);
      break;
    case XI_ButtonPress:
    case XI_ButtonRelease: {
      const bool down = c.evtype == XI_ButtonPress;
      const uint32_t button = uint32_t(d->detail);
      // A pen's barrel buttons mark the tip's presses made while held (secondary presses).
      if (pen && PenButtonOf(button) == TPenButton::Barrel) PenBarrel = down;
      else PointerButton(button, down, root, d->time, extra);
      break;
    }
    default: break;
  }
  XFreeEventData(Dpy, &c);
}

void TX11Backend::HandleEvent(XEvent& e) {
  if (IsForgedInput(e)) return;
  // The input method must see events before the switch does, or keys that belong to a composition
  // would also arrive as plain keys.
  if (XFilterEvent(&e, None)) return;  // the input method took it
  TXWindow* w = FindByXid(e.xany.window);
  switch (e.type) {
    case Expose:
      if (!w) return;
      w->Exposed.UnionRect({e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width, e.xexpose.y + e.xexpose.height});
      // The server splits one exposure into several rectangles, count telling how many follow.
      // They gather in Exposed and are presented together at 0.
      if (e.xexpose.count == 0) {
        Present(*w, w->Exposed.Bounds());
        w->Exposed.Clear();
      }
      return;
    case ConfigureNotify: {
      // Only a window manager moves managed windows; the program's own moves come back equal.
      if (!w || !WmPresent || w->OverrideRedirect) return;
      int x = 0, y = 0;
      Window child;
      // Under a window manager's frame the event's x and y can be relative to that frame, so the
      // place on the screen is asked of the server.
      XTranslateCoordinates(Dpy, w->Xid, Root, 0, 0, &x, &y, &child);
      const TRect r{x, y, x + e.xconfigure.width, y + e.xconfigure.height};
      if (r == w->Rect) return;
      // Recorded before the GUI thread is told, so a repeated event with the same rectangle ends
      // at the comparison above.
      w->Rect = r;
      const HWND wnd = w->Wnd;
      RunOnGUIThread([wnd, r] {
        // The window may be gone by the time the queued call runs, so its handle is checked again
        // there.
        if (IsWindow(wnd)) SetWindowPos(wnd, 0, r.Left, r.Top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
      });
      return;
    }
    case MapNotify:
      if (!w) return;
      w->Viewable = true;
      // X refuses focus to a window that is not viewable, so a focus wanted earlier can be applied
      // only now.
      ApplyFocus();
      return;
    case UnmapNotify:
      if (w) w->Viewable = false;
      return;
    case MotionNotify: {
      if (e.xmotion.serial < WarpSerial) return;
      // Consecutive moves go as one.
      while (XEventsQueued(Dpy, QueuedAfterReading) > 0) {
        XEvent next;
        XPeekEvent(Dpy, &next);
        // Stopping at the first event of another type keeps a press in its place among the moves
        // around it.
        if (next.type != MotionNotify) break;
        XNextEvent(Dpy, &e);
      }
      LastTime = e.xmotion.time;
      DeviceMouseMove({e.xmotion.x_root, e.xmotion.y_root}, 0);
      return;
    }
    case EnterNotify:
    case LeaveNotify: {
      const XCrossingEvent& c = e.xcrossing;
      // A grab's start makes crossings without a move; going into a window of its own
      // (an inferior) the pointer stays in the window.
      if (!w || c.mode == NotifyGrab || c.detail == NotifyInferior || c.serial < WarpSerial) return;
      LastTime = c.time;
      if (e.type == EnterNotify) DeviceMouseMove({c.x_root, c.y_root}, 0);
      else DeviceMouseAway({c.x_root, c.y_root});  // to another program or the desktop
      return;
    }
    case ButtonPress:
    case ButtonRelease:
      PointerButton(e.xbutton.button, e.type == ButtonPress, {e.xbutton.x_root, e.xbutton.y_root}, e.xbutton.time, 0);
      return;
    case GenericEvent: HandleXInput(e); return;
    case KeyPress:
    case KeyRelease: {
      LastTime = e.xkey.time;
      // Index 0 is the key without modifiers, so Shift does not change which virtual key is
      // reported. Keys that stand for an application command act on the press, and their release
      // is swallowed.
      if (const uint32_t command = KeysymToAppCommand(uint32_t(XLookupKeysym(&e.xkey, 0)))) {
        if (e.type == KeyPress) DeviceAppCommand(command);
        return;
      }
      const TKeyMapping key = KeysymToVirtualKey(uint32_t(XLookupKeysym(&e.xkey, 0)));
      const uint32_t scan = ScanCodeOfKeycode(e.xkey.keycode);
      if (e.type == KeyRelease) {
        if (key.VirtualKey) DeviceKey(key.VirtualKey, scan, false, key.Extended, 0);
        return;
      }
      char buf[256];
      KeySym sym = 0;
      int n = 0;
      if (XIC ic = IcFor(e.xkey.window)) {
        Status status = 0;
        n = Xutf8LookupString(ic, &e.xkey, buf, sizeof buf, &sym, &status);
        // With the other statuses there is no text in buf; on an overflow n is the size needed,
        // which would read past the buffer if kept.
        if (status != XLookupChars && status != XLookupBoth) n = 0;
      } else {
        char latin[64];
        const int m = XLookupString(&e.xkey, latin, sizeof latin, &sym, nullptr);
        // XLookupString gives Latin-1, widened here to UTF-8: 0xE9 becomes 0xC3 0xA9. The limit
        // leaves room for the two bytes a character may take.
        for (int i = 0; i < m && n < int(sizeof buf) - 2; ++i) {
          const uint8_t c = uint8_t(latin[i]);
          if (c < 0x80) buf[n++] = char(c);
          else buf[n++] = char(0xC0 | (c >> 6)), buf[n++] = char(0x80 | (c & 0x3F));
        }
      }
      std::vector<uint32_t> chars = CodePoints(buf, std::max(0, n));
      if (!chars.empty() && chars[0] == 0x7F) chars.clear();  // Delete makes no character
      if (key.VirtualKey) {
        // The first character travels with the key itself. What is left, such as the rest of a
        // text committed by an input method, follows as packet keys; without a virtual key all
        // characters go that way.
        DeviceKey(key.VirtualKey, scan, true, key.Extended, chars.empty() ? 0 : chars[0]);
        if (!chars.empty()) chars.erase(chars.begin());
      }
      for (uint32_t c : chars) {
        DeviceKey(kPacketKey, 0, true, false, c);
        DeviceKey(kPacketKey, 0, false, false, 0);
      }
      return;
    }
    case FocusIn:
      // Focus events caused by a keyboard grab starting or ending have another mode and do not
      // change the active window.
      if (!w || !WmPresent || e.xfocus.mode != NotifyNormal) return;
      {
        const HWND wnd = w->Wnd;
        RunOnGUIThread([wnd] {
          if (IsWindow(wnd) && GetActiveWindow() != wnd) SetActiveWindow(wnd);
        });
      }
      return;
    case ClientMessage:
      // The data.l fields read below are meaningful only in 32-bit format.
      if (e.xclient.format != 32) return;
      if (e.xclient.message_type == A.WmProtocols) {
        const Atom protocol = Atom(e.xclient.data.l[0]);
        if (protocol == A.WmDeleteWindow && w) {
          PostMessage(w->Wnd, WM_CLOSE, 0, 0);
        } else if (protocol == A.NetWmPing && w) {
          // The ping is answered by sending the same message back to the root window, which shows
          // the window manager that the program still responds.
          e.xclient.window = Root;
          XSendEvent(Dpy, Root, False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
        }
        return;
      }
      if (e.xclient.message_type == A.XdndEnter || e.xclient.message_type == A.XdndPosition ||
          e.xclient.message_type == A.XdndLeave || e.xclient.message_type == A.XdndDrop)
        HandleDnd(e.xclient);
      else if ((e.xclient.message_type == A.XdndStatus || e.xclient.message_type == A.XdndFinished) &&
               e.xclient.window == SelWindow)
        HandleDndOut(e.xclient);
      return;  // any other client message changes nothing
    case SelectionRequest: HandleSelectionRequest(e.xselectionrequest); return;
    case SelectionClear:
      // Losing any other selection, such as the one used for drags, leaves the clipboard's
      // ownership as it was.
      if (e.xselectionclear.window == SelWindow && e.xselectionclear.selection == A.Clipboard) Owning = false;
      return;
    case PropertyNotify:
      LastTime = e.xproperty.time;
      if (e.xproperty.window == Root) {
        if (e.xproperty.atom == A.NetWorkarea || e.xproperty.atom == A.NetCurrentDesktop) ReadScreen();
        return;
      }
      // Property changes on other windows may be a requestor deleting a chunk, which asks for the
      // next part of an incremental transfer.
      HandleIncrProperty(e.xproperty);
      return;
    // Xlib caches the keyboard layout; without the refresh, later keysym lookups would use the old
    // one.
    case MappingNotify: XRefreshKeyboardMapping(&e.xmapping); return;
    default: break;
  }
  // Extension events get their numbers at run time, so they cannot be case labels. The type starts
  // at -1, which no event has.
  if (e.type == ShmCompletionType) {
    const auto& done = reinterpret_cast<const XShmCompletionEvent&>(e);
    if (TXWindow* target = FindByXid(done.drawable)) target->Image.Completed();
    return;
  }
  if (RandrEventBase >= 0 && e.type == RandrEventBase + RRScreenChangeNotify) {
    // Xlib's own record of the screen size has to be updated before ReadScreen runs, or it could
    // still report the old size.
    XRRUpdateConfiguration(&e);
    ReadScreen();
  }
}

}  // namespace kw::x11
