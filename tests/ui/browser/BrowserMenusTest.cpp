// The browser's row menus in the main window under the headless backend: the item menu shows
// its items by the row's file type, the folder menu its system items by the row's kind; "Add to
// plugin database" copies a state file below a folder named for effects into the database's
// Effects folder after its question, and "Delete file..." puts a file in the trash, where the
// desktop's own trash listing finds it, or leaves it where it is when the trash refuses it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/PluginDatabase.h"
#include "core/HostGlobals.h"
#include "core/MsgForm.h"
#include "engine/ChanList.h"
#include "engine/PublicChannel.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/controls/QuickTree.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "platform/MessageBox.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"
#include "support/ScriptedMsgBox.h"
#include "ui/browser/BrowserFixture.h"
#include "ui/browser/BrowserRecent.h"
#include "ui/browser/SampleListForm.h"
#include "ui/main/ExternalTools.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {
namespace {

// Drives the browser's menus on a folder "Test" filled with one file for each case. SetUp builds
// the browser through the fixture and opens that folder, so its rows can be found by name. A test
// then either runs a menu's popup handler through OpenMenuOf and reads which items are visible, or
// focuses a row and clicks an item directly. Message boxes go to Boxes, which records their texts
// and gives the answers set before the click. Effects are checked in the tree, the channel list
// and on disk.
class BrowserMenus : public test::TBrowserFixture {
 protected:
  void SetUp() override {
    TBrowserFixture::SetUp();
    ShowBrowserWith({"Test/synth.TST", "Test/kick.wav", "Test/pad.mp3", "Test/lead.xi", "Test/beat.kwp",
                     "Test/notes.txt", "Test/loop.rx2", "Test/My Effects/Delay.tst"});
    Test = Top("Test");
    Browser->SBTree->SetExpanded(Test, true);
  }
  void TearDown() override {
    // The tool list is global, so an entry left here would show up in later tests.
    ExternalTools[0] = {};
    TBrowserFixture::TearDown();
  }
  // The menu of the row as a right press opens it, without its window.
  void OpenMenuOf(TVirtualNode* node) {
    Browser->SBTree->SetFocusedNode(node);
    Browser->MenuNode = node;
    // The row's kind decides which of the two menus is prepared; each handler sets its items'
    // visibility from the row chosen above.
    if (IsSBFolderKind(Browser->Model().Info(node)->Kind)) Browser->FolderMenuPopup(nullptr);
    else Browser->ItemMenuPopup(nullptr);
  }
  static bool Shown(TMenuItem* item) { return item->Visible(); }

  test::TScriptedMsgBox Boxes;
  TVirtualNode* Test = nullptr;
};

TEST_F(BrowserMenus, TheItemMenuShowsItsItemsByFileType) {
  ASSERT_NE(Test, nullptr);
  // Exactly one tool is set up, so a row that takes tools must show one entry below the heading.
  ExternalTools[0] = {"Wave editor", "/bin/true", kToolWithFile};
  struct TCase {
    const char* Row;
    bool Open, Send, AddToDatabase, Edit, NewSampler, Tools;
  };
  // The upper-case ending of synth.TST checks that file types are matched without regard to case.
  // The table also separates near cases: lead.xi can feed a sampler but has no editing, and
  // beat.kwp is opened rather than sent.
  for (const TCase& c : {TCase{"synth.TST", false, true, true, false, false, false},
                         TCase{"kick.wav", false, true, false, true, true, true},
                         TCase{"pad.mp3", false, true, false, true, true, true},
                         TCase{"loop.rx2", false, true, false, true, true, true},
                         TCase{"lead.xi", false, true, false, false, true, false},
                         TCase{"beat.kwp", true, false, false, false, false, false},
                         TCase{"notes.txt", false, true, false, false, false, false}}) {
    SCOPED_TRACE(c.Row);
    TVirtualNode* row = Child(Test, c.Row);
    ASSERT_NE(row, nullptr);
    OpenMenuOf(row);
    EXPECT_EQ(Shown(Browser->SBOpenMenu), c.Open);
    EXPECT_EQ(Shown(Browser->SBSendMenu), c.Send);
    EXPECT_EQ(Shown(Browser->SBONewMenu), c.Send);
    EXPECT_EQ(Shown(Browser->SBAddToPDBMenu), c.AddToDatabase);
    EXPECT_EQ(Shown(Browser->SBEditMenu), c.Edit);
    EXPECT_EQ(Shown(Browser->SBEditPitchMenu), c.Edit);
    EXPECT_EQ(Shown(Browser->SBONewSamplerMenu), c.NewSampler);
    EXPECT_EQ(Shown(Browser->SBONewGranMenu), c.NewSampler);
    EXPECT_FALSE(Shown(Browser->SBONewSlicerMenu)) << "never offered";
    EXPECT_FALSE(Shown(Browser->SBShellMenu_File)) << "the desktop has no shell menu";
    EXPECT_TRUE(Shown(Browser->SBDeleteMenu_File));
    EXPECT_EQ(Shown(Browser->SBToolsHeading), c.Tools);
    TMenuItem* items = Browser->ItemMenu->Items();
    // Counts the items after the heading: with 11 items and the heading at index 9, 11 - 9 - 1 =
    // 1. As several rows with tools are opened in turn, entries left over from an earlier popup
    // would raise the count.
    const int32_t tools = items->Count() - Browser->SBToolsHeading->MenuIndex() - 1;
    EXPECT_EQ(tools, c.Tools ? 1 : 0);
  }
}

TEST_F(BrowserMenus, NewChannelItemsMakeASamplerChannelOrSayTheInstrumentIsMissing) {
  ASSERT_NE(Test, nullptr);
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  // The fixture writes only "x" into its files, so a real wave of 0.1 seconds replaces kick.wav
  // before a sampler is asked to load it.
  ASSERT_TRUE(test::RunTool("sox", {"-n", "-r", "44100", Dir.File("Data/Patches/Test/kick.wav"), "synth", "0.1", "sine", "60"}));
  const int32_t before = ChanList().Count();
  Browser->SBTree->SetFocusedNode(Child(Test, "kick.wav"));
  Browser->SBONewSamplerMenu->Click();
  ASSERT_EQ(ChanList().Count(), before + 1);
  // Channels are indexed from 0, so the count taken before the click is the index of the added
  // one: with 3 channels before, it is number 3.
  TPublicChannel* added = ChanList().GetChannel(before);
  EXPECT_EQ(GetSelectedChannel(1, 0), added) << "the new channel is the one selected";
  // The focus is still on kick.wav, so this click works on the same file. The channel count must
  // stay as it was, and the one box shown must name the instrument file that was not found.
  Browser->SBONewGranMenu->Click();
  EXPECT_EQ(ChanList().Count(), before + 1) << "no granular channel is pretended";
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_NE(Boxes.Shown[0].find("GranulizerTrack.tst"), std::string::npos);
}

TEST_F(BrowserMenus, TheFolderMenuShowsTheSystemItemsOfItsKind) {
  ASSERT_NE(Test, nullptr);
  OpenMenuOf(Test);
  EXPECT_TRUE(Shown(Browser->FolderExpandMenu));
  EXPECT_TRUE(Shown(Browser->FolderSearchMenu));
  EXPECT_TRUE(Shown(Browser->SBOpenMenu_Folder)) << "a disk folder opens in the file manager";
  EXPECT_FALSE(Shown(Browser->SBShellMenu_Folder));
  EXPECT_FALSE(Shown(Browser->HBClearMenu)) << "only the recent files clear";
  // Switching to a row of another kind also checks that items shown or hidden for the disk folder
  // are set anew.
  OpenMenuOf(Top("Recent files"));
  EXPECT_TRUE(Shown(Browser->FolderCollapseMenu));
  EXPECT_FALSE(Shown(Browser->SBOpenMenu_Folder)) << "the recent files are no disk folder";
  EXPECT_TRUE(Shown(Browser->HBClearMenu));

  // "Expand all" opens the whole sub-tree.
  OpenMenuOf(Test);
  Browser->FolderExpandMenu->Click();
  // SetUp opened only Test itself, so the nested folder being open proves that the command went
  // below the first level.
  EXPECT_TRUE(Child(Test, "My Effects")->Expanded);
  Browser->FolderCollapseMenu->Click();
  EXPECT_FALSE(Test->Expanded);
  // Checked apart from its parent, because a closed parent would hide a child that was still
  // marked as expanded.
  EXPECT_FALSE(Child(Test, "My Effects")->Expanded);
}

// "Clear" on the recent files' root empties the list and the branch shown under it.
TEST_F(BrowserMenus, ClearOnTheRecentFilesEmptiesThem) {
  // Two different files give a known count to clear. They go straight into the list, so the tree
  // is refreshed afterwards to show them.
  PushRecentFile(RecentFiles(), Dir.File("Data/Patches/Test/kick.wav"));
  PushRecentFile(RecentFiles(), Dir.File("Data/Patches/Test/pad.mp3"));
  TVirtualNode* recent = Top("Recent files");
  ASSERT_NE(recent, nullptr);
  Browser->SBTree->SetExpanded(recent, true);
  Browser->RefreshRecentFiles();
  // Confirms that the rows exist first; without this the final count of 0 would prove nothing.
  ASSERT_EQ(recent->ChildCount(), 2u);
  OpenMenuOf(recent);
  ASSERT_TRUE(Shown(Browser->HBClearMenu));
  Browser->HBClearMenu->Click();
  EXPECT_TRUE(RecentFiles().empty());
  EXPECT_EQ(recent->ChildCount(), 0u);
}

TEST_F(BrowserMenus, AStateFileBelowMyEffectsGoesToTheEffectsDatabase) {
  ASSERT_NE(Test, nullptr);
  // The database is the user's.
  EXPECT_EQ(PluginDatabaseTarget("/x/Generators/a.tst"), Home.Path() + "/data/Quillmark/Veldane/Plugin database/Generators/a.tst");
  TVirtualNode* effects = Child(Test, "My Effects");
  Browser->SBTree->SetExpanded(effects, true);
  // Delay.tst lies directly in "My Effects", which leads to the question about the root of the
  // effects database. The answer has to be ready before the click, since the box is asked for
  // during it.
  Boxes.Answers = {IDYES};
  Browser->SBTree->SetFocusedNode(Child(effects, "Delay.tst"));
  Browser->SBAddToPDBMenu->Click();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_NE(Boxes.Shown[0].find("Would you like to send |Delay| to the root of the effects database anyway?"),
            std::string::npos)
      << Boxes.Shown[0];
  // The copy lands directly in Effects; the source folder's own name is not carried over.
  EXPECT_TRUE(std::filesystem::exists(PluginDatabaseFolder() + "Effects/Delay.tst"));
  EXPECT_TRUE(std::filesystem::exists(Dir.File("Data/Patches/Test/My Effects/Delay.tst"))) << "a copy";
}

TEST_F(BrowserMenus, DeleteMovesTheFileToTheTrashOrLeavesIt) {
  ASSERT_NE(Test, nullptr);
  // The desktop's trash lives under this folder, so the deleted file stays inside the test's
  // temporary folder and the user's own trash is not touched. The variable is set back when the
  // test ends.
  test::TScopedEnv data("XDG_DATA_HOME", Dir.File("share"));
  const std::string kick = Dir.File("Data/Patches/Test/kick.wav");
  Boxes.Answers = {IDOK};
  Browser->SBTree->SetFocusedNode(Child(Test, "kick.wav"));
  Browser->SBDeleteMenu_File->Click();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_NE(Boxes.Shown[0].find("kick.wav|\ris about to be deleted."), std::string::npos) << Boxes.Shown[0];
  EXPECT_FALSE(std::filesystem::exists(kick));
  EXPECT_TRUE(std::filesystem::exists(Dir.File("share/Trash/files/kick.wav")));
  // The row must go from the tree as well as the file from the disk.
  EXPECT_EQ(Child(Test, "kick.wav"), nullptr) << "its row goes";
  std::string listing;
  // The desktop's trash listing, where it can read the trash at all.
  if (!test::FindProgram("gio").empty() && test::RunToolOutput("gio", {"trash", "--list"}, listing) &&
      !listing.empty()) {
    // Checked only if gio is installed, runs successfully and lists something, so the test also
    // passes on machines without a working trash listing.
    EXPECT_NE(listing.find("kick.wav"), std::string::npos) << listing;
  }

  // A trash that cannot take files: the file stays, and the user hears of it.
  std::filesystem::remove_all(Dir.File("share"));
  // A plain file now has the name of the data folder, so no Trash folder can be made below it.
  // Unlike removed permissions, this also stops a user with full rights.
  std::ofstream(Dir.File("share")) << "not a folder";
  const std::string pad = Dir.File("Data/Patches/Test/pad.mp3");
  Boxes.Answers = {IDOK};
  Browser->SBTree->SetFocusedNode(Child(Test, "pad.mp3"));
  Browser->SBDeleteMenu_File->Click();
  EXPECT_TRUE(std::filesystem::exists(pad));
  // The boxes add up over the test: the question for kick.wav, the question for pad.mp3, and then
  // the failure message at index 2.
  ASSERT_EQ(Boxes.Shown.size(), 3u);
  EXPECT_NE(Boxes.Shown[2].find("could not be moved to the trash"), std::string::npos);
}

}  // namespace
}  // namespace kw
