/*
 * Checks the song clock: how PPQ, time signature and tempo produce the tick grid, how song data
 * follows a PPQ change, and how positions are split and displayed. The clock lives in globals, so
 * every test starts from the fixture's 96 PPQ, 4/4 and 140 BPM, and the fixture restores these
 * afterwards. Expected values are mostly worked out by hand, with edge cases for rounding,
 * negative ticks and refused input.
 */
#include "song/SongClock.h"

#include <gtest/gtest.h>

#include <cmath>

#include "song/PLRecChannel.h"
#include "song/PositionTexts.h"
#include "SongFixture.h"

namespace kw {
namespace {

using SongClock = SongFixture;

// A step is a quarter of the PPQ, 24 ticks, and 16 steps make a bar of 384. One tick lasts 44100 *
// 60 / (140 * 96) = 196.875 samples.
TEST_F(SongClock, StartGrid) {
  EXPECT_EQ(SongPPQ, 96);
  EXPECT_EQ(TicksPerStep, 24);
  EXPECT_EQ(TicksPerBeat, 96);
  EXPECT_EQ(TicksPerBar, 384);
  EXPECT_EQ(SongPosUnit, 384);
  EXPECT_EQ(StepsPerBar, 16);
  EXPECT_EQ(MinNoteLength, 4);
  EXPECT_EQ(PPQFactor, 0.125f);
  EXPECT_DOUBLE_EQ(SamplesPerTick, 196.875);
}

TEST_F(SongClock, PPQChangesTheGrid) {
  struct Case {
    int32_t ppq;
    int32_t step, beat, bar, minNote;
    float factor;
  };
  // The shortest note is PPQ / 24 but at least 1, so 4 PPQ gives 1 and 960 gives 40. The factor is
  // PPQ / 768.
  const Case cases[] = {
      {192, 48, 192, 768, 8, 0.25f},
      {24, 6, 24, 96, 1, 0.03125f},
      {4, 1, 4, 16, 1, 4 / 768.0f},
      {960, 240, 960, 3840, 40, 1.25f},
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(SetPPQ(k.ppq));
    EXPECT_EQ(TicksPerStep, k.step);
    EXPECT_EQ(TicksPerBeat, k.beat);
    EXPECT_EQ(TicksPerBar, k.bar);
    EXPECT_EQ(SongPosUnit, k.bar);
    EXPECT_EQ(MinNoteLength, k.minNote);
    EXPECT_FLOAT_EQ(PPQFactor, k.factor);
    EXPECT_DOUBLE_EQ(SamplesPerTick, 44100 * 60 / (SongTempo * k.ppq));
  }
}

TEST_F(SongClock, PPQBelowFourIsRefused) {
  // Below 4 a step would be shorter than one tick. A refused value must leave the grid as it was.
  for (int32_t ppq : {3, 1, 0, -96}) {
    EXPECT_FALSE(SetPPQ(ppq));
    EXPECT_EQ(SongPPQ, 96);
    EXPECT_EQ(TicksPerStep, 24);
  }
}

TEST_F(SongClock, TimeSignatureBelowOneIsRefused) {
  EXPECT_FALSE(SetTimeSignature(0, 4));
  EXPECT_FALSE(SetTimeSignature(4, 0));
  EXPECT_EQ(TicksPerBar, 384);
  // Three beats of two steps: 2 * 24 = 48 ticks to the beat and 3 * 48 = 144 to the bar.
  ASSERT_TRUE(SetTimeSignature(3, 2));
  EXPECT_EQ(StepsPerBar, 6);
  EXPECT_EQ(TicksPerBeat, 48);
  EXPECT_EQ(TicksPerBar, 144);
}

TEST_F(SongClock, PPQChangeRetimesTheSong) {
  struct Case {
    int32_t ppq;
    int32_t pos, length;        // a note
    int32_t newPos, newLength;  // after the change
  };
  // Start and end are re-timed separately and the length is their difference. At 48 PPQ the note
  // from 1 to 2 becomes 0.5 to 1, so it starts at 0 with length 1.
  const Case cases[] = {
      {192, 10, 5, 20, 10},
      {48, 1, 1, 0, 1},  // 0.5 rounds to even; the end 1 stays
      {48, 3, 0, 2, 0},  // a step note stays a step note
  };
  for (const Case& k : cases) {
    // Each case changes the PPQ and fills the pattern, so the song is reset first and the
    // containers are fetched after that.
    Restore();
    TNoteRecChannel* notes = PatternNoteChannel(1, false);
    notes->AddNoteFields(k.pos, 0x00004000, k.length, 60, 0x00400078, DefaultNoteBytes);
    PatternCtrlChannel(1, false)->AddValue(k.pos, 7, 1);
    AddMarker(PatternTable[1].Markers, 100, "m", 0);
    PlayedNotes->AddNoteFields(k.pos, 0x00004000, k.length, 60, 0, DefaultNoteBytes);
    ASSERT_TRUE(SetPPQ(k.ppq));
    EXPECT_EQ(notes->Note(0)->Pos, k.newPos);
    EXPECT_EQ(notes->Note(0)->Length, k.newLength);
    EXPECT_EQ(PatternTable[1].Ctrl->Head(0)->Pos, k.newPos);
    EXPECT_EQ(PatternTable[1].Markers[0].Pos, 100 * k.ppq / 96);
    EXPECT_EQ(PlayedNotes->Note(0)->Pos, k.pos);  // the history is not re-timed
    EXPECT_EQ(OldPPQ, 96);
  }
}

TEST_F(SongClock, PPQChangeRetimesPatternItemOffsets) {
  auto* pl = SongPlaylist;
  pl->AddNoteFields(96, static_cast<int32_t>(PatternItemRef(3)), 96, 198, 0x00400078, DefaultNoteBytes);
  pl->AddNoteFields(0, 0x00025000, 96, 197, 0x00400078, DefaultNoteBytes);
  // Items are kept in order of position, so the clip added second at 0 is item 0 and the pattern
  // item at 96 is item 1.
  pl->Item(1)->StartOffset = 12;
  pl->Item(1)->EndOffset = 36;
  pl->Item(0)->SetStartOffsetF(0.5f);  // a clip's float offsets stay
  ASSERT_TRUE(SetPPQ(192));
  EXPECT_EQ(pl->Item(1)->Pos, 192);
  EXPECT_EQ(pl->Item(1)->StartOffset, 24);
  EXPECT_EQ(pl->Item(1)->EndOffset, 72);
  EXPECT_EQ(pl->Item(0)->StartOffsetF(), 0.5f);
  EXPECT_EQ(pl->Item(0)->Length, 192);
}

TEST_F(SongClock, SplitTicksRoundsNegativeTicksDown) {
  TimeDisplayMiddleIsBeat = true;  // the rest splits into beats unless steps are asked for
  struct Case {
    int32_t tick, unit;
    int32_t units, rest, steps, ticks;
  };
  // Units round down, so the rest is never negative: -1 is unit -1 with rest 383, which is 3 beats
  // and 95 ticks. INT32_MIN gives -5592406 with rest 256, or 2 beats and 64 ticks.
  const Case cases[] = {
      {-1, 384, -1, 383, 3, 95},
      {0, 384, 0, 0, 0, 0},
      {385, 384, 1, 1, 0, 1},
      {-384, 384, -1, 0, 0, 0},
      {-385, 384, -2, 383, 3, 95},
      {INT32_MIN, 384, -5592406, 256, 2, 64},
      {INT32_MAX, 384, 5592405, 127, 1, 31},
      {50, 0, 50, 0, 0, 0},  // a zero unit counts as 1
  };
  for (const Case& k : cases) {
    int32_t units, steps, ticks;
    int32_t rest = SplitTicks(k.tick, units, steps, false, k.unit, ticks);
    EXPECT_EQ(units, k.units) << k.tick;
    EXPECT_EQ(rest, k.rest) << k.tick;
    EXPECT_EQ(steps, k.steps) << k.tick;
    EXPECT_EQ(ticks, k.ticks) << k.tick;
  }
  int32_t units, steps, ticks;
  SplitTicks(-1, units, steps, true, 384, ticks);
  // The same rest of 383 in steps of 24 ticks: 15 * 24 + 23.
  EXPECT_EQ(steps, 15);
  EXPECT_EQ(ticks, 23);
  TSongTimeSplit s = SplitSongTime(384 * 120, true, 384);
  EXPECT_EQ(s.UnitDigits, 3);
  EXPECT_EQ(s.DivisorDigits, 2);
}

TEST_F(SongClock, TempoConversions) {
  SetTempo(120.0, false);
  // At 120 BPM a beat of 96 ticks lasts half a second, which is 22050 samples at 44100 Hz.
  EXPECT_DOUBLE_EQ(TicksToMs(96), 500.0);
  EXPECT_DOUBLE_EQ(MsToTicks(500), 96.0);
  EXPECT_EQ(TicksToSamples(96), 22050);
  EXPECT_DOUBLE_EQ(BeatsToTicksF(1.5), 144.0);
  EXPECT_EQ(StepShiftToTicks(24), 12);
  struct Case {
    double set, tempo;
    int32_t milli;
  };
  // The tempo is held between 10 and 522. NaN needs its own care, because it compares false with
  // both limits; it ends at 10.
  const Case cases[] = {{5, 10, 10000},           {600, 522, 522000},  {std::nan(""), 10, 10000},
                        {522, 522, 522000},        {10, 10, 10000},     {140.25, 140.25, 140250},
                        {-INFINITY, 10, 10000},    {INFINITY, 522, 522000}};
  for (const Case& k : cases) {
    SetTempo(k.set, false);
    EXPECT_DOUBLE_EQ(SongTempo, k.tempo) << k.set;
    EXPECT_EQ(SongTempoMilli, k.milli) << k.set;
  }
}

// The tempo counts beats: with three steps to the beat a tick lasts longer.
TEST_F(SongClock, SamplesPerTickFollowTheStepsOfABeat) {
  SetTempo(120.0, false);
  EXPECT_DOUBLE_EQ(SamplesPerTick, 229.6875);
  ASSERT_TRUE(SetTimeSignature(4, 3));
  SetTempo(120.0, false);
  // A beat now has 3 * 24 = 72 ticks, so a tick lasts 44100 * 60 / (120 * 72) = 306.25 samples.
  EXPECT_DOUBLE_EQ(SamplesPerTick, 306.25);
}

TEST_F(SongClock, MainSwingTicks) {
  SetMainSwing(128);
  // A swing of 128 is half a step, 12 of 24 ticks; a PPQ change must work it out again, giving 24
  // of 48.
  EXPECT_EQ(MainSwingTicks, 12);
  SetPPQ(192);
  EXPECT_EQ(MainSwingTicks, 24);
}

TEST_F(SongClock, SongPositionWhilePlayingAndStopped) {
  StoredSongPos = 100.5;
  EXPECT_EQ(GetSongPos(), 100);  // ties to even
  PlayState = 1;
  SongPosition = 50;
  LastJumpPosition = 60;
  // While playing, the stored position is ignored, and here the jump position 60 wins over 50.
  EXPECT_EQ(GetSongPos(), 60);
  // Stopped before the fixture's restore, which sets the clock before it clears PlayState.
  PlayState = 0;
}

TEST_F(SongClock, TimeDisplayInBars) {
  TimeDisplayMiddleIsBeat = true;
  struct Case {
    int32_t pos;
    int32_t bar, step, tick;
  };
  // Bars and beats are shown from 1 and ticks from 0: 485 is one bar, one beat and 5 ticks, shown
  // as 2, 2, 5.
  const Case cases[] = {{0, 1, 1, 0}, {384 + 96 + 5, 2, 2, 5}, {-1, 0, 4, 95}, {-385, -2, 4, 95}};
  for (const Case& k : cases) {
    StoredSongPos = k.pos;
    SyncTimeDisplay();
    UpdateTimeDisplay();
    EXPECT_EQ(TimeDisplay.Numbers[0], k.bar) << k.pos;
    EXPECT_EQ(TimeDisplay.Numbers[1], k.step) << k.pos;
    EXPECT_EQ(TimeDisplay.Numbers[2], k.tick) << k.pos;
  }
  // The fixture's restore does not touch this global.
  StoredSongPos = 0;
}

}  // namespace
}  // namespace kw
