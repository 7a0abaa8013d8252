// The browser across runs of the whole program: a project opened from the main window in a run
// where the browser does not show is in the recent-files list the next run reads; the browser
// comes back docked, as wide and shown or hidden as the last run left it, or floating at its
// place and size.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/QuickRegIniFile.h"
#include "gui/vcl/Application.h"
#include "gui/base/NewCaption.h"
#include "gui/base/SysBtn.h"
#include "gui/base/WPControl.h"
#include "gui/controls/QuickSplitter.h"
#include "platform/WinHeadless.h"
#include "platform/WinMessages.h"
#include "song/ModelHooks.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"
#include "ui/browser/BrowserFixture.h"
#include "ui/browser/BrowserRecent.h"
#include "ui/browser/SampleListForm.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

class BrowserRecentRun : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGUIThread();
    headless::Install();
    headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
    RecentFiles().clear();
  }
  void TearDown() override {
    test::EndMainWindow();
    RecentFiles().clear();
  }
  void Begin() {
    CreateSettingsStore();
    test::StartMainWindowAs(false);
    ASSERT_NE(MainForm, nullptr);
    Application->ProcessMessages();
  }
  static void AltF8() {
    headless::Key(VK_MENU, true);
    headless::KeyPress(0x77);
    headless::Key(VK_MENU, false);
    Application->ProcessMessages();
  }
  void End() { test::EndMainWindow(); }
  std::vector<std::string> StoredList() {
    std::vector<std::string> lines;
    std::ifstream file(RecentFilesPath());
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }
  test::TScopedHome Home;
  test::TScopedEnv RuntimeDir{"XDG_RUNTIME_DIR", Home.Path()};  // the standalone start's hand-off socket
  test::TScopedSettingsFile Settings;
  test::TScriptedMsgBox Boxes;
  test::TTempDir Dir;
};

TEST_F(BrowserRecentRun, AProjectOpenedWithoutTheBrowserIsInTheNextRunsList) {
  Begin();
  // The user hides the browser the start showed: the next runs start without it.
  if (MainForm->BrowserShown()) AltF8();
  ASSERT_FALSE(MainForm->BrowserShown());
  const std::string older = Dir.Path() + "/older.wav";
  std::ofstream(older) << "x";
  const std::string song = Dir.Path() + "/song.kwp";
  ASSERT_TRUE(MainForm->SaveProjectTo(song));
  // A list file from an earlier run: what this run adds comes before it.
  End();
  std::error_code ec;
  fs::create_directories(fs::path(RecentFilesPath()).parent_path(), ec);
  ASSERT_TRUE(fs::is_directory(fs::path(RecentFilesPath()).parent_path()));
  std::ofstream(RecentFilesPath()) << older << "\n";
  CreateSettingsStore();
  SettingsStore->WriteString("MRU", "0", song);
  Begin();
  ASSERT_EQ(MainForm->RecentProjects[0], song);
  Boxes.Default = IDNO;  // the question whether to save the song first
  // Alt+1 opens the first of the File menu's recent projects.
  headless::Key(VK_MENU, true);
  headless::KeyPress('1');
  headless::Key(VK_MENU, false);
  Application->ProcessMessages();
  EXPECT_EQ(MainForm->ProjectDisplayName, song);
  EXPECT_FALSE(MainForm->BrowserShown()) << "the browser stays hidden";
  End();
  EXPECT_EQ(StoredList(), (std::vector<std::string>{song, older}));
  // The next run starts with it first.
  Begin();
  EXPECT_EQ(RecentFiles(), (std::vector<std::string>{song, older}));
  End();
  EXPECT_EQ(StoredList(), (std::vector<std::string>{song, older})) << "a run that opens nothing keeps the list";
}

// The end of a run writes the recent files and the panes beside their files and renames them
// over (a link to an old file still reads the old file), and says which it could not write:
// those stay as they were.
TEST_F(BrowserRecentRun, TheRunsEndReplacesTheBrowsersFilesAndSaysWhichItCouldNotWrite) {
  const std::string a = Dir.Path() + "/a.wav", b = Dir.Path() + "/b.wav", c = Dir.Path() + "/c.wav";
  // The list keeps files that are there.
  for (const std::string& f : {a, b, c}) std::ofstream(f) << "RIFF";
  Begin();
  ModelHooks().AddRecentFile(a);
  End();
  ASSERT_EQ(StoredList(), (std::vector<std::string>{a}));
  const std::string pane = BrowserStatePath(0);
  ASSERT_TRUE(fs::exists(pane));
  const std::string oldList = Dir.Path() + "/old list", oldPane = Dir.Path() + "/old pane";
  fs::create_hard_link(RecentFilesPath(), oldList);
  fs::create_hard_link(pane, oldPane);

  Begin();
  ModelHooks().AddRecentFile(b);
  Boxes.Shown.clear();
  End();
  EXPECT_TRUE(Boxes.Shown.empty());
  EXPECT_EQ(StoredList(), (std::vector<std::string>{b, a}));
  EXPECT_FALSE(fs::equivalent(RecentFilesPath(), oldList)) << "a new file took the name";
  EXPECT_FALSE(fs::equivalent(pane, oldPane));
  std::ifstream old(oldList);
  std::string line;
  EXPECT_TRUE(std::getline(old, line) && line == a) << "the old file was not written into";

  // Folders where the files go: nothing can be renamed over them.
  Begin();
  ModelHooks().AddRecentFile(c);
  Boxes.Shown.clear();
  for (const std::string& f : {RecentFilesPath(), pane}) {
    fs::remove(f);
    fs::create_directories(f + "/in the way");
  }
  End();
  ASSERT_EQ(Boxes.Shown.size(), 2u);
  EXPECT_NE(Boxes.Shown[0].find(pane), std::string::npos) << Boxes.Shown[0];
  EXPECT_NE(Boxes.Shown[1].find(RecentFilesPath()), std::string::npos) << Boxes.Shown[1];
  for (const std::string& f : {RecentFilesPath(), pane}) {
    EXPECT_TRUE(fs::is_directory(f + "/in the way")) << f;
    fs::remove_all(f);
  }
}

// The first run docks the browser left; the user widens it, then hides it with Alt+F8, then
// shows it again and drags it to the right side: each next run starts with it as it was left.
TEST_F(BrowserRecentRun, TheBrowserComesBackAsTheLastRunLeftIt) {
  Begin();
  ASSERT_TRUE(MainForm->BrowserShown()) << "the first run's arrangement shows it";
  TWPControl* left = MainForm->SBLeftDockSite;
  ASSERT_EQ(MainForm->SampleListForm->Parent(), left);
  const int32_t arranged = left->Width();
  const int32_t wider = arranged + 57;
  left->SetWidth(wider);
  End();

  Begin();
  EXPECT_TRUE(MainForm->BrowserShown());
  EXPECT_EQ(MainForm->SampleListForm->Parent(), MainForm->SBLeftDockSite);
  EXPECT_EQ(MainForm->SBLeftDockSite->Width(), wider) << "as wide as the user left it";
  EXPECT_GE(MainForm->WorkPanel->Left(), wider) << "the work area right of it";
  AltF8();
  ASSERT_FALSE(MainForm->BrowserShown());
  End();

  Begin();
  EXPECT_FALSE(MainForm->BrowserShown()) << "hidden as the last run ended";
  EXPECT_FALSE(MainForm->WorkSplitter->Visible());
  EXPECT_LT(MainForm->WorkPanel->Left(), arranged) << "the work area takes the browser's place";
  AltF8();
  ASSERT_TRUE(MainForm->BrowserShown());
  EXPECT_EQ(MainForm->SBLeftDockSite->Width(), wider) << "shown again, at its width";
  // Dropped near the work area's right side, it docks there.
  MainForm->SampleListForm->ManualDock(MainForm->SBRightDockSite, {0, 0});
  MainForm->SampleListForm->DoEndDock(MainForm->SBRightDockSite, 0, 0);
  Application->ProcessMessages();
  ASSERT_EQ(MainForm->SampleListForm->Parent(), MainForm->SBRightDockSite);
  const int32_t right = MainForm->SBRightDockSite->Width();
  End();

  Begin();
  EXPECT_TRUE(MainForm->BrowserShown());
  EXPECT_EQ(MainForm->SampleListForm->Parent(), MainForm->SBRightDockSite) << "at the right side";
  EXPECT_GT(right, 0);
  EXPECT_EQ(MainForm->SBRightDockSite->Width(), right);
  EXPECT_FALSE(MainForm->SBLeftDockSite->Visible());
  End();
}

// The user drags the docked browser by its caption into the work area, where it floats, and
// its window is sized; the next run starts with it floating there, as large, shown.
TEST_F(BrowserRecentRun, AFloatingBrowserComesBackAtItsPlaceAndSize) {
  Begin();
  ASSERT_TRUE(MainForm->BrowserShown());
  const TPoint work = MainForm->WorkPanel->ClientToScreen({0, 0});
  const int32_t midY = work.Y + MainForm->WorkPanel->Height() / 2;
  test::DragCaption(MainForm->SampleListForm, {{work.X + 300, midY - 100}, {work.X + 600, midY - 150}});
  TCustomWPForm* form = MainForm->SampleListForm->FloatForm();
  ASSERT_NE(form, nullptr) << "floating";
  // Its window has no sizing frame to drag: it is sized directly.
  const int32_t width = form->Width(), height = form->Height();
  form->SetBounds(form->Left(), form->Top(), width + 70, height - 90);
  Application->ProcessMessages();
  const TRect placed{form->Left(), form->Top(), form->Left() + form->Width(), form->Top() + form->Height()};
  ASSERT_GT(placed.Left, work.X + 300) << "moved into the work area";
  ASSERT_EQ(form->Width(), width + 70);
  ASSERT_EQ(form->Height(), height - 90);
  End();

  Begin();
  ASSERT_NE(MainForm->SampleListForm, nullptr);
  form = MainForm->SampleListForm->FloatForm();
  ASSERT_NE(form, nullptr) << "floating, as the last run left it";
  EXPECT_TRUE(form->Visible());
  EXPECT_TRUE(MainForm->BrowserShown());
  EXPECT_EQ((TRect{form->Left(), form->Top(), form->Left() + form->Width(), form->Top() + form->Height()}), placed);
  EXPECT_FALSE(MainForm->SBLeftDockSite->Visible()) << "the work area takes the whole width";
  EXPECT_FALSE(MainForm->WorkSplitter->Visible());
  EXPECT_EQ(MainForm->WorkPanel->Left(), 0);
  EXPECT_TRUE(MainForm->SampleListForm->CloseBtn->Visible()) << "a floating window's buttons";
  End();
}

// The user drags the splitter beside the docked browser: the site follows the pointer within
// the widths a docked browser may have (146 to 400 units), at either side; the next run starts
// with the width the drag left.
TEST_F(BrowserRecentRun, DraggingTheSplitterSizesTheBrowserAndTheNextRunKeepsIt) {
  Begin();
  ASSERT_TRUE(MainForm->BrowserShown());
  TWPControl* left = MainForm->SBLeftDockSite;
  const int32_t arranged = left->Width();
  auto drag = [](int32_t dx) {
    TQuickSplitter* splitter = MainForm->WorkSplitter;
    const TPoint from = splitter->ClientToScreen({splitter->Width() / 2, splitter->Height() / 2});
    headless::MouseMove(from.X, from.Y);
    headless::MouseButton(0, true);
    Application->ProcessMessages();
    headless::MouseMove(from.X + dx / 2, from.Y + 7);
    Application->ProcessMessages();
    headless::MouseMove(from.X + dx, from.Y + 9);
    Application->ProcessMessages();
    headless::MouseButton(0, false);
    Application->ProcessMessages();
  };
  drag(61);
  EXPECT_EQ(left->Width(), arranged + 61);
  EXPECT_EQ(MainForm->WorkSplitter->Left(), left->Left() + left->Width()) << "the splitter beside the site";
  EXPECT_GE(MainForm->WorkPanel->Left(), left->Left() + left->Width()) << "the work area right of it";
  drag(900);
  EXPECT_EQ(left->Width(), 400) << "at most 400 units";
  drag(-900);
  EXPECT_EQ(left->Width(), 146) << "at least 146 units";
  drag(90);
  EXPECT_EQ(left->Width(), 236);
  End();

  Begin();
  EXPECT_EQ(MainForm->SBLeftDockSite->Width(), 236) << "the width the drag left";
  // Docked right, a drag to the left widens it.
  MainForm->SampleListForm->ManualDock(MainForm->SBRightDockSite, {0, 0});
  MainForm->SampleListForm->DoEndDock(MainForm->SBRightDockSite, 0, 0);
  Application->ProcessMessages();
  TWPControl* right = MainForm->SBRightDockSite;
  ASSERT_EQ(MainForm->SampleListForm->Parent(), right);
  const int32_t docked = right->Width(), edge = right->Left() + right->Width();
  drag(-40);
  EXPECT_EQ(right->Width(), docked + 40);
  EXPECT_EQ(right->Left() + right->Width(), edge) << "the right edge stays";
  EXPECT_EQ(MainForm->WorkSplitter->Left() + MainForm->WorkSplitter->Width(), right->Left());
  End();

  Begin();
  EXPECT_EQ(MainForm->SampleListForm->Parent(), MainForm->SBRightDockSite);
  EXPECT_EQ(MainForm->SBRightDockSite->Width(), docked + 40);
  End();
}

}  // namespace
}  // namespace kw
