// Grid surfaces over real ports: another program plays a recorded Launchpad and OhmRGB
// session into the surface's port on the JACK server and records what the surface sends;
// mido parses every message (the Launchpad's rapid update as note-ons of status 92, the
// OhmRGB's pictures as system exclusive messages of 46 data bytes), and each transcript
// equals the one of the same session over loopback ports.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "midi/GridFixture.h"
#include "midi/MIDIDevice_Launchpad.h"
#include "midi/MIDIDevice_OhmRGB.h"
#include "midi/MIDIFixture.h"
#include "midi/SurfaceJackSession.h"
#include "support/BackgroundProgram.h"
#include "support/ForeignTools.h"
#include "support/JackTestServer.h"
#include "support/TempDir.h"

namespace kw {
namespace {

using test::TBytes;
using test::WaitFor;

struct TGridSession {
  int32_t Type;
  std::vector<TBytes> Steps;
};

const TGridSession kLaunchpadSession = {kLaunchpadType,
                                        {{0x90, 0x00, 0x7F}, {0x90, 0x00, 0x00},  // launch and let go
                                         {0xB0, 105, 0x7F}, {0xB0, 105, 0x00},    // tracks down
                                         {0xB0, 107, 0x7F}, {0xB0, 107, 0x00},    // clips right
                                         {0xB0, 109, 0x7F}, {0xB0, 109, 0x00},    // user 1
                                         {0xB0, 108, 0x7F}, {0xB0, 108, 0x00},    // overview
                                         {0x90, 0x00, 0x7F}, {0x90, 0x00, 0x00}}};
const TGridSession kOhmSession = {kOhmRGBType,
                                  {{0x90, 0x00, 0x7F}, {0x90, 0x00, 0x00},  // launch and let go
                                   {0xB0, 14, 0x70},                        // tracks
                                   {0x90, 69, 0x7F}, {0x90, 69, 0x00},      // mode 3
                                   {0x90, 64, 0x7F}, {0x90, 64, 0x00},      // overview
                                   {0x90, 0x09, 0x7F}, {0x90, 0x09, 0x00}}};

class GridSurfacesJack : public test::GridSurface {
 protected:
  void SetUp() override {
    Prepare();
    ResetAllPlaylistTracks();
    SetModelHooks(&Hooks);
  }
  // Clips on the first ten tracks, more on each.
  static void Song() {
    ResetAllPlaylistTracks();
    for (int32_t t = 1; t <= 10; ++t) test::AddClips(t, t);
  }
  // The surface linked on the ports; passes run on this thread from now on.
  TMIDIInDevice* Linked(const std::string& name) {
    for (const auto& d : MIDIInDevices)
      if (d->PortName == name) {
        auto* grid = dynamic_cast<TMIDIInDevice_ClipLauncher*>(d.get());
        if (!grid || !grid->OutDevice) return nullptr;
        grid->StopRefreshThread();
        grid->RequestRefresh();
        return grid;
      }
    return nullptr;
  }
  std::string Loopback(const TGridSession& session) {
    Song();
    OpenLoopbackSurface(session.Type, "Grid");
    if (!Linked("Grid A")) return "no surface";
    for (const TBytes& step : session.Steps) Play(step);
    ClearMIDIDevices();
    std::string transcript;
    for (const TBytes& m : Take()) transcript += test::Hex(m) + "\n";
    SaveMIDIDevices();
    Feed.reset();
    Capture.reset();
    return transcript;
  }
  std::string OverJack(const TGridSession& session) {
    Song();
    test::TTempDir dir;
    {
      std::ofstream file(dir.Path() + "/session");
      for (const TBytes& step : session.Steps) file << test::Hex(step) << "\n";
    }
    const std::string script = dir.Path() + "/grid.py";
    std::ofstream(script) << test::kDrainInputScript << test::kSurfacePlayerScript;
    test::TBackgroundProgram player({"sh", "-c", "exec " KW_PYTHON " '" + script + "' '" + dir.Path() + "' " + std::to_string(session.Steps.size())});
    std::unique_ptr<TMidiPortEnumerator> jack = CreateSystemMidiPorts(TMidiApi::Jack);
    SetMidiPorts(jack.get());
    const bool ports = WaitFor([&] { return test::PortListed(*jack, "kwsurface:out"); }) && WaitFor([&] {
      for (int32_t i = 0, n = jack->OutputCount(); i < n; ++i) {
        std::string s;
        if (jack->OutputName(i, s) && s == "kwsurfaceback:in") return true;
      }
      return false;
    });
    if (!ports) return "no ports";
    LinkSurface(*jack, session.Type, "kwsurface:out", "kwsurfaceback:in");
    TMIDIInDevice* surface = Linked("kwsurface:out");
    if (!surface) return "no surface";
    for (size_t i = 0; i < session.Steps.size(); ++i) {
      const uint32_t before = surface->MessagesReceived;
      std::ofstream(dir.Path() + "/go" + std::to_string(i)) << "go";
      if (!WaitFor([&] {
            ProcessMessages();
            return surface->MessagesReceived > before;
          }))
        return "step " + std::to_string(i) + " not received";
    }
    ClearMIDIDevices();
    std::ofstream(dir.Path() + "/done") << "done";
    if (!WaitFor([&] { return std::ifstream(dir.Path() + "/transcript").good(); }, 20000)) return "no transcript";
    std::stringstream transcript;
    transcript << std::ifstream(dir.Path() + "/transcript").rdbuf();
    SaveMIDIDevices();
    SetMidiPorts(&Ports);
    return transcript.str();
  }
};

TEST_F(GridSurfacesJack, AnotherProgramsSessionsGiveTheLoopbackTranscripts) {
  if (!test::UseJackTestServer() || !test::PythonHasModule("rtmidi") || !test::PythonHasModule("mido"))
    GTEST_SKIP() << "JACK, python3-rtmidi or python3-mido missing";
  for (const TGridSession* session : {&kLaunchpadSession, &kOhmSession}) {
    const std::string expected = Loopback(*session);
    Restore();
    const std::string transcript = OverJack(*session);
    EXPECT_EQ(transcript, expected) << session->Type;
    EXPECT_EQ(transcript.find("BAD"), std::string::npos);
    if (session->Type == kLaunchpadType) {
      // The link's first pass: the rapid update.
      EXPECT_NE(transcript.find("92 00 00\n"), std::string::npos);
    } else {
      // Every picture: header, 40 + 1 colour bytes, end.
      std::istringstream lines(transcript);
      int pictures = 0;
      for (std::string line; std::getline(lines, line);)
        if (line.rfind("F0 00 01 61 07 04", 0) == 0) {
          EXPECT_EQ(line.size(), 48u * 3 - 1);
          ++pictures;
        }
      EXPECT_GE(pictures, 3);
    }
  }
}

}  // namespace
}  // namespace kw
