// The APC20 and APC40 on loopback ports: what linking sends, what its buttons, knobs and
// grid do in a song with live clips, and the colours and beat lights it gets back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "core/HostGlobals.h"
#include "engine/ControllerBroadcasts.h"
#include "engine/EngineServices.h"
#include "midi/LiveFixture.h"
#include "midi/LaunchMap.h"
#include "midi/MIDIDevice_APC.h"
#include "midi/RemoteControlServices.h"
#include "midi/LauncherSurface.h"
#include "song/EventIDs.h"
#include "song/PLTrackInfo.h"

namespace kw {
namespace {

using test::TBytes;
using TApcSent = std::vector<TBytes>;

class APCSurface : public test::LauncherSurface {
 protected:
  void Open(int32_t type) {
    // One page: a note cell on the first clip button of the first track.
    PrepareSong(Model, "Akai APC", 1);
    OpenSurface(type, "Akai APC40");
    Apc = dynamic_cast<TMIDIInDevice_APC*>(MIDIInDevices.at(0).get());
    ASSERT_NE(Apc, nullptr);
    ASSERT_NE(Apc->OutDevice, nullptr);
  }
  void Press(uint8_t channel, uint8_t note) { Play({uint8_t(0x90 + channel), note, 0x7F}); }
  void Release(uint8_t channel, uint8_t note) { Play({uint8_t(0x80 + channel), note, 0}); }
  void Tap(uint8_t channel, uint8_t note) {
    Press(channel, note);
    Release(channel, note);
  }
  test::TLiveHooks Model;
  TMIDIInDevice_APC* Apc = nullptr;
};

// Linking introduces the surface with its model's SysEx, clears every LED, and sends the
// knob-mode, knob-bank and mode LEDs, then 92 30 7F.
TApcSent ExpectedApcLink(int32_t type) {
  TApcSent expected = {{0xF0, 0x47, 0x00, uint8_t(type == kAPC40Type ? 0x73 : 0x7B), 0x60, 0x00, 0x04, 0x41, 0x00,
                        0x00, 0x00, 0xF7}};
  for (uint8_t channel = 0; channel < 8; ++channel)
    for (uint8_t note = 48; note <= 57; ++note) expected.push_back({uint8_t(0x90 + channel), note, 0});
  for (uint8_t note = 82; note <= 86; ++note) expected.push_back({0x90, note, 0});
  // Knob mode 0 lit (channel 7, note 50).
  for (uint8_t channel = 6; channel <= 7; ++channel)
    for (uint8_t note = 48; note <= 50; ++note)
      expected.push_back({uint8_t(0x90 + channel), note, uint8_t(channel == 6 && note == 50 ? 1 : 0)});
  if (type == kAPC40Type) {
    // Bank 0 of each knob group selected; unlinked knobs show no ring.
    for (uint8_t b = 0; b < 4; ++b) expected.push_back(b == 0 ? TBytes{0x90, 87, 0x7F} : TBytes{0x80, uint8_t(87 + b), 0});
    for (uint8_t k = 0; k < 8; ++k) expected.push_back({0xB0, uint8_t(56 + k), 0});
    for (uint8_t b = 0; b < 4; ++b) expected.push_back(b == 0 ? TBytes{0x90, 58, 0x7F} : TBytes{0x80, uint8_t(58 + b), 0});
    for (uint8_t k = 0; k < 8; ++k) expected.push_back({0xB0, uint8_t(24 + k), 0});
  }
  // Every mode off: its LED lit.
  for (const TBytes& led : {TBytes{0x90, 48, 1}, TBytes{0x90, 49, 1}, TBytes{0x90, 50, 1}, TBytes{0x91, 50, 1},
                            TBytes{0x91, 48, 1}, TBytes{0x92, 48, 1}, TBytes{0x92, 50, 1}})
    expected.push_back(led);
  expected.push_back({0x92, 0x30, 0x7F});
  return expected;
}

TEST_F(APCSurface, LinkingAnAPC40IntroducesItAndClearsTheLeds) {
  Open(kAPC40Type);
  const TApcSent sent = Take(), expected = ExpectedApcLink(kAPC40Type);
  ASSERT_GE(sent.size(), expected.size());
  EXPECT_EQ(TApcSent(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
  // Unlinking clears the LEDs again.
  EXPECT_EQ(During([&] { ClearMIDIDevices(); }),
            TApcSent(expected.begin() + 1, expected.begin() + 86));
}

TEST_F(APCSurface, LinkingAnAPC20IntroducesItAndClearsTheLeds) {
  Open(kAPC20Type);
  const TApcSent sent = Take(), expected = ExpectedApcLink(kAPC20Type);
  ASSERT_GE(sent.size(), expected.size());
  EXPECT_EQ(TApcSent(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
}

// A linked track knob shows its target's value and the bank's ring style, or the centred
// style for a centred target.
TEST_F(APCSurface, LinkedTrackKnobsShowTheirValuesAndRings) {
  Open(kAPC40Type);
  const int32_t volume = kMixerIDBase + (1 << 22) + 0x1FC0;
  const int32_t pan = kMixerIDBase + (1 << 22) + 0x1FC1;
  Link(MakeControllerKey(5, 0, 128), volume);
  Link(MakeControllerKey(5, 0, 129), pan);
  ProcessEventValue(volume, 32768, REC_Apply | REC_Normalized);
  ProcessEventValue(pan, 32768, REC_Apply | REC_Normalized);
  const TApcSent sent = During([&] {
    NotifyControllerValuesChanged();
    Pass();
  });
  for (const TBytes& m : {TBytes{0xB0, 0x30, 0x40}, TBytes{0xB0, 0x38, 0x01}, TBytes{0xB0, 0x31, 0x40},
                          TBytes{0xB0, 0x39, 0x03}, TBytes{0xB0, 0x3A, 0x00}})
    EXPECT_NE(std::find(sent.begin(), sent.end(), m), sent.end()) << int(m[1]) << " " << int(m[2]);
}

// The cue knob in knob mode 2 moves the song one step per six ticks and keeps the rest.
TEST_F(APCSurface, TheCueKnobJogsInSixTickSteps) {
  Open(kAPC40Type);
  Press(6, 49);  // knob mode 2
  EXPECT_EQ(Apc->KnobMode, 2);
  Hooks.Commands.clear();
  Play({0xB0, 47, 7});
  EXPECT_EQ(Hooks.Commands, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}}));
  EXPECT_EQ(Apc->CueTicks, 1);
}

// Scenes and the stop-all button launch on every track in clip views only.
TEST_F(APCSurface, ScenesLaunchEveryTrackInClipViewsOnly) {
  Open(kAPC40Type);
  Tap(0, 95);  // the view down by one: clip offset 1
  ASSERT_EQ(Apc->View, 1);
  Model.Clips.clear();
  Press(0, 84);
  Release(0, 84);
  Press(0, 81);
  Tap(0, 48);  // mode 1
  Press(0, 84);
  EXPECT_EQ(Model.Clips,
            (std::vector<std::vector<int32_t>>{{-1, 3, 0x83}, {-1, 3, 0xA3}, {-1, -1, 0x83}, {-1, 3, 0x283}}));
  // The mixer view: nothing.
  Tap(0, 94);
  Tap(0, 94);
  ASSERT_EQ(Apc->View, -1);
  Model.Clips.clear();
  Press(0, 84);
  EXPECT_TRUE(Model.Clips.empty());
}

// A clip button launches its track's clip with the flags of the held modes.
TEST_F(APCSurface, ClipButtonsLaunchWithTheHeldModesFlags) {
  Open(kAPC40Type);
  Tap(0, 96);
  Tap(0, 96);  // track offset 2
  Tap(0, 95);  // clip offset 1
  ASSERT_EQ(Apc->TrackOffset, 2);
  struct TCase {
    std::vector<std::pair<uint8_t, uint8_t>> Held;  // mode buttons pressed (channel, note)
    int32_t Flags;
  };
  const TCase cases[] = {
      {{}, 3},
      {{{1, 50}, {1, 48}}, 19},  // modes 4 and 5
      {{{1, 50}}, 11},           // mode 4 alone
      {{{0, 50}}, 0x83},         // mode 3
      {{{0, 49}}, 0x183},        // mode 2 alone
      {{{0, 48}}, 0x203},        // mode 1
      {{{2, 50}}, 7},            // mode 7
  };
  for (const TCase& c : cases) {
    Apc->Modes = {};
    for (const auto& [channel, note] : c.Held) Press(channel, note);
    Model.Clips.clear();
    Press(2, 53);
    Release(2, 53);
    EXPECT_EQ(Model.Clips, (std::vector<std::vector<int32_t>>{{5, 1, c.Flags}, {5, 1, c.Flags + 0x20}})) << c.Flags;
    for (const auto& [channel, note] : c.Held) Release(channel, note);
  }
}

// On the APC20 the track-selection buttons stand in for the navigation buttons.
TEST_F(APCSurface, APC20TrackButtonsNavigate) {
  Open(kAPC20Type);
  for (int i = 0; i < 3; ++i) Tap(5, 51);  // right
  ASSERT_EQ(Apc->TrackOffset, 3);
  Tap(4, 51);  // left
  EXPECT_EQ(Apc->TrackOffset, 2);
}

// Queued and playing clips light by the track's Press setting.
TEST_F(APCSurface, QueuedAndPlayingClipsLightByPress) {
  Open(kAPC40Type);
  std::map<std::pair<uint8_t, uint8_t>, uint8_t> leds;  // what the surface shows
  auto show = [&] {
    for (const TBytes& m : Take())
      if (m.size() == 3 && (m[0] & 0xF0) == 0x90) leds[{m[0], m[1]}] = m[2];
  };
  show();
  const uint8_t queued[4] = {5, 3, 3, 5}, playing[4] = {6, 4, 6, 0};
  auto& track = PlaylistTrackTable[1];
  track.Blocks.resize(2);
  for (auto& block : track.Blocks) block.Items.assign(1, TPLEvent{});
  for (int32_t press = 0; press < 4; ++press) {
    track.Press = press;
    track.NextLivePos = 0;
    track.PlayingLivePos = 1 << 16;
    BroadcastTracksChanged(1, kLastPlaylistTrack);
    show();
    EXPECT_EQ((std::pair{leds[{0x90, 53}], leds[{0x90, 54}]}), (std::pair{queued[press], playing[press]})) << press;
  }
}

// In a page view a release lets go of a note cell; with mode 3 latched it becomes a
// release-all, so the note stays held until pressed again.
TEST_F(APCSurface, ALatchedMode3KeepsPageNotesHeld) {
  Open(kAPC40Type);
  ASSERT_EQ(Apc->Pages.size(), 1u);
  Tap(0, 94);
  Tap(0, 94);  // clip offset 0, the mixer view, the page
  ASSERT_EQ(Apc->View, -2);
  TLaunchMapItem& cell = Apc->Pages[0][0];
  Tap(0, 53);
  EXPECT_EQ(cell.State, 0);
  Tap(0, 50);
  Tap(0, 50);  // mode 3 latched by a double tap
  ASSERT_EQ(Apc->Modes[3], 255);
  Tap(0, 53);
  EXPECT_EQ(cell.State, 1);
  Tap(0, 53);  // pressed again: let go
  EXPECT_EQ(cell.State, 0);
}

// The beat: note 80 lit on phase 1 only.
TEST_F(APCSurface, TheBeatLightsOnPhaseOne) {
  Open(kAPC20Type);
  EXPECT_EQ(During([] { BroadcastTick(1); }), (TApcSent{{0x90, 0x50, 0x7F}}));
  EXPECT_EQ(During([] { BroadcastTick(2); }), (TApcSent{{0x80, 0x50, 0x00}}));
  EXPECT_EQ(During([] { BroadcastTick(0); }), TApcSent{});
}

}  // namespace
}  // namespace kw
