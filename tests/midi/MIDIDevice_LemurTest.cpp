// The Lemur on loopback ports: navigation with its coarse switch, cells that launch, and
// lights sent only for the cells that changed.
#include <gtest/gtest.h>

#include "engine/ControllerBroadcasts.h"
#include "midi/LiveFixture.h"
#include "midi/MIDIDevice_Lemur.h"
#include "midi/SurfaceFixture.h"
#include "song/PLTrackInfo.h"

namespace kw {
namespace {

using test::TBytes;
using TLemurSent = std::vector<TBytes>;

class LemurSurface : public test::SurfaceFixture {
 protected:
  void SetUp() override {
    ResetAllPlaylistTracks();
    SetModelHooks(&Model);
    OpenSurface(kLemurType, "Lemur");
    Lemur = dynamic_cast<TMIDIInDevice_Lemur*>(MIDIInDevices.at(0).get());
    ASSERT_NE(Lemur, nullptr);
    Linked = Take();
  }
  void TearDown() override {
    test::SurfaceFixture::TearDown();
    SetModelHooks(nullptr);
    ResetAllPlaylistTracks();
  }
  void Control(uint8_t number, uint8_t value) { Play({0xBE, number, value}); }
  test::TLiveHooks Model;
  TMIDIInDevice_Lemur* Lemur = nullptr;
  TLemurSent Linked;
};

// The four navigation controllers at 127 together flip the coarse navigation and go to 0, 0;
// coarse steps are 12 tracks and 8 blocks.
TEST_F(LemurSurface, AllFourNavigationControllersSwitchCoarseNavigation) {
  for (int i = 0; i < 3; ++i) {
    Control(105, 127);
    Control(105, 0);
  }
  Control(107, 127);
  Control(107, 0);
  ASSERT_EQ(Lemur->TrackOffset, 3);
  ASSERT_EQ(Lemur->View, 1);
  for (uint8_t number = 104; number <= 107; ++number) Control(number, 127);
  EXPECT_TRUE(Lemur->Coarse);
  EXPECT_EQ(Lemur->TrackOffset, 0);
  EXPECT_EQ(Lemur->View, 0);
  for (uint8_t number = 104; number <= 107; ++number) Control(number, 0);
  Control(105, 127);
  Control(107, 127);
  EXPECT_EQ(Lemur->TrackOffset, 12);
  EXPECT_EQ(Lemur->View, 8);
}

// Linking lights every cell once; afterwards only changed cells go out, at most at 7.
TEST_F(LemurSurface, OnlyChangedCellsLight) {
  EXPECT_EQ(Linked.size(), size_t(TMIDIInDevice_Lemur::kCells));
  Take();
  BroadcastTracksChanged(1, kLastPlaylistTrack);
  EXPECT_EQ(Take(), TLemurSent{});
  auto& track = PlaylistTrackTable[2];
  track.Blocks.resize(2);
  for (auto& block : track.Blocks) block.Items.assign(1, TPLEvent{});
  track.PlayingLivePos = 1 << 16;
  BroadcastTracksChanged(1, kLastPlaylistTrack);
  // Row 1: a clip (5), the playing one (6), and the stop cell of a playing track (5).
  const TLemurSent sent = Take();
  EXPECT_EQ(sent, (TLemurSent{{0x9F, 9, 5}, {0x9F, 10, 6}, {0x9F, 17, 5}}));
  for (const TBytes& m : sent) EXPECT_LE(m[2], 7);
  // A press launches; its release lets go of the same clip after the window moved.
  Play({0x9F, 10, 100});
  Control(107, 127);
  Control(107, 0);
  Play({0x8F, 10, 0});
  EXPECT_EQ(Model.Clips, (std::vector<std::vector<int32_t>>{{2, 1, 3}, {2, 1, 0x23}}));
}

}  // namespace
}  // namespace kw
