// Performance mode: the area's blocks, the launch routine by press setting, the player's
// progress and trigger flash, the switch, and the merge of what the launches recorded.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/PLVoice.h"
#include "engine/PerformanceMode.h"
#include "engine/PlaylistClips.h"
#include "engine/RenderFixture.h"
#include "engine/SongTransport.h"
#include "platform/WinMessages.h"
#include "song/ModelSwitches.h"
#include "song/PLTrackInfo.h"
#include "song/Patterns.h"
#include "song/SongContainers.h"
#include "song/TimeMarkerChan.h"

namespace kw::test {
namespace {

class PerformanceLaunch : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    ResetAllPlaylistTracks();
    SongPlaylist->Clear();
    RecordedPlaylist->Clear();
    LiveTrackCount = -1;
  }
  void TearDown() override {
    ClearPLVoices();
    ResetAllPlaylistTracks();
    SongPlaylist->Clear();
    RecordedPlaylist->Clear();
    SongMarkers.clear();
    PerformanceMode = false;
    PlaylistRecordFlags = 0;
    RenderFixture::TearDown();
  }
  static int32_t Bar(double n) { return static_cast<int32_t>(n * TicksPerBar); }
  static TPLEvent Clip(int32_t pattern, int32_t track, int32_t pos, int32_t length, int32_t group = 0) {
    TPLEvent e{};
    e.SetId(static_cast<int32_t>(PatternItemRef(pattern)));
    e.Pos = pos;
    e.Length = length;
    e.Group = static_cast<decltype(e.Group)>(group);
    e.Key = static_cast<int16_t>(199 - track);
    InitPLEventOffsets(&e);
    return e;
  }
  static int32_t Add(int32_t pattern, int32_t track, int32_t pos, int32_t length = 0, int32_t group = 0) {
    TPLEvent e = Clip(pattern, track, pos, length > 0 ? length : TicksPerBar, group);
    SongPlaylist->AddEvent(&e);
    return IndexOf(pattern, track, pos);
  }
  static int32_t IndexOf(int32_t pattern, int32_t track, int32_t pos) {
    for (int i = 0; i < SongPlaylist->Count; ++i) {
      const TPLEvent* e = SongPlaylist->Item(i);
      if (e->Reference() == PatternItemRef(pattern) && ClipTrack(e) == track && e->Pos == pos) return i;
    }
    return -1;
  }
  static void StartMarkerAt(int32_t tick) { AddMarker(SongMarkers, tick, "Start", kMarkerStart); }
};

TEST_F(PerformanceLaunch, TheAreaIsCutIntoBlocksByItsMarkersElseByBars) {
  struct Case {
    const char* what;
    std::vector<double> markers;  // bars
    double start;                 // bar of the start marker, -1 none
    int32_t blocks;
    double lastStart;
  };
  const Case cases[] = {
      {"a start marker at bar 4 alone", {}, 4, 4, 3},
      {"markers at bars 0, 4 and 8", {0, 4, 8}, 12, 3, 8},
      {"a marker past the area leaves bars", {14}, 4, 4, 3},
      {"no start marker", {}, -1, 0, -1},
  };
  for (const Case& c : cases) {
    SongMarkers.clear();
    for (double m : c.markers) AddMarker(SongMarkers, Bar(m), "", 0);
    if (c.start >= 0) StartMarkerAt(Bar(c.start));
    EXPECT_EQ(LiveBlockCount(), c.blocks) << c.what;
    EXPECT_EQ(LiveBlockStart(c.blocks - 1), c.lastStart < 0 ? -1 : Bar(c.lastStart)) << c.what;
    EXPECT_EQ(LiveBlockStart(c.blocks), -1) << c.what;
  }
  // With markers the last block runs to the area's end: a tick just before it is still there.
  SongMarkers.clear();
  for (double m : {0.0, 4.0, 8.0}) AddMarker(SongMarkers, Bar(m), "", 0);
  StartMarkerAt(Bar(12));
  EXPECT_EQ(LiveBlockAt(Bar(12) - 1), 2);
  EXPECT_EQ(LiveBlockAt(Bar(5)), 1);
  // No start marker: nothing is in the area and nothing launches.
  SongMarkers.clear();
  Add(2, 1, 0);
  RebuildLiveBlocks();
  EXPECT_EQ(LiveTrackCount, -1);
  TriggerLiveClip(1, 0, 3, -1);
  EXPECT_EQ(PlaylistTrackTable[1].LaunchState, -2);
  EXPECT_EQ(PlaylistTrackTable[1].NextLivePos, -1);
}

TEST_F(PerformanceLaunch, EachPressSettingLaunchesHoldsLatchesAndStops) {
  StartMarkerAt(Bar(4));
  // Track 1: two clips in block 0 and one in block 1; track 2 one clip of group 5 in block 0
  // and track 3 another of group 5; track 4 nothing in the area.
  const int32_t a = Add(2, 1, 0), b = Add(3, 1, Bar(0.5), Bar(0.5));
  Add(4, 1, Bar(1));
  Add(5, 2, 0, 0, 5);
  Add(6, 3, Bar(2), 0, 5);
  Add(7, 4, Bar(6));
  RebuildLiveBlocks();
  ASSERT_EQ(LiveTrackCount, 3);
  const int32_t ia = IndexOf(2, 1, 0), ib = IndexOf(3, 1, Bar(0.5));
  (void)a;
  (void)b;
  TPLTrackInfo& t1 = PlaylistTrackTable[1];
  const int32_t op1 = 1 << 16;
  struct Step {
    int32_t track, value, flags;
    int32_t target;  // expected target slot of the track afterwards
    int32_t state;
  };
  struct Case {
    const char* what;
    int32_t press;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"retrigger: a block pad twice plays clip 0, then 1, then wraps",
       0,
       {{1, 0, 3, 0, -1}, {1, 0, 3, 1, -1}, {1, 0, 3, 0, -1}, {1, 0, 0x23, 0, -2}}},
      {"latch: the playing clip again stops, another switches",
       3,
       {{1, ia, op1 | 3, 0, -1}, {1, ia, op1 | 3, -1, -1}, {1, ia, op1 | 3, 0, -1}, {1, ib, op1 | 3, 1, -1}}},
      {"hold & stop: the held clip's release stops it, another's is ignored",
       1,
       {{1, ia, op1 | 3, 0, -1}, {1, ib, op1 | 0x23, 0, -1}, {1, ia, op1 | 0x23, -1, -1}}},
      {"a block pad with a place in the block picks its entry", 0, {{1, 0, 3, 0, -1}}},
      {"bit 8 without a request is refused", 0, {{1, -1, 0x103, -1, -2}}},
  };
  for (const Case& c : cases) {
    t1.Press = c.press;
    TriggerLiveClip(-1, 0, 3 << 16, -1);
    t1.NextLivePos = t1.LastLivePos = -1;
    for (size_t k = 0; k < c.steps.size(); ++k) {
      const Step& s = c.steps[k];
      TriggerLiveClip(s.track, s.value, s.flags, -1);
      EXPECT_EQ(t1.NextLivePos, s.target) << c.what << " step " << k;
      EXPECT_EQ(t1.LaunchState, s.state) << c.what << " step " << k;
    }
  }
  // The place in the block: 0.99 of a block of two is its second clip.
  t1.Press = 0;
  t1.LastLivePos = -1;
  TriggerLiveClip(1, 0, 3, 0.99);
  EXPECT_EQ(t1.NextLivePos, 1);
  // The target plays, the block's other clip is shown muted.
  EXPECT_FALSE(SongPlaylist->Item(ib)->FlagsByte & kNoteMuted);
  EXPECT_TRUE(SongPlaylist->Item(ia)->FlagsByte & kNoteMuted);
  // A track without blocks is refused.
  TriggerLiveClip(4, 0, 3, -1);
  EXPECT_EQ(PlaylistTrackTable[4].LaunchState, -2);
  // Bit 7 on a grouped clip launches its group: tracks 2 and 3 both get their group-5 clip.
  TriggerLiveClip(2, IndexOf(5, 2, 0), op1 | 0x83, -1);
  EXPECT_EQ(PlaylistTrackTable[2].NextLivePos, 0);
  EXPECT_EQ(PlaylistTrackTable[3].NextLivePos, 2 << 16);
  // Tracks from controllers outside -1 and 1..199 change nothing.
  const int32_t before = t1.NextLivePos;
  for (int32_t bad : {0, -2, 200, 100000, -100000}) TriggerLiveClip(bad, 0, 3, -1);
  TriggerLiveClip(1, 70000, 3, -1);  // a block past the blocks is no request
  EXPECT_EQ(t1.NextLivePos, -1);
  (void)before;
}

TEST_F(PerformanceLaunch, APlayingLaunchShowsItsProgressAndAFadingFlash) {
  StartMarkerAt(Bar(4));
  Add(2, 1, 0);
  RebuildLiveBlocks();
  PlaylistTrackTable[1].TriggerSync = 0;
  PlayState = 1;
  SongPosition = Bar(8);
  TriggerLiveClip(1, 0, 3, -1);
  ASSERT_EQ(PLVoiceCount, 1);
  for (int i = 0; i < 48; ++i) {
    ++EngineTick;
    ++SongPosition;
    StepPlaylistVoices();
  }
  EXPECT_EQ(PlaylistTrackTable[1].PlayingLivePos, 0);
  EXPECT_TRUE(UpdateLiveProgress());
  EXPECT_EQ(PlaylistTrackTable[1].ShownClip, IndexOf(2, 1, 0));
  EXPECT_FLOAT_EQ(PlaylistTrackTable[1].TriggerFlash, 1.0f - 48.0f / TicksPerBeat);
  EXPECT_EQ(PlaylistTrackTable[1].DrawnProgress, 47);  // it started a tick after the launch
  EXPECT_FLOAT_EQ(PlaylistTrackTable[1].LiveClipLength, static_cast<float>(TicksPerBar));
  PlayState = 0;
}

TEST_F(PerformanceLaunch, TheSwitchStopsPlaybackAndChoosesSongMode) {
  StartMarkerAt(Bar(2));
  Add(2, 1, 0);
  SongMode = 0;
  PlayState = 1;
  SwitchPerformanceMode();
  EXPECT_TRUE(PerformanceMode);
  EXPECT_EQ(PlayState, 0);
  EXPECT_EQ(SongMode, 1);
  EXPECT_EQ(LiveTrackCount, 1);
  // Nothing launched: the area's clip is shown muted, and plays as the song again after.
  EXPECT_TRUE(SongPlaylist->Item(0)->FlagsByte & kNoteMuted);
  SwitchPerformanceMode();
  EXPECT_FALSE(PerformanceMode);
  EXPECT_FALSE(SongPlaylist->Item(0)->FlagsByte & kNoteMuted);
}

TEST_F(PerformanceLaunch, ACommitDropsTheAreasClipsAndCutsThoseUnderTheRecordedOnes) {
  StartMarkerAt(Bar(4));
  Add(2, 1, Bar(6), Bar(4));   // cut at the recorded clip's start
  Add(3, 1, Bar(8), Bar(1));   // under the recorded clip: taken out
  Add(4, 1, Bar(12), Bar(1));  // after it: kept
  for (TPLEvent e : {Clip(5, 1, Bar(1), Bar(1)), Clip(6, 1, Bar(7), Bar(3))}) RecordedPlaylist->AddEvent(&e);
  CommitLiveRecording();
  EXPECT_EQ(RecordedPlaylist->Count, 0);
  EXPECT_EQ(IndexOf(5, 1, Bar(1)), -1);
  ASSERT_GE(IndexOf(2, 1, Bar(6)), 0);
  EXPECT_EQ(SongPlaylist->Item(IndexOf(2, 1, Bar(6)))->Length, Bar(1));
  EXPECT_EQ(IndexOf(3, 1, Bar(8)), -1);
  EXPECT_GE(IndexOf(4, 1, Bar(12)), 0);
  ASSERT_GE(IndexOf(6, 1, Bar(7)), 0);
  EXPECT_EQ(SongPlaylist->Item(IndexOf(6, 1, Bar(7)))->Length, Bar(3));
}

// A recorded launch plays exactly its own length of its source, wherever its source range began.
TEST_F(PerformanceLaunch, ACommitFitsEachRecordedClipsSourceRangeToItsLength) {
  PatternTable[5].Length = Bar(1);
  PatternTable[6].Length = Bar(2);
  TPLEvent whole = Clip(5, 2, Bar(1), Bar(3));
  TPLEvent ranged = Clip(6, 3, Bar(1), Bar(1) / 2);
  ranged.StartOffset = TicksPerBeat;
  ranged.EndOffset = Bar(2);
  for (TPLEvent e : {whole, ranged}) RecordedPlaylist->AddEvent(&e);
  CommitLiveRecording();
  const TPLEvent* a = SongPlaylist->Item(IndexOf(5, 2, Bar(1)));
  const TPLEvent* b = SongPlaylist->Item(IndexOf(6, 3, Bar(1)));
  EXPECT_EQ(a->StartOffset, 0);
  EXPECT_EQ(a->EndOffset, Bar(3));
  EXPECT_EQ(b->StartOffset, TicksPerBeat);
  EXPECT_EQ(b->EndOffset, TicksPerBeat + Bar(1) / 2);
  PatternTable[5].Length = PatternTable[6].Length = 0;
}

// Launch times worked out against one position mean nothing after the transport starts, stops or jumps.
TEST_F(PerformanceLaunch, TransportChangesForgetTheScheduledLaunches) {
  const std::vector<std::function<void()>> changes = {
      [] { SetTransportState(1, 1); }, [] { SetTransportState(0, 1); }, [] { SetSongPosition(0, Bar(3)); }};
  for (size_t i = 0; i < changes.size(); ++i) {
    PlaylistTrackTable[4].ScheduledPos = Bar(9);
    changes[i]();
    EXPECT_EQ(PlaylistTrackTable[4].ScheduledPos, kNoPosition) << "change " << i;
  }
  SetTransportState(0, 1);
}

// Playback that waits for input starts with the first launch of a clip; a launch without
// scheduling does not start it.
TEST_F(PerformanceLaunch, ALaunchStartsPlaybackThatWaitsForInput) {
  StartMarkerAt(Bar(4));
  Add(2, 1, 0);
  RebuildLiveBlocks();
  struct Case {
    int32_t flags;
    bool starts;
  };
  const Case cases[] = {{1, false}, {3, true}};
  SetGUIThread();
  OwnTransport = SelfControlled = true;
  for (const Case& c : cases) {
    StartOnInput = true;
    SetTransportState(1, 0);
    ASSERT_TRUE(WaitingForInput) << "the play button waits for input";
    ASSERT_EQ(PlayState, 0);
    TriggerLiveClip(1, 0, c.flags, -1);
    EXPECT_EQ(PlayState != 0, c.starts) << c.flags;
    EXPECT_EQ(WaitingForInput, !c.starts) << c.flags;
    StartOnInput = false;
    SetTransportState(0, 0);
    SetTransportState(0, 0);
  }
  OwnTransport = false;
}

}  // namespace
}  // namespace kw::test
