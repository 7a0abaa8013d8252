// A controller link over a real port: another program's controller reaches a channel's volume
// through the link's formula.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/ChanList.h"
#include "engine/Channel.h"
#include "midi/LiveFixture.h"
#include "midi/MIDIDevices.h"
#include "midi/MIDIFixture.h"
#include "midi/RemoteControlServices.h"
#include "platform/WinMessages.h"
#include "song/EventIDs.h"
#include "support/BackgroundProgram.h"
#include "support/ForeignTools.h"
#include "support/JackTestServer.h"
#include "support/TempDir.h"

namespace kw {
namespace {

using test::PortListed;
using test::WaitFor;

// Sends controller 7 on MIDI channel 1 with each value once its go file exists.
constexpr const char* kKnobScript = R"(import sys, os, time, rtmidi
folder = sys.argv[1]
out = rtmidi.MidiOut(rtmidi.API_UNIX_JACK, 'kwknob43')
out.open_virtual_port('out')
for value in (64, 127):
    go = os.path.join(folder, 'go%d' % value)
    while not os.path.exists(go):
        time.sleep(0.01)
    out.send_message([0xB0, 7, value])
time.sleep(60)
)";

class RemoteControlsJack : public test::MIDIDeviceFixture {};

TEST_F(RemoteControlsJack, AnotherProgramsControllerDrivesAChannelsVolumeThroughAFormula) {
  if (!test::UseJackTestServer() || !test::PythonHasModule("rtmidi")) GTEST_SKIP() << "JACK or python3-rtmidi missing";
  test::TTempDir dir;
  const std::string script = dir.Path() + "/knob.py";
  std::ofstream(script) << kKnobScript;
  test::TBackgroundProgram player({"sh", "-c", "exec " KW_PYTHON " '" + script + "' '" + dir.Path() + "'"});
  std::unique_ptr<TMidiPortEnumerator> jack = CreateSystemMidiPorts(TMidiApi::Jack);
  SetMidiPorts(jack.get());
  ASSERT_TRUE(WaitFor([&] { return PortListed(*jack, "kwknob43:out"); }));

  ChanList().Clear();
  TPublicChannel* channel = ChanList().Add(std::make_unique<test::TRecordingChannel>());
  ResetRemoteLinks(1, false);
  auto link = NewRemoteControl(lfController);
  link->ControllerKey = 7;  // no port number, MIDI channel 1, controller 7
  link->EventID = 0;        // channel 0's volume
  link->Formula = AcquireFormula("1-Input");
  ControllerLinks.push_back(std::move(link));

  ListMIDIDevices();
  TMIDIInDevice* device = nullptr;
  for (auto& d : MIDIInDevices)
    if (d->PortName == "kwknob43:out") {
      d->Enabled = true;
      device = d.get();
    }
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(device->Port, -1);
  OpenMIDIInputs(-1);
  ASSERT_TRUE(device->PortOpen);

  // 64 is 33026 of 65536; through 1-Input 32510, which the volume holds in its own steps.
  for (const auto& [value, applied] : {std::pair{64, 32510}, std::pair{127, 0}}) {
    channel->Volume = 1;
    std::ofstream(dir.Path() + "/go" + std::to_string(value)) << "go";
    ASSERT_TRUE(WaitFor(
        [&] {
          ProcessMessages();
          return channel->Volume != 1;
        },
        10000))
        << value;
    EXPECT_EQ(channel->Volume, ScaleNormValue(applied, 0, 12800)) << value;
  }

  player.Stop();
  ResetRemoteLinks(1, false);
  ChanList().Clear();
  SaveMIDIDevices();
  SetMidiPorts(&Ports);
}

}  // namespace
}  // namespace kw
