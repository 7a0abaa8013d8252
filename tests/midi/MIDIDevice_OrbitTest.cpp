// The Orbit on loopback ports: banks choose the window, pads launch its clips, and clips
// light in their own colours.
#include <gtest/gtest.h>

#include "engine/ControllerBroadcasts.h"
#include "midi/LiveFixture.h"
#include "midi/MIDIDevice_Orbit.h"
#include "midi/SurfaceFixture.h"
#include "song/PLTrackInfo.h"

namespace kw {
namespace {

using test::TBytes;

class TOrbitHooks : public test::TLiveHooks {
 public:
  int32_t PlaylistItemValue(const TPLEvent*) override { return Colour; }
  int32_t Colour = 0x0000FF;  // red in the low byte
};

class OrbitSurface : public test::SurfaceFixture {
 protected:
  void SetUp() override {
    ResetAllPlaylistTracks();
    SetModelHooks(&Model);
    OpenSurface(kOrbitType, "Orbit");
    Orbit = dynamic_cast<TMIDIInDevice_Orbit*>(MIDIInDevices.at(0).get());
    ASSERT_NE(Orbit, nullptr);
    Orbit->StopRefreshThread();
    Take();
  }
  void TearDown() override {
    test::SurfaceFixture::TearDown();
    SetModelHooks(nullptr);
    ResetAllPlaylistTracks();
  }
  TOrbitHooks Model;
  TMIDIInDevice_Orbit* Orbit = nullptr;
};

// Bank 1 shows tracks 1..4 and blocks 0..3, bank 2 blocks 4..7 of the same tracks, bank 3
// tracks 5..8; the top-left pad (note 48) launches the window's first track and block.
TEST_F(OrbitSurface, BanksChooseTheWindow) {
  struct TCase {
    uint8_t Bank;
    std::vector<int32_t> Launch;
  };
  for (const TCase& c : {TCase{1, {1, 0, 3}}, TCase{2, {1, 4, 3}}, TCase{3, {5, 0, 3}}, TCase{4, {5, 4, 3}}}) {
    Play({0xBF, 1, c.Bank});
    Model.Clips.clear();
    Play({0x90, 48, 100});
    Play({0x80, 48, 0});
    ASSERT_EQ(Model.Clips.size(), 2u) << int(c.Bank);
    EXPECT_EQ(Model.Clips[0], c.Launch) << int(c.Bank);
    EXPECT_EQ(Model.Clips[1][2], 35);
  }
  // The bottom-right pad (note 39): the fourth track, the fourth block.
  Play({0xBF, 1, 1});
  Model.Clips.clear();
  Play({0x90, 39, 100});
  EXPECT_EQ(Model.Clips, (std::vector<std::vector<int32_t>>{{4, 3, 3}}));
}

// A pure red clip (state 1) on pad 0 lights 90 30 25.
TEST_F(OrbitSurface, ClipsLightInTheirColours) {
  auto& track = PlaylistTrackTable[1];
  track.Blocks.resize(1);
  track.Blocks[0].Items.assign(1, TPLEvent{});
  Take();
  BroadcastTracksChanged(1, kLastPlaylistTrack);
  const auto sent = Take();
  EXPECT_NE(std::find(sent.begin(), sent.end(), TBytes{0x90, 0x30, 0x25}), sent.end());
}

}  // namespace
}  // namespace kw
