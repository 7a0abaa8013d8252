// NRPN surfaces on loopback ports: parameter runs played into the port become virtual
// controllers for the links, transport commands, main-window buttons and tempo nudges.
#include <gtest/gtest.h>

#include <cmath>

#include "midi/MIDIDevice_StudioMix.h"
#include "midi/MappedSurfaceFixture.h"
#include "song/ModelSwitches.h"

namespace kw {
namespace {

class NrpnSurface : public test::MappedSurfaceFixture {
 protected:
  // Parameter p with value v: number MSB and LSB, then the value's MSB (and LSB with
  // fourteen bits).
  void Nrpn(int32_t p, int32_t v, bool fourteenBits) {
    Cc(99, uint8_t(p >> 7));
    Cc(98, uint8_t(p & 127));
    if (fourteenBits) {
      Cc(6, uint8_t(v >> 7));
      Cc(38, uint8_t(v & 127));
    } else {
      Cc(6, uint8_t(v));
    }
  }
};

struct TLinkCase {
  int32_t P, V;
  int32_t Number, Norm, Mode;
};

void ExpectLinked(const std::vector<TControllerMsg>& got, const TLinkCase& c) {
  ASSERT_EQ(got.size(), 1u) << c.P << " " << c.V;
  EXPECT_EQ(got[0].Data1, c.Number) << c.P;
  EXPECT_EQ(got[0].Norm, c.Norm) << c.P;
  EXPECT_EQ(got[0].ValueMode, c.Mode) << c.P;
}

TEST_F(NrpnSurface, StudioMixParametersBecomeVirtualControllers) {
  OpenMapped(1, "StudioMix");
  ASSERT_NE(dynamic_cast<TMIDIInDevice_StudioMix*>(&Device()), nullptr);
  const TLinkCase cases[] = {
      {3503, 8064, 131, 32768, 0},  // fader: 128 below the travel, 15872 steps of it
      {3500, 100, 128, 0, 0},       {3507, 16383, 135, 65536, 0}, {4503, 16000, 192, 65536, 0},
      {500, 3, 136, 3, 1},          {1507, 16382, 151, -2, 1},    // signed 14-bit increments
      {4500, 1, 4289, 1, 1},        {4501, 16383, 4290, -1, 1},   // the master encoders' own numbers
      {2500, 1, 152, 0, 2},         {2507, 1, 159, 0, 2},         {4502, 1, 195, 0, 2},
  };
  for (const TLinkCase& c : cases) {
    Nrpn(c.P, c.V, true);
    ExpectLinked(Linked(), c);
  }
  // A switch acts on value 1 only; other values are swallowed and show no activity.
  MIDIInLED = {};
  Nrpn(2500, 0, true);
  Nrpn(2503, 2, true);
  EXPECT_TRUE(Linked().empty());
  EXPECT_EQ(MIDIInLED.Tag, 0);
  // The value needs its LSB: the MSB alone completes nothing.
  Cc(99, 27);
  Cc(98, 47);
  Cc(6, 63);
  EXPECT_TRUE(Linked().empty());
  Cc(38, 0);
  ExpectLinked(Linked(), {3503, 8064, 131, 32768, 0});
}

TEST_F(NrpnSurface, StudioMixButtonsRunCommandsAndNudgeTheTempo) {
  OpenMapped(1, "StudioMix");
  // A parameter selection alone is swallowed: no activity.
  MIDIInLED = {};
  Cc(99, 46);
  Cc(98, 115);
  EXPECT_EQ(MIDIInLED.Tag, 0);
  EXPECT_EQ(MIDIInLED.Countdown, 0);
  // Its value completes it: 6003 at 0 plays nothing.
  Cc(6, 0);
  Cc(38, 0);
  EXPECT_TRUE(Commands().empty());

  struct TCommandCase {
    int32_t P, V;
    std::vector<std::pair<int32_t, int32_t>> Offered;
  } cases[] = {
      {6003, 1, {{10, 2}}}, {6003, 0, {}}, {6003, 2, {}},  // play only on value 1
      {6004, 0, {}},        {6002, 1, {{11, 2}}},         {6002, 0, {{11, 0}}},
      {6005, 1, {{15, 2}}}, {6000, 1, {{13, 2}}},         {6000, 0, {{13, 0}}},
      {7000, 16380, {{0, -4}}}, {7000, 5, {{0, 5}}},
  };
  for (const TCommandCase& c : cases) {
    Nrpn(c.P, c.V, true);
    EXPECT_EQ(Commands(), c.Offered) << c.P << " " << c.V;
  }
  // A command lights the activity LED as handled.
  MIDIInLED = {};
  Nrpn(6002, 1, true);
  EXPECT_EQ(MIDIInLED.Tag, 2);
  Nrpn(6002, 0, true);

  const std::pair<int32_t, double> nudges[] = {{7, 4.0}, {16377, 0.25}, {0, 1.0}, {1, 1 + (std::pow(10, 1 / 7.0) - 1) / 3}};
  for (const auto& [v, factor] : nudges) {
    Nrpn(7001, v, true);
    const std::vector<double> got = Nudges();
    ASSERT_EQ(got.size(), 1u) << v;
    EXPECT_NEAR(got[0], factor, 1e-9) << v;
    EXPECT_NEAR(TempoNudge, factor, 1e-9);
  }
  // The buttons of the main window and the channel rack's selection, on value 1.
  for (int32_t p = 5000; p <= 5004; ++p) {
    Nrpn(p, 1, true);
    Nrpn(p, 0, true);
  }
  EXPECT_EQ(Buttons.Toggled, (std::vector<int32_t>{4, 2, 0}));
  EXPECT_EQ(Buttons.ChannelSteps, (std::vector<int32_t>{-1, 1}));
}

TEST_F(NrpnSurface, ReMOTESLEncodersAccelerate) {
  OpenMapped(12, "ReMOTE SL");
  ASSERT_NE(dynamic_cast<TMIDIInDevice_ReMOTESL*>(&Device()), nullptr);
  const struct {
    int32_t V, Norm;
    double Step;
  } cases[] = {{70, 1, std::sqrt(6.0) / 96}, {65, 1, 1.0 / 96}, {58, -1, std::sqrt(6.0) / 96}, {63, -1, 1.0 / 96},
               {64, 0, 1.0 / 96}};
  for (const auto& c : cases) {
    Nrpn(130, c.V, false);  // a 7-bit value completes with controller 6
    const std::vector<TControllerMsg> got = Linked();
    ASSERT_EQ(got.size(), 1u) << c.V;
    EXPECT_EQ(got[0].Data1, 130);
    EXPECT_EQ(got[0].Norm, c.Norm) << c.V;
    EXPECT_EQ(got[0].ValueMode, 1);
    EXPECT_NEAR(got[0].Step, c.Step, 1e-6) << c.V;
  }
  // Buttons and 7-bit faders by their ranges.
  Nrpn(300, 1, false);
  ExpectLinked(Linked(), {300, 1, 222, 65536, 2});
  Nrpn(400, 127, false);
  ExpectLinked(Linked(), {400, 127, 204, 65536, 0});
  Nrpn(400, 1, false);
  ExpectLinked(Linked(), {400, 1, 204, 0, 0});
  // Transport parameters; alt mode turns rewind and fast forward into tempo nudges and the
  // undo parameter into redo.
  Nrpn(3, 1, false);
  Nrpn(0, 1, false);
  Nrpn(0, 0, false);
  Nrpn(10, 1, false);
  Nrpn(11, 1, false);
  Nrpn(10, 1, false);
  Nrpn(0, 1, false);
  Nrpn(1, 1, false);
  Nrpn(1, 0, false);
  EXPECT_EQ(Commands(), (std::vector<std::pair<int32_t, int32_t>>{{10, 1}, {13, 2}, {13, 0}, {20, 1}, {21, 1}}));
  EXPECT_EQ(Nudges(), (std::vector<double>{0.5, 2.0, 1.0}));
  // Pitch bend in alt mode nudges the tempo.
  Play({0xE0, 0x7F, 0x7F});
  Play({0xE0, 0x00, 0x00});
  EXPECT_EQ(Nudges(), (std::vector<double>{4.0, 0.25}));
}

TEST_F(NrpnSurface, BCF2000FadersWaitForTheirLSB) {
  OpenMapped(15, "BCF2000");
  ASSERT_NE(dynamic_cast<TMIDIInDevice_BCF2000*>(&Device()), nullptr);
  Cc(99, 600 >> 7);
  Cc(98, 600 & 127);
  Cc(6, 8000 >> 7);
  EXPECT_TRUE(Linked().empty());
  Cc(38, 8000 & 127);
  ExpectLinked(Linked(), {600, 8000, 276, 32002, 0});  // round(8000 x 65536 / 16383)
  Nrpn(512, 16383, true);
  ExpectLinked(Linked(), {512, 16383, 188, 65536, 0});
  // Below the threshold a parameter completes with controller 6 alone.
  Nrpn(300, 1, false);
  ExpectLinked(Linked(), {300, 1, 222, 65536, 2});
}

TEST_F(NrpnSurface, PCRSlidersTransportAndWheel) {
  OpenMapped(3, "PCR");
  ASSERT_NE(dynamic_cast<TMIDIInDevice_EdirolPCR*>(&Device()), nullptr);
  const std::pair<uint8_t, int32_t> sliders[] = {{127, 65536}, {1, 0}, {0, 0}, {64, 32768}};
  for (const auto& [v, norm] : sliders) {
    Cc(17, v);
    ExpectLinked(Linked(), {17, v, 17, norm, 0});
  }
  Nrpn(1, 1, true);
  Nrpn(1, 0, true);
  Nrpn(2, 5, true);
  EXPECT_EQ(Commands(), (std::vector<std::pair<int32_t, int32_t>>{{14, 2}, {14, 0}, {12, 2}}));
  // The wheel: jog offered to a menu, then (nothing took it) the tempo nudge.
  Cc(119, 0);
  Cc(119, 127);
  EXPECT_EQ(Commands(), (std::vector<std::pair<int32_t, int32_t>>{{0, -64}, {0, 63}}));
  EXPECT_EQ(Nudges(), (std::vector<double>{0.25, 4.0}));
  // Step editing follows the parameter.
  Nrpn(3, 1, true);
  Nrpn(3, 1, true);
  EXPECT_EQ(Buttons.Toggled, (std::vector<int32_t>{4}));
  EXPECT_TRUE(StepEditing);
}

TEST_F(NrpnSurface, MS20ParametersAreSwitchesByNumber) {
  OpenMapped(6, "MS-20");
  ASSERT_NE(dynamic_cast<TMIDIInDevice_MS20*>(&Device()), nullptr);
  Nrpn(517, 0, false);
  ExpectLinked(Linked(), {517, 0, 133, 65536, 0});
  Nrpn(5, 99, false);
  ExpectLinked(Linked(), {5, 99, 133, 0, 0});
  // Plain controllers take the generic path.
  Cc(7, 127);
  ExpectLinked(Linked(), {7, 127, 7, 65536, 0});
}

}  // namespace
}  // namespace kw
