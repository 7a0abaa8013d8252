// The render core on the reference song (16 sampler channels on one stereo sample, 64
// voices, ten tracks with an active EQ: eight inserts into two buses into the master): 60 s
// at 44100 Hz in 4096-frame calls, single-threaded, with threaded voices, threaded mixing or
// both, on 1, 2, 4 and all workers, with Hermite (3 points), the default quality (12-point
// sinc) and 32-point sinc resampling; and its 256-voice variant (64 channels).
// The counter rt is the real-time factor (seconds of song per second of rendering). In the
// same run Debian's lmms renders a project of the same shape from its command line
// (linear and sinc-best interpolation); its start-up is measured on a one-bar project. It is
// installed by `scripts/install-deps.sh --bench`; without it those cases are skipped.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchEngine.h"
#include "BenchSpawn.h"
#include "app/UnitInit.h"
#include "audio/SoundProcs.h"
#include "core/EngineLocks.h"
#include "core/VorirArevUdaruLibrary.h"
#include "engine/AudioOutput.h"
#include "engine/EngineServices.h"
#include "engine/MixThread.h"
#include "engine/MixVoice.h"
#include "engine/MixerThreading.h"
#include "engine/OfflineRender.h"
#include "engine/RenderStep.h"
#include "engine/SongTransport.h"
#include "song/SongClock.h"
#include "song/EventIDs.h"
#include "song/SongContainers.h"
#include "../tests/support/ReferenceSong.h"


namespace {

using namespace kw;
constexpr int32_t kSeconds = 60;
constexpr int32_t kRate = 44100;

void StartEngine() { bench::StartBenchEngine(kRate, 4096); }

// Args: mode (bit 0 threaded voices, bit 1 threaded mixing), workers (0 all), quality (2
// Hermite, 4 the default 12-point sinc, 6 32-point sinc), channels (16, or 64 for 256 voices).
void Ours_ReferenceSong(benchmark::State& state) {
  StartEngine();
  ThreadedVoices = (state.range(0) & 1) != 0;
  ThreadedMixing = (state.range(0) & 2) != 0;
  MaxRenderWorkers = static_cast<int32_t>(state.range(1));
  SetResampleQuality(static_cast<uint8_t>(state.range(2)));
  test::BuildReferenceSong(3 * kRate, static_cast<int>(state.range(3)));
  {
    TMixerLockScope lock;
    RebuildMixerThreadingMap();
  }
  double seconds = 0;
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
  state.counters["voices"] = 4.0 * static_cast<double>(state.range(3));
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

// Runs lmms with an argument vector; the seconds it took, or -1.
double RunPeer(const std::vector<std::string>& args) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = kw::bench::SpawnQuiet(args);
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Args: 0 linear, 1 sinc best.
void Peer_LmmsRender(benchmark::State& state) {
  const std::string dir = PeerFolder();
  const std::string sample = dir + "/sample.wav", project = dir + "/song.mmp", shortSong = dir + "/bar.mmp";
  WriteSample(sample);
  const int32_t bars = static_cast<int32_t>(std::ceil(kSeconds * 140.0 / 240.0));
  WriteProject(project, sample, bars);
  WriteProject(shortSong, sample, 1);  // start-up and one bar
  const std::string interp = state.range(0) == 0 ? "linear" : "sincbest";
  auto render = [&](const std::string& p) {
    return RunPeer({"lmms", "--allowroot", "render", p, "-o", dir + "/out.wav", "-f", "wav", "-s", "44100", "-i", interp});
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

// The offline renderer on the reference song, files and all. Arg: 0..2 WAV 16, 24 and 32-bit
// float, 3 MP3 at 320 kbps, 4 Ogg at 192 kbps, 5 WAV split into the mixer tracks.
void Ours_OfflineRender(benchmark::State& state) {
  StartEngine();
  ThreadedVoices = ThreadedMixing = false;
  test::BuildReferenceSong();
  {
    TMixerLockScope lock;
    RebuildMixerThreadingMap();
  }
  const int64_t kind = state.range(0);
  TRenderChoices c = DefaultRenderChoices(PeerFolder() + "/render.wav", 1);
  c.WAV = kind <= 2 || kind == 5;
  c.WAVFormat = kind <= 2 ? static_cast<int32_t>(kind) : 0;
  c.MP3 = kind == 3;
  c.Ogg = kind == 4;
  c.SplitTracks = kind == 5;
  c.BitratePosition = kind == 3 ? 13 : 10;
  c.TailMode = 0;
  c.Interpolation = 3;  // the default quality (12-point sinc), as Ours_ReferenceSong/0/1/4/16
  double seconds = 0, songSeconds = 0;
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
  state.counters["bars"] = static_cast<double>(PlayRangeEnd) / std::max(1, TicksPerBar);
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(PeerFolder(), ec))
    if (e.path().filename().string().rfind("render", 0) == 0) std::filesystem::remove(e.path(), ec);
}

}  // namespace

BENCHMARK(Ours_OfflineRender)->DenseRange(0, 5)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Ours_ReferenceSong)
    ->ArgsProduct({{0}, {1}, {2, 4, 6}, {16, 64}})
    ->ArgsProduct({{1, 2, 3}, {1, 2, 4, 0}, {2, 4, 6}, {16, 64}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Peer_LmmsRender)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
