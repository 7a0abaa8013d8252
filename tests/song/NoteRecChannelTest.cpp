/*
 * Checks the note container: how it orders, measures, closes, groups, cuts, selects and deletes
 * its notes. A test usually fills a container through Add and then looks notes up by index, so the
 * order matters: notes sort by position, and a note added at a taken tick goes before those
 * already there. Several operations first mark notes and leave the removal to DeleteMarked, after
 * which indexes have changed. Group numbers are shared by the whole container, and 0 means no
 * group.
 */
#include "song/NoteRecChannel.h"

#include <gtest/gtest.h>

#include <vector>

#include "song/EventItems.h"

namespace kw {
namespace {

constexpr int32_t kChan2 = 0x00024000;  // notes of channel 2
constexpr int32_t kChan3 = 0x00034000;

// Adds a plain note and returns its index.
int Add(TNoteRecChannel& c, int32_t pos, int32_t length, int key = 60, int32_t id = kChan2,
        int group = 0) {
  return test::AddNote(c, pos, length, key, id, group);
}

std::vector<int> Groups(const TNoteRecChannel& c) {
  std::vector<int> g;
  for (int i = 0; i < c.Count; ++i) g.push_back(c.Note(i)->Group);
  return g;
}

TEST(NoteRecChannel, DefaultNoteBytes) {
  TNoteRecChannel c;
  TNoteEvent n;
  // The note is filled with a pattern first, so a field that InitEvent left alone would show up as
  // a wrong value.
  std::memset(&n, 0xAB, sizeof(n));
  c.InitEvent(&n);
  EXPECT_EQ(n.Pos, 0);
  EXPECT_EQ(n.Id(), 0);
  EXPECT_EQ(n.FinePitch, 120);
  EXPECT_EQ(n.Release, 64);
  EXPECT_EQ(n.Pan, 64);
  EXPECT_EQ(n.Velocity, 100);
  EXPECT_EQ(n.ModX, 128);
  EXPECT_EQ(n.ModY, 128);
  // The argument 7 lands in the second byte as the velocity. The other bytes are the defaults
  // checked above: 0x40 is 64 and 0x80 is 128.
  EXPECT_EQ(DefaultNoteTail(7), 0x80800740u);
}

TEST(NoteRecChannel, SecondNoteAtATickStandsFirst) {
  TNoteRecChannel c;
  Add(c, 0, 10, 60);
  Add(c, 48, 10, 61);
  Add(c, 48, 10, 62);
  EXPECT_EQ(c.Note(1)->Key, 62);
  EXPECT_EQ(c.Note(2)->Key, 61);
}

// A note of length 0 counts one tick, so it gives 1 and not 0. In the third case the first note
// ends last, so looking at the last note alone would give 15. The held note would pass the 32-bit
// limit and is stopped at the largest value.
TEST(NoteRecChannel, LengthIsTheLatestEnd) {
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> notes;  // position, length
    int32_t length;
  };
  const std::vector<Case> cases = {
      {{}, 0},
      {{{0, 0}}, 1},
      {{{0, 100}, {10, 5}}, 100},
      {{{0, 5}, {90, 10}}, 100},
      {{{100, kHeldLength + 3}}, 2147483647},  // a held note does not overflow
  };
  for (const Case& k : cases) {
    TNoteRecChannel c;
    for (auto [p, l] : k.notes) Add(c, p, l);
    EXPECT_EQ(c.GetLength(), k.length);
  }
}

// The third argument matches the 1 above kHeldLength in the notes' lengths. With key 60 the note
// at 10 is closed and the older one at 0 stays held. With any key at tick 40 the newest held note
// is the one at 11, which gets 40 - 11 = 29 ticks.
TEST(NoteRecChannel, CloseHeldNoteClosesOnlyTheNewest) {
  TNoteRecChannel c;
  Add(c, 0, kHeldLength + 1, 60);
  Add(c, 10, kHeldLength + 1, 60);
  Add(c, 11, kHeldLength + 1, 64);
  c.CloseHeldNote(11, kChan2, 1, 60, 90, 4);
  EXPECT_EQ(c.Note(0)->Length, kHeldLength + 1);
  EXPECT_EQ(c.Note(1)->Length, 4);  // ended one tick after its start: the minimum length
  EXPECT_EQ(c.Note(1)->Release, 90);
  c.CloseHeldNote(40, kChan2, 1, kAnyKey, 10, 4);
  EXPECT_EQ(c.Note(2)->Length, 29);
  EXPECT_EQ(c.Note(0)->Length, kHeldLength + 1);
  // The compaction drops notes still held.
  c.DeleteMarked();
  EXPECT_EQ(c.Count, 2);
}

TEST(NoteRecChannel, DeleteMarkedDropsNegativePositions) {
  TNoteRecChannel c;
  c.AppendItem(c.Note(Add(c, 0, 1)));  // a copy at the end
  c.Note(0)->Pos = -1;
  c.DeleteMarked();
  EXPECT_EQ(c.Count, 1);
  EXPECT_EQ(c.Note(0)->Pos, 0);
}

TEST(NoteRecChannel, NewGroupNumberTakesTheSmallestFree) {
  TNoteRecChannel c;
  EXPECT_EQ(c.NewGroupNumber(), 1);
  for (int g : {1, 2, 4}) Add(c, g, 1, 60, kChan2, g);
  EXPECT_EQ(c.NewGroupNumber(), 3);
}

// Groups 7 and 3 become 10 and 11, and the result 12 is the next free number. Starting at 0xFFFE
// the two groups use up the last numbers, and the result stays at 0xFFFF instead of running past
// 16 bits.
TEST(NoteRecChannel, RenumberGroupsInOrderOfFirstAppearance) {
  TNoteRecChannel c;
  Add(c, 0, 1, 60, kChan2, 7);
  Add(c, 1, 1, 60, kChan2, 3);
  Add(c, 2, 1, 60, kChan2, 7);
  Add(c, 3, 1, 60, kChan2, 0);
  EXPECT_EQ(c.RenumberGroups(10), 12);
  EXPECT_EQ(Groups(c), (std::vector<int>{10, 11, 10, 0}));
  EXPECT_EQ(c.RenumberGroups(0xFFFE), 0xFFFF);
  EXPECT_EQ(Groups(c), (std::vector<int>{0xFFFE, 0xFFFF, 0xFFFE, 0}));
}

// Number 1 is taken in the target, so 5 becomes 2 and 6 becomes 3. The second note of group 5 gets
// 2 again, which keeps the group together. Flag 0 copies the numbers unchanged.
TEST(NoteRecChannel, AddEventsWithRegroupingSkipsTakenNumbers) {
  TNoteRecChannel dst, src;
  Add(dst, 0, 1, 60, kChan2, 1);
  Add(src, 10, 1, 60, kChan2, 5);
  Add(src, 11, 1, 60, kChan2, 6);
  Add(src, 12, 1, 60, kChan2, 5);
  Add(src, 13, 1, 60, kChan2, 0);
  dst.AddEvents(&src, 1);
  EXPECT_EQ(Groups(dst), (std::vector<int>{1, 2, 3, 2, 0}));
  TNoteRecChannel plain;
  plain.AddEvents(&src, 0);
  EXPECT_EQ(Groups(plain), (std::vector<int>{5, 6, 5, 0}));
}

// Without flags a note has to start inside the window, so (0, 20) is left out. With flag 2 its
// part from 5 to 20 comes along as 15 ticks at 1005, and (10, 100) is cut at 50 to 40 ticks.
// Positions are shifted by 1000 as they stand, not counted from the window start.
TEST(NoteRecChannel, AddEventsShiftedCutsToTheWindow) {
  struct Case {
    const char* what;
    int flags;
    std::vector<std::pair<int32_t, int32_t>> out;  // position, length
  };
  // Notes (0, 20), (10, 100), (30, 0), (60, 5); window 5..50, shifted by 1000.
  const std::vector<Case> cases = {
      {"from the window start, lengths kept", 0, {{1010, 100}, {1030, 0}}},
      {"from the first note, ends held", 2, {{1005, 15}, {1010, 40}, {1030, 0}}},
  };
  for (const Case& k : cases) {
    TNoteRecChannel src, dst;
    Add(src, 0, 20);
    Add(src, 10, 100);
    Add(src, 30, 0);
    Add(src, 60, 5);
    dst.AddEventsShifted(1000, &src, 5, 50, k.flags);
    std::vector<std::pair<int32_t, int32_t>> got;
    for (int i = 0; i < dst.Count; ++i) got.push_back({dst.Note(i)->Pos, dst.Note(i)->Length});
    EXPECT_EQ(got, k.out) << k.what;
    EXPECT_EQ(src.Note(0)->Pos, 0);  // the source is unchanged
  }
}

TEST(NoteRecChannel, CutBefore) {
  for (bool keep : {false, true}) {
    TNoteRecChannel c;
    Add(c, 0, 5);
    Add(c, 2, 20);
    Add(c, 12, 4);
    // With keep set, the note from 2 to 22 crosses tick 10 and is trimmed to 12 ticks from there.
    // Without it, a note that starts before 10 goes entirely. The count is read after
    // DeleteMarked.
    c.CutBefore(10, keep);
    c.DeleteMarked();
    if (keep) {
      ASSERT_EQ(c.Count, 2);
      EXPECT_EQ(c.Note(0)->Pos, 10);
      EXPECT_EQ(c.Note(0)->Length, 12);
    } else {
      ASSERT_EQ(c.Count, 1);
      EXPECT_EQ(c.Note(0)->Pos, 12);
    }
  }
}

TEST(NoteRecChannel, OverlapsAndMatching) {
  TNoteRecChannel a, b;
  Add(a, 0, 10, 60);
  Add(a, 20, 0, 62);  // a step note counts one tick
  Add(b, 9, 5, 60);
  Add(b, 20, 3, 62, kChan3);
  TNoteEvent probe = *a.Note(0);
  EXPECT_EQ(b.FindOverlap(&probe, kChan2, kChan2), 0);
  probe.Pos = 10;  // touching is not overlapping
  probe.Length = 5;
  probe.Pos = 14;
  // The probe starts at 14, just where the note from 9 to 14 ends, so they don't overlap.
  EXPECT_EQ(b.FindOverlap(&probe, kChan2, kChan2), -1);
  EXPECT_EQ(a.CountMatching(&b), 1);  // the step note's match has another ID
  TNoteRecChannel empty;
  EXPECT_EQ(empty.CountMatching(&b), 2147483647);
  Add(b, 19, 2, 62);
  // The note from 19 to 21 now covers the step note at 20, so both notes of a have a match. A full
  // match is reported as the largest integer, and so is an empty container.
  EXPECT_EQ(a.CountMatching(&b), 2147483647);
}

TEST(NoteRecChannel, SelectionAndCopy) {
  TNoteRecChannel c;
  Add(c, 0, 5, 60, kChan2);
  Add(c, 10, 5, 61, kChan2);
  Add(c, 20, 5, 62, kChan3);
  EXPECT_EQ(c.SelectionMask(), 0);

  TNoteRecChannel dst;
  c.CopySelection(kChan2, kChan2 + 0xF, false, &dst);  // nothing selected: the whole range
  EXPECT_EQ(dst.Count, 2);

  c.SelectIdRange(kChan3 + 0xF, kChan3);  // either order
  EXPECT_EQ(c.SelectedCount, 1);
  EXPECT_EQ(c.SelectionMask(), 128);
  // With true the selected notes are moved: the source drops from 3 notes to 2. The target is
  // emptied first, since it held two notes from the copy before.
  c.CopySelection(0, 0x7FFFFFFF, true, &dst);
  EXPECT_EQ(dst.Count, 1);
  EXPECT_EQ(dst.Note(0)->Key, 62);
  EXPECT_EQ(c.Count, 2);

  // The end tick counts here: the note from 10 to 15 is selected at 15, although for FindOverlap
  // touching isn't enough.
  c.SelectNotesAtTick(kChan2, kChan2, kAnyKey, 15);  // ends at 15
  EXPECT_EQ(c.SelectedCount, 1);
  EXPECT_TRUE(IsEventSelected(c.Note(1)));
  c.ToggleSelectionInIdRange(kChan2, kChan2);
  EXPECT_TRUE(IsEventSelected(c.Note(0)));
  EXPECT_FALSE(IsEventSelected(c.Note(1)));
  c.Note(1)->FlagsByte |= kNoteMark | 5;
  c.SelectColourInIdRange(kChan2, kChan2, 5);
  // Selecting by colour adds to the selection, so the note picked by the toggle stays and the
  // count is 2.
  EXPECT_EQ(c.SelectedCount, 2);
  c.DeselectAll();
  EXPECT_EQ(c.SelectedCount, 0);
  // The mark bit goes together with the selection, and the colour 5 stays.
  EXPECT_EQ(c.Note(1)->FlagsByte, 5);
}

TEST(NoteRecChannel, DuplicateSelectionGivesFreshGroups) {
  TNoteRecChannel c;
  Add(c, 0, 5, 60, kChan2, 1);
  Add(c, 10, 5, 61, kChan2, 1);
  Add(c, 20, 5, 62, kChan2, 0);
  c.SelectGroup(1);
  // The two originals stay selected and in group 1, and their copies form the new group 2.
  c.DuplicateSelection(kChan2, kChan2);
  ASSERT_EQ(c.Count, 5);
  int selected = c.CountSelected();
  EXPECT_EQ(selected, 2);  // the copies are not selected
  std::vector<int> g = Groups(c);
  EXPECT_EQ(std::count(g.begin(), g.end(), 2), 2);
}

// The callback is a plain function without data of its own, so it counts in a global that the test
// has to reset first.
int gCalls = 0;
void CountAndDelete(TEventHead* item) {
  ++gCalls;
  // An ID of -1 marks the note for deletion, and ApplyToSelection removes it after the call.
  item->Id = -1;
}

TEST(NoteRecChannel, ApplyToSelection) {
  TNoteRecChannel c;
  Add(c, 0, 5);
  Add(c, 10, 5);
  gCalls = 0;
  EXPECT_EQ(c.ApplyToSelection(CountAndDelete, false), 0);
  EXPECT_EQ(gCalls, 0);
  SelectEvent(c.Note(1));
  EXPECT_EQ(c.ApplyToSelection(CountAndDelete, false), 1);
  EXPECT_EQ(gCalls, 1);
  EXPECT_EQ(c.Count, 1);
  EXPECT_EQ(c.ForEachSelected(CountAndDelete, true), 0);  // nothing selected: every note
  EXPECT_EQ(gCalls, 2);
}

TEST(NoteRecChannel, RampNoteParam) {
  TNoteRecChannel c;
  for (int p : {0, 50, 100, 150, 200}) Add(c, p, 5);
  Add(c, 100, 5, 60, kChan3);
  // The note of the other channel was added last at tick 100, so it stands before the lead note
  // there and keeps velocity 100. The lead note is halfway along the ramp and gets 50. The note at
  // 0, before the ramp, also gets the start value 0.
  c.RampNoteParam(150, 50, 50, kChan2, 5, 100, 0, 0);  // velocity from 0 at 50 to 100 at 150
  std::vector<int> vel;
  for (int i = 0; i < c.Count; ++i) vel.push_back(c.Note(i)->Velocity);
  EXPECT_EQ(vel, (std::vector<int>{0, 0, 100, 50, 100, 100}));
}

TEST(NoteRecChannel, DeleteNoteWithItsGroup) {
  TNoteRecChannel c;
  Add(c, 0, 5, 60, kChan2, 3);
  Add(c, 10, 5, 60, kChan2, 0);
  Add(c, 20, 5, 60, kChan2, 3);
  c.DeleteNote(7, true);  // out of range: ignored
  EXPECT_EQ(c.Count, 3);
  // Deleting the first note takes the one at 20 with it, since both are in group 3.
  c.DeleteNote(0, true);
  EXPECT_EQ(c.Count, 1);
  EXPECT_EQ(c.Note(0)->Pos, 10);
  EXPECT_EQ(c.MoveNote(0, 3), 0);
  EXPECT_EQ(c.Note(0)->Pos, 3);
}

}  // namespace
}  // namespace kw
