// The audio output a standalone start opens from the settings, heard on a real JACK server
// (the fixture's, 48 kHz): the program started through the test host as the
// launcher starts it, a project opened and played through the instance.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>

#include "core/QuickRegIniFile.h"
#include "core/TarloComInstance.h"
#include "engine/AudioOutput.h"
#include "support/ChildProcess.h"
#include "support/ForeignTools.h"
#include "support/JackTestServer.h"
#include "support/KwPBuilder.h"
#include "support/TempDir.h"
#include "support/TestHost.h"

namespace kw::test {
namespace {

#define CHECK(cond) \
  if (!(cond)) return std::string("failed: " #cond)

TEST(StandaloneOutputJack, TheStoredJackDeviceOpensAtStartAndPlaysTheOpenedProject) {
  if (!UseJackTestServer()) GTEST_SKIP() << "jackd is not installed";
  if (FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  TScopedHome home;
  TScopedSettingsFile settings;
  TTempDir dir;
  TScopedEnv runtime("XDG_RUNTIME_DIR", dir.Path());
  const std::string sample = dir.File("a440.wav"), project = dir.File("song.kwp"), raw = dir.File("heard.raw");
  ASSERT_TRUE(RunTool("sox", {"-q", "-n", "-r", "44100", "-c", "1", "-b", "16", sample, "synth", "1", "sine", "440",
                              "vol", "0.5"}));
  {
    const std::vector<uint8_t> bytes = SamplerProject(sample, 2);
    std::ofstream(project, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
  }
  const TChildResult r = RunInChild([&] {
    // The JACK driver's entry as the program lists it, stored as its device name.
    BuildOutputDeviceList();
    int32_t jack = -1;
    for (size_t i = 0; i < OutputList.size(); ++i)
      if (OutputList[i].Kind == okMultiChannel) jack = static_cast<int32_t>(i);
    CHECK(jack >= 0);
    CreateSettingsStore();
    SettingsStore->WriteString("Devices\\Audio output", "Device name", OutputDeviceName(jack));
    SettingsStore->WriteInteger("Devices\\Audio output", "Sample rate", 48000);  // the server's
    FreeSettingsStore();

    // The program closes on a termination signal, as its launcher's does; no thread of this
    // process but its watcher takes one.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    TTestHost host;
    CHECK(host.Load());
    // Standalone the start runs the program's loop on the calling thread until it ends.
    std::thread program([&host] { host.Create(kHostFlagNoSplash | kHostFlagNoStartSound); });
    auto instance = [&host] { return __atomic_load_n(&host.Instance, __ATOMIC_ACQUIRE); };
    const bool started = WaitFor(
        [&] { return instance() != nullptr && instance() != reinterpret_cast<TTarloComInstance*>(0x1); }, 60000);
    std::string failure;
    if (!started) failure = "the program did not start";
    TTarloComInstance* in = started ? instance() : nullptr;
    // Made once the program has listed its outputs: a client with inputs is an output device
    // of the stream list too, and would move the stored entry.
    TJackPortRecorder recorder(2 * 48000);
    if (in && !recorder.Connect("^Veldane(-[0-9]+)?:")) failure = "no output ports of ours on the server";
    if (in && failure.empty() && !in->OpenFile(project.c_str(), 0)) failure = "the project did not open";
    if (in && failure.empty()) {
      recorder.Recording = true;
      in->Transport(-1, 1, 0);  // play
      if (!WaitFor([&] { return recorder.Count >= recorder.Data.size() / 2; }, 20000)) failure = "nothing recorded";
    }
    kill(getpid(), SIGTERM);
    program.join();
    if (!failure.empty()) return failure;
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(recorder.Data.data()),
               static_cast<std::streamsize>(recorder.Data.size() * sizeof(float)));
    return std::string();
  });
  ASSERT_EQ(r.Failure, "") << r.StdErr;
  // The first note's start: the first frame past silence; the second note a second later.
  std::vector<float> heard(2 * 2 * 48000);
  std::ifstream(raw, std::ios::binary).read(reinterpret_cast<char*>(heard.data()),
                                             static_cast<std::streamsize>(heard.size() * sizeof(float)));
  size_t start = 0;
  while (start < heard.size() / 2 && std::fabs(heard[2 * start]) < 1e-4f) ++start;
  ASSERT_LT(start + 48000 + 48000 * 3 / 10, heard.size() / 2) << "the notes came too late or not at all";
  const double first = HeardPitch(raw, 48000, start + 480, 7), second = HeardPitch(raw, 48000, start + 48000 + 480, 7);
  // The 44.1 kHz sample at its root key on the 48 kHz server, then an octave up.
  EXPECT_NEAR(first, 440, 4.4);
  EXPECT_NEAR(second, 880, 8.8);
}

}  // namespace
}  // namespace kw::test
