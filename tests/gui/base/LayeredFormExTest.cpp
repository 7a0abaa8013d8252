/*
 * Checks the animated showing and hiding of layered forms and controls, first as plain formulas,
 * then as single frames, then over time. Progress runs from 0, fully shown, to 1, hidden, and the
 * style chooses how a frame fades and shrinks along the way. The timed tests advance a simulated
 * clock one timer interval at a time and count the milliseconds until the animation stops.
 */
#include "gui/base/LayeredFormEx.h"

#include <gtest/gtest.h>

#include "gui/base/AnimTimer.h"
#include "gui/base/AnimWinFixture.h"
#include "gui/base/FormSnap.h"
#include "gui/vcl/Application.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinWindows.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

class LayeredFormEx : public test::TAnimWinFixture {
 protected:
  void SetUp() override {
    TAnimWinFixture::SetUp();
    // Has to equal the step in Tick, or the milliseconds counted by the tests would not match the
    // timer's steps.
    SetAnimTimerInterval(10);
  }
  void Tick() { TickAfter(10); }
};

TEST_F(LayeredFormEx, TheFadeAndTheZoomFollowTheProgress) {
  struct TCase {
    int32_t Style;
    double P;
    // The factor may exceed 1, as the 1.5 at progress 0 does; the picture then keeps full alpha
    // until the value falls below 1.
    double Fade;
  } cases[] = {{1, 0.0, 1.5}, {1, 0.155, 1.0}, {1, 0.5, 0.3634}, {1, 1.0, 0.0021}, {2, 0.0, 1.0}, {2, 0.5, 0.0428},
               {2, 0.99, 0.0001}, {3, 0.156, 1.0}};
  for (const TCase& c : cases)
    EXPECT_NEAR(LayeredTransitionFade(c.Style, c.P), c.Fade, 0.002) << "style " << c.Style << " at " << c.P;
  EXPECT_GE(LayeredTransitionFade(1, 0.155), 1.0) << "full alpha up to about 0.156";
  EXPECT_LT(LayeredTransitionFade(1, 0.157), 1.0);
  EXPECT_NEAR(LayeredTransitionScale(1.0), 0.842, 0.0005);
  EXPECT_DOUBLE_EQ(LayeredTransitionScale(0.0), 1.0);
}

TEST_F(LayeredFormEx, EachStyleDrawsItsFrame) {
  auto alphaAt = [](TDIB& d, int x, int y) { return int(d.GetScanLine(y)[x * 4 + 3]); };
  // Starts from an opaque white square, so alpha left in the result comes from the transition
  // alone. The caller owns the returned bitmap.
  auto frame = [](int32_t style, double p) {
    auto* d = new TDIB(64, 64, 32);
    d->FillRect({0, 0, 64, 64}, 0xFFFFFFFFu, 256);
    DrawLayeredTransition(*d, p, style, 0, 0);
    return d;
  };
  std::unique_ptr<TDIB> shown(frame(1, 0.0));
  EXPECT_EQ(alphaAt(*shown, 0, 0), 255) << "at 0 the content is pushed unchanged";
  std::unique_ptr<TDIB> faded(frame(0, 0.25));
  // Style 0 fades evenly: 255 * (1 - 0.25) is about 191.
  EXPECT_NEAR(alphaAt(*faded, 0, 0), 191, 1);
  std::unique_ptr<TDIB> zoom(frame(1, 0.5));
  EXPECT_NEAR(alphaAt(*zoom, 32, 32), 255 * 0.3634, 3) << "the centre keeps its colour, faded";
  // The factor 4 separates shrinking from fading, since a fade alone would lower the corner and
  // the centre alike.
  EXPECT_LT(alphaAt(*zoom, 0, 0) * 4, alphaAt(*zoom, 32, 32)) << "the corners shrank away";
  // The rows of the middle column that keep something.
  auto rows = [&](TDIB& d) {
    // Both stay -1 if the column is wholly transparent.
    int first = -1, last = -1;
    for (int y = 0; y < 64; ++y)
      if (alphaAt(d, 32, y) > 0) {
        if (first < 0) first = y;
        last = y;
      }
    return std::pair<int, int>(first, last);
  };
  std::unique_ptr<TDIB> top(frame(3, 0.5)), bottom(frame(4, 0.5));
  const auto t = rows(*top), b = rows(*bottom);
  EXPECT_GT(t.first, b.first) << "style 3: the top edge recedes further";
  EXPECT_GT(t.second, b.second) << "style 4: the bottom edge recedes further";
}

TEST_F(LayeredFormEx, HidingTakes400MsShowing200AndASpeedFactorOf2HalvesBoth) {
  struct TCase {
    float Factor;
    // A show moves 0.05 per 10 ms step, so 20 steps take 200 ms; factor 2 doubles the step and
    // leaves 10. Hiding takes twice as long as showing.
    int32_t HideMs, ShowMs;
  } cases[] = {{1.0f, 400, 200}, {2.0f, 200, 100}};
  for (const TCase& c : cases) {
    TLayeredFormEx form(nullptr);
    form.SpeedFactor = c.Factor;
    form.SetContentRect({100, 100, 200, 160}, false);
    form.ShowForm();
    Settle();
    ASSERT_TRUE(form.Visible());
    // Starts the hide and runs its first step at once, which is why the count below begins at 10.
    // The form stays visible until the last step closes it.
    form.SetVisibleAnim(false);
    EXPECT_FALSE(form.VisibleAnim()) << "hiding";
    int32_t ms = 10;  // the step run at once
    while (form.Visible() && ms < 2000) {
      Tick();
      ms += 10;
    }
    EXPECT_NEAR(ms, c.HideMs, 10) << "factor " << c.Factor << " progress " << form.Progress();
    EXPECT_FALSE(IsWindowVisible(form.Handle())) << "closed at the end";
    form.SetVisibleAnim(true);
    EXPECT_TRUE(form.Visible());
    // One step has already run: 1 - 0.05 = 0.95, or 0.90 at factor 2.
    EXPECT_NEAR(form.Progress(), 1.0f - 0.05f * c.Factor, 1e-5) << "a show starts hidden; one step has run";
    ms = 10;
    while (form.Animating() && ms < 2000) {
      Tick();
      ms += 10;
    }
    EXPECT_NEAR(ms, c.ShowMs, 10) << "factor " << c.Factor;
    EXPECT_FLOAT_EQ(form.Progress(), 0.0f);
    EXPECT_TRUE(form.VisibleAnim());
  }
}

std::atomic<int> gExFreed{0};
class TExProbe : public TThreadedLayeredControlEx {
 public:
  using TThreadedLayeredControlEx::TThreadedLayeredControlEx;
  ~TExProbe() override { ++gExFreed; }
};

TEST_F(LayeredFormEx, AControlHiddenWithoutEverShowingIsReleasedAfterOneHide) {
  gExFreed = 0;
  auto* c = new TExProbe(nullptr);
  c->SetBounds({10, 10, 40, 40}, false);
  // The hide is requested before Start, so it runs without a show before it and still takes its
  // full time.
  c->SetVisibleAnim(false);
  c->Start();
  int32_t ms = 0;
  // The control frees itself during one of these ticks, so the loop watches the counter and never
  // touches c.
  while (gExFreed.load() == 0 && ms < 2000) {
    Tick();
    ms += 10;
  }
  EXPECT_EQ(gExFreed.load(), 1);
  EXPECT_NEAR(ms, 400, 10);
}

}  // namespace
}  // namespace kw
