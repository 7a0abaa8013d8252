// The reshaping note tools from the piano roll as a user runs them (headless, 96 PPQ, four
// steps a beat): the tools menu's items and Alt keys, each dialog's controls previewing on the
// pattern's notes, Accept keeping one undo step under the tool's name, the caption's close
// giving the notes back.
#include "ui/editors/NoteToolShapeForms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/QuickRegIniFile.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickVectorMIDIKb.h"
#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Menus.h"
#include "song/CtrlRecChannel.h"
#include "song/EventIDs.h"
#include "song/NoteRecChannel.h"
#include "song/Undo.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/NoteGrid.h"
#include "ui/editors/NoteToolForms.h"
#include "ui/editors/PianoRollFixture.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {
namespace {

class NoteToolShapeForms : public test::NoteToolFixture {
 protected:
  // A C major chord at 0 and a note of another channel.
  void AddChord() {
    // One beat long and all starting at 0, so any spread or transposition shows directly in the
    // start or the key.
    for (int key : {60, 64, 67}) Notes->AddNoteFields(0, Id, 96, key, 0x00000078, DefaultNoteBytes);
    Notes->AddNoteFields(0, Id + 0x10000, 96, 72, 0x00000078, DefaultNoteBytes);
  }
  // (start, key) of the notes of an ID, by start then key.
  std::vector<std::pair<int32_t, int32_t>> Of(int32_t id) const {
    // Sorted pairs make the expected lists independent of the order in which a tool leaves the
    // notes in the channel. Filtering by ID keeps the other channel's note out of them.
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int i = 0; i < Notes->Count; ++i)
      if (Notes->Note(i)->Id() == id) out.push_back({Notes->Note(i)->Pos, Notes->Note(i)->Key});
    std::sort(out.begin(), out.end());
    return out;
  }
  // A negative x means the middle of the control; otherwise x counts pixels from its left edge.
  // The height is always the middle.
  static void ClickOn(TControl* c, int32_t x = -1) {
    const TPoint p = c->ClientToScreen({x < 0 ? c->Width() / 2 : x, c->Height() / 2});
    headless::Click(p.X, p.Y);
  }
};

TEST_F(NoteToolShapeForms, TheToolsMenuOffersTheToolsWithTheirAltKeys) {
  struct Row {
    const char* Caption;
    int32_t Tool;
    char Key;
    const char* Window;
  };
  const Row rows[] = {
      {"Strum...", ntStrum, 'S', "Piano roll - strumizer"},
      {"Limit...", ntKeyLimit, 'K', "Piano roll - limiter / transposer"},
      {"Flip...", ntFlip, 'Y', "Piano roll - score flipper"},
      {"Scale levels...", ntLevelScale, 'X', "Piano roll - level scaling"},
      {"Claw machine...", ntClaw, 'W', "Piano roll - claw machine"},
  };
  // Level scaling works on the column shown in the event lane, so one is chosen before the tools
  // are opened.
  Roll->EventLane->SelectNoteColumn(tlVelocity);
  TMenuItem* root = EEToolsMenu()->Items();
  for (const Row& r : rows) {
    TMenuItem* item = nullptr;
    for (int32_t i = 0; i < root->Count(); ++i)
      if (root->Items(i)->Caption() == r.Caption) item = root->Items(i);
    // Stops the test here, as the lines below read through the pointer.
    ASSERT_NE(item, nullptr) << r.Caption;
    EXPECT_EQ(item->Tag, r.Tool);
    EXPECT_EQ(item->ShortCutKey(), ShortCut(uint16_t(r.Key), ssAlt)) << r.Caption;
    // The Alt key in the focused piano roll opens the tool.
    std::string caption;
    Steps({[&] { caption = OpenNoteTool ? OpenNoteTool->Caption() : ""; }});
    // Upper-case letters have the same value as their virtual key codes, so the character in the
    // row serves as the key itself.
    EXPECT_TRUE(Roll->EditorKeyDown(uint16_t(r.Key), ssAlt, false));
    EXPECT_EQ(caption, r.Window);
  }
}

TEST_F(NoteToolShapeForms, TheStrumizerSpreadsTheChordInOneUndoStep) {
  AddChord();
  const std::vector<uint8_t> before = Bytes();
  // 1024 is the wheel's full strength, which sets neighbouring chord notes a third of a beat
  // apart: 96 / 3 = 32 ticks, giving 0, 32 and 64 from the lowest key up.
  Steps({[] { Control<TVectorWheel>("StartSWheel")->SetValue(1024, true); },
         [] { headless::KeyPress(VK_RETURN); }});
  EXPECT_EQ(Roll->RunNoteTool(ntStrum), mrOk);
  EXPECT_EQ(Of(Id), (std::vector<std::pair<int32_t, int32_t>>{{0, 60}, {32, 64}, {64, 67}}));
  // The note with the other ID also starts at 0 but isn't part of the chord, so it must not be
  // moved.
  EXPECT_EQ(Of(Id + 0x10000), (std::vector<std::pair<int32_t, int32_t>>{{0, 72}}));
  EXPECT_EQ(Roll->NoteColumn, tlVelocity);
  EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), "piano roll strum");
  ToggleUndo();
  Notes = Roll->GridNotes;
  // The raw bytes are compared, so undo has to restore every field of the notes and not just their
  // starts and keys.
  EXPECT_EQ(Bytes(), before);
}

TEST_F(NoteToolShapeForms, TheLimitersKeyboardTransposesAndItsCloseRestores) {
  AddChord();
  const std::vector<uint8_t> before = Bytes();
  const int32_t undo = UndoCount();
  std::string box, chordFirst;
  std::vector<std::pair<int32_t, int32_t>> previewed;
  Steps({[&] {
           auto* kb = Control<TQuickVectorMIDIKb>("MIDIKb");
           TRect r;
           // A failed ASSERT inside a lambda leaves only that lambda; the following steps and the
           // rest of the test still run.
           ASSERT_TRUE(kb->GetKeyRect(62, r));
           // Three pixels above the key's lower edge, where a white key such as 62 isn't
           // overlapped by the black keys beside it.
           const TPoint p = kb->ClientToScreen({(r.Left + r.Right) / 2, r.Bottom - 3});
           headless::Click(p.X, p.Y);
         },
         [&] {
           box = Control<TQuickLabel>("KBBox")->Caption();
           previewed = Of(Id);
         },
         [] { ClickOn(OpenNoteTool->CloseBtn); }});
  EXPECT_EQ(Roll->RunNoteTool(ntKeyLimit), mrCancel);
  // The keyboard's range starts at the notes' keys, 60..67.
  EXPECT_EQ(box, "Keyboard range (C5..G5) / transpose (-2)");
  // Clicking key 62 moves the keyboard's middle up from 60, so the notes go the other way by 60 -
  // 62 = -2: 60, 64, 67 become 58, 62, 65.
  EXPECT_EQ(previewed, (std::vector<std::pair<int32_t, int32_t>>{{0, 58}, {0, 62}, {0, 65}}));
  EXPECT_EQ(Bytes(), before);
  EXPECT_EQ(UndoCount(), undo);
}

TEST_F(NoteToolShapeForms, TheChordSelectorsRowsShowTheirCategories) {
  // The chord map has to be loaded before the dialog opens, since the selector's rows are made
  // from it.
  LoadChordsMap();
  ASSERT_FALSE(ChordKinds.empty());
  std::vector<std::pair<std::string, std::string>> rows;  // caption, secondary text
  Steps({[] { ClickOn(Control<TQuickCombo>("ChordSelect")); },
         [&] {
           // The popup menu is shared by the combos, so its rows are read while this selector has
           // it open.
           TMenuItem* root = TQuickCombo::SharedMenu()->Items();
           for (int32_t i = 0; i < root->Count(); ++i)
             rows.push_back({root->Items(i)->Caption(), root->Items(i)->SecondaryText});
           // Escape closes only the popup; the dialog stays open for the next step, which closes
           // it by its caption button.
           headless::KeyPress(VK_ESCAPE);
         },
         [] { ClickOn(OpenNoteTool->CloseBtn); }});
  Roll->RunNoteTool(ntKeyLimit);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"(none)", ""}));
  EXPECT_EQ(rows[1].first, "-Scales") << "a heading";
  EXPECT_EQ(rows[2], (std::pair<std::string, std::string>{"Major", "Scale"}));
  bool chord = false;
  // Caption and category are compared together, because a name alone doesn't say whether the row
  // is a scale or a chord.
  for (const auto& r : rows) chord = chord || (r.first == "Minor" && r.second == "Chord");
  EXPECT_TRUE(chord);
}

TEST_F(NoteToolShapeForms, TheLimiterSnapsToTheChordMapsScale) {
  // The shipped map's first entry is a major scale under a heading: item 1 is the heading,
  // which snaps to nothing, item 2 the scale.
  LoadChordsMap();
  ASSERT_FALSE(ChordTable.empty());
  ASSERT_EQ(ChordNames.at(1), "Major");
  // The keyboard's range starts at the notes' keys, 59..61: the snapped key stays inside.
  Notes->AddNoteFields(0, Id, 96, 61, 0x00000078, DefaultNoteBytes);
  Notes->AddNoteFields(96, Id, 96, 59, 0x00000078, DefaultNoteBytes);
  int32_t chord = -1, items = -1;
  Steps({[&] {
           Control<TQuickCombo>("ChordSelect")->SetValue(2, true);
           Control<TQuickCombo>("SnapSelect")->SetValue(1, true);
           chord = Control<TQuickCombo>("ChordSelect")->Value();
           items = Control<TQuickCombo>("ChordSelect")->Items().Count();
         },
         [] { headless::KeyPress(VK_RETURN); }});
  EXPECT_EQ(Roll->RunNoteTool(ntKeyLimit), mrOk);
  EXPECT_EQ(chord, 2);
  // The extra row is "(none)" at the top, so an entry's row number is its index in ChordNames plus
  // one: "Major" at index 1 is row 2.
  EXPECT_EQ(items, int32_t(ChordNames.size()) + 1);
  // Key 61 isn't in C major and lies between 60 and 62, of which only 60 is inside 59..61. Key 59
  // is a B, already in the scale, and stays.
  EXPECT_EQ(Of(Id), (std::vector<std::pair<int32_t, int32_t>>{{0, 60}, {96, 59}}));
  EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), "piano roll key limiting");
  // The accepted keyboard comes back at the next opening.
  EXPECT_EQ(SettingsStore->ReadInteger("General\\PRKeyLimitForm", "MidKey", -1), 60);
  EXPECT_EQ(SettingsStore->ReadInteger("General\\PRKeyLimitForm", "ChordSelect", -1), 2);
}

TEST_F(NoteToolShapeForms, FlipLevelsAndTheClawMachineKeepTheirUndoNames) {
  struct Row {
    int32_t Tool;
    // The one change made in the dialog before Return accepts it.
    std::function<void()> Turn;
    const char* Undo;
    std::vector<std::pair<int32_t, int32_t>> Expected;
  };
  // The flip comes out mirrored in time and in key: 60, 64, 67 read backwards are 67, 64, 60, and
  // 60 + 67 - key turns these into 60, 63, 67. The claw machine spreads its three sixteenths over
  // the whole beat, 96 / 3 = 32 ticks apart.
  const Row rows[] = {
      {ntFlip, [] { ClickOn(Control<TVectorCheckBox>("FVBox")); }, "piano roll score flipping",
       {{0, 60}, {24, 63}, {48, 67}}},
      {ntClaw, [] { Control<TQuickCombo>("TrashSelect")->SetValue(3, true); }, "piano roll tripletizing",
       {{0, 60}, {32, 64}, {64, 67}}},
  };
  for (const Row& r : rows) {
    // Each tool starts from the same three notes, not from what the one before it left.
    Notes->Clear();
    // Sixteenths at 0, 24 and 48 (the claw machine's quarter at 72 stays empty).
    Notes->AddNoteFields(0, Id, 24, 60, 0x00000078, DefaultNoteBytes);
    Notes->AddNoteFields(24, Id, 24, 64, 0x00000078, DefaultNoteBytes);
    Notes->AddNoteFields(48, Id, 24, 67, 0x00000078, DefaultNoteBytes);
    Steps({r.Turn, [] { headless::KeyPress(VK_RETURN); }});
    EXPECT_EQ(Roll->RunNoteTool(r.Tool), mrOk) << r.Undo;
    EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), r.Undo);
    EXPECT_EQ(Of(Id), r.Expected) << r.Undo;
  }
}

TEST_F(NoteToolShapeForms, LevelScalingCentresAfterTheLane) {
  for (int k = 0; k < 3; ++k) Notes->AddNoteFields(24 * k, Id, 24, 60, 0x00000078, DefaultNoteBytes);
  // Uneven levels, so that equal ones at the end can only come from the scaling.
  Notes->Note(0)->Velocity = 0;
  Notes->Note(1)->Velocity = 100;
  Notes->Note(2)->Velocity = 128;
  Roll->EventLane->SelectNoteColumn(tlVelocity);
  int32_t centre = -1;
  Steps({[&] {
           // The starting value has to be read before the next line overwrites it.
           centre = Control<TVectorWheel>("CenterWheel")->Value();
           Control<TVectorWheel>("CenterWheel")->SetValue(4096, true);
           // A multiplier of 0 removes each level's distance from the centre, so all three land on
           // it. The centre of 4096 comes out as velocity 64, half of 128.
           Control<TVectorWheel>("MulWheel")->SetValue(0, true);
         },
         [] { headless::KeyPress(VK_RETURN); }});
  EXPECT_EQ(Roll->RunNoteTool(ntLevelScale), mrOk);
  EXPECT_EQ(centre, 0);
  for (int i = 0; i < Notes->Count; ++i) EXPECT_EQ(Notes->Note(i)->Velocity, 64);
  EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), "piano roll level scaling");
  // A lane around a middle starts the centre there.
  Roll->EventLane->SelectNoteColumn(tlPan);
  Steps({[&] { centre = Control<TVectorWheel>("CenterWheel")->Value(); }});
  Roll->RunNoteTool(ntLevelScale);
  EXPECT_EQ(centre, 4096);
}

TEST_F(NoteToolShapeForms, TheEventEditorScalesItsEventsInTheTimeSelection) {
  TEventEditForm* events = OpenEventEdit(kTempoID, kEventEditor, oeNewWindow, 0);
  ASSERT_NE(events, nullptr);
  ASSERT_NE(events->LaneEvents, nullptr);
  const TEventPanel_EE& lane = *events->EventLane;
  const int32_t middle = (lane.LaneMin + lane.LaneMax) / 2;
  // Each event gets a value of its own, middle + t, so the list at the end shows which events were
  // changed and which were left.
  for (int32_t t : {0, 96, 192, 288}) events->LaneEvents->AddValue(t, kTempoID, middle + t);
  // The selection takes in the events at 96 and 192 and leaves those at 0 and 288 alone.
  events->SetTimeSelection(96, 192, false);
  std::string caption;
  Steps({[&] {
           caption = OpenNoteTool->Caption();
           // This offset lifts both selected events to the top of the lane, where their different
           // values become the same LaneMax.
           Control<TVectorWheel>("OfsWheel")->SetValue(8192, true);
         },
         [] { headless::KeyPress(VK_RETURN); }});
  EXPECT_EQ(events->RunNoteTool(ntLevelScale), mrOk);
  EXPECT_EQ(caption, "Events - level scaling");
  std::vector<std::pair<int32_t, int32_t>> got;
  for (int i = 0; i < events->LaneEvents->Count; ++i) {
    // The argument is an index into the container, running from 0 to Count - 1, and not a time in
    // ticks.
    const TRecEvent* e = events->LaneEvents->GetEventAtPos(i);
    if (e->Id == kTempoID) got.push_back({e->Pos, e->Value});
  }
  // The container is thinned afterwards: 192's value repeats 96's and goes.
  EXPECT_EQ(got, (std::vector<std::pair<int32_t, int32_t>>{{0, middle}, {96, lane.LaneMax}, {288, middle + 288}}));
}

}  // namespace
}  // namespace kw
