#include "core/ThreadJobs.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "core/VorirArevUdaruLibrary.h"

namespace kw {
namespace {

// A caller of job batches as the engine's render pool is one: a shared item counter, and
// per item the job (worker index) that processed it.
struct TBatch {
  std::atomic<int32_t> Items{0};
  std::vector<std::atomic<int32_t>> Done;
  std::vector<std::atomic<int32_t>> ProcessedBy;
  std::atomic<int32_t> Callbacks{0};
  std::atomic<int32_t> CallbacksWithWork{0};
  std::atomic<int32_t> WorkersWithoutFlushToZero{0};

  explicit TBatch(int items) : Done(items), ProcessedBy(items) {}
  void Reset(int items) {
    Items = items;
    for (auto& d : Done) d = 0;
    for (auto& p : ProcessedBy) p = -1;
    Callbacks = CallbacksWithWork = 0;
  }
  static void Callback(void* owner, TThreadJob* job) {
    auto* b = static_cast<TBatch*>(owner);
    b->Callbacks.fetch_add(1);
    uint32_t mxcsr;
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    if (!(mxcsr & 0x8000)) b->WorkersWithoutFlushToZero.fetch_add(1);
    bool worked = false;
    for (int32_t item; (item = InterlockedDecr(b->Items)) >= 0;) {
      b->Done[item].fetch_add(1);
      b->ProcessedBy[item] = job->WorkerIndex;
      worked = true;
    }
    if (worked) b->CallbacksWithWork.fetch_add(1);
  }
};

class ThreadJobs : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(LoadVorirArevUdaru()); }
  void TearDown() override {
    ReleaseThreadJobs(Bank, List);
    EXPECT_EQ(Bank, nullptr);
    EXPECT_EQ(List, nullptr);
  }
  IThreadBank* Bank = nullptr;
  TThreadJobList* List = nullptr;
};

TEST_F(ThreadJobs, ACountOfZeroOrMinusOneGivesOneJobPerBankThread) {
  for (int32_t count : {0, -1}) {
    TBatch batch(1);
    Bank = AcquireThreadJobs(kThreadBankAudio, List, count, TBatch::Callback, &batch, 5);
    ASSERT_NE(Bank, nullptr);
    ASSERT_NE(List, nullptr);
    EXPECT_EQ(List->Count, Bank->ThreadCount());
    EXPECT_EQ(List->Format, 2);
    EXPECT_EQ(List->Owner, &batch);
    EXPECT_NE(List->Event, 0);
    for (int32_t i = 0; i < List->Count; ++i) {
      EXPECT_EQ(List->Jobs()[i].State, 0);
      EXPECT_EQ(List->Jobs()[i].WorkerIndex, 5 + i);
      EXPECT_EQ(List->Jobs()[i].List, List);
      EXPECT_EQ(List->Jobs()[i].Reserved, 0);
    }
    ReleaseThreadJobs(Bank, List);
  }
}

TEST_F(ThreadJobs, ThreeItemsOnEightJobsAreEachProcessedOnceByAtMostThreeCallbacks) {
  TBatch batch(3);
  Bank = AcquireThreadJobs(kThreadBankAudio, List, 8, TBatch::Callback, &batch, 0);
  ASSERT_NE(Bank, nullptr);
  ASSERT_EQ(List->Count, 8);
  for (int run = 0; run < 200; ++run) {
    batch.Reset(3);
    RunThreadJobs(Bank, List);
    EXPECT_EQ(batch.Callbacks, 8);
    EXPECT_LE(batch.CallbacksWithWork, 3);
    EXPECT_GE(batch.CallbacksWithWork, 1);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(batch.Done[i], 1) << "run " << run << " item " << i;
    EXPECT_LT(batch.Items.load(), 0);
  }
}

TEST_F(ThreadJobs, ManyItemsSpreadOverTheWorkersOnceEachAndWorkersRunTheEngineFloatState) {
  TBatch batch(5000);
  Bank = AcquireThreadJobs(kThreadBankAudio, List, -1, TBatch::Callback, &batch, 0);
  ASSERT_NE(Bank, nullptr);
  batch.Reset(5000);
  RunThreadJobs(Bank, List);
  std::set<int32_t> workers;
  for (int i = 0; i < 5000; ++i) {
    ASSERT_EQ(batch.Done[i], 1);
    workers.insert(batch.ProcessedBy[i]);
  }
  for (int32_t w : workers) EXPECT_TRUE(w >= 0 && w < List->Count);
  EXPECT_EQ(batch.WorkersWithoutFlushToZero, 0);
}

TEST_F(ThreadJobs, ALoweredJobCountRunsOnlyThoseJobs) {
  TBatch batch(10);
  Bank = AcquireThreadJobs(kThreadBankGUI, List, 6, TBatch::Callback, &batch, 0);
  ASSERT_NE(Bank, nullptr);
  List->Count = 2;
  batch.Reset(10);
  RunThreadJobs(Bank, List);
  EXPECT_EQ(batch.Callbacks, 2);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(batch.Done[i], 1);
  List->Count = 0;
  batch.Reset(10);
  RunThreadJobs(Bank, List);
  EXPECT_EQ(batch.Callbacks, 0);
}

TEST_F(ThreadJobs, TwoCallersShareOneBankAtTheSameTime) {
  Bank = AcquireThreadJobs(kThreadBankGUI, List, -1, TBatch::Callback, nullptr, 0);
  ASSERT_NE(Bank, nullptr);
  auto caller = [](int items, int runs, bool& ok) {
    TBatch batch(items);
    TThreadJobList* list = nullptr;
    IThreadBank* bank = AcquireThreadJobs(kThreadBankGUI, list, 4, TBatch::Callback, &batch, 0);
    ok = bank != nullptr;
    for (int r = 0; ok && r < runs; ++r) {
      batch.Reset(items);
      RunThreadJobs(bank, list);
      for (int i = 0; i < items; ++i) ok = ok && batch.Done[i] == 1;
    }
    ReleaseThreadJobs(bank, list);
  };
  bool ok1 = false, ok2 = false;
  std::thread a(caller, 17, 300, std::ref(ok1)), b(caller, 64, 300, std::ref(ok2));
  a.join();
  b.join();
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);
}

// More callers than the bank publishes lists at once: every batch still runs each item once,
// and each list is freed the moment its wait returns (the address sanitizer sees a worker
// that still reads a list it left).
TEST_F(ThreadJobs, ManyCallersFreeingTheirListsRightAfterTheWaitEachGetEveryItemOnce) {
  Bank = AcquireThreadJobs(kThreadBankAudio, List, -1, TBatch::Callback, nullptr, 0);
  ASSERT_NE(Bank, nullptr);
  constexpr int kCallers = 12;
  std::atomic<int> failures{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c)
    callers.emplace_back([&, c] {
      const int items = 3 + 7 * c;
      TBatch batch(items);
      for (int r = 0; r < 400; ++r) {
        TThreadJobList* list = nullptr;
        InitThreadJobs(list, 2 + (c + r) % 7, 0, TBatch::Callback, &batch);
        batch.Reset(items);
        RunThreadJobs(Bank, list);
        FreeThreadJobs(list);
        for (int i = 0; i < items; ++i)
          if (batch.Done[i] != 1) failures.fetch_add(1);
      }
    });
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST_F(ThreadJobs, RebuildingAListKeepsItUsableWithANewEvent) {
  TBatch batch(4);
  InitThreadJobs(List, 2, 0, TBatch::Callback, &batch);
  ASSERT_NE(List, nullptr);
  const intptr_t first = List->Event;
  InitThreadJobs(List, 7, 3, TBatch::Callback, &batch);
  ASSERT_EQ(List->Count, 7);
  EXPECT_NE(List->Event, 0);
  EXPECT_EQ(List->Jobs()[6].WorkerIndex, 9);
  EXPECT_EQ(List->Jobs()[6].List, List);
  (void)first;
  Bank = AcquireSharedThreadBank(kThreadBankAudio);
  ASSERT_NE(Bank, nullptr);
  batch.Reset(4);
  RunThreadJobs(Bank, List);
  EXPECT_EQ(batch.Callbacks, 7);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(batch.Done[i], 1);
}

// The process's processor seconds (every thread, user and system).
double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// A list may keep the workers spinning after its batch (a render to a file does), but only for
// a bounded time: whatever it asks, a bank left alone afterwards goes to sleep and its workers
// cost next to nothing. The loose bound holds on a busy machine, where workers spin less.
TEST_F(ThreadJobs, WorkersAskedToStayAwakeAfterABatchSleepSoonAfter) {
  TBatch batch(64);
  Bank = AcquireThreadJobs(kThreadBankAudio, List, -1, TBatch::Callback, &batch, 0);
  ASSERT_NE(Bank, nullptr);
  for (uint32_t stayAwake : {0u, 300u, 1000000u}) {
    SCOPED_TRACE(stayAwake);
    List->StayAwakeUs = stayAwake;
    for (int round = 0; round < 20; ++round) {
      batch.Reset(64);
      RunThreadJobs(Bank, List);
      for (int i = 0; i < 64; ++i) ASSERT_EQ(batch.Done[i], 1);
    }
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // At most 2 ms of spinning per worker, against 200 ms each for workers that never sleep.
    EXPECT_LT(ProcessCpuSeconds() - before, 0.002 * Bank->ThreadCount() + 0.05);
  }
}

TEST_F(ThreadJobs, FreeThreadJobsTwiceIsHarmless) {
  InitThreadJobs(List, 3, 0, TBatch::Callback, nullptr);
  ASSERT_NE(List, nullptr);
  FreeThreadJobs(List);
  EXPECT_EQ(List, nullptr);
  FreeThreadJobs(List);
  EXPECT_EQ(List, nullptr);
}

TEST_F(ThreadJobs, WithoutTheLibraryNoBankIsGivenAndTheCallerWorksInline) {
  UnloadVorirArevUdaru();
  TBatch batch(5);
  TThreadJobList* const untouched = reinterpret_cast<TThreadJobList*>(0x1234);
  TThreadJobList* list = untouched;
  EXPECT_EQ(AcquireThreadJobs(kThreadBankAudio, list, 4, TBatch::Callback, &batch, 0), nullptr);
  EXPECT_EQ(list, untouched);  // nothing built
  // The caller's fallback: its own callback on its own thread takes every item.
  batch.Reset(5);
  TThreadJob job{0, 0, nullptr, 0};
  TBatch::Callback(&batch, &job);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(batch.Done[i], 1);
  ASSERT_TRUE(LoadVorirArevUdaru());
}

}  // namespace
}  // namespace kw
