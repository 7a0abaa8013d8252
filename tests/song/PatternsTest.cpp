/*
 * Exercises the pattern table and what hangs on it: lengths, names, markers, play counts, and
 * walks that visit or delete the song's events. The cases write straight into shared globals such
 * as PatternTable, SongMarkers, SongPlaylist and CurrentPattern, call a model function and read
 * the same globals back. Cases that check lengths first run UpdatePatternLength or a walk, which
 * updates lengths at its end. The change notice case creates the main thread queue before it
 * touches a play count and frees it last.
 */
#include "song/EventIDs.h"
#include "song/Patterns.h"

#include <gtest/gtest.h>

#include "core/LFFIFO.h"
#include "song/PLRecChannel.h"
#include "SongFixture.h"

namespace kw {
namespace {

using Patterns = SongFixture;

// The ID 0x4000 has a zero upper half, which places the note on channel 0. Muting is done
// afterwards, through the index that AddNoteFields returns.
void AddNote(int pattern, int32_t pos, int32_t length, int key, bool muted = false) {
  TNoteRecChannel* n = PatternNoteChannel(pattern, false);
  int i = n->AddNoteFields(pos, 0x00004000, length, key, 0x00400078, DefaultNoteBytes);
  if (muted) n->Note(i)->FlagsByte |= kNoteMuted;
}

TEST_F(Patterns, LengthsFollowTheContent) {
  struct Case {
    const char* what;
    void (*fill)();
    int32_t length, loop, steps, low, high;
  };
  // A bar is 384 ticks and a step 24. Length rounds up to whole bars, so an end at 385 gives 768.
  // The loop takes in a bar only once content reaches a full step into it: 385 stays at 384, while
  // 408 = 384 + 24 gives 768.
  const Case cases[] = {
      {"empty", [] {}, 384, 384, 64, 60, 60},
      {"a note ending at 385", [] { AddNote(5, 380, 5, 40); }, 768, 384, 64, 40, 40},
      {"a note ending one step into bar 2", [] { AddNote(5, 0, 408, 62); }, 768, 768, 64, 62, 62},
      {"content of exactly one bar", [] { AddNote(5, 0, 384, 61); }, 384, 384, 64, 61, 61},
      {"a visual-length marker wins",
       [] {
         // The marker at 500 beats the note end at 2000 and is not rounded up to a bar. The keys
         // still come from the notes.
         AddNote(5, 0, 2000, 50);
         AddNote(5, 10, 5, 70);
         AddMarker(PatternTable[5].Markers, 500, "", kMarkerVisualLength);
       },
       500, 500, 64, 50, 70},
      {"muted notes add no length", [] { AddNote(5, 0, 1000, 60, true); }, 384, 384, 64, 60, 60},
      {"controller events and markers count",
       [] {
         // Tick 800 lies in the third bar, so the length is 3 * 384 = 1152.
         PatternCtrlChannel(5, false)->AddValue(800, 1, 1);
         AddMarker(PatternTable[5].Markers, 100, "", 0);
       },
       1152, 1152, 64, 60, 60},
      {"long patterns show more steps", [] { AddNote(5, 0, 384 * 5, 60); }, 1920, 1920, 80, 60, 60},
  };
  for (const Case& k : cases) {
    // Without this the notes and markers of the case before would still count in slot 5.
    ResetPattern(5);
    k.fill();
    UpdatePatternLength(5);
    const TPatInfo& p = PatternTable[5];
    EXPECT_EQ(p.Length, k.length) << k.what;
    EXPECT_EQ(p.LoopLength, k.loop) << k.what;
    // The expected step count has a floor of 64: 1152 ticks are 48 steps yet show 64, while 1920
    // ticks show 80.
    EXPECT_EQ(p.StepCount, k.steps) << k.what;
    EXPECT_EQ(p.LowestKey, k.low) << k.what;
    EXPECT_EQ(p.HighestKey, k.high) << k.what;
    EXPECT_EQ(p.Valid, 1) << k.what;
  }
}

TEST_F(Patterns, CurrentLoopLengthFollowsTheCurrentPattern) {
  // Set before the update, so that CurrentLoopLength takes the loop length of pattern 3.
  CurrentPattern = 3;
  AddNote(3, 0, 400, 60);  // 16 ticks into bar 2: less than a step adds no loop bar
  UpdatePatternLength(3);
  EXPECT_EQ(PatternTable[3].Length, 768);
  EXPECT_EQ(CurrentLoopLength, 384);
  // This count follows Length, not the loop, and has no floor of 64: 768 / 24 = 32.
  EXPECT_EQ(PatternLengthInSteps(3), 32);
  EXPECT_EQ(FirstEventTick(3), 0);
  // An empty pattern also answers 0, so the result does not tell it from one that starts at tick
  // 0.
  EXPECT_EQ(FirstEventTick(4), 0);
}

TEST_F(Patterns, ContainersBelongToTheirSlot) {
  TCtrlRecChannel* c = PatternCtrlChannel(7, false);
  EXPECT_EQ(c->OwnerPattern, 7);
  EXPECT_EQ(PatternCtrlChannel(7, false), c);
  EXPECT_EQ(PatternNoteChannel(7, false)->OwnerPattern, 7);
  // The swap moves only the pointers. OwnerPattern still says 7 until RenumberContainerOwners
  // writes the new slot numbers.
  std::swap(PatternTable[7].Ctrl, PatternTable[8].Ctrl);
  RenumberContainerOwners();
  EXPECT_EQ(c->OwnerPattern, 8);
  ResetPattern(8);
  EXPECT_EQ(PatternTable[8].Ctrl, nullptr);
  EXPECT_EQ(PatternTable[8].Colour, kDefaultPatternColour);
}

TEST_F(Patterns, Names) {
  std::string name;
  EXPECT_TRUE(GetPatternName(12, name, false));
  EXPECT_EQ(name, "Pattern 12");
  // A stored name turns the result to false. With the last argument true the leading dash is left
  // out of the text, but it stays in the stored name.
  SetPatternName(12, "-Drums");
  EXPECT_FALSE(GetPatternName(12, name, true));
  EXPECT_EQ(name, "Drums");
  GetPatternName(12, name, false);
  EXPECT_EQ(name, "-Drums");

  SetPatternName(3, "Bass");
  // A " #n" ending is cut off first. The bare name is used if it is free, otherwise the lowest
  // free number from 2 up, so "Bass #3" becomes "Bass #2" while only "Bass" is taken.
  EXPECT_EQ(UniquePatternName("Lead #3"), "Lead");
  EXPECT_EQ(UniquePatternName("Bass #3"), "Bass #2");
  SetPatternName(4, "Bass #2");
  EXPECT_EQ(UniquePatternName("Bass"), "Bass #3");
  EXPECT_EQ(UniquePatternName(""), "");
}

TEST_F(Patterns, MarkerNames) {
  // Unnamed song markers before this offset are called pads and later ones markers. The number is
  // the index plus one, so index 2 at tick 200 is "Pad #3".
  SongStartOffset = 384;
  for (int32_t pos : {0, 100, 200, 500}) AddMarker(SongMarkers, pos, "", 0);
  // A name of one space suppresses the numbered default: the plain name is empty and only the
  // action text "loop" can show.
  AddMarker(SongMarkers, 600, " ", 4);
  AddMarker(SongMarkers, 700, "Drop", 5);
  EXPECT_EQ(GetMarkerName(SongMarkers, 2, false), "Pad #3");
  EXPECT_EQ(GetMarkerName(SongMarkers, 3, false), "Marker #4");
  EXPECT_EQ(GetMarkerName(SongMarkers, 4, false), "");
  EXPECT_EQ(GetMarkerName(SongMarkers, 4, true), "loop");
  EXPECT_EQ(GetMarkerName(SongMarkers, 5, true), "Drop - start");
  TTimeMarkerChan own;
  AddMarker(own, 0, "", 0);
  EXPECT_EQ(GetMarkerName(own, 0, false), "Marker #1");  // pads are song markers only
  EXPECT_EQ(GetLastMarkerPos(SongMarkers), 700);
  EXPECT_EQ(GetVisualLengthMarker(SongMarkers), -1);
  CopyMarkers(SongMarkers, own);
  // The copy replaces what the target held: six markers, not seven.
  EXPECT_EQ(MarkerCount(own), 6);
}

TEST_F(Patterns, MainAutomationPatternTakesTheSlotBelowTheUsedOnes) {
  for (int n : {999, 998}) {
    AddNote(n, 0, 10, 60);
    UpdatePatternLength(n);
  }
  // Slots 997 down to 1 are empty: the walk moves down to slot 1, and 2 is the least.
  EXPECT_EQ(NameMainAutomationPattern(), 2);
  EXPECT_EQ(PatternTable[2].Name, "Main automation");
  // A name alone makes a slot count as used. The empty run below 998 now ends at 500, so 501 is
  // taken.
  SetPatternName(500, "Named");
  EXPECT_EQ(NameMainAutomationPattern(), 501);
}

TEST_F(Patterns, MainAutomationPatternKeepsTheUsersNamesAfterAWalk) {
  // A walk gives every slot at least one bar of length: length is no sign of content.
  AddNote(1, 0, 10, 60);
  SetPatternName(1, "Intro");
  AddNote(3, 0, 10, 60);
  SetPatternName(3, "Verse");
  ForEachSongEvent([](TEventHead*) {});
  ASSERT_GT(PatternTable[999].Length, 0);
  // The run of empty slots ends at slot 3. The gap at slot 2 is not considered.
  EXPECT_EQ(NameMainAutomationPattern(), 4);
  EXPECT_EQ(PatternTable[1].Name, "Intro");
  EXPECT_EQ(PatternTable[3].Name, "Verse");
  EXPECT_EQ(PatternTable[4].Name, "Main automation");
}

TEST_F(Patterns, PlayCounts) {
  // The top digit tells patterns (5) from playlist tracks (6), and the number sits from bit 16 up:
  // pattern 5 is 0x50050000.
  int32_t pattern5 = 0x50000000 + (5 << 16);
  ChangePlayCount(pattern5, 1);
  ChangePlayCount(pattern5, 1);
  EXPECT_EQ(PatternTable[5].Play.PlayCount.load(), 2);
  ChangePlayCount(pattern5, -1);
  EXPECT_EQ(PatternTable[5].Play.PlayCount.load(), 1);
  ChangePlayCount(0x60000000 + (3 << 16), 1);
  EXPECT_EQ(PlaylistTrackPlay[3].PlayCount.load(), 1);
  // References that name nothing are ignored.
  ChangePlayCount(-5, 1);
  ChangePlayCount(0x00025000, 1);
  ChangePlayCount(0x60000000 + (250 << 16), 1);
  // ResetPlayCounts lists the slots that hold engine values. It is not relied on to zero them, so
  // the case does that itself at the end.
  PatternTable[9].Play.EngineValues[1] = 1;
  PlaylistTrackPlay[4].EngineValues[1] = 2;
  ResetPlayCounts();
  EXPECT_EQ(PatternTable[5].Play.PlayCount.load(), 0);
  EXPECT_EQ(PlaylistTrackPlay[3].PlayCount.load(), 0);
  EXPECT_EQ(EngineStatePatterns, std::vector<int>{9});
  EXPECT_EQ(EngineStateTracks, std::vector<int>{4});
  PatternTable[9].Play.EngineValues[1] = 0;
  PlaylistTrackPlay[4].EngineValues[1] = 0;
}

// Takes what MainThreadQueue holds.
std::vector<std::pair<int32_t, int32_t>> DrainQueue() {
  std::vector<std::pair<int32_t, int32_t>> got;
  DrainMainThreadQueue([&](const TLFFIFOMsg& m) { got.push_back({m.Msg, m.Param1}); });
  return got;
}

TEST_F(Patterns, StartedPlaysPostChangeNotices) {
  CreateMainThreadQueue();
  ChangePlayCount(0x50000000 + (5 << 16), 1);
  ChangePlayCount(0x50000000 + (5 << 16), 1);  // still pending: posted once
  ChangePlayCount(0x50000000 + (5 << 16), -1);
  ChangePlayCount(0x60000000 + (12 << 16), 1);
  NotifyItemChanged(0x50000000 + (6 << 16));
  using P = std::pair<int32_t, int32_t>;
  // Message 7 carries a pattern number and 8 a track number. The three changes to pattern 5 share
  // one message, and draining lets it be posted again.
  EXPECT_EQ(DrainQueue(), (std::vector<P>{{7, 5}, {8, 12}, {7, 6}}));
  NotifyItemChanged(0x50000000 + (5 << 16));
  EXPECT_EQ(DrainQueue(), (std::vector<P>{{7, 5}}));
  FreeMainThreadQueue();
}

int gLooseIds = 0;
// An item met while CurrentRecChannel is null lies in no event container, as with markers. The
// count is a global because the callback receives only the item.
void CountLoose(TEventHead* item) {
  if (!CurrentRecChannel) ++gLooseIds;
}

TEST_F(Patterns, SongWalkDeletesEventsOfIdsEverywhere) {
  // The upper half of an ID is the channel, so 0x00010005 falls in the deleted range and
  // 0x00020005 survives.
  PatternCtrlChannel(2, false)->AddValue(0, 0x00010005, 1);
  PatternCtrlChannel(2, false)->AddValue(10, 0x00020005, 1);
  AddNote(3, 0, 10, 60);  // ID 0x4000: channel 0
  PatternNoteChannel(3, false)->AddNoteFields(5, 0x00014000, 10, 60, 0, DefaultNoteBytes);
  InitialEventValues->AddValue(0, 0x00010001, 9);
  SongPlaylist->AddNoteFields(0, 0x00015000, 96, 199, 0, DefaultNoteBytes);
  SongPlaylist->AddNoteFields(0, static_cast<int32_t>(PatternItemRef(2)), 96, 198, 0, DefaultNoteBytes);
  AddMarker(PatternTable[2].Markers, 50, "", 0);
  DeleteSongEventsOfIds(0x00010000, 0x0001FFFF);  // everything of channel 1
  EXPECT_EQ(PatternTable[2].Ctrl->Count, 1);
  EXPECT_EQ(PatternTable[3].Notes->Count, 1);
  EXPECT_EQ(InitialEventValues->Count, 0);
  EXPECT_EQ(SongPlaylist->Count, 1);
  EXPECT_EQ(PatternTable[2].Markers.size(), 1u);  // marker positions are not removed
  // Lengths are updated at the end of the walk.
  EXPECT_EQ(PatternTable[2].Length, 384);
  EXPECT_EQ(PatternTable[2].AutomatedIds, 1);
  EXPECT_EQ(SongWalkCounter.load(), 0);

  // Only the markers are loose here: the dispatch keeps no IDs of earlier cases.
  ClearEventRangeCache();
  EventValueQueue.clear();
  LastTouchedEvent = TLastTouchedEvent();
  gLooseIds = 0;
  AddMarker(SongMarkers, 10, "", 0);
  ForEachSongEvent(CountLoose);
  EXPECT_EQ(gLooseIds, 2);  // one pattern marker and one song marker
  // Leaves out the pattern marker, so only the song marker is counted.
  WalkFlags |= kWalkSkipPatterns;
  gLooseIds = 0;
  ForEachSongEvent(CountLoose);
  EXPECT_EQ(gLooseIds, 1);
}

void DoubleTick(TEventHead* item) {
  if (!CurrentRecChannel && item->Pos >= 0) item->Pos *= 2;
}
// An ID of -1 tells the walk that the value is to be removed, which WalkLooseId reports as false.
void RemoveLoose(TEventHead* item) { item->Id = -1; }

TEST_F(Patterns, LooseValuesAreWrittenBack) {
  int32_t tick = 21, id = 77;
  EXPECT_TRUE(WalkLooseTick(tick, DoubleTick));
  EXPECT_EQ(tick, 42);
  EXPECT_TRUE(WalkLooseId(id, DoubleTick));  // an ID's position word is "none"
  EXPECT_EQ(id, 77);
  EXPECT_FALSE(WalkLooseId(id, RemoveLoose));
}

TEST_F(Patterns, ClearPlaylistAndPatterns) {
  AddNote(10, 0, 10, 60);
  SetPatternName(10, "x");
  SongPlaylist->AddNoteFields(0, 0x00015000, 96, 199, 0, DefaultNoteBytes);
  ClearPlaylistAndPatterns();
  EXPECT_EQ(SongPlaylist->Count, 0);
  EXPECT_EQ(PatternTable[10].Notes, nullptr);
  EXPECT_EQ(PatternTable[10].Name, "");
}

}  // namespace
}  // namespace kw
