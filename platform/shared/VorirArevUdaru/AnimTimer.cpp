// The shared animation timer: one ticker thread that, while anything is registered, ticks
// every interval, runs the tick handlers and hands one coalesced tick to the GUI thread; the
// ticks that come while that one waits are counted as further pending steps.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/shared/VorirArevUdaru/AnimTimerApi.h"
#include "platform/shared/VorirArevUdaru/FontCacheApi.h"

#define KW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct TEntry {
  void* Object;
  TAnimRoutine Routine;
  bool operator==(const TEntry&) const = default;
};

class TAnimTimer final : public TSharedAnimTimer {
 public:
  TAnimTimer() {
    std::thread t([this] { Run(); });
    t.detach();
  }

  int32_t PendingSteps() override { return Current.load(); }
  int32_t GetInterval() override { return Interval.load(); }
  int32_t GetTickHandlerInterval() override { return Interval.load(); }

  void SetInterval(int32_t ms) override {
    Interval.store(std::clamp(ms, 1, 1000));
    Wake.notify_all();
  }

  void Kick() override {
    Kicked.store(true);
    Wake.notify_all();
  }

  int32_t AddStep(void* object, TAnimRoutine routine) override {
    if (!routine) return 0;
    std::lock_guard<std::mutex> g(Lock);
    const TEntry e{object, routine};
    if (std::find(Steps.begin(), Steps.end(), e) != Steps.end()) return 2;
    Steps.push_back(e);
    Wake.notify_all();
    return 1;
  }

  bool RemoveStep(void* object, TAnimRoutine routine) override {
    std::lock_guard<std::mutex> g(Lock);
    auto it = std::find(Steps.begin(), Steps.end(), TEntry{object, routine});
    if (it == Steps.end()) return false;
    Steps.erase(it);
    return true;
  }

  bool RemoveObject(void* object) override {
    std::lock_guard<std::mutex> g(Lock);
    const size_t before = Steps.size();
    Steps.erase(std::remove_if(Steps.begin(), Steps.end(), [&](const TEntry& e) { return e.Object == object; }),
                Steps.end());
    return Steps.size() != before;
  }

  void AddTickHandler(void* object, TAnimRoutine routine) override {
    if (!routine) return;
    std::lock_guard<std::mutex> g(Lock);
    Handlers.push_back({object, routine});
    Wake.notify_all();
  }

  // Returns once no tick runs one of the object's handlers, so the object may be freed; a
  // handler removing its own object from within its tick does not wait for itself.
  void RemoveTickHandlers(void* object) override {
    std::unique_lock<std::mutex> g(Lock);
    Handlers.erase(std::remove_if(Handlers.begin(), Handlers.end(), [&](const TEntry& e) { return e.Object == object; }),
                   Handlers.end());
    const std::thread::id self = std::this_thread::get_id();
    HandlerDone.wait(g, [&] {
      return std::none_of(Running.begin(), Running.end(),
                          [&](const TRunning& r) { return r.Object == object && r.Thread != self; });
    });
  }

  void SetPoster(void (*post)(void*), void* context) override {
    std::lock_guard<std::mutex> g(Lock);
    Post = post;
    PostContext = context;
  }

  void RunSteps() override {
    // The count is taken before the flag is cleared: a tick between the two is counted for
    // the next run instead of being lost.
    const int32_t steps = 1 + Missed.exchange(0);
    Pending.store(false);
    std::vector<TEntry> list;
    {
      std::lock_guard<std::mutex> g(Lock);
      list = Steps;
    }
    Current.store(steps);
    for (const TEntry& e : list) {
      // A step may remove others (or itself): only those still registered run.
      bool still;
      {
        std::lock_guard<std::mutex> g(Lock);
        still = std::find(Steps.begin(), Steps.end(), e) != Steps.end();
      }
      if (still) e.Routine(e.Object);
    }
    Current.store(0);
  }

  // Turning it off returns once a tick of the thread in progress has ended; a kick while it is
  // off ticks when it is turned on again.
  void SetAutoTick(bool on) override {
    std::unique_lock<std::mutex> g(Lock);
    AutoTick.store(on);
    Wake.notify_all();
    if (!on) Idle.wait(g, [this] { return !InTick; });
  }

  void Tick() override {
    std::vector<TEntry> handlers;
    void (*post)(void*) = nullptr;
    void* context = nullptr;
    bool steps;
    {
      std::lock_guard<std::mutex> g(Lock);
      handlers = Handlers;
      post = Post;
      context = PostContext;
      steps = !Steps.empty();
    }
    // Each handler is checked again just before it runs: one removed meanwhile (its object
    // perhaps freed) is skipped, and its removal waits while it runs.
    const std::thread::id self = std::this_thread::get_id();
    for (const TEntry& e : handlers) {
      {
        std::lock_guard<std::mutex> g(Lock);
        if (std::find(Handlers.begin(), Handlers.end(), e) == Handlers.end()) continue;
        Running.push_back({e.Object, self});
      }
      e.Routine(e.Object);
      {
        std::lock_guard<std::mutex> g(Lock);
        Running.erase(std::find_if(Running.begin(), Running.end(),
                                   [&](const TRunning& r) { return r.Object == e.Object && r.Thread == self; }));
      }
      HandlerDone.notify_all();
    }
    if (!steps || !post) return;
    if (Pending.exchange(true)) {
      Missed.fetch_add(1);
      return;
    }
    post(context);
  }

 private:
  std::mutex Lock;
  std::condition_variable Wake;
  std::condition_variable Idle;
  std::condition_variable HandlerDone;
  // The tick handlers being run, and by which thread (a test may tick beside the timer's own).
  struct TRunning {
    void* Object;
    std::thread::id Thread;
  };
  std::vector<TRunning> Running;
  bool InTick = false;
  std::vector<TEntry> Steps, Handlers;
  void (*Post)(void*) = nullptr;
  void* PostContext = nullptr;
  std::atomic<int32_t> Interval{16};
  std::atomic<bool> Pending{false};
  std::atomic<int32_t> Missed{0};
  std::atomic<int32_t> Current{0};
  std::atomic<bool> AutoTick{true};
  std::atomic<bool> Kicked{false};

  void TickUnlocked(std::unique_lock<std::mutex>& g) {
    InTick = true;
    g.unlock();
    Tick();
    g.lock();
    InTick = false;
    Idle.notify_all();
  }

  void Run() {
    auto next = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> g(Lock);
    while (true) {
      const bool idle = Steps.empty() && Handlers.empty();
      if (AutoTick.load() && Kicked.exchange(false) && !idle) {
        TickUnlocked(g);
        next = std::chrono::steady_clock::now() + std::chrono::milliseconds(Interval.load());
        continue;
      }
      if (!AutoTick.load() || idle) {
        Wake.wait(g);
        next = std::chrono::steady_clock::now() + std::chrono::milliseconds(Interval.load());
        continue;
      }
      // Woken early (a new interval, a kick): wait again for the same tick.
      if (std::chrono::steady_clock::now() < next) {
        Wake.wait_until(g, next);
        continue;
      }
      TickUnlocked(g);
      next += std::chrono::milliseconds(Interval.load());
      // A thread that fell behind does not burst; late ticks show up as pending steps.
      const auto now = std::chrono::steady_clock::now();
      if (next < now) next = now + std::chrono::milliseconds(Interval.load());
    }
  }
};

}  // namespace

// Made on first use and never released; the library stays loaded for the life of the process.
KW_EXPORT void* AcquireSharedAnimTimer(void) {
  static TAnimTimer* timer = new TAnimTimer;
  return static_cast<TSharedAnimTimer*>(timer);
}

static_assert(std::is_same_v<decltype(&AcquireSharedAnimTimer), TAcquireSharedAnimTimer>);
