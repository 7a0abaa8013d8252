// The browser's services to the other windows: the recent files (the list's rules, the branch
// filled from the hooks' calls, the list file), and the re-read that any number of requests,
// or files sox writes into the patches folder, cause once, keeping the opened folders.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/PluginDatabase.h"
#include "audio/SoundProcs.h"
#include "core/HintBar.h"
#include "core/QuickRegIniFile.h"
#include "core/UserQuestions.h"
#include "engine/SongPlayback.h"
#include "engine/SongTransport.h"
#include "engine/FXTrack.h"
#include "gui/base/QuickMenuItem.h"
#include "ui/mixer/FXForm.h"
#include "gui/base/QuickBtn.h"
#include "gui/controls/OpenDialog.h"
#include "gui/controls/QuickMemo.h"
#include "gui/vcl/Screen.h"
#include "platform/WinHeadless.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "ui/main/WAVRenderForm.h"
#include "ui/sampleeditor/AudioEditorForm.h"
#include "ui/sampleeditor/MEnvEditor.h"
#include "gui/vcl/Menus.h"
#include "engine/PluginHostHooks.h"
#include "ui/browser/BrowserFolders.h"
#include "song/ModelHooks.h"
#include "support/ChildProcess.h"
#include "ui/browser/BrowserFixture.h"
#include "ui/browser/BrowserRecent.h"
#include "ui/main/PluginMenu.h"
#include "ui/main/PluginWindowHooks.h"

namespace kw {
namespace {

// Every case compares the whole list after one push, so the order, the doubles and the length are
// checked together.
TEST(BrowserRecentList, NewestFirstWithoutDoublesAndAtMostAHundred) {
  struct TCase {
    const char* What;
    std::vector<std::string> Before;
    std::string Added;
    std::vector<std::string> After;
  };
  std::vector<std::string> hundred;
  for (int i = 0; i < 100; ++i) hundred.push_back("/f" + std::to_string(i));
  std::vector<std::string> full = hundred;
  // The front of the list is its newest end. With /f0 to /f99 in it, the expected result is /new,
  // /f0 and so on to /f98; /f99, the oldest, is what pop_back takes off.
  full.insert(full.begin(), "/new");
  full.pop_back();
  const TCase cases[] = {
      {"a new file goes first", {"/a", "/b"}, "/c", {"/c", "/a", "/b"}},
      {"a file added twice is one entry, first", {"/a", "/b"}, "/b", {"/b", "/a"}},
      {"real paths differing in letter case are two files", {"/a/Kick.wav"}, "/a/kick.wav",
       {"/a/kick.wav", "/a/Kick.wav"}},
      {"virtual paths ignore letter case", {"/-101/0/Current project"}, "/-101/0/CURRENT PROJECT",
       {"/-101/0/CURRENT PROJECT"}},
      {"the 101st drops the oldest", hundred, "/new", full},
  };
  for (const TCase& c : cases) {
    // PushRecentFile changes the list it is given, so it works on a copy of the const case.
    std::vector<std::string> list = c.Before;
    PushRecentFile(list, c.Added);
    EXPECT_EQ(list, c.After) << c.What;
  }
}

// The file question of the File menu's exports, answered with one name.
class TFileAnswer : public TMainWindowQuestions {
 public:
  std::string Answer;
  // Returns true with the name set, as a dialog closed with OK would, and opens no window. The
  // int32_t reference keeps the value the caller put in it.
  bool FileDialog(bool, const std::string&, const std::string&, int32_t&, std::string& fileName) override {
    fileName = Answer;
    return true;
  }
};

// Runs the browser with the real plugin window hooks in place, so a call through PluginHostHooks()
// reaches the browser on show. The hooks and the recent list are global state, which is why both
// are put back around each test.
class BrowserServices : public test::TBrowserFixture {
 protected:
  void SetUp() override {
    TBrowserFixture::SetUp();
    // The list outlives a test, so it is emptied at both ends; an entry left over would shift the
    // exact lists compared below.
    RecentFiles().clear();
    Previous = SetPluginHostHooks(&PluginWindowHooks());
  }
  void TearDown() override {
    // The former hooks return before the base fixture takes its windows down, so a hook call made
    // during that teardown no longer goes to the window hooks.
    SetPluginHostHooks(Previous);
    TBrowserFixture::TearDown();
    RecentFiles().clear();
  }
  // Runs the message loop for at least ms milliseconds of real time, sleeping 5 ms between passes.
  // The re-reads tested here come on a later pass, some after a file watch has reported, so a
  // single ProcessMessages call would not be enough to see them.
  void PumpFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      Application->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // The rows' names in tree order. The parent must not be null and each child must have its node
  // info, since neither is checked.
  std::vector<std::string> Names(TVirtualNode* parent) {
    std::vector<std::string> r;
    for (auto& c : parent->Children) r.push_back(Browser->Model().Info(c.get())->Name);
    return r;
  }
  // What SetPluginHostHooks returned in SetUp, kept so TearDown can install it again.
  TPluginHostHooks* Previous = nullptr;
};

TEST_F(BrowserServices, TheHooksRecentFilesFillTheOpenBranchNewestFirst) {
  ShowBrowserWith({"Drums/kick.wav", "Drums/snare.wav", "bass.mp3"});
  const std::string kick = Dir.File("Data/Patches/Drums/kick.wav");
  const std::string snare = Dir.File("Data/Patches/Drums/snare.wav");
  const std::string bass = Dir.File("Data/Patches/bass.mp3");
  ModelHooks().AddRecentFile(kick);
  ModelHooks().AddRecentFile(Dir.File("Data/Patches/gone.wav"));  // no such file: not added
  // The song's hooks and the plugin host's hooks feed one list: kick came through the first and
  // snare comes through the second, which gives {snare, kick}.
  PluginHostHooks().AddRecentFile(snare);
  EXPECT_EQ(RecentFiles(), (std::vector<std::string>{snare, kick}));

  TVirtualNode* recent = Top("Recent files");
  ASSERT_NE(recent, nullptr);
  Browser->SBTree->SetExpanded(recent, true);
  EXPECT_EQ(Names(recent), (std::vector<std::string>{"snare.wav", "kick.wav"})) << "newest first, not sorted";
  EXPECT_EQ(Browser->Model().Info(recent->Children[0].get())->Path, snare);
  EXPECT_EQ(Browser->Model().Info(recent->Children[0].get())->Kind, 7);

  // The open branch follows the list; a file gone from the disk leaves it.
  ModelHooks().AddRecentFile(bass);
  // kick is already listed, so it moves instead of being added: {snare, kick} becomes {bass,
  // snare, kick} and then {kick, bass, snare}.
  ModelHooks().AddRecentFile(kick);
  EXPECT_EQ(Names(recent), (std::vector<std::string>{"kick.wav", "bass.mp3", "snare.wav"}));
  std::filesystem::remove(snare);
  // The branch is closed before the refresh to test the other path: an open branch is filled
  // again, a closed one just loses its rows and is filled when it next opens.
  Browser->SBTree->SetExpanded(recent, false);
  Browser->RefreshRecentFiles();
  EXPECT_TRUE(recent->Children.empty()) << "a closed branch is emptied";
  Browser->SBTree->SetExpanded(recent, true);
  EXPECT_EQ(Names(recent), (std::vector<std::string>{"kick.wav", "bass.mp3"}));
  // The vanished snare.wav has left the list itself as well as the rows, so it would not come back
  // with the next fill.
  EXPECT_EQ(RecentFiles().size(), 2u);
}

TEST_F(BrowserServices, TheListFileKeepsTheFilesBetweenRuns) {
  const std::string path = Dir.File("list/Recent files.scr");
  // The accented letters and the blank check that a name comes through the file unchanged.
  RecentFiles() = {"/x/Ünïcode kick.wav", "/y/b.wav"};
  SaveRecentFiles(path);
  // Loading merges instead of replacing. The two entries here stay in front, the file's /y/b.wav
  // is already present and is not added again, and its /x entry goes to the end.
  RecentFiles() = {"/y/b.wav", "/y/B.wav"};
  LoadRecentFiles(path);
  // What the list held before the file was read is newer than what the file holds; names
  // differing in letter case are different files.
  EXPECT_EQ(RecentFiles(), (std::vector<std::string>{"/y/b.wav", "/y/B.wav", "/x/Ünïcode kick.wav"}));
  // Emptied first, so any entry found after the load could have come from nowhere but the load.
  RecentFiles().clear();
  LoadRecentFiles(Dir.File("list/none.scr"));
  EXPECT_TRUE(RecentFiles().empty()) << "a missing file gives an empty list";
}

TEST_F(BrowserServices, RequestsBeforeTheNextPassMakeOneRereadThatKeepsTheOpenedFolders) {
  ShowBrowserWith({"Drums/kick.wav", "Drums/snare.wav", "Keys/piano.wav"});
  TVirtualNode* drums = Top("Drums");
  ASSERT_NE(drums, nullptr);
  Browser->SBTree->SetExpanded(drums, true);
  // The focus is put on a row inside the opened folder, because it can come back after the re-read
  // only if the folder is opened again first.
  Browser->SBTree->SetFocusedNode(Child(drums, "snare.wav"));
  // Lets work left from building the tree finish before the count is taken, so the difference
  // below belongs to the two requests.
  PumpFor(50);
  const int32_t before = Browser->RereadCount;

  PluginHostHooks().RefreshBrowser();
  PluginHostHooks().RefreshBrowser();
  PumpFor(200);
  EXPECT_EQ(Browser->RereadCount, before + 1) << "two requests, one re-read";
  // Looked up again: a re-read makes the rows anew, and the pointer from before it must not be
  // used.
  drums = Top("Drums");
  ASSERT_NE(drums, nullptr);
  EXPECT_TRUE(drums->Expanded) << "the opened folder stays open";
  EXPECT_FALSE(Top("Keys")->Expanded);
  ASSERT_NE(Browser->SBTree->FocusedNode(), nullptr);
  EXPECT_EQ(Browser->Model().Info(Browser->SBTree->FocusedNode())->Name, "snare.wav");
}

TEST_F(BrowserServices, AFileMovedIntoThePatchesFolderMakesOneReread) {
  ShowBrowserWith({"Drums/kick.wav"});
  // A longer wait than above, so that changes the watch saw while the folder was being filled are
  // dealt with before counting starts.
  PumpFor(300);
  const int32_t before = Browser->RereadCount;
  // Made outside and moved in, as a finished download lands: one change on disk. A file
  // written in place may pause past the watch's quiet time and count as two changes.
  ASSERT_TRUE(test::RunTool("sox", {"-n", "-r", "44100", Dir.File("tom.wav"), "synth", "0.2", "sine", "200"}));
  std::filesystem::rename(Dir.File("tom.wav"), Dir.File("Data/Patches/Drums/tom.wav"));
  // Waits up to 100 times 50 ms, about five seconds, and stops at the first re-read, so a slow
  // watch does not fail the test and a fast one does not hold it up.
  for (int i = 0; i < 100 && Browser->RereadCount == before; ++i) PumpFor(50);
  // The loop above ends at the first re-read; this further half second gives an unwanted second
  // one time to show in the exact count.
  PumpFor(500);
  EXPECT_EQ(Browser->RereadCount, before + 1);
  TVirtualNode* drums = Top("Drums");
  ASSERT_NE(drums, nullptr);
  // The folder is opened after the re-read so that its rows, tom.wav among them, are there for
  // Child to find.
  Browser->SBTree->SetExpanded(drums, true);
  EXPECT_NE(Child(drums, "tom.wav"), nullptr);
}

// A file written into a folder the browser has read (outside the watched patches folder) is
// shown there at once; written into one not read yet, it waits for the folder to open.
class BrowserWrites : public BrowserServices {
 protected:
  // The browser shown, its "Projects" folder read and open; its path.
  std::string ReadProjectsFolder() {
    ShowBrowserWith({"Drums/kick.wav"});
    PumpFor(300);
    TVirtualNode* projects = Top("Projects");
    // An EXPECT and an empty result stand in for an ASSERT, which needs a function returning void.
    // Callers must check the path for empty before they use it.
    EXPECT_NE(projects, nullptr);
    if (!projects) return {};
    const std::string folder = Browser->Model().Info(projects)->Path;
    // The folder has to exist on disk before it is expanded, as the expansion is what makes it a
    // folder the browser has read.
    std::filesystem::create_directories(folder);
    Browser->SBTree->SetExpanded(projects, true);
    // Settles whatever the opening set off, so that a count the caller takes next starts from
    // rest.
    PumpFor(100);
    return folder;
  }
  // The main window shown over a song of one note in pattern 1, in pattern mode, for renders.
  static void ShowOneNoteSong() {
    MainForm->SetVisible(true);
    SetMixingRate(44100);
    SetTempo(120.0, false);
    // Clears notes that other tests may have left, so the render holds the single note added
    // below. The loop starts at 1, the first pattern used here.
    for (int i = 1; i < kPatternSlots; ++i) ResetPattern(i);
    ModelHooks().SelectPattern(1);
    PatternNoteChannel(1, true)->AddNoteFields(0, 0x4000, 96, 60, 0, 0);
    // Comes after the note is added, since the pattern's length is worked out from what the
    // pattern holds.
    UpdatePatternLength(1);
    SetPlayMode(0, 0);
  }
  // After a write: one re-read since before, and the file's row in the open folder.
  void ExpectShownInProjects(const std::string& name, int32_t before) {
    // The caller must take before ahead of the write, with no other re-read in between, because
    // the check is for exactly one more. An ASSERT in this helper leaves the helper, not the test
    // that called it.
    PumpFor(200);
    EXPECT_EQ(Browser->RereadCount, before + 1) << "the read folder is read again";
    TVirtualNode* projects = Top("Projects");
    ASSERT_NE(projects, nullptr);
    // Expanding makes sure the folder's rows are present; the node is a fresh one from Top, as the
    // re-read replaced the old rows.
    Browser->SBTree->SetExpanded(projects, true);
    EXPECT_NE(Child(projects, name), nullptr) << ::testing::PrintToString(Names(projects));
  }
};

TEST_F(BrowserWrites, AProjectSavedIntoAReadFolderAppearsInIt) {
  const std::string folder = ReadProjectsFolder();
  ASSERT_FALSE(folder.empty());
  int32_t before = Browser->RereadCount;
  ASSERT_TRUE(MainForm->SaveProjectOrArchive((std::filesystem::path(folder) / "mine.kwp").string()));
  ExpectShownInProjects("mine.kwp", before);

  // A folder never opened: nothing to read again.
  const std::string unread = Dir.File("elsewhere");
  std::filesystem::create_directories(unread);
  // Counted again after the first save's re-read and after the new folder is made, so that the
  // second save is measured alone.
  before = Browser->RereadCount;
  ASSERT_TRUE(MainForm->SaveProjectOrArchive(unread + "/other.kwp"));
  PumpFor(200);
  EXPECT_EQ(Browser->RereadCount, before);
}

// The File menu's wave export (its file question answered, the export dialog's OK pressed)
// renders into the folder; the audio editor's Ctrl+S saves a sox sine there.
TEST_F(BrowserWrites, ARenderAndAnAudioEditorSaveIntoAReadFolderAppearInIt) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  const std::string folder = ReadProjectsFolder();
  ASSERT_FALSE(folder.empty());
  ShowOneNoteSong();
  TFileAnswer answer;
  answer.Answer = folder + "/beat.wav";
  // The answer object lives on this test's stack, so the previous questions are put back below
  // before it goes out of scope.
  TUserQuestions* previous = SetUserQuestions(&answer);
  UseExportDialogWindow(true);
  // Queued ahead of the menu call, because the export dialog opens inside that call and something
  // must press its OK button for the call to return.
  headless::Script([] {
    ASSERT_NE(WAVRenderForm, nullptr);
    WAVRenderForm->OkBtn->Click();
  });
  int32_t before = Browser->RereadCount;
  MainForm->SaveAsZIPMenuClick(3);
  UseExportDialogWindow(false);
  SetUserQuestions(previous);
  // Drops a step that did not run, for instance because no dialog opened, so that it cannot fire
  // in the editor part below.
  headless::ClearScript();
  // The patterns are reset before the ASSERT on the file, so a failed render does not leave the
  // note to later tests.
  for (int i = 1; i < kPatternSlots; ++i) ResetPattern(i);
  ASSERT_TRUE(std::filesystem::exists(folder + "/beat.wav"));
  ExpectShownInProjects("beat.wav", before);

  const std::string sine = Dir.File("sine.wav");
  ASSERT_TRUE(test::RunTool("sox", {"-n", "-r", "44100", sine, "synth", "0.2", "sine", "440"}));
  CreateSettingsStore();
  // Frees the store on each way out of the test, since a failed ASSERT returns at once. It is
  // declared before the editor's guard and so is destroyed after it: the editor is deleted while
  // the store still exists.
  struct TFree {
    ~TFree() { FreeSettingsStore(); }
  } free;
  TAudioEditorForm* editor = ShowAudioEditor(nullptr, false);
  ASSERT_NE(editor, nullptr);
  struct TClose {
    TAudioEditorForm* Form;
    ~TClose() {
      // The flag set below is cleared before the deletion, so the form goes away with no unsaved
      // change marked.
      Form->Editor->AudioModified = false;
      delete Form;
    }
  } close{editor};
  ASSERT_TRUE(editor->OpenFile(sine));
  // Set by hand, with no real edit made, so that Ctrl+S finds a changed sound to save.
  editor->Editor->AudioModified = true;
  // Two steps answer the save dialog: this one checks that a file dialog is the active form and
  // fills in the name, the next confirms it with Enter.
  headless::Script([&] {
    auto* f = dynamic_cast<TFileDialogForm*>(Screen->ActiveCustomForm());
    ASSERT_NE(f, nullptr);
    f->FileNameEdit->SetText(folder + "/take.wav");
  });
  headless::Script([] { headless::KeyPress(VK_RETURN); });
  // Taken anew, as the export has already raised the count by one.
  before = Browser->RereadCount;
  editor->SetFocus();
  headless::Key(VK_CONTROL, true);
  headless::KeyPress('S');
  // Ctrl is released again, or later key presses would count as Ctrl combinations.
  headless::Key(VK_CONTROL, false);
  PumpFor(50);
  // Zero means both steps were used, so the dialog did open and was answered.
  EXPECT_EQ(headless::ScriptLeft(), 0u);
  ASSERT_TRUE(std::filesystem::exists(folder + "/take.wav"));
  ExpectShownInProjects("take.wav", before);
}

// The mixer's "Render to wave file(s)..." for an armed master (the track's finished file, as
// a disk recording finishes it) and the audio editor's "Export display as..." each write into
// the open folder, which shows the file.
TEST_F(BrowserWrites, AnArmedRenderAndAnEditorsPictureAppearInTheReadFolder) {
  const std::string folder = ReadProjectsFolder();
  ASSERT_FALSE(folder.empty());
  ShowOneNoteSong();
  CreateSettingsStore();
  // Made before the first case runs, so its destructor also cleans up after a failed ASSERT or the
  // skip. The store is freed last, after the transport and the tracks have been reset.
  struct TRestore {
    ~TRestore() {
      // The re-read leaves its hint: the next test starts from a stopped transport and an
      // empty hint bar.
      MainForm->StopBtn->Click();
      ShowHintBarText("");
      for (TFXTrack& t : FXTracks) {
        t.Armed = 0;
        t.ArmedFileName.clear();
      }
      for (int i = 1; i < kPatternSlots; ++i) ResetPattern(i);
      FreeSettingsStore();
    }
  } restore;

  struct TCase {
    const char* What;
    std::string File;
    std::function<void(const std::string& path)> Write;
  };
  const TCase cases[] = {
      {"the mixer's render of the armed tracks", "armed.wav",
       [](const std::string& path) {
         // Arming track 0, the master, with a file name decides where the render goes, which is
         // why this case needs no file question.
         FXTracks[0].Armed = 1;
         FXTracks[0].ArmedFileName = path;
         MainForm->SetFocus();
         Application->ProcessMessages();
         // VK_F1 + 8 is F9. The main window gets the focus first so that the key reaches it, and
         // the ASSERT below checks that the mixer did open.
         headless::KeyPress(VK_F1 + 8);
         Application->ProcessMessages();
         ASSERT_TRUE(FXForm && FXForm->Visible());
         TMainWindowQuestions windows;
         TUserQuestions* previous = SetUserQuestions(&windows);
         UseExportDialogWindow(true);
         headless::Script([] {
           ASSERT_NE(WAVRenderForm, nullptr);
           WAVRenderForm->OkBtn->Click();
         });
         // The item is clicked without its menu being opened, so the menu is brought up to date by
         // a direct call.
         FXForm->UpdateRecordingMenu();
         FXForm->RecRenderMenu->Click();
         UseExportDialogWindow(false);
         SetUserQuestions(previous);
         // Checked before ClearScript, which would empty the queue and hide a step that never ran.
         EXPECT_EQ(headless::ScriptLeft(), 0u);
         headless::ClearScript();
       }},
      {"the audio editor's picture", "view.png",
       [this](const std::string& path) {
         const std::string sine = Dir.File("sine.wav");
         ASSERT_TRUE(test::RunTool("sox", {"-n", "-r", "44100", sine, "synth", "0.2", "sine", "440"}));
         TAudioEditorForm* editor = ShowAudioEditor(nullptr, false);
         ASSERT_NE(editor, nullptr);
         // Deletes the editor on each way out of this lambda, which is before the test's own guard
         // frees the settings store.
         std::unique_ptr<TAudioEditorForm> close(editor);
         ASSERT_TRUE(editor->OpenFile(sine));
         headless::Script([&] {
           auto* f = dynamic_cast<TFileDialogForm*>(Screen->ActiveCustomForm());
           ASSERT_NE(f, nullptr);
           f->FileNameEdit->SetText(path);
         });
         headless::Script([] { headless::KeyPress(VK_RETURN); });
         editor->Editor->SaveDisplayMenu->Click();
         EXPECT_EQ(headless::ScriptLeft(), 0u);
         headless::ClearScript();
       }},
  };
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string path = folder + "/" + c.File;
    // Taken for each case, because both write into the same open folder and the first has already
    // caused a re-read.
    const int32_t before = Browser->RereadCount;
    // A failed ASSERT inside Write ends just that lambda; the check for the file on the next line
    // is what then ends the test.
    c.Write(path);
    ASSERT_TRUE(std::filesystem::exists(path));
    ExpectShownInProjects(c.File, before);
  }
}

TEST_F(BrowserServices, FindingAPathOpensEveryFolderOnTheWay) {
  // Drum and Drums are chosen because one name begins the other: the text of the Drums path starts
  // with that of the Drum folder, so comparing bare prefixes would open both.
  ShowBrowserWith({"Drums/kick.wav", "Drum/hat.wav", "Keys/piano.wav"});
  TVirtualNode* found = Browser->Model().FindNode(Dir.File("Data/Patches/Drums/kick.wav"), nullptr, true);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(Browser->Model().Info(found)->Name, "kick.wav");
  EXPECT_TRUE(Top("Drums")->Expanded);
  EXPECT_FALSE(Top("Drum")->Expanded) << "a sibling whose name only begins the folder's is not on the way";
  EXPECT_FALSE(Top("Keys")->Expanded);
  TVirtualNode* last = nullptr;
  // The fourth argument receives the deepest row reached when the path is not found; here Drum
  // exists but holds no kick.wav.
  EXPECT_EQ(Browser->Model().FindNode(Dir.File("Data/Patches/Drum/kick.wav"), nullptr, true, &last), nullptr);
  EXPECT_EQ(last, Top("Drum")) << "the nearest folder on the way of a missing file";
  // Drums is open by now and its kick.wav row exists, so the null result comes from the letter
  // case and not from an unread folder.
  EXPECT_EQ(Browser->Model().FindNode(Dir.File("Data/Patches/Drums/KICK.WAV"), nullptr, false), nullptr)
      << "real paths keep their letter case";
  EXPECT_EQ(Browser->Model().FindNode("/-101/0/current PROJECT", nullptr, false), Top("Current project"))
      << "virtual paths ignore it";
}

TEST_F(BrowserServices, LocatingAFileOutsideEveryFolderAddsItsFolder) {
  CreateSettingsStore();  // the test's own file under the temporary home
  ASSERT_NE(SettingsStore, nullptr);
  // Starts with all rows of the section empty, which the row numbers checked below depend on.
  SettingsStore->EraseSection("Search paths");
  ShowBrowserWith({"Drums/kick.wav", "readme.xyz"});
  // A file of a type the browser does not name turns the unknown types on.
  EXPECT_FALSE(Browser->Model().Options.ShowUnknownTypes);
  EXPECT_TRUE(Browser->LocateFile(Dir.File("Data/Patches/readme.xyz")));
  EXPECT_TRUE(Browser->Model().Options.ShowUnknownTypes);
  EXPECT_EQ(Browser->Model().Info(Browser->SBTree->FocusedNode())->Name, "readme.xyz");

  // Through the plugin host's hook, a file in a folder the browser does not show.
  std::filesystem::create_directories(Dir.File("Outside/Loops"));
  std::ofstream(Dir.File("Outside/Loops/beat.wav")) << "x";
  // Takes row 0, so the new folder has to land in row 1. The Elsewhere folder is not created here:
  // a row counts as taken by its text.
  SettingsStore->WriteString("Search paths", "0", SearchPathRowText({Dir.File("Elsewhere") + "/", "Mine"}));
  PluginHostHooks().BrowseToFile(Dir.File("Outside/Loops/beat.wav"));
  ASSERT_NE(Browser->SBTree->FocusedNode(), nullptr);
  EXPECT_EQ(Browser->Model().Info(Browser->SBTree->FocusedNode())->Path, Dir.File("Outside/Loops/beat.wav"));
  const TBrowserTreeModel::TExtraFolder row = ParseSearchPathRow(SettingsStore->ReadString("Search paths", "1", ""));
  EXPECT_EQ(row.Path, Dir.File("Outside/Loops") + "/") << "the first empty row";
  EXPECT_NE(Top("Loops"), nullptr);

  // With every row taken there is no room.
  for (int32_t r = 0; r < kSearchPathRows; ++r)
    SettingsStore->WriteString("Search paths", std::to_string(r), "/taken" + std::to_string(r) + "/,");
  std::filesystem::create_directories(Dir.File("Other"));
  std::ofstream(Dir.File("Other/snare.wav")) << "x";
  // The file does exist; the failure comes from the full table, which leaves no row for its
  // folder.
  EXPECT_FALSE(Browser->LocateFile(Dir.File("Other/snare.wav")));
  EXPECT_FALSE(Browser->LocateFile(Dir.File("Other/missing.wav")));
  // Removes the invented rows, so that later users of the store do not meet them as search
  // folders.
  SettingsStore->EraseSection("Search paths");
}

TEST_F(BrowserServices, RevealingThePluginDatabaseOpensTheBranchesItsFlagsName) {
  // The database is the user's, shown as a root of its own.
  std::string base = PluginDatabaseFolder();
  for (const char* file : {"Effects/New/a.tst", "Generators/New/b.tst", "Installed/Effects/New/c.tst",
                           "Installed/Generators/New/d.tst"}) {
    std::filesystem::create_directories(std::filesystem::path(base + file).parent_path());
    std::ofstream(base + file) << "x";
  }
  // The files above were made with base + file, which needs the trailing slash. The rows' paths
  // carry none, so it comes off here and the cases add their own, as in base + "/Effects".
  base.pop_back();
  ShowBrowserWith({"Drums/kick.wav"});
  // Looks with false so that the check itself opens nothing. A path with no row gives false too,
  // so a folder that was not read counts as closed.
  auto expanded = [&](const std::string& path) {
    TVirtualNode* node = Browser->Model().FindNode(path, nullptr, false);
    return node && node->Expanded;
  };
  // The plugin menu's "Select" items pass their tags; the picker 5 and 6, Settings' scan 15.
  auto menuItem = [&](const char* caption) {
    // Returns an action instead of clicking at once, so the table can be built first and each
    // click happens in its own case, after the tree is collapsed.
    return [caption] {
      TMenuItem* item = MainForm->PluginMenus->FavPlugMenu->Find(caption);
      ASSERT_NE(item, nullptr) << caption;
      item->Click();
    };
  };
  struct TCase {
    const char* What;
    std::function<void()> Act;
    bool OneFolder;
    std::string Shown;
    std::vector<std::string> Open, Closed;
  };
  // The numbers are bit flags. 5 is 4 | 1 and opens the installed generators alone; the last case
  // passes 15, adding 2 and 8, and what opens in addition is Effects and both New folders.
  const std::vector<TCase> cases = {
      {"Browse plugin database", menuItem("Browse plugin database"), false, base,
       {"/Effects"}, {"/Generators", "/Effects/New", "/Installed"}},
      {"Browse all installed plugins", menuItem("Browse all installed plugins"), false, base + "/Installed",
       {"/Installed/Effects"}, {"/Installed/Generators", "/Installed/Effects/New", "/Effects"}},
      {"generators of the installed list", [] { PluginHostHooks().RevealPluginDatabase(5); }, false,
       base + "/Installed", {"/Installed/Generators"}, {"/Installed/Effects", "/Installed/Generators/New"}},
      {"both with their New folders, one folder at a time",
       [] { PluginHostHooks().RevealPluginDatabase(4 | 2 | 1 | 8); }, true, base + "/Installed",
       {"/Installed/Effects", "/Installed/Effects/New", "/Installed/Generators", "/Installed/Generators/New"},
       {"/Effects", "/Generators"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Closes what the case before opened, or its branches would fail this case's Closed list.
    Browser->CollapseStructure();
    // Set for each case; the last one turns it on and still expects both Effects and Generators
    // open, so revealing must get round the option while it works.
    Browser->Model().Options.OneFolder = c.OneFolder;
    c.Act();
    ASSERT_NE(Browser->SBTree->FocusedNode(), nullptr);
    EXPECT_EQ(Browser->Model().Info(Browser->SBTree->FocusedNode())->Path, c.Shown);
    for (const std::string& path : c.Open) EXPECT_TRUE(expanded(base + path)) << path;
    for (const std::string& path : c.Closed) EXPECT_FALSE(expanded(base + path)) << path;
    EXPECT_EQ(Browser->Model().Options.OneFolder, c.OneFolder) << "the option comes back";
    EXPECT_FALSE(Top("Drums")->Expanded);
  }
}

TEST(BrowserSearchPathRows, CommaTextRows) {
  struct TCase {
    std::string Text, Path, Name;
  };
  // Quotes let a field hold blanks and commas, and a doubled quote inside them stands for one, so
  // the second row's name reads My, "own". A blank path empties the whole row: " ,Name" loses its
  // name too.
  const TCase cases[] = {
      {"/a/b/,Mine", "/a/b/", "Mine"},
      {"\"/my folder/\",\"My, \"\"own\"\"\"", "/my folder/", "My, \"own\""},
      {" ,Name", "", ""},
      {"/a/, ", "/a/", ""},
      {"", "", ""},
  };
  for (const TCase& c : cases) {
    const TBrowserTreeModel::TExtraFolder row = ParseSearchPathRow(c.Text);
    EXPECT_EQ(row.Path, c.Path) << c.Text;
    EXPECT_EQ(row.Name, c.Name) << c.Text;
    // Rows with a path must survive writing and parsing again. The fields are compared, not the
    // text, which may be quoted differently.
    if (!c.Path.empty()) {
      const TBrowserTreeModel::TExtraFolder back = ParseSearchPathRow(SearchPathRowText(row));
      EXPECT_EQ(back.Path, row.Path);
      EXPECT_EQ(back.Name, row.Name);
    }
  }
}

}  // namespace
}  // namespace kw
