// Pages joining a sheet selector on a shown window under the headless backend: their order,
// the page shown when one leaves or is disabled, tabs clicked and the wheel, the changing
// event, and the slide-and-fade against a plain switch.
#include "gui/controls/QuickSheetSelector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShownControlFixture.h"
#include "gui/base/InfiniteDrag.h"
#include "platform/WinHeadless.h"

namespace kw {
namespace {

class QuickSheetSelector : public test::TShownControlFixture {
 protected:
  void SetUp() override {
    TShownControlFixture::SetUp();
    S = new TQuickSheetSelector(Form);
    S->SetBounds(10, 40, 300, 24);
    S->SetParent(Root);
    S->OnChange = MakeNotify<&QuickSheetSelector::Changed>(this);
    Settle();
  }
  void TearDown() override {
    FancyAnimationsLevel = 2;
    TShownControlFixture::TearDown();
  }
  void Changed(TObject*) { ++Changes; }

 public:
  void ToNone(TObject*, TQuickCustomControl*& value) { value = nullptr; }

 protected:
  TVectorSheet* AddSheet(const std::string& caption, int32_t index) {
    auto* p = new TVectorSheet(Form);
    p->SetBounds(10, 70, 300, 150);
    p->SetCaption(caption);
    p->SetParent(Root);
    p->SetSheetIndex(index);
    p->SetSelector(S);
    Settle();
    return p;
  }
  std::vector<std::string> Order() {
    std::vector<std::string> o;
    for (int32_t i = 0; i < S->SheetCount(); ++i) o.push_back(S->Sheet(i)->Caption());
    return o;
  }
  std::vector<std::string> Shown() {
    std::vector<std::string> o;
    for (int32_t i = 0; i < S->SheetCount(); ++i)
      if (S->Sheet(i)->Visible()) o.push_back(S->Sheet(i)->Caption());
    return o;
  }
  void ClickTab(int32_t i) {
    const TRect r = S->GetBtn(i)->BoundsRect();
    ClickAt(100 + S->Left() + (r.Left + r.Right) / 2, 100 + S->Top() + r.Height() / 2);
  }

  TQuickSheetSelector* S = nullptr;
  int32_t Changes = 0;
};

TEST_F(QuickSheetSelector, PagesAreKeptInTheOrderOfTheirIndexAndOneShows) {
  TVectorSheet* two = AddSheet("Two", 2);
  AddSheet("Zero", 0);
  AddSheet("One", 1);
  EXPECT_EQ(Order(), (std::vector<std::string>{"Zero", "One", "Two"}));
  EXPECT_EQ(S->ActiveSheet(), two) << "the first page to join";
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Two"}));
  EXPECT_EQ(S->GetBtn(0)->Caption(), "Zero");
  EXPECT_TRUE(S->GetBtn(2)->Down());

  // A click on a tab shows its page; the wheel steps through them.
  Changes = 0;
  ClickTab(0);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Zero"}));
  EXPECT_EQ(S->GetTabIndex(), 0);
  EXPECT_EQ(Changes, 1);
  EXPECT_TRUE(S->GetBtn(0)->Down());
  EXPECT_FALSE(S->GetBtn(2)->Down());
  headless::Wheel(-120);
  Settle();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"One"}));
}

TEST_F(QuickSheetSelector, ALeavingOrDisabledActivePageGivesWayToAnEnabledOne) {
  TVectorSheet* a = AddSheet("A", 0);
  TVectorSheet* b = AddSheet("B", 1);
  TVectorSheet* c = AddSheet("C", 2);
  S->SetActiveSheet(c);
  delete c;
  Settle();
  EXPECT_EQ(S->ActiveSheet(), a) << "the first page";
  EXPECT_EQ(Order(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"A"}));

  a->SetEnabled(false);
  Settle();
  EXPECT_FALSE(S->GetBtn(0)->Visible()) << "a disabled page has no tab";
  EXPECT_EQ(S->ActiveSheet(), b);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"B"}));

  // Stepping skips the disabled page and, finding no other enabled one, keeps the active page.
  S->StepTab(1);
  EXPECT_EQ(S->ActiveSheet(), b);
  b->SetEnabled(false);
  Settle();
  S->StepTab(1);
  S->StepTab(-1);
  EXPECT_EQ(S->ActiveSheet(), b) << "no enabled page anywhere";
}

TEST_F(QuickSheetSelector, AChangingHandlerCanLeaveNoPageShown) {
  AddSheet("A", 0);
  AddSheet("B", 1);
  S->OnChanging = MakeEvent<&QuickSheetSelector::ToNone>(this);
  ClickTab(1);
  EXPECT_EQ(S->ActiveSheet(), nullptr);
  EXPECT_TRUE(Shown().empty());
  EXPECT_FALSE(S->GetBtn(0)->Down());
  EXPECT_FALSE(S->GetBtn(1)->Down());
}

TEST_F(QuickSheetSelector, PagesSlideAndFadeOnlyWithTheOptionAndFancyAnimations) {
  TVectorSheet* a = AddSheet("A", 0);
  TVectorSheet* b = AddSheet("B", 1);
  a->SetColor(0x0000FF);  // red
  b->SetColor(0xFF0000);  // blue
  // A point well inside the pages on the screen.
  const int32_t px = 100 + 10 + 150, py = 100 + 70 + 75;
  struct TCase {
    bool Fade;
    int32_t Level;
    bool Animates;
  } cases[] = {{false, 2, false}, {true, 1, false}, {true, 2, true}};
  for (const TCase& c : cases) {
    S->SetActiveSheet(a);
    Ticks(40);
    S->SetOptions(c.Fade ? S->Options() | tsFadeAnim : S->Options() & ~tsFadeAnim);
    FancyAnimationsLevel = c.Level;
    S->SetActiveSheet(b);
    EXPECT_TRUE(b->Visible());
    EXPECT_FALSE(a->Visible());
    EXPECT_EQ(b->HasSnapshot(), c.Animates) << c.Fade << " " << c.Level;
    EXPECT_EQ(b->SlidePosition() != 0, c.Animates) << c.Fade << " " << c.Level;
    if (!c.Animates) continue;
    // Stepping forward, the incoming content starts moved to the left and the outgoing
    // page's picture lies over it; both settle as the ticks go.
    EXPECT_LT(b->SlidePosition(), 0);
    EXPECT_LT(b->SlideOffset(), 0);
    const int32_t opacity = b->SnapshotOpacity();
    EXPECT_GT(opacity, 0);
    Settle();
    const uint32_t during = Rgb(px, py);
    EXPECT_GT((during >> 16) & 0xFF, 0x20u) << std::hex << during << ": the red page's picture shows through";
    EXPECT_GT(during & 0xFF, 0x20u) << std::hex << during << ": over the blue page";
    Ticks(2);
    EXPECT_LT(b->SnapshotOpacity(), opacity);
    Ticks(60);
    EXPECT_EQ(b->SlidePosition(), 0);
    EXPECT_EQ(b->SlideOffset(), 0);
    EXPECT_FALSE(b->HasSnapshot());
    Settle();
    EXPECT_EQ(Rgb(px, py) & 0xFF0000, 0u) << std::hex << Rgb(px, py) << ": blue alone once settled";
  }
}

}  // namespace
}  // namespace kw
