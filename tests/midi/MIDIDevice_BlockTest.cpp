// The Block on loopback ports: one 17-byte message of bit groups per change, sent at once,
// queued clips blinking with the beat, and the bar pulse on two controllers.
#include <gtest/gtest.h>

#include <cmath>

#include "midi/GridFixture.h"
#include "midi/MIDIDevice_Block.h"

namespace kw {
namespace {

using test::AddClips;
using test::TBytes;
using test::TSent;

TBytes BlockLeds(std::initializer_list<uint8_t> groups) {
  TBytes b = {0xF0, 0x00, 0x01, 0x61, 0x03, 0x04};
  b.insert(b.end(), groups);
  b.push_back(0xF7);
  return b;
}

class BlockSurface : public test::GridSurface {
 protected:
  void SetUp() override { OpenGrid(kBlockType, "Block"); }
};

TEST_F(BlockSurface, EveryChangeSendsTheBitGroupsAtOnce) {
  EXPECT_EQ(Take(), (TSent{{0xB0, 0x1F, 0}, {0xB0, 0x3F, 0}, BlockLeds({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}));
  // Track 1's clips in slots 0 and 5 are pads 0 and 40: entries 0 and 8 of group 0, bits 0
  // and 9.
  EXPECT_EQ(During([&] {
              AddClips(1, 6);
              for (int32_t b = 1; b < 5; ++b) PlaylistTrackTable[1].Blocks[static_cast<size_t>(b)].Items.clear();
              Redraw();
            }),
            (TSent{BlockLeds({0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0})}));
  EXPECT_EQ(During([&] { Redraw(); }), TSent{});
  // A queued clip on track 2 (pad 1) blinks with the beat.
  AddClips(2, 1);
  PlaylistTrackTable[2].NextLivePos = 0;
  Redraw();
  EXPECT_EQ(During([] { BroadcastTick(1); }), (TSent{BlockLeds({0x03, 0x02, 0, 0, 0, 0, 0, 0, 0, 0})}));
  EXPECT_EQ(During([] { BroadcastTick(0); }), (TSent{BlockLeds({0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0})}));
}

TEST_F(BlockSurface, TheBarPulseFallsFrom127To1) {
  EXPECT_DOUBLE_EQ(TMIDIInDevice_Block::BarPulse(0), 127);
  EXPECT_NEAR(TMIDIInDevice_Block::BarPulse(1), 1, 1e-12);
  EXPECT_NEAR(TMIDIInDevice_Block::BarPulse(0.5), (std::sqrt(17.0) - 1) * 7.875 + 1, 1e-12);
  const TSent pass = During([&] { Pass(); });
  EXPECT_NE(std::find(pass.begin(), pass.end(), TBytes{0xB0, 0x1F, 127}), pass.end());
  // Mode 1 held, then both: the launch flags.
  Play({0x90, 70, 127});
  Play({0x90, 0, 127});
  Play({0x90, 67, 127});
  Play({0x90, 8, 127});
  EXPECT_EQ(Hooks.Launches, (std::vector<std::vector<int32_t>>{{1, 0, 0x83}, {1, 1, 0x283}}));
}

}  // namespace
}  // namespace kw
