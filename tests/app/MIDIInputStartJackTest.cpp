// A keyboard on a real port reaches the started engine: the start opens the enabled MIDI
// inputs, and a note another program plays over JACK shows on the hint bar as the note input
// took it. In a child process: an engine starts once per process.
#include <gtest/gtest.h>

#include <fstream>

#include "app/TarloInstance.h"
#include "core/HintBar.h"
#include "core/QuickRegIniFile.h"
#include "platform/CommandLine.h"
#include "platform/MidiPorts.h"
#include "platform/Registry.h"
#include "support/BackgroundProgram.h"
#include "support/ChildProcess.h"
#include "support/ForeignTools.h"
#include "support/JackTestServer.h"
#include "support/TempDir.h"

namespace kw {
namespace {

using test::WaitFor;

// Offers a JACK output port; once the go file exists it plays a note on and off.
constexpr const char* kKeyboardScript = R"(import sys, os, time, rtmidi
out = rtmidi.MidiOut(rtmidi.API_UNIX_JACK, 'kwkeys42')
out.open_virtual_port('out')
while not os.path.exists(sys.argv[1]):
    time.sleep(0.01)
out.send_message([0x90, 60, 100])
time.sleep(0.3)
out.send_message([0x90, 60, 0])
time.sleep(60)
)";

class TQuietHost final : public THostRecord {
 public:
  int32_t Notify(int32_t, int32_t, int32_t) override { return 0; }
  void MIDIOut(uint32_t, int32_t) override {}
};

#define CHECK(cond) \
  if (!(cond)) return std::string("failed: " #cond)

TEST(MIDIInputStartJack, ANoteFromAnEnabledPortReachesTheStartedEngine) {
  if (!test::UseJackTestServer() || !test::PythonHasModule("rtmidi"))
    GTEST_SKIP() << "JACK or python3-rtmidi missing";
  test::TTempDir dir;
  const std::string script = dir.Path() + "/keys.py", go = dir.Path() + "/go";
  std::ofstream(script) << kKeyboardScript;
  test::TBackgroundProgram keys({"sh", "-c", "exec " KW_PYTHON " '" + script + "' '" + go + "'"});
  test::TScopedSettingsFile settings;
  auto r = test::RunInChild([&] {
    {
      // The port exists before the engine lists its devices.
      std::unique_ptr<TMidiPortEnumerator> jack = CreateSystemMidiPorts(TMidiApi::Jack);
      CHECK(WaitFor([&] {
        for (int32_t i = 0, n = jack->InputCount(); i < n; ++i) {
          std::string name;
          if (jack->InputName(i, name) && name == "kwkeys42:out") return true;
        }
        return false;
      }));
    }
    SetCommandLineForTest({"host"});
    CreateSettingsStore();
    SettingsStore->WriteBool("MIDI input\\" + RegKeyComponent("kwkeys42:out"), "Enabled", true);
    FreeSettingsStore();
    TQuietHost host;
    host.Flags = kHostFlagHosted | kHostFlagNoSplash | kHostFlagNoStartSound;
    TTarloComInstance* instance = nullptr;
    CHECK(CreateTarloInstance(&host, &instance) == kTarloStarted);
    std::ofstream(go) << "go";
    const bool on = WaitFor([] { return HintBarText() == "^lNote on: C5 / velocity: 100"; }, 10000);
    const bool off = on && WaitFor([] { return HintBarText() == "^lNote off: C5 / velocity: 64"; }, 10000);
    const std::string last = HintBarText();
    instance->Release();
    if (!on || !off) return "the hint bar shows \"" + last + "\"";
    return std::string();
  });
  EXPECT_EQ(r.Failure, "") << r.StdErr;
}

}  // namespace
}  // namespace kw
