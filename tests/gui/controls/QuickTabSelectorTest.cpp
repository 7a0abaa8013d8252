// The tab row on a shown window under the headless backend: tab widths from the text, the
// fill-width layout with and without a width limit, arrow shapes, a shorter tab list, and
// tabs chosen by the mouse and the wheel.
#include "gui/controls/QuickTabSelector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShownControlFixture.h"
#include "platform/WinHeadless.h"

namespace kw {
namespace {

// Runs a tab selector on a shown form and reads its layout back from the bounds and corners of its
// tab buttons. Each test hands over the tabs as text with one tab per line, then changes an
// option, style or index and checks the tabs again. Changes counts the OnChange calls, so a test
// can tell a choice that is announced from one that is not.
class QuickTabSelector : public test::TShownControlFixture {
 protected:
  void SetUp() override {
    TShownControlFixture::SetUp();
    T = new TQuickTabSelector(Form);
    T->SetBounds(10, 40, 300, 24);
    T->SetParent(Root);
    T->OnChange = MakeNotify<&QuickTabSelector::Changed>(this);
    Settle();
  }
  void Changed(TObject*) { ++Changes; }
  void SetTabs(const std::string& text) { T->Tabs().SetText(text); }
  // The tab's bounds in the selector.
  TRect Tab(int32_t i) { return T->GetBtn(i)->BoundsRect(); }
  // Clicks the middle of a tab.
  void ClickTab(int32_t i) {
    const TRect r = Tab(i);
    // The form sits at (100, 100) on the screen, so that offset and the selector's own place are
    // added: a tab from 0 to 40, 24 high, is clicked at (130, 152).
    ClickAt(100 + T->Left() + (r.Left + r.Right) / 2, 100 + T->Top() + r.Height() / 2);
  }

  TQuickTabSelector* T = nullptr;
  int32_t Changes = 0;
};

TEST_F(QuickTabSelector, TabsAreAsWideAsTheirTextAndAtLeastThreeQuartersOfTheHeight) {
  SetTabs("i\nA much longer tab\nMid");
  const int32_t H = T->ClientHeight();
  EXPECT_EQ(Tab(0).Width(), 3 * H / 4) << "a narrow text";
  EXPECT_EQ(Tab(1).Width(), T->GetBtn(1)->GetTextWidth() + T->TextSpacing);
  EXPECT_GT(Tab(1).Width(), Tab(2).Width());
  // One pixel apart for the older button styles; the selector shrinks to its tabs.
  EXPECT_EQ(Tab(1).Left, Tab(0).Right + 1);
  EXPECT_EQ(Tab(2).Left, Tab(1).Right + 1);
  EXPECT_EQ(T->Width(), Tab(2).Right);

  T->SetOptions(T->Options() | tsFixedWidth);
  EXPECT_EQ(Tab(0).Width(), Tab(1).Width());
  EXPECT_EQ(Tab(2).Width(), Tab(1).Width());
}

TEST_F(QuickTabSelector, FillWidthFillsTheClientOrOnlySqueezesToMaxWidth) {
  SetTabs("One\nTwo\nThree");
  // Taken before tsFillWidth is set, while the selector still shrinks to its tabs; below 300, so
  // the stretch that follows has spare width to hand out.
  const int32_t natural = T->Width();
  ASSERT_LT(natural, 300);
  T->SetOptions(T->Options() | tsFillWidth);
  T->SetWidth(300);
  EXPECT_EQ(T->Width(), 300);
  EXPECT_EQ(Tab(0).Left, 0);
  EXPECT_EQ(Tab(2).Right, 300) << "the tabs fill the client exactly";
  // The spare width is shared evenly: take the difference of the two text widths off the last tab
  // and the first tab's width remains, give or take a pixel of rounding.
  EXPECT_LE(std::abs(Tab(0).Width() - (Tab(2).Width() - (T->GetBtn(2)->GetTextWidth() - T->GetBtn(0)->GetTextWidth()))), 1);

  struct TCase {
    // The limit never stretches the tabs: with a natural width of 120, a limit of 200 leaves 120
    // and a limit of 90 squeezes them to 90.
    int32_t MaxWidth, Right;
  } cases[] = {{natural + 80, natural}, {natural - 30, natural - 30}};
  for (const TCase& c : cases) {
    T->SetMaxWidth(c.MaxWidth);
    EXPECT_EQ(Tab(2).Right, c.Right) << "MaxWidth " << c.MaxWidth;
    EXPECT_EQ(T->Width(), c.Right) << "MaxWidth " << c.MaxWidth;
  }
}

TEST_F(QuickTabSelector, ArrowTabsPointIntoEachOtherAndEndlessOnesOutOfTheLastToo) {
  SetTabs("A\nB\nC");
  struct TCase {
    TTabSelectorStyle Style;
    uint8_t LastRight;
  } cases[] = {{tsArrow, BC_Square}, {tsArrowEndless, BC_Arrow_Out_H}};
  for (const TCase& c : cases) {
    T->SetStyle(c.Style);
    EXPECT_EQ(T->GetBtn(0)->Corner(0), BC_Square);
    EXPECT_EQ(T->GetBtn(0)->Corner(1), BC_Arrow_Out_H);
    EXPECT_EQ(T->GetBtn(1)->Corner(3), BC_Arrow_In_H);
    EXPECT_EQ(T->GetBtn(2)->Corner(0), BC_Arrow_In_H);
    EXPECT_EQ(T->GetBtn(2)->Corner(1), c.LastRight) << int(c.Style);
    EXPECT_EQ(T->GetBtn(2)->Corner(2), c.LastRight) << int(c.Style);
    EXPECT_LT(Tab(1).Left, Tab(0).Right) << "the next tab overlaps the arrow";
  }
}

TEST_F(QuickTabSelector, AShorterTabListKeepsTheIndexClampedWithoutTellingAChange) {
  SetTabs("a\nb\nc\nd");
  T->SetTabIndex(3);
  EXPECT_EQ(Changes, 1);
  SetTabs("a\nb");
  EXPECT_EQ(T->TabIndex(), 1);
  EXPECT_EQ(Changes, 1);
  EXPECT_TRUE(T->GetBtn(1)->Down());
  EXPECT_FALSE(T->GetBtn(0)->Down());
}

TEST_F(QuickTabSelector, TheMouseChoosesATabAndTheWheelStepsOneTabWrapping) {
  SetTabs("One\nTwo\nThree");
  T->SetTabIndex(0);
  Changes = 0;
  ClickTab(2);
  EXPECT_EQ(T->TabIndex(), 2);
  EXPECT_EQ(Changes, 1);
  EXPECT_TRUE(T->GetBtn(2)->Down());
  EXPECT_FALSE(T->GetBtn(0)->Down());

  struct TCase {
    // Each step starts from the index the one before left: from 2 down wraps to 0, then 1, and up
    // goes to 0, then wraps to 2.
    int32_t Delta, Index;
  } cases[] = {{-120, 0}, {-120, 1}, {120, 0}, {120, 2}};
  for (const TCase& c : cases) {
    headless::Wheel(c.Delta);
    Settle();
    EXPECT_EQ(T->TabIndex(), c.Index) << c.Delta;
  }
}

}  // namespace
}  // namespace kw
