/*
 * Steps the small animated windows by hand, 10 ms at a time, and checks when they fade, move and
 * close: floating texts, the ring shown while a button is held, and the waiting animation. An open
 * window is one found in GenericAnimForms, and the tests follow its life through that list. The
 * second fixture adds a recognisable hourglass cursor and covers nested begin and end calls, which
 * have to balance because their counts are global. The last test starts a second process to hold
 * the lock that allows one waiting animation at a time.
 */
#include "gui/base/GenericAnimForm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/UserQuestions.h"
#include "gui/base/AnimWinFixture.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/WaitAnimForm.h"
#include "gui/controls/NameDialogServices.h"
#include "gui/vcl/Application.h"
#include "platform/HandOff.h"
#include "platform/WinClock.h"
#include "platform/WinCursor.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "platform/WinWindows.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

class FloatingFeedback : public test::TAnimWinFixture {
 protected:
  void SetUp() override {
    TAnimWinFixture::SetUp();
    SetAnimTimerInterval(10);
  }
  void TearDown() override {
    // Walks a copy, because the list of open forms changes as they are deleted.
    for (TGenericAnimForm* f : std::vector<TGenericAnimForm*>(GenericAnimForms())) delete f;
    TAnimWinFixture::TearDown();
  }
  void Tick() { TickAfter(10); }
  // Compares the pointer without following it, so it may be called for a form that has already
  // been freed.
  bool IsOpen(TGenericAnimForm* f) {
    const auto& all = GenericAnimForms();
    return std::find(all.begin(), all.end(), f) != all.end();
  }
};

TEST_F(FloatingFeedback, AFloatingTextStaysOpaqueUntil447MsAndIsGoneFrom1155) {
  TGenericAnimForm* f = ShowFloatingText({500, 400}, "-6.0 dB", nullptr, 0xFFFFFFFFu, 0, -24);
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->Handle());
  EXPECT_TRUE(GetWindowLongPtr(f->Handle(), GWL_EXSTYLE) & WS_EX_TRANSPARENT);
  // Steps come every 10 ms, so the start of the fade at 447 ms shows between 440 and 450, and the
  // end at 1155 between 1150, with alpha 2 left, and 1160.
  struct TCase {
    int32_t Ms;
    int32_t Alpha;
  } cases[] = {{0, 255}, {440, 255}, {450, 254}, {800, 156}, {1150, 2}};
  const TRect start = f->Rect();
  int32_t ms = 0;
  for (const TCase& c : cases) {
    while (f->ElapsedTime < c.Ms) Tick();
    // From here on the time is counted in ms, because the form may be gone after any further step.
    ms = int32_t(f->ElapsedTime);
    EXPECT_EQ(f->Alpha, c.Alpha) << c.Ms << " ms";
  }
  EXPECT_EQ(f->Rect().Top, start.Top - 750) << "drifting up a pixel per ms after 400 ms";
  EXPECT_EQ(f->Rect().Left, start.Left);
  while (IsOpen(f) && ms < 2000) {
    Tick();
    ms += 10;
  }
  EXPECT_FALSE(IsOpen(f));
  EXPECT_EQ(ms, 1160) << "the step at 1160 ms answers alpha 0 and closes it";
}

TEST_F(FloatingFeedback, ASecondTextAtTheSamePointMakesTheFirstDriftAtOnce) {
  // The last two arguments give the direction of the drift: 24, 0 moves the text to the right,
  // where the test above used 0, -24 to move it up.
  TGenericAnimForm* first = ShowFloatingText({500, 400}, "1", nullptr, 0xFFFFFFFFu, 24, 0);
  ASSERT_TRUE(first);
  Tick();
  const TRect before = first->Rect();
  TGenericAnimForm* second = ShowFloatingText({500, 400}, "2", nullptr, 0xFFFFFFFFu, 24, 0);
  ASSERT_TRUE(second);
  // Drifting starts at 400 ms, so the second text pushes the first one's time forward to at least
  // that.
  EXPECT_GE(first->Elapsed, 400);
  Tick();
  Tick();
  EXPECT_GT(first->Rect().Left, before.Left) << "the first drifts";
  EXPECT_EQ(second->Rect().Left, before.Left) << "the second stays a moment";
  TGenericAnimForm* elsewhere = ShowFloatingText({900, 400}, "3", nullptr, 0xFFFFFFFFu, 24, 0);
  ASSERT_TRUE(elsewhere);
  EXPECT_LT(second->Elapsed, 400) << "a text at another point leaves it";
}

TEST_F(FloatingFeedback, NoFeedbackAtAnimationLevel1AndAWideTextMovesLeftOfTheEdge) {
  FancyAnimationsLevel = 1;
  EXPECT_EQ(ShowFloatingText({500, 400}, "x", nullptr, 0xFFFFFFFFu, 0, -24), nullptr);
  EXPECT_EQ(ShowHoldIndicator(500), nullptr);
  FancyAnimationsLevel = 2;
  EXPECT_EQ(ShowFloatingText({500, 400}, "", nullptr, 0xFFFFFFFFu, 0, -24), nullptr);
  // Five pixels left of the point would be 1905, and a text over 60 wide would then pass the
  // screen's edge at 1920.
  TGenericAnimForm* f = ShowFloatingText({1910, 400}, "a rather long value text", nullptr, 0xFFFFFFFFu, 0, -24);
  ASSERT_TRUE(f);
  EXPECT_GT(f->Rect().Width(), 60);
  EXPECT_EQ(f->Rect().Right, 1920) << "shifted left to fit";
  TGenericAnimForm* g = ShowFloatingText({300, 400}, "short", nullptr, 0xFFFFFFFFu, 0, -24);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->Rect().Left, 295) << "five pixels left of the point";
}

TEST_F(FloatingFeedback, AHoldRingIsSixteenScaledPixelsAndGoesAtItsDurationPlus25Ms) {
  struct TCase {
    int32_t Ppi, Size;
  } cases[] = {{96, 16}, {144, 24}};
  for (const TCase& c : cases) {
    MainDispMetrics->SetSinglePPI(c.Ppi);
    headless::MouseMove(700, 500);
    TGenericAnimForm* ring = ShowHoldIndicator(300);
    ASSERT_TRUE(ring);
    // A new animation kicks the timer's own thread for one tick at once; it is let land
    // before the steps are counted by hand, where it would add a step of its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Settle();
    EXPECT_EQ(ring->Rect().Width(), c.Size);
    EXPECT_EQ(ring->Rect().Height(), c.Size);
    headless::MouseMove(720, 510);
    Tick();
    EXPECT_EQ(ring->Rect().Left, 720 + GetSystemMetrics(SM_CXCURSOR) / 4) << "it follows the pointer";
    // With steps of 10 ms and a limit of 300 + 25 = 325, the last time seen open must be from 315
    // up to but not including 325.
    double seen = 0;  // the last step's time that kept it open
    for (int32_t i = 0; i < 100 && IsOpen(ring); ++i) {
      seen = ring->ElapsedTime;
      Tick();
    }
    EXPECT_FALSE(IsOpen(ring));
    EXPECT_LT(seen, 325) << "open while elapsed < 325 ms";
    EXPECT_GE(seen + 10, 325) << "closed by the first step at 325 ms or later";
  }
  // Closing the hold rings must leave other floating windows alone, so a text is opened beside the
  // ring.
  TGenericAnimForm* a = ShowHoldIndicator(1000);
  TGenericAnimForm* t = ShowFloatingText({300, 400}, "v", nullptr, 0xFFFFFFFFu, 0, -24);
  CloseHoldIndicators();
  Settle();
  EXPECT_FALSE(IsOpen(a));
  EXPECT_TRUE(IsOpen(t));
}

// ---- the wait cursor and the waiting animation ------------------------------------------------

class WaitFeedback : public FloatingFeedback {
 protected:
  void SetUp() override {
    FloatingFeedback::SetUp();
    // A tiny cursor made for the test has a handle of its own, so comparing GetCursor with it
    // shows whether the wait code set the hourglass.
    const uint32_t px[4] = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
    fHourglass = CreateCursorARGB(2, 2, px, 0, 0);
    fOldHourglass = GetScreenCursor(213);
    SetScreenCursor(213, fHourglass);
    fArrow = LoadCursor(0, IDC_ARROW);
    SetCursor(fArrow);
    SetUserQuestions(&ControlQuestions());
    const HWND active = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 100});
    SetActiveWindow(active);
  }
  void TearDown() override {
    while (WaitCursorLevel() > 0) EndWaitCursor();
    SetUserQuestions(nullptr);
    // The old cursor goes back into its slot before the test's own is destroyed, so the slot never
    // holds a dead handle.
    SetScreenCursor(213, fOldHourglass);
    DestroyCursor(fHourglass);
    FloatingFeedback::TearDown();
  }
  HCURSOR fHourglass = 0, fOldHourglass = 0, fArrow = 0;
};

TEST_F(WaitFeedback, TwoNestedWaitCursorsShowOnceAndRestoreAfterTheSecondEnd) {
  BeginWaitCursor();
  EXPECT_EQ(GetCursor(), fHourglass);
  BeginWaitCursor();
  EXPECT_EQ(WaitCursorNesting(), 2);
  EndWaitCursor();
  EXPECT_EQ(GetCursor(), fHourglass);
  EndWaitCursor();
  EXPECT_EQ(GetCursor(), fArrow);
  EXPECT_EQ(WaitCursorNesting(), 0);
}

TEST_F(WaitFeedback, ABeginWhileTheCursorIsHiddenShowsNothingButCounts) {
  ShowCursor(false);
  BeginWaitCursor();
  EXPECT_EQ(GetCursor(), fArrow);
  EXPECT_EQ(WaitCursorNesting(), 1);
  // Showing the pointer again halfway must not bring up the hourglass late: the inner begin just
  // counts, and the outer one has already passed.
  ShowCursor(true);
  BeginWaitCursor();
  EXPECT_EQ(GetCursor(), fArrow) << "only the outermost begin shows it";
  EndWaitCursor();
  EndWaitCursor();
  EXPECT_EQ(WaitCursorNesting(), 0);
  EXPECT_EQ(GetCursor(), fArrow);
}

TEST_F(WaitFeedback, AtLevel3TheCursorHidesBehindTheWaitingAnimation) {
  FancyAnimationsLevel = 3;
  struct TCase {
    int32_t Ppi, Size;
  } cases[] = {{96, 33}, {144, 49}};
  for (const TCase& c : cases) {
    MainDispMetrics->SetSinglePPI(c.Ppi);
    BeginWaitCursor();
    EXPECT_EQ(GetCursor(), HCURSOR(0));
    TWaitAnimForm* anim = CurrentWaitAnimation();
    ASSERT_TRUE(anim);
    // The window is not sure to exist when BeginWaitCursor returns, so its size is read after this
    // wait.
    anim->WaitUntilCreated();
    ASSERT_TRUE(anim->Created());
    EXPECT_EQ(anim->Rect().Width(), c.Size);
    EXPECT_EQ(anim->Rect().Height(), c.Size);
    BeginWaitCursor();
    EXPECT_EQ(anim->Nesting, 0) << "the cursor nests, the animation is begun once";
    EndWaitCursor();
    EXPECT_EQ(CurrentWaitAnimation(), anim);
    EndWaitCursor();
    EXPECT_EQ(CurrentWaitAnimation(), nullptr);
    EXPECT_EQ(GetCursor(), fArrow);
  }
}

TEST_F(WaitFeedback, NestedWaitAnimationsStayUntilTheSecondEnd) {
  BeginWaitAnimation();
  TWaitAnimForm* anim = CurrentWaitAnimation();
  ASSERT_TRUE(anim);
  BeginWaitAnimation();
  // Nesting counts the begins beyond the first: 0 after one and 1 after two. An end at 0 removes
  // the animation.
  EXPECT_EQ(anim->Nesting, 1);
  EndWaitAnimation();
  EXPECT_EQ(CurrentWaitAnimation(), anim);
  EXPECT_EQ(anim->Nesting, 0);
  EndWaitAnimation();
  EXPECT_EQ(CurrentWaitAnimation(), nullptr);
}

TEST_F(WaitFeedback, NoWaitingAnimationShowsWhileAnotherProcessHoldsTheLock) {
  const std::string folder = PrivateRuntimeFolder();
  ASSERT_FALSE(folder.empty());
  const std::string path = folder + "/waiting-cursor-animation.lock";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // The lock has to be held by a real second process, since the test is about an animation shown
  // by another program.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
    // The byte is written after the attempt to lock, and the parent's read blocks until it
    // arrives, so the parent cannot test too early.
    const char ok = (fd >= 0 && flock(fd, LOCK_EX) == 0) ? 1 : 0;
    (void)!write(ready[1], &ok, 1);
    // Keeps the lock held until the parent kills the child, and keeps the child from returning
    // into the test run.
    for (;;) pause();
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 1);
  BeginWaitAnimation();
  EXPECT_EQ(CurrentWaitAnimation(), nullptr);
  // The begin that showed nothing is still paired with an end.
  EndWaitAnimation();
  kill(child, SIGKILL);
  // Waiting for the child makes sure that it has ended, and its lock with it, before the next
  // begin tries to take the lock.
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  // Gone with the process that held it.
  BeginWaitAnimation();
  EXPECT_NE(CurrentWaitAnimation(), nullptr);
  EndWaitAnimation();
  EXPECT_EQ(CurrentWaitAnimation(), nullptr);
}

}  // namespace
}  // namespace kw
