// Writing and reading a large project: 999 patterns holding 100,000 notes, 16 channels and
// 10,000 clips on the 200 playlist tracks. Ours writes and reads the project format; the
// peer writes the same containers as flat arrays through the standard library's streams and
// reads them back, the least any format of this data could cost. Both report megabytes per
// second of file written or read.
#include <benchmark/benchmark.h>

#include <random>
#include <sstream>
#include <string>

#include "core/Stream.h"
#include "app/UnitInit.h"
#include "engine/ChanList.h"
#include "song/PLTrackInfo.h"
#include "song/Patterns.h"
#include "song/ProjectFile.h"
#include "song/SongContainers.h"
#include "song/SongReset.h"

namespace {

using namespace kw;

// Fills the program's own song once; the static flag makes later calls return at once, so the
// benchmarks here share one song. The order counts: units, then containers, then the reset, and
// the new content after it.
void BuildLargeSong() {
  static bool built = false;
  if (built) return;
  built = true;
  InitializeProgramUnits();
  CreateSongContainers();
  ClearProject();
  std::mt19937 rng(7);
  for (int c = 0; c < 16; ++c) AddChannel(-1, 0)->SetName("Channel " + std::to_string(c));
  for (int n = 0; n < 100000; ++n) {
    // Patterns count from 1 here. As 100000 is 100 * 999 + 100, patterns 1 to 100 get 101 notes
    // and the others 100.
    const int pattern = 1 + n % 999;
    PatternNoteChannel(pattern, false)
        ->AddNoteFields(static_cast<int32_t>(rng() % 1536), ((n % 16) << 16) + 0x4000, 24,
                        36 + static_cast<int>(rng() % 48), 0x00400078, DefaultNoteBytes);
  }
  for (int p = 1; p < kPatternSlots; ++p) SetPatternName(p, "Pattern " + std::to_string(p));
  // After every 200 clips the position moves on by 384, which makes 50 columns. The fourth
  // argument runs from 198 down to 0: clip 0 gives position 0, pattern 1 and 198; clip 200 gives
  // 384, pattern 201 and 197.
  for (int i = 0; i < 10000; ++i)
    SongPlaylist->AddNoteFields((i / 200) * 384, static_cast<int32_t>(PatternItemRef(1 + i % 999)), 384,
                                199 - (1 + i % 199), 0, 0);
  for (int t = 1; t < kPlaylistTracks; ++t) SetPLTrackNameAndColor(t, "Track " + std::to_string(t), 0x334455 + t);
}

// An empty image means that nothing has been saved yet, so the first call builds the song and
// saves it. The benchmarks call this ahead of their timed loops, which keeps that work out of the
// figures.
const std::vector<uint8_t>& ProjectImage() {
  static std::vector<uint8_t> image;
  if (image.empty()) {
    BuildLargeSong();
    TMemoryStream s;
    KwPSaveToStream(s, kwpProject, nullptr);
    image = s.Bytes();
  }
  return image;
}

void Ours_WriteProject(benchmark::State& state) {
  const size_t bytes = ProjectImage().size();
  for (auto _ : state) {
    // A fresh stream each round, so that growing its buffer is part of the cost.
    TMemoryStream s;
    KwPSaveToStream(s, kwpProject, nullptr);
    benchmark::DoNotOptimize(s.Memory());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void Ours_ReadProject(benchmark::State& state) {
  const std::vector<uint8_t> image = ProjectImage();
  for (auto _ : state) {
    TReadOnlyMemoryStream s(image.data(), static_cast<int64_t>(image.size()));
    benchmark::DoNotOptimize(KwPLoadFromStream(s, kwpProject, nullptr));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.size()));
}

// The peer's flat image: per container its byte count and bytes.
void WriteFlat(std::ostream& out, const TRecChannel* c) {
  // A null container is written as a count of 0 with no bytes after it, so that ReadFlat still
  // finds one entry per pattern.
  const uint32_t n = c ? static_cast<uint32_t>(c->DataSize()) : 0;
  out.write(reinterpret_cast<const char*>(&n), 4);
  if (n) out.write(reinterpret_cast<const char*>(c->Data), n);
}

void ReadFlat(std::istream& in, TRecChannel* c) {
  uint32_t n = 0;
  in.read(reinterpret_cast<char*>(&n), 4);
  std::string bytes(n, '\0');
  in.read(bytes.data(), n);
  c->LoadFromBuffer(bytes.data(), static_cast<int>(n));
}

std::string FlatImage() {
  std::ostringstream out;
  // Nothing in the image tells which container an entry belongs to, so Peer_ReadFlatStdStreams has
  // to read in this same order: patterns from 1 up, then the playlist.
  for (int p = 1; p < kPatternSlots; ++p) WriteFlat(out, PatternTable[p].Notes.get());
  WriteFlat(out, SongPlaylist);
  return out.str();
}

void Peer_WriteFlatStdStreams(benchmark::State& state) {
  // Called for its effect: the song has to exist before FlatImage walks the containers.
  ProjectImage();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string image = FlatImage();
    bytes = image.size();
    benchmark::DoNotOptimize(image.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void Peer_ReadFlatStdStreams(benchmark::State& state) {
  ProjectImage();
  const std::string image = FlatImage();
  TNoteRecChannel notes;
  TPLRecChannel playlist;
  for (auto _ : state) {
    // The stream takes its own copy of the image, so that copy is counted in each round.
    std::istringstream in(image);
    for (int p = 1; p < kPatternSlots; ++p) ReadFlat(in, &notes);
    ReadFlat(in, &playlist);
    benchmark::DoNotOptimize(playlist.Data);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.size()));
}

}  // namespace

BENCHMARK(Ours_WriteProject)->Unit(benchmark::kMillisecond);
BENCHMARK(Peer_WriteFlatStdStreams)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_ReadProject)->Unit(benchmark::kMillisecond);
BENCHMARK(Peer_ReadFlatStdStreams)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
