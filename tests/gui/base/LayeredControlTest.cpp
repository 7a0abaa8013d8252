/*
 * Exercises click-through layered windows, both those run by the GUI thread and those that create
 * their window and paint on a thread of their own. A probe control records its paint steps and its
 * destruction, and gates hold its thread at chosen points so that races happen in a fixed order.
 * Ticks of the shared timer drive the painting, while Release asks for destruction through a
 * message, so the GUI thread must pump before a released control is gone.
 */
#include "gui/base/LayeredControl.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "gui/base/AnimTimer.h"
#include "gui/base/AnimWinFixture.h"
#include "gui/vcl/Messages.h"
#include "platform/WinClock.h"
#include "platform/WinCursor.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinWindows.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

// Holds a thread at a point until the test lets it go.
struct TLayeredGate {
  std::mutex Lock;
  std::condition_variable Changed;
  // Both flags only go from false to true, so a gate serves once: after Let, a later Hold passes
  // straight through.
  bool Entered = false, Open = false;
  void Hold() {
    std::unique_lock<std::mutex> l(Lock);
    Entered = true;
    Changed.notify_all();
    // The wait tests the flag and not just the notification, so a Let that came before Hold is not
    // lost.
    Changed.wait(l, [this] { return Open; });
  }
  void WaitEntered() {
    std::unique_lock<std::mutex> l(Lock);
    Changed.wait(l, [this] { return Entered; });
  }
  bool WaitEnteredFor(int ms) {
    std::unique_lock<std::mutex> l(Lock);
    // Returns whether the thread has arrived; with 0 ms it merely polls.
    return Changed.wait_for(l, std::chrono::milliseconds(ms), [this] { return Entered; });
  }
  void Let() {
    std::lock_guard<std::mutex> l(Lock);
    Open = true;
    Changed.notify_all();
  }
};

// Counts destroyed probes. It is atomic because a control with its own thread is involved, and the
// thread id below is stored before the count rises, so a reader who sees the new count may read
// the id.
std::atomic<int> gProbeFreed{0};
std::thread::id gProbeFreedOn;

class TLayeredProbe : public TThreadedLayeredControl {
 public:
  using TThreadedLayeredControl::TThreadedLayeredControl;
  ~TLayeredProbe() override {
    // The thread calls PaintThreaded and uses the members below. It has to end before they are
    // destroyed, which would be too late in the base class's destructor.
    StopThread();
    gProbeFreedOn = std::this_thread::get_id();
    ++gProbeFreed;
  }
  // The gates and SendTo are plain pointers and handles read by the control's thread, so a test
  // sets them before Start.
  TLayeredGate* CreationGate = nullptr;  // holds the window's creation
  TLayeredGate* StepGate = nullptr;      // holds the first paint step
  HWND SendTo = 0;                       // the first paint step sends a message there
  std::atomic<bool> Sending{false};
  std::mutex StepLock;
  std::condition_variable Stepped;
  std::vector<int32_t> Pending;
  std::vector<std::thread::id> StepThreads;

  void PaintThreaded() override {
    // Taken before anything that can block, so the number belongs to the start of this step.
    const int32_t pending = PendingSteps();
    {
      std::lock_guard<std::mutex> l(StepLock);
      Pending.push_back(pending);
      StepThreads.push_back(std::this_thread::get_id());
    }
    Stepped.notify_all();
    // The lock is already released here, so a test can examine the record while the step is held.
    // Reading the size without it is sound because only this thread adds entries.
    if (StepGate && Pending.size() == 1) StepGate->Hold();
    // The exchange lets a single step send. SendMessage blocks this thread until the window's own
    // thread has handled the message.
    if (SendTo && !Sending.exchange(true)) SendMessage(SendTo, WM_USER + 1, 0, 0);
  }
  bool WaitStepsFor(size_t n, int ms) {
    std::unique_lock<std::mutex> l(StepLock);
    return Stepped.wait_for(l, std::chrono::milliseconds(ms), [&] { return Pending.size() >= n; });
  }

 protected:
  intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    // WM_NCCREATE arrives while the window is still being created, so holding it keeps Created
    // false for as long as the test wants.
    if (message == WM_NCCREATE && CreationGate) CreationGate->Hold();
    return TThreadedLayeredControl::WindowProc(message, wParam, lParam);
  }
};

class LayeredControl : public test::TAnimWinFixture {
 protected:
  void SetUp() override {
    TAnimWinFixture::SetUp();
    gProbeFreed = 0;
  }
  // Pumps until the probe was freed (its relay's message may still be on its way).
  void PumpUntilFreed() {
    // Gives up after 2000 rounds without failing, so callers check the count themselves.
    for (int i = 0; i < 2000 && gProbeFreed.load() == 0; ++i) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

TEST_F(LayeredControl, AnEmptyRectangleMakesAOnePixelWindowAndBitmap) {
  auto* c = new TLightweightLayeredControl(nullptr);
  // The right side equals the left and the bottom lies above the top; both dimensions are raised
  // to 1 while the top left corner stays.
  c->SetBounds({50, 60, 50, 40}, false);
  c->Start();
  ASSERT_TRUE(c->Handle());
  TRect r;
  GetWindowRect(c->Handle(), r);
  EXPECT_EQ(r, (TRect{50, 60, 51, 61}));
  EXPECT_EQ(c->Bitmap()->GetWidth(), 1);
  EXPECT_EQ(c->Bitmap()->GetHeight(), 1);
  EXPECT_EQ(c->Bitmap()->BitCount(), 32);
  const auto ex = uint32_t(GetWindowLongPtr(c->Handle(), GWL_EXSTYLE));
  for (uint32_t bit : {WS_EX_LAYERED, WS_EX_TRANSPARENT, WS_EX_TOPMOST, WS_EX_NOACTIVATE, WS_EX_TOOLWINDOW})
    EXPECT_TRUE(ex & bit) << std::hex << bit;
  EXPECT_TRUE(IsWindowVisible(c->Handle()));
  EXPECT_EQ(SendMessage(c->Handle(), WM_NCHITTEST, 0, 0), HTTRANSPARENT);
  EXPECT_EQ(SendMessage(c->Handle(), WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);
  delete c;
}

TEST_F(LayeredControl, ReleasingTwicePostsOneRequestAndFreesOnTheGUIThread) {
  auto* c = new TLayeredProbe(nullptr);
  c->SetBounds({10, 10, 30, 30}, false);
  c->Start();
  const HWND wnd = c->Handle();
  c->Release();
  c->Release();
  int requests = 0;
  TMsg m;
  std::vector<TMsg> taken;
  // Taking the requests off the queue without dispatching them allows them to be counted while the
  // control is still alive.
  while (PeekMessage(m, wnd, CM_RELEASE, CM_RELEASE, PM_REMOVE)) {
    ++requests;
    taken.push_back(m);
  }
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(gProbeFreed.load(), 0);
  // Dispatching the request destroys the control, so from here only the saved handle may be used.
  for (const TMsg& t : taken) DispatchMessage(t);
  EXPECT_EQ(gProbeFreed.load(), 1);
  EXPECT_FALSE(IsWindow(wnd));
}

TEST_F(LayeredControl, MoveToCursorFollowsTheCursorOnlyWhileItShows) {
  struct TCase {
    int32_t Alpha;
    TRect Expected;
  } cases[] = {{0, {100, 100, 120, 110}}, {255, {305, 195, 325, 205}}, {1, {305, 195, 325, 205}}};
  for (const TCase& k : cases) {
    auto* c = new TLightweightLayeredControl(nullptr);
    c->SetBounds({100, 100, 120, 110}, false);
    c->Start();
    headless::MouseMove(300, 200);
    c->Alpha = k.Alpha;
    c->MoveToCursor({5, -5});
    EXPECT_EQ(c->Rect(), k.Expected) << "alpha " << k.Alpha;
    TRect r;
    GetWindowRect(c->Handle(), r);
    EXPECT_EQ(r, k.Expected) << "alpha " << k.Alpha;
    delete c;
  }
}

TEST_F(LayeredControl, InsertAfterAnOrdinaryWindowLandsJustAboveItsTopLevelWindow) {
  const HWND lower = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 200, 200});
  const HWND upper = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 200, 200});
  const HWND child = Make(WS_CHILD | WS_VISIBLE, 0, {10, 10, 50, 50}, lower);
  auto* c = new TLightweightLayeredControl(nullptr);
  c->Start();
  // The windows are listed from the top down, so a smaller index means nearer the viewer.
  auto indexOf = [](HWND h) {
    const auto all = EnumWindows();
    return int(std::find(all.begin(), all.end(), h) - all.begin());
  };
  EXPECT_LT(indexOf(c->Handle()), indexOf(upper)) << "top-most at first";
  // The child belongs to lower, so the control has to land directly above lower and therefore
  // beneath upper, which shows that it also gave up its top-most place.
  c->SetInsertAfter(child);
  EXPECT_EQ(indexOf(c->Handle()) + 1, indexOf(lower));
  EXPECT_GT(indexOf(c->Handle()), indexOf(upper));
  c->SetInsertAfter(HWND_TOPMOST);
  EXPECT_EQ(indexOf(c->Handle()), 0);
  delete c;
}

TEST_F(LayeredControl, AThreadedControlReleasedBeforeItsWindowExistsIsFreedOnTheGUIThread) {
  TLayeredGate gate;
  auto* c = new TLayeredProbe(nullptr);
  c->CreationGate = &gate;
  c->SetThreaded(true);
  c->Start();
  gate.WaitEntered();
  EXPECT_FALSE(c->Created());
  // The thread is held inside the window's creation, so there is no finished window to post to,
  // and two releases must still end in one destruction.
  c->Release();
  c->Release();
  EXPECT_EQ(gProbeFreed.load(), 0) << "the relay's request waits for the GUI thread's loop";
  gate.Let();
  PumpUntilFreed();
  EXPECT_EQ(gProbeFreed.load(), 1);
  EXPECT_EQ(gProbeFreedOn, std::this_thread::get_id());
}

TEST_F(LayeredControl, APaintThreadKeepsSteppingWhileTheGUIThreadIsBlocked) {
  TLayeredGate gate;
  auto* c = new TLayeredProbe(nullptr);
  c->StepGate = &gate;
  c->SetBounds({0, 0, 33, 33}, false);
  c->SetThreaded(true);
  c->Start();
  c->WaitUntilCreated();
  // Created is checked because the wait alone does not prove that the window was made.
  ASSERT_TRUE(c->Created());
  // From here the GUI thread handles no message until the end. The paint thread joins the
  // timer just after its window exists: tick until its first step runs.
  for (int i = 0; i < 50 && !gate.WaitEnteredFor(i ? 200 : 0); ++i) SharedAnimTimer()->Tick();
  // A poll with 0 ms tells a first step that arrived from a loop that ran out of attempts.
  ASSERT_TRUE(gate.WaitEnteredFor(0));
  for (int i = 0; i < 3; ++i) SharedAnimTimer()->Tick();  // missed while the first step runs
  gate.Let();
  // A tick that comes before the first step has wholly returned is missed as well.
  int32_t after = 0;
  // Ticks once and then waits up to 500 ms for the second step, repeating if that tick was missed
  // too. If one tick is enough, after is 1 and the step reports 3 + 1 = 4; with one more missed it
  // reports 5.
  while (after < 50 && !c->WaitStepsFor(2, after ? 500 : 0)) {
    SharedAnimTimer()->Tick();
    ++after;
  }
  {
    std::lock_guard<std::mutex> l(c->StepLock);
    ASSERT_EQ(c->Pending.size(), 2u);
    EXPECT_EQ(c->Pending[0], 1);
    EXPECT_EQ(c->Pending[1], 3 + after) << "missed ticks + 1";
    EXPECT_NE(c->StepThreads[1], std::this_thread::get_id());
  }
  c->Release();
  PumpUntilFreed();
  EXPECT_EQ(gProbeFreed.load(), 1);
}

TEST_F(LayeredControl, StoppingThePaintThreadAnswersItsSendToTheGUIThread) {
  // A window of the GUI thread that the paint thread asks something, as it asks the window
  // under the pointer for its cursor.
  std::atomic<int> asked{0};
  // The handler runs on the thread that made the window, so the paint thread's send can finish
  // only when this thread handles sent messages.
  const HWND gui = CreateWindowHandle([&asked](const TMsg& m) -> intptr_t {
    if (m.Message == WM_USER + 1) ++asked;
    return 0;
  });
  auto* c = new TLayeredProbe(nullptr);
  c->SendTo = gui;
  c->SetBounds({0, 0, 33, 33}, false);
  c->SetThreaded(true);
  c->Start();
  c->WaitUntilCreated();
  ASSERT_TRUE(c->Created());
  // Sending turns true just before the send, so once it is seen the paint thread is at or about to
  // enter its blocking call.
  for (int i = 0; i < 500 && !c->Sending.load(); ++i) {
    SharedAnimTimer()->Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(c->Sending.load());
  // Stopped while its send waits for this thread: a plain join would wait for ever.
  std::atomic<bool> stopped{false};
  // Allows 2000 * 10 ms = 20 s. If this thread is deadlocked it cannot report a failure itself, so
  // the watchdog ends the whole process.
  std::thread watchdog([&] {
    for (int i = 0; i < 2000 && !stopped.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (stopped.load()) return;
    std::fprintf(stderr, "the stop still waited for the paint thread after 20 s\n");
    std::_Exit(1);
  });
  // The destructor stops the thread from here and must handle the waiting send meanwhile; the
  // count of 1 in asked shows that it was answered.
  delete c;
  stopped = true;
  watchdog.join();
  EXPECT_EQ(gProbeFreed.load(), 1);
  EXPECT_EQ(asked.load(), 1);
  DestroyWindowHandle(gui);
}

TEST_F(LayeredControl, ThePushedPictureShowsWithItsAlphaOnTheComposedScreen) {
  // Over black, the screen shows the picture's own contribution and nothing else.
  headless::SetDesktopColour(0x000000);
  auto* c = new TLightweightLayeredControl(nullptr);
  c->SetBounds({400, 300, 410, 310}, false);
  for (int y = 0; y < 10; ++y)  // half-covered green, premultiplied
    for (int x = 0; x < 10; ++x) reinterpret_cast<uint32_t*>(c->Bitmap()->GetScanLine(y))[x] = 0x80008000u;
  c->Start();
  c->Fade = 128;  // alpha x fade / 256 = 127
  c->UpdateLayered();
  const uint32_t p = headless::ScreenPixel(405, 305) & 0xFFFFFF;
  // The premultiplied green 128 is scaled by 127 / 255 to about 63; the tolerance covers rounding
  // in the blend.
  EXPECT_NEAR(int((p >> 8) & 0xFF), 128 * 127 / 255, 2);
  c->SetVisible(false);
  EXPECT_EQ(headless::ScreenPixel(405, 305) & 0xFFFFFF, 0u);
  delete c;
}

}  // namespace
}  // namespace kw
