#include "midi/StepEditing.h"

#include <gtest/gtest.h>

#include "engine/EngineServices.h"
#include "midi/LiveFixture.h"

namespace kw {
namespace {

class StepEditingTest : public test::LiveFixture {};

TEST_F(StepEditingTest, TheStepGridIsNeverBelowAQuarterStep) {
  struct {
    int32_t RollChannel, RollSnap, MainSnap, Ticks;
  } cases[] = {
      {-1, 0, 1, 6},     // main snap of one tick
      {-1, 0, 0, 24},    // a snap without a size: one step
      {-1, 0, 96, 96},
      {2, 2, 96, 6},     // the piano roll's snap wins when it shows a channel
      {2, 48, 1, 48},
  };
  for (auto& c : cases) {
    Hooks.RollChannel = c.RollChannel;
    Hooks.RollSnap = c.RollSnap;
    Hooks.MainSnap = c.MainSnap;
    EXPECT_EQ(StepEditStepTicks(), c.Ticks) << c.RollChannel << " " << c.RollSnap << " " << c.MainSnap;
  }
  SetPPQ(192);
  Hooks.RollChannel = -1;
  Hooks.MainSnap = 1;
  EXPECT_EQ(StepEditStepTicks(), 12);
}

TEST_F(StepEditingTest, SwitchingOnStopsPlaybackAndSnapsThePositionToTheGrid) {
  StoredSongPos = 37;
  TransportStateDirty = false;
  SetStepEditing(true);
  EXPECT_TRUE(StepEditing);
  EXPECT_EQ(Hooks.Disarms, 1);
  EXPECT_EQ(StoredSongPos, 48);
  EXPECT_EQ(PlayRangeEnd, 0x7FFFFFFF);  // step editing writes on past the pattern's end
  EXPECT_EQ(Hooks.StepButtonUpdates, 1);
  EXPECT_TRUE(TransportStateDirty);
  SetStepEditing(true);  // unchanged: nothing
  EXPECT_EQ(Hooks.StepButtonUpdates, 1);
  SetStepEditing(false);
  EXPECT_FALSE(StepEditing);
  EXPECT_EQ(StoredSongPos, 48);
  // Playing in song mode, the switch stops the song and goes to pattern mode, both of which
  // take the position back to the range start.
  SetPlayMode(1, 0);
  SetTransportState(1, 0);
  ASSERT_NE(PlayState, 0);
  SetStepEditing(true);
  EXPECT_EQ(PlayState, 0);
  EXPECT_EQ(SongMode, 0);
  EXPECT_EQ(StoredSongPos, 0);
}

TEST_F(StepEditingTest, StepMovesAndNudgesKeepThePositionAtZeroOrAfter) {
  StoredSongPos = 24;
  StepEditHeldKeys = 2;
  StepEditMove(-5, false);
  EXPECT_EQ(StoredSongPos, 0);
  EXPECT_EQ(StepEditHeldKeys, 0);
  StepEditMove(3, true);
  EXPECT_EQ(StoredSongPos, 72);
  StepEditing = true;
  NudgeSongPosition(-1);  // while step editing a nudge is a step
  EXPECT_EQ(StoredSongPos, 48);
  StepEditing = false;
  StoredSongPos = 400;
  NudgeSongPosition(1);
  EXPECT_EQ(StoredSongPos, 768);
  QueuedJumpPosition = 1000;  // a queued jump is where nudges start
  NudgeSongPosition(1);
  EXPECT_EQ(StoredSongPos, 1152);
  NudgeSongPosition(-9);
  EXPECT_EQ(StoredSongPos, 0);
  SongPosEditable = false;
  NudgeSongPosition(1);
  EXPECT_EQ(StoredSongPos, 0);
  EXPECT_EQ(Hooks.Follows, 5);  // the editors follow after every nudge
}

TEST_F(StepEditingTest, MarkerJumpsGoToTheNextOrPreviousMarkerAndWrap) {
  SongMode = 1;
  Markers(SongMarkers, {0, 100, 200});
  struct {
    double From;
    int32_t Direction, Index;
  } cases[] = {{150, +1, 2}, {150, -1, 0}, {250, +1, 0}, {0, +1, 1}, {100, -1, 0}, {50, -1, 2}};
  for (auto& c : cases) {
    StoredSongPos = c.From;
    EXPECT_EQ(JumpToMarker(c.Direction, false), c.Index) << c.From << " " << c.Direction;
    EXPECT_EQ(StoredSongPos, SongMarkers[c.Index].Pos);
  }
  EXPECT_EQ(HintBarText(), "Jumped to Marker #3");
  SongPosEditable = false;
  EXPECT_EQ(JumpToMarker(1, false), -1);
  SongPosEditable = true;
  ClearMarkers(SongMarkers);
  EXPECT_EQ(JumpToMarker(1, false), -1);
}

TEST_F(StepEditingTest, MarkerJumpsSelectASpanOrStayInsideTheEditorsSelection) {
  CurrentPattern = 3;
  Markers(PatternTable[3].Markers, {0, 100, 200, 300});
  Hooks.PianoRoll = true;
  StoredSongPos = 150;
  EXPECT_EQ(JumpToMarker(+1, true), 2);
  EXPECT_EQ(Hooks.Selections.back(), (std::vector<int32_t>{ekPianoRoll, 200, 300}));
  StoredSongPos = 250;
  EXPECT_EQ(JumpToMarker(+1, true), 3);  // the last marker selects nothing
  EXPECT_EQ(Hooks.Selections.back(), (std::vector<int32_t>{ekPianoRoll, 300, 300}));
  // A time selection over 100..200: a jump from 150 forward to 200 stays; from 250 forward
  // (to 300, outside) moves on round to 100.
  Hooks.SelStart = 100;
  Hooks.SelEnd = 200;
  StoredSongPos = 150;
  EXPECT_EQ(JumpToMarker(+1, false), 2);
  StoredSongPos = 250;
  EXPECT_EQ(JumpToMarker(+1, false), 1);
}

}  // namespace
}  // namespace kw
