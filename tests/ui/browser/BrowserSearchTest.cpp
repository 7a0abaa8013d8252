// The browser's search in the main window under the headless backend: smart queries by words,
// OR groups, quoted phrases and masks, matching through parent folders; strict queries on the
// whole text; "Find next" (F3) wrapping to the first match, a search with no match wrapping once
// before it reports; a backward search in a folder starting again at its last row; and a folder
// link back to its own parent, which the walk does not enter; the current project's rows only
// when a word asks for the project; and each way in to a search, from the menu, button and keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "core/HostGlobals.h"
#include "engine/ChanList.h"
#include "engine/PublicChannel.h"
#include "gui/base/QuickBtn.h"
#include "gui/controls/QuickTree.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "platform/WinHeadless.h"
#include "platform/WinTypes.h"
#include "song/Patterns.h"
#include "ui/browser/BrowserFixture.h"
#include "ui/browser/BrowserSearch.h"
#include "ui/browser/SampleListForm.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {
namespace {

TEST(BrowserSearchTerms, WordsGroupsPhrasesAndMasks) {
  struct TCase {
    const char* Query;
    bool Smart;
    std::vector<std::string> Terms;  // text, or the mask, of each term
    std::vector<int32_t> Groups;
    bool SkipProject;
  };
  for (const TCase& c : {
           TCase{"drum OR kick loop", true, {"DRUM", "KICK", "LOOP"}, {0, 0, 1}, true},
           TCase{"PROJECT piano", true, {"PROJECT", "PIANO"}, {0, 1}, false},
           TCase{"\"deep bass\" and kick", true, {"DEEP BASS", "KICK"}, {0, 1}, true},
           TCase{"kick*.wav", true, {"*KICK*.WAV*"}, {0}, true},
           TCase{"deep bass", false, {"DEEP BASS"}, {0}, false},
           TCase{"OR", true, {}, {}, true},
           TCase{"\"open", true, {"OPEN"}, {0}, true},
       }) {
    SCOPED_TRACE(c.Query);
    const TSearchQuery q = BuildSearchQuery(c.Query, c.Smart);
    std::vector<std::string> terms;
    std::vector<int32_t> groups;
    for (const TSearchTerm& t : q.Terms) {
      terms.push_back(t.Mask.empty() ? t.Text : t.Mask);
      groups.push_back(t.Group);
    }
    EXPECT_EQ(terms, c.Terms);
    EXPECT_EQ(groups, c.Groups);
    EXPECT_EQ(q.SkipProject, c.SkipProject);
  }
  EXPECT_EQ(SearchReport(1, true), "^cBrowsed 1 item, found one");
  EXPECT_EQ(SearchReport(7, false), "^eBrowsed 7 items, found nothing");
}

class BrowserSearch : public test::TBrowserFixture {
 protected:
  void SetUp() override {
    TBrowserFixture::SetUp();
    ShowBrowserWith({"Test/Loops/Kick 2.wav", "Test/Loops/Drum Loop.wav", "Test/Drums/Drum 1.wav",
                     "Test/Drums/big kick01.wav", "Test/Bass/deep bass.wav", "Test/Bass/deep_bass.wav",
                     "Other/A/a.wav", "Other/B/b.wav"});
    // A link back to its own grandparent.
    std::filesystem::create_directory_symlink(Dir.File("Data/Patches/Other"), Dir.File("Data/Patches/Other/B/loop"));
  }
  // The focused row's name after a search ("" when none was found).
  std::string Run(const std::string& query, bool smart, TVirtualNode* folder = nullptr) {
    Browser->StartSearch(&query, folder, smart);
    return Focused();
  }
  std::string Next(int32_t direction = 1) { return Browser->Search(direction) ? Focused() : std::string(); }
  std::string Focused() {
    const TSBNodeInfo* info = Browser->Model().Info(Browser->SBTree->FocusedNode());
    return info ? info->Name : std::string();
  }
};

TEST_F(BrowserSearch, QueriesFindRowsInTreeOrderAndWrap) {
  ASSERT_NE(Browser, nullptr);
  // A word and its group: the parent's name counts.
  EXPECT_EQ(Run("drum OR kick loop", true), "Drum Loop.wav");
  EXPECT_EQ(Next(), "Kick 2.wav") << "Kick 2.wav through its parent Loops";
  EXPECT_EQ(Next(), "Drum Loop.wav") << "after the last match the search wraps to the first";
  EXPECT_NE(MainForm->HintText().find("found one"), std::string::npos);

  EXPECT_EQ(Run("kick*.wav", true), "big kick01.wav");
  EXPECT_EQ(Run("\"deep bass\"", true), "deep bass.wav");
  EXPECT_EQ(Next(), "deep bass.wav") << "the phrase is one word with its blank";
  EXPECT_EQ(Run("deep bass", true), "deep bass.wav");
  EXPECT_EQ(Next(), "deep_bass.wav") << "two words match apart";
  EXPECT_EQ(Run("deep bass", false), "deep bass.wav");
  EXPECT_EQ(Next(), "deep bass.wav") << "strict, the blank is needed";

  // F3 in the tree repeats the search.
  Run("drum OR kick loop", true);
  Browser->SBTree->SetFocus();
  headless::KeyPress(VK_F3);
  Application->ProcessMessages();
  EXPECT_EQ(Focused(), "Kick 2.wav");

  // OR alone is no query: nothing happens.
  MainForm->ShowHintText("before");
  const std::string before = Focused();
  EXPECT_EQ(Run("OR", true), before);
  EXPECT_EQ(MainForm->HintText(), "before");

  // No match: the walk wraps once and reports.
  Browser->SBTree->SetFocusedNode(Top("Test"));
  const std::string none = "zzz";
  Browser->StartSearch(&none, nullptr, true);
  EXPECT_EQ(MainForm->HintText().rfind("^eBrowsed ", 0), 0u) << MainForm->HintText();
  EXPECT_NE(MainForm->HintText().find("items, found nothing"), std::string::npos);

  // A search in a folder whose own name matches tests one row.
  EXPECT_EQ(Run("drums", true, Top("Test")->Children[1].get()), "Drums");
  EXPECT_EQ(MainForm->HintText(), "^cBrowsed 1 item, found one");
}

TEST_F(BrowserSearch, BackwardInAFolderStartsAgainAtItsLastRowAndLinkLoopsEnd) {
  ASSERT_NE(Browser, nullptr);
  TVirtualNode* other = Top("Other");
  ASSERT_NE(other, nullptr);
  // Nothing under the link loop matches: the walk ends.
  EXPECT_EQ(Run("zzz", true, other), "");
  EXPECT_NE(MainForm->HintText().find("found nothing"), std::string::npos);

  const std::string wav = "wav";
  Browser->StartSearch(&wav, other, true);
  EXPECT_EQ(Focused(), "a.wav");
  TVirtualNode* a = other->Children[0].get();
  Browser->SBTree->SetFocusedNode(a);
  EXPECT_EQ(Next(-1), "b.wav") << "backward from the folder's first row: its last row in tree order";

  // "Expand all" opens the folder's sub-tree but not the link back up.
  Browser->MenuNode = other;
  Browser->FolderExpandMenu->Click();
  TVirtualNode* b = Child(other, "B");
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->Expanded);
  TVirtualNode* loop = Child(b, "loop");
  ASSERT_NE(loop, nullptr);
  EXPECT_FALSE(loop->Expanded);
  EXPECT_EQ(loop->ChildCount(), 0u);
}

TEST_F(BrowserSearch, TheWordProjectSearchesTheCurrentProjectsRows) {
  ASSERT_NE(Browser, nullptr);
  if (ChanList().Count() == 0) AddChannel(-1, 0);
  ChanList().GetChannel(0)->SetName("Piano");
  PatternNoteChannel(1, false)->AddNoteFields(0, 0x4000, 48, 60, 0x00400078, 0);
  UpdatePatternLength(1);
  TMenuItem* patterns = MainForm->ViewMenu->Find("P&atterns");
  ASSERT_NE(patterns, nullptr);
  patterns->Click();
  Application->ProcessMessages();
  MainForm->ProcessMessageQueue();
  Application->ProcessMessages();
  EXPECT_EQ(Run("PROJECT piano", true), "Piano - Piano roll");
  Browser->SBTree->SetFocusedNode(Top("Test"));
  EXPECT_EQ(Run("piano", true), "Test") << "without the word the branch is skipped";
  EXPECT_NE(MainForm->HintText().find("found nothing"), std::string::npos);
}

// Each way in asks for the words in the name editor, typed and confirmed with Enter: the Tools
// menu's item, the caption's find button (its right press in the selected folder) and the
// tree's keys, Alt+F strict (words in another order find nothing) and Shift+F in the focused
// row's folder (Loops: a search from the top would find Drums' kick first).
TEST_F(BrowserSearch, EachWayInAsksForTheWordsAndFinds) {
  ASSERT_NE(Browser, nullptr);
  // The first file of a folder of Test, the folder open (rows are made again as the tree is re-read).
  auto firstFile = [&](const char* name) -> TVirtualNode* {
    TVirtualNode* test = Top("Test");
    if (!test) return nullptr;
    Browser->SBTree->SetExpanded(test, true);
    TVirtualNode* folder = Child(test, name);
    if (!folder) return nullptr;
    Browser->SBTree->SetExpanded(folder, true);
    return folder->Children.empty() ? nullptr : folder->Children[0].get();
  };
  auto pressKey = [](uint32_t modifier) {
    return [modifier] {
      headless::Key(modifier, true);
      headless::Key('F', true);
    };
  };
  auto center = [](TControl* c) { return c->ClientToScreen({c->Width() / 2, c->Height() / 2}); };
  struct TCase {
    const char* Name;
    std::function<void()> Start;
    uint32_t Held;  // the modifier let go before typing (0: none)
    const char* Words;
    const char* Found;  // "" none
    const char* Folder = "Drums";  // the focused row's folder
  };
  const TCase cases[] = {
      {"Tools menu", [] { MainForm->ToolsMenu->Find("&Browser smart find...")->Click(); }, 0, "kick*.wav",
       "big kick01.wav"},
      {"find button", [&] { headless::Click(center(Browser->SBFindBtn).X, center(Browser->SBFindBtn).Y); }, 0,
       "drum OR kick loop", "Drum Loop.wav"},
      {"find button, right press in the folder",
       [&] { headless::Click(center(Browser->SBFindBtn).X, center(Browser->SBFindBtn).Y, 1); }, 0, "loop", ""},
      {"Alt+F strict", pressKey(VK_MENU), VK_MENU, "deep bass", "deep bass.wav"},
      {"Alt+F strict, words in another order", pressKey(VK_MENU), VK_MENU, "bass deep", ""},
      {"Ctrl+F smart, words in another order", pressKey(VK_CONTROL), VK_CONTROL, "bass deep", "deep bass.wav"},
      {"Shift+F in the folder", pressKey(VK_SHIFT), VK_SHIFT, "kick", "Kick 2.wav", "Loops"},
      {"Ctrl+F from the top", pressKey(VK_CONTROL), VK_CONTROL, "kick", "big kick01.wav", "Loops"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Browser->SearchText.clear();
    // The folder's first file has the focus, so a search in the selected folder looks there.
    TVirtualNode* file = firstFile(c.Folder);
    ASSERT_NE(file, nullptr);
    Browser->SBTree->SetFocusedNode(file);
    Browser->SBTree->SetFocus();
    Application->ProcessMessages();
    const std::string before = Focused();
    headless::ClearScript();
    const uint32_t held = c.Held;
    const std::string words = c.Words;
    headless::Script([held, words] {
      if (held) {
        headless::Key('F', false);
        headless::Key(held, false);
      }
      headless::TypeText(words);
    });
    headless::Script([] { headless::KeyPress(VK_RETURN); });
    c.Start();
    Application->ProcessMessages();
    EXPECT_EQ(headless::ScriptLeft(), 0u) << "the words were asked for";
    headless::ClearScript();
    EXPECT_EQ(Browser->SearchText, c.Words);
    if (*c.Found) EXPECT_EQ(Focused(), c.Found);
    // Not the hint bar: the mouse left over the find button may show its own hint by now.
    else EXPECT_EQ(Focused(), before) << "nothing found, the focus stays";
  }
}

}  // namespace
}  // namespace kw
