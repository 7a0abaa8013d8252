// What the windows' edits cost the audio thread: the real-time guard's song (performance-mode
// tracks in every motion, a 10,000-note pattern, a one-minute audio clip, track delays, a bus
// recording to disk; tests/support/LiveEditSong.h) plays through a JACK server of the
// benchmark's own (dummy driver, 48 kHz, 256 frames, so a block period of 5333 us) for three
// seconds. Each of the engine's named locks gets the audio thread's and the workers' waits on
// it (p99.9 and the worst, in us) beside the block period:
// - Idle: the song plays and nothing edits it: the floor the locks cost by themselves;
// - Editing: the GUI side meanwhile auto-slices the minute's clip, previews the chopper and
//   the riff generator on the 10,000 notes, drags a marker, changes the track delays and
//   starts a disk recording, as the guard does.
// Goals (Editing): every lock's p99.9 under 100 us and its worst under 500 us. The GUI side's
// longest hold of each lock is reported too.
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "BenchEngine.h"
#include "BenchMain.h"
#include "BenchSpawn.h"
#include "core/EngineLocks.h"
#include "core/LFFIFO.h"
#include "engine/ASIOOutput.h"
#include "engine/AudioOutput.h"
#include "engine/EngineServices.h"
#include "engine/MixThread.h"
#include "engine/MixerThreading.h"
#include "engine/OutputSettings.h"
#include "engine/RenderStep.h"
#include "../tests/support/LiveEditSong.h"
#include "../tests/support/LockWaitProbe.h"

// The probe stands in front of the system's locks (tests/support/LockWaitProbe.h).
inline kw::test::TProbedLock BeforeLock(pthread_mutex_t* m, const void* caller) {
  return kw::test::ProbeBeforeLock(m, caller, &kw::test::InThisProgram);
}
KW_PROBED_MUTEX_ROUTINES(BeforeLock)

namespace {

using namespace kw;
using namespace kw::test;

constexpr int32_t kRate = 48000, kPeriod = 256;
constexpr double kBlockPeriodUs = 1e6 * kPeriod / kRate;

// The benchmark's own JACK server, for the whole run.
struct TJackServer {
  TJackServer() : Name("kwbench-rtedits-" + std::to_string(getpid())) {
    if (system("command -v jackd > /dev/null 2>&1") != 0) return;
    setenv("JACK_DEFAULT_SERVER", Name.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    Pid = bench::SpawnQuiet({"jackd", "--no-realtime", "-n", Name, "-d", "dummy", "-r", std::to_string(kRate), "-p",
                             std::to_string(kPeriod)});
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  ~TJackServer() {
    if (Pid <= 0) return;
    kill(Pid, SIGTERM);
    int status = 0;
    waitpid(Pid, &status, 0);
  }
  std::string Name;
  pid_t Pid = -1;
};

// Plays until the output has handed out frames more than it had (false after 30 s without).
bool PlayFor(int32_t frames) {
  int32_t start;
  {
    TMixerLockScope lock;
    start = OutputEndPos;
  }
  for (int i = 0; i < 3000; ++i) {
    {
      TMixerLockScope lock;
      if (int32_t(uint32_t(OutputEndPos) - uint32_t(start)) >= frames) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void BM_NamedLockWaits(benchmark::State& state) {
  static TJackServer server;
  const bool editing = state.range(0) != 0;
  if (server.Pid <= 0) {
    state.SkipWithError("jackd is not installed");
    return;
  }
  bench::StartBenchEngine(kRate, kPeriod);
  const std::string folder = (std::filesystem::temp_directory_path() / ("kwbench-rtedits-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(folder);
  for (auto _ : state) {
    ResetMixerForNewProject();
    ThreadedVoices = ThreadedMixing = true;
    TLiveEditSong song;
    song.Build(folder);
    if (!song.Prepare()) {
      state.SkipWithError("the recording file could not be made");
      break;
    }
    {
      TMixerLockScope lock;
      RebuildMixerThreadingMap();
    }
    LearnNextLock(nlMixer);
    { TMixerLockScope lock; }
    LearnNextLock(nlCPUStats);
    int64_t wall, busy;
    ReadRenderTotals(wall, busy);
    EndOfflineOutput();
    OutputSettings = TOutputSettings();
    OutputSettings.ASIOMixInBufferSwitch = true;
    CreateMainThreadQueue();
    BuildOutputDeviceList();
    SelectedOutput = FindOutput(okMultiChannel, "JACK");
    OpenOutputDevice();
    if (OutputKind() != okMultiChannel) {
      state.SkipWithError("the benchmark's JACK server did not answer");
      break;
    }
    song.Play();
    PlayFor(kRate / 2);  // every pool reaches its high-water mark
    LockProbe().Clear();
    MarkGuiThread(true);
    LockProbe().Armed = true;
    const auto begin = std::chrono::steady_clock::now();
    if (editing) {
      song.AutoSlice();
      song.ChopperPreview();
      song.RiffPreview();
      song.DragMarker();
      song.ChangeDelays();
      song.StartDiskRecording();
    }
    const auto edits = std::chrono::steady_clock::now() - begin;
    PlayFor(3 * kRate - int32_t(std::chrono::duration<double>(edits).count() * kRate));
    LockProbe().Armed = false;
    MarkGuiThread(false);
    song.Stop();
    CloseOutputDevice();
    SelectedOutput = -1;
    song.EndRecordings();
    BeginOfflineOutput();
    PerformanceMode = false;
    ResetAllPlaylistTracks();
    std::printf("%s, %.0f ms of edits:\n%s", editing ? "Editing" : "Idle",
                std::chrono::duration<double, std::milli>(edits).count(), LockWaitTable(kBlockPeriodUs).c_str());
  }
  std::filesystem::remove_all(folder);
  static const char* const kKeys[nlCount] = {"mixer", "song", "track", "clock", "disk", "cpustats"};
  for (int k = 0; k < nlCount; ++k) {
    state.counters[std::string(kKeys[k]) + "_p999_us"] = LockProbe().Waits[k].PercentileUs(0.999);
    state.counters[std::string(kKeys[k]) + "_max_us"] = LockProbe().Waits[k].MaxUs();
  }
  state.counters["block_period_us"] = kBlockPeriodUs;
  state.counters["audio_foreign_locks"] = double(LockProbe().AudioForeignLocks.load());
}
BENCHMARK(BM_NamedLockWaits)->ArgName("editing")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

KW_BENCHMARK_MAIN()
