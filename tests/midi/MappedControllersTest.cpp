// Keyboards and small controllers on loopback ports: their mapped buttons and wheels run
// commands, nudges and virtual controls; everything else reaches the links unchanged.
#include <gtest/gtest.h>

#include "engine/ControllerBroadcasts.h"
#include "midi/MIDIDevice_nanoKONTROL.h"
#include "midi/MappedSurfaceFixture.h"
#include "song/SongClock.h"

namespace kw {
namespace {

using test::TBytes;
using TOffered = std::vector<std::pair<int32_t, int32_t>>;

class MappedController : public test::MappedSurfaceFixture {};

// One mapped button or key of each class: the command it offers, with its value.
TEST_F(MappedController, TransportButtonsOfEveryClass) {
  const struct {
    int32_t Type;
    TBytes Message;
    TOffered Offered;
  } cases[] = {
      {2, {0xB0, 22, 127}, {{10, 2}}},    {2, {0xB0, 23, 0}, {{12, 0}}},     // US-428
      {4, {0xB0, 9, 127}, {{12, 2}}},     {5, {0xB0, 8, 0}, {{10, 0}}},      // DJ consoles
      {9, {0xB0, 84, 127}, {{14, 2}}},    {10, {0xB0, 119, 0}, {{10, 1}}},   // Photon, CME: value 1 always
      {10, {0xB0, 114, 127}, {{12, 1}}},  {20, {0x9D, 12, 127}, {{12, 2}}},  // nanoKONTROL notes
      {34, {0x8D, 12, 64}, {{12, 0}}},    {20, {0xBD, 35, 64}, {}},          // the centre is no step
      {20, {0xBD, 35, 65}, {{35, 1}}},    {20, {0xBD, 105, 60}, {{105, -4}}},
      {20, {0xBD, 10, 127}, {{10, 127}}}, {21, {0x92, 16, 127}, {{12, 2}}},  // MixFree's third layer
      {21, {0x90, 33, 127}, {{14, 2}}},   {21, {0xB0, 65, 60}, {{0, -4}}},   {21, {0xB1, 64, 62}, {}},
      {22, {0xB0, 24, 127}, {{35, 1}}},   {22, {0xB0, 24, 0}, {}},           {22, {0xB0, 27, 127}, {{15, 2}}},
      {22, {0xB3, 83, 1}, {{33, 1}}},     {23, {0xB0, 113, 127}, {{15, 2}}}, {24, {0xB0, 118, 0}, {{12, 0}}},
      {25, {0xB0, 117, 0}, {{12, 1}}},    {39, {0xB0, 115, 127}, {{10, 2}}}, {48, {0xB0, 107, 127}, {{12, 2}}},
      {43, {0x9E, 25, 127}, {{111, 2}}},  {43, {0xBE, 116, 127}, {{105, -1}}}, {43, {0xBE, 115, 0}, {}},
  };
  OpenMapped(cases[0].Type, "Mapped");
  int32_t type = cases[0].Type;
  for (const auto& c : cases) {
    if (c.Type != type) {
      Retype(type = c.Type, "Mapped");
      Nudges();  // reopening the outputs stops the stopped transport, which ends the nudge
    }
    Play(c.Message);
    EXPECT_EQ(Commands(), c.Offered) << c.Type << " " << int(c.Message[1]) << " " << int(c.Message[2]);
  }
}

// Virtual buttons and encoders, absolute values, and what the links see of unmapped controls.
TEST_F(MappedController, VirtualControlsReachTheLinks) {
  const struct {
    int32_t Type;
    TBytes Message;
    int32_t Number, Norm, Mode;
    float Step;
  } cases[] = {
      {2, {0xB0, 3, 127}, 131, 0, 2, 1.0f / 24},    {2, {0xB0, 50, 1}, 150, 0, 2, 1.0f / 24},
      {2, {0xB0, 77, 126}, 195, -2, 1, 1.0f / 24},  {4, {0xB0, 6, 127}, 5, 1, 1, 1.0f / 24},
      {4, {0xB0, 11, 127}, 11, -1, 1, 1.0f / 24},   {4, {0xB0, 20, 127}, 19, -1, 1, 1.0f / 24},
      {4, {0xB0, 41, 127}, 41, 65536, 0, 1.0f / 24}, {4, {0xB0, 45, 3}, 45, 3, 1, 1.0f / 96},
      {5, {0xB0, 50, 1}, 50, 0, 0, 1.0f / 24},      {5, {0xB0, 22, 127}, 22, 0, 2, 1.0f / 24},
      {18, {0xB0, 87, 64}, 87, 0, 2, 1.0f / 24},    {18, {0xB0, 20, 127}, 20, 65536, 0, 1.0f / 24},
      {22, {0xB8, 83, 127}, 128, -1, 1, 1.0f / 96}, {48, {0xB0, 20, 127}, 20, 65536, 0, 1.0f / 24},
      {48, {0xB0, 21, 64}, 21, 33026, 0, 1.0f / 24}, {20, {0xB0, 35, 65}, 35, 33542, 0, 1.0f / 24},
  };
  OpenMapped(cases[0].Type, "Mapped");
  int32_t type = cases[0].Type;
  for (const auto& c : cases) {
    if (c.Type != type) {
      Retype(type = c.Type, "Mapped");
      Nudges();  // reopening the outputs stops the stopped transport, which ends the nudge
    }
    Play(c.Message);
    const std::vector<TControllerMsg> got = Linked();
    ASSERT_EQ(got.size(), 1u) << c.Type << " " << int(c.Message[1]);
    EXPECT_EQ(got[0].Data1, c.Number) << c.Type << " " << int(c.Message[1]);
    EXPECT_EQ(got[0].Norm, c.Norm) << c.Type << " " << int(c.Message[1]);
    EXPECT_EQ(got[0].ValueMode, c.Mode) << c.Type << " " << int(c.Message[1]);
    EXPECT_FLOAT_EQ(got[0].Step, c.Step) << c.Type << " " << int(c.Message[1]);
  }
  // A released virtual button is ignored: no activity, no link.
  Retype(2, "Mapped");
  MIDIInLED = {};
  Play({0xB0, 3, 0});
  EXPECT_TRUE(Linked().empty());
  EXPECT_EQ(MIDIInLED.Tag, 0);
  Play({0xB0, 3, 127});
  EXPECT_EQ(MIDIInLED.Tag, 2);
}

TEST_F(MappedController, WheelsNudgeTheTempo) {
  const struct {
    int32_t Type;
    uint8_t Cc, V;
    double Factor;
  } cases[] = {
      {4, 47, 0, 0.25},  {4, 47, 29, 0.25}, {4, 47, 64, 1.0},   {4, 47, 98, 4.0},  {4, 47, 127, 4.0},
      {4, 47, 47, 1 - 0.75 * 17 / 34}, {5, 57, 98, 4.0},        {9, 90, 70, 1.0},  {9, 90, 107, 4.0},
      {9, 90, 0, 1 - 0.75 * 34 / 34},  {2, 24, 127, 0.25},      {2, 25, 127, 4.0}, {2, 25, 0, 1.0},
  };
  OpenMapped(cases[0].Type, "Mapped");
  int32_t type = cases[0].Type;
  for (const auto& c : cases) {
    if (c.Type != type) {
      Retype(type = c.Type, "Mapped");
      Nudges();  // reopening the outputs stops the stopped transport, which ends the nudge
    }
    Play({0xB0, c.Cc, c.V});
    const std::vector<double> got = Nudges();
    ASSERT_EQ(got.size(), 1u) << c.Type << " " << int(c.V);
    EXPECT_NEAR(got[0], c.Factor, 1e-9) << c.Type << " " << int(c.V);
  }
}

// The surface sends both a press and a release message: its buttons flip twice.
TEST_F(MappedController, CakewalkButtonsFlipOnEveryMessage) {
  OpenMapped(22, "Cakewalk");
  Play({0xB0, 81, 127});
  Play({0xB0, 81, 127});
  Play({0xB0, 82, 0});
  EXPECT_EQ(Buttons.Toggled, (std::vector<int32_t>{4, 4, 2}));
  Retype(9, "Cakewalk");  // the Photon's step-edit button follows the value instead
  Play({0xB0, 85, 127});
  Play({0xB0, 85, 127});
  Play({0xB0, 85, 0});
  EXPECT_EQ(Buttons.Toggled, (std::vector<int32_t>{4, 4, 2, 4, 4}));
}

TEST_F(MappedController, LaunchControlLightsAndUnlinks) {
  OpenSurface(43, "Launch Control");
  ASSERT_NE(dynamic_cast<TMIDIInDevice_LaunchControl*>(MIDIInDevices.at(0).get()), nullptr);
  EXPECT_EQ(Take(), (std::vector<TBytes>{{0xB0, 0x01, 0x0E}, {0x9E, 0x0A, 0x10}, {0x9E, 0x0B, 0x12},
                                         {0x9E, 0x1A, 0x10}, {0x9E, 0x1B, 0x10}, {0x9E, 0x1C, 0x11}}));
  // A button lights while held; a cursor key is echoed.
  Play({0x9E, 11, 127});
  Play({0x9E, 11, 0});
  Play({0x9E, 28, 127});
  Play({0xBE, 114, 127});
  EXPECT_EQ(Take(), (std::vector<TBytes>{{0x9E, 0x0B, 0x23}, {0x9E, 0x0B, 0x12}, {0x9E, 0x1C, 0x33}, {0xBE, 114, 127}}));
  SongMode = 1;
  ControllerRefreshFlags |= crfTransport;
  Pass();
  EXPECT_EQ(Take(), (std::vector<TBytes>{{0x9E, 9, 0x02}, {0x9E, 12, 0x01}, {0x9E, 25, 0x12}}));
  SongMode = 0;
  ControllerRefreshFlags |= crfTransport;
  Pass();
  EXPECT_EQ(Take(), (std::vector<TBytes>{{0x9E, 9, 0x20}}));
  ClearMIDIDevices();
  std::vector<TBytes> off;
  for (uint8_t ch = 0; ch < 16; ++ch) off.push_back({uint8_t(0xB0 | ch), 0, 0});
  EXPECT_EQ(Take(), off);
}

TEST_F(MappedController, NanoKontrolShowsRecordModeAndBeat) {
  OpenMapped(20, "nanoKONTROL");
  // The first pass of a process lights the beat; what follows is the transport's own.
  Pass();
  Take();
  Buttons.RecordDown = true;
  SongMode = 1;
  ControllerRefreshFlags |= crfTransport;
  Pass();
  EXPECT_EQ(Take(), (std::vector<TBytes>{{0x9D, 12, 127}, {0x9D, 15, 0}}));
  ControllerRefreshFlags |= crfTransport;
  Pass();
  EXPECT_TRUE(Take().empty());
  SongMode = 0;
}

}  // namespace
}  // namespace kw
