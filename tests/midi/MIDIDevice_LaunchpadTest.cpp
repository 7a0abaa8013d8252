// Launchpads on loopback ports: what a refresh pass sends for the song's live clips and for
// the program's MIDI output, and what pads and top-row buttons launch. The refresh thread is
// stopped once the surface is linked, so every pass runs where the test asks for it.
#include <gtest/gtest.h>

#include <functional>

#include "engine/ControllerBroadcasts.h"
#include "engine/MIDIThread.h"
#include "midi/MIDIDevice_Launchpad.h"
#include "midi/GridFixture.h"
#include "song/EventIDs.h"
#include "midi/RemoteControlServices.h"
#include "song/ModelHooks.h"
#include "song/PLTrackInfo.h"

namespace kw {
namespace {

using test::AddClips;
using test::Join;
using test::Repeat;
using test::TBytes;
using test::TSent;

class LaunchpadSurface : public test::GridSurface {
 protected:
  void Open(int32_t type) {
    OpenGrid(type, "Launchpad");
    Pad = dynamic_cast<TMIDIInDevice_Launchpad*>(Grid);
    ASSERT_NE(Pad, nullptr);
  }
  TMIDIInDevice_Launchpad* Pad = nullptr;
};

// Linking blanks the surface, shows a buffer, and the first pass sends every LED in the
// rapid update and shows the other buffer.
TEST_F(LaunchpadSurface, LinkingBlanksTheSurfaceAndSendsEveryLed) {
  Open(kLaunchpadType);
  EXPECT_EQ(Take(), Join({{{0xB0, 0, 0}, {0xB0, 0, 0x34}, {0xB0, 0x1E, 0}}, Repeat({0x92, 0, 0}, 40), {{0xB0, 0, 0x31}}}));
}

TEST_F(LaunchpadSurface, TheLaunchpadSResetsWithItsOwnMessageToo) {
  Open(kLaunchpadSType);
  EXPECT_EQ(Take(), Join({{{0xB0, 0, 0}, {0xB0, 0, 3}, {0xB0, 0, 0x34}, {0xB0, 0x1E, 0}}, Repeat({0x92, 0, 0}, 40),
                          {{0xB0, 0, 0x31}}}));
}

// Changed LEDs only: up to four with the double-buffer flags and no flip, five to 39 one
// message each then a flip (alternating), 40 or more in the rapid update; the brightness
// byte first; nothing when nothing changed.
TEST_F(LaunchpadSurface, ARefreshPassSendsOnlyTheChangedLeds) {
  Open(kLaunchpadType);
  // Three clips on track 1 and its stop button lit: four LEDs.
  EXPECT_EQ(During([&] {
              AddClips(1, 3);
              Redraw();
            }),
            (TSent{{0x90, 0x00, 0x2C}, {0x90, 0x01, 0x2C}, {0x90, 0x02, 0x2C}, {0x90, 0x08, 0x3F}}));
  EXPECT_EQ(During([&] { Redraw(); }), TSent{});
  // Five: a fourth clip on track 1 and the first on track 2 with its stop button.
  EXPECT_EQ(During([&] {
              AddClips(1, 4);
              AddClips(2, 3);
              Redraw();
            }),
            (TSent{{0x90, 0x03, 0x20},
                   {0x90, 0x10, 0x20},
                   {0x90, 0x11, 0x20},
                   {0x90, 0x12, 0x20},
                   {0x90, 0x18, 0x33},
                   {0xB0, 0x00, 0x34}}));
  // Clips that fill tracks 3 to 6 change 36 LEDs, one message each, and the flip alternates.
  const TSent thirtySix = During([&] {
    for (int32_t t = 3; t <= 6; ++t) AddClips(t, 8);
    Redraw();
  });
  ASSERT_EQ(thirtySix.size(), 37u);
  EXPECT_EQ(thirtySix.front(), (TBytes{0x90, 0x20, 0x20}));
  EXPECT_EQ(thirtySix.back(), (TBytes{0xB0, 0x00, 0x31}));
  // Forty: the rapid update, 40 messages 92 c1 c2 without flags, then the flip. Tracks 7
  // and 8 get clips (17 LEDs), the clips of tracks 1 to 4 another colour (23).
  const TSent forty = During([&] {
    AddClips(7, 7);
    AddClips(8, 8);
    for (int32_t t = 1; t <= 4; ++t) PlaylistTrackTable[t].Motion = 1;
    Redraw();
  });
  ASSERT_EQ(forty.size(), 41u);
  EXPECT_EQ(forty[0], (TBytes{0x92, 0x21, 0x21}));   // row 0, columns 0-1
  EXPECT_EQ(forty[2], (TBytes{0x92, 0x00, 0x00}));   // row 0, columns 4-5
  EXPECT_EQ(forty[27], (TBytes{0x92, 0x20, 0x00}));  // row 6, columns 6-7
  EXPECT_EQ(forty[28], (TBytes{0x92, 0x20, 0x20}));  // row 7, columns 0-1
  EXPECT_EQ(forty[32], (TBytes{0x92, 0x33, 0x33}));  // the stop buttons of rows 0-1
  EXPECT_EQ(forty[36], (TBytes{0x92, 0x00, 0x00}));  // the top row
  EXPECT_EQ(forty[40], (TBytes{0xB0, 0x00, 0x34}));
  // A beat: the brightness byte first, then the beat LED.
  EXPECT_EQ(During([] { BroadcastTick(1); }), (TSent{{0xB0, 0x1E, 0x13}, {0xB0, 0x6C, 0x1F}}));
  EXPECT_EQ(During([&] { Pad->RequestRefresh(); }), TSent{});
}

// The program's MIDI output: note 127 chooses how the external picture covers the device's,
// velocities become colours by the formula (127 included), note 126 holds the external one.
TEST_F(LaunchpadSurface, TheProgramsOutputDrawsTheExternalPicture) {
  Open(kLaunchpadType);
  AddClips(1, 1);
  Redraw();
  struct Case {
    const char* what;
    uint8_t status, note, velocity;
    TSent expected;
  };
  const Case cases[] = {
      // Mode 2: the external picture alone; the device's two lit LEDs go dark, its
      // brightness byte shows.
      {"mode 2", 0x90, 127, 64, {{0xB0, 0x1E, 0x13}, {0x90, 0x00, 0x0C}, {0x90, 0x08, 0x0C}}},
      {"velocity 127", 0x90, 0, 127, {{0x90, 0x70, 0x3F}}},
      {"velocity 100", 0x90, 0, 100, {{0x90, 0x70, 0x3C}}},
      {"top row", 0x90, 97, 127, {{0xB0, 0x69, 0x3F}}},
      {"outside the grid", 0x90, 9, 127, {}},
      {"note-off", 0x80, 97, 64, {{0xB0, 0x69, 0x0C}}},
      // Mode 0: the device's picture again.
      {"mode 0", 0x90, 127, 0, {{0xB0, 0x1E, 0x00}, {0x90, 0x00, 0x2C}, {0x90, 0x08, 0x3F}, {0x90, 0x70, 0x0C}}},
      {"hold", 0x90, 126, 127, {{0xB0, 0x1E, 0x13}, {0x90, 0x00, 0x0C}, {0x90, 0x08, 0x0C}, {0x90, 0x70, 0x3C}}},
      {"drawn while held", 0x90, 1, 127, {{0x90, 0x71, 0x3F}}},
      {"let go",
       0x80,
       126,
       0,
       {{0xB0, 0x1E, 0x00}, {0x90, 0x00, 0x20}, {0x90, 0x08, 0x33}, {0x90, 0x70, 0x00}, {0x90, 0x71, 0x00}, {0xB0, 0x00, 0x34}}},
      // Mode 1: lit external cells cover the device's.
      {"mode 1", 0x90, 127, 32, {{0x90, 0x70, 0x3C}, {0x90, 0x71, 0x3F}}},
      {"row 2, column 3 alone", 0x90, 63, 127, {{0x90, 0x23, 0x3F}}},
      {"other messages", 0xB0, 7, 100, {{0xB0, 0x07, 0x64}}},
  };
  for (const Case& c : cases) EXPECT_EQ(During([&] { Output(c.status, c.note, c.velocity); }), c.expected) << c.what;
}

// Pads launch with the flags the held modes give, the stop column stops the track, a release
// lets go of what its press launched even after the view moved.
TEST_F(LaunchpadSurface, PadsLaunchWithTheModesFlags) {
  Open(kLaunchpadType);
  Play({0xB0, 105, 127});  // the track offset down to 1
  Play({0xB0, 105, 0});
  struct Case {
    std::vector<uint8_t> modes;
    uint8_t pad;
    std::vector<int32_t> launch;
  };
  const Case cases[] = {
      {{}, 0x23, {4, 3, 3}},
      {{111}, 0x00, {2, 0, 11}},
      {{109}, 0x10, {3, 0, 0x83}},
      {{110}, 0x10, {3, 0, 0x183}},
      {{109, 110}, 0x10, {3, 0, 0x283}},
      {{}, 0x48, {6, -1, 3}},
  };
  for (const Case& c : cases) {
    Hooks.Launches.clear();
    Pad->TapKey = -1;
    for (uint8_t m : c.modes) Play({0xB0, m, 127});
    Play({0x90, c.pad, 127});
    for (uint8_t m : c.modes) Play({0xB0, m, 0});
    Play({0x90, c.pad, 0});
    std::vector<int32_t> release = c.launch;
    release[2] |= 0x20;
    EXPECT_EQ(Hooks.Launches, (std::vector<std::vector<int32_t>>{c.launch, release})) << int(c.pad);
  }
  // Pressed, the view moves on, released: the same clip is let go.
  Hooks.Launches.clear();
  Play({0x90, 0x01, 127});
  Play({0xB0, 107, 127});
  Play({0xB0, 107, 0});
  EXPECT_EQ(Pad->View, 1);
  Play({0x90, 0x01, 0});
  EXPECT_EQ(Hooks.Launches, (std::vector<std::vector<int32_t>>{{2, 1, 3}, {2, 1, 0x23}}));
  // Notes on other channels do nothing.
  Hooks.Launches.clear();
  Play({0x91, 0x01, 127});
  EXPECT_TRUE(Hooks.Launches.empty());
}

// All four arrows held toggle shift and go to track 0, clip 0; left from clip offset 0 goes
// to the mixer view, where the pads step the tracks' settings.
TEST_F(LaunchpadSurface, ArrowsMoveTheViewAndAllFourToggleShift) {
  Open(kLaunchpadType);
  for (uint8_t arrow : {105, 107, 106, 104}) Play({0xB0, arrow, 127});
  EXPECT_TRUE(Pad->Shift);
  EXPECT_EQ(Pad->TrackOffset, 0);
  EXPECT_EQ(Pad->View, 0);
  for (uint8_t arrow : {104, 105, 106, 107}) Play({0xB0, arrow, 0});
  // With shift the arrows move by eight.
  Play({0xB0, 105, 127});
  Play({0xB0, 105, 0});
  EXPECT_EQ(Pad->TrackOffset, 8);
  Play({0xB0, 106, 127});
  Play({0xB0, 106, 0});
  EXPECT_EQ(Pad->View, -1);
  Play({0x90, 0x07, 127});  // track 9: motion +1
  Play({0x90, 0x08, 127});  // press +1
  EXPECT_EQ(PlaylistTrackTable[9].Motion, 1);
  EXPECT_EQ(PlaylistTrackTable[9].Press, 1);
  EXPECT_EQ(Hooks.Launches, (std::vector<std::vector<int32_t>>{{-1, 0, 0x30000}, {-1, 0, 0x30000}}));
}

// The Launchpad S blinks a queued clip: its colour in the on phase, dimmer in the off phase.
TEST_F(LaunchpadSurface, TheLaunchpadSBlinksQueuedClips) {
  Open(kLaunchpadSType);
  AddClips(1, 1);
  PlaylistTrackTable[1].NextLivePos = 0;
  Redraw();
  auto padColour = [](const TSent& sent) {
    for (const TBytes& m : sent)
      if (m[0] == 0x90 && m[1] == 0x00) return m[2] & 0xF3;
    return -1;
  };
  EXPECT_EQ(padColour(During([] { BroadcastTick(1); })), 0x33);
  EXPECT_EQ(padColour(During([] { BroadcastTick(0); })), 0x22);
  EXPECT_EQ(padColour(During([] { BroadcastTick(2); })), 0x33);
}

TBytes XLLeds(std::initializer_list<std::pair<uint8_t, uint8_t>> pairs) {
  TBytes b = {0xF0, 0x00, 0x20, 0x29, 0x02, 0x11, 0x78, 0x00};
  for (auto [index, colour] : pairs) {
    b.push_back(index);
    b.push_back(colour);
  }
  b.push_back(0xF7);
  return b;
}

// The Launch Control XL: one system exclusive message of the changed LEDs only; its button
// rows launch, the eighth button stops the track; linked knobs light, centred ones in their
// own colour.
TEST_F(LaunchpadSurface, TheLaunchControlXLSendsTheChangedLedsInOneMessage) {
  ResetRemoteLinks(1, false);
  Open(kLaunchControlXLType);
  TBytes all = {0xF0, 0x00, 0x20, 0x29, 0x02, 0x11, 0x78, 0x00};
  for (uint8_t i = 0; i < 48; ++i) all.insert(all.end(), {i, 0});
  all.push_back(0xF7);
  EXPECT_EQ(Take(), (TSent{{0xB0, 0, 0}, all}));

  // A clip on track 1; its stop button blinks (dim in the off phase).
  EXPECT_EQ(During([&] {
              AddClips(1, 1);
              Redraw();
            }),
            TSent{XLLeds({{24, 0x20}, {31, 0x22}})});
  EXPECT_EQ(During([&] { Redraw(); }), TSent{});
  // Knob 1 of the first row linked to a centred value, knob 2 to another.
  EXPECT_EQ(During([&] {
              test::AddControllerLink((PortKey(5, 0) << 16) + 13, kMixerIDBase + (1 << 22) + 0x1FC1);  // pan
              test::AddControllerLink((PortKey(5, 0) << 16) + 14, kMixerIDBase + (1 << 22) + 0x1FC0);  // volume
              ControllerRefreshFlags |= crfControllerLinks;
              FlushControllerRefresh();
            }),
            TSent{XLLeds({{0, 0x21}, {1, 0x30}})});
  // The beat on LED 40 with the blink.
  EXPECT_EQ(During([] { BroadcastTick(1); }), TSent{XLLeds({{31, 0x33}, {40, 0x30}})});

  Play({0x90, 9, 127});
  Play({0x90, 9, 0});
  Play({0x90, 28, 127});
  Play({0x90, 73 + 3, 127});
  Play({0x90, 105 + 2, 127});  // mode 2 held
  Play({0x90, 64 + 25, 127});
  EXPECT_EQ(Hooks.Launches, (std::vector<std::vector<int32_t>>{{1, 0, 3}, {1, 0, 0x23}, {1, -1, 3}, {2, 3, 3},
                                                                {2, 4, 0x183}}));
  // The program's output: octave 0 draws the second row.
  EXPECT_EQ(During([&] {
              Output(0x90, 127, 32);
              Output(0x90, 5, 127);
            }),
            TSent{XLLeds({{37, 0x33}})});
  ResetRemoteLinks(1, false);
}

// The program's commands of the Launchkey's transport buttons.
class TCommandHooks : public test::TSurfaceTransportHooks {
 public:
  void TogglePlayButton() override { Calls.push_back(10); }
  void SetStopButton(bool down) override { Calls.push_back(down ? 11 : -11); }
  void ToggleRecordButton() override { Calls.push_back(12); }
  void TogglePlayMode() override { Calls.push_back(15); }
  std::vector<int32_t> Calls;
};

// The Launchkey's pads: extended mode while linked, two rows lit by note-ons from 0x60, the
// beat on controller 59, transport buttons as the program's commands, launches with the
// pad's velocity.
TEST_F(LaunchpadSurface, TheLaunchkeysPadsLaunchAndLight) {
  Open(kLaunchkeyPadsType);
  TSent linked = {{0x90, 0x0C, 0x7F}, {0xB0, 0, 0}, {0xB0, 0, 0x34}};
  for (uint8_t row : {0x60, 0x70})
    for (uint8_t c = 0; c < 9; ++c) linked.push_back({0x90, uint8_t(row + c), 0});
  linked.push_back({0xB0, 0, 0x31});
  EXPECT_EQ(Take(), linked);

  EXPECT_EQ(During([&] {
              AddClips(2, 1);
              Redraw();
            }),
            (TSent{{0x90, 0x70, 0x2C}, {0x90, 0x78, 0x2E}}));
  // The stop button of a track with clips blinks (its state is the blink code).
  EXPECT_EQ(During([] { BroadcastTick(0); }), (TSent{{0xB0, 0x3B, 0x00}}));
  EXPECT_EQ(During([] { BroadcastTick(1); }), (TSent{{0xB0, 0x3B, 0x7F}, {0x90, 0x78, 0x3F}}));
  EXPECT_EQ(During([] { BroadcastTick(2); }), TSent{});
  // Octave 1 of the program's output draws the first row.
  EXPECT_EQ(During([&] {
              Output(0x90, 127, 32);
              Output(0x90, 12 + 4, 127);
            }),
            (TSent{{0x90, 0x64, 0x3F}}));
  Output(0x90, 127, 0);

  Play({0x90, 0x71, 127});
  Play({0x90, 0x71, 0});
  EXPECT_EQ(Hooks.Launches, (std::vector<std::vector<int32_t>>{{2, 1, 3}, {2, 1, 0x23}}));
  ASSERT_EQ(Hooks.Velocities.size(), 2u);
  EXPECT_DOUBLE_EQ(Hooks.Velocities[0], 1.0);

  TCommandHooks commands;
  SetTransportHooks(&commands);
  for (uint8_t cc : {114, 115, 116, 117}) {
    Play({0xB0, cc, 127});
    Play({0xB0, cc, 0});
  }
  EXPECT_EQ(commands.Calls, (std::vector<int32_t>{11, -11, 10, 15, 12}));
  SetTransportHooks(&(SurfaceFixture::Hooks));
  // Controllers 21 and 22 place the view.
  Play({0xB0, 21, 40});
  Play({0xB0, 22, 12});
  EXPECT_EQ(Pad->TrackOffset, 10);
  EXPECT_EQ(Pad->View, 3);

  EXPECT_EQ(During([] { ClearMIDIDevices(); }), (TSent{{0x90, 0x0C, 0x00}, {0xB0, 0, 0}}));
}

}  // namespace
}  // namespace kw
