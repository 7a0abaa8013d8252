// The browser in the main window under the headless backend: Alt+F8 docks it left with its
// scroller at the left side and builds the tree from the program's patches folder; a click on
// a folder row opens it; Alt+F8 again hides it; a control surface's request shows it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/HostGlobals.h"
#include "engine/GlobalTransport.h"
#include "engine/TransportHooks.h"
#include "gui/base/DIB.h"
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

TEST_F(BrowserWindow, ControlSurfaceCommandsMoveTheFocusAndChangeTheRowSize) {
  for (int i = 0; i < 200; ++i) std::ofstream(Dir.File("Data/Patches/Test/f" + std::to_string(i) + ".wav")) << "x";
  AltF8();
  TSampleListForm* browser = MainForm->SampleListForm;
  ASSERT_NE(browser, nullptr);
  TVirtualNode* test = nullptr;
  for (auto& c : browser->SBTree->RootNode()->Children)
    if (browser->Model().Info(c.get())->Name == "Test") test = c.get();
  ASSERT_NE(test, nullptr);
  browser->SBTree->SetExpanded(test, true);
  ASSERT_EQ(test->ChildCount(), 203u);  // readme.xyz is not shown
  browser->SBTree->SetFocusedNode(test->Children[200].get());
  browser->SBTree->SetFocus();
  Pump();

  // The commands go to the browser while its tree has the focus.
  EXPECT_EQ(ProcessGlobalTransport(1, -300, gtAccept, gtOtherWindow), gtOtherWindow);
  EXPECT_EQ(browser->SBTree->FocusedNode(), test->Children[72].get()) << "at most 128 rows up";
  EXPECT_EQ(ProcessGlobalTransport(7, 3, gtAccept, gtOtherWindow), gtOtherWindow);
  EXPECT_EQ(browser->SBTree->FocusedNode(), test->Children[75].get());

  // Row sizes: "Medium" at first, one level bigger by the command, the tree read again.
  EXPECT_EQ(browser->Metrics().Level, 2);
  const int32_t medium = browser->Metrics().ItemHeight;
  EXPECT_EQ(test->Children[3]->NodeHeight, medium);
  EXPECT_EQ(ProcessGlobalTransport(44, 1, gtAccept, gtOtherWindow), gtOtherWindow);
  EXPECT_EQ(browser->Metrics().Level, 3);
  EXPECT_GT(browser->Metrics().ItemHeight, medium);
  TVirtualNode* again = nullptr;
  for (auto& c : browser->SBTree->RootNode()->Children)
    if (browser->Model().Info(c.get())->Name == "Test") again = c.get();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->NodeHeight, browser->Metrics().FolderHeight);

  // Shift and the wheel over the tree: up is bigger, held at "Massive".
  const TRect r = browser->SBTree->ClientRect();
  const TPoint p = browser->SBTree->ClientToScreen({r.Right / 2, r.Bottom / 2});
  headless::MouseMove(p.X, p.Y);
  headless::Key(VK_SHIFT, true);
  for (int i = 0; i < 4; ++i) {
    headless::Wheel(120);
    Pump();
  }
  EXPECT_EQ(browser->Metrics().Level, 5);
  headless::Wheel(-120);
  Pump();
  headless::Key(VK_SHIFT, false);
  Pump();
  EXPECT_EQ(browser->Metrics().Level, 4);
}

TEST_F(BrowserWindow, ASideFilePictureMakesItsRowTaller) {
  TDIB picture(40, 20, 32);
  picture.FillRect({0, 0, 40, 20}, 0xFFFF0000u, 256);
  picture.SavePNG(Dir.File("Data/Patches/Test/kick.png"));
  std::ofstream(Dir.File("Data/Patches/Test/kick.nfo")) << "Bitmap=kick.png\n";
  std::ofstream(Dir.File("Data/Patches/Test/bass.nfo")) << "Bitmap=../../../outside.png\n";
  AltF8();
  TSampleListForm* browser = MainForm->SampleListForm;
  ASSERT_NE(browser, nullptr);
  TVirtualNode* test = nullptr;
  for (auto& c : browser->SBTree->RootNode()->Children)
    if (browser->Model().Info(c.get())->Name == "Test") test = c.get();
  ASSERT_NE(test, nullptr);
  browser->SBTree->SetExpanded(test, true);
  ASSERT_EQ(Names(test), (std::vector<std::string>{"bass.mp3", "beat.kwp", "kick.png", "kick.wav"}));
  const TBrowserMetrics& m = browser->Metrics();
  TVirtualNode* kick = test->Children[3].get();
  ASSERT_NE(browser->RowPicture(*browser->Model().Info(kick)), nullptr);
  EXPECT_EQ(browser->RowPicture(*browser->Model().Info(kick))->GetWidth(), 40) << "96 dpi on a 96 dpi display";
  EXPECT_EQ(kick->NodeHeight, m.ItemHeight + m.PictureGap + 20 + 2 * m.ShadowOffset);
  EXPECT_EQ(test->Children[0]->NodeHeight, m.ItemHeight) << "a picture outside the folder is ignored";
}

}  // namespace
}  // namespace kw
