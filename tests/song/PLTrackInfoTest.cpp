/*
 * Exercises the live settings of playlist tracks: defaults and cycling, the tick at which a
 * launched block starts, the block that follows it, and the state codes shown for blocks and
 * tracks. The track table is global, so the fixture resets it before and after each test, and each
 * test works on its own track. Blocks are built by SetBlocks, and a live position carries the
 * block number in its upper 16 bits.
 */
#include "song/PLTrackInfo.h"

#include <gtest/gtest.h>

#include "SongFixture.h"

namespace kw {
namespace {

class PlaylistTracks : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    ResetAllPlaylistTracks();
  }
  void TearDown() override {
    ResetAllPlaylistTracks();
    SongFixture::TearDown();
  }
  // Blocks of one item each with the given groups.
  static void SetBlocks(int32_t t, std::initializer_list<int> groups) {
    // Replaces the track's blocks. A group of -1 makes a block without items, and a block's item
    // sits at 100 x its number, read from the size before the block is pushed.
    auto& blocks = PlaylistTrackTable[t].Blocks;
    blocks.clear();
    for (int g : groups) {
      TLiveBlock b;
      TPLEvent e{};
      e.Group = static_cast<uint16_t>(g);
      e.Pos = 100 * static_cast<int32_t>(blocks.size());
      if (g >= 0) b.Items.push_back(e);
      blocks.push_back(b);
    }
  }
};

TEST_F(PlaylistTracks, ResetAndDefaults) {
  ResetPlaylistTrack(10);
  EXPECT_FALSE(IsTrackDefault(10));  // tracks 0..33 lock their height
  ResetPlaylistTrack(40);
  EXPECT_TRUE(IsTrackDefault(40));
  PlaylistTrackTable[40].Tolerant = 0;
  EXPECT_FALSE(IsTrackPerformanceDefault(40));
  EXPECT_FALSE(IsTrackDefault(40));
  EXPECT_FALSE(IsTrackDefault(200));
}

TEST_F(PlaylistTracks, CyclingSettingsWraps) {
  CycleTrackPress(50, -1);
  EXPECT_EQ(PlaylistTrackTable[50].Press, 3);
  CycleTrackMotion(50, 8);
  EXPECT_EQ(PlaylistTrackTable[50].Motion, 1);
  CycleTrackTriggerSync(50, 2);
  EXPECT_EQ(PlaylistTrackTable[50].TriggerSync, 0);
  CycleTrackPositionSync(50, -1);
  EXPECT_EQ(PlaylistTrackTable[50].PositionSync, 6);
}

// Sync 3 is a grid of 96 ticks. Tick 100 is 4 late, within the tolerance of 10, and launches at
// 96; 120 is 24 late and waits for 192, as does 100 when the track is not tolerant. Sync 6 uses
// the block's length: 500 on a grid of 192 gives 576.
TEST_F(PlaylistTracks, LaunchTicksAndPositionSync) {
  struct Case {
    int32_t sync, tolerant, mode, tick, blockLength, tolerance, expected;
  };
  const Case cases[] = {
      {3, 1, 0, 100, 384, 10, 96},   {3, 1, 0, 120, 384, 10, 192}, {3, 0, 0, 100, 384, 10, 192},
      {0, 1, 0, 100, 384, 10, 100},  {6, 1, 0, 500, 192, 0, 576},  {5, 1, 0, 10, 384, 10, 0},
      {3, 1, 2, 101, 384, 10, 101},  {1, 1, 1, 30, 384, 0, 48},
  };
  for (const Case& c : cases) {
    PlaylistTrackTable[60].TriggerSync = c.sync;
    PlaylistTrackTable[60].Tolerant = c.tolerant;
    EXPECT_EQ(LiveLaunchTick(60, c.mode, c.tick, c.blockLength, c.tolerance), c.expected)
        << c.sync << " " << c.tick;
  }
  PlaylistTrackTable[60].PositionSync = 0;
  EXPECT_EQ(LivePositionSync(60, 500, 384), 0);
  PlaylistTrackTable[60].PositionSync = 6;
  // The place inside the looping block: 500 - 384 = 116.
  EXPECT_EQ(LivePositionSync(60, 500, 384), 116);
  EXPECT_EQ(LivePositionSync(60, 500, 0), 0);  // a block of no length
  PlaylistTrackTable[60].PositionSync = 3;
  EXPECT_EQ(LivePositionSync(60, 500, 384), 500 % 96);
  // A length of 0 gives 0 here too, although a 96-tick grid alone would give 20.
  EXPECT_EQ(LivePositionSync(60, 500, 0), 0);
}

TEST_F(PlaylistTracks, NextBlockByMotion) {
  // Blocks 0, 2 and 4 share group 1; blocks 1 and 3 are alone in theirs. Motion 2 goes from 0 to 2
  // and wraps from 4 to 0, motion 3 stays on the last, and motions 1 and 4 return -1 there or at
  // once. Block 9 does not exist and comes back unchanged.
  SetBlocks(70, {1, 2, 1, 3, 1});
  struct Case {
    int32_t motion, from, expected;
  };
  const Case cases[] = {
      {0, 2 << 16, 2 << 16},  {1, 0, -1},          {2, 0, 2 << 16},        {2, 4 << 16, 0},
      {3, 4 << 16, 4 << 16},  {4, 4 << 16, -1},   {2, 3 << 16, 3 << 16},  {2, 9 << 16, 9 << 16},
  };
  for (const Case& c : cases) {
    PlaylistTrackTable[70].Motion = c.motion;
    EXPECT_EQ(NextLiveBlock(70, c.from), c.expected) << c.motion << " " << (c.from >> 16);
  }
  // Exclusive random with the only block of its group finds none and stays.
  PlaylistTrackTable[70].Motion = 6;
  EXPECT_EQ(NextLiveBlock(70, 3 << 16), 3 << 16);
  PlaylistTrackTable[70].Motion = 5;
  // The choice is random, so repeated draws check only that it stays in the group; block 0 itself
  // may come up again.
  for (int i = 0; i < 20; ++i) {
    int32_t next = NextLiveBlock(70, 0);
    EXPECT_TRUE(next == 0 || next == (2 << 16) || next == (4 << 16)) << next;
  }
}

TEST_F(PlaylistTracks, StateCodes) {
  SetBlocks(80, {1, -1, 1});
  PlaylistTrackTable[80].PlayingLivePos = 0;
  PlaylistTrackTable[80].NextLivePos = 2 << 16;
  EXPECT_EQ(LiveBlockBits(80, 0), 3);
  EXPECT_EQ(LiveBlockState(80, 0), 3);
  EXPECT_EQ(LiveBlockState(80, 1), 0);
  EXPECT_EQ(LiveBlockState(80, 2), 2);
  EXPECT_EQ(LiveBlockPadState(80, 2), 2);
  EXPECT_EQ(TrackLiveBits(80), 7);
  EXPECT_EQ(TrackLiveState(80), 1);
  EXPECT_EQ(LiveRangeState(0, 0, 5, 199), 2);
  EXPECT_EQ(GetTrackLiveBlock(80), 0);
  // The queued block 2 has its item at 100 x 2.
  EXPECT_EQ(NextLiveItemPosition(80), 200);
  // Block 1 is empty, so there is no item to return; the same goes for the position -1, which
  // names no block.
  EXPECT_EQ(GetLiveItem(80, (1 << 16)), nullptr);
  EXPECT_EQ(GetLiveItem(80, -1), nullptr);
  ResetLiveStates();
  EXPECT_EQ(TrackLiveState(80), 2);
  EXPECT_EQ(LiveBlockValue(80, 1), PlaylistTrackTable[80].Colour);
}

}  // namespace
}  // namespace kw
