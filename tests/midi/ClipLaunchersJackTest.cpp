// Clip launchers over real ports: another program plays recorded sessions (system
// exclusive included) into the surfaces' ports on the JACK server and records what they
// send; an outside MIDI library parses every message, and each transcript equals the one
// of the same session over loopback ports. The MASCHINE's encoders are answered while the
// GUI thread holds the messages undrained.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/ControllerBroadcasts.h"
#include "engine/MIDIThread.h"
#include "midi/LiveFixture.h"
#include "midi/MIDIDevice_APC.h"
#include "midi/MIDIDevice_MASCHINE.h"
#include "midi/MIDIFixture.h"
#include "midi/SurfaceFixture.h"
#include "midi/SurfaceJackSession.h"
#include "song/PLTrackInfo.h"
#include "support/BackgroundProgram.h"
#include "support/ForeignTools.h"
#include "support/JackTestServer.h"
#include "support/TempDir.h"

namespace kw {
namespace {

using test::TBytes;
using test::WaitFor;
using TLauncherSession = std::vector<TBytes>;

std::string LauncherHex(const TBytes& message) {
  std::string line;
  char byte[4];
  for (uint8_t b : message) {
    std::snprintf(byte, sizeof byte, "%02X ", b);
    line += byte;
  }
  if (!line.empty()) line.pop_back();
  return line;
}

// Waits for file go<i> of each step and sends it, then writes what came back so far to
// ack<i>; once the test is done it records every message the surface sent, checked by mido.
constexpr const char* kLauncherScript = R"(import sys, os, time, rtmidi, mido
folder, name = sys.argv[1], sys.argv[2]
steps = [bytes.fromhex(l) for l in open(os.path.join(folder, 'session')).read().split('\n') if l]
out = rtmidi.MidiOut(rtmidi.API_UNIX_JACK, name)
out.open_virtual_port('out')
got = []
inp = rtmidi.MidiIn(rtmidi.API_UNIX_JACK, name + 'back', queue_size_limit=65536)
inp.ignore_types(sysex=False, timing=True, active_sense=True)
inp.open_virtual_port('in')
def hexes(ms):
    return '\n'.join(' '.join('%02X' % b for b in m) for m in ms) + '\n'
def publish(file, text):
    with open(os.path.join(folder, file + '~'), 'w') as f:
        f.write(text)
    os.rename(os.path.join(folder, file + '~'), os.path.join(folder, file))
for i, step in enumerate(steps):
    go = os.path.join(folder, 'go%d' % i)
    while not os.path.exists(go):
        drain()
        time.sleep(0.002)
    out.send_message(list(step))
    time.sleep(0.2)
    drain()
    publish('ack%d' % i, hexes(list(got)))
done = os.path.join(folder, 'done')
while not os.path.exists(done):
    drain()
    time.sleep(0.01)
n = -1
drain()
while n != len(got):
    n = len(got)
    time.sleep(0.3)
    drain()
lines = []
for m in got:
    try:
        msg = mido.Message.from_bytes(m)
        data = msg.bytes()
        if msg.type == 'sysex':
            assert m[0] == 0xF0 and m[-1] == 0xF7 and all(b < 0x80 for b in m[1:-1])
        assert data == list(m)
        lines.append(' '.join('%02X' % b for b in data))
    except Exception as e:
        lines.append('BAD ' + ' '.join('%02X' % b for b in m) + ' ' + repr(e))
publish('transcript', '\n'.join(lines) + '\n')
)";

class ClipLaunchersJack : public test::SurfaceFixture {
 protected:
  void SetUp() override {
    ResetAllPlaylistTracks();
    // Two clips on track 1 and one on track 3, so the grids have something to show.
    for (int32_t t : {1, 3}) {
      auto& track = PlaylistTrackTable[t];
      track.Blocks.resize(t == 1 ? 2 : 1);
      for (auto& block : track.Blocks) block.Items.assign(1, TPLEvent{});
    }
    SetModelHooks(&Model);
    Prepare();
  }
  void TearDown() override {
    SurfaceFixture::TearDown();
    SetModelHooks(nullptr);
    ResetAllPlaylistTracks();
  }
  bool Available() {
    return test::UseJackTestServer() && test::PythonHasModule("rtmidi") && test::PythonHasModule("mido");
  }
  // Each session starts alike: a blink phase the first pass sends.
  static void StartSession() {
    SyncBeatPhase = 2;
    ControllerTimerPass();
    SyncBeatPhase = 1;
  }
  // The session over loopback ports: what the surface sends, one message a line.
  std::string OverLoopback(int32_t type, const TLauncherSession& session) {
    StartSession();
    OpenLoopbackSurface(type, "Launcher");
    for (const TBytes& step : session) {
      Play(step);
      Pass();
    }
    ClearMIDIDevices();
    std::string expected;
    for (const TBytes& m : Take()) expected += LauncherHex(m) + "\n";
    SaveMIDIDevices();
    Feed.reset();
    Capture.reset();
    Model.Clips.clear();
    return expected;
  }
  // Starts the player with the session and links its ports as a surface of the type.
  TMIDIInDevice* OverJack(int32_t type, const TLauncherSession& session, const std::string& name) {
    StartSession();
    {
      std::ofstream file(Dir.Path() + "/session");
      for (const TBytes& step : session) file << LauncherHex(step) << "\n";
    }
    const std::string script = Dir.Path() + "/launcher.py";
    std::ofstream(script) << test::kDrainInputScript << kLauncherScript;
    Player = std::make_unique<test::TBackgroundProgram>(std::vector<std::string>{
        "sh", "-c", "exec " KW_PYTHON " '" + script + "' '" + Dir.Path() + "' " + name});
    Jack = CreateSystemMidiPorts(TMidiApi::Jack);
    SetMidiPorts(Jack.get());
    if (!WaitFor([&] { return test::PortListed(*Jack, name + ":out"); })) return nullptr;
    const bool outputListed = WaitFor([&] {
      for (int32_t i = 0, n = Jack->OutputCount(); i < n; ++i) {
        std::string s;
        if (Jack->OutputName(i, s) && s == name + "back:in") return true;
      }
      return false;
    });
    if (!outputListed) return nullptr;
    LinkSurface(*Jack, type, name + ":out", name + "back:in");
    for (const auto& d : MIDIInDevices)
      if (d->PortName == name + ":out" && d->OutDevice) return d.get();
    return nullptr;
  }
  // Plays step i and waits until the GUI thread has handled it.
  bool Step(TMIDIInDevice& surface, size_t i) {
    const uint32_t before = surface.MessagesReceived;
    std::ofstream(Dir.Path() + "/go" + std::to_string(i)) << "go";
    const bool handled = WaitFor([&] {
      ProcessMessages();
      return surface.MessagesReceived > before;
    });
    Pass();
    return handled;
  }
  std::string Transcript() {
    ClearMIDIDevices();
    std::ofstream(Dir.Path() + "/done") << "done";
    if (!WaitFor([&] { return std::ifstream(Dir.Path() + "/transcript").good(); }, 20000)) return "none";
    std::stringstream transcript;
    transcript << std::ifstream(Dir.Path() + "/transcript").rdbuf();
    SaveMIDIDevices();
    SetMidiPorts(&Ports);
    return transcript.str();
  }
  void CheckSession(int32_t type, const TLauncherSession& session, const std::string& name) {
    const std::string expected = OverLoopback(type, session);
    const std::string transcript = test::TranscriptOverJack(expected, [&]() -> std::string {
      // Each run starts as the first: no clips, no player, none of its files.
      Player.reset();
      Model.Clips.clear();
      std::error_code ec;
      for (const auto& f : std::filesystem::directory_iterator(Dir.Path(), ec)) std::filesystem::remove(f.path(), ec);
      TMIDIInDevice* surface = OverJack(type, session, name);
      if (!surface) return "the surface's ports were not there\n";
      for (size_t i = 0; i < session.size(); ++i)
        if (!Step(*surface, i)) {
          Transcript();
          return "step " + std::to_string(i) + " did not arrive\n";
        }
      return Transcript();
    });
    EXPECT_EQ(transcript, expected);
    EXPECT_EQ(transcript.find("BAD"), std::string::npos);
  }
  test::TLiveHooks Model;
  test::TTempDir Dir;
  std::unique_ptr<test::TBackgroundProgram> Player;
  std::unique_ptr<TMidiPortEnumerator> Jack;
};

TEST_F(ClipLaunchersJack, AnAPC40SessionGivesTheLoopbackTranscript) {
  if (!Available()) GTEST_SKIP() << "JACK, python3-rtmidi or python3-mido missing";
  CheckSession(kAPC40Type,
               {{0x92, 53, 0x7F}, {0x82, 53, 0x00},  // a clip of track 3
                {0x90, 96, 0x7F}, {0x80, 96, 0x00},  // the tracks right
                {0x90, 84, 0x7F}, {0x80, 84, 0x00},  // scene 3
                {0x90, 88, 0x7F}, {0x80, 88, 0x00},  // track-knob bank 2
                {0x96, 49, 0x7F}, {0xB0, 47, 0x07},  // knob mode 2, the cue knob
                {0x90, 98, 0x7F}, {0x80, 98, 0x00},  // overview
                {0x90, 0x50, 0x7F}},
               "kwapc");
}

TEST_F(ClipLaunchersJack, APadKONTROLSysExSessionGivesTheLoopbackTranscript) {
  if (!Available()) GTEST_SKIP() << "JACK, python3-rtmidi or python3-mido missing";
  CheckSession(kPadKONTROLType,
               {{0xF0, 0x42, 0x40, 0x6E, 0x08, 0x45, 0x40, 0x64, 0xF7},  // pad 0: a clip of track 1
                {0xF0, 0x42, 0x40, 0x6E, 0x08, 0x45, 0x00, 0x00, 0xF7},
                {0xF0, 0x42, 0x40, 0x6E, 0x08, 0x48, 0x05, 0x7F, 0xF7},  // overview
                {0xF0, 0x42, 0x40, 0x6E, 0x08, 0x48, 0x05, 0x00, 0xF7},
                {0xF0, 0x42, 0x40, 0x6E, 0x08, 0x48, 0x00, 0x7F, 0xF7},  // launch mode A
                {0xF0, 0x42, 0x40, 0x6E, 0x08, 0x48, 0x00, 0x00, 0xF7},
                {0xF0, 0x42, 0x40, 0x6E, 0x08, 0x43, 0x00, 0x01, 0xF7},  // the encoder
                {0xF0, 0x42, 0x40, 0x6E, 0x08, 0x49, 0x01, 0x40, 0xF7}},  // a knob
               "kwpadk");
}

// With the GUI thread holding every message undrained, a controller of channel 13 still
// comes back at 64: the port's thread answered it.
TEST_F(ClipLaunchersJack, TheMASCHINEAnswersWhileTheGUIThreadIsHeld) {
  if (!Available()) GTEST_SKIP() << "JACK, python3-rtmidi or python3-mido missing";
  TMIDIInDevice* surface = OverJack(kMASCHINEType, {{0xBC, 0x05, 0x46}, {0xBD, 0x07, 0x30}}, "kwmas");
  ASSERT_NE(surface, nullptr);
  for (int i = 0; i < 2; ++i) {
    std::ofstream(Dir.Path() + "/go" + std::to_string(i)) << "go";
    const std::string ack = Dir.Path() + "/ack" + std::to_string(i);
    ASSERT_TRUE(WaitFor([&] { return std::ifstream(ack).good(); }));
    std::stringstream got;
    got << std::ifstream(ack).rdbuf();
    EXPECT_NE(got.str().find(i == 0 ? "BC 05 40\n" : "BD 07 40\n"), std::string::npos) << got.str();
  }
  EXPECT_EQ(surface->MessagesReceived, 0u);  // nothing drained yet
  ProcessMessages();
  EXPECT_EQ(Transcript().find("BAD"), std::string::npos);
}

}  // namespace
}  // namespace kw
