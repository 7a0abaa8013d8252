// The own popup menus driven the way a user drives them: a menu opened from a control on a
// shown window under the headless backend, its modal loop fed by scripted mouse, keys and
// clock steps, its windows read from their layout and the composed screen.
#include "gui/base/QuickPopupMenu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/base/DispMetrics.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickMenuProp.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/QuickScroller.h"
#include "gui/base/ShownRootFixture.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"

namespace kw {
namespace {

using TStep = std::function<void()>;

class QuickPopupMenuTest : public test::TShownRootFixture {
 protected:
  void SetUp() override {
    TShownRootFixture::SetUp();
    Menu = new TQuickPopupMenu(Form);
    Btn = new TQuickBtn(Form);
    Btn->SetBounds(20, 20, 60, 24);  // screen (120, 120) .. (180, 144)
    Btn->SetParent(Root);
    Btn->SetPopupMenu(Menu);
    Root->OnMouseDown = MakeEvent<&QuickPopupMenuTest::RootPressed>(this);
    ShowForm();
  }
  void TearDown() override {
    CloseOpenQuickPopup();
    headless::ClearScript();
    TShownRootFixture::TearDown();
  }

  // A right press on the window's background opens the menu at the pointer, as a context
  // menu that opens on the press does.
  void RootPressed(TObject*, TMouseButton button, TShiftState, int32_t x, int32_t y) {
    if (button != TMouseButton::mbRight || !OpenOnPress) return;
    const TPoint p = Root->ClientToScreen({x, y});
    Menu->PopupAt(p.X + OpenOffset.X, p.Y + OpenOffset.Y, nullptr, Root);
  }

  TQuickMenuItem* Add(TMenuItem* parent, const std::string& caption, uint16_t flags = 0) {
    TQuickMenuItem* item = AddQuickMenuItem(parent, -1, caption, MakeEvent<&QuickPopupMenuTest::Clicked>(this));
    item->Flags = flags;
    return item;
  }
  void Clicked(TObject* sender) {
    Clicks.push_back(static_cast<TMenuItem*>(sender)->Caption());
    OpenAtClick.push_back(IsQuickPopupOpen());
  }

  // Queues the steps, a last one that closes whatever is still open, and runs them.
  void Script(const std::vector<TStep>& steps) {
    headless::ClearScript();
    for (const TStep& s : steps) headless::Script(s);
    headless::Script([] { CloseOpenQuickPopup(); });
  }
  void Open(int32_t x, int32_t y, const std::vector<TStep>& steps, TMenuItem* item = nullptr) {
    Script(steps);
    Menu->PopupAt(x, y, item, nullptr);
    headless::ClearScript();
    Settle();
  }
  static TStep Move(int32_t x, int32_t y) {
    return [=] { headless::MouseMove(x, y); };
  }
  static TStep Press(int32_t button, bool down) {
    return [=] { headless::MouseButton(button, down); };
  }
  static TStep Key(uint32_t vk) {
    return [=] { headless::KeyPress(vk); };
  }
  // Each millisecond a step of its own, so that the loop takes the timer's ticks between them.
  static void AddWait(std::vector<TStep>& steps, int32_t ms) {
    for (int32_t i = 0; i < ms; ++i) steps.push_back([] { AdvanceFakeClockMs(1); });
  }
  TStep Check(std::function<void()> f) { return f; }
  TQuickPopupMenuWindow* Top() { return Menu->TopWindow(); }
  TQuickPopupMenuWindow* Root0() { return Menu->Windows().empty() ? nullptr : Menu->Windows().front(); }
  // The middle of an item in the window showing it, on the screen.
  TPoint Centre(TMenuItem* item) {
    TQuickPopupMenuWindow* w = Menu->WindowOf(item);
    if (!w) return {-1, -1};
    const TRect r = w->ItemScreenRect(item);
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  TStep MoveOnto(TMenuItem* item) {
    return [=, this] {
      const TPoint p = Centre(item);
      headless::MouseMove(p.X, p.Y);
    };
  }

  TQuickPopupMenu* Menu = nullptr;
  TQuickBtn* Btn = nullptr;
  bool OpenOnPress = true;
  TPoint OpenOffset{0, 0};
  std::vector<std::string> Clicks;
  std::vector<bool> OpenAtClick;
};

TEST_F(QuickPopupMenuTest, AButtonOpensItsMenuAtThePointerOrBelowItselfAndTheChosenItemRunsAfterTheLoop) {
  Add(Menu->Items(), "First");
  TQuickMenuItem* second = Add(Menu->Items(), "Second");
  TPoint at{-1, -1};
  const auto whereOpened = [&] {
    ASSERT_TRUE(Root0());
    at = {Root0()->Left(), Root0()->Top()};
  };
  // A context menu: the right click's release opens it at the pointer.
  Btn->PopupAlign = TPopupAlign::Popup_Normal;
  Script({whereOpened, MoveOnto(second), Press(0, true), Press(0, false)});
  ClickAt(150, 130, 1);
  EXPECT_EQ(at, (TPoint{150, 130})) << "the root window opens at the pointer";
  EXPECT_EQ(Clicks, std::vector<std::string>{"Second"});
  EXPECT_EQ(OpenAtClick, std::vector<bool>{false}) << "the item runs once the menu is closed";
  EXPECT_FALSE(IsQuickPopupOpen());

  // A menu button: the press opens the own menu below the button, which stays down meanwhile.
  Btn->PopupAlign = TPopupAlign::Popup_Bottom;
  bool downWhileOpen = false;
  Script({whereOpened, [&] { downWhileOpen = Btn->Down(); }, Key(VK_ESCAPE)});
  ClickAt(150, 130, 1);
  EXPECT_EQ(at.Y, 144 - Btn->GetBorderWidth()) << "below the button";
  EXPECT_TRUE(downWhileOpen);
  EXPECT_FALSE(Btn->Down());
  EXPECT_EQ(Clicks.size(), 1u) << "Escape runs nothing";
}

TEST_F(QuickPopupMenuTest, OpeningClosesAnotherMenuAndAnEmptyLevelOpensNothing) {
  Add(Menu->Items(), "Own");
  TQuickPopupMenu other(Form);
  AddQuickMenuItem(other.Items(), -1, "Other", {});
  struct TWatch {
    TQuickPopupMenu* First;
    size_t WindowsWhenOtherOpened = 99;
    void Opened(TObject*, TQuickPopupMenuWindow*) { WindowsWhenOtherOpened = First->Windows().size(); }
  } watch{Menu};
  other.OnOpenWindow = MakeEvent<&TWatch::Opened>(&watch);
  bool otherWasOpen = false;
  Script({Check([&] {
    other.PopupAt(300, 300, nullptr, nullptr);  // its own loop; the last step closes it
  })});
  headless::Script([&] { otherWasOpen = true; });
  Menu->PopupAt(200, 200, nullptr, nullptr);
  headless::ClearScript();
  EXPECT_EQ(watch.WindowsWhenOtherOpened, 0u) << "the first menu closed before the other opened";

  TQuickPopupMenu empty(Form);
  AddQuickMenuItem(empty.Items(), -1, "Hidden", {})->SetVisible(false);
  headless::Script([] {});
  empty.PopupAt(10, 10, nullptr, nullptr);
  EXPECT_EQ(headless::ScriptLeft(), 1u) << "no window, no loop: PopupAt returned at once";
  EXPECT_FALSE(IsQuickPopupOpen());
  (void)otherWasOpen;
}

TEST_F(QuickPopupMenuTest, TheReleaseOfTheOpeningRightClickActivatesNothingUntilTheMouseMovedAway) {
  TQuickMenuItem* a = Add(Menu->Items(), "A");
  Add(Menu->Items(), "B");
  // The right press opens the menu over the pointer; its release lands on item A.
  std::vector<TStep> steps = {Press(1, false)};
  steps.push_back(Check([&] { EXPECT_TRUE(IsQuickPopupOpen()) << "the release changed nothing"; }));
  steps.push_back(Press(1, true));
  steps.push_back(Press(1, false));
  Script(steps);
  OpenOffset = {-20, -DefaultQuickMenuProp->BorderWidth - DefaultQuickMenuProp->Margins.Top - 2};
  headless::MouseMove(150, 150);
  Settle();
  headless::MouseButton(1, true);  // the root's press handler runs the menu
  Settle();
  EXPECT_EQ(Clicks, std::vector<std::string>{"A"}) << "the second right click runs the item under it";
  (void)a;
}

}  // namespace
}  // namespace kw
