// A Mackie Control console over real ports: another program plays a recorded session (banks,
// V-pots, faders, jog, transport, free controls) into the surface's port on the JACK server
// and records what the surface sends; an outside MIDI library parses every message, and the
// transcript equals the one of the same session over loopback ports.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/MIDIThread.h"
#include "midi/MIDIDevice_MackieCU.h"
#include "midi/MIDIFixture.h"
#include "midi/SurfaceFixture.h"
#include "song/EventIDs.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "support/BackgroundProgram.h"
#include "support/ForeignTools.h"
#include "support/JackTestServer.h"
#include "support/TempDir.h"

namespace kw {
namespace {

using test::TBytes;
using test::WaitFor;

// Smoothing off first, so that values apply at once and nothing waits for the song to play.
const std::vector<TBytes> kSession = {
    {0x90, 51, 0x7F}, {0x90, 51, 0x00},                   // smoothing off
    {0x90, 48, 0x7F}, {0x90, 48, 0x00},                   // bank - 1
    {0x90, 47, 0x7F}, {0x90, 47, 0x00},                   // bank + 8
    {0xB0, 16, 0x03}, {0xB0, 17, 0x41},                   // V-pots
    {0x90, 33, 0x7F}, {0x90, 33, 0x00},                   // a V-pot push resets
    {0xE0, 0x54, 0x7F}, {0xE1, 0x00, 0x20}, {0xE8, 0x7F, 0x7F},  // faders, the master
    {0x90, 65, 0x7F}, {0xB0, 60, 0x01}, {0xB0, 60, 0x42}, {0x90, 65, 0x00},  // tempo jog
    {0x90, 64, 0x7F}, {0xB0, 60, 0x01}, {0x90, 64, 0x00},  // channel selection jog
    {0x90, 94, 0x7F}, {0x90, 94, 0x00}, {0x90, 93, 0x7F}, {0x90, 93, 0x00},  // play, stop
    {0x90, 16, 0x7F}, {0x90, 16, 0x00},                   // mute
    {0x90, 45, 0x7F}, {0x90, 45, 0x00},                   // free controls
    {0xE2, 0x00, 0x40}, {0xB0, 18, 0x02}, {0x90, 2, 0x7F}, // free slider, knob, button
    {0x90, 40, 0x7F}, {0x90, 40, 0x00},                   // back to panning
};

// Plays the session's steps into the feed given, a timer pass after each.
std::string Hex(const TBytes& message) {
  std::string line;
  char byte[4];
  for (uint8_t b : message) {
    std::snprintf(byte, sizeof byte, "%02X ", b);
    line += byte;
  }
  if (!line.empty()) line.pop_back();
  return line;
}

// Waits for file go<i> of the step, sends it, and once the test is done records every
// message the surface sent, checked by mido.
constexpr const char* kConsoleScript = R"(import sys, os, time, rtmidi, mido
folder, count = sys.argv[1], int(sys.argv[2])
steps = [bytes.fromhex(l) for l in open(os.path.join(folder, 'session')).read().split('\n') if l]
out = rtmidi.MidiOut(rtmidi.API_UNIX_JACK, 'kwmcu')
out.open_virtual_port('out')
got = []
inp = rtmidi.MidiIn(rtmidi.API_UNIX_JACK, 'kwmcuback')
inp.ignore_types(sysex=False, timing=True, active_sense=True)
inp.set_callback(lambda m, d: got.append(m[0]))
inp.open_virtual_port('in')
for i, step in enumerate(steps):
    go = os.path.join(folder, 'go%d' % i)
    while not os.path.exists(go):
        time.sleep(0.002)
    out.send_message(list(step))
done = os.path.join(folder, 'done')
while not os.path.exists(done):
    time.sleep(0.01)
n = -1
while n != len(got):
    n = len(got)
    time.sleep(0.3)
lines = []
for m in got:
    try:
        msg = mido.Message.from_bytes(m)
        data = msg.bytes()
        if msg.type == 'sysex':
            assert m[0] == 0xF0 and m[-1] == 0xF7 and all(b < 0x80 for b in m[1:-1])
        if msg.type == 'pitchwheel':
            assert -8192 <= msg.pitch <= 8191
        assert data == list(m)
        lines.append(' '.join('%02X' % b for b in data))
    except Exception as e:
        lines.append('BAD ' + ' '.join('%02X' % b for b in m) + ' ' + repr(e))
with open(os.path.join(folder, 'transcript~'), 'w') as f:
    f.write('\n'.join(lines) + '\n')
os.rename(os.path.join(folder, 'transcript~'), os.path.join(folder, 'transcript'))
)";

class MackieControlJack : public test::SurfaceFixture {
 protected:
  void SetUp() override {
    Prepare();
    MainVolumeAtStart = ProcessEventValue(kMainVolumeID, 0, REC_ReadBack);
  }
  void TearDown() override {
    StartSession();
    SurfaceFixture::TearDown();
  }
  int32_t MainVolumeAtStart = 0;
  // Each session starts alike: the song's tempo, main volume and modified state, and a
  // blink phase the first pass sends.
  void StartSession() {
    SetTempo(140.0, false);
    ProcessEventValue(kMainVolumeID, MainVolumeAtStart, REC_Apply);
    SetProjectModified(false);
    SyncBeatPhase = 2;
    ControllerTimerPass();
    SyncBeatPhase = 1;
  }
};

TEST_F(MackieControlJack, AnotherProgramsSessionGivesTheLoopbackTranscript) {
  if (!test::UseJackTestServer() || !test::PythonHasModule("rtmidi") || !test::PythonHasModule("mido"))
    GTEST_SKIP() << "JACK, python3-rtmidi or python3-mido missing";

  // The session over loopback ports.
  StartSession();
  OpenLoopbackSurface(kMackieControllerType, "Mackie");
  for (const TBytes& step : kSession) {
    Play(step);
    Pass();
  }
  ClearMIDIDevices();
  std::string expected;
  for (const TBytes& m : Take()) expected += Hex(m) + "\n";
  SaveMIDIDevices();
  Feed.reset();
  Capture.reset();

  // The same session from another program over the JACK server.
  Restore();
  StartSession();
  test::TTempDir dir;
  {
    std::ofstream session(dir.Path() + "/session");
    for (const TBytes& step : kSession) session << Hex(step) << "\n";
  }
  const std::string script = dir.Path() + "/console.py";
  std::ofstream(script) << kConsoleScript;
  test::TBackgroundProgram player(
      {"sh", "-c", "exec " KW_PYTHON " '" + script + "' '" + dir.Path() + "' " + std::to_string(kSession.size())});
  std::unique_ptr<TMidiPortEnumerator> jack = CreateSystemMidiPorts(TMidiApi::Jack);
  SetMidiPorts(jack.get());
  ASSERT_TRUE(WaitFor([&] { return test::PortListed(*jack, "kwmcu:out"); }));
  ASSERT_TRUE(WaitFor([&] {
    for (int32_t i = 0, n = jack->OutputCount(); i < n; ++i) {
      std::string s;
      if (jack->OutputName(i, s) && s == "kwmcuback:in") return true;
    }
    return false;
  }));
  LinkSurface(*jack, kMackieControllerType, "kwmcu:out", "kwmcuback:in");
  TMIDIInDevice* surface = nullptr;
  for (const auto& d : MIDIInDevices)
    if (d->PortName == "kwmcu:out") surface = d.get();
  ASSERT_TRUE(surface && dynamic_cast<TMIDIInDevice_MackieCU*>(surface) && surface->OutDevice);
  for (size_t i = 0; i < kSession.size(); ++i) {
    const uint32_t before = surface->MessagesReceived;
    std::ofstream(dir.Path() + "/go" + std::to_string(i)) << "go";
    ASSERT_TRUE(WaitFor([&] {
      ProcessMessages();
      return surface->MessagesReceived > before;
    })) << "step " << i;
    Pass();
  }
  ClearMIDIDevices();
  std::ofstream(dir.Path() + "/done") << "done";
  ASSERT_TRUE(WaitFor([&] { return std::ifstream(dir.Path() + "/transcript").good(); }, 20000));
  std::stringstream transcript;
  transcript << std::ifstream(dir.Path() + "/transcript").rdbuf();
  EXPECT_EQ(transcript.str(), expected);
  EXPECT_EQ(transcript.str().find("BAD"), std::string::npos);
  SaveMIDIDevices();
  SetMidiPorts(&Ports);
}

}  // namespace
}  // namespace kw
