// Another program's session with a surface over the JACK server: a script (python3-rtmidi)
// plays recorded steps into a port of its own and records what the surface sends back, which
// python3-mido parses message by message, so that the transcript can be compared with the
// one of the same session over loopback ports.
#pragma once

#include <cstdio>
#include <string>

#include "midi/SurfaceFixture.h"

namespace kw::test {

// The bytes as hexadecimal pairs separated by blanks ("90 3C 7F").
inline std::string HexLine(const TBytes& message) {
  std::string line;
  char byte[4];
  for (uint8_t b : message) {
    std::snprintf(byte, sizeof byte, "%02X ", b);
    line += byte;
  }
  if (!line.empty()) line.pop_back();
  return line;
}

// Arguments: the folder, the player's client name, the recorder's. It waits for file go<i>
// of each step of the folder's "session" before sending it, and once "done" appears writes
// "transcript": every message received as mido parsed it ("BAD ..." for one it refused).
constexpr const char* kSurfaceSessionScript = R"(import sys, os, time, rtmidi, mido
folder, player, recorder = sys.argv[1], sys.argv[2], sys.argv[3]
steps = [bytes.fromhex(l) for l in open(os.path.join(folder, 'session')).read().split('\n') if l]
out = rtmidi.MidiOut(rtmidi.API_UNIX_JACK, player)
out.open_virtual_port('out')
got = []
inp = rtmidi.MidiIn(rtmidi.API_UNIX_JACK, recorder)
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

}  // namespace kw::test
