// Zipped projects: packing and unpacking 300 MB of a project's WAV and MP3 files, ours
// (platform/ZipArchive over libzip) beside Info-ZIP's zip -r and unzip on the same files in the
// same run. The MP3 files are stored by both (zip -n .mp3), the WAV files deflated. Real time,
// since the peers work in processes of their own.
#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchSpawn.h"
#include "platform/ZipArchive.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWavFiles = 20, kMp3Files = 10;
constexpr size_t kFileBytes = 10u << 20;  // 30 files of 10 MB

struct TZipBenchFiles {
  std::string Root, Source, Archive;
  std::vector<std::string> Files;
  uint64_t Bytes = 0;
  TZipBenchFiles() {
    char tmpl[] = "/tmp/kwzipbench.XXXXXX";
    Root = mkdtemp(tmpl);
    Source = Root + "/project";
    Archive = Root + "/ours.zip";
    fs::create_directories(Source);
    std::mt19937 random(7);
    std::vector<char> data(kFileBytes);
    for (int i = 0; i < kWavFiles + kMp3Files; ++i) {
      const bool wav = i < kWavFiles;
      if (wav) {
        // A 16-bit tone with a little noise: what deflate meets in a project's samples.
        for (size_t k = 0; k + 1 < data.size(); k += 2) {
          const auto v = static_cast<int16_t>(8000 * std::sin(k * 0.0031 * (i + 1)) + (random() % 64));
          data[k] = static_cast<char>(v & 0xFF);
          data[k + 1] = static_cast<char>((v >> 8) & 0xFF);
        }
      } else {
        for (char& c : data) c = static_cast<char>(random());
      }
      const std::string name = Source + "/take" + std::to_string(i) + (wav ? ".wav" : ".mp3");
      std::ofstream(name, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
      Files.push_back(name);
      Bytes += data.size();
    }
    // The archive the unpacking benchmarks read.
    kw::WriteZipArchive(Archive, Files, nullptr);
  }
  ~TZipBenchFiles() {
    std::error_code ec;
    fs::remove_all(Root, ec);
  }
};

TZipBenchFiles& ZipBenchFiles() {
  static TZipBenchFiles files;
  return files;
}

bool RunZipPeer(const std::vector<std::string>& args) {
  const pid_t pid = kw::bench::SpawnQuiet(args);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Ours_Archive(benchmark::State& state) {
  TZipBenchFiles& f = ZipBenchFiles();
  const std::string out = f.Root + "/ours-write.zip";
  for (auto _ : state) {
    fs::remove(out);
    if (!kw::WriteZipArchive(out, f.Files, nullptr).Ok) state.SkipWithError("archive failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.Bytes));
}

void Peer_InfoZipArchive(benchmark::State& state) {
  TZipBenchFiles& f = ZipBenchFiles();
  const std::string out = f.Root + "/peer.zip";
  for (auto _ : state) {
    fs::remove(out);
    if (!RunZipPeer({"zip", "-q", "-r", "-j", "-n", ".mp3", out, f.Source})) state.SkipWithError("zip failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.Bytes));
}

void Ours_Unpack(benchmark::State& state) {
  TZipBenchFiles& f = ZipBenchFiles();
  for (auto _ : state) {
    const std::string folder = f.Root + "/ours-out";
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (!kw::ExtractZipArchive(f.Archive, folder, nullptr).Ok) state.SkipWithError("unpack failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.Bytes));
}

void Peer_InfoZipUnpack(benchmark::State& state) {
  TZipBenchFiles& f = ZipBenchFiles();
  for (auto _ : state) {
    const std::string folder = f.Root + "/peer-out";
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (!RunZipPeer({"unzip", "-q", "-o", f.Archive, "-d", folder})) state.SkipWithError("unzip failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.Bytes));
}

}  // namespace

BENCHMARK(Ours_Archive)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(Peer_InfoZipArchive)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(Ours_Unpack)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Peer_InfoZipUnpack)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
