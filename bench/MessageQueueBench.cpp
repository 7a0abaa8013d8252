// The main-thread message queue with several writer threads and one reader, beside a
// std::deque guarded by a std::mutex on the same load in the same run.
//
// Each iteration, every writer posts a batch of messages while the benchmark's own thread
// drains until it has received them all.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/LFFIFO.h"

namespace {

constexpr int kBatch = 4096;  // messages per writer per iteration

struct LFQueue {
  kw::TLFMsgHandler_MW Queue{64};

  void Post(int32_t writer, int32_t i) { Queue.PostMsg(writer, i, 0); }
  template <class F>
  int Drain(F&& handle) {
    return Queue.Drain([&](const kw::TLFFIFOMsg& m) { handle(m.Msg, m.Param1); });
  }
};

// The peer: writers push under the mutex; the reader swaps the whole deque out per drain.
struct MutexDeque {
  struct Msg {
    int32_t Msg, Param1, Param2;
  };
  std::mutex Lock;
  std::deque<Msg> Pending;
  std::deque<Msg> Taken;

  void Post(int32_t writer, int32_t i) {
    std::lock_guard<std::mutex> hold(Lock);
    Pending.push_back({writer, i, 0});
  }
  template <class F>
  int Drain(F&& handle) {
    {
      std::lock_guard<std::mutex> hold(Lock);
      Taken.swap(Pending);
    }
    int n = static_cast<int>(Taken.size());
    for (const Msg& m : Taken) handle(m.Msg, m.Param1);
    Taken.clear();
    return n;
  }
};

template <class Q>
void BM_ManyWritersOneReader(benchmark::State& state) {
  const int writers = static_cast<int>(state.range(0));
  Q queue;
  std::atomic<int> generation{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> pool;
  for (int w = 0; w < writers; ++w) {
    pool.emplace_back([&, w] {
      int seen = 0;
      for (;;) {
        int g;
        while ((g = generation.load(std::memory_order_acquire)) == seen) {
          if (stop.load(std::memory_order_relaxed)) return;
          std::this_thread::yield();
        }
        seen = g;
        for (int i = 0; i < kBatch; ++i) queue.Post(w, i);
      }
    });
  }

  int64_t checksum = 0;
  const int64_t perIteration = int64_t{writers} * kBatch;
  for (auto _ : state) {
    generation.fetch_add(1, std::memory_order_release);
    int64_t received = 0;
    while (received < perIteration)
      received += queue.Drain([&](int32_t msg, int32_t param) { checksum += msg + param; });
  }
  stop.store(true);
  for (auto& t : pool) t.join();
  benchmark::DoNotOptimize(checksum);
  state.SetItemsProcessed(state.iterations() * perIteration);
}

BENCHMARK_TEMPLATE(BM_ManyWritersOneReader, LFQueue)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_ManyWritersOneReader, MutexDeque)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
