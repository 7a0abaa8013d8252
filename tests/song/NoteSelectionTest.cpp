// The selections over a channel's notes and the key its notes suggest.
#include "song/NoteSelection.h"

#include <gtest/gtest.h>

#include <vector>

namespace kw {
namespace {

// Channel 3 in the upper 16 bits, with 0x4000 for a plain note. The range kId to kId + 31 used
// below stays inside this channel.
constexpr int32_t kId = (3 << 16) + 0x4000;

struct TNotes {
  TNoteRecChannel C;
  // pos, length, key; flagsByte: colour bits, 0x20 muted, 0x80 selected; flags word 0x4000 plain.
  void Add(int32_t pos, int32_t length, int key, uint8_t flagsByte = 0, int32_t id = kId, uint16_t flags = 0x4000) {
    TNoteEvent n;
    C.InitEvent(&n);
    n.Pos = pos;
    n.Length = length;
    n.Key = int16_t(key);
    n.SetId(id);
    // The flags are written after the ID, so a slide note's 0x4008 stands whatever low word the ID
    // brought.
    n.Flags = flags;
    n.FlagsByte = flagsByte;
    C.AddEvent(&n);
  }
  // Gives indexes in container order. The tests add notes by rising position, so an index is also
  // the place in the order of adding.
  std::vector<int32_t> Selected() const {
    std::vector<int32_t> out;
    for (int i = 0; i < C.Count; ++i)
      if (C.Note(i)->FlagsByte & kNoteSelectedBit) out.push_back(i);
    return out;
  }
};

TEST(NoteSelection, MoreAtRandomTakesHalfTheNotesAndOneNoteGivesNone) {
  struct TCase {
    int32_t Notes, Expected;
  };
  for (const TCase& c : {TCase{7, 3}, TCase{1, 0}, TCase{8, 4}}) {
    TNotes n;
    for (int32_t i = 0; i < c.Notes; ++i) n.Add(i * 24, 12, 60);
    double r = 0.9;
    // Half is rounded down, so 7 notes give 3 and a single note gives 0. The random source is a
    // falling series, 0.63, 0.441 and so on, which makes the run repeatable.
    const int32_t made = SelectRandomNotes(&n.C, kId, kId + 31, CountNotesInRange(&n.C, kId, kId + 31) / 2,
                                           [&] { return r = r * 0.7; });
    EXPECT_EQ(made, c.Expected) << c.Notes;
    EXPECT_EQ(int32_t(n.Selected().size()), c.Expected) << c.Notes;
  }
}

TEST(NoteSelection, OneMoreAtRandomStopsWhenAllAreSelected) {
  TNotes n;
  n.Add(0, 12, 60, 0x80);
  n.Add(24, 12, 60, 0x80);
  // No note is left to pick, so the call has to end and return 0 even though the source keeps
  // giving the same number.
  EXPECT_EQ(SelectRandomNotes(&n.C, kId, kId + 31, 1, [] { return 0.5; }), 0);
}

TEST(NoteSelection, OddStepsAreTakenAtTheNearestStep) {
  TNotes n;
  // At 24 ticks a step: 12 rounds to step 1, 11 to step 0, 35 to 1, 36 to 2, 60 to 3.
  for (int32_t pos : {0, 11, 12, 35, 36, 60}) n.Add(pos, 6, 60);
  // Ticks 12, 35 and 60 fall on steps 1, 1 and 3. A half step rounds up: 36 / 24 = 1.5 gives step
  // 2, which is even.
  SelectOddNotes(&n.C, kId, kId + 31, 24);
  EXPECT_EQ(n.Selected(), (std::vector<int32_t>{2, 3, 5}));
}

TEST(NoteSelection, ConflictsAreOverlappingPlainNotesOfOneKeyNeverMutedOrOtherKeys) {
  TNotes n;
  n.Add(0, 48, 60);        // 0 overlaps 1
  n.Add(24, 48, 60);       // 1
  n.Add(30, 48, 62);       // 2 another key
  n.Add(200, 48, 64);      // 3 overlaps 4, but 4 is muted
  n.Add(210, 48, 64, 0x20);
  n.Add(400, 10, 65);      // 5 touches 6 only at its end: no overlap
  n.Add(410, 10, 65);
  n.Add(600, 48, 67, 0, kId, 0x4008);  // 7 a slide note overlapping 8: not plain
  n.Add(610, 48, 67);
  SelectPossibleConflicts(&n.C, kId, kId + 31);
  EXPECT_EQ(n.Selected(), (std::vector<int32_t>{0, 1}));
}

TEST(NoteSelection, ColourMutedAndInvertStayInTheChannel) {
  TNotes n;
  n.Add(0, 12, 60, 2);
  n.Add(24, 12, 60, 0x20 | 5);
  n.Add(48, 12, 60, 2, kId + 0x10000);  // another channel
  SelectNotesByColour(&n.C, kId, kId + 31, 2);
  EXPECT_EQ(n.Selected(), (std::vector<int32_t>{0}));
  // The old selection is cleared, so the next result comes from the colour -1 alone, which picks
  // the muted note.
  ClearNoteSelection(&n.C, kId, kId + 31);
  SelectNotesByColour(&n.C, kId, kId + 31, -1);
  EXPECT_EQ(n.Selected(), (std::vector<int32_t>{1}));
  // The note of the other channel is unselected too, but lies outside the range and isn't turned
  // on.
  InvertNoteSelection(&n.C, kId, kId + 31);
  EXPECT_EQ(n.Selected(), (std::vector<int32_t>{0}));
}

// Major keys are 0 to 11 counted from C, and minor keys follow from 12: A is 9, so A minor is 12 +
// 9 = 21. Fewer than three notes give -1. Once notes are selected they alone are judged, so two
// selected of four also give -1.
TEST(NoteSelection, KeyDetection) {
  struct TCase {
    const char* Name;
    std::vector<int> Keys;
    std::vector<bool> Selected;
    int32_t Expected;
  };
  const std::vector<TCase> cases = {
      {"two notes", {60, 64}, {}, -1},
      {"three C notes", {48, 60, 72}, {}, 0},
      {"an A minor triad with its leading tone", {57, 60, 64, 68, 69, 57}, {}, 21},
      {"G major scale", {67, 69, 71, 72, 74, 76, 78, 79}, {}, 7},
      // Only the three selected C notes count.
      {"selection", {60, 62, 66, 48, 72, 61}, {true, false, false, true, true, false}, 0},
      {"two selected of many", {60, 64, 67, 71}, {true, true, false, false}, -1},
  };
  for (const TCase& c : cases) {
    TNotes n;
    // The selection list may be shorter than the keys; a note without an entry counts as
    // unselected.
    for (size_t i = 0; i < c.Keys.size(); ++i)
      n.Add(int32_t(i) * 24, 12, c.Keys[i], i < c.Selected.size() && c.Selected[i] ? 0x80 : 0);
    EXPECT_EQ(DetectKey(&n.C, kId, kId + 31), c.Expected) << c.Name;
  }
  EXPECT_EQ(DetectKey(nullptr, kId, kId + 31), -1);
}

}  // namespace
}  // namespace kw
