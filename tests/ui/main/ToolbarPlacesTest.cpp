// The tool bars' places across runs, headless and standalone: the first run arranges them in two
// rows; the shutdown stores where they stand and a later run on the same screen puts them
// back, with the shortcut panels' buttons as they were left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/QuickRegIniFile.h"
#include "gui/base/QuickControlBar.h"
#include "gui/base/QuickToolBar.h"
#include "gui/vcl/Application.h"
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
            TRect(0, 0, MainForm->WorkPanel->ClientWidth(), MainForm->WorkPanel->ClientHeight()));
}

}  // namespace
}  // namespace kw
