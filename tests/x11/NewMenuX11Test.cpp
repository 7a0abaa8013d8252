// The menu bar on a real display at 144 dpi: an xdotool click on an item opens its menu
// below the bar, and the root screenshot shows the hot column, a plain column and the frame
// in their shades of the bar's colour.
#include <chrono>
#include <string>
#include <thread>

#include "gui/base/DispMetrics.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickMenuProp.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/WhiteRoot.h"
#include "gui/controls/NewMenu.h"
#include "gui/vcl/Application.h"
#include "platform/WinPaint.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

// The test body and Idle share these fields: the test builds the menu and bar and sends the click,
// Idle takes the readings while the menu is open and closes it, and the test checks them once Done
// is set.
class X11NewMenu : public test::TX11Fixture {
 protected:
  void TearDown() override {
    // The handler is bound to this fixture, so it is cleared before the fixture goes away. The
    // popup is closed here too, for a test that stopped before Idle could do it.
    if (Application) Application->OnIdle = {};
    CloseOpenQuickPopup();
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
    DefaultQuickMenuProp->SetDefaults();
  }

 public:
  // Once the menu's loop runs idle: the screen is read, then the menu is closed.
  void Idle(TObject*, bool& done) {
    done = true;
    // Idle can be called many times, before the menu opens and after it closes. Done lets the
    // readings be taken once, with a menu window on the screen.
    if (Done || !IsQuickPopupOpen() || Menu->Windows().empty()) return;
    Done = true;
    TQuickPopupMenuWindow* w = Menu->Windows().front();
    FlushWinBackend();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    MenuTop = w->Top();
    MenuLeft = w->Left();
    const auto& items = Bar->Items();
    // The form stands at 0, 0, so the bar's own coordinates serve as screen coordinates. Row 2 is
    // near the top edge of the 36 pixel bar.
    Hot = RootPixel("menubar-open", (items[1].Left + items[1].Right) / 2, 2);
    Plain = RootPixel("menubar-open", (items[0].Left + items[0].Right) / 2, 2);
    Frame = RootPixel("menubar-open", 0, 10);
    // Read before the popup closes, as the expected index is the one held while the menu is open.
    HotIndex = Bar->HotIndex;
    CloseOpenQuickPopup();
  }
  TQuickPopupMenu* Menu = nullptr;
  TNewMenu* Bar = nullptr;
  bool Done = false;
  // The starting values differ from what the test expects, so readings that were never taken fail
  // it.
  int32_t MenuTop = -1, MenuLeft = -1, HotIndex = -2;
  uint32_t Hot = 0, Plain = 0, Frame = 0;
};

TEST_F(X11NewMenu, AClickOnAnItemOpensItsMenuBelowTheBarWithTheItemHot) {
  if (!HasTool("convert") || !HasTool("xdotool")) GTEST_SKIP() << "ImageMagick or xdotool is not installed";
  ApplyDispMetrics(144, 0, 0, 144, 0);
  DefaultQuickMenuProp->SetDefaults();
  TForm* form = ShowForm({0, 0, 450, 200}, clWhite);
  auto* root = new test::TWhiteRoot(form);
  root->SetBounds(0, 0, 450, 200);
  root->SetParent(form);
  SetBufferRoot(root, true);
  Menu = new TQuickPopupMenu(form);
  for (const char* caption : {"&File", "&Edit", "&View"}) {
    TMenuItem* top = AddQuickMenuItem(Menu->Items(), -1, caption, {});
    // caption + 1 skips the ampersand: "&Edit" gives "Edit one" and "Edit two".
    AddQuickMenuItem(top, -1, std::string(caption + 1) + " one", {});
    AddQuickMenuItem(top, -1, std::string(caption + 1) + " two", {});
  }
  Bar = new TNewMenu(root);
  Bar->SetBounds(0, 0, 450, 36);
  Bar->SetColor(TColor(0x808080));
  Bar->SetParent(root);
  Bar->SetMirrorMenu(Menu);
  PumpFor(150);
  ASSERT_EQ(Bar->Items().size(), 3u);
  EXPECT_EQ(Bar->Items()[1].Caption, "EDIT");

  // Set before the click, so the handler is in place when the menu opens.
  Application->OnIdle = MakeEvent<&X11NewMenu::Idle>(this);
  const int x = (Bar->Items()[1].Left + Bar->Items()[1].Right) / 2;
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(x), "18", "click", "1"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return Done; }, 8000));
  PumpFor(200);
  EXPECT_EQ(HotIndex, 1);
  EXPECT_EQ(MenuLeft, Bar->Items()[1].Left);
  EXPECT_GE(MenuTop, 36 - 2) << "below the bar, less its line width";
  // 128 * 88 / 256 = 44, and 128 - 44 = 84, which is 0x54.
  EXPECT_EQ(Hot, 0x545454u) << "the hot column: 0x80 darkened by 88/256 of its luma";
  EXPECT_EQ(Plain, 0x808080u);
  // 128 * 72 / 256 = 36, and 128 - 36 = 92, which is 0x5C.
  EXPECT_EQ(Frame, 0x5C5C5Cu) << "the frame: 0x80 darkened by 72/256 of its luma";
  EXPECT_FALSE(IsQuickPopupOpen());
}

}  // namespace
}  // namespace kw
