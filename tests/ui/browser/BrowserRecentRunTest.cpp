// The browser across runs of the whole program: a project opened from the main window in a run
// where the browser does not show is in the recent-files list the next run reads; the browser
// comes back docked, as wide and shown or hidden as the last run left it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/QuickRegIniFile.h"
#include "gui/vcl/Application.h"
#include "gui/base/WPControl.h"
#include "gui/controls/QuickSplitter.h"
#include "platform/WinHeadless.h"
#include "platform/WinMessages.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"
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

}  // namespace
}  // namespace kw
