// The main menu's shortcuts typed in an editor window, headless: Ctrl+F12 in the piano roll
// ("Close all unfocused windows") closes the other editors and keeps the piano roll, and
// Ctrl+B there is the editor's own duplicate while in the main window it switches blending; a
// right press on the paste button duplicates there too, and one on the piano roll button
// maximizes and restores the piano roll.
#include <gtest/gtest.h>

#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/vcl/Menus.h"
#include "song/ModelSwitches.h"
#include "song/NoteRecChannel.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/PianoRollFixture.h"
#include "ui/main/MainMenu.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {
namespace {

class EditorShortcuts : public test::NoteToolFixture {
 protected:
  static void CtrlKey(uint32_t vk) {
    headless::Key(VK_CONTROL, true);
    Pump();
    PressKey(vk);
    headless::Key(VK_CONTROL, false);
    Pump();
  }
  // A right press and release in the middle of a main-window button.
  static void RightPress(const char* name) {
    auto* c = dynamic_cast<TControl*>(MainForm->FindComponent(name));
    ASSERT_NE(c, nullptr) << name;
    ASSERT_TRUE(c->Visible()) << name;
    const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    headless::MouseMove(p.X, p.Y);
    Pump();
    headless::MouseButton(1, true);
    Pump();
    headless::MouseButton(1, false);
    Pump();
  }
};

TEST_F(EditorShortcuts, ARightPressOnPasteDuplicatesAndOnTheRollButtonMaximizesAndRestores) {
  MainForm->ArrangeToolBars(3);  // the alternate tablet arrangement shows the paste button
  Pump();
  Roll->Show();
  Roll->SetFocus();
  Pump();
  ASSERT_EQ(ActiveEditorForm, Roll);
  ASSERT_EQ(LastPianoRollForm, Roll);
  Notes->AddNoteFields(0, Id, 96, 60, 0, 0);
  RightPress("PasteBtn");
  EXPECT_EQ(Notes->Count, 2) << "the piano roll at work duplicated its notes";

  Roll->SetMaximized(false);
  Pump();
  RightPress("ViewPRBtn");
  EXPECT_TRUE(Roll->Visible());
  EXPECT_TRUE(Roll->Maximized());
  RightPress("ViewPRBtn");
  EXPECT_TRUE(Roll->Visible());
  EXPECT_FALSE(Roll->Maximized()) << "a second right press restores it";
  // Hidden, it opens as with a click.
  Roll->SetVisible(false);
  Pump();
  RightPress("ViewPRBtn");
  EXPECT_TRUE(LastPianoRollForm && LastPianoRollForm->Visible());
  // The mixer button's right press is a click.
  const TViewWindow* mixer = ViewWindow(vkMixer);
  ASSERT_NE(mixer, nullptr);
  const bool shown = mixer->Visible();
  RightPress("ViewFXBtn");
  EXPECT_NE(mixer->Visible(), shown);
}

TEST_F(EditorShortcuts, CtrlF12InThePianoRollClosesTheOtherEditorsAndCtrlBDuplicates) {
  // The playlist shows beside the piano roll.
  MainForm->SetFocus();
  Pump();
  if (!PlaylistForm || !PlaylistForm->Visible()) PressKey(VK_F5);
  ASSERT_NE(PlaylistForm, nullptr);
  ASSERT_TRUE(PlaylistForm->Visible());
  Roll->Show();
  Roll->SetFocus();
  Pump();
  ASSERT_EQ(ActiveEditorForm, Roll);

  // Ctrl+B duplicates the piano roll's notes after them.
  Notes->AddNoteFields(0, Id, 96, 60, 0, 0);
  ASSERT_EQ(Notes->Count, 1);
  CtrlKey('B');
  EXPECT_EQ(Notes->Count, 2) << "Ctrl+B in the piano roll duplicates";

  CtrlKey(VK_F1 + 11);  // F12
  EXPECT_TRUE(Roll->Visible()) << "the focused editor stays";
  EXPECT_FALSE(PlaylistForm->Visible()) << "the other editor closed";
  EXPECT_TRUE(MainForm->Visible());
}

TEST_F(EditorShortcuts, CtrlBSwitchesBlendingInTheMainWindowAndDuplicatesInThePianoRoll) {
  // The main window being worked in: the piano roll put away.
  Roll->SetVisible(false);
  MainForm->SetFocus();
  Pump();
  TWinControl* focus = FindControl(GetFocus());
  ASSERT_EQ(focus ? GetParentForm(focus) : nullptr, MainForm);
  const bool blend = BlendRecording;
  CtrlKey('B');
  EXPECT_NE(BlendRecording, blend) << "the Options page's \"Blend recorded notes\"";
  EXPECT_EQ(MainForm->BlendRecordBtn->Down(), BlendRecording) << "its button follows";

  Roll->Show();
  Roll->SetFocus();
  Pump();
  ASSERT_EQ(ActiveEditorForm, Roll);
  Notes->AddNoteFields(0, Id, 96, 60, 0, 0);
  CtrlKey('B');
  EXPECT_EQ(Notes->Count, 2) << "the piano roll being worked in wins the key";
  EXPECT_NE(BlendRecording, blend) << "blending stays as it was";

  // Ctrl+E is the main menu's only: typed in the piano roll it switches step editing.
  const bool stepEdit = StepEditing;
  CtrlKey('E');
  EXPECT_NE(StepEditing, stepEdit);
  CtrlKey('E');
  EXPECT_EQ(StepEditing, stepEdit);
}

TEST_F(EditorShortcuts, TheOptionsSwitchesWorkTheirButtonsAndAreCheckedByThem) {
  TMenuItem* options = MainForm->OptionsMenu;
  ASSERT_NE(options, nullptr);
  // Each switch clicked from the opened menu changes its button; the next opening checks it.
  const char* names[] = {"KbToMIDIMenu", "MetronomeMenu",   "PrecountMenu", "StartOnInputMenu", "LoopRecordMenu",
                         "BlendRecordMenu", "StepEditMenu", "AutoScrollMenu", "EnableGroupsMenu", "MultilinkMenu"};
  for (int32_t tag = 0; tag < TTarlomixMainForm::kSwitchCount; ++tag) {
    TMenuItem* item = nullptr;
    for (int32_t i = 0; i < options->Count(); ++i)
      if (options->Items(i)->Name() == names[tag]) item = options->Items(i);
    ASSERT_NE(item, nullptr) << names[tag];
    TQuickBtn* button = MainForm->SwitchButton(tag);
    ASSERT_NE(button, nullptr) << names[tag];
    MainForm->MainMenu->OnPopup(MainForm->MainMenu);
    const bool was = button->Down();
    EXPECT_EQ(item->Checked(), was) << names[tag];
    item->Click();
    Pump();
    EXPECT_NE(button->Down(), was) << names[tag];
    MainForm->MainMenu->OnPopup(MainForm->MainMenu);
    EXPECT_EQ(item->Checked(), !was) << names[tag];
    item->Click();  // back as it was
    Pump();
    EXPECT_EQ(button->Down(), was) << names[tag];
  }
}

}  // namespace
}  // namespace kw
