#include "platform/WinMessages.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/WinClock.h"
#include "platform/WinCursor.h"
#include "platform/WinInternal.h"

namespace kw {

using namespace win;

namespace win {

TWinState& State() {
  // Never destroyed: threads of the process may still post while it ends.
  static TWinState* s = new TWinState;
  return *s;
}

uint32_t CurrentThreadId() {
  static std::atomic<uint32_t> next{1};
  thread_local uint32_t id = next.fetch_add(1);
  return id;
}

TThreadQueue* FindQueueL(uint32_t threadId) {
  auto& s = State();
  auto it = s.Queues.find(threadId);
  return it == s.Queues.end() ? nullptr : it->second.get();
}

TThreadQueue& QueueL(uint32_t threadId) {
  auto& s = State();
  auto& q = s.Queues[threadId];
  if (!q) {
    q = std::make_shared<TThreadQueue>();
    q->ThreadId = threadId;
  }
  return *q;
}

void WakeAllL() {
  for (auto& [id, q] : State().Queues) q->Ready.notify_all();
}

TWindow* FindL(HWND wnd) {
  auto& s = State();
  auto it = s.Windows.find(wnd);
  return it == s.Windows.end() ? nullptr : it->second.get();
}

bool PostL(TWindow* w, const TMsg& msg, bool input) {
  TThreadQueue& q = QueueL(w->ThreadId);
  (input ? q.Input : q.Posted).push_back(msg);
  q.Ready.notify_all();
  return true;
}

}  // namespace win

namespace {

void StampMessage(TMsg& m) {
  m.Time = GetTickCount();
  m.Pt = CursorPosition();
}

bool InRange(uint32_t message, uint32_t first, uint32_t last) {
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

// The window filter of Get/Peek: 0 any, HWND(-1) thread messages only, else the window or
// one of its children.
bool MatchesWindowL(HWND msgWnd, HWND filter) {
  if (filter == 0) return true;
  if (filter == HWND(-1)) return msgWnd == 0;
  if (msgWnd == filter) return true;
  TWindow* w = FindL(msgWnd);
  while (w && w->IsChild()) {
    if (w->Parent == filter) return true;
    w = FindL(w->Parent);
  }
  return false;
}

void AnswerSentL(TSentMessage& sent, intptr_t result) {
  sent.Result.set_value(result);
  if (TThreadQueue* from = FindQueueL(sent.FromThread)) from->Ready.notify_all();
}

// Handles every message other threads sent to this one.
void HandleSent(std::unique_lock<std::mutex>& g, TThreadQueue& q) {
  while (!q.Sent.empty()) {
    auto sent = q.Sent.front();
    q.Sent.pop_front();
    g.unlock();
    ++q.SendDepth;
    const intptr_t result = CallWindow(sent->Msg.Wnd, sent->Msg.Message, sent->Msg.WParam, sent->Msg.LParam);
    --q.SendDepth;
    g.lock();
    ++q.SentHandled;
    AnswerSentL(*sent, result);
  }
}

// Walks the windows of a thread in painting order (each parent before its children, top
// of the z-order first) and answers the first one with something to paint.
HWND FindPaintL(const std::vector<HWND>& list, uint32_t threadId, HWND filter) {
  for (HWND h : list) {
    TWindow* w = FindL(h);
    if (!w || (w->Style & WS_VISIBLE) == 0 || w->RedrawOff) continue;
    if (State().LockedUpdate == h) continue;
    if (w->ThreadId == threadId && NeedsPaintL(w) && MatchesWindowL(h, filter)) return h;
    if (HWND c = FindPaintL(w->Children, threadId, filter)) return c;
  }
  return 0;
}

// Looks through the queue once in the system's order. Answers whether msg was filled.
bool TakeOnce(std::unique_lock<std::mutex>& g, TThreadQueue& q, TMsg& msg, HWND wnd, uint32_t first, uint32_t last,
              uint32_t flags) {
  const bool remove = (flags & PM_REMOVE) != 0;
  uint32_t kinds = flags >> 16;
  if (kinds == 0) kinds = 0xFFFF;
  if (kinds & QS_SENDMESSAGE) HandleSent(g, q);
  // Device input is given its windows first: that may post (leaving, dropped files).
  if (kinds & QS_INPUT) CookInput(g, q);

  if (kinds & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) {
    for (auto it = q.Posted.begin(); it != q.Posted.end(); ++it) {
      if (it->Message == WM_TIMER) continue;  // after the input, below
      if (!InRange(it->Message, first, last) && it->Message != WM_QUIT) continue;
      if (!MatchesWindowL(it->Wnd, wnd) && it->Message != WM_QUIT) continue;
      msg = *it;
      if (remove) q.Posted.erase(it);
      return true;
    }
  }
  if (q.Quit) {
    msg = TMsg{0, WM_QUIT, static_cast<uintptr_t>(static_cast<uint32_t>(q.QuitCode)), 0};
    StampMessage(msg);
    if (remove) q.Quit = false;
    return true;
  }
  if (kinds & QS_INPUT) {
    for (size_t i = 0; i < q.Input.size(); ++i) {
      const TMsg& m = q.Input[i];
      if (!InRange(m.Message, first, last) || !MatchesWindowL(m.Wnd, wnd)) continue;
      TMsg taken = m;
      g.unlock();
      const bool kept = TakeInputMessage(taken, remove);
      g.lock();
      // Only this thread takes from its input list; others only append, so i still holds.
      if (remove || !kept) q.Input.erase(q.Input.begin() + ptrdiff_t(i));
      if (!kept) return TakeOnce(g, q, msg, wnd, first, last, flags);
      msg = taken;
      return true;
    }
  }
  // Posted timer ticks (the animation and refresh ticks) come after the input as timers do:
  // a tick that takes longer than its interval would otherwise always find the next one
  // waiting ahead of the user's input, which then never came.
  if ((kinds & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) && InRange(WM_TIMER, first, last)) {
    for (auto it = q.Posted.begin(); it != q.Posted.end(); ++it) {
      if (it->Message != WM_TIMER || !MatchesWindowL(it->Wnd, wnd)) continue;
      msg = *it;
      if (remove) q.Posted.erase(it);
      return true;
    }
  }
  if ((kinds & QS_PAINT) && InRange(WM_PAINT, first, last)) {
    if (HWND h = FindPaintL(State().TopLevels, q.ThreadId, wnd)) {
      msg = TMsg{h, WM_PAINT, 0, 0};
      StampMessage(msg);
      return true;
    }
  }
  if ((kinds & QS_TIMER) && InRange(WM_TIMER, first, last)) {
    const int64_t now = ClockNanos();
    TWinTimer* due = nullptr;
    for (TWinTimer& t : q.Timers)
      if (t.Due <= now && MatchesWindowL(t.Wnd, wnd) && (!due || t.Due < due->Due)) due = &t;
    if (due) {
      msg = TMsg{due->Wnd, WM_TIMER, due->Id, reinterpret_cast<intptr_t>(due->Proc)};
      StampMessage(msg);
      if (remove) due->Due = now + int64_t(due->Interval) * 1000000;
      return true;
    }
  }
  return false;
}

void Remember(TThreadQueue& q, const TMsg& msg) { q.Last = msg; }

bool HasHookL(const TThreadQueue& q, int32_t kind) {
  for (const THook& h : q.Hooks)
    if (h.Kind == kind) return true;
  return false;
}

std::atomic<TMessageIdleHook> gIdleHook{nullptr};

// Waits for something to happen on the queue: a message, a due timer or the idle hook. True
// when the idle hook acted.
bool WaitForQueue(std::unique_lock<std::mutex>& g, TThreadQueue& q) {
  if (TMessageIdleHook hook = gIdleHook.load()) {
    g.unlock();
    const bool acted = hook();
    g.lock();
    if (acted) return true;
  }
  int64_t next = INT64_MAX;
  for (const TWinTimer& t : q.Timers) next = std::min(next, t.Due);
  if (next == INT64_MAX || IsFakeClock()) {
    q.Ready.wait_for(g, std::chrono::milliseconds(IsFakeClock() ? 50 : 1000));
  } else {
    const int64_t wait = std::max<int64_t>(0, next - ClockNanos());
    q.Ready.wait_for(g, std::chrono::nanoseconds(wait));
  }
  return false;
}

void WakeEveryQueue() {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  WakeAllL();
}

}  // namespace

void SetGUIThread() {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  s.GUIThread.store(CurrentThreadId());
  QueueL(s.GUIThread);
  SetClockListener(&WakeEveryQueue);
}

// Without the lock: audio and MIDI threads ask this.
bool IsGUIThread() { return State().GUIThread.load() == CurrentThreadId(); }

uint32_t GUIThreadId() { return State().GUIThread.load(); }

uint32_t GetCurrentThreadId() { return CurrentThreadId(); }

bool PostMessage(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (wnd == 0) return PostThreadMessage(CurrentThreadId(), message, wParam, lParam);
  TMsg m{wnd, message, wParam, lParam};
  StampMessage(m);
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TWindow* w = FindL(wnd);
  if (!w || w->Destroying) return false;
  return PostL(w, m, false);
}

bool PostThreadMessage(uint32_t threadId, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  TMsg m{0, message, wParam, lParam};
  StampMessage(m);
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TThreadQueue* q = threadId == CurrentThreadId() ? &QueueL(threadId) : FindQueueL(threadId);
  if (!q) return false;
  q->Posted.push_back(m);
  q->Ready.notify_all();
  return true;
}

intptr_t SendMessage(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  auto& s = State();
  std::unique_lock<std::mutex> g(s.Lock);
  TWindow* w = FindL(wnd);
  if (!w) return 0;
  const uint32_t me = CurrentThreadId();
  if (w->ThreadId == me) {
    g.unlock();
    return CallWindow(wnd, message, wParam, lParam);
  }
  auto sent = std::make_shared<TSentMessage>();
  sent->Msg = TMsg{wnd, message, wParam, lParam};
  StampMessage(sent->Msg);
  sent->FromThread = me;
  auto result = sent->Result.get_future();
  TThreadQueue& target = QueueL(w->ThreadId);
  target.Sent.push_back(sent);
  target.Ready.notify_all();
  TThreadQueue& mine = QueueL(me);
  // Messages sent to this thread while it waits are handled, so two threads sending to each
  // other do not lock up.
  while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    HandleSent(g, mine);
    if (result.wait_for(std::chrono::seconds(0)) == std::future_status::ready) break;
    mine.Ready.wait_for(g, std::chrono::milliseconds(100));
  }
  g.unlock();
  return result.get();
}

void WaitServingSentMessages(const std::function<bool()>& done) {
  auto& s = State();
  std::unique_lock<std::mutex> g(s.Lock);
  TThreadQueue& mine = QueueL(CurrentThreadId());
  for (;;) {
    HandleSent(g, mine);
    g.unlock();
    const bool finished = done();
    g.lock();
    if (finished) return;
    if (mine.Sent.empty()) mine.Ready.wait_for(g, std::chrono::milliseconds(5));
  }
}

bool InSendMessage() {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  return CurrentQueueL().SendDepth > 0;
}

void PostQuitMessage(int32_t exitCode) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TThreadQueue& q = CurrentQueueL();
  q.Quit = true;
  q.QuitCode = exitCode;
  q.Ready.notify_all();
}

bool GetMessage(TMsg& msg) { return GetMessage(msg, 0, 0, 0); }

bool GetMessage(TMsg& msg, HWND wnd, uint32_t first, uint32_t last) {
  auto& s = State();
  std::unique_lock<std::mutex> g(s.Lock);
  TThreadQueue& q = CurrentQueueL();
  while (!TakeOnce(g, q, msg, wnd, first, last, PM_REMOVE)) WaitForQueue(g, q);
  Remember(q, msg);
  const bool hooked = HasHookL(q, WH_GETMESSAGE);
  g.unlock();
  if (hooked) RunHooks(WH_GETMESSAGE, HC_ACTION, PM_REMOVE, reinterpret_cast<intptr_t>(&msg));
  return msg.Message != WM_QUIT;
}

bool PeekMessage(TMsg& msg) { return PeekMessage(msg, 0, 0, 0, PM_REMOVE); }

bool PeekMessage(TMsg& msg, HWND wnd, uint32_t first, uint32_t last, uint32_t removeFlags) {
  auto& s = State();
  std::unique_lock<std::mutex> g(s.Lock);
  TThreadQueue& q = CurrentQueueL();
  if (!TakeOnce(g, q, msg, wnd, first, last, removeFlags)) return false;
  if (removeFlags & PM_REMOVE) Remember(q, msg);
  const bool hooked = HasHookL(q, WH_GETMESSAGE);
  g.unlock();
  if (hooked) RunHooks(WH_GETMESSAGE, HC_ACTION, removeFlags & PM_REMOVE, reinterpret_cast<intptr_t>(&msg));
  return true;
}

void WaitMessage() {
  auto& s = State();
  std::unique_lock<std::mutex> g(s.Lock);
  TThreadQueue& q = CurrentQueueL();
  TMsg msg;
  // A message sent from another thread and handled on the way also ends the wait, and so does
  // the idle hook acting: what it did (a scripted step ending a modal loop, say) may be what
  // the caller's loop waits for, with no message to follow.
  const uint64_t handled = q.SentHandled;
  while (!TakeOnce(g, q, msg, 0, 0, 0, PM_NOREMOVE) && q.SentHandled == handled)
    if (WaitForQueue(g, q)) break;
}

uint32_t GetQueueStatus(uint32_t flags) {
  auto& s = State();
  std::unique_lock<std::mutex> g(s.Lock);
  TThreadQueue& q = CurrentQueueL();
  CookInput(g, q);
  uint32_t bits = 0;
  if (!q.Posted.empty() || q.Quit) bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  if (!q.Sent.empty()) bits |= QS_SENDMESSAGE;
  for (const TMsg& m : q.Input) bits |= m.Message >= WM_KEYFIRST && m.Message <= WM_KEYLAST ? QS_KEY
                                       : m.Message == WM_MOUSEMOVE || m.Message == WM_NCMOUSEMOVE ? QS_MOUSEMOVE
                                                                                                 : QS_MOUSEBUTTON;
  if (FindPaintL(s.TopLevels, q.ThreadId, 0)) bits |= QS_PAINT;
  const int64_t now = ClockNanos();
  for (const TWinTimer& t : q.Timers)
    if (t.Due <= now) bits |= QS_TIMER;
  bits &= flags;
  return (bits << 16) | bits;
}

intptr_t DispatchMessage(const TMsg& msg) {
  if (msg.Message == WM_TIMER && msg.LParam != 0) {
    reinterpret_cast<TIMERPROC>(msg.LParam)(msg.Wnd, WM_TIMER, msg.WParam, GetTickCount());
    return 0;
  }
  if (msg.Wnd == 0) return 0;
  return CallWindow(msg.Wnd, msg.Message, msg.WParam, msg.LParam);
}

uint32_t GetMessageTime() {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  return CurrentQueueL().Last.Time;
}

TPoint GetMessagePos() {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  return CurrentQueueL().Last.Pt;
}

uintptr_t GetMessageExtraInfo() {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  return CurrentQueueL().Last.ExtraInfo;
}

bool ProcessMessages() {
  TMsg msg;
  // A timer due anew or a window to paint again ends the pass once handled: when handling
  // takes longer than a timer's period the queue never runs dry, and the caller would never
  // get back. Posted and input messages, which may well repeat, are all handled.
  std::vector<TMsg> handled;
  while (PeekMessage(msg, 0, 0, 0, PM_REMOVE)) {
    if (msg.Message == WM_QUIT) {
      // Left for the loop that owns the program's end.
      PostQuitMessage(static_cast<int32_t>(msg.WParam));
      return false;
    }
    const bool again = std::any_of(handled.begin(), handled.end(), [&](const TMsg& m) {
      return m.Wnd == msg.Wnd && m.Message == msg.Message && m.WParam == msg.WParam && m.LParam == msg.LParam;
    });
    TranslateMessage(msg);
    DispatchMessage(msg);
    if (again) break;
    if (msg.Message == WM_TIMER || msg.Message == WM_PAINT) handled.push_back(msg);
  }
  return true;
}

int32_t RunMessageLoop() {
  TMsg msg;
  while (GetMessage(msg)) {
    TranslateMessage(msg);
    DispatchMessage(msg);
  }
  return static_cast<int32_t>(msg.WParam);
}

// ---- window timers -----------------------------------------------------------------------------

uintptr_t SetTimer(HWND wnd, uintptr_t id, uint32_t intervalMs, TIMERPROC proc) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  uint32_t thread = CurrentThreadId();
  if (wnd != 0) {
    TWindow* w = FindL(wnd);
    if (!w) return 0;
    thread = w->ThreadId;
  }
  TThreadQueue& q = QueueL(thread);
  if (wnd == 0) {
    // Thread timers get numbers of their own.
    static uintptr_t nextId = 0x7000;
    id = ++nextId;
  }
  intervalMs = std::clamp<uint32_t>(intervalMs, 10, 0x7FFFFFFF);
  const int64_t due = ClockNanos() + int64_t(intervalMs) * 1000000;
  for (TWinTimer& t : q.Timers) {
    if (t.Wnd == wnd && t.Id == id) {
      t.Interval = intervalMs;
      t.Due = due;
      t.Proc = proc;
      q.Ready.notify_all();
      return id;
    }
  }
  q.Timers.push_back({wnd, id, intervalMs, due, proc});
  q.Ready.notify_all();
  return id;
}

bool KillTimer(HWND wnd, uintptr_t id) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  for (auto& [tid, q] : s.Queues) {
    auto it = std::find_if(q->Timers.begin(), q->Timers.end(), [&](const TWinTimer& t) { return t.Wnd == wnd && t.Id == id; });
    if (it != q->Timers.end()) {
      q->Timers.erase(it);
      return true;
    }
  }
  return false;
}

// ---- hooks -------------------------------------------------------------------------------------

HHOOK SetWindowsHookEx(int32_t kind, HOOKPROC proc, uintptr_t module, uint32_t threadId) {
  if (!proc) return 0;
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TThreadQueue& q = QueueL(threadId ? threadId : CurrentThreadId());
  const HHOOK h = s.NextHook;
  s.NextHook += 4;
  // The newest hook is called first.
  q.Hooks.insert(q.Hooks.begin(), THook{h, kind, proc});
  return h;
}

bool UnhookWindowsHookEx(HHOOK hook) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  for (auto& [tid, q] : s.Queues) {
    auto it = std::find_if(q->Hooks.begin(), q->Hooks.end(), [&](const THook& h) { return h.Handle == hook; });
    if (it != q->Hooks.end()) {
      q->Hooks.erase(it);
      return true;
    }
  }
  return false;
}

namespace {

// The hook after `after` (0: the first) of a kind on the calling thread.
THook NextHook(int32_t kind, HHOOK after) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TThreadQueue& q = CurrentQueueL();
  bool passed = after == 0;
  for (const THook& h : q.Hooks) {
    if (h.Kind != kind) continue;
    if (passed) return h;
    if (h.Handle == after) passed = true;
  }
  return THook{};
}

int32_t HookKindOf(HHOOK hook) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  for (const THook& h : CurrentQueueL().Hooks)
    if (h.Handle == hook) return h.Kind;
  return -1;
}

}  // namespace

intptr_t CallNextHookEx(HHOOK hook, int32_t code, uintptr_t wParam, intptr_t lParam) {
  const int32_t kind = HookKindOf(hook);
  if (kind < 0) return 0;
  THook next = NextHook(kind, hook);
  return next.Proc ? next.Proc(code, wParam, lParam) : 0;
}

intptr_t win::RunHooks(int32_t kind, int32_t code, uintptr_t wParam, intptr_t lParam) {
  THook first = NextHook(kind, 0);
  return first.Proc ? first.Proc(code, wParam, lParam) : 0;
}

void SetMessageIdleHook(TMessageIdleHook hook) { gIdleHook.store(hook); }

// ---- handles with a handler --------------------------------------------------------------------

namespace {

intptr_t HandleWindowProc(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return DefWindowProc(wnd, message, wParam, lParam);
}

const char* const kHandleClass = "KwHandleWindow";

}  // namespace

HWND CreateWindowHandle(TWndProc proc) {
  TWndClass wc;
  if (!GetClassInfo(kHandleClass, wc)) {
    wc.Proc = HandleWindowProc;
    wc.ClassName = kHandleClass;
    RegisterClass(wc);
  }
  HWND wnd = CreateWindowEx(0, kHandleClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, nullptr);
  if (!wnd) return 0;
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  if (TWindow* w = FindL(wnd)) w->Closure = std::make_shared<TWndProc>(std::move(proc));
  return wnd;
}

void DestroyWindowHandle(HWND wnd) { DestroyWindow(wnd); }

bool IsWindowHandle(HWND wnd) { return IsWindow(wnd); }

}  // namespace kw
