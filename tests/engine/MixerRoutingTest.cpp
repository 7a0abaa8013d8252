/*
 * Checks the mixer's routing graph: which routes may be made, the processing order that follows
 * from them, dock neighbours, tracks in use and latency along the paths. The tests set send flags
 * through the fixture's Route, which does not ask CanRouteTo, so they can also build graphs that
 * the rules forbid. Reachability answers follow the flags at once, while ProcessingOrder is read
 * only after RebuildInputRoutingMap. The last test sends the flags through a saved project and
 * relies on the load to refresh the routes.
 */
#include "engine/MixerRouting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "MixerFixture.h"
#include "core/DebugLog.h"
#include "core/Stream.h"
#include "song/ProjectFile.h"
#include "song/SongReset.h"

namespace kw {
namespace {

using MixerRouting = test::MixerFixture;

// A track that is not found gives the length of the order, 104. The check that track 104 is left
// out of the order rests on this.
int32_t PositionInOrder(int32_t track) {
  return static_cast<int32_t>(std::find(ProcessingOrder.begin(), ProcessingOrder.end(), track) -
                              ProcessingOrder.begin());
}

TEST_F(MixerRouting, RoutesMayNotLoopStartAtTrack104OrLeaveTheMaster) {
  EXPECT_TRUE(TrackRoutesTo(5, 0));
  EXPECT_FALSE(TrackRoutesTo(0, 5));
  EXPECT_FALSE(CanRouteTo(5, 5));
  EXPECT_FALSE(CanRouteTo(104, 0));
  EXPECT_FALSE(CanRouteTo(0, 5));
  EXPECT_TRUE(CanRouteTo(3, 7));
  EXPECT_TRUE(CanRouteTo(7, 104));
  Route(104, 7);  // as only a damaged file could have it
  EXPECT_FALSE(CanRouteTo(7, 104));
  Route(104, 7, false);

  Route(2, 1);
  EXPECT_FALSE(CanRouteTo(1, 2));
  EXPECT_TRUE(TrackRoutesTo(2, 0));  // through 1
  // The order is not touched by Route, so it must be rebuilt before positions are compared.
  RebuildInputRoutingMap();
  EXPECT_LT(PositionInOrder(2), PositionInOrder(1));
  EXPECT_EQ(ProcessingOrder[103], 0);
  EXPECT_EQ(PositionInOrder(104), 104);  // not in the order
}

TEST_F(MixerRouting, OnRandomGraphsEveryTrackComesBeforeAllItReaches) {
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    // Clearing the flags also removes the default routes to the master, so the graph holds just
    // what the loop adds.
    ClearRouteFlags();
    std::uniform_int_distribution<int32_t> track(0, 104);
    for (int i = 0; i < 600; ++i) {
      const int32_t s = track(random), t = track(random);
      // Asking before each route keeps the graph free of loops however the random pairs fall.
      // Otherwise no order could satisfy the checks below.
      if (CanRouteTo(s, t)) Route(s, t);
    }
    RebuildInputRoutingMap();
    std::vector<int32_t> sorted(ProcessingOrder.begin(), ProcessingOrder.end());
    std::sort(sorted.begin(), sorted.end());
    // Sorted, the order must read 0 to 103, which shows that no track is missing or listed twice.
    for (int32_t i = 0; i < 104; ++i) ASSERT_EQ(sorted[i], i);
    EXPECT_EQ(ProcessingOrder[103], 0);
    for (int32_t a = 0; a <= 103; ++a) {
      EXPECT_FALSE(TrackRoutesTo(a, a));
      const TTrackSet reached = TracksReachedFrom(a);
      for (int32_t b = 0; b <= 103; ++b)
        if (reached[b]) {
          EXPECT_LT(PositionInOrder(a), PositionInOrder(b)) << a << " reaches " << b;
        }
    }
  }
}

TEST_F(MixerRouting, DockNeighboursAndTracksInUse) {
  EXPECT_EQ(NextTrackOnDock(103, 1), 104);
  EXPECT_EQ(NextTrackOnDock(1, -1), 0);
  // Neighbours are sought on the same dock, not by index. With 5 moved to dock 2, the track right
  // of 4 is 6, and 5 and 100 become neighbours because 6 to 99 are on another dock.
  FXTracks[5].Dock = 2;
  EXPECT_EQ(NextTrackOnDock(4, 1), 6);
  EXPECT_EQ(NextTrackOnDock(100, -1), 5);
  EXPECT_EQ(NextTrackOnDock(5, 1), 100);

  EXPECT_TRUE(IsTrackInUse(0));    // the master always has effects
  EXPECT_FALSE(IsTrackInUse(20));  // routing to the master uses the master, not 20
  // A colour alone does not count as use, unlike the icon and the name further down.
  FXTracks[20].Color = 0x123456;
  EXPECT_FALSE(IsTrackInUse(20));
  TPublicChannel* c = ChanList().Add(std::make_unique<TPublicChannel>());
  c->MixerTrack = 20;
  EXPECT_TRUE(IsTrackInUse(20));
  // The channel leaves track 20 first, so the route from 21 is the only thing that can make it
  // count as used.
  c->MixerTrack = 0;
  Route(21, 20);
  EXPECT_TRUE(IsTrackInUse(20));
  Route(21, 20, false);
  FXTracks[22].Icon = 4;
  FXTracks[23].Name = "Drums";
  EXPECT_TRUE(IsTrackInUse(22));
  EXPECT_TRUE(IsTrackInUse(23));
  TPublicChannel preview;
  preview.MixerTrack = 24;
  ChanList().PreviewChannel = &preview;
  EXPECT_TRUE(IsTrackInUse(24));
  // The preview channel is a local object, so the list must let go of it before the test ends.
  ChanList().PreviewChannel = nullptr;
  LoadFake(25, 0);
  EXPECT_TRUE(IsTrackInUse(25));
  EXPECT_TRUE(TrackHasLoadedPlugin(25));
  // The plugin is still loaded here. The answer turns false because the track may not be threaded.
  FXTracks[25].AllowThreaded = 0;
  EXPECT_FALSE(TrackHasLoadedPlugin(25));
}

// 441 samples are 10 ms and 882 are 20 ms. The path through track 5 into the master is 10 + 2 + 20
// = 32 ms. With false, the input side gives the track's own slots without its delay, and the
// output side of track 5 gives the 20 ms that follow it.
TEST_F(MixerRouting, LatencyAddsUpAlongTheRoutes) {
  LoadFake(5, 0, 441);
  FXTracks[5].DelayMs = 2;
  LoadFake(0, 0, 882);
  RebuildInputRoutingMap();
  EXPECT_DOUBLE_EQ(TrackInputLatency(0, true), 32);
  EXPECT_DOUBLE_EQ(TrackOutputLatency(5, true), 32);
  EXPECT_DOUBLE_EQ(TrackInputLatency(5, false), 10);
  EXPECT_DOUBLE_EQ(TrackOutputLatency(5, false), 20);
  EXPECT_DOUBLE_EQ(TrackInputLatency(0, false), 20);
  // The slowest plugin channel routed to the track counts, beside its slots.
  for (int32_t latency : {300, 882}) {
    TPublicChannel* c = ChanList().Add(std::make_unique<TPublicChannel>());
    c->MixerTrack = 5;
    c->Plugin = std::make_unique<test::TFakeEffect>();
    c->PluginKind = pkNative;
    c->Latency = latency;
  }
  // Only the slower channel counts, 882 samples or 20 ms, on top of the slot's 10 ms. The other
  // channel's 300 samples are not added.
  EXPECT_DOUBLE_EQ(TrackInputLatency(5, false), 30);
  EXPECT_DOUBLE_EQ(TrackInputLatency(0, true), 52);
}

// Every track feeds all higher ones, so the number of different paths from 1 to 103 is 2 to the
// power of 101. A walk that followed each path would not end in useful time.
TEST_F(MixerRouting, CyclesAndDenseGraphsAnswerWithoutDeepRecursion) {
  ClearRouteFlags();
  for (int32_t s = 1; s <= 103; ++s) {
    FXTracks[s].DelayMs = 1;
    Route(s, 0);
    for (int32_t t = s + 1; t <= 103; ++t) Route(s, t);
  }
  EXPECT_TRUE(TrackRoutesTo(1, 103));
  EXPECT_FALSE(TrackRoutesTo(103, 1));
  EXPECT_FALSE(CanRouteTo(103, 1));
  RebuildInputRoutingMap();
  // Since each track feeds all higher ones, ascending order is the only valid one.
  for (int32_t i = 0; i < 103; ++i) EXPECT_EQ(ProcessingOrder[i], i + 1);
  EXPECT_DOUBLE_EQ(TrackInputLatency(0, true), 103);  // the longest chain 1, 2, ..., 103
  EXPECT_DOUBLE_EQ(TrackOutputLatency(1, true), 103);

  // A cycle, as a damaged file could hold it.
  ClearRouteFlags();
  Route(1, 2);
  Route(2, 3);
  Route(3, 1);
  Route(3, 0);
  EXPECT_TRUE(TrackRoutesTo(1, 1));
  EXPECT_TRUE(TrackRoutesTo(2, 0));
  EXPECT_FALSE(TrackRoutesTo(1, 5));
  EXPECT_FALSE(CanRouteTo(3, 2));
  RebuildInputRoutingMap();
  EXPECT_EQ(ProcessingOrder[103], 0);
  // Each track still has its delay of 1 ms from above, so 1, 2 and 3 make 3 ms. A loop has no
  // longest chain, so only a lower bound is checked; the main point is that the call returns.
  EXPECT_GE(TrackInputLatency(0, true), 3);
  EXPECT_GE(TrackOutputLatency(1, true), 3);
}

TEST_F(MixerRouting, AProjectsRouteFlagsThatWouldCloseACycleAreRefusedAsTheyAreRead) {
  Route(1, 2);
  Route(2, 1);  // written as a damaged file would have it
  Route(2, 3);
  TMemoryStream file;
  ASSERT_EQ(KwPSaveToStream(file, kwpProject, nullptr), kKwPDone);
  ClearProject();
  // The log is emptied after the save, so a line found later can come only from the load.
  ClearDebugLog();
  file.Seek(0, soBeginning);
  ASSERT_EQ(KwPLoadFromStream(file, kwpProject, nullptr), kKwPDone);
  EXPECT_TRUE(FXTracks[1].Sends[2].On);
  EXPECT_FALSE(FXTracks[2].Sends[1].On);
  EXPECT_TRUE(FXTracks[2].Sends[3].On);
  EXPECT_FALSE(TrackRoutesTo(1, 1));
  bool logged = false;
  for (const std::string& line : DebugLogLines()) logged = logged || line == "Mixer route refused: track 2 to track 1";
  EXPECT_TRUE(logged);
  // The routes the engine mixes by follow what was read.
  ASSERT_EQ(FXTracks[2].Routes.size(), 2u);
  EXPECT_EQ(FXTracks[2].Routes[0].Target, 0);
  EXPECT_EQ(FXTracks[2].Routes[1].Target, 3);
}

}  // namespace
}  // namespace kw
