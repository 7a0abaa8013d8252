/*
 * Shows the window layer on an X display through one thread that handles the connection's events
 * and requests. Reports from the window layer are merged into fPending under fLock, and an eventfd
 * wakes the thread, which takes the whole record, applies it and then drains X events. RunAndWait
 * carries work that needs an answer to that thread, and RunOnGUIThread carries work back through a
 * message to fRunner. Installation creates the backend, starts it and only then publishes it;
 * removal detaches it first, then joins the thread and frees the X resources.
 */
#include "platform/X11Backend.h"

// The window layer's headers come before Xlib's, whose macros (KeyPress, None) clash.
#include "platform/WinHeadless.h"
#include "platform/WinMessages.h"
#include "platform/WinScreen.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <future>

#include "platform/ThreadPriority.h"
#include "platform/X11Internal.h"

namespace kw {

namespace x11 {

namespace {

std::atomic<TX11Backend*> gBackend{nullptr};

constexpr uint32_t kRunnerMessage = WM_USER + 1;

// The connection broke (the server went away): the backend stops using it.
void ConnectionLost(Display*, void* data) {
  // data is the address of fDead, registered in Start. Setting it ends the loop in Run, releases
  // callers waiting in RunAndWait and makes the destructor skip the server's resources.
  if (auto* b = static_cast<std::atomic<bool>*>(data)) b->store(true);
}

// Xlib's default handler ends the process on a broken connection; returning from this one lets the
// per-display exit handler, ConnectionLost, run.
int IgnoreIOError(Display*) { return 0; }

}  // namespace

// Null until Start has succeeded, and null again as soon as Uninstall begins.
TX11Backend* Backend() { return gBackend.load(); }

// Runs before the display's thread exists, so it may use the connection directly; once Start has
// run, such work belongs on that thread.
TX11Backend::TX11Backend(Display* dpy) : Dpy(dpy) {
  Screen = DefaultScreen(dpy);
  Root = RootWindow(dpy, Screen);
  struct {
    Atom* Target;
    const char* Name;
  } names[] = {
      {&A.WmProtocols, "WM_PROTOCOLS"},
      {&A.WmDeleteWindow, "WM_DELETE_WINDOW"},
      {&A.WmTakeFocus, "WM_TAKE_FOCUS"},
      {&A.NetWmPing, "_NET_WM_PING"},
      {&A.NetWmName, "_NET_WM_NAME"},
      {&A.Utf8String, "UTF8_STRING"},
      {&A.NetWmPid, "_NET_WM_PID"},
      {&A.NetWmState, "_NET_WM_STATE"},
      {&A.NetWmStateAbove, "_NET_WM_STATE_ABOVE"},
      {&A.NetWmStateMaxVert, "_NET_WM_STATE_MAXIMIZED_VERT"},
      {&A.NetWmStateMaxHorz, "_NET_WM_STATE_MAXIMIZED_HORZ"},
      {&A.NetWmStateHidden, "_NET_WM_STATE_HIDDEN"},
      {&A.NetWmWindowType, "_NET_WM_WINDOW_TYPE"},
      {&A.NetWmTypeNormal, "_NET_WM_WINDOW_TYPE_NORMAL"},
      {&A.NetWmTypeDialog, "_NET_WM_WINDOW_TYPE_DIALOG"},
      {&A.NetWmTypePopupMenu, "_NET_WM_WINDOW_TYPE_POPUP_MENU"},
      {&A.NetWmIcon, "_NET_WM_ICON"},
      {&A.NetWmWindowOpacity, "_NET_WM_WINDOW_OPACITY"},
      {&A.NetActiveWindow, "_NET_ACTIVE_WINDOW"},
      {&A.NetWorkarea, "_NET_WORKAREA"},
      {&A.NetCurrentDesktop, "_NET_CURRENT_DESKTOP"},
      {&A.NetSupportingWmCheck, "_NET_SUPPORTING_WM_CHECK"},
      {&A.MotifWmHints, "_MOTIF_WM_HINTS"},
      {&A.Clipboard, "CLIPBOARD"},
      {&A.Targets, "TARGETS"},
      {&A.Timestamp, "TIMESTAMP"},
      {&A.Text, "TEXT"},
      {&A.String, "STRING"},
      {&A.TextPlain, "text/plain;charset=utf-8"},
      {&A.UriList, "text/uri-list"},
      {&A.AudioMidi, "audio/midi"},
      {&A.AudioWav, "audio/wav"},
      {&A.Incr, "INCR"},
      {&A.Transfer, "KW_SELECTION"},
      {&A.Stamp, "KW_TIMESTAMP"},
      {&A.XdndAware, "XdndAware"},
      {&A.XdndEnter, "XdndEnter"},
      {&A.XdndPosition, "XdndPosition"},
      {&A.XdndStatus, "XdndStatus"},
      {&A.XdndLeave, "XdndLeave"},
      {&A.XdndDrop, "XdndDrop"},
      {&A.XdndFinished, "XdndFinished"},
      {&A.XdndSelection, "XdndSelection"},
      {&A.XdndTypeList, "XdndTypeList"},
      {&A.XdndActionCopy, "XdndActionCopy"},
      {&A.XdndActionMove, "XdndActionMove"},
      {&A.XdndActionLink, "XdndActionLink"},
  };
  // False asks the server to create an atom that nobody has named yet, so a target missing on this
  // display still gets a valid atom.
  for (auto& n : names) *n.Target = XInternAtom(dpy, n.Name, False);
  // The selection name carries the screen number: screen 0 gives _NET_WM_CM_S0.
  A.CmSelection = XInternAtom(dpy, ("_NET_WM_CM_S" + std::to_string(Screen)).c_str(), False);

  // A window manager names its check window on the root; a compositor owns the CM selection.
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* prop = nullptr;
  // A missing property also answers Success, but with no items, hence the extra tests. Xlib
  // returns 32-bit items as longs, which is why the data can be read as a Window.
  if (XGetWindowProperty(dpy, Root, A.NetSupportingWmCheck, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                         &prop) == Success &&
      prop && count == 1)
    WmPresent = *reinterpret_cast<Window*>(prop) != 0;
  if (prop) XFree(prop);
  Compositor = XGetSelectionOwner(dpy, A.CmSelection) != None;
  XVisualInfo vi;
  // A window whose visual differs from its parent's cannot copy the parent's colormap, so the
  // 32-bit visual gets one of its own.
  if (XMatchVisualInfo(dpy, Screen, 32, TrueColor, &vi)) {
    ArgbVisual = vi.visual;
    ArgbColormap = XCreateColormap(dpy, Root, ArgbVisual, AllocNone);
  }
  ShmCompletionType = TX11Image::CompletionEvent(dpy);
  int randrError = 0;
  if (XRRQueryExtension(dpy, &RandrEventBase, &randrError)) XRRSelectInput(dpy, Root, RRScreenChangeNotifyMask);
  else RandrEventBase = -1;
  XSelectInput(dpy, Root, PropertyChangeMask);
  WatchPointers();
  XSetWindowAttributes attrs{};
  attrs.event_mask = PropertyChangeMask;
  // A tiny off-screen window that owns the selections and signs the drag messages. ForeignHolder
  // compares the clipboard's owner with it to tell this program from others.
  SelWindow = XCreateWindow(dpy, Root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, CWEventMask,
                            &attrs);
  Bool detectable = False;
  XkbSetDetectableAutoRepeat(dpy, True, &detectable);  // a held key repeats its press only
  // Must precede XOpenIM, which picks the input method by these modifiers.
  XSetLocaleModifiers("");
  Im = XOpenIM(dpy, nullptr, nullptr, nullptr);
}

// The thread is joined first, so nothing else uses the connection during the teardown. Input
// contexts go before the input method they belong to. On a dead connection only the client side is
// closed.
TX11Backend::~TX11Backend() {
  Stop();
  if (!fDead) {
    for (auto& [wnd, w] : fWindows) {
      w->Image.Destroy();
      if (w->Gc) XFreeGC(Dpy, w->Gc);
      XDestroyWindow(Dpy, w->Xid);
    }
    for (auto& [xid, ic] : Ics) XDestroyIC(ic);
    if (Im) XCloseIM(Im);
    for (auto& [h, c] : fCursors) XFreeCursor(Dpy, c);
    if (SelWindow) XDestroyWindow(Dpy, SelWindow);
    if (ArgbColormap) XFreeColormap(Dpy, ArgbColormap);
  }
  XCloseDisplay(Dpy);
  if (fWakeFd >= 0) close(fWakeFd);
}

// The order matters: the wake descriptor and error handlers must exist before the thread polls,
// and fRunner is created here so that its procedure runs on the calling thread. ReadScreen is
// waited for, so the screen has been read when Start returns.
bool TX11Backend::Start() {
  // Non-blocking, because Run reads it until a read fails; a blocking descriptor would hang the
  // thread there.
  fWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fWakeFd < 0) return false;
  XSetIOErrorHandler(&IgnoreIOError);
  XSetIOErrorExitHandler(Dpy, &ConnectionLost, &fDead);
  fRunner = CreateWindowHandle([this](const TMsg& m) -> intptr_t {
    if (m.Message != kRunnerMessage) return 0;
    std::deque<std::function<void()>> work;
    {
      std::lock_guard<std::mutex> g(fGuiLock);
      // Swapping the queue out lets the functions run without fGuiLock, so one of them may queue
      // another. One message can serve several functions; the messages left over find an empty
      // queue.
      work.swap(fGuiQueue);
    }
    for (auto& fn : work) fn();
    return 0;
  });
  // The display's thread starts before the program blocks its termination signals for the
  // thread that waits for them: it must never take one (the default action ends the program).
  fThread = std::thread([this] {
    BlockProcessSignals();
    Run();
  });
  RunAndWait([this] { ReadScreen(); });
  return true;
}

// May be called twice: after the join the thread is no longer joinable, so the destructor's call
// returns at once.
void TX11Backend::Stop() {
  if (!fThread.joinable()) return;
  fStop = true;
  Wake();
  fThread.join();
  // Destroyed only after the join, since the thread may post to this window until it ends.
  if (fRunner) DestroyWindowHandle(fRunner);
  fRunner = 0;
}

void TX11Backend::Wake() {
  const uint64_t one = 1;
  // The eventfd adds up its writes, so several wakes before a read become one. A write refused
  // because the counter is full loses nothing, as the descriptor is readable already.
  if (fWakeFd >= 0) (void)!write(fWakeFd, &one, sizeof one);
}

// ---- what the window layer reports -------------------------------------------------------------

void TX11Backend::WindowChanged(HWND wnd, const TRect& dirty) {
  {
    std::lock_guard<std::mutex> g(fLock);
    // The entry is made even for an empty rectangle, so SyncWindow still runs when there is
    // nothing to repaint.
    TRegion& r = fPending.Dirty[wnd];
    if (dirty.Width() > 0 && dirty.Height() > 0) r.UnionRect(dirty);
    // The last report wins: a handle is pending either as changed or as destroyed, not both.
    // WindowDestroyed does the reverse.
    fPending.Destroyed.erase(wnd);
  }
  Wake();
}

void TX11Backend::WindowDestroyed(HWND wnd) {
  {
    std::lock_guard<std::mutex> g(fLock);
    fPending.Dirty.erase(wnd);
    fPending.Destroyed.insert(wnd);
  }
  Wake();
}

void TX11Backend::CursorWarped(TPoint screen) {
  {
    std::lock_guard<std::mutex> g(fLock);
    // Only the latest position is kept: warps to 10,10 and 50,20 before the thread wakes move the
    // pointer once, to 50,20.
    fPending.Warp = screen;
  }
  Wake();
}

void TX11Backend::CursorShapeChanged(HCURSOR cursor, bool visible) {
  {
    std::lock_guard<std::mutex> g(fLock);
    fPending.CursorChanged = true;
    fPending.Cursor = cursor;
    fPending.CursorVisible = visible;
  }
  Wake();
}

void TX11Backend::CaptureChanged(HWND wnd) {
  {
    std::lock_guard<std::mutex> g(fLock);
    // The record tells "not reported" from a reported handle of 0, so 0 still reaches
    // ApplyCapture.
    fPending.Capture = wnd;
  }
  Wake();
}

void TX11Backend::ActiveChanged(HWND wnd) {
  {
    std::lock_guard<std::mutex> g(fLock);
    fPending.Active = wnd;
  }
  Wake();
}

void TX11Backend::Flush() {
  // Run applies pending window changes before requests, so changes reported earlier are part of
  // what XSync waits for. The events they caused are then queued and handled before Flush returns.
  RunAndWait([this] {
    XSync(Dpy, False);
    DrainEvents();
  });
}

// ---- the thread --------------------------------------------------------------------------------

void TX11Backend::Post(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> g(fLock);
    fPending.Requests.push_back(std::move(fn));
  }
  Wake();
}

bool TX11Backend::RunAndWait(const std::function<void()>& fn) {
  // Waiting here would block the very thread that has to run the function, so it is called
  // directly.
  if (std::this_thread::get_id() == fThread.get_id()) {
    fn();
    return true;
  }
  if (fDead || fStop || !fThread.joinable()) return false;
  // Shared with the queued request, so the promise still exists if the caller gives up before it
  // is set.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> f = done->get_future();
  Post([fn, done] {
    fn();
    done->set_value();
  });
  // The thread ends (a lost connection) without running it: do not wait for ever.
  while (f.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
    if (fDead || fStop) return false;
  return true;
}

void TX11Backend::RunOnGUIThread(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> g(fGuiLock);
    fGuiQueue.push_back(std::move(fn));
  }
  // Posted after the function is queued, so the handler finds it.
  PostMessage(fRunner, kRunnerMessage, 0, 0);
}

void TX11Backend::TakePending(TPending& out) {
  std::lock_guard<std::mutex> g(fLock);
  out = std::move(fPending);
  // The reset is needed: a moved-from optional still holds a value and flags are merely copied, so
  // an old warp would otherwise be applied again on each pass.
  fPending = TPending{};
}

// Destroyed windows go first, then the changed ones are synchronised, and the stacking is settled
// once for both. Cursor, capture and focus follow, and requests come last so that they see the
// applied state.
void TX11Backend::ApplyPending(TPending& p) {
  for (HWND wnd : p.Destroyed) DestroyXWindow(wnd);
  for (auto& [wnd, dirty] : p.Dirty) SyncWindow(wnd, dirty);
  if (!p.Dirty.empty() || !p.Destroyed.empty()) Restack();
  if (p.CursorChanged) ApplyCursor(p.Cursor, p.CursorVisible);
  if (p.Warp) ApplyWarp(*p.Warp);
  if (p.Capture) ApplyCapture(*p.Capture);
  if (p.Active) fFocusWanted = *p.Active;
  // fFocusWanted outlives the record, so a window change can retry the focus without a new
  // activation report.
  if (p.Active || !p.Dirty.empty()) ApplyFocus();
  for (auto& fn : p.Requests) fn();
}

void TX11Backend::Run() {
  pollfd fds[2] = {{ConnectionNumber(Dpy), POLLIN, 0}, {fWakeFd, POLLIN, 0}};
  while (!fStop && !fDead) {
    TPending p;
    TakePending(p);
    ApplyPending(p);
    if (fDead) break;
    DrainEvents();
    if (fDead) break;
    // Xlib buffers requests; without the flush they could stay unsent while poll sleeps.
    XFlush(Dpy);
    // Events already read into Xlib's queue no longer make the socket readable, so sleeping now
    // would leave them waiting.
    if (XEventsQueued(Dpy, QueuedAlready) > 0) continue;
    // There is no timeout: other threads, Stop included, can end this sleep only through the wake
    // descriptor. A wake that arrives after TakePending leaves it readable, so poll returns at
    // once.
    poll(fds, 2, -1);
    uint64_t value;
    while (read(fWakeFd, &value, sizeof value) > 0) {
    }
  }
  // Whatever waits for this thread is let go.
  TPending rest;
  TakePending(rest);
  // Running the remaining requests fulfils their promises; the other pending changes are dropped.
  for (auto& fn : rest.Requests) fn();
}

// ---- the clipboard bridge ----------------------------------------------------------------------

void TX11Backend::Claimed() { RunAndWait([this] { ClaimSelection(); }); }

// Empty when this program holds the clipboard, None when nobody does, else the holder's window.
// Refreshes Owning on the way.
std::optional<Window> TX11Backend::ForeignHolder() {
  const Window owner = XGetSelectionOwner(Dpy, A.Clipboard);
  Owning = owner == SelWindow;
  if (Owning) return std::nullopt;
  return owner;
}

// The answer says whether the clipboard is out of this program's hands, which is also true when
// nobody owns it or the format cannot be read; data alone tells whether anything arrived.
bool TX11Backend::ReadForeign(TClipboardFormat format, std::optional<std::vector<uint8_t>>& data) {
  bool foreign = false;
  std::optional<std::vector<uint8_t>> result;
  RunAndWait([&] {
    const std::optional<Window> owner = ForeignHolder();
    foreign = owner.has_value();
    // Formats of this program's own live only in this process while it holds the clipboard.
    const bool midi = format == MidiClipboardFormat(), wave = format == CF_WAVE;
    if (!owner || *owner == None ||
        (format != CF_TEXT && format != CF_HDROP && format != CF_UNICODETEXT && !midi && !wave))
      return;
    Atom type = None;
    if (midi || wave) {
      result = ConvertSelection(A.Clipboard, midi ? A.AudioMidi : A.AudioWav, CurrentTime, &type);
      if (result && result->empty()) result.reset();
      return;
    }
    if (format == CF_HDROP) {
      result = ConvertSelection(A.Clipboard, A.UriList, CurrentTime, &type);
      if (result) {
        const std::vector<std::string> files = ParseUriListBlock(*result);
        // A list that names no files counts as no data, not as an empty file list.
        result = files.empty() ? std::nullopt : std::optional(PackFileList(files));
      }
      return;
    }
    // Tried in order until one converts: the two UTF-8 targets first, STRING last because it is
    // Latin-1 and can hold fewer characters.
    for (Atom target : {A.Utf8String, A.TextPlain, A.String}) {
      result = ConvertSelection(A.Clipboard, target, CurrentTime, &type);
      if (!result) continue;
      *result = target == A.String ? Latin1ToUtf8(*result) : CleanUtf8(*result);
      break;
    }
  });
  data = std::move(result);
  return foreign;
}

bool TX11Backend::HasForeign(TClipboardFormat format, bool& has) {
  bool foreign = false;
  has = false;
  RunAndWait([&] {
    const std::optional<Window> owner = ForeignHolder();
    foreign = owner.has_value();
    if (!owner || *owner == None) return;
    std::vector<Atom> offered;  // what ReadForeign would take for the format
    if (format == CF_HDROP) offered = {A.UriList};
    else if (format == CF_TEXT || format == CF_UNICODETEXT) offered = {A.Utf8String, A.TextPlain, A.String};
    else if (format == MidiClipboardFormat()) offered = {A.AudioMidi};
    else if (format == CF_WAVE) offered = {A.AudioWav};
    else return;
    // The holder's list of targets, not the data: the answer costs one small transfer.
    Atom type = None;
    const auto targets = ConvertSelection(A.Clipboard, A.Targets, CurrentTime, &type);
    // The list is accepted whether its type is ATOM or TARGETS.
    if (!targets || (type != XA_ATOM && type != A.Targets)) return;
    // Atoms are read as longs, Xlib's form for 32-bit items: with 8-byte longs, 24 bytes give
    // three atoms at offsets 0, 8 and 16. A partial item at the end is ignored, and memcpy avoids
    // relying on the buffer's alignment.
    for (size_t i = 0; i + sizeof(long) <= targets->size(); i += sizeof(long)) {
      long v = 0;
      std::memcpy(&v, targets->data() + i, sizeof v);
      if (std::find(offered.begin(), offered.end(), Atom(v)) != offered.end()) {
        has = true;
        return;
      }
    }
  });
  return foreign;
}

}  // namespace x11

// ---- installing --------------------------------------------------------------------------------

bool x11::Install(const std::string& display) {
  // A second call succeeds without looking at the display name; changing displays takes an
  // Uninstall first.
  if (gBackend.load()) return true;
  InstallErrorTrap();
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return false;
  Visual* visual = DefaultVisual(dpy, DefaultScreen(dpy));
  const int depth = DefaultDepth(dpy, DefaultScreen(dpy));
  // Pixels go to the server as they are: blue in the low byte, 32 bits each.
  if ((depth != 24 && depth != 32) || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 ||
      visual->blue_mask != 0xFF || ImageByteOrder(dpy) != LSBFirst) {
    // A palette display is told to the program, which warns that it will look wrong.
    if (visual->c_class == PseudoColor || visual->c_class == StaticColor || visual->c_class == GrayScale) {
      TScreenConfig config = GetScreenConfig();
      config.Palettized = true;
      SetScreenConfig(config);
    }
    XCloseDisplay(dpy);
    return false;
  }
  // From here the backend owns the connection: its destructor closes it, so the failure path below
  // only deletes the backend.
  auto* b = new TX11Backend(dpy);
  if (!b->Start()) {
    delete b;
    return false;
  }
  gBackend.store(b);
  SetWinBackend(b);
  SetClipboardBridge(b);
  SetFileDragOut(b);
  return true;
}

void x11::Uninstall() {
  // The exchange lets one caller do the teardown; a repeated call gets null and returns.
  TX11Backend* b = gBackend.exchange(nullptr);
  if (!b) return;
  SetClipboardBridge(nullptr);
  SetFileDragOut(nullptr);
  // The headless backend takes over before the thread stops, so the window layer no longer reports
  // to an object about to be deleted.
  headless::Install();
  b->Stop();
  delete b;
}

bool x11::Installed() { return gBackend.load() != nullptr; }

void InstallDisplayBackend() {
  const char* display = std::getenv("DISPLAY");
  // An unset or empty DISPLAY, or one that fails to install, falls through to the headless
  // backend.
  if (display && *display && x11::Install(display)) return;
  headless::Install();
}

}  // namespace kw
