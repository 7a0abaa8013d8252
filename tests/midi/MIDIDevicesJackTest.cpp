/*
 * Runs the device lists against a real JACK server. A jack_midiseq child process registers an
 * output port, which has to show up as an input here, open, deliver notes and then leave the lists
 * when the process stops. The test skips itself when no server or no jack_midiseq is found.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "midi/MIDIDevices.h"
#include "midi/MIDIFixture.h"
#include "platform/WinMessages.h"
#include "support/BackgroundProgram.h"
#include "support/JackTestServer.h"

namespace kw {
namespace {

using test::WaitFor;

TMIDIInDevice* FindDevice(const std::string& name) {
  for (const auto& d : MIDIInDevices)
    if (d->PortName == name) return d.get();
  return nullptr;
}

bool PortListed(TMidiPortEnumerator& ports, const std::string& name) {
  for (int32_t i = 0, n = ports.InputCount(); i < n; ++i) {
    std::string s;
    if (ports.InputName(i, s) && s == name) return true;
  }
  return false;
}

// Runs the MIDI refresh timer as the main window would, until it switches itself off.
void RunRefreshTimer() {
  for (int i = 0; i < 20 && MIDIRefreshTimerEnabled(); ++i) MIDIRefreshTimerTimer();
}

class MIDIDevicesJack : public test::MIDIDeviceFixture {};

TEST_F(MIDIDevicesJack, APortOfASecondClientIsListedAndItsGoingMakesOneCheckRescan) {
  if (!test::UseJackTestServer() || test::FindProgram("jack_midiseq").empty())
    GTEST_SKIP() << "no JACK server installed";
  std::unique_ptr<TMidiPortEnumerator> jack = CreateSystemMidiPorts(TMidiApi::Jack);
  SetMidiPorts(jack.get());

  test::TBackgroundProgram seq({"jack_midiseq", "kwtest_seq", "24000", "0", "60", "2000"});
  ASSERT_TRUE(seq.Started());
  ASSERT_TRUE(WaitFor([&] { return PortListed(*jack, "kwtest_seq:out"); }));
  ListMIDIDevices();
  TMIDIInDevice* device = FindDevice("kwtest_seq:out");
  ASSERT_NE(device, nullptr);
  device->Enabled = true;
  OpenMIDIInputs(-1);
  // Opening can replace a list entry with an object of its type's class, so the pointer is looked
  // up afresh.
  device = FindDevice("kwtest_seq:out");
  ASSERT_TRUE(device && device->PortOpen);
  EXPECT_TRUE(WaitFor([&] {  // its notes arrive
    ProcessMessages();
    return device->MessagesReceived > 0;
  }));
  RunRefreshTimer();  // the checks our own ports' registrations asked for change nothing
  const int32_t rescans = MIDIRescanCount();

  seq.Stop();
  ASSERT_TRUE(WaitFor([] { return MIDIRefreshTimerEnabled(); }));
  // The notice and the port's leaving the listing are waited for separately; checks run in between
  // would still find the old port.
  ASSERT_TRUE(WaitFor([&] { return !PortListed(*jack, "kwtest_seq:out"); }));
  RunRefreshTimer();
  EXPECT_EQ(MIDIRescanCount(), rescans + 1);
  EXPECT_EQ(FindDevice("kwtest_seq:out"), nullptr);
  // Saving also empties the lists, so no device is left on the JACK ports when jack is destroyed.
  SaveMIDIDevices();
  SetMidiPorts(&Ports);
}

}  // namespace
}  // namespace kw
