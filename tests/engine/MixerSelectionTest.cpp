// The mixer's current track as the model keeps it: the wrap of relative steps however far a
// controller steps, what making a track current does to the selection and the engine's copy,
// the walk over loaded slots, and routing the selected channels to the selected tracks.
#include "engine/MixerSelection.h"

#include <gtest/gtest.h>

#include <vector>

#include "MixerFixture.h"
#include "engine/PublicChannel.h"
#include "engine/TransportHooks.h"

namespace kw {
namespace {

using MixerSelection = test::MixerFixture;

TEST(MixerTrackWrap, StepsWrapEuclideanlyThroughAllTracks) {
  struct {
    int32_t From, Step, To;
  } const cases[] = {{0, -1, 104}, {2, -4, 103}, {104, 1, 0}, {0, -300, 15}, {50, 1050, 50}, {3, -105, 3}};
  for (const auto& c : cases) EXPECT_EQ(WrapMixerTrack(c.From, c.Step), c.To) << c.From << " + " << c.Step;
}

TEST_F(MixerSelection, KeepOnlyKeepsASelectionTheTrackBelongsTo) {
  MakeMixerTrackCurrent(3, 0);
  SetMixerTrackSelected(7, true);
  EXPECT_EQ(MakeMixerTrackCurrent(7, kSelectKeep), 3);
  EXPECT_TRUE(FXTracks[3].Selected && FXTracks[7].Selected) << "flags 4 on a selected track keep the selection";
  MakeMixerTrackCurrent(7, 0);
  EXPECT_FALSE(FXTracks[3].Selected) << "flags 0 reduce it to the track";
  EXPECT_TRUE(FXTracks[7].Selected);
  MakeMixerTrackCurrent(9, kSelectKeep);
  EXPECT_FALSE(FXTracks[7].Selected) << "a track outside the selection starts a new one";
  EXPECT_EQ(SelectedTrack, 9);
  EXPECT_EQ(EngineSelectedTrack, 9);
  MakeMixerTrackCurrent(kCurrentTrack, 0);
  EXPECT_EQ(SelectedTrack, kCurrentTrack);
  EXPECT_EQ(EngineSelectedTrack, 0) << "the engine's copy is 0 while track 104 is current";
  EXPECT_EQ(MakeMixerTrackCurrent(105, 0), -1);
  EXPECT_EQ(MakeMixerTrackCurrent(-1, 0), -1);
  EXPECT_EQ(SelectedTrack, kCurrentTrack);
}

TEST_F(MixerSelection, TheDefaultHookSelectsAsTheWindowDoes) {
  // No window hooks installed: a control surface's selection goes through the same routine.
  TTransportHooks* installed = SetTransportHooks(nullptr);
  struct {
    int32_t Current, AlsoSelected, Track, Engine;
  } const cases[] = {
      {3, 7, 9, 9},                // an earlier selection is cleared
      {3, 7, 7, 7},                // a plain selection of a selected track reduces the selection to it
      {5, 6, kCurrentTrack, 0},    // the engine's copy is 0 for track 104
  };
  for (const auto& c : cases) {
    Restore();
    MakeMixerTrackCurrent(c.Current, 0);
    SetMixerTrackSelected(c.AlsoSelected, true);
    TransportHooks().SelectMixerTrack(c.Track, false);
    EXPECT_EQ(SelectedTrack, c.Track);
    EXPECT_EQ(EngineSelectedTrack, c.Engine);
    for (int32_t t = 0; t < kMixerTrackCount; ++t)
      EXPECT_EQ(bool(FXTracks[t].Selected), t == c.Track) << "track " << t << " after selecting " << c.Track;
  }
  TransportHooks().SelectMixerTrack(kMixerTrackCount, true);
  EXPECT_EQ(SelectedTrack, kCurrentTrack) << "an index past the tracks changes nothing";
  EXPECT_TRUE(FXTracks[kCurrentTrack].Selected);
  SetTransportHooks(installed);
}

TEST_F(MixerSelection, TheNextLoadedSlotIsFoundInOrderAndNeverBeyondTheNineOthers) {
  struct {
    std::vector<int32_t> Loaded;
    int32_t Start, Direction, Found;
  } const cases[] = {
      {{}, -1, 1, -1},           // nothing loaded: nothing changes
      {{3, 5}, -1, 1, 3},        // Page Down from no window tries 0..8
      {{3, 5}, -1, -1, 5},       // Page Up from no window tries 8..0
      {{9}, -1, 1, -1},          // slot 9 is reached only from a start slot
      {{9}, -1, -1, -1},
      {{9}, 2, -1, 9},           // 1, 0, then 9
      {{0, 4}, 4, 1, 0},         // wraps past 9
      {{4}, 4, 1, -1},           // the start slot itself is not another slot
  };
  for (const auto& c : cases) {
    Restore();
    for (int32_t s : c.Loaded) LoadFake(6, s);
    EXPECT_EQ(NextLoadedEffectSlot(6, c.Start, c.Direction), c.Found)
        << "start " << c.Start << " direction " << c.Direction;
  }
}

TEST_F(MixerSelection, SelectedChannelsGoToTheSelectedTracksOrFromTheCurrentOneOn) {
  struct {
    std::vector<int32_t> Tracks;  // the first is made current, the others join the selection
    bool StartingFrom;
    std::vector<int32_t> Routed;
  } const cases[] = {
      {{5, 9}, false, {5, 9, 9}},
      {{102}, true, {102, 103, 103}},
      {{7}, false, {7, 7, 7}},
  };
  for (const auto& c : cases) {
    Restore();
    std::vector<TPublicChannel*> channels;
    for (int i = 0; i < 4; ++i) channels.push_back(AddChannel(-1, 0));
    for (TPublicChannel* ch : channels) ch->SetSelected(true);
    channels[2]->SetSelected(false);  // a channel left out keeps its track
    const int32_t untouched = channels[2]->MixerTrack;
    MakeMixerTrackCurrent(c.Tracks[0], 0);
    for (size_t i = 1; i < c.Tracks.size(); ++i) SetMixerTrackSelected(c.Tracks[i], true);
    EXPECT_EQ(RouteSelectedChannelsToTracks(c.StartingFrom), 3);
    EXPECT_EQ(channels[0]->MixerTrack, c.Routed[0]);
    EXPECT_EQ(channels[1]->MixerTrack, c.Routed[1]);
    EXPECT_EQ(channels[3]->MixerTrack, c.Routed[2]);
    EXPECT_EQ(channels[2]->MixerTrack, untouched);
  }
  Restore();
  AddChannel(-1, 0)->SetSelected(true);
  MakeMixerTrackCurrent(kCurrentTrack, 0);
  EXPECT_EQ(RouteSelectedChannelsToTracks(false), 0) << "nothing is routed while track 104 is current";
}

TEST(MixerVolumePosition, UnityStandsAt818Of1023) {
  EXPECT_EQ(MixerVolumeToPosition(12800), 818);
  EXPECT_EQ(MixerVolumeToPosition(16000), 1023);
  EXPECT_EQ(MixerVolumeToPosition(0), 0);
}

}  // namespace
}  // namespace kw
