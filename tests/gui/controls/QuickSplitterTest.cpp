// Splitters dragged, right-clicked and tapped on a shown window: the ratio keeps the split,
// a collapse comes back and goes again, and a touch tap toggles like a right click.
#include "gui/controls/QuickSplitter.h"

#include <gtest/gtest.h>

#include "gui/base/ShownRootFixture.h"
#include "platform/WinInput.h"

namespace kw {
namespace {

// Moves a horizontal splitter by mouse, touch and direct calls and checks its position and ratio.
// The bar's position is its top inside Root, and Root starts at screen y 100, so a bar at 80 is
// pressed around 182. The ratio is the position's share of the range, and it is what survives a
// new range or a collapse.
class QuickSplitter : public test::TShownRootFixture {
 protected:
  void SetUp() override {
    TShownRootFixture::SetUp();
    S = new TQuickSplitter(Form);
    S->SetBounds(0, 80, 400, 6);  // a horizontal bar, screen y 180
    S->SetParent(Root);
    S->OnChange = TNotifyEvent{[](void* d, TObject*) { ++*static_cast<int32_t*>(d); }, &Changes};
    ShowForm();
  }
  TQuickSplitter* S = nullptr;
  int32_t Changes = 0;
};

TEST_F(QuickSplitter, ADragMovesTheBarWithinItsRangeAndKeepsTheRatio) {
  S->SetRange(20, 120);
  S->SetPosition(80);
  MoveTo(250, 182);
  Button(true);
  MoveTo(250, 172);
  // The press at 182 and the move to 172 shift the bar by -10, from 80 to 70; (70 - 20) / (120 -
  // 20) gives the ratio 0.5.
  EXPECT_EQ(S->GetPosition(), 70);
  EXPECT_FLOAT_EQ(S->Ratio(), 0.5f);
  MoveTo(250, 400);
  EXPECT_EQ(S->GetPosition(), 120) << "clamped to Max";
  Button(false);
  EXPECT_GT(Changes, 0);
  // The bar stands at its maximum, ratio 1, so the wider range puts it at 220.
  S->SetRange(20, 220);
  EXPECT_EQ(S->GetPosition(), 220) << "the same ratio in the new range";
  // An empty range would make the ratio a division by zero.
  S->SetRange(50, 50);
  S->SetPosition(60);
  S->UpdateRatio();
  EXPECT_FLOAT_EQ(S->Ratio(), 0.5f) << "Min = Max reads 0.5";
}

TEST_F(QuickSplitter, ARightClickAfterACollapseRestoresAndAnotherCollapsesAgain) {
  S->SetRange(0, 100);
  S->SetRatio(0.4f);
  S->CollapseTo(true, 0);
  EXPECT_EQ(S->GetPosition(), 0);
  ClickAt(250, 102, 1);
  EXPECT_EQ(S->GetPosition(), 40) << "restored";
  // The restored bar is at 40, screen y 140, so the second click has to follow it there.
  ClickAt(250, 142, 1);
  EXPECT_EQ(S->GetPosition(), 0) << "collapsed again";
  S->CollapseTo(false, 0);
  EXPECT_EQ(S->GetPosition(), 40);
}

TEST_F(QuickSplitter, ATouchTapThatDidNotMoveTogglesADragDoesNot) {
  S->SetRange(0, 100);
  S->SetRatio(0.4f);
  S->CollapseTo(true, 0);
  headless::Touch({{250, 102}}, TOUCHEVENTF_DOWN);
  Settle();
  headless::Touch({{250, 102}}, TOUCHEVENTF_UP);
  Settle();
  EXPECT_EQ(S->GetPosition(), 40) << "the tap restored";
  MoveTo(250, 142);
  Button(true);
  MoveTo(250, 152);
  Button(false);
  EXPECT_EQ(S->GetPosition(), 50) << "a mouse drag just moves";
}

}  // namespace
}  // namespace kw
