// The menu bar on a shown window under the headless backend: columns shared out over the
// width, Left and Right walking the items around the separators, and the menus it opens
// through the posted open message, driven by injected mouse and keys inside the menu's loop.
#include "gui/controls/NewMenu.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/ShownRootFixture.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinWindows.h"

namespace kw {
namespace {

// Text widths given by the test instead of a font.
class TMeasuredMenu : public TNewMenu {
 public:
  using TNewMenu::TNewMenu;
  std::map<std::string, double> Widths;

 protected:
  double MeasureItem(const std::string& caption) override { return Widths[caption]; }
};

class NewMenuTest : public test::TShownRootFixture {
 public:
  void WindowOpened(TObject*, TQuickPopupMenuWindow*) { Opened.push_back(Bar->HotIndex); }

 protected:
  void SetUp() override {
    TShownRootFixture::SetUp();
    Menu = new TQuickPopupMenu(Form);
    for (const char* caption : {"&File", "&Edit", "-", "&View"}) {
      TQuickMenuItem* top = AddQuickMenuItem(Menu->Items(), -1, caption, {});
      if (caption[0] != '-') AddQuickMenuItem(top, -1, std::string(caption + 1) + " item", {});
    }
    Menu->OnOpenWindow = MakeEvent<&NewMenuTest::WindowOpened>(this);
    Bar = new TMeasuredMenu(Form);
    Bar->Widths = {{"FILE", 30}, {"EDIT", 40}, {"VIEW", 50}};
    Bar->SetBounds(0, 0, 300, 24);  // screen (100, 100) .. (400, 124)
    Bar->SetParent(Root);
    ShowForm();
    Bar->SetMirrorMenu(Menu);
  }
  void TearDown() override {
    CloseOpenQuickPopup();
    headless::ClearScript();
    TShownRootFixture::TearDown();
  }
  // Queues the steps that run inside the menu's loop and a last one that closes it.
  void Script(const std::vector<std::function<void()>>& steps) {
    headless::ClearScript();
    for (const auto& s : steps) headless::Script(s);
    headless::Script([] { CloseOpenQuickPopup(); });
  }
  int32_t Middle(int32_t index) { return 100 + (Bar->Items()[index].Left + Bar->Items()[index].Right) / 2; }

  TQuickPopupMenu* Menu = nullptr;
  TMeasuredMenu* Bar = nullptr;
  std::vector<int32_t> Opened;  // the hot index at each menu window opened
};

TEST_F(NewMenuTest, CaptionsAreUpperCaseAndTheRestOfTheWidthIsSharedOut) {
  ASSERT_EQ(Bar->Items().size(), 4u);
  EXPECT_EQ(Bar->Items()[0].Caption, "FILE");
  Bar->Widths["-"] = 0;
  struct TCase {
    int32_t LineWidth;
    std::vector<int32_t> Rights;
  };
  // 300 - 120 - line, shared by four: 45 (line 0) or 44.5 (line 2) each.
  const TCase cases[] = {{0, {75, 160, 205, 300}}, {2, {75, 159, 206, 300}}};
  for (const TCase& c : cases) {
    Bar->LayoutItems(-1, c.LineWidth);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Bar->Items()[i].Right, c.Rights[i]) << "line " << c.LineWidth << " item " << i;
    EXPECT_EQ(Bar->Items()[0].Left, 0);
    EXPECT_EQ(Bar->Items()[1].Left, Bar->Items()[0].Right);
  }
  // Three items of 30, 40 and 50 on 300 pixels: 90, 100 and 110.
  auto* three = new TQuickPopupMenu(Form);
  for (const char* caption : {"File", "Edit", "View"}) AddQuickMenuItem(three->Items(), -1, caption, {});
  Bar->SetMirrorMenu(three);
  std::vector<int32_t> widths;
  for (const TNewMenuItem& item : Bar->Items()) widths.push_back(item.Right - item.Left);
  EXPECT_EQ(widths, (std::vector<int32_t>{90, 100, 110}));
}

TEST_F(NewMenuTest, LeftAndRightWalkTheItemsWrappingAndSkippingTheSeparator) {
  struct TCase {
    int32_t From;
    uint32_t Key;
    int32_t Opens;
  };
  const TCase cases[] = {{3, VK_RIGHT, 0}, {1, VK_RIGHT, 3}, {3, VK_LEFT, 1}, {0, VK_LEFT, 3}};
  for (const TCase& c : cases) {
    Opened.clear();
    Form->SetFocus();
    Bar->SetFocus();
    Settle();
    ASSERT_TRUE(Bar->Focused());
    Bar->SetHotItem(c.From);
    Script({});
    headless::KeyPress(c.Key);
    Settle();
    headless::ClearScript();
    EXPECT_EQ(Opened, (std::vector<int32_t>{c.Opens})) << "from " << c.From;
    EXPECT_EQ(Bar->HotIndex, -1) << "nothing hot once the menu closed";
  }
}

TEST_F(NewMenuTest, AClickOpensTheItemBelowTheBarAndMovingAlongSwitchesMenusOnlyOnAnotherItem) {
  int32_t top = 0;
  bool registered = false;
  Script({[&] {
            const TRect r = Menu->Windows().front()->BoundsRect();
            top = r.Top;
            registered = Bar->Opening;
          },
          [&] { headless::MouseMove(Middle(1) + 10, 110); },  // still EDIT: no new menu
          [] {}, [&] { headless::MouseMove(Middle(3), 110); },  // VIEW: EDIT closes, VIEW opens
          [] {}, [] {}});
  headless::MouseMove(Middle(1), 110);
  headless::MouseButton(0, true);
  headless::MouseButton(0, false);
  Settle();
  Settle();
  headless::ClearScript();
  ASSERT_FALSE(Opened.empty());
  EXPECT_EQ(Opened.front(), 1);
  EXPECT_TRUE(registered);
  EXPECT_GE(top, 100 + 24 - 2) << "the menu opens below the bar";
  EXPECT_EQ(Opened, (std::vector<int32_t>{1, 3}));
}

TEST_F(NewMenuTest, ASecondOpenRequestWhileAMenuRunsAndAStaleIndexOpenNothing) {
  Script({[&] { PostMessage(Bar->Handle(), WM_NEWMENU_OPENITEM, 3, 0); }, [] {}, [] {}});
  PostMessage(Bar->Handle(), WM_NEWMENU_OPENITEM, 0, 0);
  Settle();
  headless::ClearScript();
  EXPECT_EQ(Opened, (std::vector<int32_t>{0})) << "the request made while FILE ran is ignored";
  Opened.clear();
  // Posted for a bar of four items, handled after it was mirrored to one item.
  auto* one = new TQuickPopupMenu(Form);
  AddQuickMenuItem(AddQuickMenuItem(one->Items(), -1, "Only", {}), -1, "x", {});
  one->OnOpenWindow = MakeEvent<&NewMenuTest::WindowOpened>(this);
  Script({});
  PostMessage(Bar->Handle(), WM_NEWMENU_OPENITEM, 3, 0);
  Bar->SetMirrorMenu(one);
  Settle();
  headless::ClearScript();
  EXPECT_TRUE(Opened.empty());
  EXPECT_EQ(Bar->HotIndex, -1);
}

}  // namespace
}  // namespace kw
