// The arpeggiator on a channel's notes at 96 PPQ, four steps a beat: held chords played by a
// pattern of sixteenths, its modes, ranges and syncs, ties across cycles, the kept notes and the
// overlapping ends for a gliding synthesizer; and the pattern's loading.
#include "song/NoteToolsArp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "song/EventItems.h"
#include "song/SongFixture.h"

namespace kw {
namespace {

using test::AddNote;

constexpr int32_t kId = (3 << 16) | 0x4000;
constexpr int32_t kBar = 384;

using TPiece = std::pair<int32_t, int32_t>;  // start, key

// Keys 60, 61, 62 as three sixteenths: the chord's notes upwards.
const TNoteRecChannel& UpPattern() {
  static TNoteRecChannel* p = [] {
    auto* c = new TNoteRecChannel;
    for (int i = 0; i < 3; ++i) AddNote(*c, 24 * i, 24, 60 + i, kId);
    return c;
  }();
  return *p;
}

void AddChord(TNoteRecChannel& c, int32_t pos, int32_t length, std::vector<int> keys) {
  for (int key : keys) AddNote(c, pos, length, key, kId);
}

std::vector<TPiece> Arpeggiate(const TNoteRecChannel& snapshot, const TArpSettings& s, const TNoteRecChannel& pattern,
                        int32_t period = 72) {
  TNoteRecChannel notes;
  EXPECT_TRUE(ArpeggiateNotes(notes, snapshot, kId, 0, pattern, period, s, 1));
  std::vector<TPiece> out;
  for (int i = 0; i < notes.Count; ++i) out.push_back({notes.Note(i)->Pos, notes.Note(i)->Key});
  return out;
}

std::vector<int32_t> Keys(const std::vector<TPiece>& pieces) {
  std::vector<int32_t> out;
  for (const TPiece& p : pieces) out.push_back(p.second);
  return out;
}

class NoteToolsArp : public SongFixture {};

TEST_F(NoteToolsArp, AHeldTriadPlaysItsNotesInThePatternsOrder) {
  TNoteRecChannel chord;
  AddChord(chord, 0, kBar, {60, 64, 67});
  struct Row {
    int32_t Range, PatternMode, RangeMode;
    std::vector<int32_t> FirstNine;
  };
  const Row rows[] = {
      {1, arpNormal, arpNormal, {60, 64, 67, 60, 64, 67, 60, 64, 67}},
      {1, arpFlip, arpNormal, {67, 64, 60, 67, 64, 60, 67, 64, 60}},
      {1, arpAlternate, arpNormal, {60, 64, 67, 67, 64, 60, 60, 64, 67}},
      {2, arpNormal, arpNormal, {60, 64, 67, 72, 76, 79, 60, 64, 67}},
      {2, arpNormal, arpFlip, {72, 76, 79, 60, 64, 67, 72, 76, 79}},
      // Range 0 stays in the chord's octave as range 1 does.
      {0, arpNormal, arpNormal, {60, 64, 67, 60, 64, 67, 60, 64, 67}},
  };
  for (const Row& r : rows) {
    TArpSettings s;
    s.Range = r.Range;
    s.PatternMode = r.PatternMode;
    s.RangeMode = r.RangeMode;
    const std::vector<TPiece> pieces = Arpeggiate(chord, s, UpPattern());
    ASSERT_EQ(pieces.size(), 16u) << r.Range << r.PatternMode << r.RangeMode;
    for (size_t i = 0; i < pieces.size(); ++i) EXPECT_EQ(pieces[i].first, int32_t(24 * i));
    const std::vector<int32_t> keys = Keys(pieces);
    EXPECT_EQ(std::vector<int32_t>(keys.begin(), keys.begin() + 9), r.FirstNine)
        << r.Range << r.PatternMode << r.RangeMode;
  }
}

TEST_F(NoteToolsArp, ChordSyncRestartsAtEachChordTimeSyncKeepsTheGrid) {
  TNoteRecChannel chords;
  AddChord(chords, 0, 96, {60, 64, 67});
  AddChord(chords, 96, 96, {65, 69, 72});
  TArpSettings s;
  s.Sync = arpSyncTime;
  EXPECT_EQ(Keys(Arpeggiate(chords, s, UpPattern())), (std::vector<int32_t>{60, 64, 67, 60, 69, 72, 65, 69}));
  s.Sync = arpSyncChord;
  EXPECT_EQ(Keys(Arpeggiate(chords, s, UpPattern())), (std::vector<int32_t>{60, 64, 67, 60, 65, 69, 72, 65}));
}

TEST_F(NoteToolsArp, AChordNoteEndingMidSegmentChangesOnlyLaterPieces) {
  TNoteRecChannel chord;
  AddChord(chord, 0, 192, {60, 64});
  AddNote(chord, 0, 36, 67, kId);  // ends inside the second sixteenth
  TNoteRecChannel notes;
  ASSERT_TRUE(ArpeggiateNotes(notes, chord, kId, 0, UpPattern(), 72, TArpSettings(), 1));
  // 0: C and 24: E over the whole chord. The E is cut where the G ends and, tied, goes on
  // over the smaller chord; the third sixteenth takes index 2 of two notes: the C.
  ASSERT_GE(notes.Count, 3);
  EXPECT_EQ(TPiece(notes.Note(0)->Pos, notes.Note(0)->Key), TPiece(0, 60));
  EXPECT_EQ(TPiece(notes.Note(1)->Pos, notes.Note(1)->Key), TPiece(24, 64));
  EXPECT_EQ(notes.Note(1)->Length, 24);
  EXPECT_EQ(TPiece(notes.Note(2)->Pos, notes.Note(2)->Key), TPiece(48, 60));
  for (int i = 2; i < notes.Count; ++i) EXPECT_NE(notes.Note(i)->Key, 67) << i;
}

TEST_F(NoteToolsArp, APatternNoteAsLongAsThePatternGivesOneTiedNotePerSegment) {
  TNoteRecChannel pattern;
  AddNote(pattern, 0, 96, 60, kId);
  TNoteRecChannel chords;
  AddChord(chords, 0, 192, {60});
  AddChord(chords, 192, 192, {62});
  TNoteRecChannel notes;
  ASSERT_TRUE(ArpeggiateNotes(notes, chords, kId, 0, pattern, 96, TArpSettings(), 1));
  ASSERT_EQ(notes.Count, 2);
  EXPECT_EQ(notes.Note(0)->Pos, 0);
  EXPECT_EQ(notes.Note(0)->Length, 192);
  EXPECT_EQ(notes.Note(0)->Key, 60);
  EXPECT_EQ(notes.Note(1)->Pos, 192);
  EXPECT_EQ(notes.Note(1)->Length, 192);
  EXPECT_EQ(notes.Note(1)->Key, 62);
  EXPECT_EQ(notes.Note(0)->Reserved, 0);  // no tie mark is left behind
}

TEST_F(NoteToolsArp, APieceJoinsAnyTiedNoteItTouchesNotOnlyTheNewest) {
  // Two pattern notes as long as the period on the same chord note, one panned hard left, one
  // hard right: two tied notes of one key that differ in pan. In the second cycle each piece
  // goes on in the tied note of its own pan, although the other is the newer one.
  TNoteRecChannel pattern;
  for (int pan : {0, 128}) pattern.Note(AddNote(pattern, 0, 96, 60, kId))->Pan = uint8_t(pan);
  // A slide piece (low ID bits from the pattern) is held apart from a plain one on the same key.
  TNoteRecChannel slid;
  AddNote(slid, 0, 96, 60, kId);
  AddNote(slid, 0, 96, 60, kId | 8);
  struct Row {
    const char* What;
    const TNoteRecChannel& Pattern;
    std::vector<std::pair<int32_t, int32_t>> Expected;  // pan or ID bits, length
  };
  const Row rows[] = {
      {"pans", pattern, {{0, 288}, {128, 288}}},
      {"ID words", slid, {{0, 288}, {8, 288}}},
  };
  for (const Row& r : rows) {
    TNoteRecChannel chord, notes;
    AddChord(chord, 0, 288, {48});
    ASSERT_TRUE(ArpeggiateNotes(notes, chord, kId, 0, r.Pattern, 96, TArpSettings(), 1));
    std::vector<std::pair<int32_t, int32_t>> got;
    for (int i = 0; i < notes.Count; ++i) {
      const TNoteEvent* n = notes.Note(i);
      EXPECT_EQ(n->Pos, 0) << r.What;
      EXPECT_EQ(n->Key, 48) << r.What;
      got.push_back({&r.Pattern == &pattern ? n->Pan : n->Id() & 0xF, n->Length});
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, r.Expected) << r.What << ": one held note each, no strike at 96 or 192";
  }
}

TEST_F(NoteToolsArp, SlideStepAndUnselectedNotesAreKeptAndTheGlideOverlaps) {
  TNoteRecChannel chord;
  AddChord(chord, 0, 96, {60, 64, 67});
  for (int i = 0; i < chord.Count; ++i) SelectEvent(chord.Note(i));
  AddNote(chord, 0, 96, 40, kId);  // not selected
  SelectEvent(chord.Note(AddNote(chord, 0, 0, 41, kId)));       // a step note
  SelectEvent(chord.Note(AddNote(chord, 0, 96, 42, kId | 8)));  // a slide note
  TNoteRecChannel notes;
  TArpSettings s;
  s.Overlap = true;
  ASSERT_TRUE(ArpeggiateNotes(notes, chord, kId, kNoteSelected, UpPattern(), 72, s, 1));
  std::vector<std::pair<int32_t, int32_t>> pieces;  // key, length
  int kept = 0;
  for (int i = 0; i < notes.Count; ++i) {
    const TNoteEvent* n = notes.Note(i);
    if (n->Key >= 60) pieces.push_back({n->Key, n->Length});
    else ++kept;
  }
  EXPECT_EQ(kept, 3);
  // Four sixteenths: each overlapping the next by a tick, the last as it was.
  EXPECT_EQ(pieces, (std::vector<std::pair<int32_t, int32_t>>{{60, 25}, {64, 25}, {67, 25}, {60, 24}}));
}

TEST_F(NoteToolsArp, LoadingScalesByTheMultiplierAndGatesNotesShorterThanThePeriod) {
  TNoteRecChannel p;
  AddNote(p, 0, 24, 60, kId);
  AddNote(p, 24, 24, 61, kId);
  const int marker = AddNote(p, 0, 96, 60, kId);
  p.Note(marker)->FlagsByte = 12;
  EXPECT_EQ(ScaleArpPattern(p, 2.0, 0.5, 4), 192);
  ASSERT_EQ(p.Count, 2);
  EXPECT_EQ(p.Note(0)->Pos, 0);
  EXPECT_EQ(p.Note(0)->Length, 24);
  EXPECT_EQ(p.Note(1)->Pos, 48);
  // Without a marker the period is the largest end; a note that long is not gated.
  TNoteRecChannel q;
  AddNote(q, 0, 96, 60, kId);
  AddNote(q, 0, 2, 61, kId);
  EXPECT_EQ(ScaleArpPattern(q, 0.5, 0.0, 4), 48);
  int32_t lengths[2] = {q.Note(0)->Length, q.Note(1)->Length};
  std::sort(lengths, lengths + 2);
  EXPECT_EQ(lengths[0], 4);
  EXPECT_EQ(lengths[1], 48);
  // An empty pattern changes nothing.
  TNoteRecChannel notes, empty;
  EXPECT_FALSE(ArpeggiateNotes(notes, p, kId, 0, empty, 1, TArpSettings(), 1));
}

}  // namespace
}  // namespace kw
