// The global transport commands reach the program's own popup menu through the windows'
// transport hooks: a controller's Down steps the open menu, and the menu command closes it.
#include "ui/main/TransportWindowHooks.h"

#include <gtest/gtest.h>

#include "engine/GlobalTransport.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

// Sends numbered transport commands while a popup menu is open and checks that they act on that
// menu. The fixture installs the window hooks and keeps the earlier ones to put back. The test
// queues its steps before PopupAt, whose loop runs them and returns once the menu has closed; the
// steps hand their findings out through captured locals, which are compared afterwards.
class TransportWindowHooksTest : public test::TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    UseFakeClock(true);
    Previous = SetTransportHooks(&TransportWindowHooks());
  }
  void TearDown() override {
    SetTransportHooks(Previous);
    headless::ClearScript();
    TWinFixture::TearDown();
  }
  TTransportHooks* Previous = nullptr;
};

TEST_F(TransportWindowHooksTest, AControllerStepsTheOpenMenuAndTheMenuCommandClosesIt) {
  EXPECT_EQ(ProcessGlobalTransport(14, 1, gtAccept, gtPopupMenu), 0) << "no menu open: the command goes on";
  TQuickPopupMenu menu(nullptr);
  TMenuItem* first = AddQuickMenuItem(menu.Items(), -1, "First", {});
  TMenuItem* second = AddQuickMenuItem(menu.Items(), -1, "Second", {});
  std::vector<TMenuItem*> seen;
  int32_t answer = -1;
  bool openBefore = false;
  headless::Script([&] { answer = ProcessGlobalTransport(14, 1, gtAccept, gtPopupMenu); });
  // A command and a look at the highlight alternate: the first Down lands on First, the second
  // moves on to Second.
  headless::Script([&] { seen.push_back(menu.TopWindow()->Highlighted()); });
  headless::Script([&] { answer = ProcessGlobalTransport(14, 1, gtAccept, gtPopupMenu); });
  headless::Script([&] {
    seen.push_back(menu.TopWindow()->Highlighted());
    // Read just before the closing command, to show that the menu was still open until then.
    openBefore = TransportHooks().PopupMenuOpen();
    ProcessGlobalTransport(90, 1, gtAccept | gtFree, gtGlobal);  // the menu command: an open menu closes
  });
  // A fallback that ends the loop if the menu command does not. Five steps are queued and four
  // should run, so exactly this one is left over.
  headless::Script([] { CloseOpenQuickPopup(); });
  menu.PopupAt(100, 100, nullptr, nullptr);
  EXPECT_EQ(answer, gtPopupMenu);
  EXPECT_EQ(seen, (std::vector<TMenuItem*>{first, second}));
  EXPECT_TRUE(openBefore);
  EXPECT_EQ(headless::ScriptLeft(), 1u) << "the menu command ended the loop";
  EXPECT_FALSE(TransportHooks().PopupMenuOpen());
}

}  // namespace
}  // namespace kw
