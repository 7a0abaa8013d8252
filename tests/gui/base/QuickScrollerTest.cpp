// Scroll bars driven the way a user drives them: a scroller on a shown window under the
// headless backend, its arrows held and its knob dragged and flung with injected mouse input
// and the fake clock, its animation ticked by hand; its ranges, views and looks as tables.
#include "gui/base/QuickScroller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "gui/base/AnimTimer.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickTimer.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Form.h"
#include "platform/WinClock.h"
#include "platform/WinCursor.h"
#include "platform/WinHeadless.h"
#include "gui/base/ShownRootFixture.h"

namespace kw {
namespace {

// Checks TQuickScroller from the outside: each test sets options and a range, sends input or calls
// a setter, then compares positions, knob geometry, colours or painted pixels with worked values.
// The fixture places one horizontal bar at a fixed spot, so the literal pointer coordinates in the
// tests are screen positions on it. Its change handler stamps each change with the clock, and
// tests that read ChangeTimes clear it first, since setting up may already have added entries.
// Many case tables are cumulative: a row starts from the position the row before it left, so
// reordering rows changes the expected numbers.
class QuickScroller : public test::TShownRootFixture {
 protected:
  void SetUp() override {
    // The base goes first because Form and Root are used right after it.
    TShownRootFixture::SetUp();
    S = new TQuickScroller(Form);
    S->SetBounds(100, 50, 200, 16);  // screen (200, 150) .. (400, 166)
    S->SetParent(Root);
    // The handler is a captureless lambda, so the fixture travels as its data pointer. It divides
    // nanoseconds by 1e6 just as NowMs does, which lets a test subtract the two and compare whole
    // milliseconds exactly.
    S->OnChange = TNotifyEvent{[](void* d, TObject*) {
      auto* self = static_cast<QuickScroller*>(d);
      self->ChangeTimes.push_back(double(ClockNanos()) / 1e6);
    }, this};
    ShowForm();
  }
  double NowMs() const { return double(ClockNanos()) / 1e6; }
  TQuickScroller* S = nullptr;
  std::vector<double> ChangeTimes;
};

TEST_F(QuickScroller, AHeldArrowStepsAtOnceThenAfter240AndEvery30) {
  S->SetOptions(nbSlideKnob);
  ASSERT_NE(S->EndArrow(), nullptr);
  EXPECT_EQ(S->EndArrow()->BoundsRect(), (TRect{177, 0, 200, 16}));
  int32_t releases = 0;
  S->OnRelease = TNotifyEvent{[](void* d, TObject*) { ++*static_cast<int32_t*>(d); }, &releases};
  // Screen x 390 is 190 inside the bar, within the end arrow's 177 to 200.
  MoveTo(390, 158);
  ChangeTimes.clear();
  const double start = NowMs();
  Button(true);
  // 310 ms lies between the repeat at 300 and the one due at 330, so exactly four steps fit: the
  // press itself, then 240, 270 and 300.
  Wait(310);
  Button(false);
  std::vector<double> at;
  for (double t : ChangeTimes) at.push_back(t - start);
  EXPECT_EQ(at, (std::vector<double>{0, 240, 270, 300}));
  EXPECT_EQ(S->Position(), 4);
  EXPECT_EQ(releases, 1);
  Wait(100);
  EXPECT_EQ(S->Position(), 4) << "released, the repeat stops";
}

TEST_F(QuickScroller, AFlingDividesByTheTimeSinceThePreviousSample) {
  S->SetInertiaTime(400);
  const double interval = std::abs(GetAnimTimerInterval());
  struct TCase {
    int32_t SecondMoveAfter, ReleaseAfter;
    // Divisor is the time in ms the travelled distance is divided by. In the first row it equals
    // the 40 ms from the first move to the release; in the second it is 1250, although the release
    // comes 150 ms after that move.
    double Divisor;
  } cases[] = {{30, 40, 40}, {100, 150, 1250}};
  for (const TCase& c : cases) {
    // The previous row leaves its fling running, so it is stopped and the position put back to 0;
    // otherwise the knob would not be under the pointer at x 208.
    S->StopInertia();
    S->SetPosition(0);
    Ticks(1);
    Settle();
    MoveTo(208, 158);  // on the knob
    Button(true);
    MoveTo(228, 158);
    // Taken between the two moves, because the expected speed is measured from this sample to the
    // position at release.
    const double p1 = S->Position();
    Wait(c.SecondMoveAfter);
    MoveTo(248, 158);
    ASSERT_GT(S->Position(), p1);
    Wait(c.ReleaseAfter - c.SecondMoveAfter);
    const double end = S->Position();
    Button(false);
    // Distance over time gives units per ms, the interval turns that into units per animation
    // tick, and one decay step is already applied by the time of the release.
    const double expected = (end - p1) / c.Divisor * interval * AnimDecayFactor(400);
    EXPECT_NEAR(S->FlingSpeed(), expected, 1e-9) << "released " << c.ReleaseAfter << " ms after the sample";
    EXPECT_TRUE(S->InertiaRunning());
  }
  const double before = S->Position();
  Ticks(3);
  EXPECT_GT(S->Position(), before) << "it keeps moving";
  // Enough ticks for the decay to bring the second row's fling to an end.
  Ticks(2000);
  EXPECT_FALSE(S->InertiaRunning());
}

TEST_F(QuickScroller, AnElasticFlingOvershootsAFifthOfTheRoomAtMostAndSpringsBack) {
  S->SetOptions(nbHideArrows | nbSlideKnob | nbElastic | nbAutoElastic);
  S->SetRange(0, 100, 0);
  S->SetInertiaTime(500);
  // The elastic option widens the range 0 to 100 by 300 on both sides, while MoveMax keeps the
  // real end at 100.
  EXPECT_EQ(S->Min(), -300);
  EXPECT_EQ(S->Max(), 400);
  EXPECT_EQ(S->MoveMax(), 100);
  Settle();
  MoveTo(208, 158);
  Button(true);
  MoveTo(300, 158);
  Wait(30);
  MoveTo(396, 158);
  Wait(10);
  Button(false);
  ASSERT_TRUE(S->InertiaRunning());
  double most = 0, shown = 0;
  // Inertia stopping is not enough to leave the loop, as the position must also have returned to
  // 100. The cap of 400 ticks makes a bar that never settles fail the last check instead of
  // hanging.
  for (int i = 0; i < 400 && (S->InertiaRunning() || S->Position() != 100); ++i) {
    Ticks(1);
    most = std::max(most, S->Position());
    shown = std::max(shown, S->GetElasticPosition());
  }
  EXPECT_GT(most, 100) << "it overshoots";
  EXPECT_GT(shown, 100);
  // With 300 units of room the limit is 60, so the shown position may reach 160 at most.
  EXPECT_LE(shown - 100, 300 / 5.0) << "a fifth of the elastic room at most";
  EXPECT_EQ(S->Position(), 100) << "and springs back";
}

TEST_F(QuickScroller, ClampsZoomsAndCutsItsViewAsTheRangeSays) {
  S->SetOptions(nbHideArrows | nbCanSelect | nbEndless);
  // The upper bound comes before the lower one in SetRange, which is why 50, 50 further down makes
  // an empty range and 60, 50 a valid one.
  S->SetRange(0, 100, 0);
  S->SetViewRange(0, 20, 30);
  EXPECT_EQ(S->SelLength(), 10);
  struct TClamp {
    double In, Out;
  } clamps[] = {{-5, 90}, {95, 0}, {50, 50}};
  for (const TClamp& c : clamps) EXPECT_EQ(S->ClampPosition(c.In), c.Out) << c.In;
  S->SetOptions(nbHideArrows | nbCanSelect);
  struct TZoom {
    double From, To, Anchor, Factor, Lo, Hi;
  } zooms[] = {{20, 60, 1, 0.5, 40, 60}, {50, 90, 0, 2, 20, 100}, {40, 60, 0.5, 2, 30, 70}};
  for (const TZoom& z : zooms) {
    S->SetViewRange(0, z.From, z.To);
    S->ZoomAround(z.Anchor, z.Factor);
    EXPECT_EQ(S->Position(), z.Lo) << z.From << ".." << z.To;
    EXPECT_EQ(S->Position() + S->SelLength(), z.Hi) << z.From << ".." << z.To;
  }
  S->SetSelMin(500);
  EXPECT_EQ(S->SelMin(), 100) << "cut to the range";
  S->SetSelMin(30);
  // The view 40..50 is shorter than the minimum of 30, so it becomes 30..60 around 45.
  S->SetViewRange(0, 40, 50);
  EXPECT_EQ(S->Position(), 30) << "a short view grows around its middle";
  EXPECT_EQ(S->SelLength(), 30);
  S->SetRange(0, 50, 50);
  EXPECT_FALSE(S->Enabled()) << "Min = Max disables";
  S->SetRange(0, 60, 50);
  EXPECT_TRUE(S->Enabled());

  TNumBar bar(nullptr);
  bar.SetOptions(nbCanSelect | nbHideArrows);
  // TNumBar overrides the options it is given: selection is dropped and integer mode added, so
  // 41.6 is rounded to 42.
  EXPECT_FALSE(bar.Options() & nbCanSelect);
  EXPECT_TRUE(bar.Options() & nbInteger);
  bar.SetRange(0, 100, 0);
  bar.SetPosition(41.6);
  EXPECT_EQ(bar.GetPosition(), 42);
  bar.SetPageSizeInt(0);
  bar.SetOptions(nbPages | nbHideArrows);
  EXPECT_EQ(bar.PageCount(), 1) << "a page size of 0 counts one page";
}

TEST_F(QuickScroller, TheKnobIs22PixelsAt96DpiAnd33At144) {
  S->SetRange(0, 100, 0);
  EXPECT_EQ(S->Knob()->Width(), 22);
  TDispMetrics at144;
  at144.SetSinglePPI(144);
  AttachDispMetrics(S, &at144);
  S->Layout();
  // 22 * 144 / 96 = 33.
  EXPECT_EQ(S->Knob()->Width(), 33);
  // The scroller outlives the local at144, so the default metrics are attached again before the
  // test ends.
  AttachDispMetrics(S, DefaultDispMetrics);
}

TEST_F(QuickScroller, TheButtonStyleSetsUpKnobAndArrows) {
  S->SetOptions(nbSlideKnob);
  S->SetBtnStyle(FS_Transparent);
  EXPECT_EQ(S->BtnStyle(), FS_VectorTransparent);
  for (TQuickBtn* b : {static_cast<TQuickBtn*>(S->Knob()), static_cast<TQuickBtn*>(S->StartArrow()),
                       static_cast<TQuickBtn*>(S->EndArrow())}) {
    EXPECT_EQ(b->BorderStyle(), bsNone);
    EXPECT_TRUE(b->QuickFlags() & qcTransparent);
  }
  S->SetBtnStyle(FS_Sober);
  S->SetStyle(TQuickScrollerStyle::ssArrowEnds);
  // Corners 0 and 3 are the outer ones of the start arrow, 1 and 2 those of the end arrow.
  EXPECT_EQ(S->StartArrow()->Corner(0), BC_Arrow_Out_H);
  EXPECT_EQ(S->StartArrow()->Corner(3), BC_Arrow_Out_H);
  EXPECT_EQ(S->EndArrow()->Corner(1), BC_Arrow_Out_H);
  EXPECT_EQ(S->EndArrow()->Corner(2), BC_Arrow_Out_H);
  EXPECT_EQ(S->StartArrow()->Corner(1), BC_Square) << "inner corners keep theirs";
  S->SetStyle(TQuickScrollerStyle::ssDefault);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(S->StartArrow()->Corner(i), BC_Square);
    EXPECT_EQ(S->EndArrow()->Corner(i), BC_Square);
  }
  // Each channel of clSilver is 0xC0, and half of that is 0x60.
  EXPECT_EQ(S->KnobColor(0), 0x606060u) << "clSilver darkened by half its luma";
}

TEST_F(QuickScroller, PagedSimpleTrackDrawsOneRingAPage) {
  S->SetBounds(100, 50, 100, 16);
  S->SetStyle(TQuickScrollerStyle::ssSimpleOpaque);
  S->PageSize = 10;
  S->SetOptions(nbHideArrows | nbPages);
  // Pages start at 0, 10, 20 and 30, which makes four rings.
  S->SetRange(0, 30, 0);
  S->SetEnabled(false);  // the knob hides, the rings show alone
  Settle();
  int runs = 0;
  bool in = false;
  for (int x = 201; x < 299; ++x) {  // inside the black frame
    const bool dark = (Rgb(x, 157) & 0xFF) < 0xB0;
    // Only the change from light to dark counts, so an outline several pixels thick is still one
    // run.
    if (dark && !in) ++runs;
    in = dark;
  }
  EXPECT_EQ(runs, 8) << "four rings, each crossing the middle row twice";
}

TEST_F(QuickScroller, TheGripFadesInWithTheLevelAndTheKnobLength) {
  TDispMetrics at96;
  struct TCase {
    float Level;
    int32_t Along, Opacity;
  } cases[] = {{0, 40, 0}, {1, 13, 0}, {1, 14, 0}, {1, 16, 128}, {1, 18, 256}, {1, 40, 256}, {0.5f, 40, 128}};
  for (const TCase& c : cases)
    EXPECT_EQ(ScrollerGripOpacity(c.Level, c.Along, at96), c.Opacity) << c.Level << ", " << c.Along;
}

TEST_F(QuickScroller, AnOwnerDrawnKnobPaintsTheDefaultOnceWithoutComingBack) {
  S->SetRange(0, 100, 0);
  Settle();
  const uint32_t plain = Rgb(210, 158);
  struct TProbe {
    TQuickScroller* S;
    int32_t Calls = 0;
  } probe{S};
  S->OnPaintKnob = TOnPaintEvent{[](void* d, TObject*, TQuickControlCanvasEx*, const TRect&, int32_t what, int32_t) {
    auto* p = static_cast<TProbe*>(d);
    ++p->Calls;
    // Asking for the default part from inside the handler must not call the handler again; if it
    // did, Calls would pass 1.
    if (what == -2) p->S->PaintDefaultPart(-2);
  }, &probe};
  S->SetOptions(S->Options() | nbPaint_Handle);
  S->Knob()->Invalidate();
  Settle();
  EXPECT_EQ(probe.Calls, 1);
  EXPECT_EQ(Rgb(210, 158), plain) << "the default knob";
  S->SetOptions(S->Options() & ~nbPaint_Handle);
  S->Knob()->Invalidate();
  Settle();
  EXPECT_EQ(probe.Calls, 1) << "without the option the knob paints by default";
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

TEST_F(QuickScroller, ASmoothScrollGlidesTheKnobAndArrivesWithoutAFinalJump) {
  S->SetRange(0, 100, 0);
  S->SetSmoothingTime(200);
  ChangeTimes.clear();
  S->ScrollTo(sfSmooth, 80);
  EXPECT_EQ(S->Position(), 80) << "the target is set at once";
  ASSERT_TRUE(S->SmoothScrollRunning());
  // The shown position trails the target. It is already above 0 because the first step is taken
  // within ScrollTo, before any tick.
  const double first = S->ShownPosition();
  EXPECT_GT(first, 0);
  EXPECT_LT(first, 80);
  std::vector<int32_t> lefts{S->Knob()->Left()};
  for (int i = 0; i < 200 && S->SmoothScrollRunning(); ++i) {
    Ticks(1);
    lefts.push_back(S->Knob()->Left());
  }
  EXPECT_FALSE(S->SmoothScrollRunning());
  EXPECT_TRUE(std::is_sorted(lefts.begin(), lefts.end())) << "the knob only moves forward";
  EXPECT_GT(lefts.size(), 5u) << "over several frames";
  EXPECT_EQ(S->Knob()->Left(), S->PosToPixel(80) - 1);
  EXPECT_GT(ChangeTimes.size(), 3u) << "each step tells the owner";
  S->ScrollTo(0, 10);
  EXPECT_FALSE(S->SmoothScrollRunning()) << "without the smooth flag the view jumps";
}

TEST_F(QuickScroller, TheExtraMouseButtonsPressTheArrows) {
  S->SetOptions(nbSlideKnob);
  S->SetRange(0, 100, 0);
  S->SetPosition(50);
  MoveTo(300, 158);
  struct TCase {
    int32_t Button;
    double After;
  } cases[] = {{3, 49}, {4, 50}};
  for (const TCase& c : cases) {
    Button(true, c.Button);
    Button(false, c.Button);
    EXPECT_EQ(S->Position(), c.After) << "button " << c.Button;
  }
  // Longer than the 240 ms before a held arrow repeats, so a press left active would show here.
  Wait(300);
  EXPECT_EQ(S->Position(), 50) << "released: no repeat";
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

TEST_F(QuickScroller, KeysScrollWhileFocusedAndTheirReleaseEndsTheAction) {
  S->SetRange(0, 100, 0);
  S->SetTabStop(true);
  S->SetFocus();
  Settle();
  ASSERT_TRUE(S->Focused());
  int32_t releases = 0;
  S->OnRelease = TNotifyEvent{[](void* d, TObject*) { ++*static_cast<int32_t*>(d); }, &releases};
  struct TCase {
    uint32_t Key;
    double After;
  } cases[] = {{VK_RIGHT, 1}, {VK_NEXT, 11}, {VK_END, 100}, {VK_LEFT, 99}, {VK_PRIOR, 89}, {VK_INSERT, 50}, {VK_HOME, 0}};
  for (const TCase& c : cases) {
    headless::KeyPress(c.Key);
    Settle();
    EXPECT_EQ(S->Position(), c.After) << c.Key;
  }
  EXPECT_EQ(releases, 7) << "each key's release ends its action";
  headless::KeyPress(VK_UP);
  Settle();
  EXPECT_EQ(S->Position(), 0) << "up and down are not the scroller's";
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

TEST_F(QuickScroller, AMiddleDragPansByTheMouseLocksDeltaAndZoomsAViewAcross) {
  S->SetRange(0, 1000, 0);
  S->SetPosition(100);
  MoveTo(300, 158);
  Button(true, 2);
  MoveTo(320, 158);
  // 20 pixels to the right move the position by 20, from 100 to 120.
  EXPECT_EQ(S->Position(), 120) << "the anchor follows the hidden pointer";
  Button(false, 2);
  EXPECT_EQ(S->Position(), 120);
  TPoint p;
  GetCursorPos(p);
  EXPECT_EQ(p, (TPoint{300, 158})) << "the pointer comes back where the press was";

  S->SetOptions(nbHideArrows | nbCanSelect);
  S->SetRange(10, 1000, 0);
  // The view is 200 long around 500, so halving it leaves 100 with the centre unmoved.
  S->SetViewRange(0, 400, 600);
  S->MoveSpeed = 0.1f;
  MoveTo(300, 158);
  Button(true, 2);
  MoveTo(300, 148);  // ten pixels up: the page halves around its centre
  Button(false, 2);
  EXPECT_NEAR(S->SelLength(), 100, 1);
  EXPECT_NEAR(S->Position() + S->SelLength() / 2, 500, 1);
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

TEST_F(QuickScroller, AWheelNotchScrollsThreeLinesAndAHorizontalOneTheOtherWay) {
  S->SetRange(0, 100, 0);
  S->SetPosition(50);
  int32_t releases = 0;
  S->OnRelease = TNotifyEvent{[](void* d, TObject*) { ++*static_cast<int32_t*>(d); }, &releases};
  MoveTo(300, 158);
  struct TCase {
    int32_t Delta;
    bool Horizontal;
    double After;
  } cases[] = {{-120, false, 53}, {120, false, 50}, {-120, true, 47}};
  for (const TCase& c : cases) {
    headless::Wheel(c.Delta, c.Horizontal);
    Settle();
    EXPECT_EQ(S->Position(), c.After) << c.Delta << (c.Horizontal ? " horizontal" : "");
  }
  EXPECT_EQ(releases, 3);
  S->PageSize = 10;
  S->LineSize = 10;
  S->SetOptions(nbHideArrows | nbPages);
  S->SetPosition(50);
  // Three notches would be nine lines of 10 on an ordinary bar; here the position moves by a
  // single line, from 50 to 60.
  headless::Wheel(-360);
  Settle();
  EXPECT_EQ(S->Position(), 60) << "a paged bar steps one line however far the wheel turns";
}

}  // namespace
}  // namespace kw
