// Pad launchers on loopback ports: the MASCHINE family's pads, toggles and stop button in a
// song with live clips, the MASCHINE's encoders answered from the port's thread, and the
// padKONTROL's native SysEx translated both ways.
#include <gtest/gtest.h>

#include <functional>

#include "engine/ControllerBroadcasts.h"
#include "midi/LiveFixture.h"
#include "midi/MIDIDevice_MASCHINE.h"
#include "midi/RemoteControlServices.h"
#include "midi/LauncherSurface.h"
#include "song/EventIDs.h"
#include "song/PLTrackInfo.h"

namespace kw {
namespace {

using test::TBytes;
using TPadSent = std::vector<TBytes>;
using TLaunches = std::vector<std::vector<int32_t>>;

bool Has(const TPadSent& sent, const TBytes& m) { return std::find(sent.begin(), sent.end(), m) != sent.end(); }

class PadSurface : public test::LauncherSurface {
 protected:
  void Open(int32_t type) {
    PrepareSong(Model, "Pads", 0);
    OpenSurface(type, "Pads");
    Pads = dynamic_cast<TMIDIInDevice_MASCHINE*>(MIDIInDevices.at(0).get());
    ASSERT_NE(Pads, nullptr);
    ASSERT_NE(Pads->OutDevice, nullptr);
  }
  void Pad(uint8_t pad, uint8_t velocity) { Play({0x9F, pad, velocity}); }
  void Button(uint8_t button, bool down) { Play({0x9E, button, uint8_t(down ? 0x7F : 0)}); }
  void TapButton(uint8_t button) {
    Button(button, true);
    Button(button, false);
  }
  test::TLiveHooks Model;
  TMIDIInDevice_MASCHINE* Pads = nullptr;
};

// Linking an output of the MASCHINE's type centres every encoder on channels 13 and 14, then
// zeroes the controllers of channel 1.
TEST_F(PadSurface, LinkingAMASCHINECentresItsEncoders) {
  Open(kMASCHINEType);
  const TPadSent sent = Take();
  TPadSent expected;
  for (uint8_t status : {0xBC, 0xBD})
    for (uint8_t i = 0; i < 128; ++i) expected.push_back({status, i, 64});
  for (uint8_t i = 0; i < 128; ++i) expected.push_back({0xB0, i, 0});
  ASSERT_GE(sent.size(), expected.size());
  EXPECT_EQ(TPadSent(sent.end() - static_cast<std::ptrdiff_t>(expected.size()), sent.end()), expected);
  // Toggle 3 (fine steps) is lit while off; the pads go out on channel 16.
  EXPECT_TRUE(Has(sent, {0x9E, 0x21, 0x01}));
  EXPECT_TRUE(Has(sent, {0x9F, 0x00, 0x00}));
}

// The port's thread answers an encoder at once with 64, before the GUI thread drains the
// ring; after unlinking nothing answers.
TEST_F(PadSurface, TheMASCHINEAnswersItsEncodersFromThePortsThread) {
  Open(kMASCHINEType);
  Take();
  Feed->SendShort(0x4605BC);  // not drained yet
  EXPECT_EQ(Take(), (TPadSent{{0xBC, 0x05, 0x40}}));
  Feed->SendShort(0x3003BD);
  Feed->SendShort(0x300390);  // other messages get no answer
  EXPECT_EQ(Take(), (TPadSent{{0xBD, 0x03, 0x40}}));
  ProcessMessages();
  ClearMIDIDevices();
  Take();
  Feed->SendShort(0x4605BC);
  ProcessMessages();
  EXPECT_EQ(Take(), TPadSent{});
}

// The MIKRO has no hook: its encoders are not answered.
TEST_F(PadSurface, TheMikroHasNoFastAnswer) {
  Open(kMASCHINEMikroType);
  Take();
  Feed->SendShort(0x4605BC);
  EXPECT_EQ(Take(), TPadSent{});
  ProcessMessages();
}

// The stop button tapped alone stops every track; held while pads are pressed it stops only
// their tracks and nothing on release.
TEST_F(PadSurface, TheStopButtonStopsAllOrThePressedTracks) {
  Open(kMASCHINEMikroType);
  Button(31, true);
  Button(31, false);
  EXPECT_EQ(Model.Clips, (TLaunches{{-1, -1, 3}}));
  Model.Clips.clear();
  Button(31, true);
  Pad(5, 100);  // row 1
  Pad(5, 0);
  Button(31, false);
  EXPECT_EQ(Model.Clips, (TLaunches{{2, -1, 3}, {2, -1, 0x23}}));
}

// A double tap latches a toggle and the next press ends it; launch mode B switches A off.
TEST_F(PadSurface, DoubleTapsLatchAndLaunchModesExcludeEachOther) {
  Open(kMASCHINEMikroType);
  TapButton(24);
  TapButton(24);  // launch mode A latched
  EXPECT_EQ(Pads->Toggles[1], ptLatched);
  Pad(0, 127);
  EXPECT_EQ(Model.Clips.back(), (std::vector<int32_t>{1, 0, 0x83}));
  Button(24, true);
  EXPECT_EQ(Pads->Toggles[1], ptOff);
  Button(24, false);
  TapButton(24);
  TapButton(24);
  Button(25, true);  // mode B on: A off
  EXPECT_EQ(Pads->Toggles[1], ptOff);
  EXPECT_EQ(Pads->Toggles[2], ptHeld);
  Pad(1, 127);
  EXPECT_EQ(Model.Clips.back(), (std::vector<int32_t>{1, 1, 0x183}));
}

// In keyboard mode controllers 0 and 1 of channel 15 set the base note and the window stays;
// pads play notes from it.
TEST_F(PadSurface, KeyboardModeControllersSetTheBaseNote) {
  Open(kMASCHINEType);
  TapButton(39);  // keyboard mode
  ASSERT_NE(Pads->Toggles[9], 0);
  struct TCase {
    uint8_t Controller, Value;
    int32_t Base;
  };
  for (const TCase& c : {TCase{0, 40, 40}, TCase{1, 3, 12}, TCase{0, 127, 124}}) {
    Play({0xBE, c.Controller, c.Value});
    EXPECT_EQ(Pads->BaseNote, c.Base);
    EXPECT_EQ(Pads->TrackOffset, 0);
    EXPECT_EQ(Pads->View, 0);
  }
  // Out of keyboard mode they move the window.
  TapButton(39);
  Play({0xBE, 0, 8});
  Play({0xBE, 1, 12});
  EXPECT_EQ(Pads->TrackOffset, 8);
  EXPECT_EQ(Pads->View, 12);
}

// A pad released after the window moved releases the clip its press launched.
TEST_F(PadSurface, APadReleaseLetsGoOfItsOwnLaunch) {
  Open(kMASCHINEType);
  Pad(6, 64);  // row 1, column 2
  Play({0xBE, 0, 20});
  Pad(6, 0);
  EXPECT_EQ(Model.Clips, (TLaunches{{2, 2, 3}, {2, 2, 0x23}}));
  EXPECT_EQ(Pads->TrackOffset, 20);
}

// Pads light by the clip states of the window: 9F p v, cached.
TEST_F(PadSurface, PadsShowTheWindowsClips) {
  Open(kMASCHINEType);
  Take();
  auto& track = PlaylistTrackTable[2];
  track.Blocks.resize(2);
  for (auto& block : track.Blocks) block.Items.assign(1, TPLEvent{});
  EXPECT_EQ(During([] { BroadcastTracksChanged(1, kLastPlaylistTrack); }),
            (TPadSent{{0x9F, 4, 1}, {0x9F, 5, 1}}));
  EXPECT_EQ(During([] { BroadcastTracksChanged(1, kLastPlaylistTrack); }), TPadSent{});
  // A pending block blinks with the beat.
  track.NextLivePos = 1 << 16;
  EXPECT_EQ(During([] { BroadcastTracksChanged(1, kLastPlaylistTrack); }), (TPadSent{{0x9F, 5, 0}}));
  EXPECT_TRUE(Has(During([] { BroadcastTick(2); }), {0x9F, 5, 1}));
}

// ---- KONTROL F1

class TF1Hooks : public test::TLiveHooks {
 public:
  int32_t PlaylistItemValue(const TPLEvent*) override { return 0x0000FF; }  // red
  void TriggerLiveClip(int32_t track, int32_t clip, int32_t flags, double velocity) override {
    test::TLiveHooks::TriggerLiveClip(track, clip, flags, velocity);
    Velocities.push_back(velocity);
  }
  std::vector<double> Velocities;
};

// The F1 shows a clip's colour as hue, brightness and saturation controllers, launches
// without velocity, and plays keyboard notes at 100.
TEST_F(PadSurface, TheF1ShowsClipColoursAndLaunchesWithoutVelocity) {
  TF1Hooks f1;
  Open(kKONTROLF1Type);
  SetModelHooks(&f1);
  auto& track = PlaylistTrackTable[1];
  track.Blocks.resize(1);
  track.Blocks[0].Items.assign(1, TPLEvent{});
  const TPadSent sent = During([] { BroadcastTracksChanged(1, kLastPlaylistTrack); });
  // Hue 0 (red) went out with the empty pad already.
  EXPECT_TRUE(Has(sent, {0xBA, 0, 0x7F}) && Has(sent, {0xBB, 0, 0x18}));
  EXPECT_FALSE(Has(sent, {0xB9, 0, 0x00}));
  Pad(0, 90);
  Pad(0, 0);
  EXPECT_EQ(f1.Clips, (TLaunches{{1, 0, 3}, {1, 0, 0x23}}));
  EXPECT_EQ(f1.Velocities, (std::vector<double>{-1, -1}));
  // Keyboard mode: a held pad shows 0x7F7000 and its hue.
  TapButton(39);
  const TPadSent held = During([&] { Pad(5, 30); });
  EXPECT_TRUE(Has(held, {0xBA, 5, 0x70}) && Has(held, {0xBB, 5, 0x7F}));
  SetModelHooks(&Model);
}

// ---- QuNeo

// 64 pads show 8 tracks x 8 blocks through two lights each (notes 112 + 2c - 16r and the
// next on channel 2), sent only when they change; the arrow sliders step the window.
TEST_F(PadSurface, TheQuNeosPadsAndArrows) {
  Open(kQuNeoType);
  auto& track = PlaylistTrackTable[1];
  track.Blocks.resize(8);
  for (auto& block : track.Blocks) block.Items.assign(1, TPLEvent{});
  track.Motion = 1;
  const TPadSent sent = During([] { BroadcastTracksChanged(1, kLastPlaylistTrack); });
  // Row 0: levels 0x40 and 0x18 (a clip, Motion not 0) on notes 112 + 2c and the next.
  TPadSent expected;
  for (uint8_t c = 0; c < 8; ++c) {
    expected.push_back({0x91, uint8_t(112 + 2 * c), 0x40});
    expected.push_back({0x91, uint8_t(113 + 2 * c), 0x18});
  }
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(During([] { BroadcastTracksChanged(1, kLastPlaylistTrack); }), TPadSent{});
  // The bottom-right pad: track 8, block 7.
  Pad(63, 100);
  EXPECT_EQ(Model.Clips, (TLaunches{{8, 7, 3}}));
  // The vertical arrow in its upper zone steps the tracks at once and lights 0x42.
  EXPECT_TRUE(Has(During([&] { Play({0xBE, 0, 40}); }), {0xB0, 6, 0x42}));
  EXPECT_EQ(Pads->TrackOffset, 1);
  Button(0, true);
  Button(0, false);
  EXPECT_EQ(Pads->TrackOffset, 2);
  // Button 32 stops every track at once.
  Model.Clips.clear();
  Button(32, true);
  EXPECT_EQ(Model.Clips, (TLaunches{{-1, -1, 3}}));
}

// ---- padKONTROL

TBytes PadKontrol(std::initializer_list<uint8_t> body) {
  TBytes m = {0xF0, 0x42, 0x40, 0x6E, 0x08};
  m.insert(m.end(), body);
  m.push_back(0xF7);
  return m;
}

TEST_F(PadSurface, LinkingAPadKONTROLSetsItUpAndSendsTheLightsOnce) {
  Open(kPadKONTROLType);
  TBytes setup = {0xF0, 0x42, 0x40, 0x6E, 0x08, 0x3F, 0x2A, 0x00, 0x00, 0x05, 0x05, 0x05, 0x7F, 0x7E, 0x7F, 0x7F, 0x03};
  setup.insert(setup.end(), 16, 0x0A);
  for (uint8_t i = 1; i <= 0x10; ++i) setup.push_back(i);
  setup.push_back(0xF7);
  // Buttons 4, 6, 7, 8 (the navigation) and 18 (fine steps, lit while off): bits 20, 22,
  // 23, 24 and 34.
  const TBytes lights = PadKontrol({0x3F, 0x0A, 0x01, 0x00, 0x00, 0x40, 0x0E, 0x40, 0x01, ' ', ' ', ' '});
  EXPECT_EQ(Take(), (TPadSent{PadKontrol({0x00, 0x00, 0x01}), setup, lights}));
  EXPECT_EQ(lights.size(), 18u);
  EXPECT_EQ(During([] { ClearMIDIDevices(); }).front(), PadKontrol({0x00, 0x00, 0x00}));
}

TEST_F(PadSurface, ThePadKONTROLsSysExPlaysPadsEncoderAndXYPad) {
  Open(kPadKONTROLType);
  Play(PadKontrol({0x45, 0x43, 0x64}));  // pad 3 at velocity 100
  EXPECT_EQ(Model.Clips, (TLaunches{{1, 3, 3}}));
  // Pads beyond sixteen are no pads.
  Play(PadKontrol({0x45, 0x55, 0x64}));
  EXPECT_EQ(Model.Clips.size(), 1u);
  Play(PadKontrol({0x45, 0x03, 0x00}));
  EXPECT_EQ(Model.Clips.back(), (std::vector<int32_t>{1, 3, 0x23}));

  // X-Y mode 1: the first reading after a touch is skipped; x 127 plays note 64.
  Play(PadKontrol({0x48, 0x02, 0x7F}));  // button 2: X-Y mode 1
  ASSERT_EQ(Pads->Toggles[9], 1);
  auto* pk = dynamic_cast<TMIDIInDevice_padKONTROL*>(Pads);
  ASSERT_NE(pk, nullptr);
  Play(PadKontrol({0x48, 0x20, 0x7F}));  // touch
  Play(PadKontrol({0x4B, 0x00, 0x50}));
  EXPECT_EQ(pk->XYNote[0], 255);
  Play(PadKontrol({0x4B, 0x7F, 0x50}));
  EXPECT_EQ(pk->XYNote[0], 64);
  Play(PadKontrol({0x48, 0x20, 0x00}));  // release lets the notes go
  EXPECT_EQ(pk->XYNote[0], 255);
}

// The encoder steps a linked parameter +1 for value 1 and -1 for anything else.
TEST_F(PadSurface, ThePadKONTROLsEncoderStepsByOne) {
  Open(kPadKONTROLType);
  ResetRemoteLinks(1, false);
  const int32_t volume = kMixerIDBase + (1 << 22) + 0x1FC0;
  Link(MakeControllerKey(5, 12, 0), volume);
  ProcessEventValue(volume, 32768, REC_Apply | REC_Normalized);
  std::vector<int32_t> moves;
  for (uint8_t value : {1, 2, 127, 1}) {
    const int32_t before = GetEventValueNorm16(volume, kNoEvent, false);
    Play(PadKontrol({0x43, 0x00, value}));
    const int32_t after = GetEventValueNorm16(volume, kNoEvent, false);
    moves.push_back(after > before ? 1 : after < before ? -1 : 0);
  }
  EXPECT_EQ(moves, (std::vector<int32_t>{1, -1, -1, 1}));
  ResetRemoteLinks(1, false);
}

}  // namespace
}  // namespace kw
