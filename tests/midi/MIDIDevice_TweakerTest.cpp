// The Tweaker on loopback ports: pads lit by note-ons through its velocity table, the mode
// LEDs, and a jog wheel that runs the program's command outside performance mode.
#include <gtest/gtest.h>

#include "midi/GridFixture.h"
#include "midi/MIDIDevice_Tweaker.h"
#include "song/ModelSwitches.h"
#include "song/SongClock.h"

namespace kw {
namespace {

using test::AddClips;
using test::TBytes;
using test::TSent;

class TweakerSurface : public test::GridSurface {
 protected:
  void SetUp() override {
    PerformanceMode = false;
    OpenGrid(kTweakerType, "Tweaker");
  }
  void TearDown() override {
    PerformanceMode = false;
    test::GridSurface::TearDown();
  }
};

TEST_F(TweakerSurface, LinkingLightsTheModeButtonsAndBlanksThePads) {
  TSent expected = {{0x90, 40, 0}, {0x90, 34, 0}, {0x90, 33, 0}, {0x90, 38, 0x1F}, {0x90, 37, 0},
                    {0x90, 35, 0}, {0x90, 36, 0}, {0x90, 38, 0x3F}};
  for (uint8_t i = 0; i < 32; ++i) expected.push_back({0x90, i, 0});
  EXPECT_EQ(Take(), expected);
}

// A clip's byte (0x24) shows colour 4 in both phases: 90 00 1F once, nothing on the beat.
TEST_F(TweakerSurface, APadWithAClipIsLitInBothPhases) {
  EXPECT_EQ(During([&] {
              AddClips(1, 1);
              Redraw();
            }),
            (TSent{{0x90, 0x00, 0x1F}}));
  EXPECT_EQ(During([] { BroadcastTick(1); }), TSent{});
  EXPECT_EQ(During([] { BroadcastTick(0); }), TSent{});
  Play({0x90, 0, 127});
  Play({0x90, 0, 0});
  EXPECT_EQ(Hooks.Launches, (std::vector<std::vector<int32_t>>{{1, 0, 3}, {1, 0, 0x23}}));
}

// Outside performance mode the jog runs command 0 with +1 or -1; in it, it moves the grid.
TEST_F(TweakerSurface, TheJogRunsTheCommandOutsidePerformanceMode) {
  Play({0xB0, 56, 1});
  Play({0xB0, 56, 127});
  EXPECT_EQ(Grid->TrackOffset, 0);
  EXPECT_EQ(Grid->View, 0);
  EXPECT_EQ(SurfaceFixture::Hooks.Commands, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {0, -1}}));
  PerformanceMode = true;
  SongMode = 1;
  Play({0xB0, 56, 1});
  EXPECT_EQ(Grid->TrackOffset, 1);
  SongMode = 0;
}

}  // namespace
}  // namespace kw
