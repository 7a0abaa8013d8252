// The browser in the main window under the headless backend: Alt+F8 docks it left with its
// scroller at the left side and builds the tree from the program's patches folder; a click on
// a folder row opens it; Alt+F8 again hides it; a control surface's request shows it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/HostGlobals.h"
#include "engine/TransportHooks.h"
#include "gui/base/QuickScroller.h"
#include "gui/base/WPControl.h"
#include "gui/controls/QuickSplitter.h"
#include "gui/controls/QuickTree.h"
#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"
#include "platform/WinTypes.h"
#include "support/TempDir.h"
#include "ui/browser/SampleListForm.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {
namespace {

constexpr uint32_t kF8 = 0x77;

class BrowserWindow : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    MainForm->SetVisible(true);
    Pump();
    SavedProgram = ProgramFolders.Program;
    // The program folder's patches hold the test folder.
    ProgramFolders.Program = Dir.Path() + "/";
    for (const char* name : {"kick.wav", "bass.mp3", "beat.kwp", "readme.xyz"}) {
      std::filesystem::create_directories(Dir.File("Data/Patches/Test"));
      std::ofstream(Dir.File(std::string("Data/Patches/Test/") + name)) << "x";
    }
  }
  void TearDown() override {
    ProgramFolders.Program = SavedProgram;
    MainWindowFixture::TearDown();
  }
  static void Pump() { Application->ProcessMessages(); }
  static void AltF8() {
    headless::Key(VK_MENU, true);
    headless::Key(kF8, true);
    headless::Key(kF8, false);
    headless::Key(VK_MENU, false);
    Pump();
  }
  std::vector<std::string> Names(TVirtualNode* parent) {
    std::vector<std::string> r;
    for (auto& c : parent->Children) r.push_back(MainForm->SampleListForm->Model().Info(c.get())->Name);
    return r;
  }
  test::TTempDir Dir;
  std::string SavedProgram;
};

TEST_F(BrowserWindow, AltF8DocksItLeftAndAClickOpensAFolder) {
  EXPECT_FALSE(TransportHooks().BrowserShown());
  AltF8();
  TSampleListForm* browser = MainForm->SampleListForm;
  ASSERT_NE(browser, nullptr) << "Alt+F8 makes the browser";
  EXPECT_TRUE(TransportHooks().BrowserShown());
  ASSERT_TRUE(MainForm->SBLeftDockSite->Visible());
  EXPECT_EQ(browser->Parent(), MainForm->SBLeftDockSite);
  EXPECT_EQ(MainForm->SBLeftDockSite->Left(), 0) << "docked at the left side";
  EXPECT_GT(MainForm->SBLeftDockSite->Width(), 100);
  EXPECT_TRUE(MainForm->WorkSplitter->Visible());
  EXPECT_EQ(browser->SBScroller->Left(), 0) << "docked left, the scroller stands at the left";
  EXPECT_GT(browser->SBTree->Left(), 0);

  TVirtualNode* root = browser->SBTree->RootNode();
  const std::vector<std::string> top = Names(root);
  ASSERT_EQ(top.size(), 5u);
  EXPECT_EQ(top[0], "Current project");
  EXPECT_EQ(top[1], "Recent files");
  TVirtualNode* test = nullptr;
  for (auto& c : root->Children)
    if (browser->Model().Info(c.get())->Name == "Test") test = c.get();
  ASSERT_NE(test, nullptr);

  const TRect r = browser->SBTree->GetDisplayRect(test);
  const TPoint p = browser->SBTree->ClientToScreen({r.Left + 20, (r.Top + r.Bottom) / 2});
  headless::MouseMove(p.X, p.Y);
  headless::MouseButton(0, true);
  headless::MouseButton(0, false);
  Pump();
  EXPECT_TRUE(test->Expanded) << "a click opens the folder";
  EXPECT_EQ(Names(test), (std::vector<std::string>{"bass.mp3", "beat.kwp", "kick.wav"}));

  AltF8();
  EXPECT_FALSE(MainForm->SBLeftDockSite->Visible());
  EXPECT_FALSE(TransportHooks().BrowserShown());
  TransportHooks().ShowBrowser();
  EXPECT_TRUE(TransportHooks().BrowserShown()) << "a control surface shows it again";
  EXPECT_TRUE(test->Expanded) << "the tree is kept while hidden";
}

}  // namespace
}  // namespace kw
