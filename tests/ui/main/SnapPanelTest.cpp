// The main window's snap panel on the headless backend, used by the mouse: choosing "(none)"
// in the main snap selector dims its label and a click on the label brings the last snap
// back; the selector's right-click menu of stock note lengths sets both note templates of the
// open piano roll; the auto-scrolling, groups and typing keyboard buttons switch their options;
// the typing keyboard's menu lists the layout files and checks the base note.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "MainWindowFixture.h"
#include "core/HostGlobals.h"
#include "engine/ChanList.h"
#include "engine/SongTransport.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickToolBar.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "midi/TypingKeyboard.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "song/ModelHooks.h"
#include "song/SongClock.h"
#include "support/MenuScript.h"
#include "support/TempDir.h"
#include "ui/editors/EditorTimeView.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/NoteGrid.h"
#include "ui/main/MainSettings.h"
#include "ui/main/SnapPanel.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {
namespace {

// Drives the real main window with headless mouse and key input and reads the outcome from global
// options, menus and the note grid. SetUp installs the headless screen before the base fixture
// builds the window, then fixes the song's resolution and metre, on which the expected tick counts
// rest. The tests get the controls from SnapPanel() and work them through Click and Choose. The
// options are globals that outlive a test, so TearDown resets some of them and the layout test
// puts back the rest itself.
class SnapPanelTest : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    SetGUIThread();
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    MainWindowFixture::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so a missing window has
    // to stop this one before MainForm is dereferenced.
    if (!MainForm) return;
    MainForm->Show();
    MainForm->ArrangeToolBars(0);
    Application->ProcessMessages();
    // With 96 ticks a beat and 4/4 a bar is 4 * 96 = 384 ticks.
    ASSERT_TRUE(SetPPQ(96));
    ASSERT_TRUE(SetTimeSignature(4, 4));
  }
  void TearDown() override {
    headless::ClearScript();
    FollowPlayback = false;
    NoteGroupsEnabled = false;
    TypingKeyboardOn = false;
    MainSwitches.Snap = 0;
    MainWindowFixture::TearDown();
  }
  // Presses and releases at the control's centre. Messages are pumped after each input so that the
  // move, the press and the release are handled one by one, in that order.
  static void Click(TControl* c, int32_t button = 0) {
    const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    headless::MouseMove(p.X, p.Y);
    Application->ProcessMessages();
    headless::MouseButton(button, true);
    Application->ProcessMessages();
    headless::MouseButton(button, false);
    Application->ProcessMessages();
  }
  // Opens a control's menu with a click of the button and chooses the item of that caption.
  static void Choose(TQuickPopupMenu* menu, TControl* c, int32_t button, const std::string& caption) {
    // The choice is queued before the click, because the menu opens while Click is still pumping
    // messages. The inner block ends the watchdog as soon as the click returns.
    test::ScriptMenuItemClick(menu, caption);
    {
      test::TMenuWatchdog watchdog(MainForm->Handle());
      Click(c, button);
    }
    // Drops a choice that was not used up, so that it can't act on a menu opened later.
    headless::ClearScript();
  }
};

TEST_F(SnapPanelTest, NoneDimsTheLabelAndAClickOnTheLabelRestoresTheLastSnap) {
  TSnapPanel p = SnapPanel();
  ASSERT_NE(p.SnapSelect, nullptr);
  ASSERT_NE(p.SnapLabel, nullptr);
  EXPECT_EQ(p.SnapSelect->Items().Count(), 15);
  EXPECT_TRUE(p.SnapSelect->Visible());
  EXPECT_EQ(p.SnapSelect->Parent(), static_cast<TWinControl*>(MainForm->RecordToolBar)) << "on the snap panel";
  // A real snap is chosen first: it gives the label its lit colour and is the value that the label
  // must bring back later.
  Choose(TQuickCombo::SharedMenu(), p.SnapSelect, 0, "1/2 beat");
  EXPECT_EQ(MainSwitches.Snap, snapHalfBeat);
  const uint32_t lit = p.SnapLabel->QuickFont().Color();
  Choose(TQuickCombo::SharedMenu(), p.SnapSelect, 0, "(none)");
  EXPECT_EQ(MainSwitches.Snap, snapNone);
  // "(none)" is the fourth entry of the list, not the first, so an index of 0 would be wrong here.
  EXPECT_EQ(p.SnapSelect->GetItemIndex(), 3);
  EXPECT_NE(p.SnapLabel->QuickFont().Color(), lit) << "dimmed";
  Click(p.SnapLabel);
  EXPECT_EQ(MainSwitches.Snap, snapHalfBeat) << "the last snap again";
  EXPECT_EQ(p.SnapSelect->GetItemIndex(), snapHalfBeat);
  EXPECT_EQ(p.SnapLabel->QuickFont().Color(), lit);
  // The label toggles: with a snap active, the same click goes back to none. ToggleSnapNone then
  // does the same without the mouse.
  Click(p.SnapLabel);
  EXPECT_EQ(MainSwitches.Snap, snapNone);
  ToggleSnapNone();
  EXPECT_EQ(MainSwitches.Snap, snapHalfBeat);
}

TEST_F(SnapPanelTest, StockLengthsSetBothNoteTemplatesOfThePianoRoll) {
  TPublicChannel* c = AddChannel(-1, 0);
  // Leaves the new channel as the only selected one before F7 is sent.
  for (int32_t i = 0; i < ChanList().Count(); ++i)
    ChanList().GetChannel(i)->SetSelected(ChanList().GetChannel(i) == c);
  SetCurrentPattern(1);
  MainForm->SetFocus();
  Application->ProcessMessages();
  // The key press should open a piano roll, which is then read from LastPianoRollForm. The main
  // window takes the focus first so that the key reaches it.
  headless::Key(VK_F7, true);
  Application->ProcessMessages();
  headless::Key(VK_F7, false);
  Application->ProcessMessages();
  TEventEditForm* roll = LastPianoRollForm;
  ASSERT_NE(roll, nullptr);
  TSnapPanel p = SnapPanel();
  ASSERT_NE(p.StockMenu, nullptr);
  EXPECT_EQ(p.StockMenu->Items()->Items(0)->Caption(), "-Stock note lengths");
  // The count includes the heading at index 0.
  EXPECT_EQ(p.StockMenu->Items()->Count(), 12);
  // Lengths at 96 ticks a beat: a step is a quarter of a beat, 24 ticks, and a quarter of that is
  // 6; a third of a beat is 32; a bar is 384.
  struct {
    const char* Item;
    int32_t Ticks;
  } const table[] = {{"1/4 step", 6}, {"Step", 24}, {"1/3 beat", 32}, {"Bar", 384}};
  for (const auto& row : table) {
    // Button 1 on the selector opens the stock menu, whereas button 0 opens the selector's own
    // list.
    Choose(p.StockMenu, p.SnapSelect, 1, row.Item);
    TNoteGrid* g = roll->SyncNoteGrid();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Template.Length, row.Ticks) << row.Item;
    EXPECT_EQ(g->Pending.Length, row.Ticks) << row.Item;
  }
}

TEST_F(SnapPanelTest, ButtonsSwitchTheirOptionsAndTheTypingMenuListsLayouts) {
  TSnapPanel p = SnapPanel();
  // Each button is paired with the address of its option, so reading through the pointer after a
  // click gives the new value.
  struct {
    TQuickBtn* Button;
    bool* Option;
  } const table[] = {{p.AutoScrollBtn, &FollowPlayback}, {p.EnableGroupsBtn, &NoteGroupsEnabled},
                     {p.KbToMIDIBtn, &TypingKeyboardOn}};
  for (const auto& row : table) {
    ASSERT_NE(row.Button, nullptr);
    // Comparing with the value found beforehand frees the check from the option's initial state;
    // the second click then returns to it.
    const bool before = *row.Option;
    Click(row.Button);
    EXPECT_NE(*row.Option, before) << row.Button->Name();
    EXPECT_EQ(row.Button->Down(), *row.Option);
    Click(row.Button);
    EXPECT_EQ(*row.Option, before) << row.Button->Name();
  }
  // Two layout files in the program's folder (a temporary one here): the menu lists them
  // after "-Layout".
  test::TTempDir programDir;
  const std::string savedProgram = ProgramFolders.Program;
  // The trailing slash matters, since paths are made by plain concatenation, as in the next
  // statement.
  ProgramFolders.Program = programDir.Path() + "/";
  const std::string folder = ProgramFolders.Program + "System/Config/Typing to piano/";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "Azerty.scr") << "C5\n";
  std::ofstream(folder + "Piano.scr") << "C5\n";
  // Layout and octave are set before the popup handler runs, because the check marks are expected
  // to reflect them.
  TypingLayout = "Piano";
  TypingOctave = 1;
  // Calling the handler directly fills the menu without showing it, so no script is needed.
  p.KbToMIDIPopup->OnPopup(p.KbToMIDIPopup);
  TMenuItem* items = p.KbToMIDIPopup->Items();
  // Seven items are the base note heading, three notes, the layout heading and the two files; the
  // guard keeps the indexes up to 6 valid.
  ASSERT_GE(items->Count(), 7);
  EXPECT_EQ(items->Items(0)->Caption(), "-Base note");
  EXPECT_TRUE(items->Items(3)->Checked()) << "C5 is octave 1";
  EXPECT_EQ(items->Items(4)->Caption(), "-Layout");
  EXPECT_EQ(items->Items(5)->Caption(), "Azerty");
  EXPECT_EQ(items->Items(6)->Caption(), "Piano");
  EXPECT_TRUE(items->Items(6)->Checked());
  // Choosing a layout must update both the live name and the one in MainSwitches.
  items->Items(5)->Click();
  EXPECT_EQ(TypingLayout, "Azerty");
  EXPECT_EQ(MainSwitches.KbPianoName, "Azerty");
  // Item 1 stands for octave -1, just as item 3 was checked for octave 1.
  items->Items(1)->Click();
  EXPECT_EQ(TypingOctave, -1);
  // TearDown doesn't touch these globals, so they are put back here.
  TypingLayout = "Piano";
  TypingOctave = 0;
  MainSwitches.KbRoot = 0;
  MainSwitches.KbPianoName = "Piano";
  ProgramFolders.Program = savedProgram;
}

}  // namespace
}  // namespace kw
