/*
 * Exercises MergeRecordedEvents through the globals it works on. Each test puts notes or
 * controller values into the recording buffers, or touches a value, sets the recording switches,
 * runs the merge and then looks at the current pattern, the playlist or the hold lists. The
 * switches are shared by all tests, so the fixture sets them before each one and puts back those
 * that tests change.
 */
#include "song/LiveRec.h"

#include <gtest/gtest.h>

#include "song/EventIDs.h"
#include "song/Undo.h"
#include "song/ModelSwitches.h"
#include "SongFixture.h"

namespace kw {
namespace {

class LiveRecording : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    LoopRecording = BlendRecording = StepEditing = PerformanceMode = false;
    // kNoPosition and -1 are the idle values. The merge returns to them itself, which the
    // automation test checks.
    RecordOffset = kNoPosition;
    RecordEndTick = -1;
    UpdatePatternLength(CurrentPattern);
  }
  void TearDown() override {
    LoopRecording = BlendRecording = false;
    // Reset here rather than in the test body, so it also happens when an ASSERT ends the test
    // early.
    SongMode = 0;
    SongFixture::TearDown();
  }
  static TNoteRecChannel* Pattern() { return PatternNoteChannel(CurrentPattern, false); }
  // The channel sits above the low 16 bits: channel 1 gives 0x14000. The default key 60 differs
  // from the 50 of Existing, which lets a test tell recorded notes from old ones.
  static void Record(int32_t pos, int32_t length, int32_t channel, int key = 60) {
    RecordedNotes->AddNoteFields(pos, (channel << 16) + 0x4000, length, key, 0x00400078, DefaultNoteBytes);
  }
  static void Existing(int32_t pos, int32_t channel, int key = 50) {
    Pattern()->AddNoteFields(pos, (channel << 16) + 0x4000, 12, key, 0x00400078, DefaultNoteBytes);
  }
};

TEST_F(LiveRecording, HeldNotesAreDropped) {
  Record(0, kHeldLength, 0);
  Record(24, 48, 0);
  MergeRecordedEvents();
  ASSERT_EQ(Pattern()->Count, 1);
  EXPECT_EQ(Pattern()->Note(0)->Pos, 24);
  EXPECT_EQ(Pattern()->Note(0)->Length, 48);
  EXPECT_EQ(RecordedNotes->Count, 0);
  EXPECT_EQ(UndoItemAt(0)->Name, "recorded stuff");
  EXPECT_EQ(UndoItemAt(0)->Kinds, 2);
}

// A value the user touched holds its automation and links until the pass's merge; a stop
// merges even when nothing was recorded.
TEST_F(LiveRecording, TheMergeGivesHeldValuesBackToTheirAutomationAndLinks) {
  ProcessEventValue(kTempoID, 130000, REC_Apply | REC_Hold);
  // Both lists must be filled before the merge, or the checks for empty lists below would prove
  // nothing.
  ASSERT_FALSE(AutomationHoldList.empty());
  ASSERT_FALSE(LinkHoldList.empty());
  MergeRecordedEvents();
  EXPECT_TRUE(AutomationHoldList.empty());
  EXPECT_TRUE(LinkHoldList.empty());
}

TEST_F(LiveRecording, LoopRecordingWrapsIntoThePattern) {
  LoopRecording = true;
  ASSERT_EQ(PatternTable[CurrentPattern].Length, 384);
  // 400 lies past the pattern's 384 ticks, so the note lands at 400 - 384 = 16.
  Record(400, 24, 0);
  MergeRecordedEvents();
  ASSERT_EQ(Pattern()->Count, 1);
  EXPECT_EQ(Pattern()->Note(0)->Pos, 16);
  EXPECT_EQ(Pattern()->Note(0)->Length, 24);
}

TEST_F(LiveRecording, RecordedNotesReplaceTheirChannelsSpanUnlessBlending) {
  for (bool blend : {false, true}) {
    ResetPattern(CurrentPattern);
    BlendRecording = blend;
    // This note is 12 ticks long and reaches 102, into the span that starts at 96. It still
    // survives, because its start decides.
    Existing(90, 1);   // before the span
    Existing(100, 1);  // inside it
    Existing(150, 1);  // inside it
    Existing(120, 2);  // another channel
    Record(96, 24, 1);
    Record(168, 24, 1);  // ends at 191
    MergeRecordedEvents();
    int own = 0, other = 0, recorded = 0;
    for (int i = 0; i < Pattern()->Count; ++i) {
      const TNoteEvent* n = Pattern()->Note(i);
      if (n->Channel == 2) ++other;
      else if (n->Key == 60) ++recorded;
      else ++own;
    }
    EXPECT_EQ(recorded, 2) << blend;
    EXPECT_EQ(other, 1) << blend;
    EXPECT_EQ(own, blend ? 3 : 1) << blend;
  }
}

TEST_F(LiveRecording, AutomationReplacesOnlyItsIdInTheRecordedSpan) {
  TCtrlRecChannel* ctrl = PatternCtrlChannel(CurrentPattern, false);
  ctrl->AddValue(100, 7, 1);
  ctrl->AddValue(300, 7, 2);
  ctrl->AddValue(500, 7, 3);
  ctrl->AddValue(300, 8, 4);
  RecordedCtrlEvents->AddValue(200, 7, 10);
  RecordedCtrlEvents->AddValue(250, 7, 11);
  // Stretches the span past the last recorded value at 250, so the old value of id 7 at 300 goes
  // too. The one at 500 stays, as does id 8 at 300.
  RecordEndTick = 400;
  MergeRecordedEvents();
  std::vector<std::pair<int32_t, int32_t>> got;
  for (int i = 0; i < ctrl->Count; ++i) got.push_back({ctrl->GetEventAtPos(i)->Pos, ctrl->GetEventAtPos(i)->Value});
  std::vector<std::pair<int32_t, int32_t>> want = {{100, 1}, {200, 10}, {250, 11}, {300, 4}, {500, 3}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(RecordEndTick, -1);
  EXPECT_EQ(RecordOffset, kNoPosition);
}

TEST_F(LiveRecording, RecordOffsetShiftsAndSongModePlacesABlock) {
  RecordOffset = 768;
  Record(800, 24, 0);
  MergeRecordedEvents();
  ASSERT_EQ(Pattern()->Count, 1);
  EXPECT_EQ(Pattern()->Note(0)->Pos, 32);

  ResetPattern(CurrentPattern);
  UpdatePatternLength(CurrentPattern);
  SongMode = 1;
  // In song mode the block starts at a multiple of the 384 tick pattern length: 2 * 384 = 768,
  // which leaves the note at 232.
  Record(1000, 24, 0);
  MergeRecordedEvents();
  ASSERT_EQ(SongPlaylist->Count, 1);
  EXPECT_EQ(SongPlaylist->Item(0)->Pos, 768);
  EXPECT_EQ(SongPlaylist->Item(0)->Reference(), kPatternBlockRef);
  EXPECT_EQ(Pattern()->Note(0)->Pos, 1000 - 768);
  // A pattern that already has a block is not recorded into again.
  Record(1000, 24, 0);
  MergeRecordedEvents();
  EXPECT_EQ(Pattern()->Count, 1);
  EXPECT_EQ(RecordedNotes->Count, 0);
}

TEST_F(LiveRecording, AMergeCalledDuringAMergeReturnsAtOnce) {
  Record(24, 24, 0);
  // Set by hand to imitate a merge in progress. The recorded note must stay buffered for the next
  // merge.
  MergingRecording = true;
  MergeRecordedEvents();
  EXPECT_EQ(RecordedNotes->Count, 1);
  EXPECT_EQ(Pattern()->Count, 0);
  MergingRecording = false;
  MergeRecordedEvents();
  EXPECT_EQ(Pattern()->Count, 1);
}

}  // namespace
}  // namespace kw
