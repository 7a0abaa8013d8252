// The folder chooser run modally on the headless backend, asked the way the program asks
// (the user questions' folder question) or set up as its callers set it up, driven by scripted
// clicks and keys: preselection, status line and OK for folders and for the "Computer" node,
// the window's place for each option, the caption, and the roots beside xdg-user-dir.
#include "gui/controls/FolderDialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "core/UserQuestions.h"
#include "gui/base/QuickBtn.h"
#include "gui/controls/NameDialogServices.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/QuickTree.h"
#include "gui/vcl/Form.h"
#include "gui/vcl/Screen.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinTypes.h"
#include "platform/XdgFolders.h"
#include "support/ForeignTools.h"
#include "support/TempDir.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

// Counts the dialog's events and the folder each change reported.
struct TFolderEvents {
  // Attach sets this before it connects the handlers, because Change reads the current path
  // through it.
  TFolderDialog* Dialog = nullptr;
  int Shows = 0;
  std::vector<std::string> Changes;
  void Show(TObject*) { ++Shows; }
  // Keeps the path as it was at the moment of the event, so both the number of changes and their
  // order can be checked.
  void Change(TObject*) { Changes.push_back(Dialog->CurrentPath()); }
  void Attach(TFolderDialog& d) {
    Dialog = &d;
    d.OnShow = MakeNotify<&TFolderEvents::Show>(this);
    d.OnChange = MakeNotify<&TFolderEvents::Change>(this);
  }
};

class FolderDialogTest : public test::TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    UseFakeClock(true);
    headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
    // The tests of the window's place reckon with this position and size. Without a border the
    // form's client area starts at its own corner.
    Owner = new TForm(nullptr);
    Owner->SetBorderStyle(TFormBorderStyle::bsNone);
    Owner->SetBounds(200, 100, 800, 600);
    Owner->Show();
    // "music" and "Music" differ by case only, and just the first has subfolders, so mixing them
    // up shows in the list of children.
    for (const char* d : {"music/Beats", "music/Loops", "Music", "docs"}) fs::create_directories(Dir.File(d));
  }
  // Undone in the reverse order of the set-up: first the steps that may still refer to a dialog,
  // then the owner form, then the base fixture.
  void TearDown() override {
    headless::ClearScript();
    delete Owner;
    TWinFixture::TearDown();
  }
  // Steps run whenever the dialog waits; whatever is still open is then cancelled.
  static void Steps(TFolderDialog& d, const std::vector<std::function<void()>>& steps) {
    headless::ClearScript();
    for (const auto& s : steps) headless::Script(s);
    headless::Script([&d] {
      // An earlier step may have accepted the dialog already, and then there is no browser window
      // left to cancel.
      if (d.Browser()) d.Browser()->ModalResult = mrCancel;
    });
  }
  static void ClickOn(TControl* c) {
    const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    headless::Click(p.X, p.Y);
  }
  // A click on the node's row in the tree.
  static void ClickNode(TFolderDialog& d, TVirtualNode* node) {
    TQuickTree* tree = d.Browser()->Tree;
    // The row's rectangle is in the tree's own coordinates and has to be turned into screen
    // coordinates for the click.
    const TRect r = tree->GetDisplayRect(node);
    const TPoint p = tree->ClientToScreen({r.Left + 30, (r.Top + r.Bottom) / 2});
    headless::Click(p.X, p.Y);
  }
  test::TTempDir Dir;
  TForm* Owner = nullptr;
};

TEST_F(FolderDialogTest, AQuestionWithAStartFolderPreselectsItAndOKAnswersTheChosenFolder) {
  TControlQuestions questions;
  // SelectFolder asks through whatever object is installed here. This one is local to the test, so
  // the previous one must be put back before the test returns.
  TUserQuestions* previous = SetUserQuestions(&questions);
  const std::string start = Dir.File("music");
  std::string caption, status, edit;
  TPoint at{};
  std::vector<std::string> names;
  // The question's dialog: started in "music", its caption and status; then "Beats" is
  // clicked and OK pressed.
  headless::ClearScript();
  headless::Script([&] {
    // SelectFolder makes its dialog itself and hands out no pointer to it, so the step finds the
    // window as the active form and checks its type.
    TCustomForm* f = Screen->ActiveCustomForm();
    auto* b = dynamic_cast<TFolderBrowserForm*>(f);
    ASSERT_NE(b, nullptr);
    caption = b->Caption();
    status = b->StatusLabel->Caption();
    edit = b->EditBox->Text();
    at = {b->Left(), b->Top()};
    TVirtualNode* music = b->FindFolder(start);
    ASSERT_NE(music, nullptr);
    // The node is expanded before its children are counted and clicked, as a row can only be
    // clicked while its parent is open. "Beats" is child 0.
    b->Tree->SetExpanded(music, true);
    ASSERT_EQ(music->ChildCount(), 2u);
    for (auto& c : music->Children) names.push_back(b->NodeName(c.get()));
    const TRect r = b->Tree->GetDisplayRect(music->Children[0].get());
    const TPoint p = b->Tree->ClientToScreen({r.Left + 30, (r.Top + r.Bottom) / 2});
    headless::Click(p.X, p.Y);
  });
  headless::Script([] { headless::KeyPress(VK_RETURN); });
  std::string folder;
  // The start folder is given with a trailing slash. The status line shows it without one, and the
  // edit shows only its last part, "music".
  EXPECT_TRUE(SelectFolder("Pick", "Where are your samples?", start + "/", folder));
  EXPECT_EQ(folder, Dir.File("music/Beats"));
  EXPECT_EQ(caption, "Pick");
  EXPECT_EQ(status, start);
  EXPECT_EQ(edit, "music");
  EXPECT_EQ(names, (std::vector<std::string>{"Beats", "Loops"}));

  // Cancelled: false, the folder untouched.
  headless::ClearScript();
  headless::Script([] { headless::KeyPress(VK_ESCAPE); });
  // "folder" still holds the answer of the first question, so finding it unchanged shows that a
  // cancel neither clears nor overwrites it.
  EXPECT_FALSE(SelectFolder("Pick", "", start, folder));
  EXPECT_EQ(folder, Dir.File("music/Beats"));
  SetUserQuestions(previous);
}

TEST_F(FolderDialogTest, WithoutADirectoryNothingIsPreselectedOrAnnouncedAndTheSystemCaptionStays) {
  TFolderDialog d(Owner);
  EXPECT_EQ(d.Options, 19333u);
  EXPECT_EQ(d.Title(), "Browse for folder");
  TFolderEvents events;
  events.Attach(d);
  d.SetTitle("My title");
  // A marker that is never dereferenced: only a step that really ran and found no focused node can
  // turn it into nullptr.
  TVirtualNode* focused = reinterpret_cast<TVirtualNode*>(1);
  std::string caption;
  bool ok = true;
  Steps(d, {[&] {
    focused = d.Browser()->Tree->FocusedNode();
    caption = d.Browser()->Caption();
    ok = d.Browser()->OkBtn->Enabled();
  }});
  EXPECT_FALSE(d.Execute());
  EXPECT_EQ(focused, nullptr);
  // The title set above is not used in this run, because no directory was given; the second run
  // below, which has one, shows it.
  EXPECT_EQ(caption, kFolderBrowserCaption);
  EXPECT_FALSE(ok);
  EXPECT_EQ(events.Shows, 0);
  EXPECT_TRUE(events.Changes.empty());

  // With one: OnShow once, the title, and SetTitle("") keeps it.
  d.SetDirectory(Dir.File("docs"));
  std::string kept;
  Steps(d, {[&] {
    caption = d.Browser()->Caption();
    // The caption is read before and after, on the open window, to show that an empty title leaves
    // the current one in place.
    d.SetTitle("");
    kept = d.Browser()->Caption();
  }});
  EXPECT_FALSE(d.Execute());
  EXPECT_EQ(caption, "My title");
  EXPECT_EQ(kept, "My title");
  // The same counter served both runs, so 1 means that the first, without a directory, added
  // nothing.
  EXPECT_EQ(events.Shows, 1);
  EXPECT_EQ(events.Changes, std::vector<std::string>{Dir.File("docs")});  // the preselection
  EXPECT_EQ(d.Directory(), "");  // a cancel forgets it
}

TEST_F(FolderDialogTest, TheWindowSitsOverTheOwnerOrOnTheMonitorAsTheOptionsSay) {
  // The cases pair the options with and without an owner, since centring over the owner needs one,
  // and with no option set the owner alone decides.
  struct TCase {
    TFolderDialogOptions Options;
    bool Owned;
  } cases[] = {{kDefaultFolderDialogOptions, true},
               {FolderOption(bfScreenCenter), true},
               {FolderOption(bfScreenCenter), false},
               {0, true},
               {0, false}};
  for (const TCase& c : cases) {
    TFolderDialog d(c.Owned ? Owner : nullptr);
    d.Options = c.Options;
    d.SetDirectory(Dir.File("docs"));
    TRect r{};
    Steps(d, {[&] { r = d.Browser()->BoundsRect(); }});
    d.Execute();
    const int32_t w = r.Width(), h = r.Height();
    TPoint want{0, 0};
    // The branches give the order of precedence: over the owner, on the monitor, at the owner's
    // client corner, otherwise at 0, 0. Over the owner the window is centred across and starts a
    // quarter of the owner's height down, at 100 + 150 = 250; a window 400 wide would start at 200
    // + 200 = 400.
    if ((c.Options & FolderOption(bfParentCenter)) && c.Owned) want = {200 + (800 - w) / 2, 100 + 600 / 4};
    else if (c.Options & FolderOption(bfScreenCenter)) want = {(1920 - w) / 2, (1080 - h) / 3};
    else if (c.Owned) want = Owner->ClientToScreen({0, 0});
    EXPECT_EQ((TPoint{r.Left, r.Top}), want) << c.Options << " " << c.Owned;
  }
}

TEST_F(FolderDialogTest, TheComputerNodeHasNoPathSoOKIsOffAndTheStatusEmpty) {
  TFolderDialog d(Owner);
  d.SetRootFolder(TShellFolder::sfoMyComputer);
  // "/" is a node below "Computer" and does have a path, so the dialog opens with a valid choice
  // that the click then takes away.
  d.SetDirectory("/");
  TFolderEvents events;
  events.Attach(d);
  // Both flags and the status text start with the opposite of what is expected, so a step that did
  // not run is noticed.
  bool okOnRoot = false, okOnComputer = true;
  std::string statusOnRoot, statusOnComputer = "x", top;
  Steps(d, {[&] {
              okOnRoot = d.Browser()->OkBtn->Enabled();
              statusOnRoot = d.Browser()->StatusLabel->Caption();
              top = d.Browser()->NodeName(d.Browser()->Tree->GetFirst());
              ClickNode(d, d.Browser()->Tree->GetFirst());
            },
            [&] {
              okOnComputer = d.Browser()->OkBtn->Enabled();
              statusOnComputer = d.Browser()->StatusLabel->Caption();
              ClickOn(d.Browser()->OkBtn);  // disabled: nothing
            },
            [] { headless::KeyPress(VK_RETURN); }});
  // Neither the click on the disabled button nor Return accepts the dialog; it is the closing step
  // that ends it, hence false.
  EXPECT_FALSE(d.Execute());
  EXPECT_EQ(top, "Computer");
  EXPECT_TRUE(okOnRoot);
  EXPECT_EQ(statusOnRoot, "/");
  EXPECT_FALSE(okOnComputer);
  EXPECT_EQ(statusOnComputer, "");
  // Only the preselection was reported. Moving on to the node without a path raised no change.
  EXPECT_EQ(events.Changes, std::vector<std::string>{"/"});
  EXPECT_EQ(d.Directory(), "");
}

TEST_F(FolderDialogTest, TheNewFolderButtonMakesAFreshFolderInTheSelectedOneAndSelectsIt) {
  // Offered only with its option; "New folder" is taken, so the next free name is used.
  fs::create_directories(Dir.File("music/New folder"));
  // The pass without the option has to come first: it checks that "New folder (2)" does not exist,
  // and the second pass makes it.
  for (const bool offered : {false, true}) {
    TFolderDialog d(Owner);
    if (offered) d.Options |= FolderOption(bfNewFolderButton);
    d.SetDirectory(Dir.File("music"));
    bool visible = !offered, enabled = false;
    std::string selected;
    Steps(d, {[&] {
                visible = d.Browser()->NewFolderBtn->Visible();
                enabled = d.Browser()->NewFolderBtn->Enabled();
                // The folder is made by this click, and the tree is read in the next step, when
                // the dialog has dealt with it.
                if (offered) ClickOn(d.Browser()->NewFolderBtn);
              },
              [&] {
                selected = d.Browser()->NodePath(d.Browser()->Tree->FocusedNode());
                // Return takes the selected node: "music" itself on the first pass, the folder
                // just made on the second.
                headless::KeyPress(VK_RETURN);
              }});
    EXPECT_TRUE(d.Execute());
    EXPECT_EQ(visible, offered);
    // Holds on both passes: the button's enabled state follows the selection, even while the
    // button is hidden.
    EXPECT_TRUE(enabled);
    if (!offered) {
      EXPECT_EQ(d.Directory(), Dir.File("music"));
      EXPECT_FALSE(fs::exists(Dir.File("music/New folder (2)")));
      continue;
    }
    EXPECT_EQ(selected, Dir.File("music/New folder (2)"));
    EXPECT_TRUE(fs::is_directory(Dir.File("music/New folder (2)")));
    EXPECT_EQ(d.Directory(), Dir.File("music/New folder (2)"));
    EXPECT_EQ(d.DisplayName, "New folder (2)");
  }

  // Nothing is made where no folder is selected (the "Computer" node).
  TFolderDialog d(Owner);
  d.Options |= FolderOption(bfNewFolderButton);
  d.SetRootFolder(TShellFolder::sfoMyComputer);
  d.SetDirectory("/");
  bool onComputer = true;
  // The dialog opens on "/", and the click moves the selection to the top node, which has no path
  // to make a folder in.
  Steps(d, {[&] { ClickNode(d, d.Browser()->Tree->GetFirst()); },
            [&] { onComputer = d.Browser()->NewFolderBtn->Enabled(); }});
  EXPECT_FALSE(d.Execute());
  EXPECT_FALSE(onComputer);
}

TEST_F(FolderDialogTest, WithIncludeFilesTheTreeListsFilesAndAFileCanBeChosen) {
  std::ofstream(Dir.File("docs/read me.txt")) << "x";
  // "docs" holds nothing but this file, so without the option its node has no children at all.
  for (const bool include : {false, true}) {
    TFolderDialog d(Owner);
    if (include) d.Options |= FolderOption(bfBrowseIncludeFiles);
    d.SetDirectory(Dir.File("docs"));
    std::vector<std::string> children;
    bool ok = false;
    std::string status;
    Steps(d, {[&] {
                TVirtualNode* docs = d.Browser()->FindFolder(Dir.File("docs"));
                ASSERT_NE(docs, nullptr);
                d.Browser()->Tree->SetExpanded(docs, true);
                for (auto& c : docs->Children) children.push_back(d.Browser()->NodeName(c.get()));
                // With no child to click, "docs" stays selected on the first pass and Return
                // answers with the folder itself.
                if (!docs->Children.empty()) ClickNode(d, docs->Children[0].get());
              },
              [&] {
                ok = d.Browser()->OkBtn->Enabled();
                status = d.Browser()->StatusLabel->Caption();
                headless::KeyPress(VK_RETURN);
              }});
    EXPECT_TRUE(d.Execute());
    if (!include) {
      EXPECT_TRUE(children.empty());
      EXPECT_EQ(d.Directory(), Dir.File("docs"));
      continue;
    }
    EXPECT_EQ(children, std::vector<std::string>{"read me.txt"});
    EXPECT_TRUE(ok);
    EXPECT_EQ(status, Dir.File("docs/read me.txt"));
    // With the option, Directory holds the path of a file, so a caller that sets it cannot take
    // the answer for a folder.
    EXPECT_EQ(d.Directory(), Dir.File("docs/read me.txt"));
    EXPECT_EQ(d.DisplayName, "read me.txt");
  }
}

TEST_F(FolderDialogTest, TheUserFolderRootsAreWhatXdgUserDirPrints) {
  // A home of its own for this test, which makes folders in it and writes the user's folder
  // settings.
  test::TScopedHome home;
  fs::create_directories(home.Path() + "/Desktop");
  const std::string desktop = test::ToolOutput({"xdg-user-dir", "DESKTOP"}, nullptr, false);
  // If the tool gave no output, the comparison would say nothing about the folder, so the test
  // stops here.
  ASSERT_FALSE(desktop.empty());
  // The tool ends its answer with a line break, which is added to our path for the comparison.
  EXPECT_EQ(ShellFolderPath(TShellFolder::sfoDesktopDirectory) + "\n", desktop);
  // A folder named in user-dirs.dirs wins, as for the tool.
  fs::create_directories(home.Path() + "/Schreibtisch");
  fs::create_directories(XdgConfigHome());
  // "$HOME" is written out literally, so reading the file has to expand it, as the tool does.
  std::ofstream(XdgConfigHome() + "/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
  EXPECT_EQ(ShellFolderPath(TShellFolder::sfoDesktopDirectory) + "\n",
            test::ToolOutput({"xdg-user-dir", "DESKTOP"}, nullptr, false));

  // The dialog shows that folder as its only top node, and a choice in it is a real folder.
  fs::create_directories(home.Path() + "/Schreibtisch/Projekte");
  TFolderDialog d(Owner);
  // The root is given as a shell folder, so the top node has to follow the setting written above
  // and not the default "Desktop".
  d.SetRootFolder(TShellFolder::sfoDesktopDirectory);
  d.SetDirectory(home.Path() + "/Schreibtisch/Projekte");
  std::string top;
  Steps(d, {[&] { top = d.Browser()->NodePath(d.Browser()->Tree->GetFirst()); },
            [] { headless::KeyPress(VK_RETURN); }});
  EXPECT_TRUE(d.Execute());
  EXPECT_EQ(top, home.Path() + "/Schreibtisch");
  EXPECT_EQ(d.Directory(), home.Path() + "/Schreibtisch/Projekte");
  EXPECT_EQ(d.DisplayName, "Projekte");
}

}  // namespace
}  // namespace kw
