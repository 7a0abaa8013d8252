// The arpeggiator from the piano roll as a user runs it (headless, 96 PPQ, 4/4): its menu item
// and Alt key, the shipped pattern playing a held triad upwards (and downwards with "Flip") in
// one undo step, a pattern file with an upper-case extension, and the overlapping notes on a
// channel of the built-in bass-line synthesizer.
#include "ui/editors/NoteToolArpForm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/ChanList.h"
#include "engine/Channel.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/vcl/Menus.h"
#include "song/NoteRecChannel.h"
#include "song/ProjectFile.h"
#include "song/Undo.h"
#include "support/TempDir.h"
#include "ui/editors/PianoRollFixture.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {
namespace {

class NoteToolArpForm : public test::NoteToolFixture {
 protected:
  // 384 ticks are one bar of 4/4 at 96 PPQ, so a pattern of 24-tick notes yields 384 / 24 = 16 of
  // them.
  void AddTriad() {
    for (int key : {60, 64, 67}) Notes->AddNoteFields(0, Id, 384, key, 0x00400078, DefaultNoteBytes);
  }
  // In container order, which is by start tick. The arpeggio's notes start one after another, so
  // this is the order they play in.
  std::vector<int32_t> Keys() const {
    std::vector<int32_t> out;
    for (int i = 0; i < Notes->Count; ++i) out.push_back(Notes->Note(i)->Key);
    return out;
  }
};

TEST_F(NoteToolArpForm, TheMenuItemAndAltAOpenTheArpeggiator) {
  TMenuItem* item = nullptr;
  TMenuItem* root = EEToolsMenu()->Items();
  for (int32_t i = 0; i < root->Count(); ++i)
    if (root->Items(i)->Caption() == "Arpeggiate...") item = root->Items(i);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Tag, ntArp);
  EXPECT_EQ(item->ShortCutKey(), ShortCut(uint16_t('A'), ssAlt));
  std::string caption, pattern;
  // EditorKeyDown returns after the tool has closed, so the captions are picked up by this queued
  // step.
  Steps({[&] {
    caption = OpenNoteTool ? OpenNoteTool->Caption() : "";
    pattern = Control<TQuickLabel>("PatternLabel") ? Control<TQuickLabel>("PatternLabel")->Caption() : "";
  }});
  EXPECT_TRUE(Roll->EditorKeyDown(uint16_t('A'), ssAlt, false));
  EXPECT_EQ(caption, "Piano roll - arpeggiator");
  EXPECT_EQ(pattern, "Default");
}

TEST_F(NoteToolArpForm, TheShippedPatternPlaysAHeldTriadUpAndFlippedDown) {
  // PatternMode 0 runs the triad upwards from 60, 1 runs it downwards from 67. The first six notes
  // show the run and its repeat.
  struct Row {
    int32_t PatternMode;
    std::vector<int32_t> FirstSix;
  };
  for (const Row& r : {Row{0, {60, 64, 67, 60, 64, 67}}, Row{1, {67, 64, 60, 67, 64, 60}}}) {
    AddTriad();
    Steps({[&] { Control<TQuickCombo>("PatModeSelect")->SetValue(r.PatternMode, true); },
           [] { headless::KeyPress(VK_RETURN); }});
    EXPECT_EQ(Roll->RunNoteTool(ntArp), mrOk);
    ASSERT_EQ(Notes->Count, 16) << r.PatternMode;
    for (int i = 0; i < Notes->Count; ++i) {
      EXPECT_EQ(Notes->Note(i)->Pos, 24 * i);
      EXPECT_EQ(Notes->Note(i)->Length, 24);
    }
    const std::vector<int32_t> keys = Keys();
    EXPECT_EQ(std::vector<int32_t>(keys.begin(), keys.begin() + 6), r.FirstSix);
    EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), "piano roll arpeggiator");
    ToggleUndo();
    Notes = Roll->GridNotes;
    std::vector<int32_t> restored = Keys();
    // Notes that start together need not come back in the order they were added, so the keys are
    // sorted before the comparison.
    std::sort(restored.begin(), restored.end());
    EXPECT_EQ(restored, (std::vector<int32_t>{60, 64, 67}));
    // The next row adds its own triad.
    Notes->Clear();
  }
}

TEST_F(NoteToolArpForm, APatternFileWithAnUpperCaseExtensionLoadsAndPlays) {
  test::TTempDir dir;
  TNoteRecChannel pattern;
  // Two notes of 48 ticks, the higher key first. Over 384 ticks that makes 8 notes; the pattern's
  // higher key picks the triad's top note, 67, and its lower key the bottom one, 60.
  pattern.AddNoteFields(0, 0x4000, 48, 62, 0x00400078, DefaultNoteBytes);
  pattern.AddNoteFields(48, 0x4000, 48, 60, 0x00400078, DefaultNoteBytes);
  const std::string file = dir.File("DOWN.TSC");
  ASSERT_EQ(KwPSaveToFile(file, 16, &pattern, false), kKwPDone);
  AddTriad();
  bool loaded = false;
  std::string label;
  Steps({[&] {
           loaded = static_cast<TPRArpForm*>(OpenNoteTool)->LoadPattern(file);
           label = Control<TQuickLabel>("PatternLabel")->Caption();
         },
         [] { headless::KeyPress(VK_RETURN); }});
  EXPECT_EQ(Roll->RunNoteTool(ntArp), mrOk);
  EXPECT_TRUE(loaded);
  // The label drops the folder and the extension.
  EXPECT_EQ(label, "DOWN");
  ASSERT_EQ(Notes->Count, 8);
  const std::vector<int32_t> keys = Keys();
  EXPECT_EQ(std::vector<int32_t>(keys.begin(), keys.begin() + 4), (std::vector<int32_t>{67, 60, 67, 60}));
}

TEST_F(NoteToolArpForm, NotesOfTheBassLineSynthesizerOverlapByATick) {
  // The piano roll of a new bass-line synthesizer channel.
  TPublicChannel* synth = AddChannel(-1, 0);
  ASSERT_NE(synth, nullptr);
  synth->SetKind(ckVorn7, false);
  // The new channel becomes the one selected channel, so that F7 opens the piano roll for it.
  for (int32_t i = 0; i < ChanList().Count(); ++i)
    ChanList().GetChannel(i)->SetSelected(ChanList().GetChannel(i) == synth);
  MainForm->SetFocus();
  Pump();
  PressKey(VK_F7);
  // Roll, Notes and Id still belong to the fixture's first channel. All three have to be switched
  // to the new one, or AddTriad would fill the old pattern.
  Roll = LastPianoRollForm;
  ASSERT_NE(Roll, nullptr);
  ASSERT_EQ(ChanList().GetChannel(Roll->ChannelIndex), synth);
  Notes = Roll->GridNotes;
  Id = Roll->SyncNoteGrid()->IdLow;
  AddTriad();
  Steps({[] { headless::KeyPress(VK_RETURN); }});
  EXPECT_EQ(Roll->RunNoteTool(ntArp), mrOk);
  ASSERT_EQ(Notes->Count, 16);
  // A note followed by another is held one tick into it, 24 + 1 = 25; the sixteenth has no
  // successor and stays at 24.
  for (int i = 0; i < Notes->Count; ++i) EXPECT_EQ(Notes->Note(i)->Length, i < 15 ? 25 : 24) << i;
}

}  // namespace
}  // namespace kw
