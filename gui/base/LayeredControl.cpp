/*
 * Shows 32-bit bitmaps as click-through, top-most layered windows that step with the animation
 * timer. In the lightweight control, Start creates the window, Refresh renders the bitmap and
 * pushes it to the screen, and Release frees the object by a posted message. The threaded control
 * moves the window, its bitmap and its painting to a thread of its own, while a message-only relay
 * window keeps the deletion on the GUI thread. The threaded state is shared through atomics, with
 * a mutex and condition for waiting on creation and thread end.
 */
#include "gui/base/LayeredControl.h"

#include <algorithm>
#include <set>

#include "core/SysTools.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/QuickTimer.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Messages.h"
#include "platform/WinClock.h"
#include "platform/WinCursor.h"
#include "platform/WinMessages.h"
#include "platform/WinPaint.h"
#include "platform/ThreadPriority.h"
#include "platform/WinWindows.h"

namespace kw {

namespace {

const char* const kLayeredClassName = "TLightweightLayeredControl";
const char* const kLayeredRelayClassName = "TLayeredControlRelay";

// The threaded controls whose relay may still get a release request (GUI thread only): a
// request that comes after its control was freed another way finds it gone.
std::set<const void*> gLiveRelayed;

// Registers a class once; again when a class of the name has another procedure.
void EnsureLayeredClass(const char* name, WNDPROC proc) {
  TWndClass wc;
  if (GetClassInfo(name, wc) && wc.Proc == proc) return;
  // Cleared because GetClassInfo may have filled it with the data of a class that has another
  // procedure.
  wc = TWndClass();
  wc.ClassName = name;
  wc.Proc = proc;
  RegisterClass(wc);
}

}  // namespace

// ---- the lightweight control ---------------------------------------------------------------------

TLightweightLayeredControl::TLightweightLayeredControl(TComponent* owner) : TComponent(owner) {}

TLightweightLayeredControl::~TLightweightLayeredControl() {
  // Marked first, so a Release during teardown returns at once. The timer lets go of the object
  // before its window and bitmap disappear.
  fReleased.store(true);
  AnimTimerRemoveObject(this);
  DestroyLayeredWindow();
  delete fBitmap;
  fBitmap = nullptr;
}

// Serves the window until WM_NCCREATE brings the object pointer, then hands over to ObjectProc.
// The handle is stored here because WindowProc reads fWindow before CreateWindowEx has returned.
intptr_t TLightweightLayeredControl::CreationProc(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == WM_NCCREATE) {
    auto* cs = reinterpret_cast<TCreateStruct*>(lParam);
    auto* self = static_cast<TLightweightLayeredControl*>(cs->CreateParams);
    self->fWindow.store(wnd);
    SetWindowLongPtr(wnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(self));
    SetWindowLongPtr(wnd, GWLP_WNDPROC, reinterpret_cast<intptr_t>(&ObjectProc));
    return self->WindowProc(message, wParam, lParam);
  }
  return DefWindowProc(wnd, message, wParam, lParam);
}

intptr_t TLightweightLayeredControl::ObjectProc(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  auto* self = reinterpret_cast<TLightweightLayeredControl*>(GetWindowLongPtr(wnd, GWLP_USERDATA));
  // DestroyLayeredWindow clears both the handle and the user data before destroying, so the
  // messages of destruction go to the default procedure and not to the object.
  if (!self || self->fWindow.load() != wnd) return DefWindowProc(wnd, message, wParam, lParam);
  return self->WindowProc(message, wParam, lParam);
}

intptr_t TLightweightLayeredControl::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const HWND wnd = fWindow.load();
  switch (message) {
    // WaitUntilCreated watches this flag. The result 1 lets the creation go on.
    case WM_NCCREATE: fCreated.store(true); return 1;
    // Position changes are turned into a move to the top of the band. SetInsertAfter passes
    // SWP_NOSENDCHANGING to get past this.
    case WM_WINDOWPOSCHANGING: reinterpret_cast<TWindowPos*>(lParam)->InsertAfter = HWND_TOP; return 0;
    case WM_WINDOWPOSCHANGED: return 0;
    case WM_PAINT: {
      // The empty pair validates the update region, otherwise WM_PAINT would keep coming. The
      // picture itself comes from UpdateLayered.
      TPaintStruct ps;
      BeginPaint(wnd, ps);
      EndPaint(wnd, ps);
      return 0;
    }
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_ERASEBKGND: return 1;
    // The object is gone after this, so no member may be touched on the way out.
    case CM_RELEASE: delete this; return 0;
    default: return DefWindowProc(wnd, message, wParam, lParam);
  }
}

// False means that a window already existed or that creation failed. Start relies on this to avoid
// registering with the timer twice.
bool TLightweightLayeredControl::CreateLayeredWindow() {
  if (fWindow.load()) return false;
  EnsureLayeredClass(kLayeredClassName, &CreationProc);
  const HWND owner = (Options & lloAppOwned) && Application ? Application->Handle() : 0;
  const HWND wnd = CreateWindowEx(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT |
                                      WS_EX_TOPMOST | WS_EX_NOPARENTNOTIFY,
                                  kLayeredClassName, "", WS_POPUP, fRect.Left, fRect.Top, fRect.Width(),
                                  fRect.Height(), owner, 0, this);
  if (!wnd) {
    // WM_NCCREATE may already have stored a handle before the creation failed, so it is cleared
    // here too.
    DestroyLayeredWindow();
    delete fBitmap;
    fBitmap = nullptr;
    return false;
  }
  ShowAt();
  return true;
}

void TLightweightLayeredControl::DestroyLayeredWindow() {
  // The exchange lets one caller take the handle, and a repeated call finds 0. Windows requires
  // DestroyWindow to run on the thread that created the window.
  const HWND wnd = fWindow.exchange(0);
  if (!wnd) return;
  SetWindowLongPtr(wnd, GWLP_USERDATA, 0);
  DestroyWindow(wnd);
}

void TLightweightLayeredControl::SetVisible(bool on) {
  // Remembered even without a window. UpdateLayered pushes nothing while hidden, so showing has to
  // push the current bitmap.
  fVisible = on;
  const HWND wnd = fWindow.load();
  if (!wnd) return;
  if (on) {
    ShowWindow(wnd, SW_SHOWNOACTIVATE);
    UpdateLayered();
  } else {
    ShowWindow(wnd, SW_HIDE);
  }
}

void TLightweightLayeredControl::ShowAt() {
  // Bounds come first because they create the bitmap that SetVisible pushes. Nothing is rendered
  // here.
  SetBounds(fRect, false);
  SetVisible(true);
}

void TLightweightLayeredControl::Refresh() {
  Render();
  UpdateLayered();
}

// The first request counts, later ones return. With a window the deletion is posted, so it happens
// after the current call has unwound; without one the object is deleted at once, and the caller
// must not use it afterwards.
void TLightweightLayeredControl::Release() {
  if (fReleased.exchange(true)) return;
  if (const HWND wnd = fWindow.load()) PostMessage(wnd, CM_RELEASE, 0, 0);
  else delete this;
}

void TLightweightLayeredControl::Start() {
  if (!CreateLayeredWindow()) return;
  AnimTimerAdd(true, StepProc());
}

void TLightweightLayeredControl::AnimStep() { TimerStep(); }

void TLightweightLayeredControl::SetBounds(const TRect& r, bool refresh) {
  // Keeps at least one pixel each way: Left 10 with Right 10 becomes 10 to 11. The bitmap is then
  // reallocated only when size or depth differ, so a plain move keeps it.
  fRect = {r.Left, r.Top, std::max(r.Right, r.Left + 1), std::max(r.Bottom, r.Top + 1)};
  const int32_t w = fRect.Width(), h = fRect.Height();
  if (!fBitmap) fBitmap = new TDIBmp(w, h, 32);
  else if (fBitmap->GetWidth() != w || fBitmap->GetHeight() != h || fBitmap->BitCount() != 32)
    fBitmap->SetSizeAndDepth(w, h, 32);
  if (refresh) Refresh();
}

void TLightweightLayeredControl::MoveToCursor(TPoint offset) {
  TPoint p;
  // A fully transparent control is not moved, which saves rendering it. Otherwise the size stays
  // and the picture is rendered and pushed at the new place.
  if (Alpha <= 0 || !GetCursorPos(p)) return;
  const int32_t left = p.X + offset.X, top = p.Y + offset.Y;
  SetBounds({left, top, left + fRect.Width(), top + fRect.Height()}, true);
}

void TLightweightLayeredControl::SetInsertAfter(HWND wnd) {
  const HWND own = fWindow.load();
  if (fReleased.load() || !own) return;
  constexpr uint32_t kFlags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOSENDCHANGING;
  // These values are placement codes, not windows, so they have no ancestor to look up and go
  // straight through.
  if (wnd == HWND_TOP || wnd == HWND_BOTTOM || wnd == HWND_TOPMOST || wnd == HWND_NOTOPMOST) {
    SetWindowPos(own, wnd, 0, 0, 0, 0, kFlags);
    return;
  }
  const HWND top = GetAncestor(wnd, GA_ROOT);
  if (!top || top == own) return;
  // Just above the top-level window: after the one above it. A window of the ordinary band
  // takes this one out of the top-most band, as the system does.
  if (!(GetWindowLongPtr(top, GWL_EXSTYLE) & WS_EX_TOPMOST) && (GetWindowLongPtr(own, GWL_EXSTYLE) & WS_EX_TOPMOST))
    SetWindowPos(own, HWND_NOTOPMOST, 0, 0, 0, 0, kFlags);
  // SetWindowPos places a window below the one it is given, so the window above the target is
  // passed. If that is this window, the order is already right; if there is none, it goes to the
  // top.
  HWND above = GetWindow(top, GW_HWNDPREV);
  if (above == own) return;
  SetWindowPos(own, above ? above : HWND_TOP, 0, 0, 0, 0, kFlags);
}

// Answers 1 when the push succeeded or there is no bitmap yet, and 0 without a window, while
// hidden or when the system call fails.
int32_t TLightweightLayeredControl::UpdateLayered() {
  const HWND wnd = fWindow.load();
  if (!wnd || !fVisible) return 0;
  if (!fBitmap) return 1;
  TBlendFunction blend;
  // Fade is a fraction of 256 applied to Alpha: 255 with a Fade of 128 gives 127, and with 256
  // stays 255. This multiplies with the alpha held in the pixels.
  blend.SourceConstantAlpha = uint8_t(std::clamp(Alpha * Fade / 256, 0, 255));
  blend.AlphaFormat = AC_SRC_ALPHA;
  // The position goes with the pixels in one call, so SetBounds need not move the window itself.
  const TPoint pos{fRect.Left, fRect.Top};
  const TPoint size{fBitmap->GetWidth(), fBitmap->GetHeight()};
  return UpdateLayeredWindow(wnd, &pos, &size, reinterpret_cast<const uint32_t*>(fBitmap->GetScanLine(0)),
                             fBitmap->Stride(), &blend, ULW_ALPHA, nullptr)
             ? 1
             : 0;
}

// ---- the threaded control ------------------------------------------------------------------------

TThreadedLayeredControl::TThreadedLayeredControl(TComponent* owner) : TLightweightLayeredControl(owner) {}

TThreadedLayeredControl::~TThreadedLayeredControl() {
  // Taken out of the live set first, so a release request still queued finds nothing. The thread
  // is joined before the relay and the members it uses go away.
  gLiveRelayed.erase(this);
  fReleased.store(true);
  StopThread();
  if (fRelay) {
    SetWindowLongPtr(fRelay, GWLP_USERDATA, 0);
    DestroyWindow(fRelay);
    fRelay = 0;
  }
  AnimTimerRemoveObject(this);
}

void TThreadedLayeredControl::StopThread() {
  if (!fThread.joinable()) return;
  // Set before the thread id is read, while ThreadMain stores its id before reading this flag.
  // Whichever side comes first, either the quit is posted or the thread sees the flag.
  fTerminated.store(true);
  if (const uint32_t id = fThreadId.load()) PostThreadMessage(id, WM_QUIT, 0, 0);
  // The paint thread may be inside a send to this thread (the pointer's cursor question to
  // the window under it): that send is answered while waiting, or both would wait for ever.
  WaitServingSentMessages([this] {
    std::lock_guard<std::mutex> g(fStateLock);
    return fThreadEnded;
  });
  // The ended flag is set at the very end of ThreadMain, so this wait is short. Afterwards the
  // thread is no longer joinable, and a second StopThread returns at once.
  fThread.join();
}

intptr_t TThreadedLayeredControl::RelayProc(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == CM_RELEASE) {
    auto* self = reinterpret_cast<TThreadedLayeredControl*>(GetWindowLongPtr(wnd, GWLP_USERDATA));
    // The pointer is looked up in the set before it is followed. Deleting the object also destroys
    // this relay window, so nothing but the return may come after.
    if (self && gLiveRelayed.count(self)) {
      self->StopThread();
      delete self;
    }
    return 0;
  }
  return DefWindowProc(wnd, message, wParam, lParam);
}

intptr_t TThreadedLayeredControl::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // The paint thread's window never frees the object: that is the relay's, on the GUI thread.
  if (message == CM_RELEASE && fRelay) return 0;
  return TLightweightLayeredControl::WindowProc(message, wParam, lParam);
}

void TThreadedLayeredControl::ShowAt() {
  ResetClock();
  TLightweightLayeredControl::ShowAt();
}

void TThreadedLayeredControl::Release() {
  // Without a relay there is no paint thread, and the base release applies.
  if (!fRelay) {
    TLightweightLayeredControl::Release();
    return;
  }
  if (fReleased.exchange(true)) return;
  PostMessage(fRelay, CM_RELEASE, 0, 0);
}

void TThreadedLayeredControl::Start() {
  if (!fThreaded.load()) {
    ResetClock();
    TLightweightLayeredControl::Start();
    return;
  }
  // A second Start while the thread or window exists does nothing.
  if (fThread.joinable() || fWindow.load()) return;
  // Acquired before the thread begins, since ThreadMain attaches to the shared timer.
  AcquireAnimTimer();
  EnsureLayeredClass(kLayeredRelayClassName, &RelayProc);
  // A message-only window belongs to the thread that creates it, so release requests are handled
  // on the thread that called Start. It is linked to the object before the paint thread runs.
  fRelay = CreateWindowEx(0, kLayeredRelayClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, nullptr);
  SetWindowLongPtr(fRelay, GWLP_USERDATA, reinterpret_cast<intptr_t>(this));
  gLiveRelayed.insert(this);
  fThread = std::thread([this] { ThreadMain(); });
}

void TThreadedLayeredControl::ThreadMain() {
  try {
    BlockProcessSignals();
    SetCurrentThreadBelowNormal();
    ResetFPU();
    SetSSEFlushToZero();
    TMsg m;
    PeekMessage(m, 0, 0, 0, PM_NOREMOVE);  // the thread's queue
    // Published only once the queue exists, because PostThreadMessage fails for a thread without
    // one.
    fThreadId.store(GetCurrentThreadId());
    // A stop asked before the queue existed could not post its quit: it is seen here.
    if (!fTerminated.load()) CreateLayeredWindow();
    {
      // fCreated is set without this lock. Taking it once before the notify keeps a waiter that
      // has tested the flag but not yet gone to sleep from missing the wake-up.
      std::lock_guard<std::mutex> g(fStateLock);
    }
    fStateChanged.notify_all();
    if (const HWND wnd = fWindow.load()) {
      fParasite = new TQuickTimerParasite(nullptr);
      fParasite->SetTargetWindow(wnd);
      fParasite->OnTimer = MakeNotify<&TThreadedLayeredControl::ParasiteTick>(this);
      fParasite->Attach(SharedAnimTimer());
      // Ends on the quit posted by StopThread. Timer messages are taken by the parasite and lead
      // to ParasiteTick; the rest are dispatched as usual.
      while (!fTerminated.load() && GetMessage(m)) {
        if (HandleParasiteMessage(fParasite, m)) continue;
        TranslateMessage(m);
        DispatchMessage(m);
      }
      // Detached while its target window still exists.
      fParasite->Detach(SharedAnimTimer());
      delete fParasite;
      fParasite = nullptr;
    }
    // Destroyed here because this thread created the window. The bitmap pointer is nulled so that
    // the base destructor doesn't delete it again.
    DestroyLayeredWindow();
    delete fBitmap;
    fBitmap = nullptr;
  } catch (...) {
    // A paint step that throws ends the thread; the object is still freed on the GUI thread.
  }
  {
    std::lock_guard<std::mutex> g(fStateLock);
    // Reached after an exception too: StopThread and WaitUntilCreated would otherwise wait without
    // end.
    fThreadEnded = true;
  }
  fStateChanged.notify_all();
}

void TThreadedLayeredControl::ParasiteTick(TObject*) { TimerStep(); }

void TThreadedLayeredControl::WaitUntilCreated() {
  // Returns at once when no thread is there to wait for. The wait also ends with the thread, so a
  // failed window creation doesn't block the caller.
  if (!fThreaded.load() || fReleased.load() || !fThread.joinable()) return;
  std::unique_lock<std::mutex> l(fStateLock);
  fStateChanged.wait(l, [this] { return fCreated.load() || fThreadEnded; });
}

int32_t TThreadedLayeredControl::PendingSteps() {
  // On the paint thread the parasite's missed ticks count plus the current one: 2 missed gives 3
  // steps. Elsewhere the shared timer's own count is used.
  if (fParasite && GetCurrentThreadId() == fThreadId.load()) return fParasite->MissedTicks + 1;
  return AnimTimerPendingSteps();
}

int32_t TThreadedLayeredControl::StepInterval() { return AnimTimerInterval; }

void TThreadedLayeredControl::ResetClock() {
  fClockStart = GetTickCount();
  fElapsed = 0;
}

void TThreadedLayeredControl::TimerStep() {
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32. The
  // step time is the difference from the last step, so 100 then 116 gives 16.
  const uint32_t since = GetTickCount() - fClockStart;
  fStepTime = since - fElapsed;
  fElapsed = since;
  PaintThreaded();
}

void RefreshSmoothHack(const TRect&) {}
void FreeSmoothHack() {}

}  // namespace kw
