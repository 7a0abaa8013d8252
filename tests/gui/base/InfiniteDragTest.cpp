/*
 * Drives the mouse lock with a simulated mouse: a drag begins at a point, each move is pumped and
 * then read as a delta, and the end of the drag restores the cursor. The lock's origin, bounds,
 * scale and deltas are globals, so only one drag can run at a time. The last test covers the
 * animation level and the popup margins that depend on it.
 */
#include "gui/base/InfiniteDrag.h"

#include <gtest/gtest.h>

#include "gui/base/QuickMenuProp.h"
#include "gui/base/QuickPopupMenu.h"
#include "platform/WinCursor.h"
#include "platform/WinHeadless.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

class InfiniteDrag : public test::TWinFixture {
 protected:
  void TearDown() override {
    // Ends a drag that a failed assertion left running, so that the cursor is not still hidden in
    // the next test; without a drag the call does nothing.
    EndMouseLock();
    TWinFixture::TearDown();
  }
  // The user moves the mouse; the control reads the delta as its move handler would.
  void MoveTo(int32_t x, int32_t y) {
    headless::MouseMove(x, y);
    // The move has to be delivered before the delta is read, because reading it also wraps the
    // cursor and sets the place the next delta is measured from.
    Pump();
    UpdateMouseLockDelta();
  }
  TPoint Cursor() {
    TPoint p;
    GetCursorPos(p);
    return p;
  }
};

TEST_F(InfiniteDrag, TheHiddenCursorWrapsAtTheEdgeAndComesBackWhereTheDragBegan) {
  const int32_t shown = headless::Cursor().ShowCount;
  headless::MouseMove(100, 500);
  Pump();
  ASSERT_TRUE(BeginMouseLock(0, {100, 500}, ssLeft));
  EXPECT_EQ(headless::Cursor().ShowCount, shown - 1);
  EXPECT_EQ(MouseLockBounds, (TRect{32, 32, 1888, 1048})) << "the monitor less 32 pixels";
  EXPECT_FALSE(BeginMouseLock(0, {5, 5}, 0)) << "one drag at a time";
  EXPECT_EQ(MouseLockOrigin, (TPoint{100, 500}));
  headless::ResetCursorWarps();
  MoveTo(20, 510);  // past the left bound
  // The delta is the previous position minus the new one: 100 - 20 = 80 and 500 - 510 = -10.
  EXPECT_EQ(MouseLockDeltaX, 80) << "the real move only";
  EXPECT_EQ(MouseLockDeltaY, -10);
  // A wrap shifts the cursor by the width of the bounds, 1888 - 32 = 1856; the height is left as
  // it was.
  EXPECT_EQ(Cursor(), (TPoint{20 + 1856, 510})) << "near the right edge";
  EXPECT_EQ(headless::Cursor().Warps, (std::vector<TPoint>{{1876, 510}}));
  MoveTo(1870, 500);
  // 1876 - 1870 = 6. Measured from the unwrapped 20, the drag would jump by -1850.
  EXPECT_EQ(MouseLockDeltaX, 6) << "measured from the wrapped place";
  EXPECT_EQ(MouseLockDeltaY, 10);
  MoveTo(1880, 1060);  // past the bottom: up near the top
  // The bounds are 1048 - 32 = 1016 high, so 1060 becomes 44.
  EXPECT_EQ(Cursor().Y, 1060 - 1016);
  EXPECT_TRUE(EndMouseLock());
  EXPECT_EQ(Cursor(), (TPoint{100, 500}));
  EXPECT_EQ(headless::Cursor().ShowCount, shown);
  EXPECT_EQ(MouseLockOrigin.X, kMouseLockInactive);
  EXPECT_FALSE(EndMouseLock()) << "no drag: nothing moves or shows";
  EXPECT_EQ(headless::Cursor().ShowCount, shown);
}

TEST_F(InfiniteDrag, ARewrittenOriginIsWhereTheCursorReturns) {
  ASSERT_TRUE(BeginMouseLock(0, {700, 700}, ssLeft));
  MoveTo(720, 690);
  // The origin is read when the drag ends, so a control may replace it at any time during the
  // drag.
  MouseLockOrigin = {300, 310};  // the slider puts it on its handle
  EXPECT_TRUE(EndMouseLock());
  EXPECT_EQ(Cursor(), (TPoint{300, 310}));
}

TEST_F(InfiniteDrag, TouchDragsTripleTheDeltaAndNeverMoveTheCursor) {
  const int32_t shown = headless::Cursor().ShowCount;
  headless::MouseMove(50, 600);
  Pump();
  ASSERT_TRUE(BeginMouseLock(0, {50, 600}, ssLeft | ssTouch));
  EXPECT_EQ(MouseLockScale, 3);
  headless::ResetCursorWarps();
  MoveTo(10, 590);  // past the bound: no wrap
  // (50 - 10) * 3 = 120 and (600 - 590) * 3 = 30.
  EXPECT_EQ(MouseLockDeltaX, 120);
  EXPECT_EQ(MouseLockDeltaY, 30);
  EXPECT_TRUE(EndMouseLock());
  EXPECT_TRUE(headless::Cursor().Warps.empty()) << "no wrap, no return";
  EXPECT_EQ(Cursor(), (TPoint{10, 590}));
  EXPECT_EQ(headless::Cursor().ShowCount, shown) << "shown again all the same";
}

TEST_F(InfiniteDrag, TheAnimationLevelSetsThePopupMargins) {
  TQuickMenuProp prop;
  prop.Margins = {7, 7, 7, 7};
  TQuickMenuProp* const loaded = DefaultQuickMenuProp;
  DefaultQuickMenuProp = &prop;
  const int32_t saved = FancyAnimationsLevel;
  // Brings the level to a known 2 whatever it was before. The margins are then set again, so the
  // second call with 2 shows whether an unchanged level writes them.
  SetAnimationLevel(2);
  prop.Margins = {7, 7, 7, 7};
  SetAnimationLevel(2);
  EXPECT_EQ(prop.Margins, (TRect{7, 7, 7, 7})) << "an unchanged level touches nothing";
  SetAnimationLevel(3);
  EXPECT_EQ(prop.Margins, (TRect{2, 2, 2, 2}));
  EXPECT_EQ(LayeredAnimMode, 2) << "the headless screen composes translucent windows";
  SetAnimationLevel(2);
  EXPECT_EQ(prop.Margins, (TRect{0, 0, 0, 0}));
  SetAnimationLevel(0);
  EXPECT_EQ(LayeredAnimMode, 0);
  DefaultQuickMenuProp = loaded;
  SetAnimationLevel(saved);
}

}  // namespace
}  // namespace kw
