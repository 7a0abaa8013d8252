// The render speed on the reference song (16 sampler channels on one stereo sample, 64 voices,
// ten tracks with an active EQ: eight inserts into two buses into the master; 60 bars at 140
// BPM, 102.9 s at 44100 Hz) at the qualities users choose, each case named by its quality:
// "6-point Hermite", "24-point sinc (live default)" and "32-point sinc (export default)".
// - Ours_Export: what a user's export gets. A process of its own starts the engine as a hosted
//   start makes it, builds the reference song and exports the whole song (the export dialog's
//   defaults, or its quality chosen in the dialog) to a 16-bit WAV through the instance's
//   FileCommand, on one core (pinned by taskset; KW_BENCH_CPU chooses the core, the last one by
//   default) and on all cores. rt: seconds of audio per second of the whole call; start_ms:
//   from the call to the first rendered block; threads: the mean threads of a voice batch.
// - Ours_LauncherRender: the same song as a project file (its sample beside it) rendered as a
//   user renders from the command line, "veldane song.kwp /Rsong.wav", with a fresh home and
//   the null device stored as the output, without a display and on an Xvfb of its own, on one
//   core and on all. rt: seconds of audio per second from the first progress line to the last;
//   first_s: from the launch to the first progress line (the render's first blocks).
//   Every export case also gives its process's processor seconds (cpu_s) beside its wall
//   seconds (wall_s).
// - Ours_OfflineRender: the offline renderer in this process, files and all: WAV 16, 24-bit and
//   float, MP3 at 320 kbps, Ogg at 192 kbps, WAV split into the mixer tracks.
// - Ours_ReferenceSong: the bare render step in 4096-frame calls over the song's first 60 s,
//   single-threaded or with threaded voices, threaded mixing or both on 1, 2, 4 and all
//   workers; and the 256-voice variant (64 channels).
// - Peer_LmmsRender: in the same run Debian's lmms renders a project of the same shape (60 s)
//   from its command line (its linear and sinc-best interpolation), on one core and on all; its
//   start-up is measured on a one-bar project. It is installed by `scripts/install-deps.sh --bench`;
//   without it those cases are skipped.
// A summary of the export goals ends the run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "BenchEngine.h"
#include "BenchSpawn.h"
#include "QualityNames.h"
#include "app/TarloInstance.h"
#include "app/UnitInit.h"
#include "audio/SoundProcs.h"
#include "core/EngineLocks.h"
#include "core/EngineState.h"
#include "core/HostGlobals.h"
#include "core/UserQuestions.h"
#include "core/VorirArevUdaruLibrary.h"
#include "engine/AudioOutput.h"
#include "engine/EngineServices.h"
#include "engine/MixThread.h"
#include "engine/MixVoice.h"
#include "engine/MixerThreading.h"
#include "engine/OfflineRender.h"
#include "engine/RenderStep.h"
#include "engine/SongTransport.h"
#include "platform/WinMessages.h"
#include "song/SongClock.h"
#include "song/EventIDs.h"
#include "song/ProjectFile.h"
#include "song/SongContainers.h"
#include "audio/WAVFiles.h"
#include "ui/main/TarlomixMainForm.h"
#include "../tests/support/ReferenceSong.h"
#include "LauncherBench.h"

namespace {

using namespace kw;
using bench::InterpolationName;
constexpr int32_t kSeconds = 60;
constexpr int32_t kRate = 44100;

void StartEngine() { bench::StartBenchEngine(kRate, 4096); }

// The bare render step. Args: mode (bit 0 threaded voices, bit 1 threaded mixing), workers
// (0 all), interpolation choice, channels (16, or 64 for 256 voices).
void Ours_ReferenceSong(benchmark::State& state, int mode, int workers, int interpolation, int channels) {
  StartEngine();
  ThreadedVoices = (mode & 1) != 0;
  ThreadedMixing = (mode & 2) != 0;
  MaxRenderWorkers = workers;
  SetResampleQuality(static_cast<uint8_t>(interpolation + 1));
  test::BuildReferenceSong(3 * kRate, channels);
  {
    TMixerLockScope lock;
    RebuildMixerThreadingMap();
  }
  double seconds = 0;
  VoiceBatchCounts = {};
  for (auto _ : state) {
    BeginSongPlayback(0);
    PlayState = 1;
    const auto t0 = std::chrono::steady_clock::now();
    for (int32_t done = 0; done < kSeconds * kRate; done += 4096) {
      TMixerLockScope lock;
      RenderSongBlock(SampleCounter + 4096);
      std::fill(FXTracks[0].Buffer, FXTracks[0].Buffer + 2 * 4096, 0.0f);
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    TMixerLockScope lock;
    PlayState = 0;
    FlushVoices();
  }
  state.counters["rt"] = kSeconds * state.iterations() / seconds;
  state.counters["workers"] = MaxRenderWorkers > 0 ? std::min(MaxRenderWorkers, WorkerRendererCount()) : WorkerRendererCount();
  state.counters["voices"] = 4.0 * channels;
  state.counters["threads"] = double(VoiceBatchCounts.Threads) / std::max<int64_t>(1, VoiceBatchCounts.Batches);
  state.counters["dispatch_us"] = BatchDispatchNs * 1e-3;
  state.counters["hot_dispatch_us"] = HotDispatchNs * 1e-3;
}

// ---- The peer ----------------------------------------------------------------------------

std::string PeerFolder() {
  static const std::string folder = [] {
    const auto p = std::filesystem::temp_directory_path() / ("kw-renderbench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p.string();
  }();
  return folder;
}

// The reference song's sample as a 16-bit stereo WAV.
void WriteSample(const std::string& file) {
  const int32_t frames = 3 * kRate;
  std::vector<int16_t> data(static_cast<size_t>(frames) * 2);
  for (int32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double v = 0.2 * std::exp(-t) * (std::sin(2 * M_PI * 220 * t) + 0.5 * std::sin(2 * M_PI * 331 * t));
    data[2 * i] = static_cast<int16_t>(std::lround(v * 32767));
    data[2 * i + 1] = static_cast<int16_t>(std::lround(v * 0.9 * 32767));
  }
  std::ofstream f(file, std::ios::binary);
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t bytes = static_cast<uint32_t>(data.size() * 2);
  f.write("RIFF", 4), u32(36 + bytes), f.write("WAVEfmt ", 8), u32(16), u16(1), u16(2), u32(kRate), u32(kRate * 4),
      u16(4), u16(16), f.write("data", 4), u32(bytes);
  f.write(reinterpret_cast<const char*>(data.data()), bytes);
}

// The same shape: 16 sample tracks (four notes a bar, a bar long), FX channels 1..8 into 9
// and 10 into the master, each with the equalizer; bars of the song's 60 s.
void WriteProject(const std::string& file, const std::string& sample, int32_t bars) {
  std::ofstream f(file);
  f << "<?xml version=\"1.0\"?>\n<!DOCTYPE lmms-project>\n"
       "<lmms-project type=\"song\" version=\"1.0\" creator=\"LMMS\" creatorversion=\"1.2.0\">\n"
       "<head timesig_denominator=\"4\" bpm=\"140\" masterpitch=\"0\" mastervol=\"100\" timesig_numerator=\"4\"/>\n"
       "<song><trackcontainer type=\"song\">\n";
  for (int c = 0; c < test::kRefChannels; ++c) {
    f << "<track type=\"0\" muted=\"0\" name=\"s" << c << "\" solo=\"0\"><instrumenttrack pitch=\"0\" vol=\"80\" fxch=\""
      << 1 + c % 8 << "\" pan=\"" << (c % 5 - 2) * 23 << "\" basenote=\"57\" usemasterpitch=\"1\" pitchrange=\"1\">"
      << "<instrument name=\"audiofileprocessor\"><audiofileprocessor interp=\"1\" reversed=\"0\" looped=\"1\" "
         "sframe=\"0\" lframe=\"0.5\" eframe=\"1\" src=\"" << sample << "\" amp=\"100\" stutter=\"0\"/></instrument>"
      << "<fxchain numofeffects=\"0\" enabled=\"0\"/></instrumenttrack>\n";
    for (int bar = 0; bar < bars; ++bar) {
      f << "<pattern type=\"1\" muted=\"0\" steps=\"16\" name=\"p\" pos=\"" << bar * 192 << "\" len=\"192\">";
      for (int k = 0; k < 4; ++k)
        f << "<note pan=\"0\" key=\"" << 45 + (c * 7 + k * 5) % 24 << "\" vol=\"100\" pos=\"" << k * 12
          << "\" len=\"192\"/>";
      f << "</pattern>\n";
    }
    f << "</track>\n";
  }
  f << "</trackcontainer><fxmixer>\n";
  for (int ch = 0; ch <= 10; ++ch) {
    f << "<fxchannel muted=\"0\" num=\"" << ch << "\" name=\"FX " << ch << "\" volume=\"1\" soloed=\"0\">"
      << "<fxchain numofeffects=\"" << (ch > 0) << "\" enabled=\"" << (ch > 0) << "\">";
    if (ch > 0) f << "<effect name=\"eq\" on=\"1\" wet=\"1\" gate=\"0\" autoquit=\"1\"/>";
    f << "</fxchain>";
    if (ch >= 1 && ch <= 8) f << "<send amount=\"1\" channel=\"" << (ch <= 4 ? 9 : 10) << "\"/>";
    else if (ch > 0) f << "<send amount=\"1\" channel=\"0\"/>";
    f << "</fxchannel>\n";
  }
  f << "</fxmixer></song></lmms-project>\n";
}



// ---- One core and child processes ---------------------------------------------------------

// The core a one-core case is pinned to: KW_BENCH_CPU, else the last of this process's cores.
int PinnedCpu() {
  if (const char* e = std::getenv("KW_BENCH_CPU")) return std::atoi(e);
  cpu_set_t set;
  int last = 0;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &set)) last = c;
  return last;
}

// The arguments with taskset in front when the case runs on one core.
std::vector<std::string> OnCores(bool oneCore, std::vector<std::string> args) {
  if (oneCore) args.insert(args.begin(), {"taskset", "-c", std::to_string(PinnedCpu())});
  return args;
}

// Runs a program with its standard output into out (standard error to /dev/null); its exit
// status, or -1. cpuSeconds: its processor time (user and system), when given.
int RunCapture(const std::vector<std::string>& args, std::string& out, double* cpuSeconds = nullptr) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  char buffer[512];
  for (ssize_t n; started && (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
  close(fds[0]);
  if (!started) return -1;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (cpuSeconds)
    *cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs lmms with an argument vector; the seconds it took, or -1. Its headless render now and
// then ends in a crash of its own after "Done" (about one run in four here): such a run is
// made again, three times at most.
double RunPeer(const std::vector<std::string>& args) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = kw::bench::SpawnQuiet(args);
    if (pid < 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) continue;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  return -1;
}

// Args: linear or sinc best, one core or all.
void Peer_LmmsRender(benchmark::State& state, bool sincBest, bool oneCore) {
  const std::string dir = PeerFolder();
  const std::string sample = dir + "/sample.wav", project = dir + "/song.mmp", shortSong = dir + "/bar.mmp";
  WriteSample(sample);
  const int32_t bars = static_cast<int32_t>(std::ceil(kSeconds * 140.0 / 240.0));
  WriteProject(project, sample, bars);
  WriteProject(shortSong, sample, 1);  // start-up and one bar
  const std::string interp = sincBest ? "sincbest" : "linear";
  auto render = [&](const std::string& p) {
    return RunPeer(OnCores(oneCore, {"lmms", "--allowroot", "render", p, "-o", dir + "/out.wav", "-f", "wav", "-s", "44100",
                                     "-i", interp}));
  };
  const double startup = render(shortSong);
  if (startup < 0) {
    state.SkipWithError("lmms is not installed or cannot render headless");
    return;
  }
  double seconds = 0;
  for (auto _ : state) seconds += render(project);
  const double each = seconds / state.iterations();
  state.counters["rt"] = kSeconds / each;
  state.counters["rt_without_startup"] = kSeconds / std::max(1e-3, each - startup);
  state.counters["startup_s"] = startup;
}

// ---- The export through the instance -------------------------------------------------------

int gChildInterpolation = bench::kExportDefaultInterpolation;

// The child's side of Ours_Export: a fresh engine (as a hosted start makes it, this thread its
// GUI thread) with its own settings and folders, the reference song, one export through the
// instance's FileCommand. Prints: success, seconds of audio, seconds of the call, ms from the
// call to the first block, the mean threads of a voice batch.
int ExportChild(const std::string& target, int interpolation) {
  char folder[] = "/tmp/kw-renderbench-home.XXXXXX";
  if (!mkdtemp(folder)) return 2;
  const std::string home = folder;
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
    setenv(name, home.c_str(), 1);
  setenv("KW_SETTINGS_FILE", (home + "/settings.reg").c_str(), 1);
  if (!InitializeProgramUnits()) return 2;
  SetGUIThread();
  Hosted = true;
  ResetHostGlobals();
  CreateSongContainers();
  kw::StartEngine();
  auto* instance = new TTarloInstance();
  EngineInstance = instance;
  test::BuildReferenceSong();
  {
    TMixerLockScope lock;
    RebuildMixerThreadingMap();
  }
  // The export dialog's defaults, or the user choosing another quality in it.
  const bool byDefault = interpolation == bench::kExportDefaultInterpolation;
  gChildInterpolation = interpolation;
  if (!byDefault)
    SetExportDialogScript([](TRenderChoices& c) {
      c.Interpolation = gChildInterpolation;
      return true;
    });
  VoiceBatchCounts = {};
  const auto t0 = std::chrono::steady_clock::now();
  const bool ok = instance->FileCommand(target.c_str(), byDefault ? 1 : 0);
  const auto t1 = std::chrono::steady_clock::now();
  const TRenderTimes& t = LastRenderTimes();
  std::printf("%d %.6f %.6f %.6f %.4f\n", ok ? 1 : 0, double(RenderedFrames) / kRate,
              std::chrono::duration<double>(t1 - t0).count(),
              std::chrono::duration<double, std::milli>(t.FirstBlock - t0).count(),
              double(VoiceBatchCounts.Threads) / std::max<int64_t>(1, VoiceBatchCounts.Batches));
  std::fflush(stdout);
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  std::_Exit(0);  // the engine's end is not what is measured
}

// Args: interpolation choice, one core or all.
void Ours_Export(benchmark::State& state, int interpolation, bool oneCore) {
  const std::string target = PeerFolder() + "/export.wav";
  const std::vector<std::string> args =
      OnCores(oneCore, {"/proc/self/exe", "--export-child", target, std::to_string(interpolation)});
  std::vector<std::string> resolved = args;
  for (std::string& a : resolved)
    if (a == "/proc/self/exe") a = std::filesystem::read_symlink("/proc/self/exe").string();
  double song = 0, seconds = 0, startMs = 0, threads = 0, cpu = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::string out;
    int ok = 0;
    double s = 0, w = 0, f = 0, th = 0, c = 0;
    if (RunCapture(resolved, out, &c) != 0 || std::sscanf(out.c_str(), "%d %lf %lf %lf %lf", &ok, &s, &w, &f, &th) != 5 || !ok) {
      state.SkipWithError(("the export failed: " + out).c_str());
      return;
    }
    song += s, seconds += w, startMs = std::max(startMs, f), threads += th, cpu += c;
  }
  state.counters["rt"] = song / seconds;
  state.counters["cpu_s"] = cpu / double(state.iterations());
  state.counters["wall_s"] =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / double(state.iterations());
  state.counters["load1"] = bench::Load1();
  state.counters["start_ms"] = startMs;
  state.counters["threads"] = threads / double(state.iterations());
  state.counters["song_s"] = song / double(state.iterations());
  std::error_code ec;
  std::filesystem::remove(target, ec);
}

// The child that writes the reference song as a project file for the launcher: its sample as a
// float WAV beside it, named by every channel.
int WriteSongChild(const std::string& folder) {
  char home[] = "/tmp/kw-renderbench-home.XXXXXX";
  if (!mkdtemp(home)) return 2;
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
    setenv(name, home, 1);
  setenv("KW_SETTINGS_FILE", (std::string(home) + "/settings.reg").c_str(), 1);
  if (!InitializeProgramUnits()) return 2;
  SetGUIThread();
  Hosted = true;
  ResetHostGlobals();
  CreateSongContainers();
  kw::StartEngine();
  test::BuildReferenceSong();
  const std::string sample = folder + "/reference.wav";
  if (!SaveWAVToFile(*ChanList().GetChannel(0)->Sample, sample)) return 3;
  for (int32_t c = 0; c < ChanList().Count(); ++c) ChanList().GetChannel(c)->Sample->FileName = sample;
  const int32_t saved = KwPSaveToFile(folder + "/song.kwp", 0, nullptr, false);
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  std::_Exit(saved == kKwPDone ? 0 : 4);
}

// The song file the launcher renders, written once per run.
std::string LauncherSong() {
  static const std::string song = [] {
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string out;
    return RunCapture({exe, "--write-song", PeerFolder()}, out) == 0 ? PeerFolder() + "/song.kwp" : std::string();
  }();
  return song;
}

// Args: one core or all, on a display (an Xvfb of its own) or without.
void Ours_LauncherRender(benchmark::State& state, bool oneCore, bool onDisplay) {
  const std::string song = LauncherSong();
  if (song.empty()) {
    state.SkipWithError("the song file could not be written");
    return;
  }
  const std::string programDir = std::filesystem::path(std::filesystem::read_symlink("/proc/self/exe")).parent_path();
  const std::string target = PeerFolder() + "/launcher.wav";
  double first = 0, seconds = 0, audio = 0, cpu = 0, wall = 0, load = 0;
  for (auto _ : state) {
    char folder[] = "/tmp/kw-renderbench-launch.XXXXXX";
    if (!mkdtemp(folder)) return;
    const std::string dir = folder;
    std::string display;
    if (onDisplay) {
      bench::RunShell(std::string(KW_XVFB_FIXTURE) + " start " + dir + "/xvfb 1600x900 96");
      std::ifstream(dir + "/xvfb/display") >> display;
      if (display.empty()) {
        state.SkipWithError("no Xvfb");
        return;
      }
    }
    bench::StoreOutputChoice(dir + "/home/.config/Quillmark/settings.reg", std::string());
    const std::vector<std::string> args = OnCores(oneCore, {programDir + "/veldane", song, "/R" + target});
    int err[2];
    if (pipe(err) != 0) return;
    load += bench::Load1();
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(err[1], 2);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      setenv("HOME", (dir + "/home").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (dir + "/home/.config").c_str(), 1);
      setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
      unsetenv("XDG_DATA_HOME");
      unsetenv("KW_SETTINGS_FILE");
      if (onDisplay) setenv("DISPLAY", display.c_str(), 1);
      else unsetenv("DISPLAY");
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(err[1]);
    // The progress lines: the first marks the render's first blocks, ", done" its end.
    std::string seen;
    std::chrono::steady_clock::time_point firstLine{}, doneLine{};
    for (;;) {
      pollfd p{err[0], POLLIN, 0};
      if (poll(&p, 1, 120000) <= 0) break;
      char buf[4096];
      const ssize_t n = read(err[0], buf, sizeof buf);
      if (n <= 0) break;
      seen.append(buf, size_t(n));
      const auto now = std::chrono::steady_clock::now();
      if (firstLine == std::chrono::steady_clock::time_point{} && seen.find("Rendering ") != std::string::npos) firstLine = now;
      if (seen.find(", done") != std::string::npos || seen.find(", failed") != std::string::npos) {
        doneLine = now;
        break;
      }
    }
    // The program goes on after its command line: ended as a user ends it.
    kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    close(err[0]);
    const auto t1 = std::chrono::steady_clock::now();
    if (onDisplay) bench::RunShell(std::string(KW_XVFB_FIXTURE) + " stop " + dir + "/xvfb");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (doneLine == std::chrono::steady_clock::time_point{} || seen.find(", done") == std::string::npos) {
      state.SkipWithError(("the render through the launcher failed: " + seen.substr(0, 400)).c_str());
      return;
    }
    first += std::chrono::duration<double>(firstLine - t0).count();
    seconds += std::chrono::duration<double>(doneLine - firstLine).count();
    wall += std::chrono::duration<double>(t1 - t0).count();
    cpu += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    audio += 60.0 * 240.0 / 140.0;  // the reference song's 60 bars at 140 BPM
  }
  const double n = double(state.iterations());
  state.counters["rt"] = audio / seconds;
  state.counters["first_s"] = first / n;
  state.counters["cpu_s"] = cpu / n;
  state.counters["wall_s"] = wall / n;
  state.counters["load1"] = load / n;
  std::error_code ec;
  std::filesystem::remove(target, ec);
}

// The offline renderer on the reference song in this process, files and all. Args: the file
// kind (0..2 WAV 16, 24 and 32-bit float, 3 MP3 at 320 kbps, 4 Ogg at 192 kbps, 5 WAV split
// into the mixer tracks), the interpolation choice.
void Ours_OfflineRender(benchmark::State& state, int kind, int interpolation) {
  StartEngine();
  ThreadedMixing = false;
  MaxRenderWorkers = 0;
  test::BuildReferenceSong();
  {
    TMixerLockScope lock;
    RebuildMixerThreadingMap();
  }
  TRenderChoices c = DefaultRenderChoices(PeerFolder() + "/render.wav", 1);
  c.WAV = kind <= 2 || kind == 5;
  c.WAVFormat = kind <= 2 ? kind : 0;
  c.MP3 = kind == 3;
  c.Ogg = kind == 4;
  c.SplitTracks = kind == 5;
  c.BitratePosition = kind == 3 ? 13 : 10;
  c.TailMode = 0;
  c.Interpolation = interpolation;
  double seconds = 0, songSeconds = 0;
  VoiceBatchCounts = {};
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!RunRender(c)) {
      state.SkipWithError("the render did not start (encoder library missing?)");
      return;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    songSeconds += static_cast<double>(RenderedFrames) / kRate;
  }
  state.counters["rt"] = songSeconds / seconds;
  state.counters["song_s"] = songSeconds / static_cast<double>(state.iterations());
  state.counters["threads"] = double(VoiceBatchCounts.Threads) / std::max<int64_t>(1, VoiceBatchCounts.Batches);
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(PeerFolder(), ec))
    if (e.path().filename().string().rfind("render", 0) == 0) std::filesystem::remove(e.path(), ec);
}

// Keeps each case's counters for the summary of the goals.
class TSummaryReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, std::map<std::string, double>> Counters;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (!run.error_occurred)
        for (const auto& [name, counter] : run.counters) Counters[run.run_name.function_name][name] = counter.value;
    ConsoleReporter::ReportRuns(runs);
  }
  double Get(const std::string& run, const std::string& counter) const {
    const auto r = Counters.find(run);
    if (r == Counters.end()) return -1;
    const auto c = r->second.find(counter);
    return c == r->second.end() ? -1 : c->second;
  }
};

const char* const kFileKinds[] = {"WAV 16-bit", "WAV 24-bit", "WAV float", "MP3 320 kbps", "Ogg 192 kbps", "WAV split tracks"};

std::string ExportName(int interpolation, bool oneCore) {
  return "Ours_Export/" + InterpolationName(interpolation) + (oneCore ? "/one core" : "/all cores");
}
std::string LauncherName(bool oneCore, bool onDisplay) {
  return std::string("Ours_LauncherRender/") + (onDisplay ? "on a display" : "without a display") +
         (oneCore ? "/one core" : "/all cores");
}
std::string PeerName(bool sincBest, bool oneCore) {
  return std::string("Peer_LmmsRender/") + (sincBest ? "sinc best" : "linear") + (oneCore ? "/one core" : "/all cores");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--export-child") return ExportChild(argv[2], std::atoi(argv[3]));
  if (argc == 3 && std::string(argv[1]) == "--write-song") return WriteSongChild(argv[2]);
  const int exportDefault = bench::kExportDefaultInterpolation, liveDefault = bench::kLiveDefaultInterpolation;
  auto once = [](benchmark::internal::Benchmark* b) {
    b->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  };
  for (bool oneCore : {true, false}) {
    for (int interpolation : {exportDefault, liveDefault})
      once(benchmark::RegisterBenchmark(ExportName(interpolation, oneCore).c_str(), Ours_Export, interpolation, oneCore));
    for (bool sincBest : {false, true})
      once(benchmark::RegisterBenchmark(PeerName(sincBest, oneCore).c_str(), Peer_LmmsRender, sincBest, oneCore));
    for (bool onDisplay : {false, true})
      once(benchmark::RegisterBenchmark(LauncherName(oneCore, onDisplay).c_str(), Ours_LauncherRender, oneCore, onDisplay));
  }
  for (int kind = 0; kind < 6; ++kind)
    for (int interpolation : {exportDefault, liveDefault}) {
      if (kind > 0 && interpolation != exportDefault) continue;
      const std::string name = "Ours_OfflineRender/" + std::string(kFileKinds[kind]) + "/" + InterpolationName(interpolation);
      once(benchmark::RegisterBenchmark(name.c_str(), Ours_OfflineRender, kind, interpolation));
    }
  const char* const kModes[] = {"one thread", "voices threaded", "mixing threaded", "voices and mixing threaded"};
  for (int channels : {16, 64})
    for (int interpolation : {1, liveDefault, exportDefault})
      for (int mode = 0; mode < 4; ++mode)
        for (int workers : {1, 2, 4, 0}) {
          if (mode == 0 && workers != 1) continue;
          std::string name = "Ours_ReferenceSong/" + std::to_string(4 * channels) + " voices/" + InterpolationName(interpolation) +
                             "/" + kModes[mode];
          if (mode) name.append("/").append(workers ? std::to_string(workers) + " workers" : std::string("all workers"));
          once(benchmark::RegisterBenchmark(name.c_str(), Ours_ReferenceSong, mode, workers, interpolation, channels));
        }
  benchmark::Initialize(&argc, argv);
  TSummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // The export goals: one core at least 40x real time and 3x the peer's render on one core,
  // all cores at least 2x one core, every start under 20 ms.
  std::printf("\n%-56s %8s %8s %8s\n", "Export through FileCommand (the reference song)", "rt", "start ms", "threads");
  for (int interpolation : {exportDefault, liveDefault})
    for (bool oneCore : {true, false}) {
      const std::string name = ExportName(interpolation, oneCore);
      if (reporter.Get(name, "rt") < 0) continue;
      std::printf("%-56s %7.1fx %8.1f %8.2f\n", name.c_str(), reporter.Get(name, "rt"), reporter.Get(name, "start_ms"),
                  reporter.Get(name, "threads"));
    }
  for (bool oneCore : {true, false})
    for (bool sincBest : {false, true}) {
      const std::string name = PeerName(sincBest, oneCore);
      if (reporter.Get(name, "rt") >= 0)
        std::printf("%-56s %7.1fx (%.1fx without its start-up)\n", name.c_str(), reporter.Get(name, "rt"),
                    reporter.Get(name, "rt_without_startup"));
    }
  const double one = reporter.Get(ExportName(exportDefault, true), "rt");
  const double all = reporter.Get(ExportName(exportDefault, false), "rt");
  if (one > 0) {
    std::printf("\n%s, one core: %.1fx real time (goal 40x)\n", InterpolationName(exportDefault).c_str(), one);
    for (bool sincBest : {false, true}) {
      const double peer = reporter.Get(PeerName(sincBest, true), "rt");
      const double bare = reporter.Get(PeerName(sincBest, true), "rt_without_startup");
      if (peer > 0)
        std::printf("  %.2f times the peer's %s render on one core, %.2f times without its start-up (goal 3x)\n", one / peer,
                    sincBest ? "sinc best" : "linear", one / bare);
    }
    if (all > 0) std::printf("all cores: %.1fx real time, %.2f times one core (goal 2x)\n", all, all / one);
    std::printf("starts (call to first block; goal under 20 ms): one core %.1f ms, all cores %.1f ms\n",
                reporter.Get(ExportName(exportDefault, true), "start_ms"), reporter.Get(ExportName(exportDefault, false), "start_ms"));
    std::printf("processor seconds of the export: one core %.2f s, all cores %.2f s\n",
                reporter.Get(ExportName(exportDefault, true), "cpu_s"), reporter.Get(ExportName(exportDefault, false), "cpu_s"));
  }
  // The launcher's command-line render: the goals are the in-process figure on one core and its
  // first blocks within 0.5 s of the launch.
  std::printf("\n%-56s %8s %8s %8s %8s %6s\n", "Render through the launcher", "rt", "first s", "wall s", "cpu s", "load");
  for (bool onDisplay : {false, true})
    for (bool oneCore : {true, false}) {
      const std::string name = LauncherName(oneCore, onDisplay);
      if (reporter.Get(name, "rt") < 0) continue;
      std::printf("%-56s %7.1fx %8.2f %8.2f %8.2f %6.1f\n", name.c_str(), reporter.Get(name, "rt"), reporter.Get(name, "first_s"),
                  reporter.Get(name, "wall_s"), reporter.Get(name, "cpu_s"), reporter.Get(name, "load1"));
    }
  return 0;
}
