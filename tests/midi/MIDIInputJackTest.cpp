#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/SysTools.h"
#include "midi/MIDIControllers.h"
#include "midi/MIDIDevices.h"
#include "midi/MIDIFixture.h"
#include "platform/WinMessages.h"
#include "support/BackgroundProgram.h"
#include "support/ForeignTools.h"
#include "support/JackTestServer.h"
#include "support/TempDir.h"

namespace kw {
namespace {

using test::WaitFor;

// Plays over JACK with python3-rtmidi once the go file exists: a note, timing clock, active
// sensing, a time code quarter frame, a 3,000-byte block python3-mido makes, a note-off; then
// writes the block's bytes in hex to the done file.
constexpr const char* kPlayScript = R"(import sys, os, time, rtmidi, mido
go, done = sys.argv[1], sys.argv[2]
out = rtmidi.MidiOut(rtmidi.API_UNIX_JACK, 'kwplay42')
out.open_virtual_port('out')
while not os.path.exists(go):
    time.sleep(0.01)
block = mido.Message('sysex', data=[(i * 7) % 128 for i in range(2998)]).bytes()
for m in ([0x90, 60, 100], [0xF8], [0xFE], [0xF1, 0x25], block, [0x80, 60, 0]):
    out.send_message(m)
    time.sleep(0.05)
with open(done + '.tmp', 'w') as f:
    f.write(' '.join('%02x' % b for b in block))
os.rename(done + '.tmp', done)
time.sleep(60)
)";

struct TReceived {
  uint32_t Message;
  std::vector<uint8_t> SysEx;
  uint8_t Flags;
  uint32_t Time;
};

// The device every port gets: it keeps what its port's drain hands it.
class TKeepingDevice : public TMIDIInDevice {
 public:
  void InputCallback(uint32_t message, const std::vector<uint8_t>& sysEx, uint8_t flags) override {
    Got.push_back({message, sysEx, flags, MIDIEventTime});
  }
  std::vector<TReceived> Got;
};

class TKeepingFamily : public TMIDIControllerFamily {
 public:
  std::unique_ptr<TMIDIInDevice> ReclassMIDIDevice(std::unique_ptr<TMIDIInDevice> device) override {
    if (dynamic_cast<TKeepingDevice*>(device.get())) return device;
    auto d = std::make_unique<TKeepingDevice>();
    d->CopySettingsFrom(*device);
    return d;
  }
};

bool PortListed(TMidiPortEnumerator& ports, const std::string& name) {
  for (int32_t i = 0, n = ports.InputCount(); i < n; ++i) {
    std::string s;
    if (ports.InputName(i, s) && s == name) return true;
  }
  return false;
}

class MIDIInputJack : public test::MIDIDeviceFixture {};

// A real port: what another program plays reaches the device through the device lists'
// opening, the ring and the hidden window, as in the running program.
TEST_F(MIDIInputJack, AnotherProgramsMessagesArriveStampedAndLongBlocksInBuffers) {
  if (!test::UseJackTestServer() || !test::PythonHasModule("rtmidi") || !test::PythonHasModule("mido"))
    GTEST_SKIP() << "JACK, python3-rtmidi or python3-mido missing";
  test::TTempDir dir;
  const std::string script = dir.Path() + "/play.py", go = dir.Path() + "/go", done = dir.Path() + "/done";
  std::ofstream(script) << kPlayScript;
  test::TBackgroundProgram player({"sh", "-c", "exec " KW_PYTHON " '" + script + "' '" + go + "' '" + done + "'"});
  std::unique_ptr<TMidiPortEnumerator> jack = CreateSystemMidiPorts(TMidiApi::Jack);
  SetMidiPorts(jack.get());
  TKeepingFamily family;
  SetMIDIControllers(&family);
  ASSERT_TRUE(WaitFor([&] { return PortListed(*jack, "kwplay42:out"); }));

  ListMIDIDevices();
  TMIDIInDevice* device = nullptr;
  for (auto& d : MIDIInDevices)
    if (d->PortName == "kwplay42:out") d->Enabled = true;
  OpenMIDIInputs(-1);
  for (auto& d : MIDIInDevices)
    if (d->PortName == "kwplay42:out") device = d.get();
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(device->PortOpen);
  auto* keeping = dynamic_cast<TKeepingDevice*>(device);
  ASSERT_NE(keeping, nullptr);

  const uint32_t before = TimeGetTime();
  std::ofstream(go) << "go";
  ASSERT_TRUE(WaitFor(
      [&] {
        ProcessMessages();
        return !keeping->Got.empty() && keeping->Got.back().Message == 0x3C80;
      },
      10000));
  const uint32_t after = TimeGetTime();
  ASSERT_TRUE(WaitFor([&] { return std::ifstream(done).good(); }));
  std::vector<uint8_t> block;
  {
    std::ifstream in(done);
    for (std::string hex; in >> hex;) block.push_back(static_cast<uint8_t>(std::stoi(hex, nullptr, 16)));
  }
  ASSERT_EQ(block.size(), 3000u);

  std::vector<uint32_t> shorts;
  std::vector<size_t> sizes;
  std::vector<uint8_t> joined;
  for (const TReceived& r : keeping->Got) {
    EXPECT_EQ(r.Flags, kPortInputFlags);
    EXPECT_LE(r.Time - before, after - before);  // stamped when it arrived
    if (r.Message == 0xF0) {
      sizes.push_back(r.SysEx.size());
      joined.insert(joined.end(), r.SysEx.begin(), r.SysEx.end());
    } else {
      EXPECT_TRUE(r.SysEx.empty());
      shorts.push_back(r.Message);
    }
  }
  // Timing clock and active sensing are dropped; the quarter frame arrives.
  EXPECT_EQ(shorts, (std::vector<uint32_t>{0x643C90, 0x25F1, 0x3C80}));
  EXPECT_EQ(sizes, (std::vector<size_t>{1024, 1024, 952}));
  EXPECT_EQ(joined, block);

  player.Stop();
  SaveMIDIDevices();
  SetMIDIControllers(&Controllers);
  SetMidiPorts(&Ports);
}

}  // namespace
}  // namespace kw
