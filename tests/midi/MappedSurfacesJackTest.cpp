// NRPN and display surfaces over real ports: an outside MIDI library writes the sessions (a
// BCF2000's parameter runs, an AlphaTrack's buttons, fader and encoders), another program
// plays them into the surface's port on the JACK server and records what the surface sends;
// the values the links got and the parsed transcript equal those of the loopback run.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "engine/ControllerBroadcasts.h"
#include "engine/FXTrack.h"
#include "engine/MIDIThread.h"
#include "midi/MIDIDevice_AlphaTrack.h"
#include "midi/MIDIDevice_StudioMix.h"
#include "midi/MappedSurfaceFixture.h"
#include "midi/SurfaceJackSession.h"
#include "song/EventIDs.h"
#include "support/JackTestServer.h"
#include "support/TempDir.h"

namespace kw {
namespace {

using test::TBytes;

// Writes the session of a surface as one message a line in hex.
constexpr const char* kSessionWriter = R"(import sys, mido
def cc(c, v):
    return mido.Message('control_change', control=c, value=v)
def nrpn(p, v, fine):
    run = [cc(99, p >> 7), cc(98, p & 127), cc(6, v >> 7 if fine else v)]
    return run + [cc(38, v & 127)] if fine else run
def note(n, v):
    return mido.Message('note_on', note=n, velocity=v)
if sys.argv[1] == 'bcf2000':
    msgs = nrpn(600, 8000, True) + nrpn(300, 1, False) + nrpn(130, 70, False) + nrpn(131, 58, False) \
        + nrpn(512, 16383, True) + nrpn(400, 64, False) + [cc(7, 100)]
else:
    msgs = [note(41, 127), note(41, 0), note(42, 127), note(42, 0),
            mido.Message('pitchwheel', pitch=16340 - 8192), note(104, 127),
            mido.Message('pitchwheel', pitch=0), note(104, 0),
            cc(16, 3), cc(17, 0x41), note(32, 127), note(32, 0), note(44, 127), cc(16, 2)]
print('\n'.join(m.hex() for m in msgs))
)";

std::vector<TBytes> WrittenSession(const std::string& surface) {
  std::vector<TBytes> steps;
  std::istringstream lines(test::RunPython(kSessionWriter, {surface}));
  for (std::string line; std::getline(lines, line);) {
    TBytes step;
    std::istringstream bytes(line);
    for (std::string b; bytes >> b;) step.push_back(static_cast<uint8_t>(std::stoi(b, nullptr, 16)));
    if (!step.empty()) steps.push_back(step);
  }
  return steps;
}

class MappedSurfacesJack : public test::SurfaceJackFixture {
 protected:
  void SetUp() override {
    Prepare();
    SetMIDIControllers(&Links);
  }
  void TearDown() override {
    Server.reset();
    test::UseJackTestServer();
    test::SurfaceJackFixture::TearDown();
  }
  // The sessions run on a synchronous server of their own: it waits for every client at every
  // cycle, where the shared one goes on without a client a loaded machine made late, and that
  // client's messages of the cycle are lost or read twice (a fader position sent back twice).
  bool StartSessionServer() {
    if (!JackSessionsPossible()) return false;
    Server = std::make_unique<test::TOwnJackServer>("kwsurfaces", 2, 2, ServerDir.File("jackd.log"), 1024, true);
    EXPECT_TRUE(Server->Running()) << "the session server did not start";
    Server->Use();
    return true;
  }
  // Each session starts alike: a blink phase the first pass sends.
  static void StartSession() {
    SyncBeatPhase = 2;
    ControllerTimerPass();
    SyncBeatPhase = 1;
  }
  // The links' values after each step, as text.
  void RecordLinks() {
    for (const TControllerMsg& m : Links.Got)
      Decoded += std::to_string(m.Data1) + " " + std::to_string(m.Norm) + " " + std::to_string(m.ValueMode) + " " +
                 std::to_string(m.Step) + "\n";
    Links.Got.clear();
  }
  test::TRecordedLinks Links;
  std::string Decoded;
  test::TTempDir ServerDir;
  std::unique_ptr<test::TOwnJackServer> Server;
};

TEST_F(MappedSurfacesJack, AnotherProgramsBCF2000RunsGiveTheLoopbackValues) {
  if (!StartSessionServer()) GTEST_SKIP() << "JACK, python3-rtmidi or python3-mido missing";
  const std::vector<TBytes> session = WrittenSession("bcf2000");
  ASSERT_EQ(session.size(), 21u);
  LoopbackSession(15, "BCF2000", session, [this] { RecordLinks(); });
  const std::string expected = Decoded;
  EXPECT_EQ(expected, "276 32002 0 0.041667\n222 65536 2 0.041667\n130 1 1 0.025516\n131 -1 1 0.025516\n"
                      "188 65536 0 0.041667\n204 32768 0 0.041667\n7 51603 0 0.041667\n");
  Decoded.clear();
  std::string transcript;
  ASSERT_TRUE(JackSession(
      15, session, [](TMIDIInDevice& d) { return dynamic_cast<TMIDIInDevice_BCF2000*>(&d) != nullptr; },
      [this] { RecordLinks(); }, transcript))
      << transcript;
  EXPECT_EQ(Decoded, expected);
  EXPECT_EQ(transcript, "\n");  // the surface answers nothing
}

TEST_F(MappedSurfacesJack, AnotherProgramsAlphaTrackSessionGivesTheLoopbackTranscript) {
  if (!StartSessionServer()) GTEST_SKIP() << "JACK, python3-rtmidi or python3-mido missing";
  const std::vector<TBytes> session = WrittenSession("alphatrack");
  ASSERT_EQ(session.size(), 14u);
  auto pass = [this] {
    ControllerRefreshFlags |= crfMixerValues;
    Pass();
  };
  SelectedTrack = 1;
  StartSession();
  const std::string expected = LoopbackSession(kAlphaTrackType, "AlphaTrack", session, pass);
  // The link texts, the pan mode's name and the fader sent back after the touch.
  EXPECT_NE(expected.find("F0 00 01 40 20 00 00 20 20 20 4C 49 4E 4B 45 44 20 54 4F"), std::string::npos);
  EXPECT_NE(expected.find("E0 54 7F"), std::string::npos);
  Restore();
  SelectedTrack = 1;
  StartSession();
  std::string transcript;
  ASSERT_TRUE(JackSession(
      kAlphaTrackType, session, [](TMIDIInDevice& d) { return dynamic_cast<TMIDIInDevice_AlphaTrack*>(&d) != nullptr; },
      pass, transcript))
      << transcript;
  EXPECT_EQ(transcript, expected);
  EXPECT_EQ(transcript.find("BAD"), std::string::npos);
  SelectedTrack = 0;
}

}  // namespace
}  // namespace kw
