// An own popup menu on a real display at 144 dpi: a right click xdotool makes on a control
// opens its menu at the pointer, the root screenshot shows the menu's border and background,
// and a click on an item closes the menu and runs the item once.
#include <chrono>
#include <string>
#include <thread>

#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickMenuProp.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/WhiteRoot.h"
#include "gui/vcl/Application.h"
#include "platform/WinPaint.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11QuickPopupMenu : public test::TX11Fixture {
 protected:
  void TearDown() override {
    if (Application) Application->OnIdle = {};
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
    DefaultQuickMenuProp->SetDefaults();
  }

 public:
  // What the test does once the menu's loop runs idle: reads the screen, then clicks an item.
  void Idle(TObject*, bool& done) {
    done = true;
    if (Done || !IsQuickPopupOpen() || Menu->Windows().empty()) return;
    Done = true;
    TQuickPopupMenuWindow* w = Menu->Windows().front();
    FlushWinBackend();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Window = {w->Left(), w->Top(), w->Left() + w->Width(), w->Top() + w->Height()};
    const TRect first = w->ItemScreenRect(w->ShownItem()->Items(0));
    Border = RootPixel("menu-open", Window.Left, Window.Top);
    Back = RootPixel("menu-open", first.Left + 2, (first.Top + first.Bottom) / 2);
    const TRect second = w->ItemScreenRect(Second);
    Tool({"xdotool", "mousemove", std::to_string(second.Left + 20), std::to_string((second.Top + second.Bottom) / 2),
          "click", "1"});
  }
  TQuickPopupMenu* Menu = nullptr;
  TMenuItem* Second = nullptr;
  bool Done = false;
  TRect Window;
  uint32_t Border = 0, Back = 0;
};

TEST_F(X11QuickPopupMenu, ARightClickOpensTheMenuAtThePointerAndAClickOnAnItemRunsIt) {
  if (!HasTool("convert") || !HasTool("xdotool")) GTEST_SKIP() << "ImageMagick or xdotool is not installed";
  ApplyDispMetrics(144, 0, 0, 144, 0);
  DefaultQuickMenuProp->SetDefaults();
  TForm* form = ShowForm({100, 100, 600, 400}, clWhite);
  auto* root = new test::TWhiteRoot(form);
  root->SetBounds(0, 0, 500, 300);
  root->SetParent(form);
  SetBufferRoot(root, true);
  auto* menu = Menu = new TQuickPopupMenu(form);
  int clicks[2] = {0, 0};
  const auto counter = [](void* d, TObject*) { ++*static_cast<int*>(d); };
  AddQuickMenuItem(menu->Items(), -1, "First", TNotifyEvent{counter, &clicks[0]});
  Second = AddQuickMenuItem(menu->Items(), -1, "Second", TNotifyEvent{counter, &clicks[1]});
  auto* button = new TQuickBtn(root);
  button->SetBounds(20, 20, 120, 40);
  button->PopupAlign = TPopupAlign::Popup_Normal;
  button->SetPopupMenu(menu);
  button->SetParent(root);
  PumpFor(150);

  Application->OnIdle = MakeEvent<&X11QuickPopupMenu::Idle>(this);
  const int px = 100 + 40, py = 100 + 30;
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(px), std::to_string(py), "click", "3"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return clicks[1] > 0; }, 8000));
  PumpFor(200);
  EXPECT_TRUE(Done);
  EXPECT_EQ((TPoint{Window.Left, Window.Top}), (TPoint{px, py})) << "the menu opens at the pointer";
  EXPECT_EQ(Border, 0x111A1Fu) << "the border (17, 26, 31)";
  EXPECT_EQ(Back, 0xB9C2C7u) << "the background beside an item (185, 194, 199)";
  EXPECT_FALSE(IsQuickPopupOpen());
  EXPECT_EQ(clicks[0], 0);
  EXPECT_EQ(clicks[1], 1);
}

}  // namespace
}  // namespace kw
