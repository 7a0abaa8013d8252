// The channel rack's commands without a window: which channel is current, the step rows on
// the internal clipboard, delete, clone, move, group, colours, fill, split children and the
// stretch lengths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ColorTools.h"
#include "audio/mt19937.h"
#include "core/EngineState.h"
#include "engine/ChanList.h"
#include "engine/ChanWAVSample.h"
#include "engine/ChannelCommands.h"
#include "engine/RenderFixture.h"
#include "song/FilterGroups.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/SSGrid.h"
#include "song/SongClock.h"
#include "song/Undo.h"

namespace kw::test {
namespace {

// Runs the channel rack's commands on the global channel list, then checks the list, the
// selection, pattern 1's notes and step lines, and the internal clipboard. Tests build channels
// with MakeChannels, mark them with SetLine and AddNote, run a command and read the result back
// through Names, Selected, LineMark and NoteKeys. The pattern table, clipboard and shown group
// outlive a test, so SetUp starts on pattern 1 with no group filter and TearDown clears up before
// the base fixture does.
class ChannelCommands : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    ClearChannelFilterGroups();
    ShowChannelFilterGroup(-1);
    CurrentPattern = 1;
  }
  void TearDown() override {
    ResetPattern(1);
    ClearInternalClipboard();
    ShowChannelFilterGroup(-1);
    RenderFixture::TearDown();
  }
  // n channels named c0, c1, ... with the given ones selected.
  static void MakeChannels(int n, const std::vector<int>& selected) {
    for (int i = 0; i < n; ++i) AddChannel(-1, 0)->SetName("c" + std::to_string(i));
    for (int i : selected) ChanList().GetChannel(i)->SetSelected(true);
  }
  static std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (int i = 0; i < ChanList().Count(); ++i) out.push_back(ChanList().GetChannel(i)->GetName(1));
    return out;
  }
  static std::vector<int> Selected() {
    std::vector<int> out;
    for (int i = 0; i < ChanList().Count(); ++i)
      if (ChanList().GetChannel(i)->Selected) out.push_back(i);
    return out;
  }
  static TNoteRecChannel& Notes() { return *PatternNoteChannel(1, false); }
  // The channel number goes in the upper 16 bits of the id: channel 3 gives 0x34000, and NoteKeys
  // reads it back as Channel 3. InitEvent fills the event first, so the position, id and key must
  // be set after it.
  static void AddNote(int channel, int key) {
    TNoteEvent n{};
    Notes().InitEvent(&n);
    n.Pos = 0;
    n.SetId(0x4000 | (channel << 16));
    n.Key = static_cast<int16_t>(key);
    Notes().AddEvent(&n);
  }
  // The key of every note with its channel, sorted.
  static std::vector<std::pair<int, int>> NoteKeys() {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; PatternTable[1].Notes && i < Notes().Count; ++i)
      out.push_back({Notes().Note(i)->Key, Notes().Note(i)->Channel});
    std::sort(out.begin(), out.end());
    return out;
  }
  static void SetLine(int channel, uint8_t mark) {
    TSSGrid* g = ChanList().GetChannel(channel)->Grid();
    g->AllocStepLine(1);
    g->StepLine(1)->At(0, 0) = mark;
  }
  static int LineMark(int channel) {
    const TStepLine* line = ChanList().GetChannel(channel)->Grid()->StepLine(1);
    return line ? line->At(0, 0) : -1;
  }
};

TEST_F(ChannelCommands, TheCurrentChannelIsFoundOneWay) {
  struct TCase {
    const char* What;
    std::vector<int> Compact, Selected;
    uint8_t Mode;
    int N, Expected;
  };
  // Each row zips and selects some of four channels, then asks for the Nth selected one. With
  // nothing selected, mode 0 falls back on a shown channel while mode 1 answers -1: with 0 and 1
  // zipped, mode 0 gives 2.
  const std::vector<TCase> cases = {
      {"none selected, mode 0: first shown not zipped", {0, 1}, {}, 0, 0, 2},
      {"all zipped, mode 0: the first shown", {0, 1, 2, 3}, {}, 0, 0, 0},
      {"none selected, mode 1", {}, {}, 1, 0, -1},
      {"the second selected", {}, {1, 3}, 1, 1, 3},
      {"n past the selection: the last", {}, {1, 3}, 0, 5, 3},
  };
  for (const TCase& c : cases) {
    ChanList().Clear();
    MakeChannels(4, c.Selected);
    for (int i : c.Compact) ChanList().GetChannel(i)->CompactRow = 1;
    EXPECT_EQ(GetSelectedChannelNum(c.Mode, c.N), c.Expected) << c.What;
    TPublicChannel* got = GetSelectedChannel(c.Mode, c.N);
    EXPECT_EQ(got ? got->Index : -1, c.Expected) << c.What;
  }
  // A zipped channel is never made the only one; another one is.
  ChanList().Clear();
  MakeChannels(4, {1});
  ChanList().GetChannel(2)->CompactRow = 1;
  SelectOnlyChannel(2);
  EXPECT_EQ(Selected(), std::vector<int>{1});
  SelectOnlyChannel(3);
  EXPECT_EQ(Selected(), std::vector<int>{3});
  EXPECT_EQ(CountSelectedChannels(), 1);
  // Selecting all unzips first.
  SelectAllChannels();
  EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(ChanList().GetChannel(2)->CompactRow, 0);
  DeselectAllChannels();
  SelectFirstChannelIfNone();
  EXPECT_EQ(Selected(), std::vector<int>{0});
}

TEST_F(ChannelCommands, StepRowsGoThroughTheClipboard) {
  MakeChannels(6, {3, 5});
  SetLine(3, 33);
  AddNote(3, 63);
  AddNote(5, 65);
  AddNote(4, 64);
  CopyChannelSteps(false, false);
  ASSERT_EQ(InternalClipboard.ContentKind, kClipChannelSteps);
  // Rows run from the first selected channel to the last, gaps included: 3 to 5 makes three rows
  // of 576 bytes, with channel 4 at 576 and channel 5 at 1152.
  ASSERT_EQ(InternalClipboard.StepData.size(), 3u * 576u);
  EXPECT_EQ(InternalClipboard.StepData[0], 33);                      // channel 3's line
  EXPECT_EQ(InternalClipboard.StepData[576 + kRowMarkerByte], 255);  // 4 took no part
  EXPECT_EQ(InternalClipboard.StepData[1152 + kRowMarkerByte], 254);  // 5 had no line
  EXPECT_EQ(InternalClipboard.Notes.Count, 2);

  // Pasted at 1: rows onto 1 and 3, 2 left alone, 5's notes on 3.
  SetLine(2, 22);
  SetLine(3, 44);
  AddNote(1, 61);
  AddNote(2, 62);
  DeselectAllChannels();
  SelectOnlyChannel(1);
  // Rows keep their distance from the first one, so 3, 4 and 5 map to 1, 2 and 3. Notes of a
  // channel that takes part are replaced: 61 on 1 gives way to 63, and 63 on 3 to 65, while 62 on
  // 2 stays because its row is marked as left out.
  PasteChannelSteps(false);
  EXPECT_EQ(LineMark(1), 33);
  EXPECT_EQ(LineMark(2), 22);
  EXPECT_EQ(LineMark(3), -1);  // the empty row frees the line
  EXPECT_EQ(NoteKeys(), (std::vector<std::pair<int, int>>{{62, 2}, {63, 1}, {64, 4}, {65, 3}, {65, 5}}));

  // Near the end of the list the rows and notes past the last channel are dropped.
  SelectOnlyChannel(4);
  // Row 0 goes to channel 4, where 63 replaces 64. Row 1 took no part, so channel 5 keeps its 65,
  // and row 2 would need a channel 6, so it is dropped and no channel is added.
  PasteChannelSteps(false);
  EXPECT_EQ(LineMark(4), 33);
  EXPECT_EQ(ChanList().Count(), 6);
  EXPECT_EQ(NoteKeys(), (std::vector<std::pair<int, int>>{{62, 2}, {63, 1}, {63, 4}, {65, 3}, {65, 5}}));

  // A cut is one undo step and takes the lines and notes away.
  SelectOnlyChannel(1);
  CopyChannelSteps(true, false);
  EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), "cut");
  EXPECT_EQ(LineMark(1), -1);
  EXPECT_EQ(NoteKeys(), (std::vector<std::pair<int, int>>{{62, 2}, {63, 4}, {65, 3}, {65, 5}}));
  // Another kind on the clipboard pastes nothing.
  ResetInternalClipboard(2);
  PasteChannelSteps(false);
  // Channel 1 is still selected and lost its line in the cut, so a line here could only have come
  // from the paste.
  EXPECT_EQ(LineMark(1), -1);
}

TEST_F(ChannelCommands, ChannelsAreDeletedMovedAndCloned) {
  MakeChannels(3, {0, 1, 2});
  EXPECT_TRUE(DeleteSelectedChannels());
  EXPECT_EQ(ChanList().Count(), 1);  // never empty
  EXPECT_FALSE(DeleteSelectedChannels());

  ChanList().Clear();
  MakeChannels(5, {0, 1, 3});
  // Selected channels with no room above them stay, so c0 and c1 hold their places and c3 passes
  // c2. The move down further on mirrors this: c4 stays at the bottom while c0 passes c1.
  MoveSelectedChannels(-1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"c0", "c1", "c3", "c2", "c4"}));
  DeselectAllChannels();
  ChanList().GetChannel(0)->SetSelected(true);
  ChanList().GetChannel(4)->SetSelected(true);
  MoveSelectedChannels(1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"c1", "c0", "c3", "c2", "c4"}));

  for (int offset : {26, 39}) {  // the window offset at 96 and 144 dpi
    ChanList().Clear();
    MakeChannels(4, {2, 3});
    ChanList().GetChannel(2)->EditorLeft = 100;
    ChanList().GetChannel(2)->Volume = 5000;
    CloneSelectedChannels(offset);
    EXPECT_EQ(Names(), (std::vector<std::string>{"c0", "c1", "c2", "c2 #2", "c3", "c3 #2"}));
    // The selection moves from the sources to the clones. Each clone sits right after its source,
    // so c2's clone at 3 pushes c3 to 4 and its clone to 5.
    EXPECT_EQ(Selected(), (std::vector<int>{3, 5}));
    EXPECT_EQ(ChanList().GetChannel(3)->EditorLeft, 100 + offset);
    EXPECT_EQ(ChanList().GetChannel(3)->Volume, 5000);
  }
}

TEST_F(ChannelCommands, GroupsAndColours) {
  StoreChannelFilterGroup(0, "Drums");
  MakeChannels(4, {1, 2});
  // The name is matched without regard to case, so "drums" finds group 0.
  EXPECT_EQ(GroupSelectedChannels("drums"), 0);
  EXPECT_EQ(ChanList().GetChannel(1)->FilterGroup, 0);
  EXPECT_EQ(ShownChannels.size(), 2u);  // the rack shows the group
  const int32_t unsorted = GroupSelectedChannels("");
  EXPECT_EQ(GetChannelFilterGroupName(unsorted), "Unsorted");
  ShowChannelFilterGroup(-1);

  // A gradient with one selected selects every shown channel first.
  DeselectAllChannels();
  ChanList().GetChannel(2)->SetSelected(true);
  uint32_t first = 0, last = 0;
  GradientStartColors(first, last);
  EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(first, ChanList().GetChannel(0)->Color);
  GradientSelectedChannels(0x303090, 0x903030);
  EXPECT_EQ(ChanList().GetChannel(0)->Color, NormalizeChannelColor(0x303090));
  EXPECT_EQ(ChanList().GetChannel(3)->Color, NormalizeChannelColor(0x903030));

  Tmt19937 random(11);
  Tmt19937* old = GlobalRandom;
  // The generator lives on the stack, so GlobalRandom must get its old pointer back before the
  // test returns. The checks in between are EXPECTs, which do not leave the function early.
  GlobalRandom = &random;
  for (int round = 0; round < 10; ++round) {
    RandomColorSelectedChannels();
    for (int i = 0; i < 4; ++i) {
      float h, l, s;
      ColorToHSL(ColorAdd(ChanList().GetChannel(i)->Color, -20), h, l, s);
      EXPECT_GE(s, 0.29333f - 0.02f);
      EXPECT_LE(s, 0.40667f + 0.02f);
      EXPECT_GE(l, 0.15f - 0.01f);
      EXPECT_LE(l, 0.30f + 0.01f);
    }
  }
  GlobalRandom = old;

  ZipSelectedChannels();
  EXPECT_TRUE(Selected().empty());
  EXPECT_EQ(ChanList().GetChannel(1)->CompactRow, 1);
}

TEST_F(ChannelCommands, FillSplitCutItselfAndStretchLengths) {
  MakeChannels(1, {0});
  TPublicChannel* c = ChanList().GetChannel(0);
  // Step 15 is on before the fill.
  c->Grid()->SetStep(15, true);
  PatternTable[1].Length = 5 * TicksPerBeat;
  ASSERT_EQ(PatternLengthInSteps(1), 20);
  FillChannelSteps(c, 4);
  std::vector<int> on;
  for (int i = 0; i < Notes().Count; ++i)
    if (!(Notes().Note(i)->FlagsByte & kNoteMuted)) on.push_back(Notes().Note(i)->Pos / TicksPerStep);
  EXPECT_EQ(on, (std::vector<int>{0, 4, 8, 12, 16}));

  ToggleCutItself(c);
  EXPECT_TRUE(IsCutByItself(c));
  ToggleCutItself(c);
  EXPECT_FALSE(IsCutByItself(c));

  ChanList().Clear();
  MakeChannels(5, {});
  TPublicChannel* layer = ChanList().GetChannel(0);
  layer->Sample->RootNote = 117;
  layer->LayerChildren = {1, 2, 3, 4};
  SplitLayerChildren(layer);
  std::vector<int> keys;
  for (int i = 1; i <= 4; ++i) keys.push_back(ChanList().GetChannel(i)->Sample->RootNote);
  // Each child gets the layer's root plus its place in the list, held to 119: 117, 118, 119, then
  // 120 cut to 119.
  EXPECT_EQ(keys, (std::vector<int>{117, 118, 119, 119}));

  struct TLen {
    int Tag, Ticks, Wheel;
  };
  // 96 ticks a beat, 4/4, 24 ticks a step.
  ASSERT_EQ(TicksPerBeat, 96);
  ASSERT_EQ(TicksPerStep, 24);
  // A beat is 96 ticks and a bar 384, so tag 1 is one beat, 102 two bars and 104 four bars. The
  // wheel value is twice the ticks.
  for (TLen l : {TLen{0, 0, 0}, TLen{1, 96, 192}, TLen{102, 768, 1536}, TLen{104, 1536, 3072}}) {
    EXPECT_EQ(StretchTagTicks(l.Tag), l.Ticks) << l.Tag;
    EXPECT_EQ(StretchWheelValue(StretchTagTicks(l.Tag)), l.Wheel) << l.Tag;
  }
}

}  // namespace
}  // namespace kw::test
