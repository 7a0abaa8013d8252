/*
 * Carries ticks from a timer thread to the thread that owns the target window, where HandleTick
 * runs OnTimer. A tick routine does no more than post a message holding the timer's address, plus
 * count and re-arm where needed. Since such a message can outlive its timer, addresses are checked
 * against a locked set of live timers before use. The pending flag and missed count are shared by
 * both threads: the tick side sets them, and handling or stopping clears the flag. Queue timers
 * share one hidden window, made at the first start and destroyed by DoneQuickTimers.
 */
#include "gui/base/QuickTimer.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "core/VistaUtil.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/WinTools.h"
#include "platform/TimerQueue.h"
#include "platform/WinClock.h"
#include "platform/WinMessages.h"
#include "platform/WinWindows.h"

namespace kw {

namespace {

HWND gTimerWindow = 0;
TQuickTimer* gRepeatTimer = nullptr;
// The timers alive: a tick for a timer freed in the meantime, or a timer freed by its own
// OnTimer, is not touched again. Parasites live on paint threads, hence the lock.
std::mutex gLiveLock;
std::set<const TQuickBaseTimer*> gLiveTimers;

// Compares the address without following it, so a freed timer may be asked about. The lock is
// released on return and is therefore not held while OnTimer runs.
bool IsLive(const TQuickBaseTimer* timer) {
  std::lock_guard<std::mutex> g(gLiveLock);
  return gLiveTimers.count(timer) != 0;
}

const char* const kTimerWindowClass = "TTimerWindow";

intptr_t TimerWindowProc(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == WM_QUICKTIMER) {
    TQuickBaseTimer::HandleTick(reinterpret_cast<TQuickBaseTimer*>(wParam), lParam);
    return 0;
  }
  return DefWindowProc(wnd, message, wParam, lParam);
}

// Registers the class (again when a class of the name has another procedure) and makes the
// window on first use.
HWND TimerWindow() {
  // The handle is checked as well as the variable, so a window destroyed elsewhere is made again.
  if (gTimerWindow && IsWindow(gTimerWindow)) return gTimerWindow;
  TWndClass wc;
  if (GetClassInfo(kTimerWindowClass, wc) && wc.Proc != TimerWindowProc) UnregisterClass(kTimerWindowClass);
  if (!GetClassInfo(kTimerWindowClass, wc)) {
    wc = TWndClass{};
    wc.ClassName = kTimerWindowClass;
    wc.Proc = TimerWindowProc;
    RegisterClass(wc);
  }
  // A message-only window: it receives posted messages but is never shown.
  gTimerWindow = CreateWindowEx(0, kTimerWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, nullptr);
  return gTimerWindow;
}

}  // namespace

// ---- base ----------------------------------------------------------------------------------------

TQuickBaseTimer::TQuickBaseTimer(TComponent* owner) : TComponent(owner) {
  std::lock_guard<std::mutex> g(gLiveLock);
  gLiveTimers.insert(this);
}

TQuickBaseTimer::~TQuickBaseTimer() {
  std::lock_guard<std::mutex> g(gLiveLock);
  gLiveTimers.erase(this);
}

void TQuickBaseTimer::HandleTick(TQuickBaseTimer* timer, intptr_t missed) {
  if (!IsLive(timer)) return;
  timer->MissedTicks = int32_t(missed);
  if (timer->OnTimer) timer->OnTimer(timer);
  // OnTimer may have deleted the timer, so its fields may be touched only after a second look.
  if (!IsLive(timer)) return;
  // Cleared after OnTimer, not before, so ticks that arrive during a slow handler are counted
  // instead of queued.
  timer->fPending.store(false);
  timer->MissedTicks = 0;
}

void TQuickBaseTimer::PostPlain() { PostMessage(fTarget, WM_QUICKTIMER, reinterpret_cast<uintptr_t>(this), 0); }

void TQuickBaseTimer::PostCounting() {
  if (fPending.load()) {
    fMissed.fetch_add(1);
    return;
  }
  // The flag is set before the message goes out, so the GUI thread's clearing can never come
  // first and leave it set for good.
  fPending.store(true);
  // The exchange reads and zeroes the count in one step. If three ticks came while one was
  // waiting, the next message posted carries 3 and counting starts again from 0.
  PostMessage(fTarget, WM_QUICKTIMER, reinterpret_cast<uintptr_t>(this), fMissed.exchange(0));
}

// ---- timer-queue timers ----------------------------------------------------------------------------

TQuickCustomTimer::TQuickCustomTimer(TComponent* owner) : TQuickBaseTimer(owner) {}

TQuickCustomTimer::~TQuickCustomTimer() {
  StopTimer();
  SetResolution(-1);
}

void TQuickCustomTimer::SetEnabled(bool on) {
  if (on == fEnabled) return;
  if (on) {
    fPending.store(false);
    // Takes the result of the start, so a timer that could not be made reads as disabled, and
    // SetEnabledFlag is told the real state.
    fEnabled = StartTimer();
  } else {
    StopTimer();
    fEnabled = false;
  }
  SetEnabledFlag(fEnabled);
}

void TQuickCustomTimer::SetInterval(int32_t ms) {
  if (ms == fInterval) return;
  StopTimer();
  fInterval = ms;
  // The old timer is already gone, so the new interval counts from now. A disabled timer just
  // remembers it.
  if (fEnabled) fEnabled = StartTimer();
}

void TQuickCustomTimer::SetResolution(int32_t ms) {
  if (ms == fResolution) return;
  fResolution = ms;
  // Timer periods are a no-op on this system (SetTimerResolution); the request is kept so that
  // it is ended once.
  if (fActivePeriod >= 0) fActivePeriod = -1;
  if (ms >= 0) fActivePeriod = std::clamp(ms, 1, 1000000);
}

bool TQuickCustomTimer::StartTimer() {
  // At design time no timer is made, yet the answer is true so that Enabled keeps the value set.
  if (IsDesigning()) return true;
  StopTimer();
  fTarget = TimerWindow();
  fMissed.store(0);
  // NoOverflow and the mode are read here, so changing them on a running timer has no effect until
  // the next start.
  WAITORTIMERCALLBACK tick = fNoOverflow ? CountingTick : PlainTick;
  int64_t frequency = 0;
  if (fMode == TQuickTimerMode::QT_Video && QueryPerformanceFrequency(&frequency) && frequency > 0 &&
      ComputeAnimInterval(0) > 0) {
    // The interval in performance-counter ticks: 100 ms at 10,000,000 per second is 1,000,000.
    // VideoTick needs it, and without a usable counter the tick chosen above stays.
    fIntervalTicks = frequency * fInterval / 1000;
    tick = VideoTick;
  }
  const uint32_t ms = uint32_t(std::max(0, fInterval));
  return CreateTimerQueueTimer(&fQueueTimer, 0, tick, this, ms, ms, WT_EXECUTEINTIMERTHREAD);
}

void TQuickCustomTimer::StopTimer() {
  if (fQueueTimer) {
    // Deleted before the queue is searched. In the other order a tick still running could post a
    // message after the search.
    DeleteTimerQueueTimer(0, fQueueTimer, INVALID_HANDLE_VALUE);
    fQueueTimer = 0;
  }
  if (gTimerWindow && IsWindow(gTimerWindow)) {
    std::vector<TMsg> keep;
    TMsg m;
    // A tick left behind could later reach a new timer at the same address. Peeking takes out
    // other timers' ticks as well, hence the list of messages to post again.
    while (PeekMessage(m, gTimerWindow, WM_QUICKTIMER, WM_QUICKTIMER, PM_REMOVE))
      if (m.Message == WM_QUIT || m.WParam != reinterpret_cast<uintptr_t>(this)) keep.push_back(m);
    for (const TMsg& k : keep) {
      if (k.Message == WM_QUIT) PostQuitMessage(int32_t(k.WParam));
      else PostMessage(k.Wnd, k.Message, k.WParam, k.LParam);
    }
  }
  // The message that would have cleared the flag may just have been removed. Left set, it would
  // make PostCounting count forever and post nothing.
  fPending.store(false);
  fMissed.store(0);
}

void TQuickCustomTimer::PlainTick(void* timer, uint8_t) { static_cast<TQuickCustomTimer*>(timer)->PostPlain(); }

void TQuickCustomTimer::CountingTick(void* timer, uint8_t) { static_cast<TQuickCustomTimer*>(timer)->PostCounting(); }

void TQuickCustomTimer::VideoTick(void* timer, uint8_t) {
  auto* t = static_cast<TQuickCustomTimer*>(timer);
  t->PostCounting();
  // Re-armed to the vertical blank nearest to one interval from now.
  int64_t due = t->fInterval;
  TDwmTimingInfo timing;
  int64_t now = 0, frequency = 0;
  if (GetDwmCompositionTiming(nullptr, &timing) == S_OK && QueryPerformanceCounter(&now) &&
      QueryPerformanceFrequency(&frequency) && frequency > 0) {
    const int64_t p = int64_t(timing.RefreshPeriod);
    if (p > 0) {
      const int64_t d = int64_t(timing.LastVBlank) - now;
      // Rounds to the nearest blank. At 10 MHz with p = 166,667, an interval of 330,000 ticks and
      // a last blank 50,000 ago, k is 463,333 / 166,667 = 2, at is 283,334 and due is 28 + 2 = 30
      // ms. The upper limit for that 33 ms interval is 49.
      const int64_t k = (p / 2 + t->fIntervalTicks - d) / p;
      const int64_t at = k * p + d;
      due = std::clamp<int64_t>(at * 1000 / frequency + 2, 1, (3 * int64_t(t->fInterval)) / 2);
    }
  }
  // Without usable timing, due is still the plain interval.
  ChangeTimerQueueTimer(0, t->fQueueTimer, uint32_t(due), uint32_t(due));
}

// ---- parasites -------------------------------------------------------------------------------------

TQuickTimerParasite::~TQuickTimerParasite() {
  // Leaves the shared timer before the object goes, so it is not called with a dead parasite.
  if (fShared) fShared->RemoveTickHandlers(this);
}

void TQuickTimerParasite::Attach(TSharedAnimTimer* shared) {
  if (!shared) return;
  fShared = shared;
  fInterval = shared->GetTickHandlerInterval();
  shared->AddTickHandler(this, &TQuickTimerParasite::Tick);
}

void TQuickTimerParasite::Detach(TSharedAnimTimer* shared) {
  if (!shared) return;
  shared->RemoveTickHandlers(this);
  // Detaching from some other shared timer leaves fShared alone, so the destructor still leaves
  // the right one.
  if (shared == fShared) fShared = nullptr;
}

void TQuickTimerParasite::Tick(void* parasite) { static_cast<TQuickTimerParasite*>(parasite)->PostCounting(); }

bool HandleParasiteMessage(TQuickTimerParasite* parasite, const TMsg& msg) {
  // The address must match too, since several parasites may post to the same window.
  if (msg.Message != WM_QUICKTIMER || msg.WParam != reinterpret_cast<uintptr_t>(parasite)) return false;
  TQuickBaseTimer::HandleTick(parasite, msg.LParam);
  return true;
}

// ---- the repeat timer ----------------------------------------------------------------------------

void SetRepeatTimer(int32_t intervalMs, TNotifyEvent callback) {
  if (!gRepeatTimer) {
    gRepeatTimer = new TQuickTimer(nullptr);
    gRepeatTimer->SetNoOverflow(true);
  }
  // With an unchanged interval a running timer keeps its beat and just the callback is swapped.
  gRepeatTimer->SetInterval(intervalMs);
  gRepeatTimer->OnTimer = callback;
  gRepeatTimer->SetEnabled(true);
}

bool StopRepeatTimer(TNotifyEvent callback) {
  if (!gRepeatTimer || !(gRepeatTimer->OnTimer == callback)) return false;
  gRepeatTimer->SetEnabled(false);
  return true;
}

bool StopRepeatTimerOf(const void* control) {
  if (!gRepeatTimer || gRepeatTimer->OnTimer.Data != control) return false;
  gRepeatTimer->SetEnabled(false);
  return true;
}

TQuickTimer* RepeatTimerInstance() { return gRepeatTimer; }

HWND QuickTimerWindow() { return gTimerWindow; }

void DoneQuickTimers() {
  // The timer goes first, because stopping it clears its messages out of the window destroyed
  // next. Both variables are reset, so a later start makes them anew.
  delete gRepeatTimer;
  gRepeatTimer = nullptr;
  if (gTimerWindow) DestroyWindow(gTimerWindow);
  gTimerWindow = 0;
}

}  // namespace kw
