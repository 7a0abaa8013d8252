// The note commands on a container: legato, chop, glue, group, shift and rotate, insert and
// delete space, each on the notes a command takes (the selected ones, else all of the range),
// and notes still held by recording left out of chop, legato and glue.
#include "song/NoteCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "song/CtrlRecChannel.h"
#include "song/EventItems.h"
#include "song/TimeMarkerChan.h"

namespace kw {
namespace {

// The channel number stands in the upper 16 bits, here 2 and 3, and 0x4000 marks a plain note.
// Commands take an ID range such as kLead to kLead + 31, which stays inside one channel.
constexpr int32_t kLead = 0x00024000;
constexpr int32_t kBass = 0x00034000;

int Add(TNoteRecChannel& c, int32_t pos, int32_t length, int key = 60, int32_t id = kLead) {
  return test::AddNote(c, pos, length, key, id);
}

using TSpans = std::vector<std::pair<int32_t, int32_t>>;
// Lists position and length in container order, for notes whose ID equals the given one. Other
// channels and slide notes are left out, so a test can check them separately.
TSpans Spans(const TNoteRecChannel& c, int32_t id = kLead) {
  TSpans s;
  for (int i = 0; i < c.Count; ++i)
    if (c.Note(i)->Id() == id) s.push_back({c.Note(i)->Pos, c.Note(i)->Length});
  return s;
}

// In the second legato case the note at 0 reaches to 10, and 10 * 0.75 = 7.5 rounds to 8. The note
// at 10 has its follower one tick later, nearer than the minimum of 4, so it keeps its length. The
// glued note ends at the latest end of its parts: 40 + 50 = 90.
TEST(NoteCommands, LegatoChopAndGlueGiveTheirNotes) {
  struct TCase {
    const char* What;
    TSpans Notes;
    void (*Run)(TNoteRecChannel&);
    TSpans Expected;
  } cases[] = {
      {"legato: the next note at least 4 later; the last note kept",
       {{0, 10}, {96, 10}, {100, 33}},
       [](TNoteRecChannel& c) { LegatoNotes(&c, kLead, kLegatoFactors[0], 4); },
       {{0, 96}, {96, 4}, {100, 33}}},
      {"legato at 0.75, rounded, at least the minimum",
       {{0, 10}, {10, 10}, {11, 5}},
       [](TNoteRecChannel& c) { LegatoNotes(&c, kLead, kLegatoFactors[1], 4); },
       {{0, 8}, {10, 10}, {11, 5}}},
      {"chop of 100 at 24",
       {{0, 100}},
       [](TNoteRecChannel& c) { ChopNotes(&c, kLead, kLead + 31, 24); },
       {{0, 24}, {24, 24}, {48, 24}, {72, 24}, {96, 4}}},
      {"chop leaves notes no longer than the chop",
       {{0, 24}, {48, 10}},
       [](TNoteRecChannel& c) { ChopNotes(&c, kLead, kLead + 31, 24); },
       {{0, 24}, {48, 10}}},
      {"glue of three touching notes",
       {{0, 24}, {24, 24}, {40, 50}},
       [](TNoteRecChannel& c) { GlueNotes(&c, kLead); },
       {{0, 90}}},
      {"glue leaves a gap alone",
       {{0, 24}, {30, 24}},
       [](TNoteRecChannel& c) { GlueNotes(&c, kLead); },
       {{0, 24}, {30, 24}}},
  };
  for (const TCase& k : cases) {
    TNoteRecChannel c;
    // The notes go in by rising position, so the expected spans can be written in the same order.
    for (auto [pos, length] : k.Notes) Add(c, pos, length);
    k.Run(c);
    EXPECT_EQ(Spans(c), k.Expected) << k.What;
  }
}

// The two notes of key 60 touch at 24 and become one of 48. The note of key 62 also has a follower
// at 24, but in the other channel, and key 64 has no partner.
TEST(NoteCommands, GlueJoinsOneKeyOnlyAndLeavesOtherChannels) {
  TNoteRecChannel c;
  Add(c, 0, 24, 60);
  Add(c, 24, 24, 60);
  Add(c, 0, 24, 62);
  Add(c, 24, 24, 62, kBass);
  Add(c, 24, 24, 64);
  GlueNotes(&c, kLead);
  // Container order: key 62 at 0, key 60 at 0 (glued), key 64 at 24.
  EXPECT_EQ(Spans(c), (TSpans{{0, 24}, {0, 48}, {24, 24}}));
  EXPECT_EQ(c.Note(1)->Key, 60);
  EXPECT_EQ(Spans(c, kBass), (TSpans{{24, 24}}));
}

// A length above kHeldLength marks a note whose key is still down, so its real end isn't known
// yet.
TEST(NoteCommands, NotesStillHeldByRecordingAreLeftOutOfChopLegatoAndGlue) {
  // One chop of a held note at a step would make millions of pieces.
  TNoteRecChannel c;
  Add(c, 0, kHeldLength + 3);
  Add(c, 10, 24);
  Add(c, 20, kHeldLength + 1);
  ChopNotes(&c, kLead, kLead + 31, 6);
  // The note of 24 ticks gives 24 / 6 = 4 pieces. With the two held notes that makes 6.
  EXPECT_EQ(c.Count, 3 + 3) << "only the closed note is chopped";
  TNoteRecChannel d;
  Add(d, 0, kHeldLength + 3);
  Add(d, 96, 10);
  // A closed note here would be given length 96, up to the next note.
  LegatoNotes(&d, kLead, 1.0, 4);
  EXPECT_EQ(d.Note(0)->Length, kHeldLength + 3);
  TNoteRecChannel e;
  Add(e, 0, kHeldLength + 3);
  Add(e, 96, 10);
  // The held length reaches past the note at 96 on the same key, which for closed notes would be
  // an overlap to glue.
  GlueNotes(&e, kLead);
  EXPECT_EQ(e.Count, 2);
  EXPECT_EQ(e.Note(0)->Length, kHeldLength + 3);
}

// With the second note selected, the first keeps its 100 ticks although it lies in the same ID
// range and is longer than the chop.
TEST(NoteCommands, CommandsTakeTheSelectionElseEveryNote) {
  TNoteRecChannel c;
  Add(c, 0, 100);
  Add(c, 200, 100);
  SelectEvent(c.Note(1));
  ChopNotes(&c, kLead, kLead + 31, 50);
  EXPECT_EQ(Spans(c), (TSpans{{0, 100}, {200, 50}, {250, 50}}));
}

// Group 1 still counts as taken although its one note is the note being regrouped, so the lowest
// free number is 2.
TEST(NoteCommands, GroupTakesTheLowestFreeNumberAndFFFFWhenAllAreTaken) {
  TNoteRecChannel c;
  Add(c, 0, 10);
  Add(c, 10, 10);
  c.Note(0)->Group = 1;
  c.Note(1)->Group = 3;
  SelectEvent(c.Note(0));
  GroupNotes(&c, kLead, kLead + 31, true);
  EXPECT_EQ(c.Note(0)->Group, 2);
  TNoteRecChannel full;
  // Room for the whole fill is reserved up front. The loop takes the numbers 1 to 0xFFFE with
  // notes of another channel, which shows that a number is looked for across the whole container
  // and not just the given ID range.
  full.SetCapacity(0x10000);
  for (int g = 1; g < 0xFFFF; ++g) {
    TNoteEvent n;
    full.InitEvent(&n);
    n.SetId(kBass);
    n.Group = uint16_t(g);
    full.AppendItem(&n);
  }
  // The filler notes stand at tick 0, so a note at tick 5 is the last one and can be found at
  // Count - 1.
  Add(full, 5, 10);
  GroupNotes(&full, kLead, kLead + 31, true);
  EXPECT_EQ(full.Note(full.Count - 1)->Group, 0xFFFF);
  // With false the command takes notes out of their group, and 0 means no group.
  GroupNotes(&full, kLead, kLead + 31, false);
  EXPECT_EQ(full.Note(full.Count - 1)->Group, 0);
}

// A shift is cut so that the notes keep their distances: the note at 10 allows 10 ticks to the
// left, so 40 becomes 30. Key 130 can rise by one to the top row 131, so key 60 rises by one too.
// Rotation wraps instead: 10 - 24 = -14 becomes 370 in a bar of 384, which puts that note last and
// turns the key order round.
TEST(NoteCommands, ShiftStopsAtZeroAndKeysInRangeRotateWrapsInBars) {
  struct TCase {
    const char* What;
    int32_t Dt, Dk;
    bool Rotate;
    TSpans Expected;
    std::vector<int> Keys;
  } cases[] = {
      {"left stops at 0 for the selection", -100, 0, false, {{0, 24}, {30, 24}}, {60, 130}},
      {"right by a step", 24, 0, false, {{34, 24}, {64, 24}}, {60, 130}},
      {"keys stay inside the rows", 0, 5, false, {{10, 24}, {40, 24}}, {61, 131}},
      {"rotate left wraps before 0 to the end of the bar", -24, 0, true, {{16, 24}, {370, 24}}, {130, 60}},
  };
  for (const TCase& k : cases) {
    TNoteRecChannel c;
    Add(c, 10, 24, 60);
    Add(c, 40, 24, 130);
    int32_t first = 0, last = 0;
    ShiftNotes(&c, kLead, kLead + 31, k.Dt, k.Dk, k.Rotate, 131, 384, first, last);
    EXPECT_EQ(Spans(c), k.Expected) << k.What;
    std::vector<int> keys;
    for (int i = 0; i < c.Count; ++i) keys.push_back(c.Note(i)->Key);
    EXPECT_EQ(keys, k.Keys) << k.What;
  }
  // A note at the end of bar 2 of a 2-bar pattern rotates to the start of bar 1.
  TNoteRecChannel c;
  Add(c, 0, 24);
  // The selected note starts at 744, and 744 + 24 = 768 is the end of the second bar, so it wraps
  // to 0. The unselected note stays there, and both end up on the same tick.
  Add(c, 2 * 384 - 24, 24);
  SelectEvent(c.Note(1));
  int32_t first = 0, last = 0;
  ShiftNotes(&c, kLead, kLead + 31, 24, 0, true, 131, 384, first, last);
  EXPECT_EQ(Spans(c), (TSpans{{0, 24}, {0, 24}}));
}

// The span runs from 96 up to 192, so 96 ticks are taken out. The note at 100 starts inside it and
// is dropped, and the one at 300 moves to 204. Events and markers follow the same rule: 200
// becomes 104 and 250 becomes 154.
TEST(NoteCommands, DeleteSpacePullsLaterNotesEventsAndMarkersLeft) {
  TNoteRecChannel c;
  Add(c, 0, 24);
  Add(c, 100, 24);
  Add(c, 300, 24);
  Add(c, 300, 24, 60, kBass);
  InsertDeleteSpanOfNotes(&c, kLead, kLead + 31, 96, 192, true);
  EXPECT_EQ(Spans(c), (TSpans{{0, 24}, {204, 24}}));
  EXPECT_EQ(Spans(c, kBass), (TSpans{{300, 24}})) << "other channels stay";
  TCtrlRecChannel e;
  e.AddValue(50, 7, 1);
  e.AddValue(120, 7, 2);
  e.AddValue(200, 7, 3);
  InsertDeleteSpanOfEvents(&e, 7, 96, 192, true);
  ASSERT_EQ(e.Count, 2);
  EXPECT_EQ(e.GetEventAtPos(1)->Pos, 104);
  std::vector<TTimeMarker> m{{50, 0, "a"}, {100, 0, "b"}, {250, 0, "c"}};
  InsertDeleteSpanOfMarkers(m, 96, 192, true);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[1].Pos, 154);
  // Inserting the same span moves 154 back to 250. The marker deleted before doesn't return, and
  // the one at 50 lies before the span and stays.
  InsertDeleteSpanOfMarkers(m, 96, 192, false);
  EXPECT_EQ(m[1].Pos, 250);
}

// A note belongs to the segment its start lies in and keeps its length. The one at 191 moves to
// 383 and still lasts 10 ticks, past the end of the second segment. A start at 192 counts to the
// second segment, and 384 lies outside both.
TEST(NoteCommands, SwapTradesTwoSegmentsOfNotesEventsAndMarkers) {
  // Segments 96..192 and 192..384: the first moves right by 192, the second left by 96.
  TNoteRecChannel c;
  Add(c, 0, 24);
  Add(c, 100, 24);
  Add(c, 191, 10);
  Add(c, 192, 24);
  Add(c, 383, 1);
  Add(c, 384, 24);
  Add(c, 100, 24, 60, kBass);
  SwapSegmentsOfNotes(&c, kLead, kLead + 31, 96, 192, 384);
  EXPECT_EQ(Spans(c), (TSpans{{0, 24}, {96, 24}, {287, 1}, {292, 24}, {383, 10}, {384, 24}}));
  EXPECT_EQ(Spans(c, kBass), (TSpans{{100, 24}})) << "other channels stay";
  TCtrlRecChannel e;
  e.AddValue(100, 7, 1);
  e.AddValue(200, 7, 2);
  e.AddValue(200, 8, 3);
  SwapSegmentsOfEvents(&e, 7, 96, 192, 384);
  ASSERT_EQ(e.Count, 3);
  EXPECT_EQ(e.GetEventAtPos(0)->Pos, 104);
  EXPECT_EQ(e.GetEventAtPos(0)->Value, 2);
  EXPECT_EQ(e.GetEventAtPos(1)->Pos, 200) << "another ID stays";
  EXPECT_EQ(e.GetEventAtPos(2)->Pos, 292);
  // Markers are checked at their old indexes: the first now stands at 288, after the second at 96,
  // so the swap leaves the list order as it was.
  std::vector<TTimeMarker> m{{96, 0, "a"}, {192, 0, "b"}, {384, 0, "c"}};
  SwapSegmentsOfMarkers(m, 96, 192, 384);
  EXPECT_EQ(m[0].Pos, 288);
  EXPECT_EQ(m[1].Pos, 96);
  EXPECT_EQ(m[2].Pos, 384);
}

// For the left edge the neighbour has to cover the tick before the hot note. With the hot note at
// 48, a note of 49 ticks from 0 covers tick 47, but one of 47 ticks ends with tick 46. The joined
// note runs from the earliest start to the latest end, so 0 to 72 in the first left case.
TEST(NoteCommands, GlueNeighbourTakesInTheNoteAtOneEdge) {
  struct TCase {
    const char* What;
    TSpans Notes;  // the hot note first
    int Key2;      // the key of the other notes
    int32_t HotId;
    bool LeftEdge;
    TSpans Expected;  // empty: nothing glued, nothing changed
  } cases[] = {
      {"right edge: the next note touching the end", {{0, 24}, {24, 24}}, 60, kLead, false, {{0, 48}}},
      {"right edge: an overlapping note", {{0, 24}, {10, 40}}, 60, kLead, false, {{0, 50}}},
      {"left edge: the note covering the tick before", {{48, 24}, {0, 49}}, 60, kLead, true, {{0, 72}}},
      {"left edge: a gap of one tick is no neighbour", {{48, 24}, {0, 47}}, 60, kLead, true, {}},
      {"right edge: a note of another key", {{0, 24}, {24, 24}}, 61, kLead, false, {}},
      {"a slide note glues nothing", {{0, 24}, {24, 24}}, 60, kLead | 8, false, {}},
      {"no neighbour at all", {{0, 24}}, 60, kLead, false, {}},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.What);
    TNoteRecChannel c;
    Add(c, t.Notes[0].first, t.Notes[0].second, 60, t.HotId);
    const int32_t hotPos = t.Notes[0].first;
    // The other notes get the ID without the slide bit, so in the slide case it is the hot note
    // itself that rules out gluing.
    for (size_t i = 1; i < t.Notes.size(); ++i) Add(c, t.Notes[i].first, t.Notes[i].second, t.Key2, t.HotId & ~8);
    // The container sorts by position, so a left neighbour stands before the hot note and the
    // index can't be taken from the order of adding. Position, ID and key together pick it out.
    int index = -1;
    for (int i = 0; i < c.Count; ++i)
      if (c.Note(i)->Pos == hotPos && c.Note(i)->Id() == t.HotId && c.Note(i)->Key == 60) index = i;
    ASSERT_GE(index, 0);
    const std::vector<int> neighbours = GlueNeighboursOf(&c, index, t.LeftEdge);
    if (t.Expected.empty()) {
      EXPECT_TRUE(neighbours.empty());
      EXPECT_EQ(c.Count, int(t.Notes.size()));
      continue;
    }
    GlueNeighbourNotes(&c, index, neighbours, kLead);
    EXPECT_EQ(Spans(c), t.Expected);
    ASSERT_EQ(c.Count, 1);
    EXPECT_TRUE(IsEventSelected(c.Note(0))) << "selected: its ID word is the grid's";
  }
}

}  // namespace
}  // namespace kw
