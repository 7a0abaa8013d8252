// The browser's ten panes: their state files (a table of settings lines, one-line files,
// names expanded from the environment, the file written back), the ring of views, and on the
// browser of the main window the keys that choose panes, step back through views, close
// every folder or bring a frozen pane back, one folder open at a time and the files kept at
// the program's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/UserQuestions.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/NewCaption.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickScroller.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/controls/NameEditForm.h"
#include "gui/controls/QuickTree.h"
#include "gui/vcl/Menus.h"
#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"
#include "platform/WinTypes.h"
#include "song/ModelHooks.h"
#include "support/ManualAnimTicks.h"
#include "support/ScopeExit.h"
#include "support/TempDir.h"
#include "ui/browser/BrowserFixture.h"
#include "ui/browser/BrowserState.h"
#include "ui/main/MainSettings.h"

namespace kw {
namespace {

// A file that can't be opened reads as an empty string, so a check for a non-empty text also shows
// that the file exists.
std::string ReadAll(const std::string& path) {
  std::ifstream file(path);
  std::stringstream s;
  s << file.rdbuf();
  return s.str();
}

// Each case writes a file, loads it into a fresh pane and compares every option. The settings line
// is read by place: frozen, sort mode, extensions, unknown types, one folder, size, then folder
// icons and group sorting, opened only, colour and icon. The expected fields below stand in
// another order.
TEST(BrowserState, TheSettingsLineGivesThePanesOptions) {
  struct TCase {
    const char* What;
    const char* File;
    bool Frozen;
    int SortBy, Size, OpenedOnly;
    bool Ext, Unknown, OneFolder, Icons, Group;
    uint32_t Color;
    int32_t Icon;
    size_t StateLines;
  };
  // In the last case 258 gives sort mode 2 (258 - 256) and 257 gives opened-only 1. The line ends
  // after nine values, so colour and icon keep their defaults.
  const TCase cases[] = {
      {"all eleven values", "Mine\n1,2,1,0,0,5,1,1,0,$FF0000,12\n", true, 2, 5, 0, true, false, false, true, true,
       0xFF0000, 12, 0},
      {"a one-line file keeps the defaults", "Only a name\n", false, 0, 2, 0, false, false, false, true, true,
       0x40BCFF, 0, 0},
      {"a missing file keeps the defaults", nullptr, false, 0, 2, 0, false, false, false, true, true, 0x40BCFF, 0, 0},
      {"values that are no numbers keep the defaults", "x\n1,abc,,1,1\n/a\n/b\n/c\n", true, 0, 2, 0, false, true,
       true, true, true, 0x40BCFF, 0, 3},
      {"bytes keep their low eight bits, missing values their defaults", "x\n0,258,0,0,0,3,0,0,257\n", false, 2, 3,
       1, false, false, false, false, false, 0x40BCFF, 0, 0},
  };
  test::TTempDir dir;
  for (const TCase& c : cases) {
    const std::string path = dir.File("Snap1.scr");
    // All cases share one path, so without this the missing-file case would load what the case
    // before it wrote.
    std::filesystem::remove(path);
    // The stream is a temporary: it is closed, and its text written out, at the end of this
    // statement, before the pane loads the file.
    if (c.File) std::ofstream(path) << c.File;
    // A new pane for each case, so that a kept default can't be a value left over from the case
    // before.
    TBrowserState pane;
    pane.LoadFromFile(path);
    EXPECT_EQ(pane.Frozen, c.Frozen) << c.What;
    EXPECT_EQ(pane.SortBy, c.SortBy) << c.What;
    EXPECT_EQ(pane.Size, c.Size) << c.What;
    EXPECT_EQ(pane.OpenedOnly, c.OpenedOnly) << c.What;
    EXPECT_EQ(pane.ShowExtensions, c.Ext) << c.What;
    EXPECT_EQ(pane.ShowUnknown, c.Unknown) << c.What;
    EXPECT_EQ(pane.OneFolder, c.OneFolder) << c.What;
    EXPECT_EQ(pane.FolderIcons, c.Icons) << c.What;
    EXPECT_EQ(pane.GroupSort, c.Group) << c.What;
    EXPECT_EQ(pane.Color, c.Color) << c.What;
    EXPECT_EQ(pane.Icon, c.Icon) << c.What;
    // State lines are those after the name and the settings line: /a, /b and /c make three, and a
    // file of one line has none.
    EXPECT_EQ(pane.Current().size(), c.StateLines) << c.What;
  }
}

TEST(BrowserState, PathsTakeTheEnvironmentAndTheFileIsWrittenBack) {
  test::TTempDir dir;
  const std::string path = dir.File("Snap4.scr");
  ::setenv("KW_PANE_TEST_FOLDER", "/tmp/Sämples", 1);
  // The second state line is empty on purpose: the places of the first two lines carry meaning, so
  // an empty one must survive both loading and saving.
  std::ofstream(path) << "Drüms\n0,1,0,0,1,4,1,0,0,$00FF00,3\n%KW_PANE_TEST_FOLDER%/kick.wav\n\n"
                         "%KW_PANE_TEST_FOLDER%/Drums\n%KW_NO_SUCH_NAME%/x\n";
  TBrowserState pane;
  pane.LoadFromFile(path);
  ::unsetenv("KW_PANE_TEST_FOLDER");
  EXPECT_EQ(pane.Name, "Drüms");
  // The variable is already unset here, so the names were expanded during the load and the pane
  // holds plain paths. A name the environment doesn't know stays as it was written.
  EXPECT_EQ(pane.Current(), (TBrowserTreeState{"/tmp/Sämples/kick.wav", "", "/tmp/Sämples/Drums", "%KW_NO_SUCH_NAME%/x"}));
  const std::string saved = dir.File("again/Snap4.scr");
  ASSERT_TRUE(pane.SaveToFile(saved));
  // The saved text has the expanded paths, not the %name% form of the file that was loaded, while
  // the settings line comes back unchanged.
  EXPECT_EQ(ReadAll(saved), "Drüms\n0,1,0,0,1,4,1,0,0,$00FF00,3\n/tmp/Sämples/kick.wav\n\n/tmp/Sämples/Drums\n"
                            "%KW_NO_SUCH_NAME%/x\n");
  // The caption takes a zero-based index: a pane's own name wins, else index 2 gives "Snap 3" and
  // the last index, 9, gives "Auto".
  EXPECT_EQ(BrowserPaneCaption(pane, 3), "Drüms");
  EXPECT_EQ(BrowserPaneCaption(TBrowserState(), 2), "Snap 3");
  EXPECT_EQ(BrowserPaneCaption(TBrowserState(), 9), "Auto");
}

// A view is a list of lines: the focused row, the row on top, then the folders. Only a difference
// from the third line on makes a new view, which is why the pushes below vary that line.
TEST(BrowserState, TheRingOfViewsStopsBeforeTheNewestAndSkipsFocusChanges) {
  TBrowserState pane;
  pane.Current() = {"", "", "/a"};
  EXPECT_FALSE(pane.PushHistory({"/a/x.wav", "/a", "/a"})) << "a focus or scroll change alone is not recorded";
  // Twelve views go into a ring of ten, so /f0 and /f1 are overwritten and /f2 to /f11 remain,
  // with /f11 the current one.
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(pane.PushHistory({"", "", "/f" + std::to_string(i)}));
  EXPECT_EQ(pane.GoHistory(1), nullptr) << "forward at the newest";
  int back = 0;
  std::string last;
  while (const TBrowserTreeState* entry = pane.GoHistory(-1)) {
    ++back;
    last = (*entry)[2];
    // Ends the loop if the ring ever wrapped round, as going back would then never return null.
    ASSERT_LT(back, 20);
  }
  EXPECT_EQ(back, 9) << "ten entries: nine steps back, the tenth would wrap onto the newest";
  EXPECT_EQ(last, "/f2");
  // One step forward from the oldest view, /f2, makes /f3 the pane's current state.
  ASSERT_NE(pane.GoHistory(1), nullptr);
  EXPECT_EQ(pane.Current()[2], "/f3");
}

// The helpers work on a real main window with synthetic input. A test first writes the pane files
// it needs, then shows the browser, then sends keys and clicks, each followed by Pump so that the
// effects are there to check.
class BrowserPanes : public test::TBrowserFixture {
 protected:
  // The chosen pane is a global setting that choosing a pane changes, so it must be pane 1 before
  // the base class sets anything up.
  void SetUp() override {
    MainSwitches.BrowserSnapshot = 0;
    TBrowserFixture::SetUp();
  }
  // Reset after the base class has finished, so that the last pane of this test isn't the first
  // pane of the next.
  void TearDown() override {
    TBrowserFixture::TearDown();
    MainSwitches.BrowserSnapshot = 0;
  }
  // The second round of messages handles whatever the main form's own queue has posted.
  static void Pump() {
    Application->ProcessMessages();
    MainForm->ProcessMessageQueue();
    Application->ProcessMessages();
  }
  // The pane's state file before the browser is made.
  void WritePane(int32_t index, const std::string& text) {
    // Indices count from 0 and file names from 1: index 2 is Snap3.scr.
    const std::string path = Dir.File("System/Config/Browser/Snap" + std::to_string(index + 1) + ".scr");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
  }
  // The pane's file as the program folder ships it, and as the user's data folder keeps it.
  std::string ShippedPane(int32_t index) {
    return Dir.File("System/Config/Browser/Snap" + std::to_string(index + 1) + ".scr");
  }
  // Reads the user's copy, not the shipped one; a pane that was never saved gives an empty string.
  std::string PaneFile(int32_t index) { return ReadAll(BrowserStatePath(index)); }
  // The full path as the pane files and states hold it; it serves for files as well as folders.
  std::string Folder(const std::string& name) { return Dir.Path() + "/Data/Patches/" + name; }
  // Keys go to the focused window, so the tree takes the focus first. The held keys go down before
  // the key and come up after it, so none stays pressed for the next call.
  void Keys(std::initializer_list<uint32_t> held, uint32_t key) {
    Browser->SBTree->SetFocus();
    for (uint32_t h : held) headless::Key(h, true);
    headless::KeyPress(key);
    for (uint32_t h : held) headless::Key(h, false);
    Pump();
  }
  // False for a closed folder and also for a row that isn't there, so a false result alone doesn't
  // prove that the row is shown.
  bool Open(const std::string& name) {
    TVirtualNode* node = Top(name);
    return node && node->Expanded;
  }
  // A failed assertion here leaves only this helper and the test goes on, which is why callers
  // check the folder's state themselves after a click.
  void Click(const std::string& name) {
    TVirtualNode* node = Top(name);
    ASSERT_NE(node, nullptr) << name;
    const TRect r = Browser->SBTree->GetDisplayRect(node);
    ASSERT_FALSE(r.Right <= r.Left) << name << " is not in view";
    // Thirty pixels in from the row's left edge and halfway down it, in screen coordinates as the
    // synthetic mouse needs.
    const TPoint p = Browser->SBTree->ClientToScreen({r.Left + 30, (r.Top + r.Bottom) / 2});
    headless::Click(p.X, p.Y);
    Pump();
  }
  const std::vector<std::string> Files{"Drums/kick.wav", "Bass/low.wav", "Keys/piano.wav"};
};

TEST_F(BrowserPanes, ChoosingPaneThreeKeepsPaneOnesFoldersAndRestoresItsOwn) {
  // Pane 3 has no name; its state lines are low.wav as the focused row, an empty top row and Bass
  // as the one open folder.
  WritePane(2, "\n0,0,0,0,0,2,1,1,0,$40BCFF,0\n" + Dir.Path() + "/Data/Patches/Bass/low.wav\n\n" + Dir.Path() +
                   "/Data/Patches/Bass\n");
  ShowBrowserWith(Files);
  ASSERT_NE(Browser, nullptr);
  EXPECT_EQ(Browser->CurrentPane, 0);
  EXPECT_EQ(Browser->PaneCaption(0), "Snap 1");
  Click("Drums");
  ASSERT_TRUE(Open("Drums"));

  // The digit keys choose panes by their number, so '3' is index 2 and '0' is the tenth pane,
  // "Auto".
  Keys({}, '3');
  EXPECT_EQ(Browser->CurrentPane, 2);
  EXPECT_EQ(MainSwitches.BrowserSnapshot, 2) << "the pane is kept for the next start";
  EXPECT_TRUE(Open("Bass"));
  EXPECT_FALSE(Open("Drums"));
  ASSERT_NE(Browser->SBTree->FocusedNode(), nullptr);
  EXPECT_EQ(Browser->Model().Info(Browser->SBTree->FocusedNode())->Name, "low.wav");
  // Leaving a pane stores the tree in it, so the folder opened by the click is in pane 1's state
  // although the tree now shows pane 3.
  const TBrowserTreeState& one = Browser->Panes[0].Current();
  EXPECT_NE(std::find(one.begin(), one.end(), Folder("Drums")), one.end()) << "pane 1 keeps its opened folder";

  Keys({}, '1');
  EXPECT_EQ(Browser->CurrentPane, 0);
  EXPECT_TRUE(Open("Drums"));
  EXPECT_FALSE(Open("Bass"));
  Keys({}, '0');
  EXPECT_EQ(Browser->CurrentPane, kBrowserAutoPane);
  EXPECT_TRUE(ModelHooks().BrowserFollowsFocus()) << "the Auto pane follows the focused window";
  Keys({}, '2');
  EXPECT_FALSE(ModelHooks().BrowserFollowsFocus());
}

// The views are: all closed, Drums open, Drums and Keys open. Two steps back reach the first one,
// a third changes nothing, and two steps forward return to the last.
TEST_F(BrowserPanes, BackspaceStepsBackThroughTheViewsAndShiftForward) {
  ShowBrowserWith(Files);
  Click("Drums");
  Click("Keys");
  ASSERT_TRUE(Open("Drums") && Open("Keys"));
  Keys({}, VK_BACK);
  EXPECT_TRUE(Open("Drums"));
  EXPECT_FALSE(Open("Keys"));
  Keys({}, VK_BACK);
  EXPECT_FALSE(Open("Drums"));
  Keys({}, VK_BACK);
  EXPECT_FALSE(Open("Drums")) << "no view before the first";
  Keys({VK_SHIFT}, VK_BACK);
  EXPECT_TRUE(Open("Drums"));
  EXPECT_FALSE(Open("Keys"));
  Keys({VK_SHIFT}, VK_BACK);
  EXPECT_TRUE(Open("Keys"));
  // At the newest view, closing every folder adds a fourth one, so a single Backspace brings both
  // folders back.
  Keys({VK_CONTROL}, VK_UP);
  EXPECT_FALSE(Open("Drums") || Open("Keys")) << "Ctrl+Up closes every folder";
  Keys({}, VK_BACK);
  EXPECT_TRUE(Open("Drums") && Open("Keys")) << "the closing is a view too";
}

// Backspace and Shift+Backspace restore a view as a re-read does: the folders as the view had
// them at once, the rows gliding from where they were to the view's place (further than three
// rows it jumps, as the re-read's test shows).
TEST_F(BrowserPanes, BackAndForwardGlideToTheViewsPlace) {
  // With 150 more files the open Keys folder is far longer than the pane, which leaves room to
  // scroll two rows down in either view.
  std::vector<std::string> files = Files;
  for (int32_t i = 0; i < 150; ++i) files.push_back("Keys/f" + std::to_string(1000 + i) + ".wav");
  ShowBrowserWith(files);
  // The animation advances only when the test ticks the timer, so the glide can be observed step
  // by step.
  test::TManualAnimTicks ticks(10);
  TQuickTree* tree = Browser->SBTree;
  TQuickScroller* scroller = Browser->SBScroller;
  // Two views, both with the first row on top: the long Keys open, then Drums too (the view
  // gone back to keeps its length, so the rows have somewhere to glide).
  Click("Keys");
  Click("Drums");
  ASSERT_TRUE(Open("Drums") && Open("Keys"));
  const int32_t row = tree->DefaultNodeHeight;
  struct TCase {
    const char* What;
    double From;  // the view's place when the key is pressed, in rows
    bool Forward;
    bool DrumsOpen;
    bool Glides;
  } const cases[] = {
      {"back from two rows down", 2, false, false, true},
      {"forward at the first row", 0, true, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Ends any glide still running, so that each case starts at rest exactly at its own place.
    scroller->StopSmoothScroll(false);
    scroller->ScrollTo(0, c.From * row);
    Application->ProcessMessages();
    const double before = scroller->Position();
    ASSERT_NEAR(before, c.From * row, 0.5);
    Keys(c.Forward ? std::initializer_list<uint32_t>{VK_SHIFT} : std::initializer_list<uint32_t>{}, VK_BACK);
    // The folders are the view's at once, whatever the glide does after.
    EXPECT_TRUE(Open("Keys"));
    EXPECT_EQ(Open("Drums"), c.DrumsOpen);
    // Position is the place the scroller is heading for and changes at once; DisplayedPosition is
    // what is drawn and follows tick by tick.
    const double target = scroller->Position();
    EXPECT_EQ(target, 0.0) << "the view's first row on top";
    if (!c.Glides) {
      EXPECT_FALSE(scroller->SmoothScrollRunning()) << "the view stays";
      EXPECT_EQ(scroller->DisplayedPosition(), target);
      // The rows are already at the view's place, so there is no glide to follow.
      continue;
    }
    ASSERT_TRUE(scroller->SmoothScrollRunning());
    EXPECT_NEAR(scroller->DisplayedPosition(), before, 0.5 * row) << "at once where it was";
    std::vector<double> shown{scroller->DisplayedPosition()};
    // The limit of 200 ticks makes a glide that never ends fail the check below instead of hanging
    // the test.
    for (int32_t i = 0; i < 200 && scroller->SmoothScrollRunning(); ++i) {
      Application->ProcessMessages();
      SharedAnimTimer()->Tick();
      Application->ProcessMessages();
      shown.push_back(scroller->DisplayedPosition());
    }
    EXPECT_FALSE(scroller->SmoothScrollRunning());
    EXPECT_EQ(scroller->DisplayedPosition(), target);
    // Sorted when read backwards means the shown places never increase: from two rows down they
    // fall to 0 without overshoot or turning back.
    EXPECT_TRUE(std::is_sorted(shown.rbegin(), shown.rend())) << "only towards the place";
    EXPECT_GT(shown.size(), 5u) << "over several ticks";
    EXPECT_EQ(Open("Drums"), c.DrumsOpen) << "the glide leaves the folders alone";
  }
}

TEST_F(BrowserPanes, OneFolderAtATimeClosesTheOpenSibling) {
  // The fifth value, 1, turns on the one-folder option for pane 1.
  WritePane(0, "\n0,0,0,0,1,2,1,1,0,$40BCFF,0\n");
  ShowBrowserWith(Files);
  Click("Drums");
  ASSERT_TRUE(Open("Drums"));
  Click("Keys");
  EXPECT_TRUE(Open("Keys"));
  EXPECT_FALSE(Open("Drums")) << "opening a folder closes its open sibling";
  // A single step back must undo both the opening of Keys and the closing of Drums; a separate
  // view for the closing would show neither folder open.
  Keys({}, VK_BACK);
  EXPECT_TRUE(Open("Drums"));
  EXPECT_FALSE(Open("Keys")) << "the sibling's closing was no view of its own";
}

TEST_F(BrowserPanes, AFrozenPaneKeepsItsFileAndComesBackWithCtrlUp) {
  // The first value, 1, freezes the pane; the two empty lines leave the focused and the top row
  // unset, and Bass is the open folder.
  const std::string frozen = "Kept\n1,0,0,0,0,2,1,1,0,$FF0000,7\n\n\n" + Dir.Path() + "/Data/Patches/Bass\n";
  WritePane(1, frozen);
  ShowBrowserWith(Files);
  Keys({}, '2');
  ASSERT_EQ(Browser->CurrentPane, 1);
  EXPECT_EQ(Browser->PaneCaption(1), "Kept");
  EXPECT_TRUE(Open("Bass"));
  Click("Keys");
  ASSERT_TRUE(Open("Keys"));
  // In a pane that isn't frozen the same keys close every folder; here they discard the changes
  // and restore the file's view.
  Keys({VK_CONTROL}, VK_UP);
  EXPECT_TRUE(Open("Bass")) << "a frozen pane goes back to its file";
  EXPECT_FALSE(Open("Keys"));
  Click("Drums");
  // Pane 2 is left with Drums opened on top of its file's view, a change that would show up at the
  // exit if frozen panes were saved.
  Keys({}, '0');
  Click("Keys");
  // Ending the main window is what writes the pane files, so every check of a file must come after
  // it.
  test::EndMainWindow();
  EXPECT_EQ(ReadAll(ShippedPane(1)), frozen) << "a frozen pane's file survives the exit";
  EXPECT_FALSE(std::filesystem::exists(BrowserStatePath(1))) << "a frozen pane is not saved";
  EXPECT_FALSE(std::filesystem::exists(ShippedPane(kBrowserAutoPane))) << "the program folder is only read";
  ASSERT_NE(BrowserStatePath(kBrowserAutoPane).find("/Quillmark/Veldane/System/Config/Browser/Snap10.scr"),
            std::string::npos);
  const std::string autoPane = PaneFile(kBrowserAutoPane);
  // The Auto pane had no file to load, so the empty name and the settings line are the defaults
  // written out in full.
  EXPECT_TRUE(autoPane.starts_with("\n0,0,0,0,0,2,1,1,0,$40BCFF,0\n")) << autoPane;
  EXPECT_NE(autoPane.find("\n" + Folder("Keys") + "\n"), std::string::npos) << "Auto saves Snap10.scr: " << autoPane;
  EXPECT_NE(PaneFile(0).size(), 0u) << "every pane that is not frozen is written";
}

TEST_F(BrowserPanes, OnlyOpenedFoldersKeepTheStarredRowsAndLookUpsLeaveThePane) {
  // The ninth value, 1, shows only opened folders. Drums is listed as open, and the star marks
  // Bass as a row that stays visible though closed.
  WritePane(0, "\n0,0,0,0,0,2,1,1,1,$40BCFF,0\n\n\n" + Dir.Path() + "/Data/Patches/Drums\n*" + Dir.Path() +
                   "/Data/Patches/Bass\n");
  ShowBrowserWith(Files);
  EXPECT_TRUE(Open("Drums"));
  EXPECT_NE(Top("Bass"), nullptr) << "a starred row stays";
  EXPECT_EQ(Top("Keys"), nullptr) << "a row neither opened nor starred goes";
  EXPECT_EQ(Top("Recent files"), nullptr);
  // A path under a row the pane leaves out takes the first pane that shows every row.
  EXPECT_TRUE(Browser->SelectPath(Folder("Keys/piano.wav"), nullptr, true));
  EXPECT_EQ(Browser->CurrentPane, 1);
  EXPECT_TRUE(Open("Keys"));
}

TEST_F(BrowserPanes, TheWheelOverTheCaptionStepsRoundThePanesAndTheMenuNamesThem) {
  WritePane(3, "Loops\n1,0,0,0,0,2,1,1,0,$40BCFF,0\n");
  ShowBrowserWith(Files);
  ASSERT_NE(Browser->NewCaption, nullptr);
  EXPECT_EQ(Browser->NewCaption->Caption(), "Browser -");
  EXPECT_EQ(Browser->SBPresetBtn->Caption(), "Snap 1");
  // The wheel acts on what lies under the pointer, so the pointer must rest on the caption bar
  // before the steps below.
  const TPoint p = Browser->NewCaption->ClientToScreen({4, Browser->NewCaption->Height() / 2});
  headless::MouseMove(p.X, p.Y);
  struct TStep {
    int32_t Delta;
    int32_t Pane;
    const char* Caption;
  };
  // Wheel down (a negative step) is the next pane, up the previous; past pane 10 comes pane 1.
  const TStep steps[] = {{-120, 1, "Snap 2"}, {-120, 2, "Snap 3"}, {120, 1, "Snap 2"}, {120, 0, "Snap 1"},
                         {120, 9, "Auto"},    {-120, 0, "Snap 1"}};
  // By index the steps go 0, 1, 2, 1, 0, then up from 0 wraps to 9 and down from 9 wraps to 0.
  for (const TStep& step : steps) {
    headless::Wheel(step.Delta);
    Pump();
    EXPECT_EQ(Browser->CurrentPane, step.Pane) << step.Delta;
    EXPECT_EQ(Browser->SBPresetBtn->Caption(), step.Caption);
  }
  // Runs the menu's preparation without opening it; captions, checks and the default item are
  // looked at only after this call, and it is called again once the pane has changed.
  Browser->SBPresetsMenuPopup(nullptr);
  TMenuItem* items = Browser->SBPresetsMenu->Items();
  ASSERT_GE(items->Count(), 12);
  EXPECT_EQ(items->Items(3)->Caption(), "Loops (frozen)");
  EXPECT_EQ(items->Items(9)->Caption(), "Auto");
  EXPECT_TRUE(items->Items(0)->Default());
  EXPECT_FALSE(Browser->SBFrozenMenu->Checked());
  // The first ten items are the panes in order, so item 3 chooses the pane of index 3.
  items->Items(3)->Click();
  EXPECT_EQ(Browser->CurrentPane, 3);
  EXPECT_EQ(Browser->SBPresetBtn->Caption(), "Loops");
  Browser->SBPresetsMenuPopup(nullptr);
  EXPECT_TRUE(Browser->SBFrozenMenu->Checked());
  Browser->SBFrozenMenu->Click();
  EXPECT_FALSE(Browser->Panes[3].Frozen) << "the item thaws the pane";
}

// The name dialog answers with a name, colour and icon, keeping where and how it was asked.
class TPaneNameAnswer : public TUserQuestions {
 public:
  // Colour, icon and name come in with the pane's present values and go out with the new ones.
  bool EditNameColorIcon(int x, int y, const std::string& caption, int32_t, const std::string&, uint32_t& colour,
                         int32_t& icon, std::string& name) override {
    // Recorded before the answer overwrites the values, and also when the dialog is then
    // cancelled, so the tests can count every question.
    Asked.push_back({x, y, caption, name, colour, icon});
    if (!Accept) return false;
    name = "Drum loops";
    colour = 0x00FF00;
    icon = 12;
    return true;
  }
  struct TAsk {
    int X, Y;
    std::string Caption, Name;
    uint32_t Colour;
    int32_t Icon;
  };
  std::vector<TAsk> Asked;
  // Set to false, the dialog acts as if cancelled: it returns false and leaves the three values
  // untouched.
  bool Accept = true;
};

TEST_F(BrowserPanes, RenameColorAndTheCaptionButtonsOtherClicksNameThePane) {
  ShowBrowserWith(Files);
  TPaneNameAnswer answer;
  // The capture installs the answer at once and keeps the former object. Being declared after the
  // answer, the guard is destroyed first, so the global pointer never outlives the object it
  // points to.
  test::TScopeExit restore([old = SetUserQuestions(&answer)] { SetUserQuestions(old); });
  // From the pane menu: the dialog at its default place, preset with the pane's values.
  Browser->SBPresetsMenuPopup(nullptr);
  ASSERT_NE(Browser->SBRenameMenu, nullptr);
  EXPECT_TRUE(Browser->SBRenameMenu->Enabled());
  Browser->SBRenameMenu->Click();
  ASSERT_EQ(answer.Asked.size(), 1u);
  EXPECT_EQ(answer.Asked[0].Caption, "Snapshot 1 name");
  // The menu gives no place, so -1 stands for the default one; presses on the button below give
  // the screen point instead.
  EXPECT_EQ(answer.Asked[0].X, -1);
  EXPECT_EQ(answer.Asked[0].Name, "");
  EXPECT_EQ(answer.Asked[0].Colour, 0x40BCFFu);
  EXPECT_EQ(Browser->Panes[0].Name, "Drum loops");
  EXPECT_EQ(Browser->Panes[0].Color, 0x00FF00u);
  EXPECT_EQ(Browser->Panes[0].Icon, 12);
  EXPECT_EQ(Browser->SBPresetBtn->Caption(), "Drum loops");

  // A right or middle press on the pane's button asks at the press; a cancelled dialog
  // changes nothing.
  Browser->SelectPane(2);
  answer.Accept = false;
  // Button 1 is the right one and 2 the middle one.
  for (int32_t button : {1, 2}) {
    const TPoint p = Browser->SBPresetBtn->ClientToScreen({5, 4});
    headless::Click(p.X, p.Y, button);
    Pump();
    // One question came from the menu and each press adds one: two after button 1, three after
    // button 2.
    ASSERT_EQ(answer.Asked.size(), size_t(button + 1)) << button;
    EXPECT_EQ(answer.Asked.back().Caption, "Snapshot 3 name");
    EXPECT_EQ(answer.Asked.back().X, p.X);
    EXPECT_EQ(answer.Asked.back().Y, p.Y);
  }
  EXPECT_EQ(Browser->SBPresetBtn->Caption(), "Snap 3");
  EXPECT_EQ(Browser->Panes[2].Name, "");

  // Pane 1 now has an icon: its button on the bar's second row, pressed while it is current;
  // a click chooses it, the middle button names it.
  const float scale = MainDispMetrics ? MainDispMetrics->Scale : 1.0f;
  TQuickBtn* button = Browser->PaneButtons[0];
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->Visible());
  // With an icon button to show, the bar has two rows. Sizes are rounded down: at scale 1.5 the
  // height would be 72 and the button's top 34, from 34.5.
  EXPECT_EQ(Browser->NewCaption->Height(), int32_t(std::floor(48 * scale)));
  EXPECT_EQ(button->Top(), int32_t(std::floor(23 * scale)));
  EXPECT_EQ(button->Caption(), IconCaption(12));
  EXPECT_EQ(button->Hint(), "|^^1^Drum loops");
  EXPECT_FALSE(button->Down()) << "pane 3 is current";
  // A button is made only for a pane with an icon, and only pane 1 was given one.
  for (int32_t i = 1; i < kBrowserPanes; ++i) EXPECT_EQ(Browser->PaneButtons[size_t(i)], nullptr);
  TPoint p = button->ClientToScreen({button->Width() / 2, button->Height() / 2});
  headless::Click(p.X, p.Y);
  Pump();
  EXPECT_EQ(Browser->CurrentPane, 0);
  EXPECT_TRUE(button->Down());
  Browser->SBPresetsMenuPopup(nullptr);
  Browser->SBFrozenMenu->Click();
  // Freezing appends glyphs to the button's caption and puts a mark into the hint before the
  // shortcut; both are spelled as UTF-8 bytes.
  EXPECT_EQ(button->Caption(), IconCaption(12) + "\xEE\x96\xB0\xEF\x82\x80") << "frozen";
  EXPECT_EQ(button->Hint(), "|^\xC3\x96^^1^Drum loops");
  // Another pane is made current first, to show that the middle press chooses the button's pane as
  // well as asking for its name.
  Browser->SelectPane(4);
  headless::Click(p.X, p.Y, 2);
  Pump();
  EXPECT_EQ(Browser->CurrentPane, 0);
  EXPECT_EQ(answer.Asked.back().Caption, "Snapshot 1 name");
  EXPECT_EQ(answer.Asked.back().X, p.X);

  // "Auto" keeps its name: the menu item is off and neither press on its button asks.
  Browser->SelectPane(kBrowserAutoPane);
  Browser->SBPresetsMenuPopup(nullptr);
  EXPECT_FALSE(Browser->SBRenameMenu->Enabled());
  // The dialog would now accept, so a question asked by mistake would also give the pane a name,
  // which the last checks would catch.
  answer.Accept = true;
  const size_t asked = answer.Asked.size();
  for (int32_t press : {1, 2}) {
    const TPoint q = Browser->SBPresetBtn->ClientToScreen({5, 4});
    headless::Click(q.X, q.Y, press);
    Pump();
    EXPECT_EQ(answer.Asked.size(), asked) << press;
  }
  // A direct call is refused too: the rule lies in the method and not only in the disabled menu
  // item.
  EXPECT_FALSE(Browser->EditPaneNameColor(kBrowserAutoPane, nullptr));
  EXPECT_EQ(answer.Asked.size(), asked);
  EXPECT_EQ(Browser->Panes[size_t(kBrowserAutoPane)].Name, "");
  EXPECT_EQ(Browser->SBPresetBtn->Caption(), "Auto");
}

TEST_F(BrowserPanes, TheProjectBranchOpensInTheOpenedOnlyPaneThatHoldsIt) {
  // Panes 2 and 4 show only opened folders and hold the branch (4 with fewer lines); pane 3
  // shows only opened folders without it; pane 5 holds it but shows every folder.
  const std::string drums = Dir.Path() + "/Data/Patches/Drums";
  // Pane 2 has five state lines, counting the two empty ones, against pane 4's three, so pane 4
  // must win although pane 2 comes first. Here the branch is a starred row in lower case.
  WritePane(1, "\n0,0,0,0,0,2,1,1,1,$40BCFF,0\n\n\n" + drums + "\n*/-101/0/current project\n*" + drums + "x\n");
  WritePane(2, "\n0,0,0,0,0,2,1,1,1,$40BCFF,0\n\n\n" + drums + "\n");
  WritePane(3, "\n0,0,0,0,0,2,1,1,1,$40BCFF,0\n\n\n/-101/0/Current project\n");
  WritePane(4, "\n0,0,0,0,0,2,1,1,0,$40BCFF,0\n\n\n/-101/0/Current project\n");
  ShowBrowserWith(Files);
  Keys({}, '3');
  ASSERT_EQ(Browser->CurrentPane, 2);
  EXPECT_EQ(Top("Current project"), nullptr) << "pane 3 leaves the branch out";
  // Opening the branch and then focusing it is the pair of calls under test; the pane is checked
  // after both.
  ASSERT_TRUE(Browser->OpenProjectBranch(false));
  Browser->FocusProjectNode(nullptr);
  EXPECT_EQ(Browser->CurrentPane, 3) << "the pane holding the branch with the fewest lines";
  EXPECT_TRUE(Open("Current project"));
  EXPECT_EQ(Top("Drums"), nullptr);
  // Without an opened-only pane holding it, the branch's absence leaves the pane.
  Keys({}, '3');
  // Changes only the options in memory. Both panes still hold the branch, but neither counts as an
  // opened-only pane any more.
  Browser->Panes[1].OpenedOnly = Browser->Panes[3].OpenedOnly = 0;
  ASSERT_TRUE(Browser->OpenProjectBranch(false));
  Browser->FocusProjectNode(nullptr);
  // Pane 5 lists the branch and shows every folder too, but pane 1, which has the defaults, comes
  // first.
  EXPECT_EQ(Browser->CurrentPane, 0) << "the first pane showing every folder";
  EXPECT_TRUE(Open("Current project"));
}

}  // namespace
}  // namespace kw
