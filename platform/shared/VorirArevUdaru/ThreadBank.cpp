// The shared thread bank: one pool of workers per kind (0 audio, 1 GUI), as many as the
// processor has cores, made on the first acquire and ended with the last release. A list
// handed to Start is queued; free workers take its jobs one by one, and the thread that waits
// takes jobs as well instead of sleeping while work is left. Whoever runs the last job
// signals the list's completion event, unless that is the waiting thread itself.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/EventHandle.h"
#include "platform/ThreadTask.h"
#include "platform/shared/VorirArevUdaru/ThreadBankApi.h"

#define KW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// What the bank keeps in a list's reserved bytes while it runs.
struct TRunState {
  std::atomic<int32_t> Next;       // the next job to hand out
  std::atomic<int32_t> Remaining;  // jobs not yet finished
  TThreadJobList* QueueNext;       // the bank's queue, under its lock
  int32_t Queued;                  // in the queue, under the bank's lock
};
static_assert(sizeof(TRunState) <= sizeof(TThreadJobList::Reserved));
static_assert(std::atomic<int32_t>::is_always_lock_free);

TRunState& RunState(TThreadJobList* list) { return *std::launder(reinterpret_cast<TRunState*>(list->Reserved)); }

// The floating-point state every engine thread works with: exceptions masked, round to
// nearest, flush to zero, and denormals-are-zero where the processor has it.
void SetWorkerFloatState() {
  static const uint32_t word = [] {
    alignas(16) uint8_t area[512] = {};
    asm volatile("fxsave %0" : "=m"(area));
    uint32_t mask;
    std::memcpy(&mask, area + 28, sizeof mask);
    return (mask & 0x40) ? 0x9FC0u : 0x9F80u;
  }();
  uint32_t w = word;
  asm volatile("ldmxcsr %0" : : "m"(w));
  uint16_t x87 = 0x033F;
  asm volatile("fldcw %0" : : "m"(x87));
}

int CoreCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

inline void CpuRelax() { asm volatile("pause"); }

// How long an idle worker, or a waiter whose jobs are all taken, spins before it sleeps: a
// render's sub-blocks follow each other within this, so their batches skip the wake-up. Bounded
// in time, since a pause instruction takes from 10 to over 100 cycles by processor.
constexpr auto kSpin = std::chrono::microseconds(50);

// Spins until done() or the spin time is over; done()'s last answer.
template <class Done>
bool SpinFor(Done done) {
  const auto end = std::chrono::steady_clock::now() + kSpin;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (done()) return true;
      CpuRelax();
    }
    if (std::chrono::steady_clock::now() >= end) return done();
  }
}

class TThreadBank final : public IThreadBank {
 public:
  explicit TThreadBank(int32_t kind);
  ~TThreadBank();

  void Release() override;
  int32_t ThreadCount() override { return static_cast<int32_t>(Workers.size()); }
  void Start(TThreadJobList* list) override;
  int32_t Wait(TThreadJobList* list) override;

  int32_t References = 0;  // under gBanksLock

 private:
  void WorkerLoop();
  // Takes the next job of the queue's first list and runs it; false when the queue is empty.
  bool RunQueued(std::unique_lock<std::mutex>& lock);
  void Unqueue(TThreadJobList* list);

  const int32_t Kind;
  std::vector<std::thread> Workers;
  std::mutex Lock;
  std::condition_variable Wake;
  TThreadJobList* Head = nullptr;
  TThreadJobList* Tail = nullptr;
  std::atomic<int32_t> QueuedLists{0};
  bool Stopping = false;
};

std::mutex gBanksLock;
TThreadBank* gBanks[2] = {};

// Runs job j of the list; true when it was the list's last job to finish.
bool RunJob(TThreadJobList* list, int32_t j) {
  TRunState& s = RunState(list);
  if (list->Callback) list->Callback(list->Owner, &list->Jobs()[j]);
  SetWorkerFloatState();  // the callback may have run outside code
  return s.Remaining.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

TThreadBank::TThreadBank(int32_t kind) : Kind(kind) {
  const int n = CoreCount();
  Workers.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) Workers.emplace_back([this] { WorkerLoop(); });
}

TThreadBank::~TThreadBank() {
  {
    std::lock_guard<std::mutex> lock(Lock);
    Stopping = true;
  }
  Wake.notify_all();
  for (std::thread& t : Workers) t.join();
}

void TThreadBank::Release() {
  {
    std::lock_guard<std::mutex> lock(gBanksLock);
    if (--References > 0) return;
    gBanks[Kind] = nullptr;
  }
  delete this;
}

void TThreadBank::Start(TThreadJobList* list) {
  if (!list) return;
  const int32_t n = std::max(list->Count, 0);
  TRunState* s = new (list->Reserved) TRunState{};
  s->Next.store(0, std::memory_order_relaxed);
  s->Remaining.store(n, std::memory_order_relaxed);
  if (n == 0) return;
  {
    std::lock_guard<std::mutex> lock(Lock);
    s->Queued = 1;
    s->QueueNext = nullptr;
    if (Tail) RunState(Tail).QueueNext = list;
    else Head = list;
    Tail = list;
    QueuedLists.fetch_add(1, std::memory_order_release);
  }
  // The waiting thread takes jobs too: only the jobs beyond its own wake a worker (spinning
  // workers need no wake at all).
  if (n - 1 >= static_cast<int32_t>(Workers.size())) {
    Wake.notify_all();
  } else {
    for (int32_t i = 1; i < n; ++i) Wake.notify_one();
  }
}

int32_t TThreadBank::Wait(TThreadJobList* list) {
  if (!list) return 0;
  const int32_t n = std::max(list->Count, 0);
  if (n == 0) return 0;
  TRunState& s = RunState(list);
  bool ranLast = false;
  for (int32_t j; (j = s.Next.fetch_add(1, std::memory_order_acq_rel)) < n;) ranLast = RunJob(list, j);
  if (!ranLast) {
    // A worker runs the last job and signals the event once it has finished; a short batch
    // usually ends within the spin, and the event is then already set or about to be.
    SpinFor([&] { return s.Remaining.load(std::memory_order_acquire) == 0; });
    if (list->Event != kw::kNoEvent) {
      while (kw::WaitForEvent(list->Event, kw::INFINITE) == kw::WAIT_FAILED) std::this_thread::yield();
    } else {
      while (s.Remaining.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    }
  }
  std::lock_guard<std::mutex> lock(Lock);
  Unqueue(list);
  return n;
}

void TThreadBank::Unqueue(TThreadJobList* list) {
  TRunState& s = RunState(list);
  if (!s.Queued) return;
  TThreadJobList* prev = nullptr;
  for (TThreadJobList* p = Head; p; prev = p, p = RunState(p).QueueNext) {
    if (p != list) continue;
    if (prev) RunState(prev).QueueNext = s.QueueNext;
    else Head = s.QueueNext;
    if (Tail == list) Tail = prev;
    break;
  }
  s.Queued = 0;
  QueuedLists.fetch_sub(1, std::memory_order_release);
}

bool TThreadBank::RunQueued(std::unique_lock<std::mutex>& lock) {
  TThreadJobList* list = Head;
  if (!list) return false;
  TRunState& s = RunState(list);
  const int32_t n = list->Count;
  const int32_t j = s.Next.fetch_add(1, std::memory_order_acq_rel);
  if (j >= n - 1) Unqueue(list);  // nothing left to hand out
  if (j >= n) return true;
  // The waiter cannot return before this job finished, so the list stays valid.
  const intptr_t event = list->Event;
  lock.unlock();
  if (RunJob(list, j) && event != kw::kNoEvent) kw::SetEventHandle(event);
  lock.lock();
  return true;
}

void TThreadBank::WorkerLoop() {
  SetWorkerFloatState();
  void* task = Kind == 0 ? kw::ThreadTaskJoin("Pro Audio", nullptr) : nullptr;
  std::unique_lock<std::mutex> lock(Lock);
  while (!Stopping) {
    if (RunQueued(lock)) continue;
    // A short spin before sleeping: per-block batches follow each other closely.
    lock.unlock();
    SpinFor([&] { return QueuedLists.load(std::memory_order_acquire) != 0; });
    lock.lock();
    if (!Head && !Stopping) Wake.wait(lock);
  }
  lock.unlock();
  if (task) kw::ThreadTaskLeave(task);
}

}  // namespace

KW_EXPORT IThreadBank* AcquireSharedThreadBank(int32_t kind) {
  if (kind != 0 && kind != 1) return nullptr;
  std::lock_guard<std::mutex> lock(gBanksLock);
  TThreadBank*& bank = gBanks[kind];
  try {
    if (!bank) bank = new TThreadBank(kind);
  } catch (...) {
    return nullptr;  // no threads could be made: the callers work on their own threads
  }
  ++bank->References;
  return bank;
}

static_assert(std::is_same_v<decltype(&AcquireSharedThreadBank), TAcquireSharedThreadBank>);
