// A surface's session played by another program over the JACK server: the program waits for
// a go file per step, sends the step into the surface's port, records every message the
// surface sends back and, once the test is done, writes them as a transcript that an outside
// MIDI library parsed and checked. The same session over loopback ports gives the transcript
// it must equal.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "midi/MIDIFixture.h"
#include "midi/SurfaceFixture.h"
#include "support/BackgroundProgram.h"
#include "support/ForeignTools.h"
#include "support/JackTestServer.h"
#include "support/TempDir.h"

namespace kw::test {

inline std::string Hex(const TBytes& message) {
  std::string line;
  char byte[4];
  for (uint8_t b : message) {
    std::snprintf(byte, sizeof byte, "%02X ", b);
    line += byte;
  }
  if (!line.empty()) line.pop_back();
  return line;
}

// Prepended to the player scripts: moves what reached the script's input port `inp` into `got`.
// The port is polled from its queue, which fills without Python: a Python callback, run under
// the interpreter's lock, hands on repeated copies of one message when a burst arrives.
inline constexpr const char* kDrainInputScript = R"(def drain():
    while True:
        m = inp.get_message()
        if not m:
            return
        got.append(m[0])
)";

inline constexpr const char* kSurfacePlayerScript = R"(import sys, os, time, rtmidi, mido
folder, count = sys.argv[1], int(sys.argv[2])
steps = [bytes.fromhex(l) for l in open(os.path.join(folder, 'session')).read().split('\n') if l]
out = rtmidi.MidiOut(rtmidi.API_UNIX_JACK, 'kwsurface')
out.open_virtual_port('out')
got = []
inp = rtmidi.MidiIn(rtmidi.API_UNIX_JACK, 'kwsurfaceback', queue_size_limit=65536)
inp.ignore_types(sysex=False, timing=True, active_sense=True)
inp.open_virtual_port('in')
for i, step in enumerate(steps):
    go = os.path.join(folder, 'go%d' % i)
    while not os.path.exists(go):
        drain()
        time.sleep(0.002)
    out.send_message(list(step))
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
            assert len(msg.data) == len(m) - 2
        if msg.type == 'pitchwheel':
            assert -8192 <= msg.pitch <= 8191
        if msg.type == 'note_on':
            assert m[0] == 0x90 + msg.channel and msg.note == m[1] and msg.velocity == m[2]
        assert data == list(m)
        lines.append(' '.join('%02X' % b for b in data))
    except Exception as e:
        lines.append('BAD ' + ' '.join('%02X' % b for b in m) + ' ' + repr(e))
with open(os.path.join(folder, 'transcript~'), 'w') as f:
    f.write('\n'.join(lines) + '\n')
os.rename(os.path.join(folder, 'transcript~'), os.path.join(folder, 'transcript'))
)";

class SurfaceJackFixture : public SurfaceFixture {
 protected:
  static bool JackSessionsPossible() {
    return UseJackTestServer() && PythonHasModule("rtmidi") && PythonHasModule("mido");
  }
  // The session over loopback ports; afterStep runs after each step. The transcript of what
  // the surface sent, its ports closed again.
  std::string LoopbackSession(int32_t type, const std::string& name, const std::vector<TBytes>& steps,
                              const std::function<void()>& afterStep) {
    OpenLoopbackSurface(type, name);
    for (const TBytes& step : steps) {
      Play(step);
      afterStep();
    }
    ClearMIDIDevices();
    std::string transcript;
    for (const TBytes& m : Take()) transcript += Hex(m) + "\n";
    SaveMIDIDevices();
    Feed.reset();
    Capture.reset();
    return transcript;
  }
  // The same session from another program over the JACK server; the surface's device is
  // checked by isSurface. False when a step did not arrive (the transcript says which).
  bool JackSession(int32_t type, const std::vector<TBytes>& steps, const std::function<bool(TMIDIInDevice&)>& isSurface,
                   const std::function<void()>& afterStep, std::string& transcript) {
    TTempDir dir;
    {
      std::ofstream session(dir.Path() + "/session");
      for (const TBytes& step : steps) session << Hex(step) << "\n";
    }
    const std::string script = dir.Path() + "/player.py";
    std::ofstream(script) << kDrainInputScript << kSurfacePlayerScript;
    TBackgroundProgram player(
        {"sh", "-c", "exec " KW_PYTHON " '" + script + "' '" + dir.Path() + "' " + std::to_string(steps.size())});
    std::unique_ptr<TMidiPortEnumerator> jack = CreateSystemMidiPorts(TMidiApi::Jack);
    SetMidiPorts(jack.get());
    bool ok = WaitFor([&] { return PortListed(*jack, "kwsurface:out"); }) && WaitFor([&] {
      for (int32_t i = 0, n = jack->OutputCount(); i < n; ++i) {
        std::string s;
        if (jack->OutputName(i, s) && s == "kwsurfaceback:in") return true;
      }
      return false;
    });
    EXPECT_TRUE(ok) << "the player's ports";
    TMIDIInDevice* surface = nullptr;
    if (ok) {
      LinkSurface(*jack, type, "kwsurface:out", "kwsurfaceback:in");
      for (const auto& d : MIDIInDevices)
        if (d->PortName == "kwsurface:out") surface = d.get();
      ok = surface && isSurface(*surface) && surface->OutDevice;
      EXPECT_TRUE(ok) << "the surface's class and output";
    }
    for (size_t i = 0; ok && i < steps.size(); ++i) {
      const uint32_t before = surface->MessagesReceived;
      std::ofstream(dir.Path() + "/go" + std::to_string(i)) << "go";
      ok = WaitFor([&] {
        ProcessMessages();
        return surface->MessagesReceived > before;
      });
      // Said in the transcript: a step lost in a server overrun is run again by the caller.
      if (!ok) transcript = "step " + std::to_string(i) + " did not arrive\n";
      afterStep();
    }
    ClearMIDIDevices();
    std::ofstream(dir.Path() + "/done") << "done";
    if (ok) {
      ok = WaitFor([&] { return std::ifstream(dir.Path() + "/transcript").good(); }, 20000);
      EXPECT_TRUE(ok) << "the transcript";
      std::stringstream text;
      text << std::ifstream(dir.Path() + "/transcript").rdbuf();
      transcript = text.str();
    }
    SaveMIDIDevices();
    SetMidiPorts(&Ports);
    return ok;
  }
};

}  // namespace kw::test
