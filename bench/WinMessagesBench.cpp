// Window messages: four threads post a million messages to one window and the window's
// thread dispatches them, beside a std::deque guarded by a std::mutex and a condition
// variable carrying the same messages to the same handler, in the same run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/WinMessages.h"
#include "platform/WinWindows.h"

namespace {

constexpr int kWriters = 4;
constexpr int kTotal = 1000000;
constexpr int kEach = kTotal / kWriters;

std::atomic<int64_t> gSum{0};

void BM_WindowMessages(benchmark::State& state) {
  kw::SetGUIThread();
  int64_t handled = 0;
  const kw::HWND wnd = kw::CreateWindowHandle([&](const kw::TMsg& m) -> intptr_t {
    handled += m.LParam;
    return 0;
  });
  for (auto _ : state) {
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
      writers.emplace_back([wnd] {
        for (int i = 0; i < kEach; ++i) kw::PostMessage(wnd, kw::WM_USER, 0, 1);
      });
    int got = 0;
    kw::TMsg m;
    while (got < kTotal && kw::GetMessage(m)) {
      kw::DispatchMessage(m);
      ++got;
    }
    for (auto& t : writers) t.join();
  }
  gSum += handled;
  kw::DestroyWindowHandle(wnd);
  state.SetItemsProcessed(int64_t(state.iterations()) * kTotal);
}

// The peer: the same posts under one mutex, the reader waiting on a condition variable and
// calling the same kind of handler.
struct TMutexQueue {
  std::mutex Lock;
  std::condition_variable Ready;
  std::deque<kw::TMsg> Items;
};

void BM_MutexDeque(benchmark::State& state) {
  TMutexQueue q;
  int64_t handled = 0;
  std::function<intptr_t(const kw::TMsg&)> handler = [&](const kw::TMsg& m) -> intptr_t {
    handled += m.LParam;
    return 0;
  };
  for (auto _ : state) {
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
      writers.emplace_back([&q] {
        for (int i = 0; i < kEach; ++i) {
          {
            std::lock_guard<std::mutex> g(q.Lock);
            q.Items.push_back(kw::TMsg(1, kw::WM_USER, 0, 1));
          }
          q.Ready.notify_one();
        }
      });
    for (int got = 0; got < kTotal; ++got) {
      kw::TMsg m;
      {
        std::unique_lock<std::mutex> g(q.Lock);
        q.Ready.wait(g, [&] { return !q.Items.empty(); });
        m = q.Items.front();
        q.Items.pop_front();
      }
      handler(m);
    }
    for (auto& t : writers) t.join();
  }
  gSum += handled;
  state.SetItemsProcessed(int64_t(state.iterations()) * kTotal);
}

}  // namespace

BENCHMARK(BM_WindowMessages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MutexDeque)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_MAIN();
