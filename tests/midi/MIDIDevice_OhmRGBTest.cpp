// The OhmRGB on loopback ports: its picture as one system exclusive message when it changed,
// the blink of two-colour bytes, the beat and bar controllers, and what its pads and mode
// buttons launch and stop.
#include <gtest/gtest.h>

#include "midi/GridFixture.h"
#include "midi/MIDIDevice_OhmRGB.h"

namespace kw {
namespace {

using test::AddClips;
using test::TBytes;
using test::TSent;

class OhmRGBSurface : public test::GridSurface {
 protected:
  void SetUp() override {
    OpenGrid(kOhmRGBType, "OhmRGB");
    Ohm = dynamic_cast<TMIDIInDevice_OhmRGB*>(Grid);
    ASSERT_NE(Ohm, nullptr);
  }
  // The picture messages among what was sent.
  static TSent Pictures(const TSent& sent) {
    TSent pictures;
    for (const TBytes& m : sent)
      if (m.size() > 5 && m[0] == 0xF0 && m[4] == 0x07) pictures.push_back(m);
    return pictures;
  }
  TMIDIInDevice_OhmRGB* Ohm = nullptr;
};

TEST_F(OhmRGBSurface, OnePictureMessagePerChangeAndNoneWithout) {
  const TSent linked = Pictures(Take());
  ASSERT_EQ(linked.size(), 1u);
  const TBytes& first = linked[0];
  ASSERT_EQ(first.size(), 48u);
  EXPECT_EQ(TBytes(first.begin(), first.begin() + 6), (TBytes{0xF0, 0x00, 0x01, 0x61, 0x07, 0x04}));
  EXPECT_EQ(first.back(), 0xF7);
  EXPECT_EQ(first[9], 0x00);

  // A clip on track 1, block 0 (motion 0): pad 0 shows colour 4 at LED position 7.
  const TSent clip = During([&] {
    AddClips(1, 1);
    Redraw();
  });
  ASSERT_EQ(clip.size(), 1u);
  ASSERT_EQ(clip[0].size(), 48u);
  EXPECT_EQ(clip[0][9], 0x20);
  TBytes rest = clip[0], before = first;
  rest[9] = before[9] = 0;
  EXPECT_EQ(rest, before);
  EXPECT_EQ(Pictures(During([&] { Redraw(); })), TSent{});
}

// The play button's LED (picture byte 0x13 while playing) shows colour 3 in the on phase and
// 2 in the off phase; CC 118 follows the beat (other values with mode 8), CC 119 stays full
// while stopped.
TEST_F(OhmRGBSurface, TwoColourBytesBlinkWithTheBeat) {
  Hooks.PlayDown = true;
  ControllerRefreshFlags |= crfTransport;
  FlushControllerRefresh();
  // Position 67 is the upper half of data byte 33.
  auto playLed = [&](const TSent& sent) {
    const TSent p = Pictures(sent);
    return p.empty() ? -1 : (p.back()[6 + 33] >> 3) & 7;
  };
  struct Case {
    int32_t phase;
    int32_t colour;
    uint8_t cc118;
  };
  for (const Case& c : {Case{1, 3, 0x78}, Case{0, 2, 0x50}, Case{2, 3, 0x64}}) {
    const TSent sent = During([&] { BroadcastTick(c.phase); });
    EXPECT_EQ(playLed(sent), c.colour) << c.phase;
    EXPECT_NE(std::find(sent.begin(), sent.end(), TBytes{0xB0, 0x76, c.cc118}), sent.end()) << c.phase;
  }
  Play({0x90, 87, 127});  // mode 8
  Play({0x90, 87, 0});
  for (const Case& c : {Case{0, 2, 0x01}, Case{1, 0, 0x7F}, Case{2, 0, 0x1E}}) {
    const TSent sent = During([&] { BroadcastTick(c.phase); });
    EXPECT_NE(std::find(sent.begin(), sent.end(), TBytes{0xB0, 0x76, c.cc118}), sent.end()) << c.phase;
  }
  const TSent pass = During([&] { Pass(); });
  EXPECT_NE(std::find(pass.begin(), pass.end(), TBytes{0xB0, 0x77, 0x7F}), pass.end());
}

// Mode 6 pressed and released alone stops every track; with a pad pressed meanwhile only
// that pad's track. The held modes give the launch flags.
TEST_F(OhmRGBSurface, ModeSixStopsAndTheModesGiveTheLaunchFlags) {
  Play({0x90, 72, 127});
  Play({0x90, 72, 0});
  Play({0x90, 72, 127});
  Play({0x90, 9, 127});  // row 1, column 1: track 2
  Play({0x90, 9, 0});
  Play({0x80, 72, 64});
  EXPECT_EQ(Hooks.Launches, (std::vector<std::vector<int32_t>>{{-1, -1, 3}, {2, -1, 3}, {2, -1, 0x23}}));

  struct Case {
    std::vector<uint8_t> modes;
    int32_t flags;
  };
  const Case cases[] = {
      {{}, 3}, {{69}, 0x83}, {{70}, 0x183}, {{70, 71}, 0x383}, {{79}, 7}, {{77}, 11}, {{78, 77}, 19},
  };
  for (const Case& c : cases) {
    Hooks.Launches.clear();
    Ohm->TapKey = -1;
    for (uint8_t m : c.modes) Play({0x90, m, 127});
    Play({0x90, 0, 127});  // track 1, slot 0
    Play({0x90, 0, 0});
    for (uint8_t m : c.modes) Play({0x90, m, 0});
    // Modes that a press toggles stay on until pressed again.
    for (uint8_t m : c.modes)
      if (m == 71 || m == 78) {
        Play({0x90, m, 127});
        Play({0x90, m, 0});
      }
    EXPECT_EQ(Hooks.Launches, (std::vector<std::vector<int32_t>>{{1, 0, c.flags}, {1, 0, c.flags | 0x20}}))
        << c.flags;
  }
}

}  // namespace
}  // namespace kw
