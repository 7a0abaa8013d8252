// The shared thread bank: one pool of workers per kind (0 audio, 1 GUI), as many as the
// processor has cores, made on the first acquire and ended with the last release. Start
// publishes a list in one of the bank's slots and bumps the bank's sequence number; workers
// take its jobs by an atomic index, and the thread that waits takes jobs as well. Between
// batches a worker spins on the sequence number for a few microseconds (or as long as the last
// list asked, at most 2 ms) before it sleeps on it, so jobs published in a row (the lists of
// one block) cost no wake-up while a program at rest costs nothing; only as many workers spin
// as the last batch could use. Whoever runs the last
// job signals the list's completion event when the waiting thread has gone to sleep on it.
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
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
  std::atomic<int32_t> Next;          // the next job to hand out
  std::atomic<int32_t> Remaining;     // jobs not yet finished
  std::atomic<int32_t> WaiterAsleep;  // 1 while the waiting thread may sleep on the event
  int32_t Slot;                       // the bank slot that publishes the list, -1 none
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

// How long a waiter whose jobs are all taken spins before it sleeps on the list's event: the
// jobs still running end within this as a rule. Bounded in time, since a pause instruction
// takes from 10 to over 100 cycles by processor.
constexpr auto kWaiterSpin = std::chrono::microseconds(250);
// How long an idle worker spins for the next list before it sleeps: a few microseconds, so that
// the lists one render publishes in a row find it awake while an engine that renders nothing
// (a program at rest, an output that sleeps between its periods) keeps no core busy.
constexpr auto kWorkerSpin = std::chrono::microseconds(4);
// The longest a list may ask the workers to stay awake after it (StayAwakeUs).
constexpr uint32_t kMostStayAwakeUs = 2000;

// Spins until done() or the time is over; done()'s last answer.
template <class Done>
bool SpinFor(std::chrono::microseconds spin, Done done) {
  const auto end = std::chrono::steady_clock::now() + spin;
  for (;;) {
    for (int i = 0; i < 32; ++i) {
      if (done()) return true;
      CpuRelax();
    }
    if (std::chrono::steady_clock::now() >= end) return done();
  }
}

void FutexWait(std::atomic<uint32_t>& word, uint32_t seen) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void FutexWake(std::atomic<uint32_t>& word, int count) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

// Lists published at once (callers sharing the bank); a list finding no free slot is run by
// its waiting thread alone.
constexpr int kBankSlots = 8;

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
  // A worker's claim on the list it is reading: a waiter returns only when no worker holds
  // its list, so the list's owner may reuse or free it as soon as Wait returns.
  struct alignas(64) THazard {
    std::atomic<TThreadJobList*> List{nullptr};
  };

  void WorkerLoop(int32_t w);
  // Takes one job of a published list and runs it; false when no list has a job left.
  bool RunPublished(int32_t w);

  const int32_t Kind;
  std::vector<std::thread> Workers;
  std::unique_ptr<THazard[]> Hazards;
  alignas(64) std::atomic<TThreadJobList*> Slots[kBankSlots] = {};
  alignas(64) std::atomic<uint32_t> Sequence{0};  // bumped by each publication; sleepers wait on it
  std::atomic<int32_t> Sleepers{0};
  std::atomic<int32_t> Spinners{0};
  std::atomic<int32_t> SpinWanted{0};  // workers the last batch could use beside its waiter
  std::atomic<uint32_t> StayAwakeUs{0};  // the last list's StayAwakeUs
  std::atomic<bool> Stopping{false};
};

std::mutex gBanksLock;
TThreadBank* gBanks[2] = {};

// Runs job j of the list, signalling the completion event when it was the last job to finish
// and the waiter sleeps.
void RunJob(TThreadJobList* list, int32_t j, bool signal) {
  TRunState& s = RunState(list);
  if (list->Callback) list->Callback(list->Owner, &list->Jobs()[j]);
  SetWorkerFloatState();  // the callback may have run outside code
  if (s.Remaining.fetch_sub(1, std::memory_order_seq_cst) == 1 && signal &&
      s.WaiterAsleep.load(std::memory_order_seq_cst) && list->Event != kw::kNoEvent)
    kw::SetEventHandle(list->Event);
}

TThreadBank::TThreadBank(int32_t kind) : Kind(kind) {
  const int n = CoreCount();
  Hazards = std::make_unique<THazard[]>(static_cast<size_t>(n));
  Workers.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) Workers.emplace_back([this, i] { WorkerLoop(i); });
}

TThreadBank::~TThreadBank() {
  Stopping.store(true, std::memory_order_seq_cst);
  Sequence.fetch_add(1, std::memory_order_seq_cst);
  FutexWake(Sequence, INT_MAX);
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
  s->WaiterAsleep.store(0, std::memory_order_relaxed);
  s->Slot = -1;
  if (n < 2) return;  // the waiting thread runs a single job itself
  for (int k = 0; k < kBankSlots && s->Slot < 0; ++k) {
    TThreadJobList* expected = nullptr;
    if (Slots[k].compare_exchange_strong(expected, list, std::memory_order_seq_cst)) s->Slot = k;
  }
  if (s->Slot < 0) return;
  // The waiting thread takes one job: only the jobs beyond it want a worker.
  const int32_t helpers = std::min(n - 1, ThreadCount());
  SpinWanted.store(helpers, std::memory_order_relaxed);
  StayAwakeUs.store(std::min(list->StayAwakeUs, kMostStayAwakeUs), std::memory_order_relaxed);
  Sequence.fetch_add(1, std::memory_order_seq_cst);
  const int32_t asleep = Sleepers.load(std::memory_order_seq_cst);
  const int32_t wake = std::min(asleep, helpers - Spinners.load(std::memory_order_relaxed));
  if (wake > 0) FutexWake(Sequence, wake);
}

int32_t TThreadBank::Wait(TThreadJobList* list) {
  if (!list) return 0;
  const int32_t n = std::max(list->Count, 0);
  if (n == 0) return 0;
  TRunState& s = RunState(list);
  for (int32_t j; (j = s.Next.fetch_add(1, std::memory_order_acq_rel)) < n;) RunJob(list, j, false);
  auto finished = [&] { return s.Remaining.load(std::memory_order_acquire) == 0; };
  if (!SpinFor(kWaiterSpin, finished)) {
    // The worker with the last job signals the event once it sees the waiter asleep.
    while (!finished()) {
      s.WaiterAsleep.store(1, std::memory_order_seq_cst);
      if (s.Remaining.load(std::memory_order_seq_cst) == 0) break;
      if (list->Event == kw::kNoEvent || kw::WaitForEvent(list->Event, kw::INFINITE) == kw::WAIT_FAILED)
        std::this_thread::yield();
    }
    s.WaiterAsleep.store(0, std::memory_order_relaxed);
  }
  if (s.Slot >= 0) {
    Slots[s.Slot].store(nullptr, std::memory_order_seq_cst);
    // A worker that read the slot before it was cleared leaves the list within a few
    // instructions, unless it lost its processor.
    for (size_t w = 0; w < Workers.size(); ++w)
      for (int i = 0; Hazards[w].List.load(std::memory_order_seq_cst) == list; ++i) {
        if (i < 64) CpuRelax();
        else std::this_thread::yield();
      }
    s.Slot = -1;
  }
  return n;
}

bool TThreadBank::RunPublished(int32_t w) {
  std::atomic<TThreadJobList*>& hazard = Hazards[static_cast<size_t>(w)].List;
  for (std::atomic<TThreadJobList*>& slot : Slots) {
    TThreadJobList* list = slot.load(std::memory_order_acquire);
    if (!list) continue;
    hazard.store(list, std::memory_order_seq_cst);
    if (slot.load(std::memory_order_seq_cst) != list) {
      hazard.store(nullptr, std::memory_order_release);
      continue;
    }
    TRunState& s = RunState(list);
    const int32_t j = s.Next.fetch_add(1, std::memory_order_acq_rel);
    const bool ran = j < list->Count;
    if (ran) RunJob(list, j, true);
    hazard.store(nullptr, std::memory_order_release);
    if (ran) return true;
  }
  return false;
}

void TThreadBank::WorkerLoop(int32_t w) {
  SetWorkerFloatState();
  void* task = Kind == 0 ? kw::ThreadTaskJoin("Pro Audio", nullptr) : nullptr;
  while (!Stopping.load(std::memory_order_acquire)) {
    const uint32_t seen = Sequence.load(std::memory_order_acquire);
    const bool ranOne = RunPublished(w);
    if (ranOne) continue;
    // Nothing to do: spin a while for the next batch when it could use this worker, then sleep
    // until a publication.
    auto published = [&] { return Sequence.load(std::memory_order_acquire) != seen; };
    const auto spin = std::max(kWorkerSpin, std::chrono::microseconds(StayAwakeUs.load(std::memory_order_relaxed)));
    if (Spinners.fetch_add(1, std::memory_order_acq_rel) < SpinWanted.load(std::memory_order_relaxed) &&
        SpinFor(spin, published)) {
      Spinners.fetch_sub(1, std::memory_order_acq_rel);
      continue;
    }
    Spinners.fetch_sub(1, std::memory_order_acq_rel);
    Sleepers.fetch_add(1, std::memory_order_seq_cst);
    FutexWait(Sequence, seen);
    Sleepers.fetch_sub(1, std::memory_order_seq_cst);
  }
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
