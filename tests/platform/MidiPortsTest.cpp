/*
 * Checks how port names are cleaned, how loopback ports route and trim messages, and how a system
 * enumerator behaves when its API cannot start. The loopback test works as one sequence: ports are
 * added, an input is opened on the second, and messages from both outputs show what reaches it
 * before errors are switched on.
 */
#include "platform/MidiPorts.h"

#include <gtest/gtest.h>

#include <vector>

namespace kw {
namespace {

TEST(MidiPorts, AlsaNamesLoseTheirClientAndPortNumbers) {
  // A trailing " 14:0" goes, but the "12:3" inside the last name stays because more text follows
  // it.
  struct {
    const char* In;
    const char* Out;
  } cases[] = {
      {"Midi Through:Midi Through Port-0 14:0", "Midi Through:Midi Through Port-0"},
      {"USB Keystation 61:USB Keystation 61 MIDI 1 24:0", "USB Keystation 61:USB Keystation 61 MIDI 1"},
      {"kwtest_seq:out", "kwtest_seq:out"},
      {"Port 12:3 inside", "Port 12:3 inside"},
  };
  for (auto& c : cases) EXPECT_EQ(StripAlsaPortNumbers(c.In), c.Out);
}

TEST(MidiPorts, LoopbackOutputsReachTheInputsOfTheirPort) {
  TLoopbackMidiPorts ports;
  int changes = 0;
  ports.SetPortsChangedHandler([&] { changes++; });
  ports.AddPort("A");
  ports.AddPort("B");
  EXPECT_EQ(changes, 2);
  ASSERT_EQ(ports.InputCount(), 2);
  std::vector<std::vector<uint8_t>> got;
  std::string error;
  auto in = ports.OpenInput(1, [&](const uint8_t* d, size_t n, double) { got.emplace_back(d, d + n); }, error);
  ASSERT_NE(in, nullptr);
  auto outA = ports.OpenOutput(0, error);
  auto outB = ports.OpenOutput(1, error);
  ASSERT_TRUE(outA && outB);
  // The input is open on port 1, so this note sent to port 0 must not be recorded; a leak would
  // make the later count 3.
  outA->SendShort(0x403C90);
  outB->SendShort(0x403C90);  // note on, 60, 64
  // The status sits in the low byte, so 0x05C0 is C0 then 05. The zero above them must not be
  // delivered as a third byte.
  outB->SendShort(0x05C0);    // program change: two bytes
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (std::vector<uint8_t>{0x90, 0x3C, 0x40}));
  EXPECT_EQ(got[1], (std::vector<uint8_t>{0xC0, 0x05}));
  in.reset();
  outB->SendShort(0x403C90);
  EXPECT_EQ(got.size(), 2u);  // closed: nothing more arrives

  ports.SetUnreadable(0, true);
  std::string name;
  EXPECT_FALSE(ports.InputName(0, name));
  ports.SetOpenError(1, "Device busy");
  EXPECT_EQ(ports.OpenOutput(1, error), nullptr);
  EXPECT_EQ(error, "Device busy");
  EXPECT_EQ(ports.OpenOutput(MIDI_MAPPER, error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST(MidiPorts, AnApiThatCannotOpenListsNoPorts) {
  // No JACK server answers under this name: the enumerator lists nothing and fails nothing.
  setenv("JACK_DEFAULT_SERVER", "kw-no-such-server", 1);
  // The enumerator is created after the variable is set, so that its connection attempt meets the
  // missing server.
  std::unique_ptr<TMidiPortEnumerator> ports = CreateSystemMidiPorts(TMidiApi::Jack);
  EXPECT_EQ(ports->InputCount(), 0);
  EXPECT_EQ(ports->OutputCount(), 0);
  std::string error;
  EXPECT_EQ(ports->OpenInput(0, nullptr, error), nullptr);
  EXPECT_FALSE(error.empty());
  unsetenv("JACK_DEFAULT_SERVER");
}

}  // namespace
}  // namespace kw
