// The note tools on a copy of a channel's notes at 96 PPQ, four steps a beat (24 ticks a step,
// shortest note 4 ticks): the quantizer against a groove, the articulator and its chord
// chopping, the chopper against a pattern, the flamer and the LFO on note levels and events.
#include "song/NoteTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "audio/mt19937.h"
#include "song/CtrlRecChannel.h"
#include "song/EventItems.h"
#include "song/NoteToolsArp.h"
#include "song/NoteToolsRandom.h"
#include "song/SongFixture.h"

namespace kw {
namespace {

using test::AddNote;

// The upper half of an id is the channel number, so kId and kOtherId belong to channels 3 and 4.
// kSlideId differs from kId in bit 8 alone, the bit the tools below take for a slide note.
constexpr int32_t kId = (3 << 16) | 0x4000, kSlideId = kId | 8, kOtherId = (4 << 16) | 0x4000;

// The four fields the tests compare, copied out of a channel so that a whole result can be checked
// against a literal list with one EXPECT_EQ.
struct N {
  int32_t Pos, Length, Key, Velocity;
  bool operator==(const N&) const = default;
};
// Found by gtest through the namespace of N, so a failed comparison prints the fields instead of
// raw bytes.
std::ostream& operator<<(std::ostream& o, const N& n) {
  return o << "{" << n.Pos << "," << n.Length << "," << n.Key << "," << n.Velocity << "}";
}

// Ids are compared whole: slide notes of the same channel are left out unless kSlideId is asked
// for.
std::vector<N> NotesOf(const TNoteRecChannel& c, int32_t id = kId) {
  std::vector<N> out;
  for (int i = 0; i < c.Count; ++i)
    if (c.Note(i)->Id() == id) out.push_back({c.Note(i)->Pos, c.Note(i)->Length, c.Note(i)->Key, c.Note(i)->Velocity});
  // Notes at one position may stand in any order.
  std::sort(out.begin(), out.end(), [](const N& a, const N& b) {
    // All four fields take part, so notes that tie are identical and the result has one possible
    // order. Expected lists have to be written in that order: position, key, length, velocity.
    return std::tie(a.Pos, a.Key, a.Length, a.Velocity) < std::tie(b.Pos, b.Key, b.Length, b.Velocity);
  });
  return out;
}

// Velocity is set after the insertion, through the index AddNote returned. The value is narrowed
// to a byte, so it has to lie in 0..255. Use the returned index before adding further notes, since
// an insertion at an earlier position can shift it.
int AddVel(TNoteRecChannel& c, int32_t pos, int32_t length, int32_t velocity, int32_t id = kId, int key = 60) {
  const int i = AddNote(c, pos, length, key, id);
  c.Note(i)->Velocity = uint8_t(velocity);
  return i;
}

// Four sixteenths of one beat, velocity 100: the default groove and chopping pattern.
void Sixteenths(TNoteRecChannel& c) {
  for (int32_t p : {0, 24, 48, 72}) AddVel(c, p, 24, 100);
}

class NoteTools : public SongFixture {};

TEST_F(NoteTools, TheQuantizerPullsNotesTowardsTheGroove) {
  // 18 ticks is three quarters of a step. Groove points 24 ticks apart leave no note further than
  // 12 from one, so this window always reaches a point and only the case with window 6 leaves its
  // note alone.
  EXPECT_EQ(QuantizeWindowTicks(36, TicksPerStep), 18);
  TNoteRecChannel groove, silent;
  Sixteenths(groove);
  // One silent point at 48; the cases that use it start at 46, two ticks away and well inside the
  // window.
  AddVel(silent, 48, 24, 0);
  EXPECT_EQ(GroovePeriodOf(groove, SongPPQ), 96);
  // Strength is out of 128. At 64 a note at 41 has 7 ticks to go to 48, half is 3.5, and it lands
  // on 44. Mode 1 holds the end at 41 + 20 = 61, so a start of 48 leaves 13. In mode 3 the end 68
  // is 4 ticks short of the groove's end at 72; half of that makes the length 22.
  struct Case {
    std::string What;
    const TNoteRecChannel* Groove;
    int32_t Start, Length, Velocity, Strength, Window, Mode;
    std::vector<N> Expected;
  } cases[] = {
      {"strength 64 moves a note 7 ticks early by 3", &groove, 41, 20, 90, 64, 18, 0, {{44, 20, 60, 90}}},
      {"full strength reaches the point", &groove, 41, 20, 90, 128, 18, 0, {{48, 20, 60, 90}}},
      {"halfway snaps to the earlier point", &groove, 12, 6, 90, 128, 18, 0, {{0, 6, 60, 90}}},
      {"beyond the window stays", &groove, 12, 6, 90, 128, 6, 0, {{12, 6, 60, 90}}},
      {"mode 1 keeps the end", &groove, 41, 20, 90, 128, 18, 1, {{48, 13, 60, 90}}},
      {"mode 2 morphs the length", &groove, 41, 20, 90, 128, 18, 2, {{48, 24, 60, 90}}},
      {"mode 3 quantizes the end", &groove, 48, 20, 90, 64, 18, 3, {{48, 22, 60, 90}}},
      {"length 0 kept in mode 3", &groove, 41, 0, 90, 128, 18, 3, {{48, 0, 60, 90}}},
      {"length 0 kept in mode 2", &groove, 41, 0, 90, 128, 18, 2, {{48, 0, 60, 90}}},
      {"empty groove, mode 0", nullptr, 41, 20, 90, 128, 18, 0, {{41, 20, 60, 90}}},
      {"empty groove, mode 1", nullptr, 41, 20, 90, 128, 18, 1, {{41, 20, 60, 90}}},
      {"empty groove, mode 2", nullptr, 41, 20, 90, 128, 18, 2, {{41, 20, 60, 90}}},
      {"empty groove, mode 3", nullptr, 41, 20, 90, 128, 18, 3, {{41, 20, 60, 90}}},
      {"velocity 0 deletes in mode 0", &silent, 46, 20, 90, 128, 18, 0, {}},
      {"velocity 0 deletes in mode 1", &silent, 46, 20, 90, 128, 18, 1, {}},
      {"velocity 0 deletes in mode 3", &silent, 46, 20, 90, 128, 18, 3, {}},
      {"velocity 0 keeps the note in mode 2", &silent, 46, 20, 90, 128, 18, 2, {{48, 24, 60, 0}}},
  };
  for (const Case& c : cases) {
    TNoteRecChannel notes;
    AddVel(notes, c.Start, c.Length, c.Velocity);
    // The same note on channel 4, outside the id range given to the quantizer; it shows up any
    // change made without looking at the id.
    AddVel(notes, c.Start, c.Length, c.Velocity, kOtherId);
    TQuantizeSettings s;
    // Both strengths take the same number, so a case's Strength governs the start and, in the
    // modes that touch it, the length or end.
    s.StartStrength = c.Strength;
    s.DurationStrength = c.Strength;
    s.Window = c.Window;
    s.Mode = c.Mode;
    // A null groove has no notes to measure, so one beat is passed as its period.
    const int32_t period = c.Groove ? GroovePeriodOf(*c.Groove, SongPPQ) : 96;
    QuantizeToGroove(notes, kId, kId, c.Groove, period, s, MinNoteLength);
    EXPECT_EQ(NotesOf(notes), c.Expected) << c.What;
    EXPECT_EQ(NotesOf(notes, kOtherId), (std::vector<N>{{c.Start, c.Length, 60, c.Velocity}})) << c.What;
  }
}

// The cases above have no selected note and every note of the channel is quantized; as soon as one
// is selected, the others stay where they are.
TEST_F(NoteTools, TheQuantizerTakesTheSelectedNotesOnly) {
  TNoteRecChannel groove, notes;
  Sixteenths(groove);
  for (int32_t p : {5, 29, 53, 77}) AddVel(notes, p, 10, 90);
  // The notes went in by ascending position, so index 1 is the one at 29. It is 5 ticks late and
  // moves to 24 at full strength.
  notes.Note(1)->FlagsByte |= kNoteSelected;
  TQuantizeSettings s;
  s.StartStrength = 128;
  QuantizeToGroove(notes, kId, kId, &groove, 96, s, MinNoteLength);
  std::vector<int32_t> starts;
  for (const N& n : NotesOf(notes)) starts.push_back(n.Pos);
  EXPECT_EQ(starts, (std::vector<int32_t>{5, 24, 53, 77}));
}

// Distances are measured to the next start that is at least the shortest note away. 20 % of 48 is
// 9.6, giving 10; 20 % of 12 is 2.4, raised to the minimum of 4; 20 % of 84 is 16.8, giving 17.
// The last note has nothing after it and keeps its 6 ticks.
TEST_F(NoteTools, TheArticulatorSetsLengthsFromTheNextNote) {
  struct Case {
    std::string What;
    // Filled by position in the cases: the percentage of the distance first, then the gap in
    // 960ths of a beat. A gap of 240 is 240 x 96 / 960 = 24 ticks, which leaves 72 of 96.
    TArticulateSettings S;
    std::vector<N> In, Expected;
  } cases[] = {
      {"legato ends notes at the next start", {100, 0, 0}, {{0, 6, 60, 100}, {24, 6, 60, 100}, {48, 6, 60, 100}},
       {{0, 24, 60, 100}, {24, 24, 60, 100}, {48, 6, 60, 100}}},
      {"staccato is a fifth of the distance", {20, 0, 0}, {{0, 6, 60, 100}, {48, 6, 60, 100}, {96, 6, 60, 100}},
       {{0, 10, 60, 100}, {48, 10, 60, 100}, {96, 6, 60, 100}}},
      {"staccato keeps the shortest note", {20, 0, 0}, {{0, 6, 60, 100}, {12, 6, 60, 100}, {96, 6, 60, 100}},
       {{0, 4, 60, 100}, {12, 17, 60, 100}, {96, 6, 60, 100}}},
      {"gap 240 is 24 ticks", {100, 240, 0}, {{0, 10, 60, 100}, {96, 10, 60, 100}},
       {{0, 72, 60, 100}, {96, 10, 60, 100}}},
      {"notes closer than the shortest note are not next", {100, 0, 0}, {{0, 6, 60, 100}, {2, 6, 62, 100}, {48, 6, 60, 100}},
       {{0, 48, 60, 100}, {2, 46, 62, 100}, {48, 6, 60, 100}}},
      {"a chord reaches the next chord", {100, 0, 0}, {{0, 6, 60, 100}, {0, 6, 64, 100}, {48, 6, 60, 100}},
       {{0, 48, 60, 100}, {0, 48, 64, 100}, {48, 6, 60, 100}}},
  };
  for (Case& c : cases) {
    // notes starts empty in each case. The tool reads the snapshot and writes its result into
    // notes, so lengths are always derived from the original notes and not from an earlier result.
    TNoteRecChannel snapshot, notes, work;
    for (const N& n : c.In) AddVel(snapshot, n.Pos, n.Length, n.Velocity, kId, n.Key);
    ArticulateNotes(notes, snapshot, work, kId, 0, c.S, SongPPQ, MinNoteLength);
    EXPECT_EQ(NotesOf(notes), c.Expected) << c.What;
  }
}

TEST_F(NoteTools, TheArticulatorsShorteningFollowsItsSeedAndLeavesSlides) {
  // work is shared by all three runs below, so a result that depended on what an earlier run left
  // in it would break the comparison of equal seeds.
  TNoteRecChannel snapshot, work;
  // Twenty notes half a beat apart: enough random shortenings for two seeds to give different
  // lists.
  for (int32_t p = 0; p < 960; p += 48) AddVel(snapshot, p, 6, 100);
  AddVel(snapshot, 24, 6, 100, kSlideId);
  TArticulateSettings s;
  s.Variation = 50;
  s.Seed = 1234;
  // Each run gets an empty target and changes only the seed, so a difference between two results
  // can come from nothing else.
  auto run = [&](uint32_t seed) {
    TNoteRecChannel notes;
    s.Seed = seed;
    ArticulateNotes(notes, snapshot, work, kId, 0, s, SongPPQ, MinNoteLength);
    EXPECT_EQ(NotesOf(notes, kSlideId), (std::vector<N>{{24, 6, 60, 100}}));
    return NotesOf(notes);
  };
  const std::vector<N> first = run(1234);
  EXPECT_EQ(run(1234), first);
  EXPECT_NE(run(99), first);
  // The slide note between two notes is no next note: the first reaches the second.
  for (size_t i = 0; i + 1 < first.size(); ++i) EXPECT_LE(first[i].Length, 48);
}

// Unlike the articulator this works in place on one channel. The starts at 24, 48 and 72 lie
// inside the note 0..96 and cut it into four pieces of 24.
TEST_F(NoteTools, ChoppingChordsSplitsALongNoteAtEveryStartInsideIt) {
  TNoteRecChannel notes;
  // The long note has its own key, 48, so its pieces can be told from the short notes at 60 that
  // cut it.
  AddVel(notes, 0, 96, 100, kId, 48);
  for (int32_t p : {24, 48, 72}) AddVel(notes, p, 12, 100);
  ChopChords(notes, kId, kId, 0);
  std::vector<N> low;
  for (const N& n : NotesOf(notes))
    if (n.Key == 48) low.push_back(n);
  EXPECT_EQ(low, (std::vector<N>{{0, 24, 48, 100}, {24, 24, 48, 100}, {48, 24, 48, 100}, {72, 24, 48, 100}}));
}

// The note covers 12..60. Against the absolute grid it is cut at 24 and 48, giving 12, 24 and 12
// ticks. Relative, the pattern begins at 12, the single cut is at 36 and both pieces are 24 long.
TEST_F(NoteTools, TheChopperCutsNotesIntoThePatternsPieces) {
  TNoteRecChannel pattern;
  Sixteenths(pattern);
  struct Case {
    std::string What;
    bool Absolute;
    N In;
    int32_t Id;
    std::vector<N> Expected;
  } cases[] = {
      {"absolute keeps the grid", true, {12, 48, 60, 100}, kId, {{12, 12, 60, 100}, {24, 24, 60, 100}, {48, 12, 60, 100}}},
      {"relative restarts at the note", false, {12, 48, 60, 100}, kId, {{12, 24, 60, 100}, {36, 24, 60, 100}}},
      {"a length-0 note is kept", true, {12, 0, 60, 100}, kId, {{12, 0, 60, 100}}},
      {"a slide note is kept", true, {12, 48, 60, 100}, kSlideId, {{12, 48, 60, 100}}},
  };
  for (const Case& c : cases) {
    TNoteRecChannel snapshot, notes;
    AddVel(snapshot, c.In.Pos, c.In.Length, c.In.Velocity, c.Id, c.In.Key);
    TChopSettings s;
    s.Absolute = c.Absolute;
    // True means there was a pattern to apply, not that something was cut: the length-0 and slide
    // cases return it too, with the note copied unchanged.
    EXPECT_TRUE(ChopToPattern(notes, snapshot, kId, 0, pattern, 96, s, 1));
    EXPECT_EQ(NotesOf(notes, c.Id), c.Expected) << c.What;
  }
}

TEST_F(NoteTools, TheChopperTransposesGroupsAndMeasuresItsPattern) {
  TNoteRecChannel empty, snapshot, notes;
  AddVel(snapshot, 0, 48, 100, kId, 100);
  AddVel(snapshot, 96, 48, 100, kId, 125);
  // An empty pattern leaves the notes.
  EXPECT_FALSE(ChopToPattern(notes, snapshot, kId, 0, empty, 96, TChopSettings{}, 1));
  // notes was empty before the call, so even when it returns false the tool has copied the
  // snapshot over.
  EXPECT_EQ(NotesOf(notes), NotesOf(snapshot));

  TNoteRecChannel octave;
  // A pattern note's distance from key 60 is the transposition; 72 raises every piece by 12.
  AddVel(octave, 0, 24, 100, kId, 72);
  // notes still holds the two notes of the call above, and again just two come out: the target is
  // replaced, not added to.
  ASSERT_TRUE(ChopToPattern(notes, snapshot, kId, 0, octave, 48, TChopSettings{}, 7));
  std::vector<int> keys, groups;
  for (int i = 0; i < notes.Count; ++i) {
    keys.push_back(notes.Note(i)->Key);
    groups.push_back(notes.Note(i)->Group);
  }
  // 100 + 12 is 112, while 125 + 12 would be 137 and is held at 131.
  EXPECT_EQ(keys, (std::vector<int>{112, 131}));
  // Group numbers start at the last argument, 7, and go up by one for each source note.
  EXPECT_EQ(groups, (std::vector<int>{7, 8}));

  EXPECT_DOUBLE_EQ(ChopTimeMultiplier(3), 0.5);
  EXPECT_DOUBLE_EQ(ChopTimeMultiplier(4), 1.0);
  TNoteRecChannel marked;
  Sixteenths(marked);
  const int m = AddVel(marked, 0, 48, 100);
  // The value 12 in the low four flag bits makes the note a length marker; the upper four bits are
  // kept.
  marked.Note(m)->FlagsByte = (marked.Note(m)->FlagsByte & 0xF0) | 12;
  // The marker's length of 48 becomes the period although the notes reach 96, and the marker is
  // taken out of the pattern, leaving four notes.
  EXPECT_EQ(ScaleChopPattern(marked, 1.0), 48);
  EXPECT_EQ(marked.Count, 4);
  TNoteRecChannel half;
  Sixteenths(half);
  // Without a marker the period is the notes' end, 96 x 0.5 = 48. The notes are rescaled in place,
  // so the second moves from 24 to 12.
  EXPECT_EQ(ScaleChopPattern(half, 0.5), 48);
  EXPECT_EQ(half.Note(1)->Pos, 12);
}

// The sign of the offset picks the stroke. Negative: the soft note lasts the 6 ticks between the
// strokes, and either the main note moves on to 102 or, for an early flam, the soft one starts at
// 90. Positive: a second soft note of full length follows 24 ticks later. An early stroke that
// would start before tick 0 is dropped.
TEST_F(NoteTools, TheFlamerAddsASofterStroke) {
  SetTempo(120.0, false);
  // With true the time is in milliseconds and depends on tempo: -64 x 25 / 48 is -33.3 ms, at
  // 0.192 ticks a millisecond -6.4, rounded to -6. With false it is relative to the step, and 192
  // is one whole step of 24 ticks.
  EXPECT_EQ(FlamOffsetTicks(-64, true, TicksPerStep), -6);
  EXPECT_EQ(FlamOffsetTicks(192, false, TicksPerStep), 24);
  struct Case {
    std::string What;
    TFlamSettings S;
    N In;
    std::vector<N> Expected;
  } cases[] = {
      {"offset 0 adds nothing", {0, 85, false}, {96, 48, 60, 100}, {{96, 48, 60, 100}}},
      {"flam", {-6, 85, false}, {96, 48, 60, 100}, {{96, 6, 60, 66}, {102, 48, 60, 100}}},
      {"early flam", {-6, 85, true}, {96, 48, 60, 100}, {{90, 6, 60, 66}, {96, 48, 60, 100}}},
      {"early flam at 0 adds nothing", {-6, 85, true}, {0, 48, 60, 100}, {{0, 48, 60, 100}}},
      {"double stroke", {24, 85, false}, {96, 48, 60, 100}, {{96, 48, 60, 100}, {120, 48, 60, 66}}},
  };
  for (const Case& c : cases) {
    TNoteRecChannel snapshot, notes;
    AddVel(snapshot, c.In.Pos, c.In.Length, c.In.Velocity);
    // A slide note at the same place must gain no second stroke, hence the count of one below.
    AddVel(snapshot, c.In.Pos, c.In.Length, c.In.Velocity, kSlideId);
    FlamNotes(notes, snapshot, kId, 0, c.S, 1);
    EXPECT_EQ(NotesOf(notes), c.Expected) << c.What;
    EXPECT_EQ(NotesOf(notes, kSlideId).size(), 1u) << c.What;
  }
  // Half the tempo halves the ticks in the same time: -6.4 becomes -3.2.
  SetTempo(60.0, false);
  EXPECT_EQ(FlamOffsetTicks(-64, true, TicksPerStep), -3);
}

// Values that fall on exact halves, each worked out from the tool's formula: a half goes to
// the even neighbour (2.5 -> 2, 3.5 -> 4, -12.5 -> -12), never away from zero.
TEST_F(NoteTools, ExactHalvesRoundToTheEvenTick) {
  // Articulator, legato over two notes 96 ticks apart: length = 96 - round(gap x 96 / 960);
  // with "Use lengths" at 50 %: round(length x 0.5).
  const auto articulated = [](int32_t gap, bool useLengths, int32_t length) {
    TNoteRecChannel snapshot, notes, work;
    AddVel(snapshot, 0, length, 100);
    AddVel(snapshot, 96, 24, 100);
    TArticulateSettings s;
    s.Gap = gap;
    s.UseLengths = useLengths;
    s.Multiplier = useLengths ? 50 : 100;
    // The shortest note is passed as 1, since MinNoteLength would raise the expected length of 2
    // to 4 and hide the rounding.
    ArticulateNotes(notes, snapshot, work, kId, 0, s, 96, 1);
    return notes.Note(0)->Length;
  };
  // Chopper at multiplier 0.5: notes (start, length) 0/5, 5/5, 15/6 end at 21 as drawn.
  TNoteRecChannel chop;
  AddVel(chop, 0, 5, 100);
  AddVel(chop, 5, 5, 100);
  AddVel(chop, 15, 6, 100);
  // The period is taken from the end as drawn, 15 + 6 = 21. The scaled last note starts at 8 and
  // lasts 3, so it ends at 11, one tick past the period of 10; deriving the period from the scaled
  // notes would give the wrong grid.
  const int32_t chopPeriod = ScaleChopPattern(chop, 0.5);
  // A length marker of 5 ticks at 0.5 beside a note ending at 9.
  TNoteRecChannel marked;
  AddVel(marked, 0, 9, 100);
  const int m = AddVel(marked, 0, 5, 100);
  marked.Note(m)->FlagsByte = uint8_t((marked.Note(m)->FlagsByte & 0xF0) | 12);
  const int32_t markedPeriod = ScaleChopPattern(marked, 0.5);
  // An absolute pattern over a long note: each period starts at a multiple of the period.
  TNoteRecChannel longNote, chopped;
  // Each 10-tick period yields three pieces, at 0, 2 and 8 from its start, so index 12 is the
  // first piece of the fifth period. The last piece starts at 198 and is cut from 3 ticks to 2 by
  // the note's end.
  AddVel(longNote, 0, 200, 100);
  ChopToPattern(chopped, longNote, kId, 0, chop, chopPeriod, TChopSettings{}, 1);
  const std::vector<N> pieces = NotesOf(chopped);
  // Arpeggiator at 0.5, gate 1: notes 5/5 and 10/3 end at 13 as drawn.
  TNoteRecChannel arp;
  AddVel(arp, 5, 5, 100);
  AddVel(arp, 10, 3, 100);
  const int32_t arpPeriod = ScaleArpPattern(arp, 0.5, 1.0, 1);
  // Arpeggiator at 1, gate 24/48: lengths 5 and 7, shorter than the period 12, are gated.
  TNoteRecChannel gated;
  // The key carries the drawn length, 60 + length, because all three notes start at 0 and their
  // lengths change. The 12-tick note sets the period.
  for (int32_t length : {5, 7, 12}) AddVel(gated, 0, length, 100, kId, 60 + length);
  // 48.0 keeps the division in floating point; 24 / 48 would be 0.
  ScaleArpPattern(gated, 1.0, 24 / 48.0, 1);
  const auto gatedLength = [&](int32_t key) {
    for (int i = 0; i < gated.Count; ++i)
      if (gated.Note(i)->Key == key) return gated.Note(i)->Length;
    return -1;
  };
  // Randomizer: length = round(snap x length wheel / 48) on a 24-tick snap, no variation.
  const auto randomLength = [](int32_t wheel) {
    TNoteRecChannel notes;
    TRandomPattern s;
    s.Length = wheel;
    // The seed is arbitrary: without variation every note drawn should get the same length,
    // whichever notes the generator picks.
    Tmt19937 rng(5);
    RandomizePattern(notes, kId, 0, 96, 24, 1, 0, s, rng);
    std::vector<int32_t> lengths;
    for (int i = 0; i < notes.Count; ++i) lengths.push_back(notes.Note(i)->Length);
    // Sorted first because unique drops only adjacent duplicates. One value left means that all
    // lengths agree; no notes or mixed lengths give -1, which fails the case.
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    return lengths.size() == 1 ? lengths[0] : -1;
  };
  // Flamer at 125 BPM and 96 PPQ: ticks = round(time x 25 / 48 ms x 0.2 ticks a millisecond).
  SetTempo(125.0, false);
  // 125 x 96 / 60000 is exactly 0.2 ticks a millisecond, which is what puts these times on halves.
  const int32_t flam24 = FlamOffsetTicks(24, true, TicksPerStep), flam72 = FlamOffsetTicks(72, true, TicksPerStep),
                flamMinus120 = FlamOffsetTicks(-120, true, TicksPerStep);

  // The Got values are computed while the table is built. The -1 stand for a missing piece, so too
  // few pieces fail a row instead of reading past the vector's end.
  const struct {
    const char* What;
    int32_t Got, Expected;
  } cases[] = {
      {"gap 5: 0.5 -> 0 ticks", articulated(5, false, 24), 96},
      {"gap 15: 1.5 -> 2 ticks", articulated(15, false, 24), 94},
      {"gap 25: 2.5 -> 2 ticks", articulated(25, false, 24), 94},
      {"half of length 5: 2.5 -> 2", articulated(0, true, 5), 2},
      {"half of length 7: 3.5 -> 4", articulated(0, true, 7), 4},
      {"chopper length 5 x 0.5: 2.5 -> 2", chop.Note(0)->Length, 2},
      {"chopper start 5 x 0.5: 2.5 -> 2", chop.Note(1)->Pos, 2},
      {"chopper start 15 x 0.5: 7.5 -> 8", chop.Note(2)->Pos, 8},
      {"chopper length 6 x 0.5", chop.Note(2)->Length, 3},
      {"chopper period 21 x 0.5: 10.5 -> 10, not the scaled end 11", chopPeriod, 10},
      {"chopper marker 5 x 0.5: 2.5 -> 2, whatever the notes' ends", markedPeriod, 2},
      {"chopper marker is no piece", marked.Count, 1},
      {"the fifth period's pieces start at 40", pieces.size() > 12 ? pieces[12].Pos : -1, 40},
      {"... and 42", pieces.size() > 13 ? pieces[13].Pos : -1, 42},
      {"... and 48", pieces.size() > 14 ? pieces[14].Pos : -1, 48},
      {"the last piece ends with the note", pieces.empty() ? -1 : pieces.back().Pos + pieces.back().Length, 200},
      {"arpeggiator period 13 x 0.5: 6.5 -> 6", arpPeriod, 6},
      {"arpeggiator start 5 x 0.5: 2.5 -> 2", arp.Note(0)->Pos, 2},
      {"arpeggiator length 5 x 0.5: 2.5 -> 2", arp.Note(0)->Length, 2},
      {"arpeggiator length 3 x 0.5: 1.5 -> 2", arp.Note(1)->Length, 2},
      {"gated length 5 x 0.5: 2.5 -> 2", gatedLength(65), 2},
      {"gated length 7 x 0.5: 3.5 -> 4", gatedLength(67), 4},
      {"a note as long as the period is not gated", gatedLength(72), 12},
      {"random length 24 x 5 / 48: 2.5 -> 2", randomLength(5), 2},
      {"random length 24 x 7 / 48: 3.5 -> 4", randomLength(7), 4},
      {"flam time 24: 12.5 ms, 2.5 -> 2 ticks", flam24, 2},
      {"flam time 72: 37.5 ms, 7.5 -> 8 ticks", flam72, 8},
      {"flam time -120: -62.5 ms, -12.5 -> -12 ticks", flamMinus120, -12},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Got, c.Expected) << c.What;
}

TEST_F(NoteTools, TheLFOWritesItsWaveIntoNoteLevels) {
  // A higher speed setting means a shorter period: twice the setting here takes it from four beats
  // to an eighth of one.
  EXPECT_DOUBLE_EQ(LFOPeriod(20480, TicksPerBeat), 4.0 * TicksPerBeat);
  EXPECT_DOUBLE_EQ(LFOPeriod(40960, TicksPerBeat), TicksPerBeat / 8.0);
  TLFOSettings square;
  // Settings are on a scale where 65536 is the level's full range, so the depth of 16384 is 32
  // velocity steps around the centre of 64.
  square.Shape = 2;
  TLFOSettings inverted = square;
  inverted.StartRange = -16384;
  TLFOSettings full = square;
  // Centre 128 plus depth 128 would be 256 in the wave's first half and is held at 128; in the
  // second half the centre alone is already 128.
  full.StartValue = full.StartRange = 65536;
  TLFOSettings top;
  top.StartValue = 65536;
  top.StartRange = 0;
  struct Case {
    std::string What;
    TLFOSettings S;
    int Level;
    // The default period is 384 ticks, so 200 lies just past the half at 192. There the square has
    // dropped to its centre and the default wave is slightly below it: 64 - 4 = 60.
    std::vector<int32_t> Expected;  // the notes at 0 and 200
  } cases[] = {
      {"the defaults start at the centre", TLFOSettings{}, tlVelocity, {64, 60}},
      {"square is centre + depth, then the centre", square, tlVelocity, {96, 64}},
      {"a negative depth inverts", inverted, tlVelocity, {32, 64}},
      {"centre and depth at full hold the top", full, tlVelocity, {128, 128}},
      {"mod X of 256 is stored as 255", top, tlModX, {255, 255}},
  };
  for (const Case& c : cases) {
    TNoteRecChannel notes;
    AddVel(notes, 0, 10, 100);
    AddVel(notes, 200, 10, 100);
    AddVel(notes, 0, 10, 100, kOtherId);
    LFONotes(notes, kId, kId, 0, c.Level, 0, 384, c.S, TicksPerBeat);
    std::vector<int32_t> got;
    for (int i = 0; i < notes.Count; ++i)
      if (notes.Note(i)->Id() == kId) got.push_back(NoteLevel(*notes.Note(i), c.Level));
    EXPECT_EQ(got, c.Expected) << c.What;
    EXPECT_EQ(NotesOf(notes, kOtherId), (std::vector<N>{{0, 10, 60, 100}})) << c.What;
  }
  // No note at or after the range's start: nothing is written.
  TNoteRecChannel before;
  AddVel(before, 0, 10, 100);
  // The range starts at 10, after the only note.
  LFONotes(before, kId, kId, 0, tlVelocity, 10, 384, square, TicksPerBeat);
  EXPECT_EQ(before.Note(0)->Velocity, 100);
}

TEST_F(NoteTools, TheLFOWritesOneEventPerTick) {
  TCtrlRecChannel events;
  // Two events at one tick with different ids: the one of id 77 has to give way to the wave, the
  // one of id 78 has to survive.
  events.AddValue(10, 77, 5);
  events.AddValue(10, 78, 9);
  TLFOSettings square;
  square.Shape = 2;
  LFOEvents(events, 77, 0, 384, 0, 128, false, square, TicksPerBeat);
  int count = 0;
  for (const test::Ev& e : test::Items(events))
    if (e.Id == 77) {
      // Position equal to the running count proves one event on every tick, in order, with no gap
      // and no leftover of the old event at 10.
      EXPECT_EQ(e.Pos, count);
      // Tick 192 is the very edge between the halves of the square; its value is left open.
      if (e.Pos != 192) {
        EXPECT_EQ(e.Value, e.Pos < 192 ? 96 : 64) << e.Pos;
      }
      ++count;
    }
  EXPECT_EQ(count, 384);
  // 384 written events plus the untouched one of id 78.
  EXPECT_EQ(events.Count, 385);
}

}  // namespace
}  // namespace kw
