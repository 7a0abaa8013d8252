// The BASE on loopback ports: its set-up messages, its picture as one system exclusive
// message of 32 packed bytes, its beat controllers, and pads that launch with their
// velocity.
#include <gtest/gtest.h>

#include "midi/GridFixture.h"
#include "midi/MIDIDevice_Base.h"

namespace kw {
namespace {

using test::AddClips;
using test::TBytes;
using test::TSent;

class BaseSurface : public test::GridSurface {
 protected:
  void SetUp() override { OpenGrid(kBaseType, "BASE"); }
  static TSent Pictures(const TSent& sent) {
    TSent pictures;
    for (const TBytes& m : sent)
      if (m.size() > 5 && m[0] == 0xF0 && m[4] == 0x0C) pictures.push_back(m);
    return pictures;
  }
};

TEST_F(BaseSurface, LinkingSetsUpTheSurfaceAndPicturesGoOutWhenTheyChange) {
  const TSent linked = Take();
  ASSERT_GE(linked.size(), 3u);
  EXPECT_EQ(TSent(linked.begin(), linked.begin() + 3), (TSent{{0xBF, 0x7A, 0x40}, {0xB0, 0x22, 0x18}, {0xB0, 0x23, 0x18}}));
  const TSent pictures = Pictures(linked);
  ASSERT_EQ(pictures.size(), 1u);
  ASSERT_EQ(pictures[0].size(), 39u);
  EXPECT_EQ(TBytes(pictures[0].begin(), pictures[0].begin() + 6), (TBytes{0xF0, 0x00, 0x01, 0x61, 0x0C, 0x04}));
  EXPECT_EQ(pictures[0].back(), 0xF7);
  // Track 1 is the top row, pad note 60 (LED position 24 in byte 12); its clip 0x24.
  const TSent clip = Pictures(During([&] {
    AddClips(1, 1);
    Redraw();
  }));
  ASSERT_EQ(clip.size(), 1u);
  EXPECT_EQ(clip[0][6 + 12], 0x04);
  EXPECT_EQ(Pictures(During([&] { Redraw(); })), TSent{});
}

TEST_F(BaseSurface, PadsLaunchWithTheirVelocityAndTheBeatLights) {
  Play({0x90, 60, 127});
  Play({0x90, 60, 0});
  EXPECT_EQ(Hooks.Launches, (std::vector<std::vector<int32_t>>{{1, 0, 3}, {1, 0, 0x23}}));
  ASSERT_FALSE(Hooks.Velocities.empty());
  EXPECT_DOUBLE_EQ(Hooks.Velocities[0], 1.0);
  const TSent beat = During([] { BroadcastTick(1); });
  EXPECT_NE(std::find(beat.begin(), beat.end(), TBytes{0xB0, 0x22, 0x00}), beat.end());
  const TSent beat2 = During([] { BroadcastTick(2); });
  EXPECT_NE(std::find(beat2.begin(), beat2.end(), TBytes{0xB0, 0x23, 0x00}), beat2.end());
}

}  // namespace
}  // namespace kw
