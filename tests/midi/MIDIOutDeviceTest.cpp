#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "midi/MIDIInDevice.h"
#include "midi/MIDIOutDevice.h"
#include "platform/MidiPorts.h"

namespace kw {
namespace {

class MIDIOutDeviceSends : public ::testing::Test {
 protected:
  void SetUp() override {
    Previous = SetMidiPorts(&Ports);
    Ports.AddPort("Out");
    std::string error;
    In = Ports.OpenInput(0, [this](const uint8_t* d, size_t n, double) {
      std::lock_guard<std::mutex> lock(Lock);
      Received.emplace_back(d, d + n);
    }, error);
  }
  void TearDown() override { SetMidiPorts(Previous); }
  TLoopbackMidiPorts Ports;
  TMidiPortEnumerator* Previous = nullptr;
  std::unique_ptr<TMidiInPort> In;
  std::mutex Lock;
  std::vector<std::vector<uint8_t>> Received;
};

// Short and long messages reach the port; a long one of up to 65535 bytes, no longer; a
// closed port takes nothing.
TEST_F(MIDIOutDeviceSends, ShortAndLongMessagesUpToTheLimit) {
  TMIDIOutDevice out;
  std::string error;
  ASSERT_TRUE(out.OpenPort(0, error));
  EXPECT_TRUE(out.SendShortMsg(0x7F403C90));  // the port byte is not sent
  std::vector<uint8_t> sysex(kMaxLongMsgBytes, 0x11);
  sysex.front() = 0xF0;
  sysex.back() = 0xF7;
  EXPECT_TRUE(out.PutLongMsg(sysex.data(), sysex.size()));
  sysex.push_back(0xF7);
  EXPECT_FALSE(out.PutLongMsg(sysex.data(), sysex.size()));
  EXPECT_FALSE(out.PutLongMsg(sysex.data(), 0));
  ASSERT_EQ(Received.size(), 2u);
  EXPECT_EQ(Received[0], (std::vector<uint8_t>{0x90, 0x3C, 0x40}));
  EXPECT_EQ(Received[1].size(), kMaxLongMsgBytes);
  out.CloseOutput();
  EXPECT_FALSE(out.SendShortMsg(0x403C90));
  EXPECT_EQ(Received.size(), 2u);
}

// A surface device sends on the output linked with it, and nowhere without one.
TEST_F(MIDIOutDeviceSends, AnInputDeviceSendsOnItsLinkedOutput) {
  TMIDIOutDevice out;
  std::string error;
  ASSERT_TRUE(out.OpenPort(0, error));
  TMIDIInDevice surface;
  surface.SendShortMsg(0x7FB0);
  EXPECT_TRUE(Received.empty());
  surface.SetOutDevice(&out);
  surface.SendShortMsg(0x7FB0);
  EXPECT_EQ(Received, (std::vector<std::vector<uint8_t>>{{0xB0, 0x7F, 0x00}}));
}

}  // namespace
}  // namespace kw
