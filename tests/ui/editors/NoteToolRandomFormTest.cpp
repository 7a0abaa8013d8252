// The randomizer from the piano roll as a user runs it (headless, 96 PPQ, 4/4): its menu item
// and Alt key, the seeded melody the same at every preview and on Accept, the wheel over the
// dialog turning the seed, the levels part switched on by its wheels, stored seeds read back
// in range, and the caption's close giving the notes back.
#include "ui/editors/NoteToolRandomForm.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "audio/mt19937.h"
#include "core/QuickRegIniFile.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Menus.h"
#include "song/NoteRecChannel.h"
#include "song/SongClock.h"
#include "song/Undo.h"
#include "ui/editors/PianoRollFixture.h"

namespace kw {
namespace {

using TNoteRow = std::tuple<int32_t, int32_t, int32_t, int32_t>;  // pos, length, key, velocity

// Helpers shared by the tests below. Each test hands its actions to Steps before it starts the
// tool, and they run while the dialog is open. What they record in locals captured by reference is
// checked once RunNoteTool or EditorKeyDown has returned.
class NoteToolRandomForm : public test::NoteToolFixture {
 protected:
  // Copies the notes out by value, so a snapshot taken at one preview can still be compared after
  // the next preview has rewritten the channel. It reads through Notes, which must point at the
  // roll's current channel.
  std::vector<TNoteRow> Rows() const {
    std::vector<TNoteRow> out;
    for (int i = 0; i < Notes->Count; ++i)
      out.push_back({Notes->Note(i)->Pos, Notes->Note(i)->Length, Notes->Note(i)->Key, Notes->Note(i)->Velocity});
    return out;
  }
  // Clicks the middle of the control in screen coordinates, so the press goes through the headless
  // mouse rather than straight to a handler.
  static void ClickOn(TControl* c) {
    const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    headless::Click(p.X, p.Y);
  }
  static TVectorWheel* Wheel(const char* name) { return Control<TVectorWheel>(name); }
  static TVectorCheckBox* Box(const char* name) { return Control<TVectorCheckBox>(name); }
};

TEST_F(NoteToolRandomForm, TheMenuItemAndAltROpenTheRandomizer) {
  TMenuItem* item = nullptr;
  TMenuItem* root = EEToolsMenu()->Items();
  for (int32_t i = 0; i < root->Count(); ++i)
    if (root->Items(i)->Caption() == "Randomize...") item = root->Items(i);
  // Stops here when no caption matched, as the checks below dereference the item.
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Tag, ntRandom);
  EXPECT_EQ(item->ShortCutKey(), ShortCut(uint16_t('R'), ssAlt));
  std::string caption;
  // The caption has to be read from inside a step, while the dialog is open. With no dialog it
  // becomes empty, and the comparison fails instead of a null pointer being followed.
  Steps({[&] { caption = OpenNoteTool ? OpenNoteTool->Caption() : ""; }});
  EXPECT_TRUE(Roll->EditorKeyDown(uint16_t('R'), ssAlt, false));
  EXPECT_EQ(caption, "Piano roll - randomizer");
}

TEST_F(NoteToolRandomForm, TheSeededMelodyIsTheSameAtEveryPreviewAndOnAccept) {
  // An old note in the bar goes; the empty pattern is rewritten over one bar.
  Notes->AddNoteFields(10, Id, 20, 30, 0x00400078, DefaultNoteBytes);
  std::vector<TNoteRow> first, again;
  // Going to 1235 and back to 1234 shows that a preview depends on the seed alone, not on the
  // previews before it.
  Steps({[] { Wheel("PatternSeedSelect")->SetValue(1234, true); },
         [&] { first = Rows(); },
         [] { Wheel("PatternSeedSelect")->SetValue(1235, true); },
         [] { Wheel("PatternSeedSelect")->SetValue(1234, true); },
         [&] { again = Rows(); },
         [] { ClickOn(OpenNoteTool->OkBtn); }});
  EXPECT_EQ(Roll->RunNoteTool(ntRandom), mrOk);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(again, first);
  EXPECT_EQ(Rows(), first);
  EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), "piano roll randomize");
  // The same melody as the transform's own from that seed over the bar at the editor's snap.
  TNoteRecChannel expected;
  Tmt19937 rng(1234);
  RandomizePattern(expected, Id, 0, TicksPerBar, Roll->SnapSize(), MinNoteLength, Roll->ColorGroup, TRandomPattern(),
                   rng);
  // The counts must agree before the loop indexes both channels.
  ASSERT_EQ(Notes->Count, expected.Count);
  for (int i = 0; i < Notes->Count; ++i) {
    EXPECT_EQ(Notes->Note(i)->Pos, expected.Note(i)->Pos);
    EXPECT_EQ(Notes->Note(i)->Key, expected.Note(i)->Key);
    EXPECT_LT(Notes->Note(i)->Pos, TicksPerBar);
  }
  EXPECT_EQ(SettingsStore->ReadInteger("General\\PRRandomForm", "Random seed 0", -1), 1234);
  // The next opening reads the seed back and previews the same notes.
  std::vector<TNoteRow> reopened;
  // No step closes the dialog here, and the run ends as mrCancel.
  Steps({[&] { reopened = Rows(); }});
  EXPECT_EQ(Roll->RunNoteTool(ntRandom), mrCancel);
  EXPECT_EQ(reopened, first);
  // One undo is enough to bring back the single old note with key 30: the cancelled reopening left
  // no undo step of its own on top.
  ToggleUndo();
  // Fetch the channel from the roll again, so the checks don't rely on a pointer taken before the
  // undo.
  Notes = Roll->GridNotes;
  ASSERT_EQ(Notes->Count, 1);
  EXPECT_EQ(Notes->Note(0)->Key, 30);
}

TEST_F(NoteToolRandomForm, TheWheelOverTheDialogTurnsTheSeedAndTheCloseRestores) {
  Notes->AddNoteFields(0, Id, 96, 60, 0x00400078, DefaultNoteBytes);
  const std::vector<uint8_t> before = Bytes();
  const int32_t undo = UndoCount();
  int32_t seed0 = -1, seed1 = -1;
  std::vector<TNoteRow> first, turned;
  Steps({[&] {
           seed0 = Wheel("PatternSeedSelect")->Value();
           first = Rows();
           auto* label = Control<TQuickLabel>("PatternBox");
           // The pointer rests on a label, not on the seed wheel, so the turn has to reach the
           // seed by way of the dialog.
           const TPoint p = label->ClientToScreen({4, label->Height() / 2});
           headless::MouseMove(p.X, p.Y);
         },
         [] { headless::Wheel(120); },
         [&] {
           seed1 = Wheel("PatternSeedSelect")->Value();
           turned = Rows();
         },
         [] { ClickOn(OpenNoteTool->CloseBtn); }});
  EXPECT_EQ(Roll->RunNoteTool(ntRandom), mrCancel);
  // One notch adds one and wraps past the top: 41 gives 42, and 900000000 gives 0.
  EXPECT_EQ(seed1, (seed0 + 1) % 900000001);
  EXPECT_NE(turned, first);
  // The previews changed the notes, yet the close leaves the same bytes and adds no undo step.
  EXPECT_EQ(Bytes(), before);
  EXPECT_EQ(UndoCount(), undo);
}

TEST_F(NoteToolRandomForm, ALevelWheelSwitchesTheLevelsPartOn) {
  // Sixteen notes 24 ticks apart start at 0 to 360 and the last ends at 372, inside the 384 ticks
  // of one bar.
  for (int i = 0; i < 16; ++i) Notes->AddNoteFields(i * 24, Id, 12, 60, 0x00400078, DefaultNoteBytes);
  const std::vector<TNoteRow> before = Rows();
  bool levelsOn = false;
  // The pattern part is on when the dialog opens. It is switched off first, since it would replace
  // the notes and leave nothing to compare one by one.
  Steps({[] { ClickOn(Box("UsePatternBtn")); },
         [] { Box("BipolarBox")->SetChecked(false); },
         [] { Wheel("VolWheel")->SetValue(128, true); },
         [&] { levelsOn = Box("UseLevelsBtn")->Checked(); },
         [] { headless::KeyPress(VK_RETURN); }});
  EXPECT_EQ(Roll->RunNoteTool(ntRandom), mrOk);
  EXPECT_TRUE(levelsOn);
  const std::vector<TNoteRow> after = Rows();
  ASSERT_EQ(after.size(), before.size());
  bool raised = false;
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(std::get<0>(after[i]), std::get<0>(before[i]));
    EXPECT_EQ(std::get<2>(after[i]), 60);
    // Upwards only, by up to half the lane, held at 128.
    EXPECT_GE(std::get<3>(after[i]), std::get<3>(before[i]));
    EXPECT_LE(std::get<3>(after[i]), 128);
    // The bounds above would also hold if no velocity had changed, so at least one must have
    // risen.
    raised = raised || std::get<3>(after[i]) > std::get<3>(before[i]);
  }
  EXPECT_TRUE(raised);
  EXPECT_EQ(SettingsStore->ReadInteger("General\\PRRandomForm", "VolWheel", -1), 128);
}

TEST_F(NoteToolRandomForm, StoredSeedsAreReadBackInRangeAndTheSelectionIsTheRange) {
  SettingsStore->WriteString("General\\PRRandomForm", "Random seed 0", "-5");
  // Written as text because the number is too large for 32 bits, though it fits in 64. The sign is
  // dropped, so -5 reads back as 5; here 9000000000000000003 leaves 3 when divided by 900000000.
  SettingsStore->WriteString("General\\PRRandomForm", "Random seed 1", "-9000000000000000003");
  Notes->AddNoteFields(0, Id, 12, 30, 0x00400078, DefaultNoteBytes);
  Notes->AddNoteFields(300, Id, 12, 31, 0x00400078, DefaultNoteBytes);
  // The selection covers the second beat. The old notes, at 0 to 12 and 300 to 312, lie outside it
  // on either side and must survive.
  Roll->SetTimeSelection(96, 192, false);
  int32_t patternSeed = -1, levelsSeed = -1;
  Steps({[&] {
           patternSeed = Wheel("PatternSeedSelect")->Value();
           levelsSeed = Wheel("LevelsSeedSelect")->Value();
         },
         [] { headless::KeyPress(VK_RETURN); }});
  EXPECT_EQ(Roll->RunNoteTool(ntRandom), mrOk);
  EXPECT_EQ(patternSeed, 5);
  EXPECT_EQ(levelsSeed, 3);
  bool old0 = false, old300 = false;
  for (const TNoteRow& n : Rows()) {
    old0 = old0 || std::get<2>(n) == 30;
    old300 = old300 || std::get<2>(n) == 31;
    // The old keys 30 and 31 are below 48, which keeps those two notes out of the range check.
    if (std::get<2>(n) >= 48) {
      EXPECT_GE(std::get<0>(n), 96);
      // A note may end exactly at 192, the end of the selection, but not run past it.
      EXPECT_LE(std::get<0>(n) + std::get<1>(n), 192);
    }
  }
  EXPECT_TRUE(old0 && old300);
}

}  // namespace
}  // namespace kw
