// The tool bars' places across runs, headless and standalone: the first run arranges them in two
// rows; the shutdown stores where they stand and a later run on the same screen puts them
// back, with the shortcut panels' buttons as they were left.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/QuickRegIniFile.h"
#include "gui/base/QuickControlBar.h"
#include "gui/base/QuickToolBar.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "platform/WinHeadless.h"
#include "support/TempDir.h"
#include "ui/main/MainSettings.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/ShortcutPanels.h"
#include "ui/main/ToolbarPlacer.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {
namespace {

class ToolbarPlaces : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGUIThread();
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
  }
  void TearDown() override {
    test::EndMainWindow();
    FreeSettingsStore();
    Hosted = false;
  }
  // One standalone run up to its shown main window.
  static void Start() {
    CreateSettingsStore();
    test::StartMainWindowAs(false);
    ASSERT_NE(MainForm, nullptr);
    Application->ProcessMessages();
  }
  struct TPlace {
    TRect Bounds;
    bool Visible = false;
    std::string Dock;
    bool operator==(const TPlace&) const = default;
  };
  static std::vector<TPlace> Places() {
    std::vector<TPlace> out;
    for (TQuickToolBar* bar : MainForm->ToolBars)
      out.push_back({bar->BoundsRect(), bar->Visible(), bar->Parent() ? bar->Parent()->Name() : std::string()});
    return out;
  }
  static std::vector<std::string> Shown(TQuickToolBar* panel) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < panel->ControlCount(); ++i)
      if (panel->Controls(i)->Visible()) out.push_back(panel->Controls(i)->Name());
    return out;
  }
  // Every shown bar within the top dock's first two rows.
  static void ExpectTwoRows(const char* run) {
    TTarlomixMainForm& f = *MainForm;
    const int32_t row = f.TopDockSite->RowSize;
    EXPECT_EQ(f.TopDockSite->Height(), 2 * row) << run;
    for (int32_t tag = 0; tag < 11; ++tag)
      if (f.ToolBars[tag]->Visible()) EXPECT_LE(f.ToolBars[tag]->BoundsRect().Bottom, 2 * row) << run << " " << tag;
  }
  test::TScopedSettingsFile Settings;
};

TEST_F(ToolbarPlaces, ALaterRunPutsTheBarsAndPanelButtonsWhereTheLastRunLeftThem) {
  Start();
  EXPECT_EQ(RunCounter, 0);
  ExpectTwoRows("first run");
  // The user moves the audio editor button onto the first panel and hides the help button.
  TTarlomixMainForm& f = *MainForm;
  auto* editAudio = dynamic_cast<TControl*>(f.FindComponent("EditAudioBtn"));
  auto* help = dynamic_cast<TControl*>(f.FindComponent("HelpBtn"));
  ASSERT_NE(editAudio, nullptr);
  ASSERT_NE(help, nullptr);
  editAudio->SetParent(f.ShortcutToolBar);
  editAudio->SetVisible(true);
  editAudio->BringToFront();
  help->SetVisible(false);
  LayoutShortcutPanels(f);
  Application->ProcessMessages();
  const std::vector<std::string> panel1 = Shown(f.ShortcutToolBar), panel2 = Shown(f.ShortcutToolBar2);
  EXPECT_EQ(panel1.back(), "EditAudioBtn");
  const std::vector<TPlace> first = Places();
  const std::string places = LayoutKey + "\\Toolbars\\" + std::to_string(f.TopDockSite->RowSize);
  test::EndMainWindow();
  CreateSettingsStore();
  ASSERT_NE(SettingsStore, nullptr);
  EXPECT_EQ(SettingsStore->ReadInteger(places + "\\PatternToolBar", "Top", -1), first[3].Bounds.Top);
  EXPECT_EQ(SettingsStore->ReadString(places + "\\ShortcutToolBar3", "Parent", ""), "TopDockSite");
  EXPECT_FALSE(SettingsStore->ReadString(LayoutKey + "\\Toolbars\\ShortcutToolBar", "Items", "").empty());

  Start();
  EXPECT_EQ(RunCounter, 1);
  ExpectTwoRows("second run");
  EXPECT_EQ(Shown(MainForm->ShortcutToolBar), panel1);
  EXPECT_EQ(Shown(MainForm->ShortcutToolBar2), panel2);
  const std::vector<TPlace> second = Places();
  for (size_t tag = 0; tag < first.size(); ++tag) {
    EXPECT_EQ(second[tag].Bounds, first[tag].Bounds) << tag;
    EXPECT_EQ(second[tag].Visible, first[tag].Visible) << tag;
    EXPECT_EQ(second[tag].Dock, first[tag].Dock) << tag;
  }
  // A realign keeps the shown bars it does not place where they stand (the hidden ones get a
  // free place for when they are shown).
  MainForm->ArrangeToolBars(-1);
  Application->ProcessMessages();
  ExpectTwoRows("realigned");
  const std::vector<TPlace> realigned = Places();
  for (size_t tag = 0; tag < realigned.size(); ++tag) {
    if (!second[tag].Visible) continue;
    const TRect &r = realigned[tag].Bounds, &q = second[tag].Bounds;
    EXPECT_TRUE(realigned[tag] == second[tag]) << tag << ": " << r.Left << "," << r.Top << "," << r.Right << ","
                                               << r.Bottom << " against " << q.Left << "," << q.Top << "," << q.Right
                                               << "," << q.Bottom;
  }
}

// Places the default never gives and the docks keep: the CPU bar moved to the bottom dock, the
// time bar hidden and the pattern bar made wider. A later run brings each of them back.
TEST_F(ToolbarPlaces, ABarInTheBottomDockAHiddenBarAndAWiderBarComeBack) {
  Start();
  TTarlomixMainForm& f = *MainForm;
  TQuickToolBar *moved = f.ToolBars[tbCPU], *hidden = f.ToolBars[tbTime], *wider = f.ToolBars[tbPattern];
  for (TQuickToolBar* bar : {moved, hidden, wider}) {
    ASSERT_TRUE(bar->Visible()) << bar->Name() << " shows in the default";
    ASSERT_EQ(bar->Parent(), f.TopDockSite) << bar->Name();
  }
  moved->SetParent(f.BottomDockSite);
  moved->SetBounds(0, 0, moved->Width(), moved->Height());
  hidden->SetVisible(false);
  const int32_t width = wider->Width() + 40;
  wider->SetWidth(width);
  for (TQuickControlBar* site : {f.TopDockSite, f.BottomDockSite}) {
    RebuildBands(site);
    site->Realign();
  }
  Application->ProcessMessages();
  // What the docks made of the moves is what the run leaves.
  ASSERT_EQ(moved->Parent(), f.BottomDockSite);
  ASSERT_TRUE(moved->Visible());
  ASSERT_FALSE(hidden->Visible());
  ASSERT_EQ(wider->Width(), width);
  const std::vector<TPlace> first = Places();
  test::EndMainWindow();

  Start();
  EXPECT_EQ(RunCounter, 1);
  TTarlomixMainForm& g = *MainForm;
  EXPECT_EQ(g.ToolBars[tbCPU]->Parent(), g.BottomDockSite) << "in the bottom dock";
  EXPECT_TRUE(g.ToolBars[tbCPU]->Visible());
  EXPECT_FALSE(g.ToolBars[tbTime]->Visible()) << "still hidden";
  EXPECT_EQ(g.ToolBars[tbPattern]->Width(), width) << "as wide as it was left";
  const std::vector<TPlace> second = Places();
  for (size_t tag = 0; tag < first.size(); ++tag) {
    if (!first[tag].Visible) continue;
    EXPECT_EQ(second[tag].Bounds, first[tag].Bounds) << tag;
    EXPECT_EQ(second[tag].Dock, first[tag].Dock) << tag;
  }
}

TEST_F(ToolbarPlaces, ARunOnAScreenSizeNeverSeenArrangesTheDefault) {
  Start();
  test::EndMainWindow();
  headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
  Start();
  EXPECT_EQ(RunCounter, 1);
  EXPECT_NE(LayoutKey.find("1920x1080"), std::string::npos) << LayoutKey;
  ExpectTwoRows("new screen");
  const std::vector<TPlace> shown = Places();
  MainForm->ArrangeToolBars(0);
  Application->ProcessMessages();
  EXPECT_TRUE(Places() == shown) << "the bars stand where the default puts them";
}

// View's "Arrange windows" presets place the tool bars while both docks hold still, then the
// docks lay the bars out from those places: the rows come out as the preset orders them, the same
// whichever preset came before. The first run's arrangement, without that option, lets the docks
// lay out as it goes.
TEST_F(ToolbarPlaces, TheArrangePresetsHoldTheDocksWhileTheyPlaceTheBarsAndLayThemOutFromThere) {
  Start();
  TTarlomixMainForm& f = *MainForm;
  // The third shortcut panel shows only in the tablet presets: its showing or hiding happens as
  // the bars are placed.
  struct TSeen {
    int32_t Calls = 0;
    bool Held = false;
  } seen;
  TQuickToolBar* third = f.ToolBars[tbShortcut3];
  third->OnVisibleChanged = TNotifyEvent{[](void* d, TObject*) {
                                           // The first call is the placing's; the docks' layout
                                           // afterwards hides and shows their bars once more.
                                           auto* s = static_cast<TSeen*>(d);
                                           if (s->Calls++ > 0) return;
                                           s->Held = MainForm->TopDockSite->AlignDisabled() &&
                                                     MainForm->BottomDockSite->AlignDisabled();
                                         },
                                         &seen};
  struct TBack {
    TQuickToolBar* Bar;
    ~TBack() { Bar->OnVisibleChanged = TNotifyEvent(); }
  } back{third};
  // The bars of a dock's row at that height, left to right.
  const auto row = [](TQuickControlBar* site, int32_t top) {
    std::vector<int32_t> tags;
    for (int32_t tag = 0; tag < kToolbarCount; ++tag) {
      TQuickToolBar* bar = MainForm->ToolBars[tag];
      if (bar->Parent() == site && bar->Visible() && bar->Top() == top) tags.push_back(tag);
    }
    std::sort(tags.begin(), tags.end(),
              [](int32_t a, int32_t b) { return MainForm->ToolBars[a]->Left() < MainForm->ToolBars[b]->Left(); });
    return tags;
  };
  const int32_t second = f.ControlToolBar->Height();
  struct TCase {
    const char* Caption;
    std::vector<int32_t> TopSecondRow, Bottom;
  } const cases[] = {
      {"Desktop (default)",
       {tbTime, tbMonitor, tbCPU, tbShortcut2, tbPattern, tbShortcut1, tbOnline},
       {}},
      {"Tablet (default)", {tbShortcut1, tbPattern}, {tbShortcut3, tbShortcut2, tbMonitor, tbTime, tbCPU, tbOnline}},
      {"Desktop (alternate)",
       {tbShortcut2, tbMonitor, tbPattern, tbTime, tbCPU, tbShortcut1, tbOnline},
       {}},
      {"Tablet (alternate)", {tbShortcut1, tbPattern}, {tbShortcut3, tbShortcut2, tbMonitor, tbTime, tbCPU}},
  };
  std::vector<std::vector<TPlace>> first;
  for (int32_t pass = 0; pass < 2; ++pass) {
    // The second pass takes the presets in the other order: each follows another one.
    for (int32_t i = 0; i < 4; ++i) {
      const TCase& c = cases[pass == 0 ? i : 3 - i];
      SCOPED_TRACE(std::string(c.Caption) + (pass ? ", again" : ""));
      f.MainMenuPopup(nullptr);
      TMenuItem* item = f.ArrangeMenu->Find(c.Caption);
      ASSERT_NE(item, nullptr);
      seen = {};
      const bool shown = third->Visible();
      item->Click();
      Application->ProcessMessages();
      if (shown != third->Visible()) {
        EXPECT_GT(seen.Calls, 0);
        EXPECT_TRUE(seen.Held) << "both docks held still while the bars were placed";
      }
      EXPECT_FALSE(f.TopDockSite->AlignDisabled());
      EXPECT_FALSE(f.BottomDockSite->AlignDisabled());
      EXPECT_EQ(row(f.TopDockSite, 0), (std::vector<int32_t>{tbControl, tbTransport, tbRecord}));
      EXPECT_EQ(row(f.TopDockSite, second), c.TopSecondRow);
      EXPECT_EQ(row(f.BottomDockSite, 0), c.Bottom);
      if (c.Bottom.empty()) {
        EXPECT_EQ(f.OnlineToolBar->Left() + f.OnlineToolBar->Width(), f.TopDockSite->ClientWidth())
            << "the online bar stretched to the dock's edge";
      }
      if (pass == 0) first.push_back(Places());
      else EXPECT_TRUE(Places() == first[size_t(3 - i)]) << "as the preset placed them before";
    }
  }
  // The first run's arrangement, without the option (the third panel shown again).
  seen = {};
  ASSERT_FALSE(third->Visible());
  ArrangeWindows(2, 0);
  Application->ProcessMessages();
  ASSERT_GT(seen.Calls, 0);
  EXPECT_FALSE(seen.Held);
}

TEST_F(ToolbarPlaces, ALaterRunLeavesTheEditorWindowsTheirOwnSizes) {
  Start();
  test::EndMainWindow();
  Start();
  EXPECT_EQ(RunCounter, 1);
  ASSERT_NE(PlaylistForm, nullptr);
  ASSERT_NE(MainForm->WorkPanel, nullptr);
  ASSERT_FALSE(PlaylistForm->Maximized());
  // The default arrangement would stretch the playlist over the whole work area.
  EXPECT_NE(PlaylistForm->BoundsRect(),
            (TRect{0, 0, MainForm->WorkPanel->ClientWidth(), MainForm->WorkPanel->ClientHeight()}));
}

}  // namespace
}  // namespace kw
