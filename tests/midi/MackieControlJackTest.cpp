// A Mackie Control console over real ports: another program plays a recorded session (banks,
// V-pots, faders, jog, transport, free controls) into the surface's port on the JACK server
// and records what the surface sends; an outside MIDI library parses every message, and the
// transcript equals the one of the same session over loopback ports.
#include <gtest/gtest.h>

#include "engine/MIDIThread.h"
#include "midi/MIDIDevice_MackieCU.h"
#include "midi/SurfaceJackSession.h"
#include "song/EventIDs.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"

namespace kw {
namespace {

using test::TBytes;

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

class MackieControlJack : public test::SurfaceJackFixture {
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
  if (!JackSessionsPossible()) GTEST_SKIP() << "JACK, python3-rtmidi or python3-mido missing";
  StartSession();
  const std::string expected = LoopbackSession(kMackieControllerType, "Mackie", kSession, [this] { Pass(); });
  const std::string transcript = test::TranscriptOverJack(expected, [&] {
    Restore();
    StartSession();
    std::string run;
    JackSession(
        kMackieControllerType, kSession,
        [](TMIDIInDevice& d) { return dynamic_cast<TMIDIInDevice_MackieCU*>(&d) != nullptr; }, [this] { Pass(); },
        run);
    return run;
  });
  EXPECT_EQ(transcript, expected);
  EXPECT_EQ(transcript.find("BAD"), std::string::npos);
}

}  // namespace
}  // namespace kw
