/*
 * Checks a message queue that many threads write and one thread reads, and the global main-thread
 * queue built on it. The items form a ring in which one item, the anchor, is not counted by Count.
 * Writers fill an item and publish it; the reader takes a snapshot with BeginRead and walks up to
 * it with GetNext, which Drain does in one call with a handler. A full ring grows by one item
 * unless a maximum count forbids it. The main-thread tests share one global pointer, so each must
 * free the queue before it ends.
 */
#include "core/LFFIFO.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>
#include <vector>

namespace kw {
namespace {

using Msg3 = std::tuple<int32_t, int32_t, int32_t>;

// Collects what was posted before the call, in order; tuples let a whole drain be compared with a
// list in one step.
std::vector<Msg3> DrainAll(TLFMsgHandler_MW& queue) {
  std::vector<Msg3> got;
  queue.Drain([&](const TLFFIFOMsg& m) { got.emplace_back(m.Msg, m.Param1, m.Param2); });
  return got;
}

// With n = 4 the count is 3: three posts fit, the fourth inserts an item and makes it 4, and after
// a drain four posts fit. With n = 1 the count is 0, so the very first post already has to grow
// the ring.
TEST(LFFIFO, RingOfNHoldsNMinusOneBeforeItGrows) {
  for (int n : {1, 2, 4, 64}) {
    SCOPED_TRACE(n);
    TLFMsgHandler_MW queue(n);
    ASSERT_EQ(queue.Count(), n - 1);  // items after the anchor
    std::vector<Msg3> posted;
    for (int i = 0; i < n - 1; ++i) {
      ASSERT_TRUE(queue.PostMsg(1, i, -i));
      posted.emplace_back(1, i, -i);
    }
    EXPECT_EQ(queue.Count(), n - 1) << "room for n - 1 without growing";
    ASSERT_TRUE(queue.PostMsg(2, n, 0));
    posted.emplace_back(2, n, 0);
    EXPECT_EQ(queue.Count(), n) << "the n-th post inserts one item";
    EXPECT_EQ(DrainAll(queue), posted);

    // Drained, the grown ring takes n posts without growing again.
    for (int i = 0; i < n; ++i) queue.PostMsg(3, i, 0);
    EXPECT_EQ(queue.Count(), n);
    EXPECT_EQ(DrainAll(queue).size(), static_cast<size_t>(n));
  }
}

// A unique post is refused while a waiting message has the same type and Param1. Param2 plays no
// part: the plain post (8, 5, 99) blocks the unique post (8, 5).
TEST(LFFIFO, PostMsgUniqueQueuesOncePerDrain) {
  TLFMsgHandler_MW queue(4);
  EXPECT_TRUE(queue.PostMsgUnique(6, 0x10008000));
  EXPECT_FALSE(queue.PostMsgUnique(6, 0x10008000));
  EXPECT_TRUE(queue.PostMsgUnique(6, 0x10008001)) << "another event ID";
  EXPECT_TRUE(queue.PostMsgUnique(7, 0x10008000)) << "another record type";
  EXPECT_TRUE(queue.PostMsg(8, 5, 99));
  EXPECT_FALSE(queue.PostMsgUnique(8, 5)) << "a plain post with the same type and Param1 counts";
  EXPECT_EQ(DrainAll(queue), (std::vector<Msg3>{{6, 0x10008000, 0},
                                                {6, 0x10008001, 0},
                                                {7, 0x10008000, 0},
                                                {8, 5, 99}}));
  EXPECT_TRUE(queue.PostMsgUnique(6, 0x10008000)) << "after the drain it queues again";
  EXPECT_EQ(DrainAll(queue), (std::vector<Msg3>{{6, 0x10008000, 0}}));
}

TEST(LFFIFO, MessagesPostedDuringADrainWaitForTheNext) {
  TLFMsgHandler_MW queue(8);
  queue.PostMsg(1, 1, 0);
  queue.PostMsg(1, 2, 0);
  std::vector<int32_t> first;
  // The drain ends at the snapshot taken when it began. Without that limit the handler's own
  // posts, 11 and 12, would be handled in the same run, and a handler that always posts again
  // would never let the drain return.
  queue.Drain([&](const TLFFIFOMsg& m) {
    first.push_back(m.Param1);
    if (m.Param1 < 10) queue.PostMsg(1, m.Param1 + 10, 0);
    EXPECT_FALSE(queue.PostMsgUnique(1, m.Param1 + 10)) << "still pending";
  });
  EXPECT_EQ(first, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(DrainAll(queue), (std::vector<Msg3>{{1, 11, 0}, {1, 12, 0}}));
}

TEST(LFFIFO, GetNextStopsAtTheSnapshot) {
  TLFMsgHandler_MW queue(4);
  EXPECT_EQ(queue.GetNext(), nullptr);
  queue.PostMsg(1, 1, 0);
  // A message is waiting, but the reader sees nothing until BeginRead moves its limit forward.
  EXPECT_EQ(queue.GetNext(), nullptr) << "no snapshot taken yet";
  queue.BeginRead();
  TLFFIFOMsg* m = queue.GetNext();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Param1, 1);
  queue.PostMsg(1, 2, 0);
  EXPECT_EQ(queue.GetNext(), nullptr) << "newer items wait for the next snapshot";
  queue.BeginRead();
  EXPECT_EQ(queue.PeekNext(), queue.PeekNext()) << "peeking consumes nothing";
  m = queue.GetNext();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Param1, 2);
  EXPECT_EQ(queue.GetNext(), nullptr);
}

TEST(LFFIFO, FullRingAtMaxCountDropsAndRecovers) {
  TLFMsgHandler_MW queue(3);
  // Setting the maximum to the present count forbids growth, so this ring holds two messages and
  // no more.
  queue.SetMaxCount(queue.Count());
  EXPECT_TRUE(queue.PostMsg(1, 1, 0));
  EXPECT_TRUE(queue.PostMsg(1, 2, 0));
  EXPECT_FALSE(queue.PostMsg(1, 3, 0)) << "cannot grow: dropped";
  EXPECT_FALSE(queue.PostMsgUnique(1, 4));
  EXPECT_EQ(queue.Count(), 2);
  EXPECT_EQ(DrainAll(queue), (std::vector<Msg3>{{1, 1, 0}, {1, 2, 0}}));
  // A writer that gives up on a full ring must still release the lock, or this post would hang.
  EXPECT_TRUE(queue.PostMsg(1, 5, 0)) << "the writers' lock was left on failure";
  EXPECT_EQ(DrainAll(queue), (std::vector<Msg3>{{1, 5, 0}}));
}

// An item class with its own payload, created zeroed.
struct TTestItem : TLFFIFOItem {
  int32_t Tick;
  uint32_t Data;
};

TEST(LFFIFO, OwnItemClassAndFIFOWithoutRing) {
  TLFFIFO_MW fifo(LFFIFOItemClass<TTestItem>, 4);
  // BeginWrite hands out the item to be filled and EndWrite makes it visible to the reader, so
  // every field must be set between the two.
  auto* item = static_cast<TTestItem*>(fifo.BeginWrite());
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Tick, 0);
  EXPECT_EQ(item->Data, 0u);
  item->Tick = 42;
  fifo.EndWrite();
  fifo.BeginRead();
  auto* read = static_cast<TTestItem*>(fifo.GetNext());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Tick, 42);

  // Without an item class there is no ring: BeginWrite gives null, which a writer must check for,
  // and the read calls find nothing.
  TLFFIFO_MW noRing(nullptr, 4);
  EXPECT_EQ(noRing.Anchor(), nullptr);
  EXPECT_EQ(noRing.Count(), 0);
  EXPECT_EQ(noRing.BeginWrite(), nullptr);
  noRing.BeginRead();
  EXPECT_EQ(noRing.GetNext(), nullptr);
}

// Several writers, one reader draining while they post, through a ring small enough to
// grow under contention: every message arrives once and in its writer's order.
TEST(LFFIFO, ManyWritersOneReaderLoseAndReorderNothing) {
  constexpr int kWriters = 4;
  constexpr int kPerWriter = 5000;
  TLFMsgHandler_MW queue(4);
  std::atomic<int> finished{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    // The writer's number travels as the type and its running index as Param1, so the reader can
    // check each writer's order on its own. Param2 repeats the index, or is 0 for the unique
    // posts, which shows up a message mixed from two writes.
    writers.emplace_back([&queue, &finished, w] {
      for (int i = 0; i < kPerWriter; ++i) {
        // Unique posts with keys never repeated must all arrive as well.
        bool ok = (i % 3 == 0) ? queue.PostMsgUnique(w, i) : queue.PostMsg(w, i, i);
        EXPECT_TRUE(ok);
      }
      finished.fetch_add(1);
    });
  }
  std::vector<int> next(kWriters, 0);
  int received = 0;
  bool inOrder = true;
  while (received < kWriters * kPerWriter) {
    // Must be read before the drain. If all writers had finished by then and the drain still finds
    // nothing, no message can follow. Read afterwards, the flag could turn true for posts made
    // just after an empty drain, and the loop would give up on messages still waiting.
    bool writersDone = finished.load() == kWriters;
    int handled = queue.Drain([&](const TLFFIFOMsg& m) {
      // The type is used as an index into next, so it is checked first; a failed assertion leaves
      // only this handler call, not the test.
      ASSERT_GE(m.Msg, 0);
      ASSERT_LT(m.Msg, kWriters);
      if (m.Param1 != next[m.Msg]) inOrder = false;
      if (m.Param2 != (m.Param1 % 3 == 0 ? 0 : m.Param1)) inOrder = false;
      next[m.Msg] = m.Param1 + 1;
    });
    received += handled;
    if (writersDone && handled == 0) break;  // a message was lost: stop waiting for it
    std::this_thread::yield();
  }
  for (auto& t : writers) t.join();
  EXPECT_TRUE(inOrder);
  // Each writer's expected index must end at 5000, which catches messages missing at the end that
  // the order check cannot see.
  EXPECT_EQ(next, std::vector<int>(kWriters, kPerWriter));
  EXPECT_EQ(DrainAll(queue).size(), 0u) << "nothing arrives twice";
}

TEST(MainThreadQueue, PostingBeforeCreationOrAfterFreeIsANoOp) {
  // Holds only if every earlier test in this process has freed the global queue.
  ASSERT_EQ(MainThreadQueue.load(), nullptr);
  EXPECT_FALSE(PostMainThreadMsg(MainThreadMsg::DebugLog, 0, 0));
  EXPECT_FALSE(PostMainThreadMsgUnique(MainThreadMsg::EventValue, 1));
  EXPECT_EQ(DrainMainThreadQueue([](const TLFFIFOMsg&) { FAIL(); }), 0);

  CreateMainThreadQueue();
  TLFMsgHandler_MW* queue = MainThreadQueue.load();
  ASSERT_NE(queue, nullptr);
  EXPECT_EQ(queue->Count() + 1, kMainThreadQueueItems);
  EXPECT_EQ(queue->MaxCount(), queue->Count()) << "a ring of fixed size";
  // Replacing the queue here would lose waiting messages and leave other threads with a dangling
  // pointer.
  CreateMainThreadQueue();
  EXPECT_EQ(MainThreadQueue.load(), queue) << "a second creation keeps the queue";

  EXPECT_TRUE(PostMainThreadMsg(MainThreadMsg::SampleRate, 0, 48000));
  EXPECT_TRUE(PostMainThreadMsgUnique(MainThreadMsg::PatternActive, 3));
  EXPECT_FALSE(PostMainThreadMsgUnique(MainThreadMsg::PatternActive, 3));
  std::vector<Msg3> got;
  DrainMainThreadQueue(
      [&](const TLFFIFOMsg& m) { got.emplace_back(m.Msg, m.Param1, m.Param2); });
  // SampleRate is type 2 and PatternActive type 7; the refused second post leaves no trace, and a
  // unique post carries 0 as Param2.
  EXPECT_EQ(got, (std::vector<Msg3>{{2, 0, 48000}, {7, 3, 0}}));

  FreeMainThreadQueue();
  EXPECT_EQ(MainThreadQueue.load(), nullptr);
  EXPECT_FALSE(PostMainThreadMsg(MainThreadMsg::GUIUpdate, 7, 0));
}

// The audio thread's notices never allocate: a full queue drops the notice instead of
// growing, and takes notices again once drained.
TEST(MainThreadQueue, AFullQueueDropsInsteadOfGrowing) {
  CreateMainThreadQueue();
  TLFMsgHandler_MW* queue = MainThreadQueue.load();
  const int items = queue->Count();
  // The anchor takes one item of the ring, so one post fewer than kMainThreadQueueItems fills it.
  for (int i = 0; i < kMainThreadQueueItems - 1; ++i) ASSERT_TRUE(PostMainThreadMsg(MainThreadMsg::NoteOnOff, i, 0));
  EXPECT_FALSE(PostMainThreadMsg(MainThreadMsg::NoteOnOff, -1, 0));
  EXPECT_FALSE(PostMainThreadMsgUnique(MainThreadMsg::TrackActive, 5));
  EXPECT_EQ(queue->Count(), items);
  int handled = DrainMainThreadQueue([](const TLFFIFOMsg&) {});
  EXPECT_EQ(handled, kMainThreadQueueItems - 1);
  // The same unique post was dropped above. It must succeed now, so a dropped post may not count
  // as still waiting.
  EXPECT_TRUE(PostMainThreadMsgUnique(MainThreadMsg::TrackActive, 5));
  FreeMainThreadQueue();
}

}  // namespace
}  // namespace kw
