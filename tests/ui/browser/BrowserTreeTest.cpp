// The browser's tree read from folders on disk without its window: file kinds, side files
// (colours, hiding, previews that may not leave the folder read), the hint bar's messages of a
// listing, a cancelled listing read again, the order of rows, and the top level.
#include "ui/browser/BrowserTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/GUIUpdate.h"
#include "core/HintBar.h"
#include "core/HostGlobals.h"
#include "core/LFFIFO.h"
#include "engine/PluginDatabase.h"
#include "engine/PluginScanner.h"
#include "gui/controls/QuickTree.h"
#include "gui/vcl/Screen.h"
#include "support/ScopeExit.h"
#include "support/TempDir.h"

namespace kw {
namespace {

// Makes the parent folders first, because an ofstream creates no folders and would fail without a
// word. The stream is a temporary, so it closes at the end of the statement and the text is on
// disk before a listing reads it. An existing file is overwritten.
void WriteFile(const std::string& path, const std::string& text = "") {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

// Model is built on the address of Tree, so Tree must be declared before it; members are destroyed
// in reverse, which lets the model go while its tree still stands. The tests drive the tree, and
// the model answers an expansion by reading the folder.
class BrowserTree : public ::testing::Test {
 protected:
  TVirtualDrawTree Tree{nullptr};
  TBrowserTreeModel Model{&Tree};
  test::TTempDir Dir;

  // A null node stands for the invisible root, so the same helper lists the top level. The infos
  // come in row order, which the order checks rely on.
  std::vector<TSBNodeInfo*> Children(TVirtualNode* node) {
    std::vector<TSBNodeInfo*> r;
    for (auto& c : (node ? node : Tree.RootNode())->Children) r.push_back(Model.Info(c.get()));
    return r;
  }
  std::vector<std::string> Names(TVirtualNode* node) {
    std::vector<std::string> r;
    for (TSBNodeInfo* i : Children(node)) r.push_back(i->Name);
    return r;
  }
};

TEST_F(BrowserTree, SideFilesAndKindsDecideWhatAFolderShows) {
  // The expected rows and the message are compared in every case, so an empty Message means that
  // the listing must leave none. Kinds, FirstColor and PreviewOfFirst each have a value that
  // switches their check off.
  struct TCase {
    const char* What;
    std::map<std::string, std::string> Files;  // name -> content
    bool ShowUnknown;
    std::vector<std::string> Shown;
    std::vector<int32_t> Kinds;
    uint32_t FirstColor;  // 0: not checked
    std::string PreviewOfFirst;  // "-": not checked
    std::string Message;
    std::map<std::string, std::string> Links = {};  // name -> where the symbolic link leads
  };
  // Some results need tracing: "$0000FF" becomes 0xFF0000FF, the digits with a full top byte;
  // index 12 ends at SBColor(9); a later "Visible=True" does not undo "Visible=False".
  // "loops/../a.wav" comes out as "/F/a.wav" although no "loops" folder exists, while
  // ".same/a.wav" keeps the link's name. ".hidden.wav" is neither shown nor counted, which leaves
  // ten files. The first case needs a file system that tells upper from lower case.
  const std::vector<TCase> cases = {
      {"both cases of an extension", {{"song.kwp", ""}, {"song.KWP", ""}}, false, {"song.KWP", "song.kwp"}, {1, 1}, 0, "-", ""},
      {"side files hidden without unknown types", {{"notes.nfo", ""}, {"kick.wav", ""}}, false, {"kick.wav"}, {7}, 0, "-", ""},
      {"unknown types shown", {{"notes.nfo", ""}}, true, {"notes.nfo"}, {27}, 0, "-", ""},
      {"colour in hexadecimal", {{"a.wav", ""}, {"a.nfo", "Color=$0000FF"}}, false, {"a.wav"}, {7}, 0xFF0000FF, "-", ""},
      {"colour index clamped", {{"a.wav", ""}, {"a.nfo", "ColIndex=12"}}, false, {"a.wav"}, {7}, SBColor(9), "-", ""},
      {"hidden stays hidden", {{"a.wav", ""}, {"a.nfo", "Visible=False\nVisible=True"}}, false, {}, {}, 0, "-",
       "Directory is empty !"},
      {"preview climbing out ignored", {{"a.wav", ""}, {"a.nfo", "Preview=../../x.wav"}}, false, {"a.wav"}, {7}, 0, "", ""},
      {"absolute preview ignored", {{"a.wav", ""}, {"a.nfo", "Preview=/etc/passwd"}}, false, {"a.wav"}, {7}, 0, "", ""},
      {"preview inside kept", {{"a.wav", ""}, {"a.nfo", "'comment\nPREVIEW=loops/../a.wav"}}, false, {"a.wav"}, {7}, 0,
       "/F/a.wav", ""},
      // A pack's own link may lead out of it: the place it leads to counts, not the name.
      {"preview through a link leading out ignored", {{"a.wav", ""}, {"a.nfo", "Preview=.out/x.wav"}}, false, {"a.wav"},
       {7}, 0, "", "", {{".out", "../.."}}},
      {"preview through a link inside kept", {{"a.wav", ""}, {"a.nfo", "Preview=.same/a.wav"}}, false, {"a.wav"}, {7},
       0, "/F/.same/a.wav", "", {{".same", "."}}},
      {"ten files counted", {{"1.wav", ""}, {"2.wav", ""}, {"3.wav", ""}, {"4.wav", ""}, {"5.wav", ""}, {"6.wav", ""},
        {"7.wav", ""}, {"8.wav", ""}, {"9.wav", ""}, {"10.wav", ""}, {".hidden.wav", ""}},
       false, {"1.wav", "2.wav", "3.wav", "4.wav", "5.wav", "6.wav", "7.wav", "8.wav", "9.wav", "10.wav"}, {}, 0, "-",
       "Found 10 files"},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // The case's folder lies one below the folder read as root, so "../../" leaves the root.
    const std::string top = Dir.File("case" + std::to_string(n++));
    // Every case has a numbered folder of its own, so files of an earlier case can't show up in a
    // later one.
    const std::string folder = top + "/F";
    std::filesystem::create_directories(folder);
    for (const auto& [name, text] : c.Files) WriteFile(folder + "/" + name, text);
    // A relative target is resolved from the link's own folder: "../.." in "case0/F" would lead to
    // the temporary folder itself, and "." leads back to F. The link names start with a dot, which
    // keeps them out of the expected rows.
    for (const auto& [name, target] : c.Links) std::filesystem::create_directory_symlink(target, folder + "/" + name);
    WriteFile(top + "/x.wav");
    // Both "../../x.wav" and ".out/x.wav" reach this file from F. It has to exist: the empty
    // preview then comes from the place it lies in, not from a missing file.
    WriteFile(Dir.Path() + "/x.wav");
    // Drops the previous case's rows, so the tree holds one row at its top when this case is read.
    Tree.Clear();
    Model.Options.ShowUnknownTypes = c.ShowUnknown;
    TSBNodeInfo rootInfo;
    rootInfo.Kind = kSBKindFolder;
    rootInfo.Name = "F";
    rootInfo.Path = folder;
    // The limit for previews is the case's folder, one above the folder that is opened.
    rootInfo.Root = std::make_shared<const std::string>(top);
    TVirtualNode* node = Model.AddNode(nullptr, rootInfo);
    // The row has no children yet, so it is marked as having some; expanding it then makes the
    // model read the folder. The options must be set before this point.
    Tree.SetHasChildren(node, true);
    Tree.SetExpanded(node, true);
    // Names equal but for case keep the listing's order, which the file system decides.
    std::vector<std::string> shown = Names(node), want = c.Shown;
    // Two kinds mark the one case whose names differ only by case. Both lists are sorted there,
    // and its two kinds are equal, so the kinds need no sorting. A new case with two kinds would
    // lose its check of the order.
    if (c.Kinds.size() == 2) {
      std::sort(shown.begin(), shown.end());
      std::sort(want.begin(), want.end());
    }
    EXPECT_EQ(shown, want);
    EXPECT_EQ(Model.LastMessage(), c.Message);
    if (!c.Kinds.empty()) {
      std::vector<int32_t> kinds;
      for (TSBNodeInfo* i : Children(node)) kinds.push_back(i->Kind);
      EXPECT_EQ(kinds, c.Kinds);
    }
    if (c.FirstColor) {
      // at() throws when no row was listed, so the test fails there instead of reading past the
      // end.
      EXPECT_EQ(Children(node).at(0)->Color, c.FirstColor);
    }
    if (std::string(c.PreviewOfFirst) != "-") {
      // The expected path is given relative to the case's folder, which is known only at run time;
      // an empty one stays empty and means that the preview was refused.
      const std::string want = c.PreviewOfFirst.empty() ? "" : top + c.PreviewOfFirst;
      EXPECT_EQ(Children(node).at(0)->PreviewFile, want);
    }
  }
}

TEST_F(BrowserTree, ACancelledListingSaysSoAndIsReadAgainWhenReopened) {
  for (int i = 0; i < 6; ++i) WriteFile(Dir.File("F/" + std::to_string(i) + ".wav"));
  int entries = 0;
  // True on the third call only. The counter runs on, so the second listing makes calls four to
  // nine and is never stopped.
  Model.AbortRequested = [&] { return ++entries == 3; };
  TSBNodeInfo info;
  info.Kind = kSBKindFolder;
  info.Name = "F";
  info.Path = Dir.File("F");
  TVirtualNode* node = Model.AddNode(nullptr, info);
  Tree.SetHasChildren(node, true);
  Tree.SetExpanded(node, true);
  EXPECT_EQ(Model.LastMessage(), "Search canceled");
  // The check comes after an entry is added, so the third file is already a row when the listing
  // stops.
  EXPECT_EQ(node->ChildCount(), 3u);
  // The flag stays clear after a cancelled listing; that is what lets the next opening read the
  // folder again instead of keeping the three rows.
  EXPECT_EQ(Model.Info(node)->Flags & kSBChildrenRead, 0);
  Tree.SetExpanded(node, false);
  Tree.SetExpanded(node, true);
  EXPECT_EQ(node->ChildCount(), 6u) << "reopened, the folder is read whole";
  // Six files are too few for a "Found" message, and the cancelled listing's message must not
  // linger.
  EXPECT_EQ(Model.LastMessage(), "");
  EXPECT_NE(Model.Info(node)->Flags & kSBChildrenRead, 0);
}

TEST_F(BrowserTree, AListingShowsTheWaitHintAndCursorUntilItsMessage) {
  // Stops here if there is no screen, since the callback below dereferences it.
  ASSERT_NE(Screen, nullptr);
  for (int i = 0; i < 12; ++i) WriteFile(Dir.File("Drums/" + std::to_string(i) + ".wav"));
  WriteFile(Dir.File("Drums/readme.txt"));
  struct TSeen {
    std::string Hint;
    TCursor Cursor;
  };
  std::vector<TSeen> seen;
  // The abort check serves as a probe: it runs in the middle of the listing, when the wait hint
  // and cursor are up, and answers false so that the listing goes on.
  Model.AbortRequested = [&] {
    seen.push_back({HintBarText(), Screen->Cursor()});
    return false;
  };
  const TCursor before = Screen->Cursor();
  TSBNodeInfo info;
  info.Kind = kSBKindFolder;
  info.Name = "Drums";
  info.Path = Dir.File("Drums");
  TVirtualNode* node = Model.AddNode(nullptr, info);
  Tree.SetHasChildren(node, true);
  Tree.SetExpanded(node, true);
  // Twelve samples and readme.txt make thirteen entries. The assertion also keeps the loop below
  // from passing on an empty list.
  ASSERT_EQ(seen.size(), 13u) << "one check after every entry";
  for (const TSeen& s : seen) {
    EXPECT_EQ(s.Hint.substr(0, 2), "^.") << "the animated hint";
    // The character at index 2 is left unchecked, and the text starts after it.
    EXPECT_EQ(s.Hint.substr(3), "Scanning: Drums");
    EXPECT_EQ(s.Cursor, crHourGlass);
  }
  EXPECT_EQ(Model.WaitMsg.Text, "Scanning: Drums");
  EXPECT_EQ(Model.WaitMsg.Count, 13) << "a step per entry";
  EXPECT_EQ(Screen->Cursor(), before);
  EXPECT_EQ(Model.LastMessage(), "Found 13 files");
  EXPECT_EQ(HintBarText(), "") << "the listing takes its wait hint away; the message is its caller's";
}

// A hint shown while the listing ran stays; a listing that ends in an exception still puts the
// cursor back and takes its wait hint away.
TEST_F(BrowserTree, AListingTakesAwayOnlyItsOwnWaitHintAndCursorHoweverItEnds) {
  ASSERT_NE(Screen, nullptr);
  for (int i = 0; i < 3; ++i) WriteFile(Dir.File("Loops/" + std::to_string(i) + ".wav"));
  const TCursor before = Screen->Cursor();
  // Replaces the wait hint after every entry, so at the end the bar holds a text that the listing
  // did not put there and must leave alone.
  Model.AbortRequested = [] {
    ShowHintBarText("Another hint");
    return false;
  };
  Model.ReadFolder(Dir.File("Loops") + "/", nullptr);
  EXPECT_EQ(Model.LastMessage(), "");
  EXPECT_EQ(HintBarText(), "Another hint");

  // Clears the hint left by the first half; otherwise the last check could not tell whether the
  // listing removed its own.
  ShowHintBarText(std::string());
  // A type local to the test, so no other exception can satisfy the check.
  struct TListingFailed {};
  // The return type is spelled out because a body that only throws would be deduced as void, which
  // does not fit a callback returning bool.
  Model.AbortRequested = []() -> bool { throw TListingFailed(); };
  EXPECT_THROW(Model.ReadFolder(Dir.File("Loops") + "/", nullptr), TListingFailed);
  EXPECT_EQ(Screen->Cursor(), before);
  EXPECT_EQ(HintBarText(), "");
  Tree.EndUpdate();
}

// Opening the plugin database's folder (the user's) runs the scanner on its own thread when the
// database is missing, and asks for the browser to be read again once it is written; a folder
// of the same name elsewhere (the program folder's among them) does not.
TEST_F(BrowserTree, OpeningThePluginDatabaseFolderMakesAMissingDatabase) {
  // Declared before the restore guard, so the temporary home outlives the guard's wait for the
  // scanner.
  test::TScopedHome home;
  const std::string savedProgram = ProgramFolders.Program;
  const bool hadScanner = PluginScanner != nullptr;
  const std::string savedBase = hadScanner ? PluginScanner->BaseFolder : std::string();
  // The main thread's queue carries the request for the browser's new reading.
  const bool hadQueue = MainThreadQueue.load() != nullptr;
  CreateMainThreadQueue();
  // Runs however the test ends. It first waits for the scanner's thread, which may still use the
  // folders and the queue, and then puts the folders back. Queued messages are thrown away and a
  // pending browser update is run, so neither reaches the next test. The queue is freed last, and
  // only if this test made it.
  test::TScopeExit restore([&] {
    while (PluginScanner && PluginScanner->Running) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ProgramFolders.Program = savedProgram;
    if (hadScanner) PluginScanner->SetBaseFolder(savedBase);
    else FreePluginScanner();
    DrainMainThreadQueue([](const TLFFIFOMsg&) {});
    RunDeferredUpdate(int32_t(TRefresh::Browser));
    if (!hadQueue) FreeMainThreadQueue();
  });
  // Uses up a browser update left pending earlier, so that one seen later can only come from this
  // test's scan.
  RunDeferredUpdate(int32_t(TRefresh::Browser));
  ASSERT_FALSE(GUIUpdatePending(TRefresh::Browser));
  ProgramFolders.Program = Dir.Path() + "/";
  // Gives the user's database folder some content but no "Installed" folder, which is the state
  // that counts as missing.
  WriteFile(PluginDatabaseFolder() + "Effects/a.tst");
  WriteFile(Dir.File("Other/Plugin database/b.tst"));
  WriteFile(Dir.File("Data/Patches/Plugin database/c.tst"));
  InitPluginScanner(Dir.Path() + "/", false);
  const std::string installed = DatabaseFolders(Dir.Path() + "/").Installed;
  EXPECT_EQ(installed, home.Path() + "/data/Quillmark/Veldane/Plugin database/Installed/");
  // Adds a top-level row for the path and expands it, as a user opening the folder would. The rows
  // share one name, so only the path can tell them apart.
  auto open = [&](const std::string& path) {
    TSBNodeInfo info;
    info.Kind = kSBKindFolder;
    info.Name = "Plugin database";
    info.Path = path;
    TVirtualNode* node = Model.AddNode(nullptr, info);
    Tree.SetHasChildren(node, true);
    Tree.SetExpanded(node, true);
  };
  open(Dir.File("Other/Plugin database"));
  open(Dir.File("Data/Patches/Plugin database"));
  // Neither folder of the same name may have started a scan, including the one below the program
  // folder.
  EXPECT_FALSE(std::filesystem::exists(installed));
  EXPECT_FALSE(GUIUpdatePending(TRefresh::Browser));
  std::string database = PluginDatabaseFolder();
  // The folder ends in a slash, while a row's path has none.
  database.pop_back();
  open(database);
  // The scan's end is its own notice; the test waits for it however long the scan takes.
  while (!GUIUpdatePending(TRefresh::Browser)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(std::filesystem::is_directory(installed));
}

TEST_F(BrowserTree, RowsSortFoldersFirstThenByGroupModeAndNaturalName) {
  // The default kind 7 is the one a .wav file gets in the listing test. As the cases show, sortBy
  // 0 orders by name, 1 by extension and 2 by date.
  const auto item = [](const char* name, uint8_t sortBy = 0, int32_t time = 0, int8_t kind = 7) {
    TSBNodeInfo i;
    i.Name = name;
    i.SortBy = sortBy;
    i.FileTime = time;
    i.Kind = kind;
    return i;
  };
  struct TCase {
    const char* What;
    TSBNodeInfo First, Second;
  };
  // First must come before Second in each case. For example, "Track 2" precedes "Track 10" because
  // 2 is less than 10, though a plain text comparison would put "10" first; "z.mp3" precedes
  // "a.wav" because the extension decides before the name.
  const std::vector<TCase> cases = {
      {"numbers by value", item("Track 2.wav"), item("Track 10.wav")},
      {"more leading zeros first", item("Track 02.wav"), item("Track 2.wav")},
      {"digits before letters", item("909.wav"), item("Alpha.wav")},
      {"a name going on before the one that ended", item("Drums2", 0, 0, kSBKindFolder), item("Drums", 0, 0, kSBKindFolder)},
      {"letters ignore case", item("apple.wav"), item("Banana.wav")},
      {"folders before items", item("zz", 0, 0, kSBKindFolder), item("aa.wav")},
      {"newest first by date", item("b.wav", 2, 200), item("a.wav", 2, 100)},
      {"same date by name", item("a.wav", 2, 100), item("b.wav", 2, 100)},
      {"by extension", item("z.mp3", 1), item("a.wav", 1)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_LT(CompareBrowserNodes(c.First, c.Second), 0);
    // Checked the other way round as well, because a sort needs an ordering that is consistent in
    // both directions.
    EXPECT_GT(CompareBrowserNodes(c.Second, c.First), 0);
  }
  TSBNodeInfo a = item("a.wav"), high = item("z.wav");
  // By name alone z.wav would come last, so only the group can put it first.
  high.SortGroup = 5;
  EXPECT_LT(CompareBrowserNodes(high, a), 0) << "the higher group first";
}

TEST_F(BrowserTree, TheTopLevelPutsTheProjectAndRecentFilesFirstOnlyWhenGrouping) {
  WriteFile(Dir.File("Patches/Drums/kick.wav"));
  WriteFile(Dir.File("Patches/Alpha/a.wav"));
  WriteFile(Dir.File("Patches/loose.wav"));
  // This side file shares its base name with the folder Zeta made below, and hides it from both
  // expected lists.
  WriteFile(Dir.File("Patches/Zeta.nfo"), "Visible=False");
  std::filesystem::create_directories(Dir.File("Patches/Zeta"));
  std::filesystem::create_directories(Dir.File("Extra"));
  std::filesystem::create_directories(Dir.File("Projects"));
  std::filesystem::create_directories(Dir.File("Backup"));
  // The entry with an empty path must add no row. The second has no name of its own and shows
  // under its folder's name, "Extra".
  const std::vector<TBrowserTreeModel::TExtraFolder> extra = {{"", "skipped"}, {Dir.File("Extra/"), ""}};
  struct TCase {
    bool Group;
    std::vector<std::string> Names;
  };
  // With grouping, the two special rows lead; without it, they fall into the alphabetical order of
  // the folders. loose.wav stays last both times, since files follow folders.
  const std::vector<TCase> cases = {
      {true,
       {"Current project", "Recent files", "Alpha", "Backup", "Drums", "Extra", "Plugin database", "Projects", "loose.wav"}},
      {false,
       {"Alpha", "Backup", "Current project", "Drums", "Extra", "Plugin database", "Projects", "Recent files", "loose.wav"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Group);
    // Set before the build, which sorts by it. The second build must replace the first one's rows,
    // or the names would appear twice.
    Model.Options.GroupSort = c.Group;
    // The user's plugin database is a root before it exists: opening it makes it.
    Model.BuildRoots(Dir.File("Patches/"), extra, Dir.File("Projects/"), Dir.File("Backup/"), Dir.File("Database/"));
    EXPECT_EQ(Names(nullptr), c.Names);
    ASSERT_NE(Model.ProjectRoot(), nullptr);
    Model.UpdateNodeHeight(Model.ProjectRoot());
    EXPECT_EQ(Model.Info(Model.ProjectRoot())->Path, "/-101/0/Current project");
  }
  // The extra folder's tip is its path; opening a patches folder reads it under that folder.
  for (TSBNodeInfo* i : Children(nullptr)) {
    if (i->Name == "Extra") {
      // The path was passed with a closing slash, and the tip shows it without one.
      EXPECT_EQ(i->Tip, Dir.File("Extra"));
    }
    if (i->Name == "Projects") {
      EXPECT_EQ(i->Tip, "");
    }
  }
  TVirtualNode* drums = nullptr;
  for (auto& c : Tree.RootNode()->Children)
    if (Model.Info(c.get())->Name == "Drums") drums = c.get();
  ASSERT_NE(drums, nullptr);
  // No mark for children is set here, unlike on the rows the other tests add by hand: the build
  // has already made this row one that opens.
  Tree.SetExpanded(drums, true);
  EXPECT_EQ(Names(drums), std::vector<std::string>{"kick.wav"});
  // Nothing here has a side file with a colour, so these are the defaults: SBColor(0) for the top
  // folder and SBColor(1) for the file inside it.
  EXPECT_EQ(Model.Info(drums->Children[0].get())->Color, SBColor(1));
  EXPECT_EQ(Model.Info(drums)->Color, SBColor(0));
}

}  // namespace
}  // namespace kw
