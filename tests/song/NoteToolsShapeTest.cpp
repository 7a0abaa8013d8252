// The reshaping note tools on a copy of a channel's notes at 96 PPQ, four steps a beat: the
// chord map, the limiter / transposer, the score flipper, the claw machine, level scaling of
// notes and events, and the strumizer.
#include "song/NoteToolsShape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/TempDir.h"
#include "song/CtrlRecChannel.h"
#include "song/EventItems.h"
#include "song/NoteTools.h"
#include "song/SongFixture.h"

namespace kw {
namespace {

using test::AddNote;

constexpr int32_t kId = (3 << 16) | 0x4000;

struct N {
  int32_t Pos, Length, Key, Velocity;
  bool operator==(const N&) const = default;
};
std::ostream& operator<<(std::ostream& o, const N& n) {
  return o << "{" << n.Pos << "," << n.Length << "," << n.Key << "," << n.Velocity << "}";
}

std::vector<N> NotesOf(const TNoteRecChannel& c) {
  std::vector<N> out;
  for (int i = 0; i < c.Count; ++i)
    out.push_back({c.Note(i)->Pos, c.Note(i)->Length, c.Note(i)->Key, c.Note(i)->Velocity});
  // Sorting by all four fields makes the result independent of how a tool stores its notes, so
  // expected lists must be in this order too: position, key, length, velocity.
  std::sort(out.begin(), out.end(), [](const N& a, const N& b) {
    return std::tie(a.Pos, a.Key, a.Length, a.Velocity) < std::tie(b.Pos, b.Key, b.Length, b.Velocity);
  });
  return out;
}

std::vector<int32_t> KeysOf(const TNoteRecChannel& c) {
  std::vector<int32_t> out;
  for (int i = 0; i < c.Count; ++i) out.push_back(c.Note(i)->Key);
  return out;
}

void Add(TNoteRecChannel& c, int32_t pos, int32_t length, int key, int velocity = 100) {
  const int i = AddNote(c, pos, length, key, kId);
  c.Note(i)->Velocity = uint8_t(velocity);
}

class NoteToolsShape : public SongFixture {
 protected:
  void TearDown() override {
    // The chord lists outlive a test, so what a test loaded is replaced here before the next one
    // runs.
    LoadChordsMapFrom("");
    SongFixture::TearDown();
  }
  test::TTempDir Dir;
  void WriteMap(const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the text is written out
    // before the loader opens the file.
    std::ofstream(Dir.File("Chords.map")) << text;
    LoadChordsMapFrom(Dir.File("Chords.map"));
  }
};

TEST_F(NoteToolsShape, TheChordMapNumbersChordsWithoutItsSeparators) {
  // Headings appear in the name and kind lists but get no table row, so Major is name 1 and table
  // entry 0. The carriage return after the second line must not spoil its last step, and the step
  // x, not being a number, reads as 0.
  WriteMap("Scales,-\nScale,Major,2,2,1,2,2,2,1\r\nChords,-Chords\nChord,Odd,4,x,3\n");
  EXPECT_EQ(ChordNames, (std::vector<std::string>{"-", "Major", "-Chords", "Odd"}));
  EXPECT_EQ(ChordKinds, (std::vector<std::string>{"Scales", "Scale", "Chords", "Chord"}));
  ASSERT_EQ(ChordTable.size(), 2u);
  EXPECT_EQ(ChordTable[0], (std::vector<int32_t>{2, 2, 1, 2, 2, 2, 1}));
  EXPECT_EQ(ChordTable[1], (std::vector<int32_t>{4, 0, 3}));
  // A file that cannot be opened empties the lists instead of leaving the previous chords in
  // place.
  LoadChordsMapFrom(Dir.File("missing.map"));
  EXPECT_TRUE(ChordNames.empty() && ChordKinds.empty() && ChordTable.empty());
}

TEST_F(NoteToolsShape, TheShippedMapStartsWithAMajorScale) {
  LoadChordsMap();
  ASSERT_FALSE(ChordTable.empty());
  EXPECT_EQ(ChordTable[0], (std::vector<int32_t>{2, 2, 1, 2, 2, 2, 1}));
  // The steps of an entry must add up to one octave, as 2 + 2 + 1 + 2 + 2 + 2 + 1 = 12 does, or
  // the scale would drift when repeated over the octaves.
  for (const std::vector<int32_t>& c : ChordTable) {
    int32_t octave = 0;
    for (int32_t i : c) octave += i;
    EXPECT_EQ(octave, 12);
  }
}

TEST_F(NoteToolsShape, TheLimiterSnapsFoldsAndTransposes) {
  const std::vector<int32_t> major = {2, 2, 1, 2, 2, 2, 1};
  struct Row {
    const char* Name;
    const std::vector<int32_t>* Chord;
    int32_t Snap;
    bool Wrap;
    int32_t Low, High, Mid;
    std::vector<int32_t> Keys, Expected;
  };
  // Snap 0 goes up to the next chord key, 1 goes down, 2 takes turns starting upwards. Folding
  // moves by octaves: 75 - 24 = 51, 40 + 12 = 52. Then 60 - Mid is added, so a Mid of 62 gives 49
  // and 50. A key pushed off the keyboard returns by octaves: 125 + 12 = 137 goes back to 125, and
  // 2 - 6 = -4 goes to 8.
  const Row rows[] = {
      {"under", &major, 1, false, 0, 131, 60, {61}, {60}},
      {"above", &major, 0, false, 0, 131, 60, {61}, {62}},
      {"alternate", &major, 2, false, 0, 131, 60, {61, 61, 61}, {62, 60, 62}},
      {"allowed keys stay", &major, 1, false, 0, 131, 60, {60, 62, 64, 65}, {60, 62, 64, 65}},
      {"no chord: no snapping", nullptr, 1, false, 0, 131, 60, {61, 63}, {61, 63}},
      {"fold", nullptr, 0, false, 48, 59, 60, {75, 40}, {51, 52}},
      {"fold with wrap", nullptr, 0, true, 48, 59, 60, {75, 40}, {51, 52}},
      {"fold then transpose", nullptr, 0, false, 48, 59, 62, {75, 40}, {49, 50}},
      {"back inside by octaves", nullptr, 0, false, 0, 131, 48, {125, 130}, {125, 130}},
      {"below zero", nullptr, 0, false, 0, 131, 66, {2}, {8}},
  };
  for (const Row& r : rows) {
    TNoteRecChannel notes;
    for (size_t i = 0; i < r.Keys.size(); ++i) Add(notes, int32_t(i) * 24, 24, r.Keys[i]);
    TKeyLimitSettings s;
    s.Chord = r.Chord;
    s.Snap = r.Snap;
    s.Wrap = r.Wrap;
    s.LowKey = r.Low;
    s.HighKey = r.High;
    s.MidKey = r.Mid;
    LimitKeys(notes, kId, kId, 0, s);
    EXPECT_EQ(KeysOf(notes), r.Expected) << r.Name;
  }
  // The range is named only when it is narrower than the whole keyboard, and the transposition is
  // 60 minus the middle key, left out when 0.
  EXPECT_EQ(KeyLimitCaption(48, 59, 62, 0, 131), "Keyboard range (C4..B4) / transpose (-2)");
  EXPECT_EQ(KeyLimitCaption(0, 131, 55, 0, 131), "Keyboard range / transpose (+5)");
  EXPECT_EQ(KeyLimitCaption(0, 131, 60, 0, 131), "Keyboard range / transpose");
}

TEST_F(NoteToolsShape, TheLimiterTakesOnlySelectedNotesWhenAsked) {
  TNoteRecChannel notes;
  Add(notes, 0, 24, 61);
  Add(notes, 24, 24, 61);
  notes.Note(1)->FlagsByte |= kNoteSelected;
  const std::vector<int32_t> major = {2, 2, 1, 2, 2, 2, 1};
  TKeyLimitSettings s;
  s.Chord = &major;
  LimitKeys(notes, kId, kId, kNoteSelected, s);
  EXPECT_EQ(KeysOf(notes), (std::vector<int32_t>{61, 62}));
}

TEST_F(NoteToolsShape, TheFlipperMirrorsInsideTheBounds) {
  struct Row {
    const char* Name;
    std::vector<N> In;
    bool H, V, Preserve;
    std::vector<N> Expected;
  };
  // Mirrored ends use the span 0 to 144: the note 0..96 starts at 144 - 96 = 48. Mirrored starts
  // use only the starts 0 to 96, so that note goes to 96 and ends at 192, beyond the old span.
  // Vertically a key becomes 60 + 64 - key, so 61 gives 63.
  const Row rows[] = {
      {"one note stays", {{40, 30, 60, 100}}, true, false, false, {{40, 30, 60, 100}}},
      {"one note stays, starts kept", {{40, 30, 60, 100}}, true, false, true, {{40, 30, 60, 100}}},
      {"ends mirrored", {{0, 96, 60, 100}, {96, 48, 62, 100}}, true, false, false, {{0, 48, 62, 100}, {48, 96, 60, 100}}},
      {"starts mirrored", {{0, 96, 60, 100}, {96, 48, 62, 100}}, true, false, true, {{0, 48, 62, 100}, {96, 96, 60, 100}}},
      {"vertical", {{0, 24, 60, 100}, {24, 24, 64, 100}, {48, 24, 61, 100}}, false, true, false,
       {{0, 24, 64, 100}, {24, 24, 60, 100}, {48, 24, 63, 100}}},
  };
  for (const Row& r : rows) {
    TNoteRecChannel notes;
    for (const N& n : r.In) Add(notes, n.Pos, n.Length, n.Key, n.Velocity);
    FlipNotes(notes, kId, kId, 0, FlipBoundsOf(notes, kId, kId, 0), r.H, r.V, r.Preserve);
    EXPECT_EQ(NotesOf(notes), r.Expected) << r.Name;
  }
  TNoteRecChannel notes;
  for (int k : {60, 67, 63}) Add(notes, 0, 24, k);
  const std::vector<N> before = NotesOf(notes);
  FlipNotes(notes, kId, kId, 0, FlipBoundsOf(notes, kId, kId, 0), false, true, true);
  EXPECT_NE(NotesOf(notes), before);
  // The lowest and highest keys trade places, so the bounds taken again are the same and a second
  // flip undoes the first: 63 becomes 64, then 63.
  FlipNotes(notes, kId, kId, 0, FlipBoundsOf(notes, kId, kId, 0), false, true, true);
  EXPECT_EQ(NotesOf(notes), before);
  EXPECT_FALSE(FlipBoundsOf(notes, kId, kId, kNoteSelected).Any());
}

TEST_F(NoteToolsShape, TheClawMachineRemovesAPartOfEveryPeriod) {
  TNoteRecChannel notes;
  for (int32_t p : {0, 24, 48, 72}) Add(notes, p, 24, 60);
  TClawSettings s;
  s.Period = SongPPQ;
  ClawTrashParts(3, s.Part, s.Parts);
  EXPECT_EQ(std::make_pair(s.Part, s.Parts), std::make_pair(4, 4));
  ClawNotes(notes, kId, kId, 0, s, MinNoteLength);
  // The last quarter, 72 to 96, goes with its note, and the remaining 72 ticks are stretched by 96
  // / 72: start 24 and length 24 both become 32.
  EXPECT_EQ(NotesOf(notes), (std::vector<N>{{0, 32, 60, 100}, {32, 32, 60, 100}, {64, 32, 60, 100}}));

  // "(none)" at distortion 0 changes nothing.
  TNoteRecChannel same;
  for (int32_t p : {0, 24, 48, 72, 100}) Add(same, p, 20, 60);
  const std::vector<N> before = NotesOf(same);
  ClawTrashParts(9, s.Part, s.Parts);
  EXPECT_EQ(s.Parts, 0);
  ClawNotes(same, kId, kId, 0, s, MinNoteLength);
  EXPECT_EQ(NotesOf(same), before);

  // A positive distortion moves notes later inside the period, a negative one earlier; the
  // period's boundaries stay.
  for (int32_t dist : {512, -512}) {
    TNoteRecChannel bent;
    // Length 0 leaves only positions to follow. Parts is still 0 from the stage before, so nothing
    // is removed and the five notes survive.
    for (int32_t p : {0, 24, 48, 96, 192}) Add(bent, p, 0, 60);
    s.TimeDist = dist;
    ClawNotes(bent, kId, kId, 0, s, MinNoteLength);
    const std::vector<N> got = NotesOf(bent);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].Pos, 0);
    EXPECT_EQ(got[3].Pos, 96);
    EXPECT_EQ(got[4].Pos, 192);
    EXPECT_TRUE(dist > 0 ? got[1].Pos > 24 && got[2].Pos > 48 : got[1].Pos < 24 && got[2].Pos < 48) << dist;
  }
  // "1/4" removes the first quarter: a note inside it moves to the second quarter's start.
  TNoteRecChannel first;
  Add(first, 96 + 8, 40, 60);
  // The loop left the distortion at -512; it has to go back to 0 before the exact result below can
  // hold.
  s.TimeDist = 0;
  s.Stretch = false;
  ClawTrashParts(0, s.Part, s.Parts);
  ClawNotes(first, kId, kId, 0, s, MinNoteLength);
  // Of the note 104..144 the part before 120 is removed, leaving 24 ticks. Without stretching,
  // periods shrink to 72 ticks, so the second one begins at 72, where the note now starts.
  EXPECT_EQ(NotesOf(first), (std::vector<N>{{72, 24, 60, 100}}));
}

TEST_F(NoteToolsShape, LevelScalingReshapesAroundTheCentre) {
  struct Row {
    const char* Name;
    int Level;
    TLevelScaleSettings S;
    std::vector<int> In, Expected;
  };
  // The settings are centre, gain, offset and tension, with 8192 standing for 1. Without tension a
  // level becomes centre + (level - centre) * gain + offset, cut to the range: gain -1 turns 30
  // into 64 + 34 = 98, and an offset of 64 lifts 100 to 164, held at 128.
  const Row rows[] = {
      {"defaults", tlVelocity, {}, {0, 1, 64, 100, 128}, {0, 1, 64, 100, 128}},
      {"gain 0 at the middle", tlVelocity, {4096, 0, 0, 0}, {0, 30, 100, 128}, {64, 64, 64, 64}},
      {"gain -1 mirrors", tlVelocity, {4096, -8192, 0, 0}, {0, 30, 100, 128}, {128, 98, 28, 0}},
      {"offset half", tlVelocity, {0, 8192, 4096, 0}, {0, 30, 100, 128}, {64, 94, 128, 128}},
      {"mod X top at gain 2", tlModX, {0, 16384, 0, 0}, {255, 128}, {255, 255}},
      {"below 1 becomes 0", tlPan, {4096, 8192, -8192, 0}, {64, 100}, {0, 0}},
  };
  for (const Row& r : rows) {
    TNoteRecChannel notes;
    for (size_t i = 0; i < r.In.size(); ++i) {
      Add(notes, int32_t(i) * 24, 24, 60);
      NoteLevel(*notes.Note(int(i)), r.Level) = uint8_t(r.In[i]);
    }
    ScaleNoteLevels(notes, kId, kId, 0, r.Level, 0, LFONoteRangeTop(r.Level), r.S);
    std::vector<int> got;
    for (int i = 0; i < notes.Count; ++i) got.push_back(NoteLevel(*notes.Note(i), r.Level));
    EXPECT_EQ(got, r.Expected) << r.Name;
  }
  // A tension bends the distance from the centre, the ends stay.
  TLevelScaleSettings bend{0, 8192, 0, 4096};
  EXPECT_NEAR(ScaleLevel(0, bend), 0, 1e-9);
  EXPECT_NEAR(ScaleLevel(1, bend), 1, 1e-9);
  EXPECT_GT(ScaleLevel(0.5, bend), 0.5);
  bend.Tension = -4096;
  EXPECT_LT(ScaleLevel(0.5, bend), 0.5);
}

TEST_F(NoteToolsShape, LevelScalingOfEventsKeepsToTheTimeRange) {
  for (bool isFloat : {false, true}) {
    TCtrlRecChannel events;
    // The four events of ID 77 hold equal values, and the result is compared event by event, so
    // none may be thinned out as a repeat.
    events.AutoThinning = false;
    for (int32_t t : {0, 96, 192, 288})
      events.AddValue(t, 77, isFloat ? FloatToEventValue(0.25f) : 32);
    events.AddValue(96, 78, 32);
    // Both ends of the time range count: the events at 96 and 192 gain half the span, 32 + 64 = 96
    // or 0.25 + 0.5 = 0.75, while those at 0 and 288 and the one of ID 78 stay.
    ScaleEventLevels(events, 77, 96, 192, 0, 128, isFloat, {0, 8192, 4096, 0});
    std::vector<std::pair<int32_t, float>> got;
    for (const test::Ev& e : test::Items(events))
      got.push_back({e.Pos * 1000 + e.Id, isFloat && e.Id == 77 ? EventValueToFloat(e.Value) : float(e.Value)});
    const float lo = isFloat ? 0.25f : 32, hi = isFloat ? 0.75f : 96;
    EXPECT_EQ(got, (std::vector<std::pair<int32_t, float>>{
                       {77, lo}, {96077, hi}, {96078, 32}, {192077, hi}, {288077, lo}}))
        << isFloat;
  }
}

TEST_F(NoteToolsShape, TheStrumizerSpreadsChords) {
  struct Row {
    const char* Name;
    TStrumSettings S;
    std::vector<N> In, Expected;
  };
  auto strum = [](int32_t strength) {
    TStrumSettings s;
    s.StartStrength = strength;
    return s;
  };
  TStrumSettings tension = strum(1024);
  tension.StartTension = 128;
  TStrumSettings ahead = strum(1024);
  ahead.Ahead = true;
  TStrumSettings velocity = strum(1024);
  velocity.VelStrength = 1024;
  TStrumSettings alternate = strum(1024);
  alternate.Alternate = true;
  TStrumSettings keepEnd = strum(1024);
  keepEnd.LeaveEnd = true;
  TStrumSettings ends = strum(0);
  ends.EndStrength = -1024;
  const std::vector<N> chord = {{0, 96, 64, 100}, {0, 96, 60, 100}, {0, 96, 67, 100}};
  // At strength 1024 each further note starts 32 ticks later. Tension 128 doubles the gaps: 32, 64
  // and 128 put the notes at 32, 96 and 224. Ahead, a chord at 0 has no earlier time to move to.
  // Velocity falls by 32 a note. Keeping the end shortens a note by its delay, 96 - 64 = 32. End
  // strength -1024 takes off 48 ticks a note, and a length that would reach 0 stays at 1.
  const Row rows[] = {
      {"lowest first", strum(1024), chord, {{0, 96, 60, 100}, {32, 96, 64, 100}, {64, 96, 67, 100}}},
      {"highest first", strum(-1024), chord, {{0, 96, 67, 100}, {32, 96, 64, 100}, {64, 96, 60, 100}}},
      {"tension", tension, {{0, 96, 60, 100}, {0, 96, 62, 100}, {0, 96, 64, 100}, {0, 96, 65, 100}},
       {{0, 96, 60, 100}, {32, 96, 62, 100}, {96, 96, 64, 100}, {224, 96, 65, 100}}},
      {"ahead", ahead, chord, {{0, 96, 60, 100}, {0, 96, 64, 100}, {0, 96, 67, 100}}},
      {"velocity", velocity, {{0, 96, 60, 100}, {0, 96, 64, 100}, {0, 96, 67, 100}},
       {{0, 96, 60, 100}, {32, 96, 64, 68}, {64, 96, 67, 36}}},
      {"alternate", alternate, {{0, 96, 60, 100}, {0, 96, 64, 100}, {192, 96, 60, 100}, {192, 96, 64, 100}},
       {{0, 96, 60, 100}, {32, 96, 64, 100}, {192, 96, 64, 100}, {224, 96, 60, 100}}},
      {"end kept", keepEnd, chord, {{0, 96, 60, 100}, {32, 64, 64, 100}, {64, 32, 67, 100}}},
      {"ends", ends, chord, {{0, 96, 60, 100}, {0, 48, 64, 100}, {0, 1, 67, 100}}},
      {"single note", strum(1024), {{0, 96, 60, 100}, {96, 96, 62, 100}}, {{0, 96, 60, 100}, {96, 96, 62, 100}}},
  };
  for (const Row& r : rows) {
    TNoteRecChannel snapshot, notes, work;
    for (const N& n : r.In) Add(snapshot, n.Pos, n.Length, n.Key, n.Velocity);
    StrumNotes(notes, snapshot, work, kId, 0, r.S, TicksPerStep);
    EXPECT_EQ(NotesOf(notes), r.Expected) << r.Name;
  }
  // The first note of a chord does not move and has no entry, so three offsets serve a chord of
  // four.
  EXPECT_EQ(StrumOffsets(1024, 0, 32, 3), (std::vector<int32_t>{32, 64, 96}));
  EXPECT_EQ(StrumOffsets(0, 0, 32, 2), (std::vector<int32_t>{0, 0}));
}

TEST_F(NoteToolsShape, VelocitiesNeverFallBelowEight) {
  TNoteRecChannel snapshot, notes, work;
  for (int k : {60, 64, 67, 70, 72}) Add(snapshot, 0, 96, k, 40);
  TStrumSettings s;
  s.VelStrength = 1024;
  StrumNotes(notes, snapshot, work, kId, 0, s, TicksPerStep);
  std::vector<int> v;
  for (int i = 0; i < notes.Count; ++i) v.push_back(notes.Note(i)->Velocity);
  std::sort(v.begin(), v.end());
  // The second note falls from 40 to 8 and the third would reach -24, so it and the ones after it
  // are held at 8.
  EXPECT_EQ(v, (std::vector<int>{8, 8, 8, 8, 40}));
}

}  // namespace
}  // namespace kw
