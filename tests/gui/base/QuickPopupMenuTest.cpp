// The own popup menus driven the way a user drives them: a menu opened from a control on a
// shown window under the headless backend, its modal loop fed by scripted mouse, keys and
// clock steps, its windows read from their layout and the composed screen.
#include "gui/base/QuickPopupMenu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/HintBar.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/DragThumbForm.h"
#include "gui/base/FileDropSource.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickMenuProp.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/QuickScroller.h"
#include "gui/base/ShownRootFixture.h"
#include "gui/vcl/Graphics.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"

namespace kw {
namespace {

using TStep = std::function<void()>;

// Each test builds a menu tree, queues steps and lets PopupAt run them. PopupAt returns only after
// the menu's modal loop has ended, so steps may capture a test's locals by reference, and what
// they record is checked afterwards. Anything about window layout has to be read from inside a
// step, while the menu still has its windows.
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
    // The headless screen composes translucent windows: menus fade and flash.
    SavedMode = LayeredAnimMode;
    // Comes after SavedMode is taken, because TearDown puts that value back. The flash test relies
    // on LayeredAnimMode being 2 from here on.
    DisplayChangedForQuickPopups();
  }
  // The order matters: the menu is closed first, then the queued steps go, since they may refer to
  // locals of the test that just ended. The loop over Application's components counts down because
  // deleting a window removes it from that list and shifts the ones behind it.
  void TearDown() override {
    CloseOpenQuickPopup();
    headless::ClearScript();
    // Flashes still fading (the animation is ticked by hand here) go with the test.
    for (int32_t i = Application->ComponentCount() - 1; i >= 0; --i)
      if (auto* w = dynamic_cast<TQuickPopupMenuWindow*>(Application->Components(i)); w && w->Flashing()) delete w;
    LayeredAnimMode = SavedMode;
    // The properties are one object shared by all tests. The layout tests change its scale,
    // MinWidth and WidthScale, which would otherwise carry over into the next test.
    DefaultQuickMenuProp->SetDefaults();
    TShownRootFixture::TearDown();
  }
  int32_t SavedMode = 0;

  // A right press on the window's background opens the menu at the pointer, as a context
  // menu that opens on the press does.
  void RootPressed(TObject*, TMouseButton button, TShiftState, int32_t x, int32_t y) {
    // Tests that need a press on the background without a menu can clear OpenOnPress.
    if (button != TMouseButton::mbRight || !OpenOnPress) return;
    const TPoint p = Root->ClientToScreen({x, y});
    // The call blocks inside the press handler until the menu closes, so the matching button
    // release is handled by the menu's loop and not by Root. OpenOffset moves the window relative
    // to the pointer, which lets a test choose the item that lies under it.
    Menu->PopupAt(p.X + OpenOffset.X, p.Y + OpenOffset.Y, nullptr, Root);
  }

  // The flags are set after the item was added, so they must be in place before the menu opens.
  // Handlers are bound to the fixture's Clicked; a test that needs another reaction replaces
  // OnClick afterwards.
  TQuickMenuItem* Add(TMenuItem* parent, const std::string& caption, uint16_t flags = 0) {
    TQuickMenuItem* item = AddQuickMenuItem(parent, -1, caption, MakeEvent<&QuickPopupMenuTest::Clicked>(this));
    item->Flags = flags;
    return item;
  }
  // The two lists grow together, so entry i of OpenAtClick tells whether a menu was still open
  // when caption i ran. Captions are kept raw, with their accelerator mark: "&Open" is recorded
  // with the ampersand.
  void Clicked(TObject* sender) {
    Clicks.push_back(static_cast<TMenuItem*>(sender)->Caption());
    OpenAtClick.push_back(IsQuickPopupOpen());
  }

  // Queues the steps, a last one that closes whatever is still open, and runs them.
  void Script(const std::vector<TStep>& steps) {
    // Steps left over from an earlier run would be taken first by the next loop, so the queue is
    // emptied before filling it. The steps then wait until a loop takes them; the closing step at
    // the end keeps a script that leaves its menu open from blocking PopupAt forever.
    headless::ClearScript();
    for (const TStep& s : steps) headless::Script(s);
    headless::Script([] { CloseOpenQuickPopup(); });
  }
  // Leftover steps are dropped once the loop has ended, for instance the closing step when a click
  // already closed the menu. A test that wants to count the leftovers calls Script and PopupAt
  // itself.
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
    // AddWait(steps, 299) queues 299 steps of 1 ms each. One step of 299 ms would let the loop
    // look at its timers only once, after the whole wait.
    for (int32_t i = 0; i < ms; ++i) steps.push_back([] { AdvanceFakeClockMs(1); });
  }
  // Returns the step unchanged; it only marks, where the script is built, that the step looks at
  // something instead of sending input.
  TStep Check(std::function<void()> f) { return f; }
  TQuickPopupMenuWindow* Top() { return Menu->TopWindow(); }
  // The first window is the root level and TopWindow the deepest one. Null when the menu is
  // closed, so a step that may run without a menu has to test it first.
  TQuickPopupMenuWindow* Root0() { return Menu->Windows().empty() ? nullptr : Menu->Windows().front(); }
  // The middle of an item in the window showing it, on the screen.
  TPoint Centre(TMenuItem* item) {
    // An item whose level is not open has no window, and the result is then (-1, -1). MoveOnto
    // would send the pointer there, so the submenu must be opened by earlier steps.
    TQuickPopupMenuWindow* w = Menu->WindowOf(item);
    if (!w) return {-1, -1};
    const TRect r = w->ItemScreenRect(item);
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  TStep MoveOnto(TMenuItem* item) {
    // The position is worked out when the step runs, not when it is queued: at queueing time the
    // window does not exist yet. The item pointer is captured by value, so it must outlive the
    // loop.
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
  // Both parts of the test put this step first, before any input, so it reads the position at
  // which the window was opened.
  const auto whereOpened = [&] {
    ASSERT_TRUE(Root0());
    at = {Root0()->Left(), Root0()->Top()};
  };
  // A context menu: the right click's release opens it at the pointer.
  Btn->PopupAlign = TPopupAlign::Popup_Normal;
  // ClickAt sends the click that opens the menu, and these steps then run inside it. The left
  // click on the second item ends the loop, and its handler is called after that, which
  // OpenAtClick records as false.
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
  // The button's bottom edge on the screen is 120 + 24 = 144. The window overlaps the button by
  // the width of its border, so its top lies that much higher.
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
    // Starts at a value no menu here can have, so the check for 0 also fails when the handler was
    // never called.
    size_t WindowsWhenOtherOpened = 99;
    void Opened(TObject*, TQuickPopupMenuWindow*) { WindowsWhenOtherOpened = First->Windows().size(); }
  } watch{Menu};
  other.OnOpenWindow = MakeEvent<&TWatch::Opened>(&watch);
  bool otherWasOpen = false;
  // The second menu is opened from inside the first one's loop, so two PopupAt calls are nested.
  // The inner loop takes the closing step that Script appended, after which both calls can return.
  Script({Check([&] {
    other.PopupAt(300, 300, nullptr, nullptr);  // its own loop; the last step closes it
  })});
  headless::Script([&] { otherWasOpen = true; });
  Menu->PopupAt(200, 200, nullptr, nullptr);
  headless::ClearScript();
  EXPECT_EQ(watch.WindowsWhenOtherOpened, 0u) << "the first menu closed before the other opened";

  TQuickPopupMenu empty(Form);
  // Its only item is invisible, so the level counts as empty although it has an item.
  AddQuickMenuItem(empty.Items(), -1, "Hidden", {})->SetVisible(false);
  // This step does nothing but wait in the queue. Had PopupAt entered a loop, the loop would have
  // taken it and the count of steps left would be 0 instead of 1.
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
  // The pointer does not move between the two clicks. What makes the second release count is that
  // its own press also happened inside the open menu.
  steps.push_back(Press(1, true));
  steps.push_back(Press(1, false));
  Script(steps);
  // Puts the pointer 2 pixels below the top of the first item and 20 pixels in from the window's
  // left edge. With the pointer at y 150 the window's top is 150 - border - top margin - 2, and
  // the first item starts a border and a margin further down, at 148.
  OpenOffset = {-20, -DefaultQuickMenuProp->BorderWidth - DefaultQuickMenuProp->Margins.Top - 2};
  headless::MouseMove(150, 150);
  Settle();
  headless::MouseButton(1, true);  // the root's press handler runs the menu
  Settle();
  EXPECT_EQ(Clicks, std::vector<std::string>{"A"}) << "the second right click runs the item under it";
  (void)a;
}


// A menu opened by a held right button can be used in one movement: press, slide, release. The
// table compares that mode with the ordinary context menu, for which such a short slide still
// counts as the click that opened it.
TEST_F(QuickPopupMenuTest, AMenuTrackedByTheRightButtonTakesTheItemWhereTheHeldButtonIsReleased) {
  Add(Menu->Items(), "A");
  TQuickMenuItem* b = Add(Menu->Items(), "B");
  struct TCase {
    const char* Name;
    TTrackButton Track;
    bool Nudge;  // the pointer moves onto B, less than the context menu's 16 pixels
    std::vector<std::string> Clicks;
  } cases[] = {
      {"tracked by the right button: a short move onto B and the release there takes B", TTrackButton::tbRightButton,
       true, {"B"}},
      {"tracked by the right button: a release where it opened takes nothing", TTrackButton::tbRightButton, false, {}},
      {"tracked by the left button: the short move is not enough", TTrackButton::tbLeftButton, true, {}},
  };
  // The items' height, from the menu opened once.
  int32_t itemHeight = 0;
  // Opened once away from the press point, only to learn the item height, which the offset below
  // needs before the real menu opens.
  Open(300, 300, {Check([&] {
         const TRect r = Menu->WindowOf(b)->ItemScreenRect(b);
         itemHeight = r.Bottom - r.Top;
       })});
  ASSERT_GT(itemHeight, 4);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Clicks is a member and collects over the whole test, so each case starts by emptying it.
    Clicks.clear();
    Menu->TrackButton = c.Track;
    bool openAfterRelease = false;
    std::vector<TStep> steps;
    if (c.Nudge) {
      // Onto B's top row, straight below the press point.
      steps.push_back([&] {
        const TRect r = Menu->WindowOf(b)->ItemScreenRect(b);
        // With the offset set below, B starts at y 154, so the pointer goes to 155 and has moved 5
        // pixels from 150. If a change of layout pushed this to 16 or more, the left-button case
        // would no longer test the dead zone.
        ASSERT_LT(r.Top + 1 - 150, 16) << "within the context menu's dead zone";
        headless::MouseMove(150, r.Top + 1);
      });
    }
    steps.push_back(Press(1, false));
    // Has to run before the closing step that Script adds, or it would see a closed menu in each
    // case.
    steps.push_back(Check([&] { openAfterRelease = IsQuickPopupOpen(); }));
    Script(steps);
    // The menu opens with item A under the pointer and B's top row a few pixels below.
    OpenOffset = {-20, -DefaultQuickMenuProp->BorderWidth - DefaultQuickMenuProp->Margins.Top - itemHeight + 4};
    // The step that nudges the pointer leaves it on B, so it is brought back to the press point
    // before each case.
    headless::MouseMove(150, 150);
    Settle();
    headless::MouseButton(1, true);
    Settle();
    EXPECT_EQ(Clicks, c.Clicks);
    EXPECT_EQ(openAfterRelease, c.Clicks.empty()) << "a release that takes nothing leaves the menu open";
    CloseOpenQuickPopup();
    Settle();
  }
  Menu->TrackButton = TTrackButton::tbLeftButton;
}

// The waits bracket the two delays. Opening is checked at 299 and 301 ms after the pointer reached
// the parent item, closing at 449 and 451 ms after it reached the plain one. The window counts are
// therefore 1, 2, 2, 1; a delay that drifts by more than a millisecond changes one of them.
TEST_F(QuickPopupMenuTest, HoveringOpensASubmenuAfter300MsAndAPlainSiblingClosesItAfter450) {
  TQuickMenuItem* sub = Add(Menu->Items(), "Sub");
  Add(sub, "Inner");
  TQuickMenuItem* plain = Add(Menu->Items(), "Plain");
  std::vector<size_t> levels;
  const TStep count = [&] { levels.push_back(Menu->Windows().size()); };
  std::vector<TStep> steps = {MoveOnto(sub)};
  AddWait(steps, 299);
  steps.push_back(count);  // 299 ms: still one level
  AddWait(steps, 2);
  steps.push_back(count);  // 301 ms: the submenu is open
  // The wait for closing begins here, when the pointer reaches the sibling, and not when the
  // submenu opened.
  steps.push_back(MoveOnto(plain));
  AddWait(steps, 449);
  steps.push_back(count);
  AddWait(steps, 2);
  steps.push_back(count);
  Open(150, 150, steps);
  EXPECT_EQ(levels, (std::vector<size_t>{1, 2, 2, 1}));
}

TEST_F(QuickPopupMenuTest, ClicksOnItemsCloseOrStayOpenAsTheirFlagsAndButtonsSay) {
  TQuickMenuItem* stay = Add(Menu->Items(), "Stay", qmfNoClose);
  TQuickMenuItem* parent = Add(Menu->Items(), "Parent");
  Add(parent, "Child");
  // The default child is not the first one, so the double click case shows that the default mark
  // decides and not the position.
  Add(parent, "Chosen")->SetDefault(true);
  struct TCase {
    const char* Name;
    TMenuItem* Item;
    int32_t Button;
    bool Double;
    std::vector<std::string> Clicks;
    bool OpenAfter;
  } cases[] = {
      {"right click on a no-close item runs it and stays open", stay, 1, false, {"Stay"}, true},
      {"left click on it runs it and closes", stay, 0, false, {"Stay"}, false},
      // The first click opens the submenu, which runs the parent's own click (it may fill it).
      {"double click on an item with children runs its default child", parent, 0, true, {"Parent", "Chosen"}, false},
  };
  for (const TCase& c : cases) {
    Clicks.clear();
    bool open = false;
    std::vector<TStep> steps = {MoveOnto(c.Item)};
    // The clock does not advance between the two clicks, so the second press falls within the
    // double click time. The first press and release have already opened the submenu by then.
    if (c.Double) {
      steps.push_back(Press(c.Button, true));
      steps.push_back(Press(c.Button, false));
    }
    steps.push_back(Press(c.Button, true));
    steps.push_back(Press(c.Button, false));
    // Read before the closing step runs. Cases that expect an open menu are closed by that step,
    // so the next case starts with none open.
    steps.push_back([&] { open = IsQuickPopupOpen(); });
    Open(150, 150, steps);
    EXPECT_EQ(Clicks, c.Clicks) << c.Name;
    EXPECT_EQ(open, c.OpenAfter) << c.Name;
  }
}

// Records the presses a control on the form got.
TEST_F(QuickPopupMenuTest, AClickOutsideClosesTheMenuAndGoesOnUnlessEatenOrOnThePopupComponent) {
  Add(Menu->Items(), "Item");
  struct TClickCount {
    int32_t N = 0;
    void Clicked(TObject*) { ++N; }
  } clicks;
  // Replaces no menu handler: this counts clicks that reach the button itself, which is how the
  // test sees whether the press outside was passed on.
  Btn->OnClick = MakeEvent<&TClickCount::Clicked>(&clicks);
  struct TCase {
    const char* Name;
    TQuickPopupOptions Options;
    bool OnComponent;
    int32_t Clicks;
  } cases[] = {
      {"on the popup component, any outside", poClickAnyOutside, true, 1},
      {"passed on", 0, false, 1},
      {"eaten", poEatClicks, false, 0},
      {"on the popup component", 0, true, 0},
  };
  for (const TCase& c : cases) {
    clicks.N = 0;
    AdvanceFakeClockMs(1000);  // no double click with the case before
    // Assigns the whole option set instead of adding to it, so an option from the case before does
    // not stay on.
    Menu->Options = poMultiAlphaBlend | poScrollOnMouseWheel | c.Options;
    // The point (150, 130) lies on the button, whose screen rectangle is (120, 120) to (180, 144),
    // while the menu opens at (300, 250), clear of it. Only the press is scripted, because it
    // already ends the loop.
    Script({Move(150, 130), Press(0, true)});
    Menu->PopupAt(300, 250, nullptr, c.OnComponent ? static_cast<TComponent*>(Btn) : Root);
    headless::ClearScript();
    // The release comes after the loop. If the press was passed on, the button now completes its
    // click and N becomes 1; if it was eaten, the button never went down and N stays 0.
    Button(false);
    EXPECT_FALSE(IsQuickPopupOpen()) << c.Name;
    EXPECT_EQ(clicks.N, c.Clicks) << c.Name;
  }
}

TEST_F(QuickPopupMenuTest, KeysWalkTheSelectableItemsAndAcceleratorsActivateOrCycle) {
  // The separator takes menu index 0, so items[i] has menu index i + 1. The expected highlights
  // count in items, without the separator.
  Add(Menu->Items(), "-");
  std::vector<TQuickMenuItem*> items;
  for (int32_t i = 0; i < 20; ++i) items.push_back(Add(Menu->Items(), "Item " + std::to_string(i)));
  struct TCase {
    const char* Name;
    std::vector<uint32_t> Keys;
    // Page Down goes from item 0 to item 8, eight items on. Up from item 0 passes over the
    // separator and lands on item 19.
    int32_t Highlighted;  // index into items
  } cases[] = {
      {"Page Down from the first highlights the ninth", {VK_HOME, VK_NEXT}, 8},
      {"Home skips the leading separator", {VK_DOWN, VK_DOWN, VK_HOME}, 0},
      {"Up on the first wraps to the last", {VK_HOME, VK_UP}, 19},
      {"End", {VK_END}, 19},
  };
  for (const TCase& c : cases) {
    TMenuItem* h = nullptr;
    std::vector<TStep> steps;
    for (uint32_t k : c.Keys) steps.push_back(Key(k));
    steps.push_back([&] { h = Top()->Highlighted(); });
    Open(150, 150, steps);
    EXPECT_EQ(h, items[size_t(c.Highlighted)]) << c.Name;
  }

  Menu->Items()->Clear();
  Clicks.clear();
  Add(Menu->Items(), "&Open");
  TQuickMenuItem* s1 = Add(Menu->Items(), "&Save");
  TQuickMenuItem* s2 = Add(Menu->Items(), "&Select");
  std::vector<TMenuItem*> seen;
  // Save and Select share the letter S, so the key only moves the highlight: to the first, to the
  // second, and round to the first again. Nothing runs, which is why the menu is still open for
  // each look at Top().
  Open(150, 150, {Key('S'), [&] { seen.push_back(Top()->Highlighted()); }, Key('S'),
                  [&] { seen.push_back(Top()->Highlighted()); }, Key('S'), [&] { seen.push_back(Top()->Highlighted()); }});
  EXPECT_EQ(seen, (std::vector<TMenuItem*>{s1, s2, s1})) << "a shared letter cycles";
  EXPECT_TRUE(Clicks.empty());
  // Open is the only item with this letter, so the key runs it and ends the loop by itself.
  Open(150, 150, {Key('O')});
  EXPECT_EQ(Clicks, std::vector<std::string>{"&Open"}) << "a unique letter activates";
}

TEST_F(QuickPopupMenuTest, EscapeClosesTheTopLevelAndAnAltReleaseEverything) {
  TQuickMenuItem* sub = Add(Menu->Items(), "Sub");
  Add(sub, "Inner");
  std::vector<size_t> levels;
  const TStep count = [&] { levels.push_back(Menu->Windows().size()); };
  // Down and Right open the submenu (2 levels), Escape closes just that one (1), Right opens it
  // again (2). The Alt release then ends the loop, so the last count is not reached and levels has
  // three entries.
  Script({Key(VK_DOWN), Key(VK_RIGHT), count, Key(VK_ESCAPE), count, Key(VK_RIGHT), count,
          [] { headless::Key(VK_MENU, true); }, [] { headless::Key(VK_MENU, false); }, count});
  Menu->PopupAt(150, 150, nullptr, nullptr);
  EXPECT_EQ(levels, (std::vector<size_t>{2, 1, 2}));
  // The two steps left are that last count and the closing step. PopupAt is called directly here
  // because Open would have cleared them.
  EXPECT_EQ(headless::ScriptLeft(), 2u) << "the Alt release ended the loop with both levels open";
}

TEST_F(QuickPopupMenuTest, AControllerDrivesTheOpenMenu) {
  std::vector<TQuickMenuItem*> items;
  for (int32_t i = 0; i < 3; ++i) items.push_back(Add(Menu->Items(), "Item " + std::to_string(i)));
  EXPECT_EQ(QuickPopupControllerCommand(14, 1), 0) << "no open menu";
  // Each case starts with Home, so item 0 of 3 is highlighted. Moving forward gives 1 and moving
  // back wraps to 2. A command can be accepted without effect: 14 with value 0 answers 1 but
  // leaves the highlight at 0, while the unknown 99 answers 0.
  struct TCase {
    int32_t Command, Value, Answer;
    int32_t Highlighted;  // after Home, -1: closed
  } cases[] = {
      {14, 1, 1, 1}, {41, 1, 1, 1}, {13, 1, 1, 2}, {40, 1, 1, 2}, {0, 1, 1, 1}, {1, -1, 1, 2},
      {3, 1, 1, 1},  {7, -1, 1, 2}, {7, 0, 1, 0},  {14, 0, 1, 0}, {11, 1, 1, -1}, {99, 1, 0, 0},
      {42, 1, 1, 0}, {43, 1, 1, 0},
  };
  for (const TCase& c : cases) {
    // Starts at a value that is not in the table, so a command step that never ran cannot pass as
    // an answer.
    int32_t answer = -5;
    TMenuItem* h = nullptr;
    bool open = false;
    Open(150, 150, {Key(VK_HOME), [&] { answer = QuickPopupControllerCommand(c.Command, c.Value); },
                    [&] {
                      open = IsQuickPopupOpen();
                      // Top() has no window to ask once the command closed the menu, so the
                      // highlight is read only while it is open.
                      h = open ? Top()->Highlighted() : nullptr;
                    }});
    EXPECT_EQ(answer, c.Answer) << c.Command << " " << c.Value;
    if (c.Highlighted < 0) EXPECT_FALSE(open) << c.Command;
    else EXPECT_EQ(h, items[size_t(c.Highlighted)]) << c.Command << " " << c.Value;
  }
  Clicks.clear();
  Open(150, 150, {Key(VK_HOME), [] { QuickPopupControllerCommand(10, 1); }});
  EXPECT_EQ(Clicks, std::vector<std::string>{"Item 0"}) << "10 is Enter";
}


// Menu windows laid out on screens of chosen sizes.
class QuickPopupMenuLayout : public QuickPopupMenuTest {
 protected:
  // Changes made through this reference act on menus opened afterwards; the fixture's TearDown
  // restores the defaults.
  TQuickMenuProp& P() { return *DefaultQuickMenuProp; }
  // A screen whose work area holds exactly `rows` items in a column.
  void ScreenForRows(int32_t width, int32_t rows) {
    const int32_t h = P().ItemHeight;
    // Adds up what a column needs besides its rows: margins, borders, the space for a scroll bar
    // and 13 pixels of distance to the work area. The scroll bar's space is counted even when the
    // bar stays hidden. The edge test further down shows the distance as 1 pixel at the top and 12
    // at the bottom.
    const int32_t workH = P().Margins.Top + P().Margins.Bottom + rows * h + MenuScrollBarHeight(P().Scale) - 1 + 13 +
                          2 * P().BorderWidth;
    headless::SetSingleMonitor(width, workH, 96, 60, 0);
  }
  // The items are added in order to the root level, so with an otherwise empty menu out[i] belongs
  // to Info(i) of the root window.
  std::vector<TQuickMenuItem*> Items(int32_t n) {
    std::vector<TQuickMenuItem*> out;
    for (int32_t i = 0; i < n; ++i) out.push_back(Add(Menu->Items(), "Item " + std::to_string(i)));
    return out;
  }
  // Opens the menu, runs f on its root window, and closes it.
  void Inspect(int32_t x, int32_t y, const std::function<void(TQuickPopupMenuWindow&)>& f) {
    // The assertion inside the step only leaves that step, not the test. The flag catches this,
    // and also a menu that opened no window and so ran no step at all.
    bool ran = false;
    Open(x, y, {[&] {
      ASSERT_TRUE(Root0());
      f(*Root0());
      ran = true;
    }});
    EXPECT_TRUE(ran);
  }
};

TEST_F(QuickPopupMenuLayout, LongLevelsWrapIntoColumnsThatLeftAndRightWalkAtTheSameHeight) {
  ASSERT_GT(P().ItemHeight, 0);
  ScreenForRows(1920, 5);
  // Fifteen items at five rows make three columns: 0 to 4, 5 to 9 and 10 to 14. Item 5 is
  // therefore the first one of column 1.
  const auto items = Items(15);
  Inspect(10, 10, [&](TQuickPopupMenuWindow& w) {
    EXPECT_EQ(w.ColumnCount(), 3);
    EXPECT_EQ(w.Info(5).Column, 1);
    EXPECT_EQ(w.Info(5).Top, w.Info(0).Top) << "a new column starts at the top";
    EXPECT_FALSE(w.ScrollBar()->Visible()) << "the columns fit the screen";
  });
  std::vector<TMenuItem*> seen;
  const TStep note = [&] { seen.push_back(Top()->Highlighted()); };
  // Left and Right keep the row and change the index by the column height: from item 1 to 6, then
  // 11, then round to 1 again. Left from there wraps back to 11.
  Open(10, 10, {Key(VK_HOME), Key(VK_DOWN), note, Key(VK_RIGHT), note, Key(VK_RIGHT), note, Key(VK_RIGHT), note,
                Key(VK_LEFT), note});
  EXPECT_EQ(seen, (std::vector<TMenuItem*>{items[1], items[6], items[11], items[1], items[11]}));
}

TEST_F(QuickPopupMenuLayout, ColumnsWiderThanTheScreenScrollSideways) {
  ScreenForRows(300, 3);
  Items(30);
  struct TCase {
    float Scale;
    TQuickPopupOptions Options;
    int32_t BarHeight, Arrows;
  } cases[] = {{1, 0, 17, 23}, {1.5f, 0, 27, 35}, {1, poSingleColumn, 17, 23}};
  for (const TCase& c : cases) {
    // The screen was sized for three rows at the default scale and stays as it is, so larger items
    // make the columns shorter and their number larger. The level is too wide in either case.
    P().SetScale(c.Scale);
    Menu->Options = poMultiAlphaBlend | poScrollOnMouseWheel | c.Options;
    Inspect(10, 10, [&](TQuickPopupMenuWindow& w) {
      EXPECT_TRUE(w.ScrollBar()->Visible()) << c.Scale;
      EXPECT_EQ(w.ScrollBar()->Height(), c.BarHeight) << c.Scale;
      EXPECT_EQ(w.ScrollBar()->ArrowsWidth(), c.Arrows) << c.Scale;
      if (c.Options & poSingleColumn) {
        int32_t widest = 0;
        // With a single column the window is as wide as its widest item plus borders and margins,
        // even though more room is left on the screen.
        for (int32_t i = 0; i < 30; ++i) widest = std::max(widest, w.Info(i).Right - w.Info(i).Left);
        EXPECT_EQ(w.Width(), widest + 2 * w.Props().BorderWidth + w.Props().Margins.Left + w.Props().Margins.Right)
            << "one column wide";
      } else {
        EXPECT_EQ(w.Width(), 300 - 2) << "as wide as the work area, 1 pixel in from each side";
      }
    });
  }
  P().SetDefaults();

  // The wheel scrolls the columns sideways through the scroll bar.
  Menu->Options = poMultiAlphaBlend | poScrollOnMouseWheel;
  int32_t offset = -1;
  // The pointer is moved over the window first, which opened at (10, 10), so that the wheel has
  // the menu under it. One notch is 120, negative for turning towards the user.
  std::vector<TStep> steps = {Move(50, 20), [] { headless::Wheel(-120); }};
  // The scrolling is animated, so the offset is read only after the timer has had 60 ticks to move
  // it.
  for (int32_t i = 0; i < 60; ++i) steps.push_back([] { SharedAnimTimer()->Tick(); });
  steps.push_back([&] { offset = Top()->ScrollOffset(); });
  Open(10, 10, steps);
  EXPECT_GT(offset, 0);
}

TEST_F(QuickPopupMenuLayout, NearTheEdgesTheWindowStaysInsideTheWorkArea) {
  // The last argument takes 40 pixels off the bottom, which leaves a work area of 800 by 560.
  headless::SetSingleMonitor(800, 600, 96, 60, 40);
  Items(3);
  Inspect(795, 555, [&](TQuickPopupMenuWindow& w) {
    // Asked to open at (795, 555), the window is pushed back until its right edge is at 799 and
    // its bottom at 548. At the other corner the position (-50, -50) becomes (1, 1).
    EXPECT_EQ(w.Left() + w.Width(), 800 - 1);
    EXPECT_EQ(w.Top() + w.Height(), 560 - 12);
  });
  Inspect(-50, -50, [&](TQuickPopupMenuWindow& w) { EXPECT_EQ((TPoint{w.Left(), w.Top()}), (TPoint{1, 1})); });
}

TEST_F(QuickPopupMenuLayout, HighlightsAndGutterFollowTheItems) {
  // A level of radio items only opens with its checked one highlighted.
  auto* a = Add(Menu->Items(), "A");
  auto* b = Add(Menu->Items(), "B");
  for (auto* r : {a, b}) r->SetRadioItem(true);
  b->SetChecked(true);
  // No key or mouse step comes before this, so the highlight was set by opening the menu.
  Inspect(10, 10, [&](TQuickPopupMenuWindow& w) { EXPECT_EQ(w.Highlighted(), b); });

  // A default item with a submenu opens it together with its window.
  Menu->Items()->Clear();
  auto* sub = Add(Menu->Items(), "Sub");
  sub->SetDefault(true);
  Add(sub, "Inner");
  Inspect(10, 10, [&](TQuickPopupMenuWindow&) { EXPECT_EQ(Menu->Windows().size(), 2u); });

  // poHideGutter narrows the gutter until one checked item needs it.
  Menu->Items()->Clear();
  Menu->Options |= poHideGutter;
  auto* plain = Add(Menu->Items(), "Plain");
  int32_t narrowWidth = 0;
  Inspect(10, 10, [&](TQuickPopupMenuWindow& w) {
    EXPECT_FALSE(w.GutterShown());
    narrowWidth = w.Width();
  });
  plain->SetChecked(true);
  Inspect(10, 10, [&](TQuickPopupMenuWindow& w) {
    EXPECT_TRUE(w.GutterShown());
    // Both menus hold the same single caption, so the difference in width comes from the gutter
    // alone.
    EXPECT_EQ(w.Width() - narrowWidth, P().GutterWidth - P().NarrowGutterWidth);
  });
  Menu->Options &= ~poHideGutter;
}

TEST_F(QuickPopupMenuLayout, EllipsisHeadingsNeverWidenAndMinWidthOrWidthScaleWidenTheLastColumn) {
  ScreenForRows(1920, 2);
  Add(Menu->Items(), "One");
  Add(Menu->Items(), "Two");
  Add(Menu->Items(), "Three");
  int32_t plainWidth = 0;
  Inspect(10, 10, [&](TQuickPopupMenuWindow& w) { plainWidth = w.Width(); });
  auto* heading = Add(Menu->Items(), "-A very long heading that would need a wide window to show whole");
  heading->Flags = qmfEndEllipsis;
  // Moving the heading to the front shifts the others by one. With two rows to a column, the first
  // holds the heading and One, the second Two and Three. That is why index 1 stands for the first
  // column below and index 3 for the last.
  heading->MoveTo(Menu->Items(), 0);
  int32_t firstColumn = 0, lastColumn = 0;
  Inspect(10, 10, [&](TQuickPopupMenuWindow& w) {
    EXPECT_EQ(w.Width(), plainWidth) << "the heading takes the width there is";
    firstColumn = w.Info(1).Right - w.Info(1).Left;
    lastColumn = w.Info(3).Right - w.Info(3).Left;
  });
  // The missing 100 pixels all go to the last column; they are not spread over the columns.
  P().MinWidth = plainWidth + 100;
  Inspect(10, 10, [&](TQuickPopupMenuWindow& w) {
    EXPECT_EQ(w.Width(), plainWidth + 100);
    EXPECT_EQ(w.Info(1).Right - w.Info(1).Left, firstColumn) << "the first column keeps its width";
    EXPECT_EQ(w.Info(3).Right - w.Info(3).Left, lastColumn + 100);
  });
  // Put back so that the width scale is tested without a minimum width acting as well.
  P().MinWidth = 0;
  // A scaled width keeps the laid-out width's lowest bit (odd widths stay odd).
  P().WidthScale = 1.6f;
  // Rounds the scaled width, clears its lowest bit and takes that bit from the original. A width
  // of 101 gives 161.6, rounded to 162, and then 163 to stay odd; a width of 102 gives 163.2,
  // rounded to 163, and then 162 to stay even.
  const int32_t scaled = (int32_t(std::lround(plainWidth * 1.6)) & ~1) | (plainWidth & 1);
  Inspect(10, 10, [&](TQuickPopupMenuWindow& w) {
    EXPECT_EQ(w.Width(), scaled);
    EXPECT_EQ(w.Info(1).Right - w.Info(1).Left, firstColumn);
    EXPECT_EQ(w.Info(3).Right - w.Info(3).Left, lastColumn + scaled - plainWidth);
  });
  P().WidthScale = 1;
}


// How many pixels of the item's gutter differ from the menu's background, and the darkest one.
struct TGutterInk {
  int32_t Count = 0;
  // Starts at the lightest value, so an item without ink keeps 255. Only the low byte of each
  // pixel is compared.
  int32_t Darkest = 255;
};

TEST_F(QuickPopupMenuLayout, TheGutterShowsChecksFaintBoxesAndRadioDots) {
  auto* box = Add(Menu->Items(), "Unchecked");
  box->AutoCheck = true;
  auto* off = Add(Menu->Items(), "Disabled");
  off->AutoCheck = true;
  off->SetEnabled(false);
  auto* checked = Add(Menu->Items(), "Checked");
  checked->SetChecked(true);
  auto* radio = Add(Menu->Items(), "Radio");
  radio->SetRadioItem(true);
  radio->SetChecked(true);
  std::vector<TGutterInk> inks;
  Inspect(600, 400, [&](TQuickPopupMenuWindow& w) {
    // The order fixes the meaning of the indexes below: 0 is the empty box, 1 the disabled item, 2
    // the check mark and 3 the radio dot.
    for (TMenuItem* item : std::vector<TMenuItem*>{box, off, checked, radio}) {
      const TRect r = w.ItemScreenRect(item);
      // The background as the screen shows it (the window may be slightly translucent).
      const uint32_t back = headless::ScreenPixel(r.Right - 2, r.Top + 1) & 0xFFFFFF;
      TGutterInk ink;
      for (int32_t y = r.Top; y < r.Bottom; ++y)
        for (int32_t x = r.Left; x < r.Left + w.Props().GutterWidth; ++x) {
          const uint32_t p = headless::ScreenPixel(x, y) & 0xFFFFFF;
          // The comparison is exact, so the background has to be one flat colour over the whole
          // item, gutter included.
          if (p == back) continue;
          ++ink.Count;
          ink.Darkest = std::min<int32_t>(ink.Darkest, int32_t(p & 0xFF));
        }
      inks.push_back(ink);
    }
  });
  ASSERT_EQ(inks.size(), 4u);
  EXPECT_GT(inks[0].Count, 0) << "an unchecked check item shows an empty box";
  // Higher values are lighter, so the darkest pixel of the faint box must have the larger number.
  EXPECT_GT(inks[0].Darkest, inks[2].Darkest) << "faintly, lighter than a check mark";
  EXPECT_EQ(inks[1].Count, 0) << "a disabled unchecked one shows nothing";
  EXPECT_GT(inks[2].Count, 0) << "the check mark";
  EXPECT_GT(inks[3].Count, inks[0].Count / 4) << "ring and dot";
}


// A flashing window is looked up among Application's components because it no longer belongs to an
// open menu: Menu->Windows() does not list it. Returns the first one, or null when no item is
// flashing.
TQuickPopupMenuWindow* FindFlash() {
  for (int32_t i = 0; i < Application->ComponentCount(); ++i)
    if (auto* w = dynamic_cast<TQuickPopupMenuWindow*>(Application->Components(i)); w && w->Flashing()) return w;
  return nullptr;
}

TEST_F(QuickPopupMenuTest, TheClickedItemFlashesAndFadesOutAfterTheMenuClosed) {
  // The flash needs translucent windows. Without this mode the rest of the test would have nothing
  // to look at.
  ASSERT_EQ(LayeredAnimMode, 2);
  TQuickMenuItem* item = Add(Menu->Items(), "Flash me");
  Add(Menu->Items(), "Other");
  Open(150, 150, {MoveOnto(item), Press(0, true), Press(0, false)});
  EXPECT_FALSE(IsQuickPopupOpen());
  EXPECT_EQ(Clicks, std::vector<std::string>{"Flash me"});
  TQuickPopupMenuWindow* flash = FindFlash();
  ASSERT_TRUE(flash) << "the flash outlives the menu";
  const int32_t o = DefaultQuickMenuProp->Alpha;
  EXPECT_EQ(o, 251);
  EXPECT_EQ(flash->AlphaBlendValue(), o) << "it starts at the window's opacity";
  const int32_t interval = GetAnimTimerInterval();
  const auto expected = [&](int32_t k) {
    // The opacity falls exponentially from o to 0. At t = 0 the term is (5001 - 1) * 251 / 5000 =
    // 251, at the full flash time it is (1 - 1) = 0, and halfway only about 3.5 is left, so most
    // of the fade happens early.
    const double t = double(interval) * k;
    return int32_t(std::lround((std::pow(5001.0, 1 - t / MenuFlashTime) - 1) * o / 5000.0));
  };
  int32_t step = 0;
  // These are ticks counted from the start of the flash, so each round advances only by the
  // difference: 2, 8, 26 and 14 ticks.
  for (int32_t k : {2, 10, 36, 50}) {
    Ticks(k - step);
    step = k;
    ASSERT_EQ(FindFlash(), flash) << k;
    EXPECT_EQ(flash->AlphaBlendValue(), expected(k)) << "at " << interval * k << " ms";
  }
  // It goes once its opacity rounds to 0, which is before the full flash time.
  int32_t last = step;
  while (expected(last) > 0) ++last;
  EXPECT_LE(last * interval, MenuFlashTime);
  // Stops one tick before the opacity rounds to 0 to show that the window still exists there. The
  // next tick removes it, after which flash must not be dereferenced.
  Ticks(last - 1 - step);
  EXPECT_EQ(FindFlash(), flash);
  Ticks(1);
  EXPECT_EQ(FindFlash(), nullptr) << "gone at " << last * interval << " ms";
}

TEST_F(QuickPopupMenuTest, LevelsBelowTheHotWindowFadeToLessOpacity) {
  TQuickMenuItem* sub = Add(Menu->Items(), "Sub");
  TQuickMenuItem* inner = Add(sub, "Inner");
  int32_t rootTarget = 0, rootAfter = 0, topAfter = 0;
  // The pointer in the submenu makes it the hot window.
  std::vector<TStep> steps = {Key(VK_DOWN), Key(VK_RIGHT), MoveOnto(inner),
                              [&] { rootTarget = int32_t(Root0()->TargetAlpha()); }};
  for (int32_t i = 0; i < 200; ++i) steps.push_back([] { SharedAnimTimer()->Tick(); });
  steps.push_back([&] {
    rootAfter = Root0()->AlphaBlendValue();
    topAfter = Top()->AlphaBlendValue();
  });
  Open(150, 150, steps);
  EXPECT_EQ(rootTarget, 251 - 40) << "one alpha step below the hot window";
  EXPECT_EQ(rootAfter, 211) << "reached by the fade";
  EXPECT_EQ(topAfter, 251);
}


TEST_F(QuickPopupMenuTest, DraggingADraggableItemDropsItsFileOnTheProgramsWindowsWithoutAFlash) {
  auto* target = new TExtraQuickCustomControl(Form);
  target->SetBounds(300, 100, 80, 80);  // screen (400, 200)
  target->SetParent(Root);
  struct TDrops {
    std::vector<std::string> Files;
    std::vector<int32_t> Results;
    TQuickPopupMenu* Menu = nullptr;
    // Set only while ExecuteDrag runs. The source is a local of DragItem, so the pointer is
    // cleared before that function returns; the script steps use it to reach the drag in progress.
    TFileDropSource* Source = nullptr;
    void Dropped(TObject*, const std::vector<std::string>& files, TPoint) { Files = files; }
    void DragItem(TObject*) {
      TFileDropSource source;
      source.Files = {"/tmp/Kick 01.wav"};
      Source = &source;
      // Blocks until the button is released, running a loop of its own inside the item's handler.
      // The steps queued after the start of the drag are taken by that loop.
      Results.push_back(Menu->ExecuteDrag(source));
      Source = nullptr;
    }
  } drops;
  drops.Menu = Menu;
  target->SetOnDropFiles(MakeEvent<&TDrops::Dropped>(&drops));
  TQuickMenuItem* item = Add(Menu->Items(), "Kick 01", qmfDraggable);
  // Replaces the fixture's Clicked, so a dragged item is reported through Results and not through
  // Clicks.
  item->OnClick = MakeEvent<&TDrops::DragItem>(&drops);
  Settle();
  struct TCase {
    const char* Name;
    // The first point lies inside the target, which covers (400, 200) to (480, 280) on the screen;
    // the second is beyond every control of the form.
    TPoint Drop;
    int32_t Result;
    bool Delivered;
  } cases[] = {{"on a window of the program", {420, 220}, kDropEffectCopy, true},
               {"outside", {1500, 900}, kDropEffectNone, false}};
  for (const TCase& c : cases) {
    drops.Files.clear();
    drops.Results.clear();
    TPoint start;
    TRect itemRect;
    // The script is queued directly, without the closing step that Script would add. The drag ends
    // when the button is released, and the menu's loop ends with it.
    headless::ClearScript();
    headless::Script([&] {
      // Filled in by the first step, when the layout is known, and read by the later ones through
      // the captured references.
      start = Centre(item);
      itemRect = Menu->WindowOf(item)->ItemScreenRect(item);
      headless::MouseMove(start.X, start.Y);
    });
    headless::Script(Press(0, true));
    // Five pixels from the press still count as a click in progress, so the menu must be open in
    // the next step. The move to 12 pixels goes past the limit.
    headless::Script([&] { headless::MouseMove(start.X + 5, start.Y); });
    headless::Script([&] { EXPECT_TRUE(IsQuickPopupOpen()) << "8 pixels are no drag yet"; });
    headless::Script([&] { headless::MouseMove(start.X + 12, start.Y); });
    headless::Script([&] { headless::MouseMove(c.Drop.X, c.Drop.Y); });  // the drag runs now
    // The item's picture follows the pointer at its own size, over the composed screen.
    headless::Script([&] {
      ASSERT_TRUE(drops.Source);
      TDragThumbForm* image = drops.Source->DragImage();
      ASSERT_TRUE(image);
      // Both globals hold their drag values only while the drag runs. The checks after PopupAt
      // expect them back at 0 and false, since other users of the thumbnail form share them.
      EXPECT_EQ(DragThumbFitMode, 2);
      EXPECT_TRUE(DragThumbNoShow);
      EXPECT_TRUE(image->VisibleAnim());
      EXPECT_EQ(image->Thumbnail().GetWidth(), itemRect.Width() + 2) << "the item with a transparent margin";
      EXPECT_EQ(image->Thumbnail().GetHeight(), itemRect.Height() + 2);
    });
    // Each tick a step of its own, so that the drag's loop runs the image's frames between them.
    for (int32_t i = 0; i < 120; ++i) headless::Script([] {
        AdvanceFakeClockMs(16);
        SharedAnimTimer()->Tick();
      });
    headless::Script([&] {
      ASSERT_TRUE(drops.Source && drops.Source->DragImage());
      TDragThumbForm* image = drops.Source->DragImage();
      const TRect r = image->Rect();
      EXPECT_NEAR(r.Left, c.Drop.X, itemRect.Width()) << "beside the pointer";
      // Right of the caption the picture is the item's background, shown nearly opaque.
      const int32_t tx = image->Thumbnail().GetWidth() - 4, ty = image->Thumbnail().GetHeight() / 2;
      // Reads the picture's own pixel and compares it with the screen at the same offset from the
      // form's corner, which works because the picture is shown unscaled. The tolerance of 24 per
      // channel leaves room for the slight translucency.
      const uint32_t want = reinterpret_cast<const uint32_t*>(image->Thumbnail().GetScanLine(ty))[tx];
      const uint32_t got = headless::ScreenPixel(r.Left + tx, r.Top + ty);
      for (int32_t shift : {0, 8, 16})
        EXPECT_NEAR(int32_t((got >> shift) & 0xFF), int32_t((want >> shift) & 0xFF), 24) << c.Name;
    });
    headless::Script(Press(0, false));
    Menu->PopupAt(150, 150, nullptr, nullptr);
    Settle();
    headless::ClearScript();
    Settle();
    EXPECT_EQ(drops.Results, std::vector<int32_t>{c.Result}) << c.Name;
    // The list is empty exactly when the drop was not delivered, so the drop outside also proves
    // that the target got nothing.
    EXPECT_EQ(drops.Files.empty(), !c.Delivered) << c.Name;
    if (c.Delivered) EXPECT_EQ(drops.Files, std::vector<std::string>{"/tmp/Kick 01.wav"});
    EXPECT_EQ(FindFlash(), nullptr) << "a dragged item does not flash";
    EXPECT_EQ(DragThumbFitMode, 0);
    EXPECT_FALSE(DragThumbNoShow);
    // The image slides away and frees itself.
    for (int32_t i = 0; i < 120; ++i) {
      // The clock and the timer advance together, 16 ms a tick, about 1.9 seconds in all. This
      // lets the image of one case disappear before the next case starts its own.
      AdvanceFakeClockMs(16);
      SharedAnimTimer()->Tick();
    }
    Settle();
  }
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

// The item animations: the highlight's hover grows and fades, a submenu's arrow pulses as it
// opens, and at the highest animation level a new window sweeps in.
class QuickPopupMenuAnimTest : public QuickPopupMenuTest {
 protected:
  void SetUp() override {
    QuickPopupMenuTest::SetUp();
    // The level is a global that the tests below change, so it is saved here and restored before
    // the base fixture is torn down.
    SavedLevel = FancyAnimationsLevel;
  }
  void TearDown() override {
    FancyAnimationsLevel = SavedLevel;
    QuickPopupMenuTest::TearDown();
  }
  // Queues ticks for the script instead of running them at once. It hides the base fixture's
  // Ticks, which the flash test calls with a count only.
  static void Ticks(std::vector<TStep>& steps, int32_t n) {
    for (int32_t i = 0; i < n; ++i) steps.push_back([] {
        AdvanceFakeClockMs(16);
        SharedAnimTimer()->Tick();
      });
  }
  // Looks the item up by its index in the root window, so it is valid only for items of the root
  // level and only while the menu is open.
  const TMenuInfo& InfoOf(TMenuItem* item) { return Root0()->Info(item->MenuIndex()); }
  int32_t SavedLevel = 2;
};

TEST_F(QuickPopupMenuAnimTest, TheHighlightsHoverGrowsAndFadesAndASubmenusArrowPulses) {
  FancyAnimationsLevel = 3;
  TQuickMenuItem* first = Add(Menu->Items(), "First");
  TQuickMenuItem* sub = Add(Menu->Items(), "Sub");
  Add(sub, "Inner");
  float hoverAt = -1, hoverFull = -1, oldHover = -1, pulseAtOpen = -1, pulseLater = -1;
  // Starts as true, so the check at the end passes only if the last step really ran.
  bool oldStillAnimating = true;
  double sweepAtOpen = -1, sweepLater = -1;
  uint32_t backStart = 0, backFull = 0;
  // The value the hover reaches when fully grown; it scales with the menu.
  const float top = 1.75f * DefaultQuickMenuProp->Scale;
  std::vector<TStep> steps = {[&] { sweepAtOpen = Root0()->Sweep(); }, Key(VK_DOWN),
                              [&] {
                                hoverAt = InfoOf(first).Hover;
                                // Sampled 3 pixels in from the right edge, where no caption covers
                                // the highlight. The same spot is read again after the ticks, so a
                                // difference between the two comes from the hover.
                                backStart = headless::ScreenPixel(Root0()->ItemScreenRect(first).Right - 3,
                                                                  Root0()->ItemScreenRect(first).Top + 2);
                              }};
  Ticks(steps, 80);
  steps.push_back([&] {
    hoverFull = InfoOf(first).Hover;
    sweepLater = Root0()->Sweep();
    backFull = headless::ScreenPixel(Root0()->ItemScreenRect(first).Right - 3, Root0()->ItemScreenRect(first).Top + 2);
  });
  // Moves the highlight to Sub, which starts the fade of the first item's hover. Right then opens
  // the submenu, and the pulse is read before any tick can lower it.
  steps.push_back(Key(VK_DOWN));
  steps.push_back(Key(VK_RIGHT));
  steps.push_back([&] { pulseAtOpen = InfoOf(sub).ArrowPulse; });
  Ticks(steps, 80);
  steps.push_back([&] {
    pulseLater = InfoOf(sub).ArrowPulse;
    oldHover = InfoOf(first).Hover;
    oldStillAnimating = Root0()->ItemAnimating(first);
  });
  Open(150, 150, steps);
  EXPECT_DOUBLE_EQ(sweepAtOpen, 1.0) << "a new window sweeps in at level 3";
  EXPECT_EQ(sweepLater, 0.0);
  EXPECT_LT(hoverAt, 0.1f * top) << "the hover starts at rest";
  EXPECT_FLOAT_EQ(hoverFull, top);
  EXPECT_NE(backStart & 0xFFFFFF, backFull & 0xFFFFFF) << "the highlight deepens as the hover grows";
  EXPECT_FLOAT_EQ(pulseAtOpen, 1.0f) << "the arrow pulses as the submenu opens";
  EXPECT_EQ(pulseLater, 0.0f);
  EXPECT_EQ(oldHover, 0.0f) << "the hover of the item left fades";
  EXPECT_FALSE(oldStillAnimating) << "an item at rest leaves the animated items";
}

TEST_F(QuickPopupMenuAnimTest, BelowLevel3NoSweepAndBelowLevel2NoItemAnimation) {
  Add(Menu->Items(), "First");
  TQuickMenuItem* sub = Add(Menu->Items(), "Sub");
  Add(sub, "Inner");
  struct TCase {
    int32_t Level;
    double Sweep;
    float Pulse;
  } cases[] = {{2, 0, 1}, {1, 0, 0}};
  for (const TCase& c : cases) {
    FancyAnimationsLevel = c.Level;
    double sweep = -1;
    float pulse = -1;
    Open(150, 150, {[&] { sweep = Root0()->Sweep(); }, Key(VK_DOWN), Key(VK_DOWN), Key(VK_RIGHT),
                    [&] { pulse = InfoOf(sub).ArrowPulse; }});
    EXPECT_EQ(sweep, c.Sweep) << c.Level;
    EXPECT_EQ(pulse, c.Pulse) << c.Level;
  }
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

TEST_F(QuickPopupMenuTest, OwnerDrawnItemsDrawThemselvesWithTheirState) {
  struct TDraws {
    std::vector<TOwnerDrawState> States;
    std::vector<bool> Selected;
    TRect Last;
    void Advanced(TObject*, TDIB& dib, const TRect& r, TOwnerDrawState state) {
      States.push_back(state);
      Last = r;
      dib.FillRect(r, 0x00FF00, 256);
    }
    // The simpler handler is told only whether the item is highlighted, while the advanced one
    // gets a set of state flags.
    void Plain(TObject*, TDIB&, const TRect&, bool selected) { Selected.push_back(selected); }
  } draws;
  TQuickMenuItem* adv = Add(Menu->Items(), "Advanced");
  adv->SetDefault(true);
  adv->OnAdvancedDrawItem = MakeEvent<&TDraws::Advanced>(&draws);
  TQuickMenuItem* plain = Add(Menu->Items(), "Plain");
  plain->OnDrawItem = MakeEvent<&TDraws::Plain>(&draws);
  uint32_t shown = 0;
  Open(150, 150, {Key(VK_DOWN), [&] {
                    // Draws the window again after Down, so that the last recorded state of both
                    // items shows the moved highlight.
                    Root0()->Repaint();
                    const TRect r = Root0()->ItemScreenRect(adv);
                    shown = headless::ScreenPixel(r.Right - 20, (r.Top + r.Bottom) / 2) & 0xFFFFFF;
                  }});
  ASSERT_FALSE(draws.States.empty());
  EXPECT_EQ(draws.States.front(), odSelected | odDefault) << "the default item opens highlighted";
  EXPECT_EQ(draws.States.back(), odDefault) << "Down moved the highlight away";
  // The pixel is not pure green because the window is slightly translucent. At an opacity of 251
  // the green stays at 251 or more and the other channels at 4 or less, well within these limits.
  EXPECT_GT((shown >> 8) & 0xFF, 240u) << "what the handler drew is on the screen";
  EXPECT_LT(shown & 0xFF, 16u);
  EXPECT_LT((shown >> 16) & 0xFF, 16u);
  ASSERT_FALSE(draws.Selected.empty());
  EXPECT_FALSE(draws.Selected.front());
  EXPECT_TRUE(draws.Selected.back()) << "the plain item drawn highlighted";
}

TEST_F(QuickPopupMenuTest, AnItemsIconWidensTheLevelByAnIconColumnAndIsDrawn) {
  TQuickMenuItem* plain = Add(Menu->Items(), "Plain");
  int32_t widthWithout = 0, widthWith = 0, iconColumn = -1, inked = 0;
  Open(150, 150, {[&] { widthWithout = Root0()->Width(); }});
  // Has the same caption as the first item, so the text needs no more width and the whole growth
  // comes from the icon column.
  TQuickMenuItem* withIcon = Add(Menu->Items(), "Plain");
  // The glyph's character goes into the upper 16 bits and 0xFFFF into the lower ones: 'b' is 0x62,
  // which gives 0x62FFFF.
  withIcon->SetImageIndex(int32_t((uint32_t('b') << 16) | 0xFFFF));  // the check mark as an icon
  Open(150, 150, {[&] {
    widthWith = Root0()->Width();
    iconColumn = Root0()->Props().IconColumnWidth;
    // The icon sits left of the caption: count the pixels unlike the background there, in the
    // item with the icon and in the same place of the one without.
    const TQuickMenuProp& p = Root0()->Props();
    for (TQuickMenuItem* it : {withIcon, plain}) {
      const TRect r = Root0()->ItemScreenRect(it);
      // The icon column begins after the gutter and the text padding. The gutter's width depends
      // on whether it is shown in full, so the window is asked.
      const int32_t left = r.Left + (Root0()->GutterShown() ? p.GutterWidth : p.NarrowGutterWidth) + p.TextPadding;
      const uint32_t back = headless::ScreenPixel(r.Right - 2, r.Top + 1) & 0xFFFFFF;
      int32_t n = 0;
      for (int32_t y = r.Top; y < r.Bottom; ++y)
        for (int32_t x = left - p.IconPadding; x < left + iconColumn - 2; ++x)
          if ((headless::ScreenPixel(x, y) & 0xFFFFFF) != back) ++n;
      // Relies on the icon's item coming first in the list: its count is stored, then the count of
      // the plain item is taken off. With 40 and 5 pixels the result is 35, so ink that both rows
      // have in common does not count as icon.
      inked = it == withIcon ? n : inked - n;
    }
  }});
  EXPECT_GT(iconColumn, DefaultQuickMenuProp->IconPadding) << "at least the padding and the glyph";
  EXPECT_EQ(widthWith - widthWithout, iconColumn);
  EXPECT_GT(inked, 5) << "the icon is drawn, not only measured";
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

TEST_F(QuickPopupMenuTest, TheHighlightedItemsLongHintGoesToTheHintBar) {
  TQuickMenuItem* kick = Add(Menu->Items(), "Kick");
  // The text after the bar is the long hint. A hint without a bar, like the second item's, serves
  // as its own long hint.
  kick->Hint = "Kick|Plays the kick drum";
  TQuickMenuItem* snare = Add(Menu->Items(), "Snare");
  snare->Hint = "Snare";
  std::vector<std::string> bar, app;
  const TStep note = [&] {
    bar.push_back(HintBarText());
    app.push_back(Application->Hint());
  };
  // Each Down is followed by a look at both texts, so the lists show the hint changing together
  // with the highlight.
  Open(150, 150, {Key(VK_DOWN), note, Key(VK_DOWN), note});
  EXPECT_EQ(bar, (std::vector<std::string>{"Plays the kick drum", "Snare"}));
  EXPECT_EQ(app, bar);
}

}  // namespace
}  // namespace kw
