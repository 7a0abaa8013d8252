// The main menu's shortcuts typed in an editor window, headless: Ctrl+F12 in the piano roll
// ("Close all unfocused windows") closes the other editors and keeps the piano roll, and
// Ctrl+B there is the editor's own duplicate while in the main window it switches blending; a
// right press on the paste button duplicates there too, and one on the piano roll button
// maximizes and restores the piano roll.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/HostGlobals.h"
#include "engine/ChanList.h"
#include "engine/PublicChannel.h"
#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/vcl/Menus.h"
#include "song/ModelSwitches.h"
#include "song/NoteRecChannel.h"
#include "song/ProjectFile.h"
#include "song/ProjectFileLayout.h"
#include "song/Undo.h"
#include "support/ScopeExit.h"
#include "support/TempDir.h"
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

namespace kw {
namespace {

// One press asks the main menu once, whichever of the main window's routes reaches it first:
// typed in the main window (its form's shortcut look-up, then its own keys) or in the piano
// roll (handed to the main window first, then left to the program). Each look-up asks every
// window kind whether it shows, which is what is counted here.
TEST_F(EditorShortcuts, AKeyPressIsLookedUpInTheMainMenuOnce) {
  const TViewWindow* registered = ViewWindow(vkTempoTapper);
  ASSERT_NE(registered, nullptr);
  const TViewWindow kept = *registered;
  int32_t asked = 0;
  RegisterViewWindow(vkTempoTapper, {kept.Toggle, [&] {
                                       ++asked;
                                       return kept.Visible && kept.Visible();
                                     }});
  test::TScopeExit restore([&] { RegisterViewWindow(vkTempoTapper, kept); });
  // Ctrl+Shift+Q: a key nobody takes, so every route goes on to the next.
  const auto press = [&] {
    headless::Key(VK_CONTROL, true);
    headless::Key(VK_SHIFT, true);
    Pump();
    asked = 0;
    PressKey('Q');
    const int32_t n = asked;
    headless::Key(VK_SHIFT, false);
    headless::Key(VK_CONTROL, false);
    Pump();
    return n;
  };
  Roll->SetVisible(false);
  MainForm->SetFocus();
  Pump();
  TWinControl* focus = FindControl(GetFocus());
  ASSERT_EQ(focus ? GetParentForm(focus) : nullptr, MainForm);
  EXPECT_EQ(press(), 1) << "typed in the main window";
  Roll->Show();
  Roll->SetFocus();
  Pump();
  ASSERT_EQ(ActiveEditorForm, Roll);
  EXPECT_EQ(press(), 1) << "typed in the piano roll";
  // A shortcut still runs its item once.
  const bool stepEdit = StepEditing;
  CtrlKey('E');
  EXPECT_NE(StepEditing, stepEdit);
  CtrlKey('E');
  EXPECT_EQ(StepEditing, stepEdit);
}

// Tools > "&Tessaly...": a riff file loads into a new selected channel whose window stays
// closed, and the piano roll at work gets a riff made with the generator's settings, as one
// undo step.
TEST_F(EditorShortcuts, TheRiffItemLoadsARiffChannelAndRunsTheRiffGeneratorInThePianoRoll) {
  namespace fs = std::filesystem;
  // The program folder as it is, with one riff file beside its system files.
  test::TTempDir dir;
  const fs::path program = ProgramFolders.Program;
  const fs::path mirror = dir.Path();
  std::error_code ec;
  fs::create_directories(mirror / "Data/System/Tessaly");
  for (const fs::directory_entry& e : fs::directory_iterator(program, ec))
    if (e.path().filename() != "Data") fs::create_directory_symlink(e.path(), mirror / e.path().filename(), ec);
  for (const fs::directory_entry& e : fs::directory_iterator(program / "Data", ec))
    if (e.path().filename() != "System")
      fs::create_directory_symlink(e.path(), mirror / "Data" / e.path().filename(), ec);
  for (const fs::directory_entry& e : fs::directory_iterator(program / "Data/System", ec))
    if (e.path().filename() != "Tessaly") {
      if (e.is_directory()) fs::create_directory_symlink(e.path(), mirror / "Data/System" / e.path().filename(), ec);
      else fs::create_symlink(e.path(), mirror / "Data/System" / e.path().filename(), ec);
    }
  TPublicChannel* source = ChanList().GetChannel(Roll->ChannelIndex);
  ASSERT_NE(source, nullptr);
  source->EditorFlags |= 1;  // stored with its window open
  ASSERT_EQ(KwPSaveToFile((mirror / "Data/System/Tessaly/Riff.tst").string(), kwpChannelState, source, false),
            kKwPDone);
  source->EditorFlags &= ~1;
  const std::string keptProgram = ProgramFolders.Program;
  ProgramFolders.Program = mirror.string() + "/";
  test::TScopeExit back([&] { ProgramFolders.Program = keptProgram; });

  Roll->Show();
  Roll->SetFocus();
  Pump();
  ASSERT_EQ(ActiveEditorForm, Roll);
  const int32_t channels = ChanList().Count();
  MainForm->TessalyMenu->Click();
  Pump();
  ASSERT_EQ(ChanList().Count(), channels + 1);
  TPublicChannel* riff = ChanList().GetChannel(channels);
  EXPECT_TRUE(riff->Selected);
  for (int32_t i = 0; i < channels; ++i) EXPECT_FALSE(ChanList().GetChannel(i)->Selected) << i;
  EXPECT_FALSE(riff->EditorVisible()) << "the riff channel's window stays closed";
  Notes = Roll->GridNotes;
  EXPECT_GT(Notes->Count, 0) << "the piano roll got a riff";
  EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), "piano roll tessaly");
}

}  // namespace
}  // namespace kw
