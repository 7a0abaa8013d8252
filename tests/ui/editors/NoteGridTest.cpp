// The note grid's model without a window: rows and pixels, the boxes of the notes in view
// (step notes at most 2 x 3 x scale + 1 wide), ghosts, the scale handle, the hit test, the
// note being drawn, marquee marks, mono paint, slicing along a line and the scrub preview's
// voices.
#include "ui/editors/NoteGrid.h"

#include <gtest/gtest.h>

#include <vector>

#include "song/EventItems.h"
#include "song/SongClock.h"

namespace kw {
namespace {

constexpr int32_t kLead = 0x00024000;
constexpr int32_t kBass = 0x00034000;

// One pixel a tick and ten pixels a row let the tests read x as a tick and work out y by hand.
// With 132 rows the top of row r lies at (131 - r) x 10, so row 60 starts at 710 as long as
// nothing is scrolled.
class NoteGridModel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SetPPQ(96));
    ASSERT_TRUE(SetTimeSignature(4, 4));
    g.Notes = &notes;
    g.SetChannelKey(kLead);
    g.RowHeight = 10;
    g.View.Width = 800;
    g.View.Height = 600;
    g.View.PixelsPerTick = g.View.TicksPerPixel = 1;
  }
  int Add(int32_t pos, int32_t length, int key, int32_t id = kLead) { return test::AddNote(notes, pos, length, key, id); }
  // The middle of a row's pixels.
  int32_t RowMiddle(int row) const { return g.RowToY(row) + g.RowHeight / 2; }
  TNoteRecChannel notes;
  TNoteGrid g;
};

TEST_F(NoteGridModel, RowsAboveTheFirstGiveTheHighestAndBelowTheLastZero) {
  // Points outside the rows are clamped to the nearest one. At ten pixels a row y 9 is still row
  // 131, y 10 is the next one down, and 1315 falls in the last of the 132 rows.
  const struct {
    int32_t Y, Row;
  } cases[] = {{-5, 131}, {-500, 131}, {0, 131}, {9, 131}, {10, 130}, {1315, 0}, {5000, 0}};
  for (const auto& c : cases) EXPECT_EQ(g.YToRow(c.Y), c.Row) << c.Y;
  g.View.VScroll = 600;
  EXPECT_EQ(g.YToRow(0), 71);
  EXPECT_EQ(g.RowToY(71), 0);
  EXPECT_NEAR(g.FractionalRowAt(g.YOfFractionalRow(70.25)), 70.25, 1e-9);
}

TEST_F(NoteGridModel, AStepNoteIsAShortBoxNeverWiderThanSixTimesTheScalePlusOne) {
  const struct {
    double Scale, PixelsPerTick;
    // The limit at scale 1.5 is 9 and not 10: half the box is 3 x 1.5 = 4.5 pixels, counted as 4,
    // which gives 2 x 4 + 1. The zoom takes no part in it.
    int32_t MaxWidth;
  } cases[] = {{1, 1, 7}, {1, 4, 7}, {1.5, 1, 9}, {1.5, 8, 9}, {1, 0.05, 7}};
  Add(200, 0, 60);
  // At 8 pixels a tick, tick 200 lies at x 1600, beyond the fixture's 800 pixels, and the note
  // would not be in view.
  g.View.Width = 4000;
  for (const auto& c : cases) {
    g.View.Scale = c.Scale;
    g.View.PixelsPerTick = c.PixelsPerTick;
    // The two zoom fields are reciprocals kept separately, so a change to one has to be made to
    // the other as well.
    g.View.TicksPerPixel = 1 / c.PixelsPerTick;
    g.BuildVisibleNotes();
    ASSERT_EQ(g.Visible.size(), 1u);
    const TVisibleNote& v = g.Visible[0];
    EXPECT_LE(v.Right - v.Left, c.MaxWidth) << c.Scale << " " << c.PixelsPerTick;
    EXPECT_GE(v.Right - v.Left, 1);
    EXPECT_LE(v.Left, g.ScreenX(200));
    EXPECT_GT(v.Right, g.ScreenX(200));
  }
}

TEST_F(NoteGridModel, OtherChannelsAreCachedAndHitOnlyAsGhosts) {
  Add(100, 50, 60, kBass);
  for (bool ghosts : {false, true}) {
    g.GhostChannels = ghosts;
    g.BuildVisibleNotes();
    EXPECT_TRUE(g.Visible.empty());
    EXPECT_EQ(g.Ghosts.size(), ghosts ? 1u : 0u);
    // What counts here is the side effect: HitTest leaves the index of the note under the point in
    // HotIndex, or -1. Tick 120 lies inside the note's 100 to 150.
    g.HitTest(120, RowMiddle(60));
    EXPECT_EQ(g.HotIndex, ghosts ? 0 : -1) << ghosts;
  }
}

TEST_F(NoteGridModel, TheScaleHandleNeedsTwoSelectedNotesOrOneByTouch) {
  const int a = Add(0, 100, 60), b = Add(50, 150, 62);
  // The handle stands at the latest end among the selected notes: 0 + 100 and 50 + 150 give 200,
  // the first note alone gives 100. A Tick of -1 means no handle.
  struct {
    std::vector<int> Selected;
    bool Touch;
    int32_t Tick;
  } cases[] = {{{a, b}, false, 200}, {{a}, false, -1}, {{a}, true, 100}, {{}, true, -1}};
  for (const auto& c : cases) {
    notes.DeselectAll();
    for (int i : c.Selected) SelectEvent(notes.Note(i));
    g.Touch = c.Touch;
    g.BuildVisibleNotes();
    EXPECT_EQ(g.HandleTick, c.Tick) << c.Selected.size() << c.Touch;
  }
  // The handle is hit before the notes.
  notes.DeselectAll();
  SelectEvent(notes.Note(a));
  SelectEvent(notes.Note(b));
  g.Touch = false;
  g.BuildVisibleNotes();
  EXPECT_EQ(g.HitTest(200, g.HandleY), hzScaleHandle);
}

TEST_F(NoteGridModel, TheHitTestFindsBodiesAndResizingEdges) {
  Add(100, 100, 60);
  g.BuildVisibleNotes();
  // The note covers x 100 to 199. 199 is its right edge from the start, while 101 counts as body
  // as long as LeftResizing is off. A miss gives zone 0 and index -1.
  const struct {
    int32_t X, Zone, Hot;
  } cases[] = {{150, hzBody, 0}, {199, hzRightEdge, 0}, {101, hzBody, 0}, {300, 0, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(g.HitTest(c.X, RowMiddle(60)), c.Zone) << c.X;
    EXPECT_EQ(g.HotIndex, c.Hot) << c.X;
  }
  g.LeftResizing = true;
  EXPECT_EQ(g.HitTest(101, RowMiddle(60)), hzLeftEdge);
}

// Where a selected or grouped note touches a selected or same-group neighbour on its row, the
// shared edge is body (the pair moves); elsewhere, or with the left Shift key, it resizes.
TEST_F(NoteGridModel, TheEdgeANoteSharesWithItsSelectionOrGroupIsBody) {
  // SharedRight is the zone at x 199 in the first note, SharedLeft the one at x 201 in the second,
  // OuterRight the one at x 299. The rows take away one condition at a time: a selected pair loses
  // its body edge with one note unselected, with Aware off or with the neighbour on key 61; a
  // grouped pair loses it with Groups off or with groups 3 and 4.
  const struct {
    bool SelectA, SelectB;
    uint16_t GroupA, GroupB;
    bool Groups, Aware;
    int NeighbourKey;
    int32_t SharedRight, SharedLeft, OuterRight;
  } cases[] = {
      {false, false, 0, 0, false, true, 60, hzRightEdge, hzLeftEdge, hzRightEdge},
      {true, true, 0, 0, false, true, 60, hzBody, hzBody, hzRightEdge},
      {true, false, 0, 0, false, true, 60, hzRightEdge, hzLeftEdge, hzRightEdge},
      {true, true, 0, 0, false, false, 60, hzRightEdge, hzLeftEdge, hzRightEdge},
      {true, true, 0, 0, false, true, 61, hzRightEdge, hzLeftEdge, hzRightEdge},
      {false, false, 3, 3, true, true, 60, hzBody, hzBody, hzRightEdge},
      {false, false, 3, 3, false, true, 60, hzRightEdge, hzLeftEdge, hzRightEdge},
      {false, false, 3, 4, true, true, 60, hzRightEdge, hzLeftEdge, hzRightEdge},
  };
  g.LeftResizing = true;
  for (const auto& c : cases) {
    notes.Clear();
    const int a = Add(100, 100, 60), b = Add(200, 100, c.NeighbourKey);
    if (c.SelectA) SelectEvent(notes.Note(a));
    if (c.SelectB) SelectEvent(notes.Note(b));
    notes.Note(a)->Group = c.GroupA;
    notes.Note(b)->Group = c.GroupB;
    g.GroupsEnabled = c.Groups;
    g.GroupAware = c.Aware;
    g.BuildVisibleNotes();
    g.HandleTick = -1;  // the selection's scale handle is another test's
    const int row = c.NeighbourKey;
    EXPECT_EQ(g.HitTest(199, RowMiddle(60)), c.SharedRight) << c.SelectA << c.SelectB << " groups " << c.GroupA << c.GroupB;
    EXPECT_EQ(g.HitTest(201, RowMiddle(row)), c.SharedLeft) << c.SelectA << c.SelectB << " groups " << c.GroupA << c.GroupB;
    EXPECT_EQ(g.HitTest(299, RowMiddle(row)), c.OuterRight);
  }
}

TEST_F(NoteGridModel, APendingNoteIsResetToTheDefaultsAndTakesSlideAndPorta) {
  g.Template.Velocity = 10;
  g.Template.Length = 48;
  g.ColorGroup = 5;
  // Slide shows in the id, which grows by 8, and porta in the flags, where 0x10 joins the colour
  // group 5 in the low bits. The template's velocity of 10 must come out as 100 with reset on,
  // while its length of 48 is taken over.
  struct {
    bool Slide, Porta;
    int32_t Id;
    uint8_t Flags;
  } cases[] = {{false, false, kLead, 5}, {true, false, kLead + 8, 5}, {false, true, kLead, 5 | 0x10}};
  for (const auto& c : cases) {
    g.SlideDown = c.Slide;
    g.PortaDown = c.Porta;
    g.PreparePendingItem(96, 64, true);
    const TNoteEvent& p = g.Pending;
    EXPECT_EQ(p.Pos, 96);
    EXPECT_EQ(p.Key, 64);
    EXPECT_EQ(p.Length, 48) << "from the template";
    EXPECT_EQ(p.Id(), c.Id);
    EXPECT_EQ(p.FlagsByte, c.Flags);
    EXPECT_EQ(p.FinePitch, 120);
    EXPECT_EQ(p.Release, 64);
    EXPECT_EQ(p.Pan, 64);
    EXPECT_EQ(p.Velocity, 100);
    EXPECT_EQ(p.ModX, 128);
    EXPECT_EQ(p.ModY, 128);
  }
  g.PreparePendingItem(96, 64, false);
  EXPECT_EQ(g.Pending.Velocity, 10) << "without reset the template's bytes stay";
}

TEST_F(NoteGridModel, InsertingInMode2TakesAnEdgeOnlyOverlapMode1None) {
  Add(0, 96, 60);
  g.Template.Length = 96;
  // The note in place covers 0 to 96 and the new one is 96 long. At tick 90 they share 6 ticks,
  // which mode 2 accepts and mode 1 refuses; at 40 they share 56, too many for mode 2. At 96 they
  // just touch, and mode 0 inserts at 10 despite the overlap.
  const struct {
    int32_t Mode, Tick;
    bool Added;
  } cases[] = {{1, 90, false}, {2, 90, true}, {2, 40, false}, {1, 96, true}, {0, 10, true}};
  for (const auto& c : cases) {
    const int before = notes.Count;
    g.PreparePendingItem(c.Tick, 60, true);
    const int32_t index = g.InsertPendingNote(c.Mode);
    EXPECT_EQ(index >= 0, c.Added) << c.Mode << " " << c.Tick;
    EXPECT_EQ(notes.Count, before + (c.Added ? 1 : 0));
    if (c.Added) {
      notes.DeleteNote(index, false);
      EXPECT_EQ(g.GestureMarker, 0);
    }
  }
  TNoteGrid unprepared;
  unprepared.Notes = &notes;
  EXPECT_EQ(unprepared.InsertPendingNote(0), -1);
}

TEST_F(NoteGridModel, AMarqueeOfNoWidthMarksWhatItCrosses) {
  Add(0, 96, 60);
  Add(96, 96, 60);
  Add(0, 96, 70);
  int undoSteps = 0;
  g.SaveSelectionUndo = [&] { ++undoSteps; };
  // Both ticks are 50 and the keys run from 55 to 65. Tick 50 crosses the note from 0 to 96 on key
  // 60; the one at 96 starts later, and key 70 lies above the range.
  g.Marquee = {50, 50, 55, 65, false};
  EXPECT_TRUE(g.MarkInRect(true));
  EXPECT_EQ(undoSteps, 1) << "one step for the first change";
  std::vector<bool> marked;
  for (int i = 0; i < notes.Count; ++i) marked.push_back(notes.Note(i)->FlagsByte & kNoteMark);
  // Container order (a note goes before those already at its tick): (0, 70), (0, 60), (96, 60).
  EXPECT_EQ(marked, (std::vector<bool>{false, true, false}));
  EXPECT_FALSE(g.MarkInRect(true)) << "nothing changes again";
  g.ClearMarks();
  EXPECT_FALSE(notes.Note(0)->FlagsByte & kNoteMark);
}

TEST_F(NoteGridModel, MonoPaintMovesTheUpperOfTwoRowsEquallyFar) {
  Add(0, 96, 58);
  Add(0, 96, 62);
  // Keys 58 and 62 are both two rows from 60, so a tie decides which note moves. Had the lower one
  // moved, the keys would read 62 and 60.
  g.MonoPaintAt(10, 60, dmMonoPaint);
  std::vector<int> keys;
  for (int i = 0; i < notes.Count; ++i) keys.push_back(notes.Note(i)->Key);
  // Container order: the note of row 62 (now 60), then the one of row 58.
  EXPECT_EQ(keys, (std::vector<int>{60, 58}));
  // On an empty column it draws a note up to the next one.
  g.Template.Length = 500;
  g.MonoPaintAt(200, 61, dmMonoPaint);
  // The note at 200 was drawn first, with the template's 500 ticks, so that this one has a next
  // note to stop at: 200 - 150 leaves it 50.
  g.MonoPaintAt(150, 61, dmMonoPaint);
  ASSERT_EQ(notes.Count, 4);
  EXPECT_EQ(notes.Note(2)->Pos, 150);
  EXPECT_EQ(notes.Note(2)->Length, 50);
}

TEST_F(NoteGridModel, AMuteSweepFromAMutedNoteUnmutesAndLeavesTheOthers) {
  Add(0, 24, 60);
  Add(24, 24, 60);
  Add(48, 24, 60);
  notes.Note(0)->FlagsByte |= kNoteMuted;
  notes.Note(2)->FlagsByte |= kNoteMuted;
  // The note met first sets the direction of the sweep: it is muted, so the sweep unmutes. A plain
  // toggle would mute the middle note, which started out unmuted.
  for (int32_t t : {0, 24, 48}) g.MonoPaintAt(t, 60, dmMuteSweep);
  for (int i = 0; i < notes.Count; ++i) EXPECT_FALSE(IsEventMuted(notes.Note(i))) << i;
  EXPECT_EQ(notes.Count, 3) << "a sweep draws nothing";
}

TEST_F(NoteGridModel, ASliceAtANotesStartOrEndLeavesItWhole) {
  // The note covers 100 to 200. A cut at either end would leave a piece of no length, so none is
  // made; a cut at 101 gives pieces of 1 and 99 ticks.
  const struct {
    int32_t Tick;
    int Count;
  } cases[] = {{100, 1}, {200, 1}, {101, 2}, {150, 2}, {199, 2}};
  for (const auto& c : cases) {
    notes.Clear();
    Add(100, 100, 60);
    TNoteGrid::TCutLine line{c.Tick, RowMiddle(62), c.Tick, RowMiddle(58)};
    g.SliceAlongLine(line, false, false, true);
    EXPECT_EQ(notes.Count, c.Count) << c.Tick;
  }
  // The shorter piece is selected, or deleted.
  EXPECT_EQ(notes.Note(0)->Length, 99);
  EXPECT_TRUE(IsEventSelected(notes.Note(1)));
  notes.Clear();
  Add(100, 100, 60);
  // The cut at 130 leaves 30 ticks before it and 70 after. The second argument has the shorter
  // piece deleted, so the remaining note starts at 130.
  g.SliceAlongLine({130, RowMiddle(62), 130, RowMiddle(58)}, true, false, false);
  ASSERT_EQ(notes.Count, 1);
  EXPECT_EQ(notes.Note(0)->Pos, 130);
  EXPECT_EQ(notes.Note(0)->Length, 70);
}

TEST_F(NoteGridModel, TheScrubPreviewKeepsAVoicePerNoteItCovers) {
  Add(0, 96, 60);
  Add(96, 96, 62);
  Add(96, 96, 64);
  // A note goes in before those already at its tick, so index 2 is key 62, and the audible note at
  // index 1 is key 64.
  notes.Note(2)->FlagsByte |= kNoteMuted;
  g.PreviewRange(10, 20);
  ASSERT_EQ(g.PreviewVoices.size(), 1u);
  EXPECT_EQ(g.PreviewVoices[0].VoiceId, 0x21000);
  g.PreviewRange(90, 100);
  ASSERT_EQ(g.PreviewVoices.size(), 2u) << "the muted note stays silent";
  EXPECT_EQ(g.PreviewVoices[0].VoiceId, 0x21000) << "a covered note keeps its voice";
  EXPECT_EQ(g.PreviewVoices[1].VoiceId, 0x21020);
  g.PreviewRange(150, 160);
  ASSERT_EQ(g.PreviewVoices.size(), 1u);
  EXPECT_EQ(g.PreviewVoices[0].Index, 1);
  g.StopPreview(true);
  EXPECT_TRUE(g.PreviewVoices.empty());
}

}  // namespace
}  // namespace kw
