/*
 * Tests the commands that rearrange patterns: insert, delete, move, clone, split, flatten and
 * merge, along with finding an empty pattern, colouring and turning steps into notes. A pattern's
 * content is spread over the pattern table (name, colour, notes), each channel's grid (steps) and
 * the playlist (clips and blocks that name it). A command has to change all three together, so the
 * tests fill them through the helpers, run one command and compare the playlist as a list of
 * items. The tables are global and the fixture starts each test with three fresh channels.
 */
#include "song/PatternTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/ColorTools.h"
#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "engine/PublicChannel.h"
#include "song/ModelHooks.h"
#include "song/PLRecChannel.h"
#include "song/SSGrid.h"
#include "song/SongContainers.h"
#include "SongFixture.h"

namespace kw {
namespace {

class PatternTable_ : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    ChanList().Clear();
    for (int i = 0; i < 3; ++i) AddChannel(-1, 0);
  }
  void TearDown() override {
    // The variable belongs to the process; left set, it would answer the message boxes of later
    // tests.
    unsetenv("KW_MSGBOX_ANSWER");
    ChanList().Clear();
    SongFixture::TearDown();
  }
  static TSSGrid* Grid(int channel) { return ChanList().GetChannel(channel)->Grid(); }
  // A clip of pattern p by number, and a block naming p by its key.
  static void AddClip(int32_t pos, int p) {
    TPLEvent e{};
    SongPlaylist->InitEvent(&e);
    e.Pos = pos;
    // A clip carries the pattern number in its reference and its track in Key, so a command that
    // renumbers patterns has to change the reference and leave Key at 3.
    e.SetId(static_cast<int32_t>(PatternItemRef(p)));
    e.Key = 3;
    SongPlaylist->AddEvent(&e);
  }
  static void AddBlock(int32_t pos, int p) {
    TPLEvent e{};
    SongPlaylist->InitEvent(&e);
    e.Pos = pos;
    e.SetId(static_cast<int32_t>(kPatternBlockRef));
    // A block has the same reference whatever its pattern; Key alone names it, counting down from
    // 999. Moving a pattern up by one therefore lowers the key by one.
    e.Key = static_cast<int16_t>(999 - p);
    SongPlaylist->AddEvent(&e);
  }
  // The playlist as (position, reference, key) per item.
  struct Item {
    int32_t Pos;
    uint32_t Ref;
    int Key;
    bool operator==(const Item&) const = default;
  };
  static std::vector<Item> Items() {
    std::vector<Item> out;
    for (int i = 0; i < SongPlaylist->Count; ++i) {
      const TPLEvent* e = SongPlaylist->Item(i);
      out.push_back({e->Pos, e->Reference(), e->Key});
    }
    return out;
  }
  static void Step(int channel, int pattern, int step, int velocity = 100) {
    // A step needs its switch lane set to count as on; lane 1 holds the velocity.
    Grid(channel)->SetStepLineValue(pattern, step, 1, kStepSwitchLane);
    Grid(channel)->SetStepLineValue(pattern, step, velocity, 1);
  }
  static void AddNote(int pattern, int channel, int32_t pos) {
    // Notes are 10 ticks long at key 60, with the channel in the upper half of the id.
    PatternNoteChannel(pattern, false)->AddNoteFields(pos, (channel << 16) + 0x4000, 10, 60, 0x00400078, DefaultNoteBytes);
  }
};

TEST_F(PatternTable_, InsertMovesPatternsAndTheirClips) {
  SetPatternName(5, "Five");
  SetPatternName(999, "Last");
  Step(1, 5, 3);
  AddClip(0, 4);
  AddClip(96, 5);
  AddBlock(192, 5);  // key 994
  AddClip(288, 999);
  AddBlock(384, 999);
  // Everything from 5 on moves up by one. Pattern 999 has nowhere to go and is dropped, and the
  // clip and block that named it go too.
  InsertPatternAt(5);
  EXPECT_EQ(PatternTable[5].Name, "");
  EXPECT_EQ(PatternTable[6].Name, "Five");
  EXPECT_EQ(Grid(1)->StepLine(5), nullptr);
  ASSERT_NE(Grid(1)->StepLine(6), nullptr);
  EXPECT_EQ(Grid(1)->StepLine(6)->At(kStepSwitchLane, 3), 1);
  // Pattern 4's clip is untouched, the clip of 5 now names 6, and the block's key goes from 994 to
  // 993.
  const std::vector<Item> want = {{0, 0x50045000u, 3}, {96, 0x50065000u, 3}, {192, kPatternBlockRef, 993}};
  EXPECT_EQ(Items(), want);
  for (int i = 1; i < kPatternSlots; ++i) EXPECT_NE(PatternTable[i].Name, "Last");
}

TEST_F(PatternTable_, DeleteRemovesThePatternsClipsAndMovesTheRestDown) {
  SetPatternName(6, "Six");
  Step(2, 6, 1);
  AddClip(0, 5);
  AddBlock(96, 5);
  AddClip(192, 6);
  AddBlock(288, 6);  // key 993
  AddClip(384, 4);
  // With no answer preset the prompt lets the deletion go ahead. The clip and block of 5 vanish,
  // those of 6 are renumbered to 5 (key 993 to 994) without changing position, and pattern 4's
  // clip stays.
  ASSERT_TRUE(DeletePatternRange(5, 5));
  EXPECT_EQ(PatternTable[5].Name, "Six");
  ASSERT_NE(Grid(2)->StepLine(5), nullptr);
  EXPECT_EQ(Grid(2)->StepLine(6), nullptr);
  const std::vector<Item> want = {{192, 0x50055000u, 3}, {288, kPatternBlockRef, 994}, {384, 0x50045000u, 3}};
  EXPECT_EQ(Items(), want);
}

TEST_F(PatternTable_, CancelKeepsThePattern) {
  SetPatternName(5, "Keep");
  setenv("KW_MSGBOX_ANSWER", "2", 1);  // Cancel
  // The message box writes its text to stderr in the tests, which is how the prompt's wording can
  // be checked.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(DeletePatternRange(5, 5));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("The selected pattern is about to be deleted (no undo)."), std::string::npos) << said;
  EXPECT_EQ(PatternTable[5].Name, "Keep");
}

TEST_F(PatternTable_, MoveUpSwapsWithTheNeighbourAndSelectsIt) {
  SetPatternName(1, "One");
  SetPatternName(2, "Two");
  AddClip(0, 1);
  AddClip(96, 2);
  CurrentPattern = 1;
  MovePatternRange(1, 1, -1);  // nothing above pattern 1
  EXPECT_EQ(PatternTable[1].Name, "One");
  EXPECT_EQ(CurrentPattern, 1);
  CurrentPattern = 2;
  MovePatternRange(2, 2, -1);
  EXPECT_EQ(PatternTable[1].Name, "Two");
  EXPECT_EQ(PatternTable[2].Name, "One");
  EXPECT_EQ(CurrentPattern, 1);
  // The clips follow the contents: the one at 0 was drawn for One, which is now pattern 2.
  const std::vector<Item> want = {{0, 0x50025000u, 3}, {96, 0x50015000u, 3}};
  EXPECT_EQ(Items(), want);
}

TEST_F(PatternTable_, CloneCopiesEverythingUnderAUniqueName) {
  SetPatternName(1, "Bass");
  AddNote(1, 0, 48);
  Step(0, 1, 2);
  Grid(0)->SetStepLineValue(1, 2, 77, 5);
  CurrentPattern = 1;
  // The copy goes in right behind its source and becomes the current pattern.
  ClonePattern(1);
  EXPECT_EQ(CurrentPattern, 2);
  EXPECT_EQ(PatternTable[2].Name, "Bass #2");
  ASSERT_NE(PatternTable[2].Notes, nullptr);
  ASSERT_EQ(PatternTable[2].Notes->Count, 1);
  // The copied note channel has to name its new pattern and be an object of its own; sharing the
  // source's would let an edit to one pattern change the other.
  EXPECT_EQ(PatternTable[2].Notes->OwnerPattern, 2);
  EXPECT_NE(PatternTable[2].Notes.get(), PatternTable[1].Notes.get());
  ASSERT_NE(Grid(0)->StepLine(2), nullptr);
  // The whole step line is compared, so the value in lane 5 has to come along with the switch and
  // velocity.
  EXPECT_EQ(std::memcmp(Grid(0)->StepLine(1)->Data, Grid(0)->StepLine(2)->Data, sizeof(TStepLine)), 0);
  ClonePattern(2);
  // The number at the end of the name is raised rather than a second one added.
  EXPECT_EQ(PatternTable[3].Name, "Bass #3");
  ClonePattern(999);  // nothing after the last pattern
  EXPECT_EQ(CurrentPattern, 3);
}

TEST_F(PatternTable_, SplitByChannel) {
  // One channel: a warning and nothing changed.
  SetPatternName(1, "Solo");
  AddNote(1, 0, 0);
  testing::internal::CaptureStderr();
  SplitPatternRangeByChannel(1, 1);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("Splitting only makes sense if the pattern contains at least two channels."), std::string::npos)
      << said;
  EXPECT_EQ(PatternTable[1].Name, "Solo");
  EXPECT_EQ(PatternTable[2].Name, "");

  // Two channels: each gets its own pattern, the clips follow.
  ChanList().GetChannel(1)->SetName("Kick");
  ChanList().GetChannel(2)->SetName("Snare");
  SetPatternName(3, "Drums");
  SetPatternName(4, "After");
  // Channel 1 has only a note and channel 2 only a step; each kind of content alone makes a
  // channel count for the split.
  AddNote(3, 1, 0);
  Step(2, 3, 4);
  AddClip(96, 3);
  AddBlock(192, 3);
  testing::internal::CaptureStderr();
  SplitPatternRangeByChannel(3, 3);
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("Splitting"), std::string::npos);
  EXPECT_EQ(PatternTable[3].Name, "Drums - Kick");
  EXPECT_EQ(PatternTable[4].Name, "Drums - Snare");
  EXPECT_EQ(PatternTable[5].Name, "After");
  ASSERT_EQ(PatternTable[3].Notes->Count, 1);
  // Channel 2's steps have left the pattern that now belongs to channel 1.
  EXPECT_EQ(Grid(2)->StepLine(3), nullptr);
  ASSERT_NE(Grid(2)->StepLine(4), nullptr);
  // One clip and one block become two each at the same position, for patterns 3 and 4; the block
  // keys are 999 - 3 and 999 - 4.
  const std::vector<Item> want = {{96, 0x50035000u, 3}, {96, 0x50045000u, 3},
                                  {192, kPatternBlockRef, 996}, {192, kPatternBlockRef, 995}};
  // Items at one position may stand in either order, so the size is compared first and then each
  // wanted item is looked up.
  std::vector<Item> got = Items();
  EXPECT_EQ(got.size(), want.size());
  for (const Item& w : want) EXPECT_NE(std::find(got.begin(), got.end(), w), got.end()) << w.Ref << " " << w.Key;
}

TEST_F(PatternTable_, SplitAtAPosition) {
  SetPatternName(1, "Verse");
  AddNote(1, 0, 0);    // 10 ticks long
  AddNote(1, 0, 190);  // reaches past 192: cut there
  AddNote(1, 1, 300);
  // The notes were added directly to the channel, so the pattern's length is brought up to date
  // before the split.
  UpdatePatternLength(1);
  AddBlock(384, 1);
  SplitPatternAt(1, 192);
  const TNoteRecChannel* first = PatternTable[1].Notes.get();
  const TNoteRecChannel* second = PatternTable[2].Notes.get();
  ASSERT_EQ(first->Count, 2);
  EXPECT_EQ(first->Note(1)->Pos, 190);
  // The note ran from 190 to 200 and keeps the 2 ticks before the cut; the other 8 do not appear
  // in the second pattern, which holds just the note from 300.
  EXPECT_EQ(first->Note(1)->Length, 2);
  ASSERT_EQ(second->Count, 1);
  EXPECT_EQ(second->Note(0)->Pos, 300 - 192);
  EXPECT_EQ(PatternTable[2].Name, "Verse #2");
  // The block's second half becomes a block of the new pattern, 192 ticks after the first: 999 - 1
  // and 999 - 2.
  const std::vector<Item> want = {{384, kPatternBlockRef, 998}, {384 + 192, kPatternBlockRef, 997}};
  EXPECT_EQ(Items(), want);
}

TEST_F(PatternTable_, StepsToNotes) {
  struct Case {
    const char* what;
    int velocity, shift;
    int count;
    int32_t pos;
  };
  const Case cases[] = {
      {"a plain step", 100, 0, 1, 2 * 24},
      {"velocity 0 makes no note", 0, 0, 0, 0},
      {"shift 24 of 48 is half a step later", 100, 24, 1, 2 * 24 + 12},
  };
  for (const Case& c : cases) {
    ResetPattern(1);
    UpdatePatternLength(1);
    Step(2, 1, 2, c.velocity);
    // Lane 6 holds the shift in 48ths of a step: 24 x 24 / 48 adds 12 ticks to the step's start at
    // 48.
    Grid(2)->SetStepLineValue(1, 2, c.shift, 6);
    StepsToNotes(2, 1);
    // The steps are consumed even when they make no note, so a second conversion would add
    // nothing.
    EXPECT_EQ(Grid(2)->StepLine(1), nullptr) << c.what;
    const TNoteRecChannel* n = PatternTable[1].Notes.get();
    // With no note made, Notes may still be null; that counts as zero.
    ASSERT_EQ(n ? n->Count : 0, c.count) << c.what;
    if (!c.count) continue;
    EXPECT_EQ(n->Note(0)->Id(), 0x24000) << c.what;
    EXPECT_EQ(n->Note(0)->Pos, c.pos) << c.what;
    EXPECT_EQ(n->Note(0)->Length, 0) << c.what;
    EXPECT_EQ(n->Note(0)->Release, 64) << c.what;
    EXPECT_EQ(n->Note(0)->Velocity, 100) << c.what;
    EXPECT_EQ(n->Note(0)->Key, 60) << c.what;
  }
}

TEST_F(PatternTable_, FindEmptyPattern) {
  // First empty: with every pattern up to 998 named there is none (999 is never taken).
  for (int i = 1; i < 999; ++i) PatternTable[i].Name = "x";
  CurrentPattern = 3;
  // With 1 | 2 the search runs from the first pattern and leaves 999 out, though it is unnamed
  // here. On failure the current pattern is not changed.
  EXPECT_FALSE(FindEmptyPattern(1 | 2, -1, -1));
  EXPECT_EQ(CurrentPattern, 3);
  // Next empty from 5: 6..999 first, then 1..4.
  for (int i = 1; i < 999; ++i) PatternTable[i].Name.clear();
  for (int i = 6; i < 999; ++i) PatternTable[i].Name = "x";
  CurrentPattern = 5;
  EXPECT_TRUE(FindEmptyPattern(2, -1, -1));
  EXPECT_EQ(CurrentPattern, 999);
  PatternTable[999].Name = "x";
  CurrentPattern = 5;
  // With 999 named as well the search wraps round to the start.
  EXPECT_TRUE(FindEmptyPattern(2, -1, -1));
  EXPECT_EQ(CurrentPattern, 1);
  // The pattern already current may be the answer when searching from the first.
  EXPECT_TRUE(FindEmptyPattern(1 | 2, -1, -1));
  EXPECT_EQ(CurrentPattern, 1);
}

TEST_F(PatternTable_, RandomColoursStayInTheirBand) {
  RandomPatternColours(1, 40);
  for (int i = 1; i <= 40; ++i) {
    float h, l, s;
    ColorToHSL(static_cast<uint32_t>(PatternTable[i].Colour), h, l, s);
    // The margin of 0.01 allows for the colour having been rounded to whole bytes before it is
    // turned back into hue and saturation.
    EXPECT_GE(h, 0.1333f - 0.01f) << i;
    EXPECT_LE(h, 0.2667f + 0.01f) << i;
    EXPECT_GE(s, 0.3167f - 0.01f) << i;
    EXPECT_LE(s, 0.3834f + 0.01f) << i;
  }
  GradientPatternColours(1, 3, 0x0000C0, 0xC00000);
  EXPECT_NE(PatternTable[1].Colour, PatternTable[3].Colour);
  // Pattern 2 is halfway between 1 and 3: both ends are softened, blended at 128 of 256, and the
  // blend is softened again.
  EXPECT_EQ(PatternTable[2].Colour, static_cast<int32_t>(SoftenColor(ColorBlend(SoftenColor(0xC00000), SoftenColor(0x0000C0), 128))));
}

// The progress hints a command shows, in order.
class TProgressLog : public TModelHooks {
 public:
  void ShowProgressHint(const std::string& text, int32_t, int32_t) override { Seen.push_back(text); }
  std::vector<std::string> Seen;
};

// The notes of a pattern as (channel, position) in order.
std::vector<std::pair<int, int32_t>> NotesOf(int pattern) {
  std::vector<std::pair<int, int32_t>> out;
  if (const TNoteRecChannel* n = PatternTable[pattern].Notes.get())
    for (int i = 0; i < n->Count; ++i) out.push_back({n->Note(i)->Channel, n->Note(i)->Pos});
  // Sorted by position and then channel, so expected lists do not depend on the order in which a
  // command stored the notes.
  std::sort(out.begin(), out.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
  return out;
}

TEST_F(PatternTable_, FlattenLaysWhatEachInstancePlayedIntoThePattern) {
  struct Case {
    const char* what;
    // Only their distances matter: 384 and 1152 put the second playing at 768 in the pattern. With
    // 384 and 396 the restart comes after 12 ticks, so the first playing gives its step at 0 but
    // never reaches the note at 24; the second gives 12 and 12 + 24 = 36.
    std::vector<int32_t> blocks;                      // instances of pattern 5
    std::vector<std::pair<int, int32_t>> notes;       // pattern 5 afterwards
  };
  // Pattern 5: channel 0's step 0 and channel 1's note at tick 24; a bar is 384 ticks.
  const Case cases[] = {
      {"no instance: the steps become notes", {}, {{0, 0}, {1, 24}}},
      {"two bars apart", {384, 1152}, {{0, 0}, {1, 24}, {0, 768}, {1, 792}}},
      {"the second starts it again before the first reached tick 24", {384, 396}, {{0, 0}, {0, 12}, {1, 36}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restore();
    // Steps live in the channels' grids rather than in the pattern table, so those of the previous
    // case are freed channel by channel.
    for (int i = 0; i < 3; ++i) ChanList().GetChannel(i)->Grid()->FreeStepLine(5);
    SetPatternName(5, "Five");
    Step(0, 5, 0);
    AddNote(5, 1, 24);
    AddClip(0, 5);  // a clip on a track is not an instance: it stays as it is
    for (int32_t at : c.blocks) AddBlock(at, 5);
    // Selects the last item, a block whenever the case has any, so that the check further down can
    // tell that the remaining block was left unselected.
    SongPlaylist->Item(SongPlaylist->Count - 1)->FlagsByte |= kNoteSelected;
    FlattenPatternRange(5, 5, false);
    EXPECT_EQ(NotesOf(5), c.notes);
    EXPECT_EQ(Grid(0)->StepLine(5), nullptr);
    std::vector<Item> want = {{0, 0x50055000u, 3}};
    // The pattern now contains everything its instances played, so the first block alone remains
    // and plays it all.
    if (!c.blocks.empty()) want.push_back({c.blocks[0], kPatternBlockRef, 994});
    EXPECT_EQ(Items(), want);
    for (int i = 0; i < SongPlaylist->Count; ++i)
      if (SongPlaylist->Item(i)->Reference() == kPatternBlockRef) EXPECT_FALSE(IsEventSelected(SongPlaylist->Item(i)));
    EXPECT_EQ(PatternTable[5].Name, "Five");
  }
}

TEST_F(PatternTable_, MergeJoinsTheRangeAtItsInstancesDistancesWithProgressHints) {
  TProgressLog log;
  // log is a local object, so the previous hooks are put back before it goes out of scope.
  TModelHooks* previous = SetModelHooks(&log);
  SetPatternName(2, "Bass");
  SetPatternName(3, "Drums");
  SetPatternName(4, "After");
  AddNote(2, 0, 0);
  Step(1, 3, 0);
  // The first instance of the range, Drums at 384, becomes the origin: Drums fall at 0 and 1152 -
  // 384 = 768, Bass at 768 - 384 = 384.
  AddBlock(768, 2);
  AddBlock(384, 3);
  AddBlock(1152, 3);
  AddBlock(0, 4);  // key 995: pattern 4, which becomes 3
  FlattenPatternRange(2, 3, true);
  SetModelHooks(previous);
  EXPECT_EQ(PatternTable[2].Name, "Bass + Drums");
  EXPECT_EQ(PatternTable[3].Name, "After");
  EXPECT_EQ(CurrentPattern, 2);
  // Drums' first instance is the earliest: its steps lie at 0 and 768, Bass at 384.
  EXPECT_EQ(NotesOf(2), (std::vector<std::pair<int, int32_t>>{{1, 0}, {0, 384}, {1, 768}}));
  // The merged pattern 2 keeps one block at the origin, with key 997. Pattern 4's block goes from
  // 995 to 996, because pattern 3 was merged away and 4 took its number.
  EXPECT_EQ(Items(), (std::vector<Item>{{0, kPatternBlockRef, 996}, {384, kPatternBlockRef, 997}}));
  // Two hints for flattening each of the two patterns, then the merging and the removal of the
  // pattern that was joined in.
  EXPECT_EQ(log.Seen, (std::vector<std::string>{"Sending to piano roll", "Flattening", "Sending to piano roll",
                                                "Flattening", "Merging", "Merging", "Deleting"}));
}

}  // namespace
}  // namespace kw
