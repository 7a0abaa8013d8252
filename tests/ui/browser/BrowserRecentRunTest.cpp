// The browser's recent files across runs of the whole program: a project opened from the main
// window in a run where the browser is never shown is in the list the next run reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/QuickRegIniFile.h"
#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"
#include "platform/WinMessages.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"
#include "ui/browser/BrowserRecent.h"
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
    // Later runs: the first run's arrangement would show the browser.
    if (SettingsStore->ReadInteger("General", "Run counter", 0) == 0) SettingsStore->WriteInteger("General", "Run counter", 1);
    test::StartMainWindowAs(false);
    ASSERT_NE(MainForm, nullptr);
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
  const std::string older = Dir.Path() + "/older.wav";
  std::ofstream(older) << "x";
  const std::string song = Dir.Path() + "/song.kwp";
  ASSERT_TRUE(MainForm->SaveProjectTo(song));
  // A list file from an earlier run: what this run adds comes before it.
  End();
  ASSERT_TRUE(fs::create_directories(fs::path(RecentFilesPath()).parent_path()));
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
  EXPECT_EQ(MainForm->SampleListForm, nullptr) << "the browser was never made";
  End();
  EXPECT_EQ(StoredList(), (std::vector<std::string>{song, older}));
  // The next run starts with it first.
  Begin();
  EXPECT_EQ(RecentFiles(), (std::vector<std::string>{song, older}));
  End();
  EXPECT_EQ(StoredList(), (std::vector<std::string>{song, older})) << "a run that opens nothing keeps the list";
}

}  // namespace
}  // namespace kw
