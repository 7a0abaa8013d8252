// The randomizer's two parts on a channel's notes at 96 PPQ, four steps a beat: a seeded
// melody over a time range (population, stacking, gluing) and humanized note levels.
#include "song/NoteToolsRandom.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <tuple>
#include <vector>

#include "audio/mt19937.h"
#include "song/NoteToolsShape.h"
#include "song/EventItems.h"
#include "song/SongFixture.h"

namespace kw {
namespace {

using test::AddNote;

constexpr int32_t kId = (3 << 16) | 0x4000;
constexpr int32_t kSnap = 24, kBar = 384;

using TNoteRow = std::tuple<int32_t, int32_t, int32_t, int32_t>;  // pos, length, key, flags

std::vector<TNoteRow> RowsOf(const TNoteRecChannel& c) {
  std::vector<TNoteRow> out;
  for (int i = 0; i < c.Count; ++i)
    out.push_back({c.Note(i)->Pos, c.Note(i)->Length, c.Note(i)->Key, c.Note(i)->FlagsByte});
  return out;
}

// Seeds a new generator on each call, so calls with equal settings, range and starting notes must
// agree. The optional start channel supplies notes present before the melody is drawn.
std::vector<TNoteRow> Pattern(const TRandomPattern& s, uint32_t seed, int32_t end = kBar,
                              TNoteRecChannel* start = nullptr) {
  TNoteRecChannel notes;
  if (start) notes.Assign(start);
  Tmt19937 rng(seed);
  RandomizePattern(notes, kId, 0, end, kSnap, 4, 3, s, rng);
  return RowsOf(notes);
}

class NoteToolsRandom : public SongFixture {};

TEST_F(NoteToolsRandom, TheSameSeedGivesTheSameMelodyAnotherSeedAnother) {
  TRandomPattern s;
  EXPECT_EQ(Pattern(s, 1234), Pattern(s, 1234));
  EXPECT_NE(Pattern(s, 1234), Pattern(s, 1235));
  // New notes are selected, in the colour group, with fine pitch 120 and release 64.
  TNoteRecChannel notes;
  Tmt19937 rng(99);
  RandomizePattern(notes, kId, 0, kBar, kSnap, 4, 3, s, rng);
  ASSERT_GT(notes.Count, 0);
  for (int i = 0; i < notes.Count; ++i) {
    const TNoteEvent* n = notes.Note(i);
    EXPECT_EQ(n->FlagsByte & 0x8F, 0x83);
    EXPECT_EQ(n->FinePitch, 120);
    EXPECT_EQ(n->Release, 64);
    EXPECT_GE(n->Key, 48);  // C, octave 4, three octaves
    EXPECT_LT(n->Key, 48 + 36);
    EXPECT_LE(n->Pos + n->Length, kBar);
  }
}

TEST_F(NoteToolsRandom, PopulationDecidesWhichGridPositionsGetANote) {
  struct Row {
    int32_t Population;
    bool EveryPosition;
  };
  // The draw is cut to a whole number and compared with >=, so 99 already fills the grid as 100
  // does, while 0 still lets a note through when the draw is 0.
  const Row rows[] = {{0, false}, {50, false}, {99, true}, {100, true}};
  // Old notes inside the range go whatever is drawn; one after it stays.
  TNoteRecChannel old;
  // Keys 30 to 32 lie below the melody's lowest key, 48, which tells old notes from new. The
  // second has length 0 on the range's first tick; the third sits exactly on its end, 1536, which
  // counts as outside.
  AddNote(old, 100, 10, 30, kId);
  AddNote(old, 0, 0, 31, kId);
  AddNote(old, 4 * kBar, 10, 32, kId);
  for (const Row& r : rows) {
    TRandomPattern s;
    s.Population = r.Population;
    // Gluing would merge neighbours and lose starts, and the starts are what is compared.
    s.Glue = false;
    const uint32_t seed = 777;
    // The occurrence draw is the first of four per grid position.
    Tmt19937 rng(seed);
    std::set<int32_t> expected;
    for (int32_t t = 0; t < 4 * kBar; t += kSnap) {
      if (r.Population >= int32_t(NextUnit(rng) * 100)) expected.insert(t);
      // The remaining three draws are consumed at empty positions too; leaving them out there
      // would put the expected set out of step with the tool from that position on.
      for (int k = 0; k < 3; ++k) rng.Next();
    }
    std::set<int32_t> starts;
    bool oldKept = false;
    for (const TNoteRow& n : Pattern(s, seed, 4 * kBar, &old)) {
      EXPECT_NE(std::get<2>(n), 30) << r.Population;
      EXPECT_NE(std::get<2>(n), 31) << r.Population;
      oldKept = oldKept || std::get<2>(n) == 32;
      if (std::get<2>(n) != 32) starts.insert(std::get<0>(n));
    }
    EXPECT_TRUE(oldKept);
    EXPECT_EQ(starts, expected) << r.Population;
    EXPECT_EQ(starts.size() == size_t(4 * kBar / kSnap), r.EveryPosition) << r.Population;
  }
}

TEST_F(NoteToolsRandom, StackWritesUpToThreeKeysAPosition) {
  TRandomPattern s;
  s.Stack = 3;
  s.Glue = false;
  std::vector<std::set<int32_t>> keys(kBar / kSnap);
  std::vector<int32_t> count(kBar / kSnap);
  for (const TNoteRow& n : Pattern(s, 4242)) {
    ASSERT_EQ(std::get<0>(n) % kSnap, 0);
    keys[size_t(std::get<0>(n) / kSnap)].insert(std::get<2>(n));
    ++count[size_t(std::get<0>(n) / kSnap)];
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(count[i], 3) << i;
    EXPECT_EQ(keys[i].size(), 3u) << i;  // 36 keys: a free one is always found
  }
}

TEST_F(NoteToolsRandom, GlueJoinsARepeatedKeyIntoOneNote) {
  // Two degrees (the root and its octave) over one octave: repeats are certain.
  const std::vector<int32_t> octave = {12};
  TRandomPattern s;
  // The settings hold a pointer to the chord, so the vector has to outlive the calls. Its single
  // step of 12 leaves keys 48 and 60 to choose from.
  s.Chord = &octave;
  s.Range = 1;
  s.Length = 48;
  struct Row {
    bool Glue;
    bool Touching;  // two notes of a key meeting end to start
  };
  for (const Row r : {Row{false, true}, Row{true, false}}) {
    s.Glue = r.Glue;
    const std::vector<TNoteRow> notes = Pattern(s, 5);
    std::set<int32_t> keys;
    int32_t covered = 0;
    bool touching = false;
    for (const TNoteRow& a : notes) {
      keys.insert(std::get<2>(a));
      covered += std::get<1>(a);
      for (const TNoteRow& b : notes)
        touching = touching || (std::get<2>(a) == std::get<2>(b) && std::get<0>(a) + std::get<1>(a) == std::get<0>(b));
    }
    EXPECT_EQ(keys, (std::set<int32_t>{48, 60})) << r.Glue;
    EXPECT_EQ(touching, r.Touching) << r.Glue;
    // The lengths add up to the full 384 ticks in both rows, so gluing lengthens the earlier note
    // by what it swallows instead of just dropping the repeat.
    EXPECT_EQ(covered, kBar) << r.Glue;  // a note on every sixteenth, joined or not
    EXPECT_EQ(notes.size() < size_t(kBar / kSnap), r.Glue);
  }
}

TEST_F(NoteToolsRandom, ScaleStepsFollowTheChordMapEntry) {
  const std::vector<int32_t> major = {2, 2, 1, 2, 2, 2, 1};
  TRandomPattern s;
  s.Root = 2;
  s.Octave = 5;
  s.Chord = &major;
  // Eight degrees an octave: the eighth is the next octave's root.
  EXPECT_EQ(RandomPatternKey(s, 0), 62);
  // Degree 2 is the root 5 * 12 + 2 = 62 plus the steps 2 + 2. Degree 7 adds all seven steps, 12,
  // and so meets degree 8, the root an octave up.
  EXPECT_EQ(RandomPatternKey(s, 2), 66);
  EXPECT_EQ(RandomPatternKey(s, 7), 74);
  EXPECT_EQ(RandomPatternKey(s, 8), 74);
  EXPECT_EQ(RandomPatternKey(s, 9), 76);
  // Without a chord the degree counts semitones: 62 + 13 = 75.
  s.Chord = nullptr;
  EXPECT_EQ(RandomPatternKey(s, 13), 75);
  // The sum would be 11 * 12 + 2 + 30 = 164, so the result is held at the top key, 131.
  s.Octave = 11;
  EXPECT_EQ(RandomPatternKey(s, 30), 131);
}

TEST_F(NoteToolsRandom, LevelsMoveByTheirStrengthOnly) {
  TNoteRecChannel base;
  for (int i = 0; i < 40; ++i) {
    const int n = AddNote(base, i * kSnap, 12, 60, kId);
    base.Note(n)->Velocity = 100;
  }
  AddNote(base, 0, 12, 61, kId + 0x10000);  // another channel
  struct Row {
    int32_t Level, Strength;
    bool Bipolar, Reset;
    int32_t Low, High;  // the level's range after
  };
  // Strength 128 reaches half the level's span: velocity 100 may rise by 64, cut at 128, or fall
  // to 36. Bipolar strength 64 goes a quarter of the span both ways, 32 around 64 for pan and 60
  // around 120 for fine pitch.
  const Row rows[] = {
      {tlVelocity, 0, true, false, 100, 100},   {tlVelocity, 128, false, false, 100, 128},
      {tlVelocity, -128, false, false, 36, 100}, {tlPan, 64, true, true, 32, 96},
      {tlFinePitch, 64, true, false, 60, 180},
  };
  for (const Row& r : rows) {
    TNoteRecChannel notes;
    notes.Assign(&base);
    TRandomLevels s;
    s.Strength[r.Level] = r.Strength;
    s.Bipolar = r.Bipolar;
    s.Reset = r.Reset;
    Tmt19937 rng(31);
    RandomizeLevels(notes, kId, kId, s, rng);
    int32_t low = INT_MAX, high = INT_MIN;
    for (int i = 0; i < notes.Count; ++i) {
      const TNoteEvent* n = notes.Note(i);
      // The moved level is exempt only on notes of the channel; the note with the other ID must
      // keep even that one.
      for (int level = 0; level < kToolLevels; ++level)
        if (level != r.Level || n->Id() != kId) EXPECT_EQ(NoteLevel(*n, level), NoteLevel(*base.Note(i), level));
      if (n->Id() != kId) continue;
      low = std::min<int32_t>(low, NoteLevel(*n, r.Level));
      high = std::max<int32_t>(high, NoteLevel(*n, r.Level));
    }
    EXPECT_GE(low, r.Low) << r.Level << " " << r.Strength;
    EXPECT_LE(high, r.High) << r.Level << " " << r.Strength;
    if (r.Strength != 0) EXPECT_LT(low, high) << r.Level;
  }
  // With a selection only the selected notes move.
  TNoteRecChannel notes;
  notes.Assign(&base);
  // No selection flag is passed to the call; a single selected note is enough to narrow it, while
  // the unselected channel above moved as a whole.
  SelectEvent(notes.Note(5));
  TRandomLevels s;
  s.Strength[tlVelocity] = 128;
  s.Bipolar = false;
  Tmt19937 rng(8);
  RandomizeLevels(notes, kId, kId, s, rng);
  for (int i = 0; i < notes.Count; ++i)
    if (i != 5) EXPECT_EQ(notes.Note(i)->Velocity, base.Note(i)->Velocity) << i;
}

TEST_F(NoteToolsRandom, StoredSeedsComeBackInRange) {
  EXPECT_EQ(ToolSeedOf(5), 5u);
  EXPECT_EQ(ToolSeedOf(-5), 5u);
  // The sign is dropped and the size taken modulo 900000000, so 900000001 gives 1 and -1800000003
  // gives 3.
  EXPECT_EQ(ToolSeedOf(900000001), 1u);
  EXPECT_EQ(ToolSeedOf(-1800000003LL), 3u);
  // INT64_MIN has no positive counterpart in 64 signed bits, so taking its size by plain negation
  // would overflow.
  EXPECT_LT(ToolSeedOf(INT64_MIN), 900000000u);
  EXPECT_LT(ToolSeedOf(INT64_MAX), 900000000u);
}

}  // namespace
}  // namespace kw
