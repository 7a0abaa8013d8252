// The open and save dialogs with favourite folders, run modally on the headless backend with
// scripted keys and clicks: the favourite list's rules and its settings layout, the bar laid
// against the dialog's controls at two densities, going to a favourite, the save dialog's
// extension following the type, the must-exist and overwrite questions, and the listing of a
// folder of names users have, beside GNU find.
#include "gui/controls/FavOpenDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "core/QuickRegIniFile.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/WPControl.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/QuickTree.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinTypes.h"
#include "support/ForeignTools.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

// Copies the list into a vector, so that a whole list, order included, is compared in one
// EXPECT_EQ that prints both sides on a mismatch.
std::vector<std::string> Lines(const TStrings& s) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < s.Count(); ++i) out.push_back(s[i]);
  return out;
}

class FavDialogTest : public test::TWinFixture {
 protected:
  // Clock, monitor size and popup scale are pinned here because the tests below compare exact
  // pixel positions and depend on the time between clicks.
  void SetUp() override {
    TWinFixture::SetUp();
    UseFakeClock(true);
    headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
    PopupDispMetrics->SetSinglePPI(96);
    // "a/Music" and "a/music" are two folders only where the file system tells letter cases apart.
    // "songs" holds a subfolder, two files that the song filters match and one that they don't.
    for (const char* d : {"a/Music", "a/music", "b", "songs/old"}) fs::create_directories(Dir.File(d));
    for (const char* f : {"songs/one.kwp", "songs/two.zip", "songs/notes.txt"}) std::ofstream(Dir.File(f)) << "x";
  }
  // The popup scale is global and one test leaves it at 144, so it goes back to 96 here; the
  // leftover script steps are dropped before the base fixture ends.
  void TearDown() override {
    headless::ClearScript();
    PopupDispMetrics->SetSinglePPI(96);
    TWinFixture::TearDown();
  }
  // Steps run whenever the dialog waits; whatever is still open is then cancelled.
  static void Steps(TOpenDialog& d, const std::vector<std::function<void()>>& steps) {
    // Steps left over from an earlier run would otherwise play into this one. A step that clicks
    // or types leaves the reading of the result to the next step, when the dialog waits again.
    headless::ClearScript();
    for (const auto& s : steps) headless::Script(s);
    // Dialog() is tested because an earlier step may already have closed the dialog. The step
    // holds "d" by reference, so it must not run once "d" is gone.
    headless::Script([&d] {
      if (d.Dialog()) d.Dialog()->ModalResult = mrCancel;
    });
  }
  static void ClickOn(TControl* c) {
    const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    headless::Click(p.X, p.Y);
  }
  test::TTempDir Dir;
  test::TScopedSettingsFile Settings;
};

TEST_F(FavDialogTest, TheListKeepsSixteenFoldersOnceEachMostRecentFirst) {
  TFavOpenDialog d(nullptr);
  EXPECT_EQ(d.MaxCount, 16);
  // Seventeen folders are one more than MaxCount. The last argument, true, puts each new folder at
  // the top, so "/f17" ends up first and the folder added first is the one that falls out.
  for (int i = 1; i <= 17; ++i) d.AddFavorite(d.Favorites(), "/f" + std::to_string(i), true);
  ASSERT_EQ(d.Favorites().Count(), 16);
  EXPECT_EQ(d.Favorites()[0], "/f17");
  EXPECT_EQ(d.Favorites()[15], "/f2");  // the oldest, "/f1", dropped

  struct TCase {
    // Each case starts from an empty list. In the second one "/a/Music/" loses its trailing slash,
    // is found to equal the first entry and moves above "/b" instead of becoming a third entry.
    std::vector<std::string> Added;
    std::vector<std::string> Kept;
  } cases[] = {
      {{"/a/Music", "/a/music"}, {"/a/music", "/a/Music"}},  // names differ by case here
      {{"/a/Music", "/b", "/a/Music/"}, {"/a/Music", "/b"}},   // again: moved to the top
      {{"/", "/srv/x/"}, {"/srv/x", "/"}},                       // the root keeps its "/"
      {{""}, {}},
  };
  for (const TCase& c : cases) {
    TFavOpenDialog f(nullptr);
    for (const std::string& a : c.Added) f.AddFavorite(f.Favorites(), a, true);
    EXPECT_EQ(Lines(f.Favorites()), c.Kept);
  }

  // Index counts the label and pattern pairs of the filter from 1. A single plain pattern such as
  // "*.wav" gives ".wav"; several patterns or "*.*" name no one extension and give an empty
  // string, which still counts as success.
  struct TExt {
    const char* Filter;
    int32_t Index;
    const char* Ext;
  } exts[] = {{"Wave (*.wav)|*.wav", 1, ".wav"},
              {"Songs (*.kwp;*.zip)|*.kwp;*.zip|Wave|*.wav", 1, ""},
              {"Songs (*.kwp;*.zip)|*.kwp;*.zip|Wave|*.wav", 2, ".wav"},
              {"All|*.*", 1, ""}};
  for (const TExt& e : exts) {
    TFavSaveDialog s(nullptr);
    s.Filter = e.Filter;
    // The "?" shows that an empty result was really written by the call and is not just the
    // string's starting value.
    std::string ext = "?";
    EXPECT_TRUE(s.GetFilterExt(e.Index, ext));
    EXPECT_EQ(ext, e.Ext) << e.Filter << " " << e.Index;
  }
}

TEST_F(FavDialogTest, TheListIsStoredAsCountAndNumberedValuesAndSharedWithItsPartner) {
  const std::string key = "Software\\KwTest\\Favorite dirs";
  // On the heap, so that it can be deleted while both dialogs that refer to it are still alive.
  auto* partner = new TFavSaveDialog(nullptr);
  TFavOpenDialog d(nullptr);
  d.SetAssociated(&d);
  EXPECT_EQ(d.Associated(), nullptr);  // not itself
  d.SetAssociated(partner);
  // With false as the last argument a folder goes to the end, so the stored numbers follow the
  // order of adding: "/x" is value "0" and "/Grüße" is value "2".
  for (const char* f : {"/x", "/y y", "/Grüße"}) d.AddFavorite(d.Favorites(), f, false);
  d.SaveFavorites(TRegRoot::CurrentUser, key);
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(key));
    EXPECT_EQ(reg.ReadInteger("Count"), 3);
    EXPECT_EQ(reg.ReadString("0"), "/x");
    EXPECT_EQ(reg.ReadString("2"), "/Grüße");
  }
  TFavOpenDialog loaded(nullptr);
  // The same partner now serves two dialogs, so its deletion at the end has to be noticed by both
  // of them.
  loaded.SetAssociated(partner);
  loaded.LoadFavorites(TRegRoot::CurrentUser, key);
  EXPECT_EQ(Lines(loaded.Favorites()), (std::vector<std::string>{"/x", "/y y", "/Grüße"}));
  EXPECT_EQ(Lines(partner->Favorites()), Lines(loaded.Favorites())) << "the partner gets the list on load";

  // No "Count": the list stays; "Count" 0: empty.
  loaded.LoadFavorites(TRegRoot::CurrentUser, "Software\\KwTest\\Nothing here");
  EXPECT_EQ(loaded.Favorites().Count(), 3);
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    // Only the count is changed; the values "0" to "2" stay in the key. An empty list after
    // loading therefore shows that "Count" alone decides how many are read.
    reg.WriteInteger("Count", 0);
  }
  loaded.LoadFavorites(TRegRoot::CurrentUser, key);
  EXPECT_EQ(loaded.Favorites().Count(), 0);

  // Neither dialog may keep a pointer to a deleted partner, as a later load or a closing dialog
  // would pass its list on through it.
  delete partner;
  EXPECT_EQ(d.Associated(), nullptr);
  EXPECT_EQ(loaded.Associated(), nullptr);
}

TEST_F(FavDialogTest, TheBarLiesAgainstTheDialogsControlsAtEachDensity) {
  struct TCase {
    // FromBottom runs from the bar's top to the dialog's full height, Offset from one button's
    // left edge to the other's. From 96 to 144 all grow by one half: 38 to 57 and 32 to 48, while
    // 29 gives 43.5 and comes out as 43.
    int32_t PPI, FromBottom, Width, Offset;
  } cases[] = {{96, 38, 29, 32}, {144, 57, 43, 48}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.PPI);
    PopupDispMetrics->SetSinglePPI(c.PPI);
    TFavOpenDialog d(nullptr);
    d.InitialDir = Dir.Path();
    TRect panel{}, set{}, remove{}, list{}, label{}, ok{}, combo{}, folderLabel{};
    int32_t height = 0;
    // These start with the opposite of what is expected, and the two colours start unequal, so the
    // checks fail if the step never ran.
    bool removeEnabled = true;
    TColor panelColour = 0, formColour = 1;
    // Everything is copied out while the dialog is open, because its controls no longer exist once
    // Execute has returned.
    Steps(d, {[&] {
      TFileDialogForm* f = d.Dialog();
      height = f->Height();
      panel = d.FavPanel->BoundsRect();
      set = d.SetFavBtn->BoundsRect();
      remove = d.RemoveFavBtn->BoundsRect();
      list = d.FavList->BoundsRect();
      label = d.FavLabel->BoundsRect();
      ok = f->DlgItem(kDlgOk)->BoundsRect();
      combo = f->DlgItem(kDlgFolderCombo)->BoundsRect();
      folderLabel = f->DlgItem(kDlgFolderLabel)->BoundsRect();
      removeEnabled = d.RemoveFavBtn->Enabled();
      panelColour = d.FavPanel->Color();
      formColour = f->Color();
    }});
    EXPECT_FALSE(d.Execute());
    EXPECT_EQ(panel.Left, 0);
    EXPECT_EQ(height - panel.Top, c.FromBottom);
    EXPECT_EQ(set.Left, ok.Left);
    EXPECT_EQ(set.Width(), c.Width);
    EXPECT_EQ(remove.Left - set.Left, c.Offset);
    EXPECT_EQ(list.Left, combo.Left);
    EXPECT_EQ(list.Width(), combo.Width());
    EXPECT_EQ(label.Left, folderLabel.Left);
    // Both sides round their halves down, so the bar's and the list's heights need not both be
    // even.
    EXPECT_EQ(list.Top + list.Height() / 2, panel.Height() / 2);  // centred in the panel
    // No favourite has been added, so there is nothing to remove.
    EXPECT_FALSE(removeEnabled);
    EXPECT_EQ(panelColour, formColour);
    EXPECT_EQ(d.FavPanel, nullptr) << "freed when the dialog closed";
  }
}

TEST_F(FavDialogTest, ASizableDialogLaysItsControlsAndTheBarOutAgainWhenSized) {
  for (const bool sizable : {true, false}) {
    SCOPED_TRACE(sizable);
    TFavOpenDialog d(nullptr);
    d.InitialDir = Dir.Path();
    d.Options = sizable ? ofEnableSizing : 0;
    int32_t height = 0, panelTop = 0, okLeft = 0, setLeft = 0, width = 0;
    bool fixed = false;
    Steps(d, {[&] {
      TFileDialogForm* f = d.Dialog();
      fixed = f->FixedWidth() && f->FixedHeight();
      // Bounds set from code are taken by a dialog of fixed size too, so the new layout is checked
      // on both passes; only the two flags read above tell them apart.
      f->SetBounds(f->Left(), f->Top(), f->Width() + 100, f->Height() + 60);
      height = f->Height();
      width = f->Width();
      panelTop = d.FavPanel->Top();
      okLeft = f->DlgItem(kDlgOk)->Left();
      setLeft = d.SetFavBtn->Left();
    }});
    d.Execute();
    EXPECT_EQ(fixed, !sizable);
    EXPECT_EQ(height - panelTop, 38);
    // OK's left edge stays 90 from the right edge, so it moves by the whole 100 that the dialog
    // was widened, and the bar's first button has to move with it.
    EXPECT_EQ(okLeft, width - 10 - 80) << "OK keeps to the right edge";
    EXPECT_EQ(setLeft, okLeft);
  }
}

TEST_F(FavDialogTest, AFavouriteOpensItsFolderKeepingTheTypedNameAndSetAsFavoriteAddsTheFolderShown) {
  TFavOpenDialog d(nullptr);
  TFavSaveDialog partner(nullptr);
  d.SetAssociated(&partner);
  d.Filter = "Songs (*.kwp;*.zip)|*.kwp;*.zip";
  d.InitialDir = Dir.File("b");
  // Given to both: a shown dialog takes its partner's list.
  TStringList given;
  given.Add(Dir.File("a/Music"));
  // The trailing slash is given on purpose: the lists checked below hold this folder without it.
  given.Add(Dir.File("songs/"));
  d.SetFavorites(1, given);
  std::string folder, typed;
  std::vector<std::string> bar, listed;
  bool setEnabled = false, setAfter = true;
  Steps(d, {[&] {
              d.SetFileNameText("mine");
              // Row 1 is the second favourite. Choosing it opens the folder and moves it to the
              // top, so the given order of "a/Music", "songs" becomes "songs", "a/Music".
              d.FavList->SetValue(1, true);  // "songs" chosen in the drop-down list
            },
            [&] {
              folder = d.GetFolderPath();
              typed = d.GetFileNameText();
              bar = Lines(d.BarFolders());
              for (const auto& e : d.Dialog()->Entries()) listed.push_back(e.Name);
              // The button has to be read before the folder changes. "b" is no favourite, so
              // opening it turns the button on, which the click in the next step needs.
              setEnabled = d.SetFavBtn->Enabled();
              d.OpenFolder(Dir.File("b"));
            },
            [&] { ClickOn(d.SetFavBtn); },
            [&] { setAfter = d.SetFavBtn->Enabled(); }});
  EXPECT_FALSE(d.Execute());
  EXPECT_EQ(folder, Dir.File("songs"));
  EXPECT_EQ(typed, "mine");
  EXPECT_EQ(bar, (std::vector<std::string>{Dir.File("songs"), Dir.File("a/Music")}));
  // "notes.txt" is left out by the filter, while the subfolder "old" is listed although no pattern
  // matches it.
  EXPECT_EQ(listed, (std::vector<std::string>{"old", "one.kwp", "two.zip"}));
  EXPECT_FALSE(setEnabled) << "the folder shown is a favourite";
  EXPECT_FALSE(setAfter);
  // The click put "b" in front of the two folders that were there. The dialog was cancelled, yet
  // the list is kept and handed to the partner as well.
  const std::vector<std::string> expected{Dir.File("b"), Dir.File("songs"), Dir.File("a/Music")};
  EXPECT_EQ(Lines(d.Favorites()), expected) << "the bar's list is kept when the dialog closes";
  EXPECT_EQ(Lines(partner.Favorites()), expected);
}

TEST_F(FavDialogTest, TheSaveDialogFollowsTheTypeWithTheExtensionAndAsksBeforeReplacing) {
  TFavSaveDialog d(nullptr);
  d.Filter = "Song (*.kwp)|*.kwp|Zipped song (*.zip)|*.zip";
  d.InitialDir = Dir.File("songs");
  d.Options = ofOverwritePrompt;
  std::string edit;
  Steps(d, {[] { headless::TypeText("beat"); },
            [&] {
              // The type list counts its rows from 0 while FilterIndex counts from 1, so row 1 is
              // reported as FilterIndex 2. The typed "beat" gets the extension of the picked type
              // and becomes "beat.zip".
              d.Dialog()->TypeCombo->SetValue(1, true);  // the second type picked
              edit = d.GetFileNameText();
            },
            [] { headless::KeyPress(VK_RETURN); }});
  EXPECT_TRUE(d.Execute());
  EXPECT_EQ(edit, "beat.zip");
  // There is no "beat.zip" in the folder yet, so this run ends without a question, before the
  // scripted answers are set up.
  EXPECT_EQ(d.FileName, Dir.File("songs/beat.zip"));
  EXPECT_EQ(d.FilterIndex, 2);

  // An existing file: "No" keeps the dialog open, "Yes" takes it.
  test::TScriptedMsgBox box;
  // The answers are used up in order: the first Return gets "No", the second gets "Yes".
  box.Answers = {IDNO, IDYES};
  d.FileName = Dir.File("songs/two.zip");
  int32_t asked = 0;
  Steps(d, {[] { headless::KeyPress(VK_RETURN); }, [&] {
              // Counted before the second Return: the one question so far was answered with "No",
              // and this step running at all shows that the dialog stayed open.
              asked = int32_t(box.Shown.size());
              headless::KeyPress(VK_RETURN);
            }});
  EXPECT_TRUE(d.Execute());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(box.Shown.size(), 2u);
  EXPECT_EQ(d.FileName, Dir.File("songs/two.zip"));
}

TEST_F(FavDialogTest, OpeningNeedsAnExistingFileAndAFolderTypedOpensIt) {
  TFavOpenDialog d(nullptr);
  d.Filter = "Songs|*.kwp;*.zip";
  d.InitialDir = Dir.Path();
  d.Options = ofFileMustExist;
  test::TScriptedMsgBox box;
  std::string folder;
  // The first Return meets the name of a folder and goes into it instead of ending the dialog, so
  // the names that follow are looked up in "songs".
  Steps(d, {[] { headless::TypeText("songs"); }, [] { headless::KeyPress(VK_RETURN); },
            [&] {
              folder = d.GetFolderPath();
              headless::TypeText("missing.kwp");
            },
            [] { headless::KeyPress(VK_RETURN); },
            [&] {
              // The name is set as a whole rather than typed, so nothing of the refused one is
              // left in front of it.
              d.SetFileNameText("one.kwp");
              headless::KeyPress(VK_RETURN);
            }});
  EXPECT_TRUE(d.Execute());
  EXPECT_EQ(folder, Dir.File("songs"));
  // Three Returns gave one message only: the first opened a folder, the second was refused and the
  // third ended the dialog.
  EXPECT_EQ(box.Shown.size(), 1u) << "missing.kwp was refused";
  EXPECT_EQ(d.FileName, Dir.File("songs/one.kwp"));
  EXPECT_EQ(d.Files, std::vector<std::string>{Dir.File("songs/one.kwp")});
}

TEST_F(FavDialogTest, SeveralFilesArePickedWithCtrlAndShiftOrTypedInQuotesAndAllComeBack) {
  // A file "with \"quote\"" is picked from the list as it stands.
  std::ofstream(Dir.File("songs/say \"hi\".kwp")) << "x";
  TFavOpenDialog d(nullptr);
  d.Filter = "All files|*.*";
  d.InitialDir = Dir.File("songs");
  d.Options = ofAllowMultiSelect | ofFileMustExist;
  // A click on a row of the list, with Ctrl or Shift held when asked; a second apart, so two
  // clicks on one row are no double click.
  const auto clickRow = [&d](const std::string& name, uint32_t modifier) {
    AdvanceFakeClockMs(1000);
    TQuickTree* list = d.Dialog()->FileList;
    TVirtualNode* node = d.Dialog()->NodeOf(name);
    ASSERT_NE(node, nullptr) << name;
    const TRect r = list->GetDisplayRect(node);
    const TPoint p = list->ClientToScreen({r.Left + 30, (r.Top + r.Bottom) / 2});
    // The key is held only around the click, so the clicks and the Return of later steps come
    // without it.
    if (modifier) headless::Key(modifier, true);
    headless::Click(p.X, p.Y);
    if (modifier) headless::Key(modifier, false);
  };
  std::vector<std::string> edits;
  const auto edit = [&] { edits.push_back(d.GetFileNameText()); };
  // Each step first notes the edit text that the click before it produced. The selection goes from
  // "notes.txt" to both files, back to one, to both again, and then from "two.zip" up to the top
  // row.
  Steps(d, {[&] { clickRow("notes.txt", 0); },
            [&] {
              edit();
              clickRow("two.zip", VK_CONTROL);
            },
            [&] {
              edit();
              clickRow("two.zip", VK_CONTROL);  // the focused row: toggled off again
            },
            [&] {
              edit();
              clickRow("two.zip", VK_CONTROL);
            },
            [&] {
              clickRow("old", VK_SHIFT);  // from "two.zip" up: the folder is not picked
            },
            [&] {
              edit();
              headless::KeyPress(VK_RETURN);
            }});
  EXPECT_TRUE(d.Execute());
  // One picked file stands bare in the edit, several stand in quotes with a blank between them.
  // Quotes inside a name are not escaped, yet the right file comes back in Files.
  EXPECT_EQ(edits, (std::vector<std::string>{"notes.txt", "\"notes.txt\" \"two.zip\"", "notes.txt",
                                             "\"notes.txt\" \"one.kwp\" \"say \"hi\".kwp\" \"two.zip\""}));
  // The files come back in the order of the list, not of the clicks, and FileName is the first of
  // them.
  const std::vector<std::string> picked{Dir.File("songs/notes.txt"), Dir.File("songs/one.kwp"),
                                        Dir.File("songs/say \"hi\".kwp"), Dir.File("songs/two.zip")};
  EXPECT_EQ(d.Files, picked);
  EXPECT_EQ(d.FileName, picked[0]);

  // Typed: each name in quotes, a whole path too; a missing one is refused and the dialog stays.
  test::TScriptedMsgBox box;
  // The last pick is cleared so that the text typed next starts from an empty name.
  d.FileName.clear();
  Steps(d, {[] { headless::TypeText("\"one.kwp\" \"gone.kwp\""); }, [] { headless::KeyPress(VK_RETURN); },
            [&] {
              // A bare name is looked up in the folder shown. A whole path is kept as typed: the
              // ".." is still in the result expected below.
              d.SetFileNameText("\"one.kwp\" \"" + Dir.File("b") + "/../songs/two.zip\"");
              headless::KeyPress(VK_RETURN);
            }});
  EXPECT_TRUE(d.Execute());
  EXPECT_EQ(box.Shown.size(), 1u) << "gone.kwp was refused";
  EXPECT_EQ(d.Files, (std::vector<std::string>{Dir.File("songs/one.kwp"), Dir.File("b") + "/../songs/two.zip"}));

  // Without the option a Ctrl click picks one file only.
  d.Options = ofFileMustExist;
  Steps(d, {[&] { clickRow("notes.txt", 0); }, [&] { clickRow("two.zip", VK_CONTROL); },
            [] { headless::KeyPress(VK_RETURN); }});
  EXPECT_TRUE(d.Execute());
  EXPECT_EQ(d.Files, std::vector<std::string>{Dir.File("songs/two.zip")});
}

TEST_F(FavDialogTest, TheWaveListShowsExactlyTheFoldersAndWaveFilesFindPrints) {
  // Names users have: blanks, umlauts, a leading "-", other letter cases, hidden ones.
  const std::string root = Dir.File("names");
  fs::create_directories(root + "/Sub Folder");
  fs::create_directories(root + "/-dash dir");
  fs::create_directories(root + "/.hidden dir");
  // The remainders mix prefixes, extensions and hidden names. For example, 7 gives "loop  ", then
  // "7" and ".WAV", and with the leading dot ".loop  7.WAV". The number in each name keeps them
  // all different.
  for (int i = 0; i < 300; ++i) {
    std::string name = (i % 5 == 0 ? "Grüße " : i % 5 == 1 ? "-take " : i % 5 == 2 ? "loop  " : "x") + std::to_string(i);
    name += i % 3 == 0 ? ".wav" : i % 3 == 1 ? ".WAV" : ".ogg";
    if (i % 50 == 7) name = "." + name;
    std::ofstream(root + "/" + name) << "x";
  }
  // The expression drops names with a leading dot and keeps folders plus files ending in ".wav" in
  // either letter case. The depth limits leave out the root itself and what lies in subfolders,
  // and "%f" prints names without their path.
  const std::string out = test::ToolOutput(
      {"find", root, "-mindepth", "1", "-maxdepth", "1", "!", "-name", ".*", "(", "-type", "d", "-o", "-iname",
       "*.wav", ")", "-printf", "%f\\n"},
      nullptr, false);
  std::vector<std::string> expected;
  std::istringstream lines(out);
  // One line is one name, which holds because none of the names made above contains a line break.
  for (std::string l; std::getline(lines, l);) expected.push_back(l);
  // Guards against two empty lists passing as equal. Of the 200 wave files 4 are hidden, and with
  // the two visible folders 198 names are due.
  ASSERT_GT(expected.size(), 150u);
  std::sort(expected.begin(), expected.end());

  TFavOpenDialog d(nullptr);
  d.Filter = "Wave (*.wav)|*.wav|All|*.*";
  d.InitialDir = root;
  std::vector<std::string> listed;
  Steps(d, {[&] {
    for (const auto& e : d.Dialog()->Entries()) listed.push_back(e.Name);
  }});
  d.Execute();
  // Both lists are sorted the same way, so the test compares which names are shown and not their
  // order.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, expected);
}

}  // namespace
}  // namespace kw
