// The main menu's shortcuts typed in an editor window, headless: Ctrl+F12 in the piano roll
// ("Close all unfocused windows") closes the other editors and keeps the piano roll, and
// Ctrl+B there is the editor's own duplicate.
#include <gtest/gtest.h>

#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"
#include "platform/WinMessages.h"
#include "song/NoteRecChannel.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/PianoRollFixture.h"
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
};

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

}  // namespace
}  // namespace kw
