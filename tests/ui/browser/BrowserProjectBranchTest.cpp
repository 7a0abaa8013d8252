// The browser's "Current project" branch in the real main window under the headless backend:
// which pattern rows the options give, one pattern's row rebuilt in place when its name
// changes, the initial values' row, the undo history, the remote links, the View menu's branch
// items, the pattern rows following the current pattern, and the effects in use with their
// parameters, those a MIDI mapping adds darker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/GUIUpdate.h"
#include "core/LFFIFO.h"
#include "engine/ChanList.h"
#include "engine/DSPPlugin.h"
#include "engine/FXTrack.h"
#include "engine/PluginRack.h"
#include "engine/PublicChannel.h"
#include "gui/controls/QuickTree.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "midi/RemoteControlServices.h"
#include "platform/WinHeadless.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/Undo.h"
#include "ui/browser/BrowserFixture.h"

namespace kw {
namespace {

class BrowserProjectBranch : public test::TBrowserFixture {
 protected:
  void SetUp() override {
    TBrowserFixture::SetUp();
    if (ChanList().Count() == 0) AddChannel(-1, 0);
  }
  void TearDown() override {
    ControllerLinks.clear();
    TBrowserFixture::TearDown();
  }
  static void Pump() {
    Application->ProcessMessages();
    MainForm->ProcessMessageQueue();
    Application->ProcessMessages();
  }
  // Notes of channel 0 and, with automation, one swing event.
  static void Fill(int32_t p, bool notes, bool automation) {
    if (notes) PatternNoteChannel(p, false)->AddNoteFields(0, 0x4000, 48, 60, 0x00400078, 0);
    if (automation) PatternCtrlChannel(p, false)->AddValue(0, kMainSwingID, 100);
    UpdatePatternLength(p);
  }
  TVirtualNode* Root() { return Browser->Model().ProjectRoot(); }
  TSBNodeInfo* Info(TVirtualNode* node) { return Browser->Model().Info(node); }
  // Opens the branch through the View menu's item of that caption.
  void ViewItem(const char* caption) {
    TMenuItem* item = MainForm->ViewMenu->Find(caption);
    ASSERT_NE(item, nullptr) << caption;
    item->Click();
    Pump();
  }
  std::vector<int32_t> PatternRows() {
    std::vector<int32_t> ids;
    if (TVirtualNode* patterns = Browser->PatternsNode())
      for (auto& c : patterns->Children) ids.push_back(Info(c.get())->ID);
    return ids;
  }
  void FolderItem(TVirtualNode* node, TMenuItem* item) {
    Browser->SBTree->SetFocusedNode(node);
    Browser->MenuNode = node;
    Browser->FolderMenuPopup(nullptr);
    ASSERT_TRUE(item->Visible());
    item->Click();
    Pump();
  }
};

TEST_F(BrowserProjectBranch, TheOptionsDecideWhichPatternsHaveRows) {
  ShowBrowserWith({"a.wav"});
  Fill(3, true, false);
  Fill(5, true, true);
  Fill(8, false, true);
  ViewItem("P&atterns");
  ASSERT_NE(Browser->PatternsNode(), nullptr);
  EXPECT_EQ(Info(Browser->SBTree->FocusedNode())->Kind, kSBKindPatterns) << "no row of the current pattern 1";
  struct TCase {
    bool Empty, AutomationOnly;
    size_t Rows;
    std::vector<int32_t> First;
    size_t ChildrenOf5;  // piano roll and automation rows of pattern 5
  };
  for (const TCase& c : {TCase{false, false, 3, {3, 5, 8}, 2}, TCase{false, true, 2, {5, 8}, 1},
                         TCase{true, false, 999, {1, 2, 3}, 2}, TCase{false, false, 3, {3, 5, 8}, 2}}) {
    SCOPED_TRACE(std::string(c.Empty ? "empty " : "") + (c.AutomationOnly ? "automation only" : ""));
    if (Browser->ShowEmptyPatterns != c.Empty) FolderItem(Browser->PatternsNode(), Browser->PBShowEmptyMenu);
    if (Browser->ShowAutomationOnly != c.AutomationOnly)
      FolderItem(Browser->PatternsNode(), Browser->PBAutomationOnlyMenu);
    const std::vector<int32_t> rows = PatternRows();
    ASSERT_EQ(rows.size(), c.Rows);
    EXPECT_EQ(std::vector<int32_t>(rows.begin(), rows.begin() + c.First.size()), c.First);
    for (auto& row : Browser->PatternsNode()->Children)
      if (Info(row.get())->ID == 5) {
        EXPECT_EQ(row->ChildCount(), c.ChildrenOf5);
        EXPECT_EQ(Info(row->Children.back().get())->Name, GetEventName(kMainSwingID));
        EXPECT_EQ(Info(row.get())->Tip, "^^1 event^Pattern 5");
        if (!c.AutomationOnly) {
          EXPECT_EQ(Info(row->Children.front().get())->Kind, kSBKindPianoRoll);
          EXPECT_EQ(Info(row->Children.front().get())->Tip,
                    "^^1 note^" + ChanList().GetChannel(0)->GetName(0) + " - Piano roll");
        }
      }
  }
  EXPECT_EQ(Info(Root())->Path, "/-101/0/Current project");
}

TEST_F(BrowserProjectBranch, ARenamedPatternRebuildsOnlyItsRowInOrder) {
  ShowBrowserWith({"a.wav"});
  for (int32_t p : {3, 7, 9}) Fill(p, true, false);
  ViewItem("P&atterns");
  ASSERT_EQ(PatternRows(), (std::vector<int32_t>{3, 7, 9}));
  TVirtualNode* row3 = Browser->PatternsNode()->Children[0].get();
  TVirtualNode* row9 = Browser->PatternsNode()->Children[2].get();

  SetPatternName(7, "Lead");
  Pump();
  ASSERT_EQ(PatternRows(), (std::vector<int32_t>{3, 7, 9}));
  EXPECT_EQ(Info(Browser->PatternsNode()->Children[1].get())->Name, "Lead");
  EXPECT_EQ(Browser->PatternsNode()->Children[0].get(), row3) << "row 3 stays as it was";
  EXPECT_EQ(Browser->PatternsNode()->Children[2].get(), row9) << "row 9 stays as it was";

  // A pattern that gains content gets its row at its place.
  Fill(5, true, false);
  Pump();
  EXPECT_EQ(PatternRows(), (std::vector<int32_t>{3, 5, 7, 9}));
  EXPECT_EQ(Browser->PatternsNode()->Children[0].get(), row3);
}

// Every pattern's lengths again (the bar changed, a song walk): the branch is rebuilt once and
// shows what each pattern holds now, without a queued record per pattern.
TEST_F(BrowserProjectBranch, AllPatternLengthsAgainRebuildTheBranchOnce) {
  ShowBrowserWith({"a.wav"});
  Fill(3, true, false);
  ViewItem("P&atterns");
  ASSERT_EQ(PatternRows(), (std::vector<int32_t>{3}));
  PatternNoteChannel(6, false)->AddNoteFields(0, 0x4000, 48, 60, 0x00400078, 0);  // told by nothing yet
  UpdateAllPatternLengths();
  EXPECT_TRUE(GUIUpdatePending(TRefresh::ProjectBranch));
  EXPECT_TRUE(PostMainThreadMsgUnique(MainThreadMsg::PatternNode, 6)) << "no record of the pattern waits";
  Pump();
  EXPECT_EQ(PatternRows(), (std::vector<int32_t>{3, 6}));
  EXPECT_GT(PatternTable[6].Length, 0);
}

TEST_F(BrowserProjectBranch, TheInitialValuesRowGoesWithItsLastEvent) {
  ShowBrowserWith({"a.wav"});
  InitialEventValues->AddValue(0, kMainSwingID, 64);
  Fill(2, true, false);
  ViewItem("P&atterns");
  ASSERT_EQ(PatternRows(), (std::vector<int32_t>{0, 2}));
  TVirtualNode* initial = Browser->PatternsNode()->Children[0].get();
  EXPECT_EQ(Info(initial)->Name, "Initialized controls");
  EXPECT_EQ(Info(initial)->Tip, "^^1 event^To be reset when the song starts");
  ASSERT_EQ(initial->ChildCount(), 1u);
  EXPECT_EQ(Info(initial->Children[0].get())->Kind, kSBKindAutomation);

  InitialEventValues->DeleteAt(0, InitialEventValues->Count);
  Browser->RefreshPatternNode(0);
  EXPECT_EQ(PatternRows(), (std::vector<int32_t>{2}));
}

TEST_F(BrowserProjectBranch, TheViewMenuOpensEachBranch) {
  ShowBrowserWith({"a.wav"});
  Fill(2, true, false);
  SaveUndo("note edit", 1);
  auto link = NewRemoteControl(lfController);
  link->EventID = kMainVolumeID;
  ControllerLinks.push_back(std::move(link));
  struct TCase {
    const char* Caption;
    int32_t Kind;
  };
  for (const TCase& c : {TCase{"&Undo history", kSBKindHistory}, TCase{"&Remote control", kSBKindRemoteControl},
                         TCase{"&Generators in use", kSBKindGenerators}, TCase{"P&atterns", kSBKindPatterns}}) {
    SCOPED_TRACE(c.Caption);
    // Each starts from a closed branch.
    Browser->SBTree->SetExpanded(Root(), false);
    RequestGUIUpdate(TRefresh::ProjectBranch);
    Pump();
    EXPECT_EQ(Root()->ChildCount(), 0u) << "a closed branch keeps no rows";
    ViewItem(c.Caption);
    TVirtualNode* focused = Browser->SBTree->FocusedNode();
    ASSERT_NE(Info(focused), nullptr);
    EXPECT_EQ(Info(focused)->Kind, c.Kind);
    EXPECT_TRUE(focused->Expanded);
    EXPECT_TRUE(Root()->Expanded);
  }
  // The rows of what the branches hold.
  TVirtualNode* history = Browser->HistoryNode();
  ASSERT_GE(history->ChildCount(), 1u);
  EXPECT_EQ(Info(history->Children.back().get())->Name, "Note edit");
  bool linked = false;
  for (auto& c : Root()->Children)
    if (Info(c.get())->Kind == kSBKindRemoteControl) {
      ASSERT_EQ(c->ChildCount(), 1u);
      EXPECT_EQ(Info(c->Children[0].get())->Name, GetEventName(kMainVolumeID));
      EXPECT_EQ(Info(c->Children[0].get())->Tip, "MIDI controller");
      linked = true;
    }
  EXPECT_TRUE(linked);
  // A new undo step shows in the open branch.
  SaveUndo("pattern rename", 1);
  Pump();
  EXPECT_EQ(Info(Browser->HistoryNode()->Children.back().get())->Name, "Pattern rename");
}

// Edit's "Undo" toggles the newest step without the browser; stepped further back with "Undo
// backwards", the next "Undo" opens the project branch with its history in the browser.
TEST_F(BrowserProjectBranch, EditsUndoShowsTheHistoryOnceTheWalkGoesFurtherBack) {
  ShowBrowserWith({"a.wav"});
  // A browser on its "Auto" pane follows the focus, and every undo shows the history there.
  if (Browser->FollowsFocus()) Browser->SelectPane(0);
  ASSERT_FALSE(BrowserFollowingFocus());
  for (const char* name : {"note edit", "note move", "note delete"}) {
    Fill(2, true, false);
    SaveUndo(name, 2);
  }
  Browser->SBTree->SetExpanded(Root(), false);
  RequestGUIUpdate(TRefresh::ProjectBranch);
  Pump();
  auto menuClick = [](TMenuItem* item) {
    MainForm->MainMenuPopup(nullptr);  // opening the menu names the steps
    ASSERT_TRUE(item->Visible() && item->Enabled()) << item->Caption();
    item->Click();
    Pump();
  };
  struct TStep {
    const char* Name;
    TMenuItem* Item;
    int32_t Level;  // afterwards
    bool Shown;     // the branch open with its history row
  } steps[] = {{"Undo", MainForm->UndoMenu, 1, false},
               {"Undo backwards", MainForm->UndoBackMenu, 2, false},
               {"Undo again", MainForm->UndoMenu, 1, true}};
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    menuClick(step.Item);
    EXPECT_EQ(UndoLevel(), step.Level);
    EXPECT_EQ(Root()->Expanded, step.Shown);
    EXPECT_EQ(Browser->HistoryNode() != nullptr, step.Shown);
  }
}

TEST_F(BrowserProjectBranch, PatternRowsSelectAndFollowTheCurrentPattern) {
  ShowBrowserWith({"a.wav"});
  for (int32_t p : {1, 4, 6}) Fill(p, true, false);
  ModelHooks().SelectPattern(1);
  Pump();
  ViewItem("P&atterns");
  TVirtualNode* row1 = Browser->PatternsNode()->Children[0].get();
  TVirtualNode* row4 = Browser->PatternsNode()->Children[1].get();
  EXPECT_EQ(Browser->SBTree->FocusedNode(), row1) << "the current pattern's row is shown";
  EXPECT_EQ(Browser->SelectNodePattern(row1), 2147483647) << "the current pattern";
  EXPECT_EQ(Browser->SelectNodePattern(row4), 4);
  EXPECT_EQ(CurrentPattern, 4);
  // Another pattern chosen elsewhere: the open rows follow.
  ModelHooks().SelectPattern(6);
  Pump();
  EXPECT_EQ(Info(Browser->SBTree->FocusedNode())->ID, 6);
  // A closed patterns row does not open to follow.
  Browser->SBTree->SetExpanded(Browser->PatternsNode(), false);
  ModelHooks().SelectPattern(4);
  Pump();
  EXPECT_FALSE(Browser->PatternsNode()->Expanded);
}

// The Patterns menu's "Open in project browser" opens the branch, and a table command (a
// clone here) keeps the open pattern rows in step with the table.
TEST_F(BrowserProjectBranch, ThePatternsMenuOpensTheBranchAndItsCommandsKeepTheRowsInStep) {
  ShowBrowserWith({"a.wav"});
  for (int32_t p : {1, 4}) Fill(p, true, false);
  ModelHooks().SelectPattern(4);
  Pump();
  Browser->SBTree->SetExpanded(Root(), false);
  RequestGUIUpdate(TRefresh::ProjectBranch);
  Pump();
  ASSERT_TRUE(MainForm->PSPatPBMenu->Enabled());
  MainForm->PSPatPBMenu->Click();
  Pump();
  EXPECT_TRUE(Root()->Expanded) << "the branch opens";
  ViewItem("P&atterns");
  EXPECT_EQ(PatternRows(), (std::vector<int32_t>{1, 4}));
  MainForm->PSPatCloneMenu->Click();
  Pump();
  ASSERT_EQ(CurrentPattern, 5);
  EXPECT_EQ(PatternRows(), (std::vector<int32_t>{1, 4, 5})) << "the clone's row is there";
}

TEST_F(BrowserProjectBranch, AHeldBranchWaitsAndADeletedChannelLeavesItsRow) {
  ShowBrowserWith({"a.wav"});
  while (ChanList().Count() < 3) AddChannel(-1, 0);
  ViewItem("&Generators in use");
  TVirtualNode* generators = Browser->SBTree->FocusedNode();
  ASSERT_EQ(Info(generators)->Kind, kSBKindGenerators);
  const uint32_t rows = generators->ChildCount();
  EXPECT_EQ(rows, uint32_t(ChanList().Count()));
  EXPECT_EQ(Info(generators)->Tip, "^^" + std::to_string(rows) + " plugins^Generator plugins in use");

  // Held, a refresh leaves the rows as they are; letting go builds them again.
  Browser->SuspendProjectBranch(true);
  RequestGUIUpdate(TRefresh::ProjectBranch);
  Pump();
  EXPECT_EQ(Browser->SBTree->FocusedNode(), generators);
  EXPECT_FALSE(Browser->ProjectBranchExpanded(false)) << "a held branch answers closed";
  Browser->SuspendProjectBranch(false);
  EXPECT_TRUE(Browser->ProjectBranchExpanded(false));

  // The channel deleted holds the branch while the list changes, then rebuilds it.
  DeleteChannel(ChanList().Count() - 1);
  Pump();
  EXPECT_FALSE(Browser->ProjectBranchSuspended());
  TVirtualNode* group = nullptr;
  for (auto& c : Root()->Children)
    if (Info(c.get())->Kind == kSBKindGenerators) group = c.get();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->ChildCount(), rows - 1);
}

// An effect with its own parameters and, past them, the parameters its MIDI mapping adds.
class TMappedEffect : public TNativePluginObject {
 public:
  int32_t ParamCount() const override { return 4100; }
  int32_t ProcessParam(int32_t, int32_t value, uint32_t) override { return value; }
  intptr_t Dispatch(int32_t, intptr_t, intptr_t) override { return 0; }
  std::string GetName(int32_t kind, int32_t index, int32_t) override {
    if (kind != pnParamName) return std::string();
    switch (index) {
      case 0: return "Gain";
      case 1: return "MIDI channel";
      case 4096: return "MIDI CC 1";
      case 4097: return "Width";
      case 4099: return "MIDI CC 7";
      default: return std::string();
    }
  }
};

TEST_F(BrowserProjectBranch, TheEffectsGroupComesWithItsFirstRowAndMappingParametersStandBack) {
  ShowBrowserWith({"a.wav"});
  auto hasEffects = [&] {
    for (auto& c : Root()->Children)
      if (Info(c.get())->Kind == kSBKindEffects) return true;
    return false;
  };
  ViewItem("P&atterns");
  EXPECT_FALSE(hasEffects()) << "no effect in a slot: no group";

  TPluginRack& slot = FXTracks[2].Slots[0];
  // The slot is emptied again whatever the test finds, so no later test meets the effect.
  struct TEmptied {
    TPluginRack& Slot;
    ~TEmptied() {
      Slot.Plugin.reset();
      Slot.PluginKind = pkNone;
      Slot.NumParams = 0;
      Slot.UserName.clear();
    }
  } emptied{slot};
  slot.Plugin = std::make_unique<TMappedEffect>();
  slot.PluginKind = pkNative;
  slot.NumParams = slot.Plugin->ParamCount();
  slot.UserName = "Mapper";
  RequestGUIUpdate(TRefresh::ProjectBranch);
  Pump();
  ViewItem("&Effects in use");
  TVirtualNode* effects = Browser->SBTree->FocusedNode();
  ASSERT_EQ(Info(effects)->Kind, kSBKindEffects);
  ASSERT_EQ(effects->ChildCount(), 1u);
  TVirtualNode* plugin = effects->Children[0].get();
  EXPECT_EQ(Info(plugin)->Name.rfind("Mapper", 0), 0u) << Info(plugin)->Name;
  Browser->SBTree->SetExpanded(plugin, true);
  Pump();

  struct TRow {
    std::string Name;
    bool Darker;
  };
  std::vector<TRow> rows;
  uint32_t own = 0;
  for (auto& c : plugin->Children) {
    if (Info(c.get())->Name == "Gain") own = Info(c.get())->Color;
    rows.push_back({Info(c.get())->Name, false});
  }
  ASSERT_EQ(rows.size(), 5u);
  for (size_t i = 0; i < rows.size(); ++i) {
    const uint32_t colour = Info(plugin->Children[i].get())->Color;
    bool darker = colour != own;
    for (int32_t shift : {0, 8, 16}) darker = darker && ((colour >> shift) & 0xFF) < ((own >> shift) & 0xFF);
    rows[i].Darker = darker;
  }
  const std::vector<std::pair<std::string, bool>> want = {
      {"Gain", false}, {"MIDI channel", false}, {"MIDI CC 1", true}, {"Width", false}, {"MIDI CC 7", true}};
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(rows[i].Name, want[i].first);
    EXPECT_EQ(rows[i].Darker, want[i].second) << want[i].first;
  }

  slot.Plugin.reset();
  slot.PluginKind = pkNone;
  RequestGUIUpdate(TRefresh::ProjectBranch);
  Pump();
  EXPECT_FALSE(hasEffects()) << "the last effect gone, the group goes";
}

}  // namespace
}  // namespace kw
