// Panels on a shown window under the headless backend: their scrollers appear, size and hide
// as the content extents say, the wheel and the middle button scroll only where there is room,
// a rectangle glides into view on the fake clock, and the caption bar collapses at once or
// animated, at 96 and 144 dpi.
#include "gui/controls/VectorPanel.h"

#include <gtest/gtest.h>

#include <memory>

#include "gui/base/AnimTimer.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/ShownRootFixture.h"
#include "platform/WinHeadless.h"
#include "platform/WinMessages.h"

namespace kw {
namespace {

// Puts a 200 by 100 TVectorPanel under Root and checks its geometry, scroll position, collapse
// state, pixels and touch scores after synthetic input. Root's wheel handler counts in RootWheels,
// which shows whether the panel used a notch or passed it up. Animated changes advance with Ticks,
// so tests look either after a few ticks for movement under way or after many for the final state.
// FancyAnimationsLevel is shared by all tests, and the one that changes it has to put it back.
class VectorPanel : public test::TShownRootFixture {
 protected:
  void SetUp() override {
    TShownRootFixture::SetUp();
    P = new TVectorPanel(Form);
    P->SetBorderStyle(bsNone);
    P->SetBounds(100, 50, 200, 100);  // screen (200, 150) .. (400, 250)
    P->SetParent(Root);
    // The lambda captures nothing and gets the counter's address as its data pointer. RootWheels
    // is a fixture member, so it lives as long as the handler can be called during a test.
    Root->OnMouseWheel = TMouseWheelEvent{[](void* d, TObject*, TShiftState, int32_t, TPoint, bool& handled) {
      ++*static_cast<int32_t*>(d);
      handled = true;
    }, &RootWheels};
    ShowForm();
  }
  // The result holds width and height in the Right and Bottom fields, not edges. Compare it only
  // with tables written the same way, such as HBounds and VBounds.
  TRect Bounds(const TControl* c) const { return {c->Left(), c->Top(), c->Width(), c->Height()}; }
  // Focuses the panel and also puts the pointer at its centre, so the notch reaches it whether it
  // is routed by focus or by position.
  void WheelOver(int32_t delta) {
    P->SetFocus();
    MoveTo(300, 200);
    headless::Wheel(delta);
    Settle();
  }
  TVectorPanel* P = nullptr;
  int32_t RootWheels = 0;
};

TEST_F(VectorPanel, WithoutExtentsThereAreNoScrollersNoWheelAndNoPan) {
  EXPECT_EQ(P->Scroller(0), nullptr);
  EXPECT_EQ(P->Scroller(1), nullptr);
  // With panning allowed, the lack of an extent is the only thing left to keep the middle button
  // from starting a pan.
  P->SetScrollOptions(P->ScrollOptions() | sbPan);
  WheelOver(-120);
  EXPECT_EQ(RootWheels, 1) << "the panel leaves the wheel to its parent";
  MoveTo(300, 200);
  Button(true, 2);
  EXPECT_EQ(P->PanState(), 0);
  Button(false, 2);
}

TEST_F(VectorPanel, ScrollersShowOnlyWhereTheContentOverflowsAndRoomAllows) {
  // A scroller is 17 thick, so the vertical one starts at 200 - 17 = 183. Its range is the extent
  // less the visible part: 101 - 100 = 1. At 25 high the content overflows too, but the scroller
  // stays hidden for want of room and keeps its range. With both shown, each takes 17 from the
  // other's view: 300 - 183 = 117 and 150 - 83 = 67.
  struct TCase {
    int32_t Height, HMax, VMax;
    bool HShown, VShown;
    TRect HBounds, VBounds;  // left, top, width, height
    int32_t HRange, VRange;
  } cases[] = {
      {100, -1, 101, false, true, {}, {183, 0, 17, 100}, 0, 1},
      {100, -1, 100, false, false, {}, {183, 0, 17, 100}, 0, 0},
      {25, -1, 26, false, false, {}, {183, 0, 17, 25}, 0, 1},
      {100, 300, 150, true, true, {0, 83, 200, 17}, {183, 0, 17, 83}, 117, 67},
  };
  for (const TCase& c : cases) {
    // Both extents are dropped before the resize, so no case inherits scrollers from the one
    // before.
    P->SetHMax(-1);
    P->SetVMax(-1);
    P->SetBounds(100, 50, 200, c.Height);
    P->SetHMax(c.HMax);
    P->SetVMax(c.VMax);
    SCOPED_TRACE(testing::Message() << c.Height << " high, " << c.HMax << " x " << c.VMax);
    if (c.HMax >= 0) {
      ASSERT_NE(P->Scroller(0), nullptr);
      EXPECT_EQ(P->ScrollerVisible(0), c.HShown);
      EXPECT_EQ(Bounds(P->Scroller(0)), c.HBounds);
      EXPECT_EQ(P->Scroller(0)->GetMax(), c.HRange);
    }
    ASSERT_NE(P->Scroller(1), nullptr);
    EXPECT_EQ(P->ScrollerVisible(1), c.VShown);
    EXPECT_EQ(Bounds(P->Scroller(1)), c.VBounds);
    EXPECT_EQ(P->Scroller(1)->GetMax(), c.VRange);
  }
  P->SetVMax(-1);
  EXPECT_EQ(P->Scroller(1), nullptr) << "a negative extent frees the scroller";
}

TEST_F(VectorPanel, PagedScrollersStepByTheirContentWidth) {
  P->SetVMax(500);
  P->SetScrollOptions(P->ScrollOptions() | sbPages);
  const TRect content = P->Scroller(1)->GetContentRect();
  // Without this check, a content rectangle of zero width would let the two comparisons below pass
  // with steps of 0.
  EXPECT_GT(content.Right - content.Left, 0);
  EXPECT_EQ(P->Scroller(1)->GetLineSize(), content.Right - content.Left);
  EXPECT_EQ(P->Scroller(1)->GetPageSize(), content.Right - content.Left);
  EXPECT_TRUE(P->Scroller(1)->Options() & nbPages);
  P->SetScrollOptions(P->ScrollOptions() & ~sbPages);
  EXPECT_EQ(P->Scroller(1)->GetLineSize(), 32);
  EXPECT_EQ(P->Scroller(1)->GetPageSize(), 128);
}

TEST_F(VectorPanel, ARectangleGlidesIntoViewAndOneInsideStays) {
  P->SetVMax(500);
  // The rectangle is 150 high in a view of 100 and can't fit. Aligning its top asks for position
  // 300, aligning its bottom for 450 - 100 = 350.
  ScrollRectIntoView(P, {0, 300, 10, 450});
  Ticks(1);
  EXPECT_GT(P->VPos(), 0);
  EXPECT_LT(P->VPos(), 300) << "it glides";
  Ticks(200);
  EXPECT_EQ(P->VPos(), 300) << "the rectangle's top at the top: the smaller candidate";
  // At position 300 the view covers 300 to 400, so 320 to 380 is already inside and nothing may
  // move.
  ScrollRectIntoView(P, {0, 320, 10, 380});
  Ticks(50);
  EXPECT_EQ(P->VPos(), 300);
  ScrollRectIntoView(P, {0, 100, 10, 120});
  Ticks(200);
  EXPECT_EQ(P->VPos(), 100);
}

TEST_F(VectorPanel, UnderACaptionBarTheRectangleEndsBelowTheBar) {
  P->SetCaptionHeight(20);
  P->SetVMax(500);
  ScrollRectIntoView(P, {0, 300, 10, 320});
  Ticks(200);
  const int32_t top = P->CaptionRect().Bottom;
  // Subtracting VPos turns content rows into panel rows, which is what the caption and the visible
  // area are measured in.
  EXPECT_GE(300 - P->VPos(), top);
  EXPECT_LE(320 - P->VPos(), P->GetVisibleScrollArea().Bottom);
  // Row 10 would need a negative position to clear a bar 20 high, so the scroll stops at 0.
  ScrollRectIntoView(P, {0, 10, 10, 20});
  Ticks(200);
  EXPECT_EQ(P->VPos(), 0);
}

TEST_F(VectorPanel, TheWheelAndTheMiddleButtonScrollAContentThatOverflows) {
  P->SetVMax(500);
  P->SetScrollOptions(P->ScrollOptions() | sbPan);
  WheelOver(-120);
  Ticks(100);
  EXPECT_EQ(RootWheels, 0);
  EXPECT_GT(P->VPos(), 0);
  // Taken after the wheel's glide has had 100 ticks to end. Otherwise the rest of it would add to
  // the 40 pixels that the drag from 220 up to 180 contributes.
  const int32_t before = P->VPos();
  MoveTo(300, 220);
  Button(true, 2);
  EXPECT_EQ(P->PanState(), 1);
  MoveTo(300, 180);
  Ticks(100);
  Button(false, 2);
  EXPECT_EQ(P->PanState(), 0);
  EXPECT_EQ(P->VPos(), before + 40);
}

TEST_F(VectorPanel, CollapsingLeavesTheCaptionBarAtEitherScale) {
  FancyAnimationsLevel = 1;
  P->SetCaptionHeight(20);
  P->SetText("Panel");
  P->SetCollapsed(true);
  EXPECT_EQ(P->Height(), 20) << "at animation level 1 at once";
  EXPECT_EQ(P->CollapseProgress(), 1.0f);
  EXPECT_EQ(P->CaptionShown(), "Panel...");
  P->SetCollapsed(false);
  EXPECT_EQ(P->Height(), 100);
  EXPECT_EQ(P->CaptionShown(), "Panel");

  TDispMetrics metrics;
  metrics.SetSinglePPI(144);
  AttachDispMetrics(P, &metrics);
  // The scale goes from 96 to 144, a factor of 1.5: the height becomes 150 and the caption bar 30.
  // The expanded height that a later collapse returns to is scaled as well.
  P->ChangeScale(144, 96);
  EXPECT_EQ(P->Height(), 150);
  P->SetCollapsed(true);
  EXPECT_EQ(P->Height(), 30);
  P->SetCollapsed(false);
  // metrics is a local and dies with this test body, while the panel lives on until teardown, so
  // the panel must let go of it here.
  AttachDispMetrics(P, DefaultDispMetrics);
  FancyAnimationsLevel = 2;
}

TEST_F(VectorPanel, AnInvisiblePanelCollapsesAtOnceAndALoadedOneComesUpCollapsed) {
  P->SetCaptionHeight(20);
  P->SetVisible(false);
  P->SetCollapsed(true);
  EXPECT_EQ(P->Height(), 20);
  P->SetVisible(true);
  P->SetCollapsed(false);
  Ticks(300);
  EXPECT_EQ(P->Height(), 100) << "shown, it expands animated";

  auto* loaded = new TVectorPanel(Form);
  // While loading, the collapse is only recorded. EndLoading applies it, so the bounds and caption
  // height set in between are the ones it works from.
  loaded->BeginLoading();
  loaded->SetBounds(0, 0, 200, 100);
  loaded->SetCaptionHeight(20);
  loaded->SetCollapsed(true);
  EXPECT_EQ(loaded->Height(), 100) << "nothing moves while loading";
  loaded->SetParent(Root);
  loaded->EndLoading();
  EXPECT_EQ(loaded->Height(), 20);
  EXPECT_TRUE(loaded->Collapsed());
}

TEST_F(VectorPanel, AnAnimatedCollapseEndsAtTheFirstStepPastTheThreshold) {
  P->SetCaptionHeight(20);
  P->SetCollapsed(true);
  EXPECT_EQ(P->CollapseProgress(), 0.0f) << "animated: nothing before the first tick";
  // Repeats the control's easing to find the number of ticks: the distance left to 1 shrinks by
  // the factor k at each step. The threshold equals 1 - 1/4096.
  const double k = AnimDecayFactor(300);
  double p = 0;
  int32_t steps = 0;
  while (p < 0.999755859375) {
    p = 1 + (p - 1) * k;
    ++steps;
  }
  Ticks(steps - 1);
  EXPECT_LT(P->CollapseProgress(), 0.999755859375f) << "one step short";
  // The step that crosses the threshold lands on exactly 1, which is why the progress can be
  // compared without a tolerance.
  Ticks(1);
  EXPECT_EQ(P->CollapseProgress(), 1.0f);
  EXPECT_EQ(P->Height(), 20);
  EXPECT_EQ(P->CaptionShown(), "") << "no text: no stops";
}

TEST_F(VectorPanel, ASoberCaptionBarIsTheBackDarkenedByItsLumaAndEndsInASlope) {
  P->SetColor(clWhite);
  P->SetStyle(TVectorPanelStyle::psSober);
  P->SetBorderStyle(bsSingle);
  P->SetCaptionHeight(20);
  P->SetText("Panel");
  Settle();
  // CaptionRect counts from the panel's corner. Adding 200 and 150 gives the screen points for
  // Rgb.
  const TRect c = P->CaptionRect();
  EXPECT_EQ(Rgb(201, 165), 0xE9E9E9u) << "white shifted by 255 x -23 / 256: (233, 233, 233)";
  EXPECT_EQ(Rgb(300, 220), 0xFFFFFFu) << "the body keeps its colour";
  EXPECT_EQ(Rgb(200 + c.Right - 3, 150 + c.Bottom - 3), 0xFFFFFFu) << "the slope cuts the bar's bottom-right corner";
  EXPECT_NE(Rgb(200 + c.Right / 2, 150 + c.Bottom - 1), 0xFFFFFFu) << "the outline under the bar";
}

TEST_F(VectorPanel, AutomaticExtentsFollowTheChildrenAndScrollingMovesThem) {
  auto* child = new TVectorPanel(Form);
  child->SetBounds(10, 20, 50, 230);
  child->SetParent(P);
  P->SetScrollOptions(sbScrollChildren | sbAutoVMax);
  P->Realign();
  // The child ends at 20 + 230 = 250, and its margin adds 3.
  EXPECT_EQ(P->VMax(), 253) << "the bottom of the lowest child and its margin";
  P->SetVPos(100);
  Ticks(200);
  EXPECT_EQ(P->VPos(), 100);
  EXPECT_EQ(child->Top(), -80) << "the children scroll with the content";
  // The child's bottom now lies at -80 + 230 = 150. The scroll position of 100 has to be added
  // back before the margin of 3, or the extent would shrink with each realign after a scroll.
  P->Realign();
  EXPECT_EQ(P->VMax(), 253) << "scrolled, the extent stays";
  child->SetVisible(false);
  P->Realign();
  EXPECT_EQ(P->VMax(), -1) << "no visible child, no extent";
}

TEST_F(VectorPanel, TheFocusGlowRisesWithTheFocusAndFallsWithoutIt) {
  P->SetStyle(TVectorPanelStyle::psSoberFocus);
  EXPECT_EQ(P->BorderWidth(), 3) << "at least ScaleInt(2) plus a thin line";
  P->SetFocus();
  Settle();
  Ticks(200);
  // Exact equality holds only if the glow settles on its end value instead of just approaching it.
  EXPECT_EQ(P->FocusGlow(), 1.0f);
  Root->SetFocus();
  Settle();
  Ticks(200);
  EXPECT_EQ(P->FocusGlow(), 0.0f);
}

TEST_F(VectorPanel, ATouchHitsTheCaptionBarUnlessThePanelIsASolidTarget) {
  P->SetCaptionHeight(20);
  // Sends the hit test directly with a contact box 4 pixels wide and high around a screen point.
  // SendMessage returns after the panel has answered, so the input can live on the stack. A score
  // of 0 is the best match and 4095 means no match.
  auto score = [&](int32_t x, int32_t y) {
    TTouchHitTestingInput in;
    in.Point = {x, y};
    in.BoundingBox = {x - 2, y - 2, x + 2, y + 2};
    in.NonOccludedBoundingBox = in.BoundingBox;
    return TouchEvaluationScore(int64_t(SendMessage(P->Handle(), WM_TOUCHHITTESTING, 0, intptr_t(&in))));
  };
  EXPECT_EQ(score(390, 160), 0) << "the caption bar, widened to the panel's width";
  EXPECT_EQ(score(300, 220), 4095) << "the body is not a target";
  P->SetQuickFlags(P->QuickFlags() | qcSolid | qcTouchTarget);
  EXPECT_EQ(score(300, 220), 0);
}

}  // namespace
}  // namespace kw
