// The browser on a real display (the test command's Xvfb at 144 dpi): alt+F8 pressed by
// xdotool docks it at the main window's left side with its rows drawn in their colours, and a
// click on the test folder's row opens it with the files sox and others left there.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/HostGlobals.h"
#include "gui/base/QuickScroller.h"
#include "gui/base/WPControl.h"
#include "gui/controls/QuickTree.h"
#include "platform/WinPaint.h"
#include "ui/browser/SampleListForm.h"
#include "ui/main/TarlomixMainForm.h"
#include "x11/MainWindowX11Fixture.h"

namespace kw {
namespace {

class X11Browser : public test::TX11MainWindowFixture {
 protected:
  void SetUp() override {
    TX11MainWindowFixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool") || !HasTool("xwd") || !HasTool("sox")) GTEST_SKIP() << "xdotool, xwd or sox is missing";
  }
  void TearDown() override {
    TX11MainWindowFixture::TearDown();
    if (!SavedProgram.empty()) ProgramFolders.Program = SavedProgram;
  }
  struct TShot {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Rgb;
    uint32_t At(TPoint p) const {
      if (p.X < 0 || p.Y < 0 || p.X >= Width || p.Y >= Height) return 0xFFFFFFFFu;
      const size_t i = (size_t(p.Y) * size_t(Width) + size_t(p.X)) * 3;
      return (uint32_t(Rgb[i]) << 16) | (uint32_t(Rgb[i + 1]) << 8) | Rgb[i + 2];
    }
  };
  test::TTempDir Dir;
  std::string SavedProgram;
};

TEST_F(X11Browser, AltF8DocksItLeftAndAClickOpensTheTestFolder) {
  StartMainWindow();
  ASSERT_NE(MainForm, nullptr);
  // The program folder the browser reads from holds the test folder.
  SavedProgram = ProgramFolders.Program;
  ProgramFolders.Program = Dir.Path() + "/";
  const std::string folder = Dir.File("Data/Patches/Test");
  std::filesystem::create_directories(folder);
  ASSERT_EQ(Tool({"sox", "-n", "-r", "44100", folder + "/kick.wav", "synth", "0.1", "sine", "60"}).ExitCode, 0);
  std::ofstream(folder + "/bass.mp3") << "x";
  std::ofstream(folder + "/beat.kwp") << "x";

  ASSERT_EQ(Tool({"xdotool", "key", "--clearmodifiers", "alt+F8"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([] { return MainForm->SampleListForm && MainForm->BrowserShown(); })) << "alt+F8 shows it";
  TSampleListForm* browser = MainForm->SampleListForm;
  PumpFor(300);
  const TPoint siteLeft = MainForm->SBLeftDockSite->ClientToScreen({0, 0});
  const TPoint workLeft = MainForm->WorkPanel->ClientToScreen({0, 0});
  EXPECT_EQ(siteLeft.X, MainForm->ClientToScreen({0, 0}).X) << "docked at the main window's left side";
  EXPECT_GT(workLeft.X, siteLeft.X + browser->Width() - 1) << "the work area moves right of it";
  EXPECT_EQ(browser->SBScroller->Left(), 0) << "the scroller at the left";
  EXPECT_EQ(browser->SBScroller->Width(), 19) << "13 px at 96 dpi, odd, at 144";

  TVirtualNode* test = nullptr;
  for (auto& c : browser->SBTree->RootNode()->Children)
    if (browser->Model().Info(c.get())->Name == "Test") test = c.get();
  ASSERT_NE(test, nullptr);
  const TRect row = browser->SBTree->GetDisplayRect(test);
  ASSERT_GT(row.Bottom, row.Top);
  const TPoint at = browser->SBTree->ClientToScreen({row.Left + 40, (row.Top + row.Bottom) / 2});
  ClickAt(at.X, at.Y);
  ASSERT_TRUE(PumpUntil([&] { return test->Expanded; })) << "a click opens the folder";
  ASSERT_EQ(test->ChildCount(), 3u);
  EXPECT_EQ(browser->Model().Info(test->Children[2].get())->Name, "kick.wav");
  EXPECT_EQ(browser->Model().Info(test->Children[2].get())->Kind, 7);

  FlushWinBackend();
  PumpFor(300);
  TShot shot;
  ASSERT_TRUE(RootScreenshot("browser-open", shot.Width, shot.Height, shot.Rgb));
  // A file row's left edge shows the item background; below the last row the tree's colour.
  const TRect kick = browser->SBTree->GetDisplayRect(test->Children[2].get());
  EXPECT_EQ(shot.At(browser->SBTree->ClientToScreen({kick.Left + 1, kick.Top + 1})), 0x303138u);
  TVirtualNode* last = browser->SBTree->RootNode()->Children.back().get();
  const TRect end = browser->SBTree->GetDisplayRect(last);
  EXPECT_EQ(shot.At(browser->SBTree->ClientToScreen({4, end.Bottom + 20})), 0x303138u);
}

}  // namespace
}  // namespace kw
