/*
 * Checks the order in which the message queue hands out posted, sent, input, paint and timer
 * messages, and how filters, other threads, hooks and scripted steps act on it. The first test
 * gives its window a procedure of its own; the rest use the fixture, whose handlers answer
 * messages and whose log records them. A send from another thread runs on the thread that owns the
 * window, so that thread has to keep looking at its queue or the sender stays blocked. Most timer
 * tests use a fake clock, which makes the number of ticks exact.
 */
#include "platform/WinMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "support/WinTestFixture.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "platform/WinPaint.h"

namespace kw {
namespace {

TEST(WinMessages, PostedMessagesArriveInOrderAndSentOnesWaitForTheGUIThread) {
  SetGUIThread();
  std::vector<uint32_t> seen;
  HWND wnd = CreateWindowHandle([&](const TMsg& m) {
    seen.push_back(m.Message);
    // Doubling WParam makes each answer traceable to its call: 21 gives 42 on this thread, and 5
    // gives 10 from the other one.
    return static_cast<intptr_t>(m.WParam * 2);
  });
  EXPECT_TRUE(PostMessage(wnd, WM_USER + 1, 0, 0));
  EXPECT_TRUE(PostMessage(wnd, WM_USER + 2, 0, 0));
  EXPECT_FALSE(PostMessage(wnd + 1, WM_USER, 0, 0));  // no such window
  EXPECT_EQ(SendMessage(wnd, WM_USER + 3, 21, 0), 42);  // on the GUI thread: at once

  ProcessMessages();
  // The sent message comes first although it was issued last, because on the GUI thread
  // SendMessage calls the procedure directly and passes by the queue.
  EXPECT_EQ(seen, (std::vector<uint32_t>{WM_USER + 3, WM_USER + 1, WM_USER + 2}));

  intptr_t fromThread = 0;
  std::thread t([&] { fromThread = SendMessage(wnd, WM_USER + 4, 5, 0); });
  // The sender waits until this thread handles its message.
  while (seen.size() < 4) ProcessMessages();
  // Joining is only possible after the loop above. Before it, the thread would still be waiting
  // inside SendMessage for this one to handle the message, and neither could go on.
  t.join();
  EXPECT_EQ(fromThread, 10);
  EXPECT_EQ(seen.back(), WM_USER + 4);

  PostQuitMessage(7);
  PostMessage(wnd, WM_USER + 5, 0, 0);
  EXPECT_FALSE(ProcessMessages());  // stops at the quit and leaves it queued
  // The quit message was left in the queue, so the loop finds it and returns its code, 7.
  EXPECT_EQ(RunMessageLoop(), 7);
  ProcessMessages();
  DestroyWindowHandle(wnd);
  EXPECT_FALSE(IsWindowHandle(wnd));
}

}  // namespace
}  // namespace kw

// ---- the queue of a thread ----------------------------------------------------------------------


namespace kw {
namespace {

using test::TWinFixture;

class WinQueue : public TWinFixture {};

TEST_F(WinQueue, PostsFromEightThreadsKeepEachThreadsOrder) {
  // A message-only window gets no input or paint messages that would mix with the posts.
  const HWND wnd = Make(0, 0, {0, 0, 10, 10}, HWND_MESSAGE);
  constexpr int kThreads = 8, kEach = 2000;
  std::vector<std::vector<intptr_t>> seen(kThreads);
  // WParam carries the number of the posting thread and LParam its running count. The handler runs
  // on this thread through DispatchMessage, so the vectors need no lock.
  Handlers[wnd] = [&](uint32_t m, uintptr_t w, intptr_t l) -> std::optional<intptr_t> {
    if (m != WM_USER) return std::nullopt;
    seen[w].push_back(l);
    return 0;
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([wnd, t] {
      for (int i = 0; i < kEach; ++i) PostMessage(wnd, WM_USER, uintptr_t(t), i);
    });
  size_t total = 0;
  // The loop counts delivered messages and checks the total before each GetMessage. After the last
  // of the 16000 it therefore ends and does not block on an empty queue.
  while (total < size_t(kThreads * kEach)) {
    TMsg m;
    if (GetMessage(m)) DispatchMessage(m);
    total = 0;
    for (auto& v : seen) total += v.size();
  }
  for (auto& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), size_t(kEach));
    // Messages of different threads may interleave in any way; only the order within one thread is
    // promised.
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
  }
}

TEST_F(WinQueue, MessagesComeInTheSystemsOrderSentPostedQuitInputPostedTimerPaintTimer) {
  UseFakeClock(true);
  const HWND wnd = Make(WS_POPUP | WS_VISIBLE, 0, {100, 100, 300, 300});
  Pump();
  ClearLog();
  SetTimer(wnd, 5, 50, nullptr);
  // The timer is due from here on, before anything else is queued, and still its tick must come
  // out last. The steps below are likewise issued in a different order from the one expected.
  AdvanceFakeClockMs(60);
  InvalidateRect(wnd, nullptr, false);
  PostMessage(wnd, WM_TIMER, 7, 0);  // a posted tick waits behind the input
  headless::MouseMove(150, 150);
  PostMessage(wnd, WM_USER + 1, 0, 0);
  PostQuitMessage(3);
  PostMessage(wnd, WM_USER + 2, 0, 0);
  // The sender blocks until its message is handled, so it needs a thread of its own. That thread
  // is detached and holds the window handle by value, so it uses no local variable of this test.
  std::thread([wnd] { SendMessage(wnd, WM_USER + 9, 0, 0); }).detach();
  // The sent message is handled inside the first look at the queue, never returned.
  while (MessagesOf(wnd, {WM_USER + 9}).empty()) {
    TMsg peek;
    // The narrow range and PM_NOREMOVE leave all the queued messages in place for the loop below,
    // while the call still runs what other threads have sent.
    PeekMessage(peek, 0, WM_USER + 9, WM_USER + 9, PM_NOREMOVE);
  }
  std::vector<uint32_t> order;
  TMsg m;
  while (PeekMessage(m, 0, 0, 0, PM_REMOVE)) {
    order.push_back(m.Message);
    if (m.Message == WM_QUIT) {
      EXPECT_EQ(m.WParam, 3u);
      // A quit message belongs to no window, so there is nothing to dispatch. PeekMessage still
      // returns true for it, which lets the loop go on to the input behind it.
      continue;
    }
    // WParam tells the two WM_TIMER messages apart: 7 is the posted one and 5 the real timer.
    if (m.Message == WM_TIMER && m.WParam == 5) KillTimer(wnd, 5);
    DispatchMessage(m);
  }
  // The second posted message overtakes the quit that was requested before it, since a quit waits
  // until no posted message is left. The first WM_TIMER is the posted one, and the real tick comes
  // after the paint.
  EXPECT_EQ(order,
            (std::vector<uint32_t>{WM_USER + 1, WM_USER + 2, WM_QUIT, WM_MOUSEMOVE, WM_TIMER, WM_PAINT, WM_TIMER}));
}

TEST_F(WinQueue, GetAndPeekFilterByWindowAndRangeButQuitAlwaysComes) {
  const HWND a = Make(0, 0, {0, 0, 1, 1}, HWND_MESSAGE), b = Make(0, 0, {0, 0, 1, 1}, HWND_MESSAGE);
  PostMessage(a, WM_USER + 1, 0, 0);
  PostMessage(b, WM_USER + 2, 0, 0);
  PostMessage(a, WM_USER + 3, 0, 0);
  PostThreadMessage(GetCurrentThreadId(), WM_USER + 4, 0, 0);
  TMsg m;
  // The filter skips the older message of the other window. PM_NOREMOVE leaves this one queued,
  // and the last PeekMessage of the test takes it.
  ASSERT_TRUE(PeekMessage(m, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.Message, WM_USER + 2u);
  ASSERT_TRUE(PeekMessage(m, a, WM_USER + 3, WM_USER + 3, PM_REMOVE));
  EXPECT_EQ(m.Message, WM_USER + 3u);
  ASSERT_TRUE(PeekMessage(m, HWND(-1), 0, 0, PM_REMOVE));  // thread messages only
  EXPECT_EQ(m.Message, WM_USER + 4u);
  EXPECT_EQ(m.Wnd, 0u);
  EXPECT_FALSE(PeekMessage(m, a, WM_USER + 5, WM_USER + 9, PM_REMOVE));
  PostQuitMessage(11);
  // The same window and range found nothing two lines earlier; a quit gets past both filters.
  ASSERT_TRUE(PeekMessage(m, a, WM_USER + 5, WM_USER + 9, PM_REMOVE));
  EXPECT_EQ(m.Message, uint32_t(WM_QUIT));
  EXPECT_EQ(m.WParam, 11u);
  ASSERT_TRUE(GetMessage(m, a, 0, 0));
  EXPECT_EQ(m.Message, WM_USER + 1u);
  // The high word shows the kinds of message in the queue now. One post is left, the one that was
  // only peeked at.
  EXPECT_EQ(GetQueueStatus(QS_POSTMESSAGE) >> 16, uint32_t(QS_POSTMESSAGE));
  ASSERT_TRUE(PeekMessage(m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.Message, WM_USER + 2u);
  EXPECT_EQ(GetQueueStatus(QS_ALLPOSTMESSAGE), 0u);
}

TEST_F(WinQueue, NothingReachesADestroyedWindow) {
  const HWND wnd = Make(0, 0, {0, 0, 1, 1}, HWND_MESSAGE);
  PostMessage(wnd, WM_USER + 1, 0, 0);
  // Starting from -1 makes sure that the 0 expected later was returned by SendMessage.
  intptr_t fromThread = -1;
  std::atomic<bool> queued{false};
  std::thread t([&] {
    queued = true;
    fromThread = SendMessage(wnd, WM_USER + 2, 0, 0);
  });
  while (!queued) std::this_thread::yield();
  // The flag goes up just before the send, so this pause gives the thread time to get its message
  // into the queue while nobody is handling it.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  SetTimer(wnd, 1, 10, nullptr);
  ClearLog();
  EXPECT_TRUE(DestroyWindow(wnd));
  t.join();
  // Destroying the window releases the waiting sender with the answer 0 and does not leave it
  // blocked.
  EXPECT_EQ(fromThread, 0);
  EXPECT_FALSE(PostMessage(wnd, WM_USER + 3, 0, 0));
  EXPECT_EQ(SendMessage(wnd, WM_USER + 4, 0, 0), 0);
  // This test runs on the real clock, and 20 ms is enough for the 10 ms timer to fall due. No tick
  // may follow, because the timer went with its window.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Pump();
  EXPECT_EQ(MessagesOf(wnd), (std::vector<uint32_t>{WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(WinQueue, CrossThreadSendRunsOnTheOwnerAndAnswersTheCaller) {
  const HWND wnd = Make(0, 0, {0, 0, 1, 1}, HWND_MESSAGE);
  std::atomic<uint32_t> handlerThread{0};
  Handlers[wnd] = [&](uint32_t m, uintptr_t w, intptr_t) -> std::optional<intptr_t> {
    if (m != WM_USER) return std::nullopt;
    handlerThread = GetCurrentThreadId();
    // InSendMessage is true only while a message sent by another thread is being handled, so the
    // same question after the join gives false.
    EXPECT_TRUE(InSendMessage());
    return intptr_t(w * 3);
  };
  intptr_t answer = 0;
  std::thread t([&] { answer = SendMessage(wnd, WM_USER, 14, 0); });
  while (handlerThread == 0) WaitMessage(), Pump();
  t.join();
  // The answer is a plain variable written by the other thread, and the join makes it readable
  // here: 14 times 3 is 42.
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(handlerThread, GetCurrentThreadId());
  EXPECT_FALSE(InSendMessage());
}

TEST_F(WinQueue, WindowTimersTickOnTheClockAndCallTheirProcedure) {
  UseFakeClock(true);
  const HWND wnd = Make(0, 0, {0, 0, 1, 1}, HWND_MESSAGE);
  // A timer procedure is a plain function pointer, so its lambda cannot capture and counts in a
  // static. The static outlives the test and is set back to zero for a repeated run.
  static int procCalls = 0;
  procCalls = 0;
  SetTimer(wnd, 7, 100, nullptr);
  // A timer without a window gets its id from the system, and the returned value is needed to kill
  // it.
  const uintptr_t threadTimer = SetTimer(0, 0, 40, [](HWND, uint32_t, uintptr_t, uint32_t) { ++procCalls; });
  ASSERT_NE(threadTimer, 0u);
  Pump();
  EXPECT_TRUE(LogOf(wnd, WM_TIMER).empty());
  // One millisecond short of the window timer's 100. The 40 ms timer has been due at 40 and at 80,
  // but the two merge into one call.
  AdvanceFakeClockMs(99);
  Pump();
  EXPECT_TRUE(LogOf(wnd, WM_TIMER).empty());
  EXPECT_EQ(procCalls, 1);  // due twice by now, but one tick waits at a time
  AdvanceFakeClockMs(1);
  Pump();
  ASSERT_EQ(LogOf(wnd, WM_TIMER).size(), 1u);
  EXPECT_EQ(LogOf(wnd, WM_TIMER)[0].WParam, 7u);
  // Late: one WM_TIMER however many intervals passed.
  AdvanceFakeClockMs(1000);
  Pump();
  EXPECT_EQ(LogOf(wnd, WM_TIMER).size(), 2u);
  EXPECT_TRUE(KillTimer(wnd, 7));
  // The first call removed the timer, so the second finds nothing to kill.
  EXPECT_FALSE(KillTimer(wnd, 7));
  EXPECT_TRUE(KillTimer(0, threadTimer));
  AdvanceFakeClockMs(1000);
  Pump();
  EXPECT_EQ(LogOf(wnd, WM_TIMER).size(), 2u);
}

TEST_F(WinQueue, AHandlerSlowerThanItsTimerStillLetsProcessMessagesReturn) {
  UseFakeClock(true);
  // Each tick takes longer than the period, and each paint asks for another: the queue is
  // never empty, yet one pass ends once the tick and the paint come round a second time.
  static int ticks = 0;
  ticks = 0;
  static HWND painted = 0;
  painted = Make(0, 0, {0, 0, 8, 8});
  const uintptr_t timer = SetTimer(0, 0, 10, [](HWND, uint32_t, uintptr_t, uint32_t) {
    ++ticks;
    // Moving the clock 25 ms on in a timer of 10 ms means that the next tick is already due when
    // this one returns.
    AdvanceFakeClockMs(25);
    InvalidateRect(painted, nullptr, false);
  });
  AdvanceFakeClockMs(10);
  EXPECT_TRUE(ProcessMessages());
  EXPECT_EQ(ticks, 2);
  EXPECT_TRUE(KillTimer(0, timer));
}

// A hook that swallows left-button presses and counts what it saw.
int gHookCalls = 0;
// A result other than zero keeps the message from the window. Moves and releases give 0 and pass
// through, but they are counted too.
intptr_t SwallowPresses(int32_t code, uintptr_t wParam, intptr_t lParam) {
  ++gHookCalls;
  if (code == HC_ACTION && wParam == WM_LBUTTONDOWN) return 1;
  return 0;
}
std::vector<uint32_t> gCallWnd;
intptr_t WatchCalls(int32_t, uintptr_t, intptr_t lParam) {
  // For this kind of hook LParam points to a structure describing the call, and only the message
  // number is copied out of it.
  gCallWnd.push_back(reinterpret_cast<const TCWPStruct*>(lParam)->Message);
  return 0;
}

TEST_F(WinQueue, AMouseHookSwallowsAPressAndACallWindowHookSeesEveryCall) {
  const HWND wnd = Make(WS_POPUP | WS_VISIBLE, 0, {100, 100, 300, 300});
  Pump();
  gHookCalls = 0;
  gCallWnd.clear();
  const HHOOK mouse = SetWindowsHookEx(WH_MOUSE, SwallowPresses, 0, 0);
  const HHOOK calls = SetWindowsHookEx(WH_CALLWNDPROC, WatchCalls, 0, GetCurrentThreadId());
  ASSERT_NE(mouse, 0u);
  ClearLog();
  headless::Click(150, 150);
  Pump();
  SendMessage(wnd, WM_USER + 7, 0, 0);
  EXPECT_TRUE(UnhookWindowsHookEx(mouse));
  EXPECT_TRUE(UnhookWindowsHookEx(calls));
  EXPECT_FALSE(UnhookWindowsHookEx(calls));
  const auto mouseMsgs = MessagesOf(wnd, {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP});
  // The click consists of a move, a press and a release. The press is missing because the hook
  // took it, while the other two still arrive.
  EXPECT_EQ(mouseMsgs, (std::vector<uint32_t>{WM_MOUSEMOVE, WM_LBUTTONUP}));
  EXPECT_GE(gHookCalls, 3);
  EXPECT_NE(std::find(gCallWnd.begin(), gCallWnd.end(), WM_USER + 7), gCallWnd.end());
  // The test never sends WM_NCHITTEST itself. Finding it here shows that the hook also sees
  // messages the window layer sends while it handles input.
  EXPECT_NE(std::find(gCallWnd.begin(), gCallWnd.end(), WM_NCHITTEST), gCallWnd.end());
  ClearLog();
  headless::Click(170, 170);  // away from the first: not a double click
  Pump();
  EXPECT_EQ(MessagesOf(wnd, {WM_LBUTTONDOWN, WM_LBUTTONUP}), (std::vector<uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
}

TEST_F(WinQueue, TheIdleScriptDrivesAModalLoop) {
  UseFakeClock(true);
  const HWND wnd = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 200, 200});
  Pump();
  // A modal loop that ends on a click, with a timer that must have ticked twice.
  headless::Script([] { AdvanceFakeClockMs(100); });
  // A script step runs when the loop has nothing left to do, one at a time. The tick of the first
  // 100 ms is therefore handled before the second 100 ms pass; advancing 200 ms in one go would
  // merge both into one tick.
  headless::Script([] { AdvanceFakeClockMs(100); });
  headless::Script([] { headless::Click(50, 50); });
  SetTimer(wnd, 1, 100, nullptr);
  int ticks = 0;
  bool clicked = false;
  TMsg m;
  while (!clicked && GetMessage(m)) {
    if (m.Message == WM_TIMER) ++ticks;
    // The release is the last message of the click, and it is still dispatched before the loop
    // condition is looked at again.
    if (m.Message == WM_LBUTTONUP) clicked = true;
    DispatchMessage(m);
  }
  KillTimer(wnd, 1);
  EXPECT_TRUE(clicked);
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(headless::ScriptLeft(), 0u);
}

// A modal loop waits with WaitMessage and checks its own state between waits; a scripted step
// that only changes that state (sets a modal result) posts nothing, so the wait must end when
// the step has run. A late message from another thread stops the test from hanging if not.
TEST_F(WinQueue, AScriptedStepEndsTheWaitForMessages) {
  // Emptying the queue first matters, since any message left over would end the wait by itself and
  // hide what is being tested.
  Pump();
  bool done = false;
  headless::Script([&done] { done = true; });
  std::atomic<bool> rescued{false}, finished{false};
  const uint32_t gui = GUIThreadId();
  std::thread watchdog([&] {
    // Looks every 10 ms for up to about 5 seconds, so a passing run ends quickly and a failing one
    // wakes the wait with a posted message.
    for (int i = 0; i < 500 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!finished) {
      rescued = true;
      PostThreadMessage(gui, WM_NULL, 0, 0);
    }
  });
  while (!done) WaitMessage();
  finished = true;
  // The thread refers to local variables of this test, so it has to end before they go. The join
  // also makes the value of the rescue flag final.
  watchdog.join();
  EXPECT_FALSE(rescued) << "the wait went on after the step until a message came";
  Pump();
}

}  // namespace
}  // namespace kw
