/*
 * Checks the tick interval, the smoothing arithmetic built on it, and how ticks reach registered
 * steps on the GUI thread. The interval cases replace the two DWM function pointers with local
 * functions whose refresh rate is a global. The delivery tests acquire the shared timer, mostly
 * turn automatic ticking off and call Tick themselves; a tick only posts work, so the steps run
 * when messages are pumped, and each run logs how many ticks it covers. Timer, interval and
 * pointers outlive a single test, so they are set back at the end.
 */
#include "gui/base/AnimTimer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/VistaUtil.h"
#include "gui/base/InfiniteDrag.h"
#include "platform/WinHeadless.h"
#include "platform/WinMessages.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

// A compositor refreshing at the rate a test sets.
uint32_t gRefreshHz = 144;
HRESULT CompositionOn(int32_t* on) {
  *on = 1;
  return S_OK;
}
HRESULT Timing(void*, void* record) {
  auto* t = static_cast<TDwmTimingInfo*>(record);
  // The caller must fill in Size before the call; with another value the call fails and leaves the
  // rate unset.
  if (t->Size != 292) return E_NOTIMPL;
  t->RefreshNumerator = gRefreshHz;
  t->RefreshDenominator = 1;
  return S_OK;
}

class AnimTimer : public test::TWinFixture {
 protected:
  void TearDown() override {
    DwmIsCompositionEnabled = Bound;
    DwmGetCompositionTimingInfo = nullptr;
    headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
    TWinFixture::TearDown();
  }
  // Initialised when the fixture is constructed, before the test body replaces the pointer, so
  // TearDown can put the earlier one back.
  decltype(DwmIsCompositionEnabled) Bound = DwmIsCompositionEnabled;
};

TEST_F(AnimTimer, TheIntervalComesFromTheCompositorOrTheDisplayMode) {
  struct TCase {
    int32_t Compositor;  // 0: none
    int32_t ModeHz;
    int32_t Frames;
    // The sign tells the source: positive from the compositor's rate, negative from the display
    // mode's.
    int32_t Expected;
  } cases[] = {
      {144, 60, 0, 12},    // 1000 / 144 rounded down is 6, doubled once to reach 8 or more
      {30, 30, 0, -16},    // 33 ms is above 20: the mode (30 Hz, below 50) gives 60 Hz's frame
      {0, 240, 0, -16},    // 240 halves to 120 and 60
      {0, 60, 1, -33},     // two frames
      {60, 60, 0, 16},     // a plain 60 Hz compositor
      {0, 0, 0, -16},      // a display that does not say
      {240, 60, 0, 8},     // 4 doubled once
  };
  for (const TCase& c : cases) {
    headless::SetSingleMonitor(1920, 1080, 96, c.ModeHz, 40);
    DwmIsCompositionEnabled = c.Compositor ? CompositionOn : nullptr;
    DwmGetCompositionTimingInfo = c.Compositor ? Timing : nullptr;
    gRefreshHz = uint32_t(c.Compositor);
    EXPECT_EQ(ComputeAnimInterval(c.Frames), c.Expected) << c.Compositor << " Hz compositor, " << c.ModeHz << " Hz mode";
  }
}

TEST_F(AnimTimer, SmoothingAndDecayFollowTheInterval) {
  const int32_t savedFactor = SmoothingFactor, savedInterval = AnimTimerInterval;
  SetSmoothingFactor(0);
  EXPECT_EQ(SmoothingCoefficient, 1.0f);
  SetAnimTimerInterval(16);
  SetSmoothingFactor(256);
  // 256 * 1.07421875 is 275, so 0.01 to the power 16 / 275 is about 0.765 and the coefficient
  // about 0.235.
  EXPECT_NEAR(SmoothingCoefficient, 1 - std::exp(16 * std::log(0.01) / (256 * 1.07421875)), 1e-6);
  EXPECT_EQ(AnimDecayFactor(0), 0.0);
  EXPECT_EQ(AnimDecayFactor(-5), 0.0);
  const int32_t interval = GetAnimTimerInterval();
  EXPECT_NEAR(AnimDecayFactor(interval), 0.01, 1e-12) << "1 % left after one tick of that time";
  SetSmoothingFactor(savedFactor);
  SetAnimTimerInterval(savedInterval);
}

struct TStepper {
  std::vector<int32_t> Pending;
  bool RemoveSelf = false;
  void Step() {
    Pending.push_back(AnimTimerPendingSteps());
    // The proc built here matches the registered one by object and method. It is removed while the
    // tick that called it is still being handled.
    if (RemoveSelf) AnimTimerRemove(MakeProc<&TStepper::Step>(this));
  }
};

TEST_F(AnimTimer, StepsRunOnTheGUIThreadWithTheTicksThatCameMeanwhile) {
  ASSERT_TRUE(AcquireAnimTimer());
  TSharedAnimTimer* shared = SharedAnimTimer();
  shared->SetAutoTick(false);
  Pump();  // a tick still on its way from earlier
  TStepper a, b;
  EXPECT_TRUE(AnimTimerAdd(true, MakeProc<&TStepper::Step>(&a)));
  EXPECT_EQ(a.Pending, (std::vector<int32_t>{0})) << "ran at once, outside a tick";
  EXPECT_TRUE(AnimTimerAdd(true, MakeProc<&TStepper::Step>(&a)));
  EXPECT_EQ(a.Pending.size(), 1u) << "registered already: not run again";
  // With false the step is not run at registration, so its first entry comes from a tick.
  EXPECT_TRUE(AnimTimerAdd(false, MakeProc<&TStepper::Step>(&b)));
  shared->Tick();
  shared->Tick();
  shared->Tick();  // the GUI thread was busy for three ticks
  Pump();
  EXPECT_EQ(a.Pending, (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(b.Pending, (std::vector<int32_t>{3}));
  b.RemoveSelf = true;
  shared->Tick();
  Pump();
  shared->Tick();
  Pump();
  // The second tick no longer finds b, while a, registered beside it, still gets both.
  EXPECT_EQ(b.Pending, (std::vector<int32_t>{3, 1}));
  EXPECT_EQ(a.Pending, (std::vector<int32_t>{0, 3, 1, 1}));
  EXPECT_TRUE(AnimTimerRemoveObject(&a));
  EXPECT_FALSE(AnimTimerRemoveObject(&a));
  EXPECT_FALSE(AnimTimerRemove(MakeProc<&TStepper::Step>(&b)));
  shared->SetAutoTick(true);
}

// A tick waits behind the input: steps that take longer than the interval find the next
// tick posted when they end, and the user's input must still come first.
TEST_F(AnimTimer, TicksComeAfterTheInput) {
  ASSERT_TRUE(AcquireAnimTimer());
  TSharedAnimTimer* shared = SharedAnimTimer();
  shared->SetAutoTick(false);
  Pump();
  TStepper s;
  ASSERT_TRUE(AnimTimerAdd(false, MakeProc<&TStepper::Step>(&s)));
  Make(WS_POPUP | WS_VISIBLE, 0, {100, 100, 300, 300});
  Pump();
  // Posted before the mouse move, so plain first-in, first-out order would deliver the timer
  // message first.
  shared->Tick();
  headless::MouseMove(150, 150);
  std::vector<uint32_t> order;
  TMsg m;
  while (PeekMessage(m, 0, 0, 0, PM_REMOVE)) {
    if (m.Message == WM_TIMER || m.Message == WM_MOUSEMOVE) order.push_back(m.Message);
    DispatchMessage(m);
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{WM_MOUSEMOVE, WM_TIMER}));
  EXPECT_EQ(s.Pending, (std::vector<int32_t>{1})) << "the tick ran the step";
  EXPECT_TRUE(AnimTimerRemoveObject(&s));
  shared->SetAutoTick(true);
}

TEST_F(AnimTimer, RealTicksArriveWhileAStepIsRegistered) {
  ASSERT_TRUE(AcquireAnimTimer());
  SetAnimTimerInterval(5);
  TStepper s;
  ASSERT_TRUE(AnimTimerAdd(false, MakeProc<&TStepper::Step>(&s)));
  AnimTimerKick();
  // GetMessage waits for a message, so this loop only ends because real ticks keep arriving.
  TMsg m;
  while (s.Pending.size() < 3 && GetMessage(m)) DispatchMessage(m);
  AnimTimerRemoveObject(&s);
  int32_t steps = 0;
  // One late run may cover several ticks, so the ticks are summed rather than the runs counted.
  for (int32_t p : s.Pending) steps += p;
  EXPECT_GE(steps, 3);
  SetAnimTimerInterval(16);
}

}  // namespace
}  // namespace kw
