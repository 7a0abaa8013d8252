/*
 * Checks the step sequencer grid of one channel: switching steps, painting with the mouse,
 * per-step parameter lines, value texts and the preview's pixel arithmetic. The fixture builds a
 * fresh song with two channels and works on the second, so a test can place a note of the first
 * beside it and see that it is left alone. Steps have no store of their own here: the tests write
 * and read notes of the current pattern, where at 96 PPQ step s covers ticks 24*s to 24*s+23.
 */
#include "song/SSGrid.h"

#include <gtest/gtest.h>

#include "engine/ChanList.h"
#include "song/Undo.h"
#include "SongFixture.h"

namespace kw {
namespace {

class StepGrid : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    ChanList().Clear();
    AddChannel(-1, 0);
    Channel = AddChannel(-1, 0);  // index 1
    // Borrowed from the channel, so Grid may be used only while the channel lives.
    Grid = Channel->StepGrid.get();
    UpdatePatternLength(CurrentPattern);
  }
  void TearDown() override {
    ChanList().Clear();
    SongFixture::TearDown();
  }
  TNoteRecChannel* Notes() { return PatternNoteChannel(CurrentPattern, false); }
  int AddNote(int32_t pos, int32_t holder, bool muted) {
    int i = Notes()->AddNoteFields(pos, holder + 0x4000, 0, 60, 0x00400078, DefaultNoteBytes);
    if (muted) Notes()->Note(i)->FlagsByte |= kNoteMuted;
    return i;
  }
  TPublicChannel* Channel = nullptr;
  TSSGrid* Grid = nullptr;
};

TEST_F(StepGrid, SwitchingStepsEditsTheChannelsNotes) {
  AddNote(48, Channel->HolderID(), true);  // a muted step note of step 2
  AddNote(50, 0, false);                 // another channel's note in the same step
  Grid->SetStep(2, true);
  ASSERT_EQ(Notes()->Count, 2);
  // The muted note at 48 is unmuted instead of a new one being added, which is why the count stays
  // 2.
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(IsEventMuted(Notes()->Note(i)));
  EXPECT_EQ(Grid->GetStepState(2), 1);

  // A step without a note gets a default step note of the channel.
  Grid->SetStep(5, true);
  ASSERT_EQ(Notes()->Count, 3);
  const TNoteEvent* n = Notes()->Note(2);
  EXPECT_EQ(n->Pos, 5 * 24);
  EXPECT_EQ(n->Length, 0);
  EXPECT_EQ(n->Id(), Channel->HolderID() + 0x4000);
  EXPECT_EQ(n->Key, 60);

  // Switching off mutes every note of the channel in the step and no other channel's.
  AddNote(60, Channel->HolderID(), false);
  Grid->SetStep(2, false);
  int mutedOwn = 0, mutedOther = 0;
  for (int i = 0; i < Notes()->Count; ++i) {
    const TNoteEvent* e = Notes()->Note(i);
    if (e->Pos >= 48 && e->Pos < 72 && IsEventMuted(e)) (e->Channel == 1 ? mutedOwn : mutedOther)++;
  }
  // The channel's notes at 48 and 60 both lie in step 2 (48 to 71); the note at 50 belongs to
  // channel 0.
  EXPECT_EQ(mutedOwn, 2);
  EXPECT_EQ(mutedOther, 0);
  EXPECT_EQ(Grid->GetStepState(2), 0);
  EXPECT_EQ(Grid->GetStepState(-1), 0);
  EXPECT_EQ(Grid->GetStepState(10000), 0);
}

TEST_F(StepGrid, DraggingFromAnOffStepSwitchesEveryStepOn) {
  const int32_t before = UndoCount();
  Grid->MouseDown(false, 3 * StepWidth + 2, true, true);
  // The move jumps from step 3 to step 5, so step 4 must be filled in between.
  Grid->MouseMove(5 * StepWidth + 1);
  Grid->MouseUp();
  for (int s = 3; s <= 5; ++s) EXPECT_EQ(Grid->GetStepState(s), 1) << s;
  EXPECT_EQ(Grid->GetStepState(6), 0);
  EXPECT_EQ(Notes()->Count, 3);
  // The whole drag is one undo step; the count cannot grow once the history is full.
  EXPECT_EQ(UndoCount(), std::min(before + 1, UndoLevels()));
  EXPECT_EQ(UndoItemAt(0)->Name, "step seq edit");
  // A press on an on step paints off.
  Grid->MouseDown(false, 4 * StepWidth, true, true);
  Grid->MouseUp();
  EXPECT_EQ(Grid->GetStepState(4), 0);
  EXPECT_EQ(Grid->PaintValue, -1);
}

TEST_F(StepGrid, StepLines) {
  Grid->SetStepLineValue(3, 0, NoteParamLanes[1].Default, 1);
  EXPECT_EQ(Grid->StepLine(3), nullptr);  // a default value allocates nothing
  EXPECT_TRUE(IsStepLineDefault(Channel, 3));
  EXPECT_TRUE(Grid->HasNoSteps(3));
  Grid->SetStepLineValue(3, 70, 1, kStepSwitchLane);  // no step 70
  Grid->SetStepLineValue(3, 1, 1, 9);                 // no lane 9
  EXPECT_EQ(Grid->StepLine(3), nullptr);
  Grid->SetStepLineValue(3, 2, 1, kStepSwitchLane);
  ASSERT_NE(Grid->StepLine(3), nullptr);
  EXPECT_FALSE(IsStepLineDefault(Channel, 3));
  EXPECT_FALSE(Grid->HasNoSteps(3));
  EXPECT_FALSE(Grid->IsStepLineSilent(3));
  // Writing one switch creates the whole line with the other lanes at their defaults; 120 is the
  // neutral fine pitch.
  EXPECT_EQ(Grid->StepLine(3)->At(5, 0), 120);
  EXPECT_EQ(FirstEventTick(3), 2 * 24);  // the first switched-on step counts as an event
  Grid->FreeStepLine(3);
  EXPECT_EQ(Grid->StepLine(3), nullptr);
  EXPECT_TRUE(Grid->IsStepLineSilent(3));
}

TEST_F(StepGrid, LaneValueTexts) {
  struct Case {
    int lane;
    int32_t value;
    const char* text;
  };
  // Lane 5 counts ten cents a unit from 120: 130 gives +100, and 300 would give +1800 but stops at
  // +1200.
  const Case cases[] = {
      {0, 64, "Centered"},   {0, 128, "100% right"}, {0, 0, "100% left"}, {1, 100, "78%"},
      {3, 255, "100%"},      {4, 0, "-100%"},        {5, 130, "+100 cents"}, {5, 300, "+1200 cents"},
      {5, 120, "0 cent"},    {6, 24, "0:12"},        {7, 60, ""},          {8, 1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NoteParamValueText(c.lane, c.value), c.text) << c.lane << " " << c.value;
}

TEST_F(StepGrid, PreviewGeometry) {
  StepWidth = 16;
  GridLeftMargin = 4;
  SetStepSeqScroll(2, true);
  EXPECT_EQ(PreviewOffset, 4 - 32);
  EXPECT_EQ(PreviewTickToPixel(24), 16 - 28);
  // Tick 0 would land at -28 but gives -1, while tick 24 keeps its negative -12.
  EXPECT_EQ(PreviewTickToPixel(0), -1);
  EXPECT_EQ(PreviewPixelToTick(-28 + 32), 48);
  EXPECT_EQ(PreviewPixelToTick(-100), 0);
  GridLeftMargin = 0;
  SetStepSeqScroll(0, true);
  EXPECT_EQ(StepHintText(0), "1:01:00");
  EXPECT_EQ(StepHintText(-1), "");
  // StepCount is one past the last step, so it has no hint either.
  EXPECT_EQ(StepHintText(PatternTable[CurrentPattern].StepCount), "");
}

}  // namespace
}  // namespace kw
