// The note tools from the piano roll as a user runs them (headless, 96 PPQ, four steps a
// beat): a tool shows its effect on the pattern's notes at every turn of a control, the
// caption's close gives them back byte for byte, Enter or "Accept" keeps them as one undo
// step, and accepted settings come back at the next opening.
#include "ui/editors/NoteToolForm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/QuickRegIniFile.h"
#include "engine/SongTransport.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/VectorWheel.h"
#include "song/CtrlRecChannel.h"
#include "song/EventIDs.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/Undo.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/NoteGrid.h"
#include "ui/editors/NoteToolForms.h"
#include "ui/editors/PianoRollFixture.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {
namespace {

class NoteToolForms : public test::NoteToolFixture {
 protected:
  // Eight notes, each 7 ticks before a sixteenth, and one of another channel.
  void AddNotes() {
    for (int32_t i = 0; i < 8; ++i) Notes->AddNoteFields(24 * (i + 1) - 7, Id, 12, 60, 0x00000078, DefaultNoteBytes);
    Notes->AddNoteFields(17, Id + 0x10000, 12, 60, 0x00000078, DefaultNoteBytes);
  }
  std::vector<int32_t> Starts(int32_t id) const {
    std::vector<int32_t> out;
    for (int i = 0; i < Notes->Count; ++i)
      if (Notes->Note(i)->Id() == id) out.push_back(Notes->Note(i)->Pos);
    return out;
  }
  static void ClickOn(TControl* c) {
    const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    headless::Click(p.X, p.Y);
  }
  static TVectorWheel* Wheel(const char* name) {
    return OpenNoteTool ? dynamic_cast<TVectorWheel*>(OpenNoteTool->FindComponent(name)) : nullptr;
  }
};

TEST_F(NoteToolForms, TheCaptionsCloseGivesTheNotesBackWithoutAnUndoStep) {
  AddNotes();
  const std::vector<uint8_t> before = Bytes();
  const int32_t undo = UndoCount();
  std::vector<int32_t> previewed;
  std::string caption, modHint;
  Steps({[&] {
           caption = OpenNoteTool->Caption();
           previewed = Starts(Id);
           modHint = Wheel("FCutWheel")->Hint();
         },
         [] { ClickOn(OpenNoteTool->CloseBtn); }});
  EXPECT_EQ(Roll->RunNoteTool(ntQuantize), mrCancel);
  EXPECT_EQ(caption, "Piano roll - quantizer");
  EXPECT_TRUE(modHint.ends_with(" strength")) << modHint;
  // The preview showed the defaults' half-way pull: 7 ticks early moves 3.
  EXPECT_EQ(previewed, (std::vector<int32_t>{20, 44, 68, 92, 116, 140, 164, 188}));
  EXPECT_EQ(Bytes(), before);
  EXPECT_EQ(UndoCount(), undo);
  EXPECT_EQ(OpenNoteTool, nullptr);
}

TEST_F(NoteToolForms, TenTurnsAndEnterMakeOneUndoStep) {
  AddNotes();
  const int32_t undo = UndoCount();
  std::vector<std::function<void()>> steps;
  for (int32_t v : {10, 20, 30, 40, 50, 60, 70, 80, 90, 128}) steps.push_back([v] { Wheel("TimeWheel")->SetValue(v, true); });
  steps.push_back([] { headless::KeyPress(VK_RETURN); });
  Steps(steps);
  EXPECT_EQ(Roll->RunNoteTool(ntQuantize), mrOk);
  EXPECT_EQ(Starts(Id), (std::vector<int32_t>{24, 48, 72, 96, 120, 144, 168, 192}));
  EXPECT_EQ(Starts(Id + 0x10000), (std::vector<int32_t>{17}));
  EXPECT_EQ(UndoCount(), undo + 1);
  EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), "piano roll quantize");
  // Undo gives the notes back.
  ToggleUndo();
  Notes = Roll->GridNotes;
  EXPECT_EQ(Starts(Id), (std::vector<int32_t>{17, 41, 65, 89, 113, 137, 161, 185}));
}

TEST_F(NoteToolForms, ASelectionLimitsTheToolToItsNotes) {
  AddNotes();
  Notes->Note(2)->FlagsByte |= kNoteSelected;
  Notes->Note(5)->FlagsByte |= kNoteSelected;
  const std::vector<int32_t> selected = {Notes->Note(2)->Pos, Notes->Note(5)->Pos};
  Steps({[] { Wheel("TimeWheel")->SetValue(128, true); }, [] { ClickOn(OpenNoteTool->OkBtn); }});
  EXPECT_EQ(Roll->RunNoteTool(ntQuantize), mrOk);
  int changed = 0;
  for (int i = 0; i < Notes->Count; ++i) {
    const TNoteEvent* n = Notes->Note(i);
    if (n->Id() != Id) continue;
    const bool sel = n->FlagsByte & kNoteSelected;
    EXPECT_EQ(n->Pos % 24, sel ? 0 : 17) << n->Pos;
    changed += sel;
  }
  EXPECT_EQ(changed, 2);
}

TEST_F(NoteToolForms, AcceptedSettingsComeBackAndCancelledOnesAreForgotten) {
  AddNotes();
  int32_t seen = 0;
  Steps({[] { Wheel("TimeWheel")->SetValue(100, true); }});
  Roll->RunNoteTool(ntQuantize);
  Steps({[&] { seen = Wheel("TimeWheel")->Value(); }});
  Roll->RunNoteTool(ntQuantize);
  EXPECT_EQ(seen, 64);
  Steps({[] { Wheel("TimeWheel")->SetValue(100, true); }, [] { headless::KeyPress(VK_RETURN); }});
  Roll->RunNoteTool(ntQuantize);
  Steps({[&] { seen = Wheel("TimeWheel")->Value(); }});
  Roll->RunNoteTool(ntQuantize);
  EXPECT_EQ(seen, 100);
  ASSERT_NE(SettingsStore, nullptr);
  EXPECT_EQ(SettingsStore->ReadInteger("General\\PRQuantizeForm", "TimeWheel", -1), 100);
}

TEST_F(NoteToolForms, AToolDisarmsRecordingAndOnlyKnownNumbersMakeTools) {
  SetRecordArmed(true);
  Steps({});
  Roll->RunNoteTool(ntFlam);
  EXPECT_FALSE(RecordArmed);
  for (int32_t tool : {13, -1, 14}) EXPECT_EQ(Roll->CreateNoteTool(tool), nullptr) << tool;
  // In the event editor only the LFO runs: the other tools have no notes to give back.
  TEventEditForm* events = OpenEventEdit(kTempoID, kEventEditor, oeNewWindow, 0);
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(events->CreateNoteTool(ntQuantize), nullptr);
  std::unique_ptr<TPRBaseToolForm> lfo(events->CreateNoteTool(ntLFO));
  ASSERT_NE(lfo, nullptr);
  EXPECT_EQ(lfo->Caption(), "Events - LFO");
}

TEST_F(NoteToolForms, KeysPassToTheEditorAndTheMainWindow) {
  const double zoom = Roll->View.PixelsPerTick;
  bool pageUp = false;
  Steps({[&] { pageUp = ForwardToolWindowKey(Roll, VK_PRIOR, TShiftState{}); },
         [] { headless::KeyPress('4'); }});
  Roll->RunNoteTool(ntQuantize);
  EXPECT_TRUE(pageUp);
  EXPECT_NE(Roll->View.PixelsPerTick, zoom);
  EXPECT_FALSE(ForwardToolWindowKey(Roll, 'Q', TShiftState{}));
}

TEST_F(NoteToolForms, AltQInTheFocusedPianoRollOpensTheQuantizer) {
  AddNotes();
  std::string caption;
  Steps({[&] { caption = OpenNoteTool ? OpenNoteTool->Caption() : ""; }, [] { headless::KeyPress(VK_RETURN); }});
  Roll->SetFocus();
  Pump();
  headless::Key(VK_MENU, true);
  headless::Key('Q', true);
  Pump();
  headless::Key('Q', false);
  headless::Key(VK_MENU, false);
  Pump();
  EXPECT_EQ(caption, "Piano roll - quantizer");
  EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), "piano roll quantize");
}

TEST_F(NoteToolForms, TheOtherToolsPreviewAndHint) {
  AddNotes();
  std::string chopHint, articulatorCaption;
  int32_t count = 0;
  Steps({[&] {
           Wheel("TimeMulWheel")->SetValue(3, true);
           chopHint = MainForm->HintText();
           count = Notes->Count;
         },
         [] { headless::KeyPress(VK_RETURN); }});
  Roll->RunNoteTool(ntChop);
  EXPECT_EQ(chopHint, "0.500");
  // Each 12-tick note in eighth-sixteenth pieces of 12: one piece each at least.
  EXPECT_GE(count, 9);
  EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), "piano roll chopping");
  Steps({[&] { articulatorCaption = OpenNoteTool->Caption(); }, [] { headless::KeyPress(VK_RETURN); }});
  Roll->RunNoteTool(ntArticulate);
  EXPECT_EQ(articulatorCaption, "Piano roll - articulator");
  EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), "piano roll articulate");
}

TEST_F(NoteToolForms, AStoredSeedIsItsMagnitudeModuloTheRange) {
  EXPECT_EQ(TPRLegatoForm::StoredSeed(-2147483648LL), 347483648);
  EXPECT_EQ(TPRLegatoForm::StoredSeed(900000001), 1);
  ASSERT_NE(SettingsStore, nullptr);
  SettingsStore->WriteInteger("General\\PRLegatoForm", "Random seed", INT32_MIN);
  int32_t seed = 0;
  Steps({[&] { seed = static_cast<TPRLegatoForm*>(OpenNoteTool)->SeedSelect->Value(); }});
  Roll->RunNoteTool(ntArticulate);
  EXPECT_EQ(seed, 347483648);
}

TEST_F(NoteToolForms, TheLFODrawsOneEventPerTickInTheEventEditor) {
  TEventEditForm* events = OpenEventEdit(kTempoID, kEventEditor, oeNewWindow, 0);
  ASSERT_NE(events, nullptr);
  ASSERT_NE(events->LaneEvents, nullptr);
  events->SetTimeSelection(0, 96, false);
  Steps({[] { headless::KeyPress(VK_RETURN); }});
  events->RunNoteTool(ntLFO);
  int32_t ticks = 0;
  for (int i = 0; i < events->LaneEvents->Count; ++i) ticks += events->LaneEvents->GetEventAtPos(i)->Id == kTempoID;
  EXPECT_GE(ticks, 96);
  EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), "LFO");
}

TEST_F(NoteToolForms, TheLFOsEndWheelsFollowUntilOneTurnsAndItsWaveLandsOnTheVelocities) {
  AddNotes();
  Notes->AddNoteFields(0, Id, 12, 62, 0x00000078, DefaultNoteBytes);
  ASSERT_NE(Roll->EventLane, nullptr);
  Roll->EventLane->SelectNoteColumn(1);
  int32_t followed = 0, kept = 0;
  bool endOn = false;
  std::string caption;
  Steps({[&] {
           caption = OpenNoteTool->Caption();
           Wheel("Start_Val_Wheel")->SetValue(40000, true);
           followed = Wheel("End_Val_Wheel")->Value();
           Wheel("End_Range_Wheel")->SetValue(100, true);
           endOn = static_cast<TPRLFOForm*>(OpenNoteTool)->UseEndBtn->Checked();
           Wheel("Start_Val_Wheel")->SetValue(20000, true);
           kept = Wheel("End_Val_Wheel")->Value();
           OpenNoteTool->ResetBtn->Click();
         },
         [] { headless::KeyPress(VK_RETURN); }});
  Roll->RunNoteTool(ntLFO);
  EXPECT_EQ(caption, "Piano roll - LFO");
  EXPECT_EQ(followed, 40000);
  EXPECT_TRUE(endOn);
  EXPECT_EQ(kept, 40000);
  // Reset: the defaults start at the centre of the velocity lane.
  EXPECT_EQ(Notes->Note(0)->Pos, 0);
  EXPECT_EQ(Notes->Note(0)->Velocity, 64);
  for (int i = 0; i < Notes->Count; ++i)
    if (Notes->Note(i)->Id() != Id) EXPECT_EQ(Notes->Note(i)->Velocity, 100);
  EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), "LFO");
}

}  // namespace
}  // namespace kw
