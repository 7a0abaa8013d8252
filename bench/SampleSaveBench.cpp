// The sample editor's save formats on the shared 10-minute stereo 44.1 kHz sox file: the WAV
// writer, MP3 at 160 kb/s, Ogg at the dialog's default quality and lossless WavPack, each beside
// the program that writes the same format from the same file in the same run (sox, lame -b 160,
// oggenc -q 5, wavpack), and beside the programs set as our writers are: lame's high quality
// with CRC (-h -p), as the MP3 writer's preset is, and wavpack's very high mode (-hh), as the
// WavPack writer's is. Each prints the wall time of a save and, as "cpu_ms", the processor
// time it took (ours: the whole process's; a program's: its own, as its parent reaps it).
// Goal: each within 1.2 times its program.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <string>
#include <vector>

#include "BenchMain.h"
#include "BenchSoxFile.h"
#include "BenchSpawn.h"
#include "audio/SmpLoader_MP3.h"
#include "audio/SmpLoader_Ogg.h"
#include "audio/SmpLoader_WavPack.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "platform/TempFolder.h"

namespace {

using kwbench::TenMinutes;
using kwbench::TenMinutesFile;

kw::TWAVSample* Loaded() { return TenMinutes(); }

std::string Out(const std::string& name) { return kw::RunTempFolder() + name; }

double ProcessCPUms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double ChildrenCPUms() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

template <class F>
void Ours(benchmark::State& state, F save) {
  kw::TWAVSample* s = Loaded();
  if (!s) return state.SkipWithError("sox could not make the file");
  const double cpu = ProcessCPUms();
  for (auto _ : state)
    if (!save(*s)) return state.SkipWithError("saving failed");
  state.counters["cpu_ms"] = benchmark::Counter((ProcessCPUms() - cpu) / double(state.iterations()));
  // The programs read 16-bit frames: ours should save the same.
  state.counters["float_frames"] = s->SampleType == kw::kSampleFloat32;
}

void Peer(benchmark::State& state, const std::vector<std::string>& args) {
  if (!Loaded()) return state.SkipWithError("sox could not make the file");
  const double cpu = ChildrenCPUms();
  for (auto _ : state) {
    const pid_t pid = kw::bench::SpawnQuiet(args);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return state.SkipWithError((args[0] + " is not installed or failed").c_str());
  }
  state.counters["cpu_ms"] = benchmark::Counter((ChildrenCPUms() - cpu) / double(state.iterations()));
}

void BM_OursWAV(benchmark::State& state) {
  Ours(state, [](kw::TWAVSample& s) { return kw::SaveWAVRangeToFile(s, Out("ours.wav"), 0, 0, s.Length - 1); });
}
void BM_SoxWAV(benchmark::State& state) { Peer(state, {"sox", TenMinutesFile(), "-b", "16", Out("sox.wav")}); }

void BM_OursMP3At160(benchmark::State& state) {
  Ours(state, [](kw::TWAVSample& s) { return kw::SaveMP3File(s, Out("ours.mp3"), 160, 160, nullptr) == 0; });
}
void BM_LameAt160(benchmark::State& state) {
  Peer(state, {"lame", "--quiet", "-b", "160", TenMinutesFile(), Out("lame.mp3")});
}
void BM_LameAt160HighQualityCRC(benchmark::State& state) {
  Peer(state, {"lame", "--quiet", "-h", "-p", "-b", "160", TenMinutesFile(), Out("lame-h.mp3")});
}

// The options dialog's default Ogg quality (-0.5) is the encoder's level 5.
void BM_OursOggDefault(benchmark::State& state) {
  Ours(state, [](kw::TWAVSample& s) { return kw::SaveOggFile(&s, Out("ours.ogg"), -0.5f) == 0; });
}
void BM_OggencQ5(benchmark::State& state) {
  Peer(state, {"oggenc", "--quiet", "-q", "5", "-o", Out("oggenc.ogg"), TenMinutesFile()});
}

void BM_OursWavPackLossless(benchmark::State& state) {
  Ours(state, [](kw::TWAVSample& s) { return kw::SaveWavPackFile(s, Out("ours.wv"), 0); });
}
void BM_WavPackProgram(benchmark::State& state) {
  Peer(state, {"wavpack", "-q", "-y", TenMinutesFile(), "-o", Out("wavpack.wv")});
}
void BM_WavPackProgramVeryHigh(benchmark::State& state) {
  Peer(state, {"wavpack", "-q", "-y", "-hh", TenMinutesFile(), "-o", Out("wavpack-hh.wv")});
}

}  // namespace

BENCHMARK(BM_OursWAV)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SoxWAV)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursMP3At160)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LameAt160)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LameAt160HighQualityCRC)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursOggDefault)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OggencQ5)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursWavPackLossless)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WavPackProgram)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WavPackProgramVeryHigh)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

KW_BENCHMARK_MAIN_WITH_UNITS()
