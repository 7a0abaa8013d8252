// Job batches and the background file writer, each beside a peer in the same run.
//
// Job batches: one round trip of RunThreadJobs with 8 jobs sharing 64 items of about 2 us of
// work each (the engine's voices in one block), beside oneTBB's parallel_for over the same
// items in an arena of 8 threads, and the same items on one thread.
//
// Background writer: the latency of each Write while 100 MB go through the stream in 4 KiB
// writes (a disk recording's blocks) and the writer thread flushes them, beside fwrite to a
// plain file; the 50th and 99.9th percentiles and the largest are the counters (ns).
#include <benchmark/benchmark.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/UnitInit.h"
#include "core/ParallelFileStream.h"
#include "core/ThreadJobs.h"
#include "core/VorirArevUdaruLibrary.h"

namespace {

constexpr int kJobs = 8;
constexpr int kItems = 64;

// About 2 us of arithmetic, calibrated once; the result keeps the compiler from dropping it.
int gSpinsPer2us = 0;
std::atomic<uint64_t> gSink{0};

uint64_t Work(int spins, uint64_t seed) {
  uint64_t x = seed | 1;
  for (int i = 0; i < spins; ++i) x = x * 6364136223846793005ull + 1442695040888963407ull;
  return x;
}

void Calibrate() {
  if (gSpinsPer2us) return;
  using Clock = std::chrono::steady_clock;
  const int n = 1 << 22;
  const auto t0 = Clock::now();
  gSink += Work(n, 7);
  const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
  gSpinsPer2us = std::max(1, static_cast<int>(n * 2000.0 / ns));
}

void Item(int i) { gSink.fetch_add(Work(gSpinsPer2us, static_cast<uint64_t>(i)), std::memory_order_relaxed); }

struct TBatchOwner {
  std::atomic<int32_t> Items{0};
  static void Callback(void* owner, TThreadJob*) {
    auto* o = static_cast<TBatchOwner*>(owner);
    for (int32_t item; (item = kw::InterlockedDecr(o->Items)) >= 0;) Item(item);
  }
};

void BM_RunThreadJobs(benchmark::State& state) {
  Calibrate();
  if (!kw::LoadVorirArevUdaru()) {
    state.SkipWithError("VorirArevUdaru.so not found");
    return;
  }
  TBatchOwner owner;
  TThreadJobList* list = nullptr;
  IThreadBank* bank = kw::AcquireThreadJobs(kw::kThreadBankAudio, list, kJobs, TBatchOwner::Callback, &owner, 0);
  if (!bank) {
    state.SkipWithError("no thread bank");
    return;
  }
  for (auto _ : state) {
    owner.Items = kItems;
    list->Count = kJobs;
    kw::RunThreadJobs(bank, list);
  }
  kw::ReleaseThreadJobs(bank, list);
  state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_TbbParallelFor(benchmark::State& state) {
  Calibrate();
  tbb::task_arena arena(kJobs);
  for (auto _ : state) {
    arena.execute([] { tbb::parallel_for(0, kItems, [](int i) { Item(i); }); });
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_OneThread(benchmark::State& state) {
  Calibrate();
  for (auto _ : state)
    for (int i = 0; i < kItems; ++i) Item(i);
  state.SetItemsProcessed(state.iterations() * kItems);
}

BENCHMARK(BM_RunThreadJobs)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_TbbParallelFor)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_OneThread)->UseRealTime()->MinTime(1.0);

// ---- The background writer

constexpr size_t kTotal = 100u << 20;
constexpr size_t kBlock = 4096;

std::string TempFile(const char* name) {
  static std::string dir = [] {
    std::string t = std::filesystem::temp_directory_path().string() + "/kwbench-XXXXXX";
    return std::string(mkdtemp(t.data()));
  }();
  return dir + "/" + name;
}

template <class F>
void WriteLatencies(benchmark::State& state, F write) {
  std::vector<uint8_t> block(kBlock, 0x5A);
  std::vector<double> ns;
  ns.reserve(kTotal / kBlock);
  using Clock = std::chrono::steady_clock;
  for (size_t done = 0; done < kTotal; done += kBlock) {
    const auto t0 = Clock::now();
    write(block.data(), kBlock);
    ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
  }
  std::sort(ns.begin(), ns.end());
  state.counters["p50_ns"] = ns[ns.size() / 2];
  state.counters["p999_ns"] = ns[ns.size() * 999 / 1000];
  state.counters["max_ns"] = ns.back();
  state.SetBytesProcessed(static_cast<int64_t>(kTotal));
}

void BM_ParallelFileStreamWrite(benchmark::State& state) {
  for (auto _ : state) {
    kw::TParallelFileStream stream(TempFile("parallel.bin"), kw::fmCreate);
    WriteLatencies(state, [&](const uint8_t* data, size_t n) { stream.Write(data, static_cast<int64_t>(n)); });
    state.PauseTiming();
    stream.Close();
    state.ResumeTiming();
  }
  std::filesystem::remove(TempFile("parallel.bin"));
}

void BM_FwriteWrite(benchmark::State& state) {
  for (auto _ : state) {
    FILE* f = std::fopen(TempFile("fwrite.bin").c_str(), "wb");
    WriteLatencies(state, [&](const uint8_t* data, size_t n) { std::fwrite(data, 1, n, f); });
    state.PauseTiming();
    std::fclose(f);
    state.ResumeTiming();
  }
  std::filesystem::remove(TempFile("fwrite.bin"));
}

BENCHMARK(BM_ParallelFileStreamWrite)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FwriteWrite)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  kw::InitializeProgramUnits();  // the program's folders, and VorirArevUdaru.so loaded
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
