/*
 * Checks how a MIDI port's name leads to a controller type, and what follows from that type: its
 * info text, its default port number, the output that belongs to its input, and the device class
 * that handles it. The first tests are plain tables of names and results. The reclassing test
 * changes the global class registry and restores it, and the final fixture runs the steps together
 * by listing loopback ports and reading the types and port numbers the devices received.
 */
#include "midi/MIDIControllers.h"

#include <gtest/gtest.h>

#include "midi/MIDIDevice_QmRemote.h"
#include "midi/MIDIDevices.h"
#include "midi/MIDIFixture.h"

namespace kw {
namespace {

// Type 0 is the generic controller and the answer for unknown names. Related names must not shadow
// one another: "nanoKONTROL2" is 34 although it starts with "nanoKONTROL", which is 20. Some names
// must match whole, so "BASE 2" is not a BASE.
TEST(ControllerChoice, APortsNameGivesItsControllerType) {
  const std::pair<const char*, int32_t> cases[] = {
      {"Launchpad S", 38},
      {"Launchpad Mini", 26},
      {"Launchkey 49", 39},
      {"Launchkey MIDI", 50},
      {"Launch Control XL", 43},
      {"Launch Control", 43},
      {"BASE", 47},
      {"base", 47},
      {"BASE 2", 0},
      {"Akai APC40 MIDI 1", 28},
      {"MIDIIN2 (Akai APC40)", 28},
      {"Akai APC20", 27},
      {"padKONTROL 1 PORT A", 32},
      {"padKONTROL 1 PORT B", 0},
      {"nanoKONTROL2", 34},
      {"nanoKONTROL", 20},
      {"microKONTROL", 7},
      {"Oxygen 25", 23},
      {"Oxygen 61", 24},
      {"Maschine Mikro MK2 In", 31},
      {"Maschine Controller", 30},
      {"MIDIIN2 (Panorama P4)", 36},
      {"Reloop KeyFadr", 48},
      {"Numark ORBIT", 52},
      {"1:EDIROL PCR 1", 3},
      {"CNTRL_R", 46},
      {"Midi Through:Midi Through Port-0", 0},
      // ALSA names: as shown, and as the makers' system names the port when that matches
      {"Launchpad S:Launchpad S MIDI 1", 38},
      {"BASE:BASE MIDI 1", 47},
      {"BASE:BASE MIDI 2", 0},
      {"Panorama P4:Panorama P4 MIDI 2", 36},
      {"Numark ORBIT:Numark ORBIT MIDI 1", 52},
  };
  for (auto [name, type] : cases) EXPECT_EQ(ControllerTypeFromPortName(name), type) << name;
}

// The number at the end of the ALSA name decides the form. Port 1 is the bare client name; port 2
// becomes "MIDIIN2 (...)" for an input and "MIDIOUT2 (...)" for an output.
TEST(ControllerChoice, LegacyPortNames) {
  const std::tuple<const char*, bool, const char*> cases[] = {
      {"Akai APC40:Akai APC40 MIDI 1", false, "Akai APC40"},
      {"Akai APC40:Akai APC40 MIDI 2", false, "MIDIIN2 (Akai APC40)"},
      {"Akai APC40:Akai APC40 MIDI 2", true, "MIDIOUT2 (Akai APC40)"},
      {"Midi Through:Midi Through Port-0", false, ""},
      {"BASE", false, ""},
  };
  for (auto [name, output, legacy] : cases) EXPECT_EQ(LegacyPortName(name, output), legacy) << name;
}

TEST(ControllerChoice, TheNameTableFindsTypesIgnoringCase) {
  // The whole name has to match, so "Akai APC4" gives -1, not found. The remote's -2 is a real
  // type, so a test for negative values would confuse the two.
  const std::pair<const char*, int32_t> cases[] = {
      {"akai apc40", 28}, {"QMREMOTE CONTROLLER", -2}, {"(generic controller)", 0},
      {"Numark Orbit", 52}, {"Novation Launchpad S", 38}, {"Akai APC4", -1}, {"", -1}};
  for (auto [name, type] : cases) EXPECT_EQ(ControllerTypeByName(name), type) << name;
  EXPECT_EQ(ControllerInfoOfType(8), "^^works as generic controller^");
  EXPECT_EQ(ControllerInfoOfType(49), "^^(supports feedback)^");
  EXPECT_EQ(ControllerInfoOfType(48), "");
}

TEST(ControllerChoice, DefaultPortsOfTypes) {
  // Types 26 and 38 share port 115, so a default port doesn't identify a type. Types 0 and 7 have
  // none and give -1.
  const std::pair<int32_t, int32_t> cases[] = {{16, 100}, {26, 115}, {38, 115}, {46, 171}, {41, 175},
                                               {52, 210}, {-2, 250}, {0, -1},   {7, -1},   {49, 205}};
  for (auto [type, port] : cases) EXPECT_EQ(DefaultPortOfType(type), port) << type;
}

TEST(ControllerChoice, OutputsMatchTheirInputsHardware) {
  struct TCase {
    int32_t Type;
    const char* In;
    const char* Out;
    bool Match;
  };
  // The rule depends on the type. Type 36 pairs second input with second output, in either naming
  // style, while type 51 pairs its second input with the plain first output. Type 26 wants the
  // same name apart from case, so a trailing " 2" is another unit.
  const TCase cases[] = {
      {36, "MIDIIN2 (Panorama P4)", "MIDIOUT2 (Panorama P4)", true},
      {36, "Panorama P4:Panorama P4 MIDI 2", "Panorama P4:Panorama P4 MIDI 2", true},
      {36, "Panorama P4:Panorama P4 MIDI 2", "Panorama P4:Panorama P4 MIDI 1", false},
      {50, "Launchkey MIDI", "LAUNCHKEY MIDI", true},
      {50, "Launchkey MIDI", "Launchkey 49", false},
      {51, "MIDIIN2 (Impact LX49)", "Impact LX49", true},
      {26, "Launchpad Mini", "LAUNCHPAD MINI", true},
      {26, "Launchpad Mini", "Launchpad Mini 2", false},
  };
  for (const TCase& c : cases) {
    TMIDIInDevice in;
    in.SetType(c.Type);
    in.PortName = c.In;
    TMIDIOutDevice out;
    out.PortName = c.Out;
    EXPECT_EQ(MatchOutputPort(in, out), c.Match) << c.In << " / " << c.Out;
  }
}

// Adds nothing to its base; it exists so that dynamic_cast can tell a rebuilt device from the
// original.
class TSurface : public TMIDIInDevice {};

TEST(ControllerChoice, ReclassingKeepsTheRightClassAndMovesTheSettingsToANewOne) {
  // The type's built-in class is put back at the end.
  const TControllerClass builtIn = ControllerClassOfType(28);
  // An empty entry makes type 28 count as having no class of its own, whatever was registered
  // before.
  RegisterControllerClass(28, TControllerClass{});
  auto generic = std::make_unique<TMIDIInDevice>();
  generic->SetType(28);
  TMIDIInDevice* same = generic.get();
  // Ownership passes through the call, so the raw address taken beforehand is what shows that the
  // same object came back.
  EXPECT_EQ(ReclassMIDIDevice(std::move(generic)).get(), same);  // a type without a class

  RegisterControllerClass<TSurface>(28);
  auto d = std::make_unique<TMIDIInDevice>();
  d->SetType(28);
  d->PortName = "Akai APC40";
  // These values are set by hand so that a setting lost in the move to the new object would show
  // up below.
  d->DeviceIndex = 4;
  d->Port = 120;
  d->Enabled = true;
  TMIDIOutDevice out;
  d->SetOutDevice(&out);
  std::unique_ptr<TMIDIInDevice> r = ReclassMIDIDevice(std::move(d));
  ASSERT_NE(dynamic_cast<TSurface*>(r.get()), nullptr);
  EXPECT_EQ(r->ControllerType, 28);
  EXPECT_EQ(r->PortName, "Akai APC40");
  EXPECT_EQ(r->DeviceIndex, 4);
  EXPECT_EQ(r->Port, 120);
  EXPECT_TRUE(r->Enabled);
  EXPECT_EQ(r->OutDevice, &out);
  // The link runs both ways. The old device is gone by now, so the output must point at its
  // replacement.
  EXPECT_EQ(out.LinkedIn, r.get());
  TMIDIInDevice* kept = r.get();
  // The device already has the registered class and is handed back as it is. The returned owner
  // dies with this statement, so kept is compared here and not used again.
  EXPECT_EQ(ReclassMIDIDevice(std::move(r)).get(), kept);
  RegisterControllerClass(28, builtIn);

  auto remote = std::make_unique<TMIDIInDevice_QmRemote>();
  TMIDIInDevice* remoteSame = remote.get();
  // The remote keeps its class too, though no type was set on it here.
  EXPECT_EQ(ReclassMIDIDevice(std::move(remote)).get(), remoteSame);
}

// The device lists with the built-in tables: port numbers by type, one more for a second
// device of a type.
class ControllerChoiceLists : public test::MIDIDeviceFixture {
 protected:
  void SetUp() override {
    MIDIDeviceFixture::SetUp();
    // Comes after the base SetUp, so the built-in tables are in force when a test lists its ports.
    SetMIDIControllers(nullptr);
  }
};

TEST_F(ControllerChoiceLists, DevicesTakeTheirTypesDefaultPort) {
  Ports.AddPort("Livid CNTRL_R");
  Ports.AddPort("CNTRL_R");
  Ports.AddPort("Launchpad Mini");
  // The same name twice stands for two units of one model: the first gets 115 and the second 116.
  Ports.AddPort("Launchpad Mini");
  Ports.AddPort("BASE:BASE MIDI 1");
  Ports.AddPort("Keys");
  ListMIDIDevices();
  // One pair of type and port for each added port, in the order of adding. "Livid CNTRL_R" comes
  // out as generic, while the bare "CNTRL_R" is type 46.
  const std::pair<int32_t, int32_t> expected[] = {{0, -1}, {46, 171}, {26, 115}, {26, 116}, {47, 200}, {0, -1}};
  // The loop below indexes the devices by this table, so a wrong count has to end the test here.
  ASSERT_EQ(MIDIInDevices.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(In(i).ControllerType, expected[i].first) << i;
    EXPECT_EQ(In(i).Port, expected[i].second) << i;
  }
  // The outputs of the same names pair with them.
  EXPECT_EQ(Out(2).Port, 171);
  // Output indexes run one ahead of the inputs here: Out(2) belongs to In(1) with 171, and Out(5)
  // to In(4) with 200.
  EXPECT_EQ(Out(5).Port, 200);
}

}  // namespace
}  // namespace kw
