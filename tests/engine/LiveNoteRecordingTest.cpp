// Live notes on their way into the song: recording into the recording buffer and the buffer
// of notes played live, step editing into the current pattern, and live notes released when
// their channel is let go of.
#include <gtest/gtest.h>

#include "engine/ChanList.h"
#include "engine/RenderFixture.h"
#include "midi/StepEditing.h"
#include "song/LiveRec.h"
#include "song/ModelSwitches.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"

namespace kw::test {
namespace {

class LiveNoteRecording : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    CurrentPattern = 1;
    StoredSongPos = 0;
    RecordOffset = kNoPosition;  // a song played before may have left one
    RecordedNotes->Clear();
    PlayedNotes->Clear();
  }
  void TearDown() override {
    AutomationRecording = false;
    StepEditing = false;
    StepEditHeldKeys = 0;
    RecordedNotes->Clear();
    PlayedNotes->Clear();
    ResetPattern(1);
    RenderFixture::TearDown();
  }
};

TEST_F(LiveNoteRecording, NotesPlayedWhileRecordingAreHeldUntilReleased) {
  TPublicChannel* c = AddChannel(-1, 0);
  TPublicChannel* other = AddChannel(-1, 0);
  AutomationRecording = true;
  StoredSongPos = 96;
  c->LiveNote(60, 110);
  other->LiveNote(0x40000000 | 62, 100);  // only played: nothing recorded
  ASSERT_EQ(RecordedNotes->Count, 1);
  const TNoteEvent* n = RecordedNotes->Note(0);
  EXPECT_EQ(n->Id(), c->HolderID() + 0x4000);
  EXPECT_EQ(n->Pos, 96);
  EXPECT_EQ(n->Key, 60);
  EXPECT_EQ(n->Length, kHeldLength);
  EXPECT_EQ(n->Velocity, 110);
  EXPECT_EQ(n->FinePitch, 120);
  EXPECT_EQ(PlayedNotes->Count, 1);

  StoredSongPos = 96 + 200;
  c->LiveNote(60, -30);
  EXPECT_EQ(RecordedNotes->Note(0)->Length, 200);
  EXPECT_EQ(RecordedNotes->Note(0)->Release, 30);
  EXPECT_LT(PlayedNotes->Note(0)->Length, kHeldLength);

  // A controller device's note: the default second word (fine pitch 120, release 64).
  c->MidiNote(64, 90, -1);
  ASSERT_EQ(RecordedNotes->Count, 2);
  const TNoteEvent* m = RecordedNotes->Note(RecordedNotes->Count - 1);
  EXPECT_EQ(m->Key, 64);
  EXPECT_EQ(m->Velocity, 90);
  EXPECT_EQ(m->Release, 64);
  EXPECT_EQ(m->Length, kHeldLength);

  // Letting go of the channel closes what it still holds.
  c->LiveNote(67, 100);
  ReleaseLiveNotes(c);
  for (int i = 0; i < RecordedNotes->Count; ++i) EXPECT_LT(RecordedNotes->Note(i)->Length, kHeldLength) << i;
  for (int i = 0; i < PlayedNotes->Count; ++i) EXPECT_LT(PlayedNotes->Note(i)->Length, kHeldLength) << i;
}

TEST_F(LiveNoteRecording, WithoutRecordingOnlyThePlayedNotesBufferKeepsThem) {
  TPublicChannel* c = AddChannel(-1, 0);
  for (int i = 0; i < 1500; ++i) {
    c->LiveNote(60, 100);
    c->LiveNote(60, -64);
  }
  EXPECT_EQ(RecordedNotes->Count, 0);
  EXPECT_LE(PlayedNotes->Count, 34816 / 24);
  EXPECT_GE(PlayedNotes->Count, 1365);
}

TEST_F(LiveNoteRecording, StepEditingWritesAChordWhenItsLastKeyGoesUp) {
  TPublicChannel* c = AddChannel(-1, 0);
  StepEditing = true;
  StoredSongPos = 2 * TicksPerStep;
  c->LiveNote(60, 100);
  c->LiveNote(64, 100);
  EXPECT_EQ(StepEditHeldKeys, 2);
  c->LiveNote(60, -64);
  EXPECT_EQ(StoredSongPos, 2 * TicksPerStep);  // a key is still down
  EXPECT_EQ(PatternTable[1].Notes ? PatternTable[1].Notes->Count : 0, 0);
  c->LiveNote(64, -50);
  EXPECT_EQ(StoredSongPos, 3 * TicksPerStep);  // the cursor moved one step on
  EXPECT_EQ(StepEditHeldKeys, 0);
  EXPECT_EQ(RecordedNotes->Count, 0);
  ASSERT_TRUE(PatternTable[1].Notes);
  ASSERT_EQ(PatternTable[1].Notes->Count, 2);
  for (int i = 0; i < 2; ++i) {
    const TNoteEvent* n = PatternTable[1].Notes->Note(i);
    EXPECT_EQ(n->Pos, 2 * TicksPerStep);
    EXPECT_EQ(n->Length, TicksPerStep);
    EXPECT_EQ(n->Channel, c->Index);
    EXPECT_EQ(n->Release, 50);
  }
}

}  // namespace
}  // namespace kw::test
