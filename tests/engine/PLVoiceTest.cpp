// Playlist voices of live blocks: a late launch, the last block of a group, an empty cell.
#include <gtest/gtest.h>

#include "engine/RenderFixture.h"
#include "song/PLTrackInfo.h"
#include "song/SongContainers.h"

namespace kw::test {
namespace {

// Pattern items are placed in the Blocks of one playlist track, AddPLVoice launches a voice on
// them, and StepPlaylistVoices advances it. The tests then read the result from the voice, the
// track's PlayingLivePos and RecordedPlaylist. All of these are engine globals, so voices and
// track are cleared around the tests. Time moves only when a test calls Step or changes EngineTick
// or SongPosition itself.
class LiveBlocks : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    ResetPlaylistTrack(kTrack);
  }
  // Voices are cleared before the track's blocks are reset, so none outlives the blocks it was
  // launched from.
  void TearDown() override {
    ClearPLVoices();
    ResetPlaylistTrack(kTrack);
    RenderFixture::TearDown();
  }
  static constexpr int32_t kTrack = 3;
  // Column `column` gets one item (a pattern of length ticks in group 1) in row 0.
  static void SetBlock(int32_t column, int32_t length) {
    auto& blocks = PlaylistTrackTable[kTrack].Blocks;
    // The list only grows, so setting column 1 keeps column 0; skipped columns stay empty.
    if (static_cast<int32_t>(blocks.size()) <= column) blocks.resize(static_cast<size_t>(column) + 1);
    TPLEvent item{};
    item.SetId(static_cast<int32_t>(PatternItemRef(2)));
    item.Length = length;
    item.Group = 1;
    item.StartOffset = item.EndOffset = -1;
    // Keys count down from 199, so track 3 gets key 196.
    item.Key = 199 - kTrack;
    blocks[static_cast<size_t>(column)].Items = {item};
  }
  // Both clocks advance before the voices step, so the voices see the new tick.
  static void Step() {
    ++EngineTick;
    ++SongPosition;
    StepPlaylistVoices();
  }
};

TEST_F(LiveBlocks, ALateLaunchPlaysFromTheMissedOffset) {
  SetBlock(0, 96);
  // The launch time lies 10 ticks back. Of 96 ticks 86 remain, so the item starts at offset 10,
  // its origin moves to the current tick and the next start is 86 ticks on.
  TPLVoice* v = AddPLVoice(EngineTick - 10, 0, kTrack, 96, 0);
  ASSERT_NE(v, nullptr);
  StepPlaylistVoices();
  ASSERT_EQ(PLVoiceCount, 1);
  EXPECT_EQ(v->Item.StartOffset, 10);
  EXPECT_EQ(v->Item.Length, 86);
  EXPECT_EQ(v->Origin, EngineTick);
  EXPECT_EQ(v->NextStart, EngineTick + 86);
  EXPECT_EQ(PlaylistTrackTable[kTrack].PlayingLivePos, 0);
}

TEST_F(LiveBlocks, ALateAudioClipStartsItsSampleAtTheMissedMilliseconds) {
  TPublicChannel* c = AddAudioClipChannel(44100);
  TPLEvent item{};
  item.SetId(c->HolderID() + 0x5000);
  item.Length = 96;
  item.Group = 1;
  item.Key = 199 - kTrack;
  InitPLEventOffsets(&item);
  PlaylistTrackTable[kTrack].Blocks.resize(1);
  PlaylistTrackTable[kTrack].Blocks[0].Items = {item};
  AddPLVoice(EngineTick - 10, 0, kTrack, 96, 0);
  StepPlaylistVoices();
  ASSERT_EQ(PLVoiceCount, 1);
  // Audio clip offsets are in milliseconds: 10 ticks become samples, then seconds, then
  // milliseconds.
  const double ms = 10 * SamplesPerTick / MixingRate * 1000;
  EXPECT_NEAR(PLVoices[0]->Item.StartOffsetF(), ms, 1e-3);
  ASSERT_EQ(ActiveVoiceCount, 1);
  EXPECT_NEAR(VoicePool[0]->Resampler.Position, 10 * SamplesPerTick, 2.0);
}

TEST_F(LiveBlocks, PlaylistRecordingKeepsEachPlayedItemWhereAndAsLongAsItPlayed) {
  PlaylistTrackTable[kTrack].Motion = 1;
  SetBlock(0, 8);
  RecordedPlaylist->Clear();
  PlaylistRecordFlags = 8;
  SongPosition = 40;
  AddPLVoice(EngineTick, 0, kTrack, 8, 0);
  StepPlaylistVoices();
  for (int i = 0; i < 3; ++i) Step();
  ClearPLVoices();  // the transport stops it three ticks in
  PlaylistRecordFlags = 0;
  ASSERT_EQ(RecordedPlaylist->Count, 1);
  EXPECT_EQ(RecordedPlaylist->Item(0)->Pos, 40);
  // Launched at position 40 and stopped at 43, the item is recorded with 3 ticks, not its own 8.
  EXPECT_EQ(RecordedPlaylist->Item(0)->Length, 3);
  EXPECT_EQ(RecordedPlaylist->Item(0)->Reference(), PatternItemRef(2));
  RecordedPlaylist->Clear();
}

TEST_F(LiveBlocks, PlayModeFourEndsAfterTheLastBlockOfItsGroup) {
  PlaylistTrackTable[kTrack].Motion = 4;
  SetBlock(0, 8);
  SetBlock(1, 8);
  AddPLVoice(EngineTick, 0, kTrack, 8, 0);
  StepPlaylistVoices();
  std::vector<int32_t> blocks;
  // The two blocks need about 16 ticks; the bound of 40 keeps a voice that never ends from hanging
  // the test.
  for (int i = 0; i < 40 && PLVoiceCount > 0; ++i) {
    Step();
    if (PLVoiceCount > 0 && (blocks.empty() || blocks.back() != PLVoices[0]->Block)) blocks.push_back(PLVoices[0]->Block);
  }
  EXPECT_EQ(PLVoiceCount, 0);
  EXPECT_EQ(blocks.front(), 0);
  // The column sits in the high 16 bits and the row in the low ones, so 1 << 16 is column 1, row
  // 0.
  EXPECT_NE(std::find(blocks.begin(), blocks.end(), 1 << 16), blocks.end());
  EXPECT_EQ(PlaylistTrackTable[kTrack].PlayingLivePos, -1);
}

TEST_F(LiveBlocks, AnEmptyCellEndsTheVoiceAtTheNextTick) {
  SetBlock(0, 8);
  PlaylistTrackTable[kTrack].Blocks.resize(3);  // column 2 holds nothing
  AddPLVoice(EngineTick, 0, kTrack, 8, 2 << 16);
  StepPlaylistVoices();
  EXPECT_EQ(PLVoiceCount, 1);
  Step();
  EXPECT_EQ(PLVoiceCount, 0);
}

}  // namespace
}  // namespace kw::test
