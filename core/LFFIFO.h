// FIFOs built as a ring of pre-allocated items, and the message queue that carries notices
// from the audio, MIDI and worker threads to the GUI thread.
//
// Any number of writers serialise on a short writers' lock; the single reader never locks.
// A writer fills the free item after the write position and publishes it by moving the
// write position onto it (release); the reader takes a snapshot of the write position
// (acquire) and consumes the items up to it. A full ring grows by one item instead of
// dropping the notice; it never shrinks. One item always stays between writer and reader.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <type_traits>

namespace kw {

// One item of a ring. Descendants add the payload; items are created zeroed and live as
// long as their FIFO.
class TLFFIFOItem {
 public:
  virtual ~TLFFIFOItem() = default;
  TLFFIFOItem* Next = nullptr;  // the following item of the ring
};

// The item class of a FIFO: creates one zeroed item. LFFIFOItemClass<T> gives it for a
// descendant T of TLFFIFOItem.
using TLFFIFOItemClass = TLFFIFOItem* (*)();

template <class T>
TLFFIFOItem* CreateLFFIFOItem() {
  static_assert(std::is_base_of_v<TLFFIFOItem, T>, "FIFO items descend from TLFFIFOItem");
  return new T();
}

template <class T>
constexpr TLFFIFOItemClass LFFIFOItemClass = &CreateLFFIFOItem<T>;

// A three-integer message.
class TLFFIFOMsg : public TLFFIFOItem {
 public:
  int32_t Msg = 0;  // the record type
  int32_t Param1 = 0;
  int32_t Param2 = 0;
};

// The ring and its reader side. Without an item class the FIFO has no ring: it reads
// nothing and takes no writes.
class TLFFIFO {
 public:
  TLFFIFO(TLFFIFOItemClass ItemClass, int n);
  virtual ~TLFFIFO();
  TLFFIFO(const TLFFIFO&) = delete;
  TLFFIFO& operator=(const TLFFIFO&) = delete;

  // Rebuilds the ring with n items (at least one), all unread items dropped. Not while
  // other threads use the FIFO.
  void Allocate(int n);
  // Destroys every item; the FIFO has no ring afterwards.
  void Clear();
  // Links one new item in after the given one, when Count stays within MaxCount.
  bool InsertItem(TLFFIFOItem* After);

  // Reader side, one thread only. BeginRead fixes the end of this drain at the current
  // write position; items published later wait for the next drain.
  void BeginRead() { FReadLimit = FWritePos.load(std::memory_order_acquire); }
  // The next unread item up to the drain's end, or nil; it stays valid until the next call.
  TLFFIFOItem* GetNext() {
    TLFFIFOItem* pos = FReadPos.load(std::memory_order_relaxed);
    if (pos == FReadLimit) return nullptr;
    pos = pos->Next;
    FReadPos.store(pos, std::memory_order_release);  // hands the previous item back
    return pos;
  }
  // Something was published after what the reader consumed (any thread may ask; the answer
  // may be out of date at once).
  bool HasUnread() const {
    return FReadPos.load(std::memory_order_acquire) != FWritePos.load(std::memory_order_acquire);
  }
  // The item GetNext would answer, without consuming it.
  TLFFIFOItem* PeekNext() const {
    TLFFIFOItem* pos = FReadPos.load(std::memory_order_relaxed);
    return pos == FReadLimit ? nullptr : pos->Next;
  }

  TLFFIFOItem* Anchor() const { return FAnchor; }
  TLFFIFOItemClass ItemClass() const { return FItemClass; }
  // Items created after Anchor. Changes under the writers' lock.
  int Count() const { return FCount; }
  // The most items the ring may gain after Anchor; set before writers start.
  int MaxCount() const { return FMaxCount; }
  void SetMaxCount(int Value) { FMaxCount = Value; }

 protected:
  // The reader's and the writers' positions sit on cache lines of their own, so that
  // reading and writing at once do not contend for one line.
  TLFFIFOItem* FAnchor = nullptr;  // the first item; the ring is freed from it
  TLFFIFOItemClass FItemClass = nullptr;
  int FMaxCount = INT_MAX;
  alignas(64) std::atomic<TLFFIFOItem*> FReadPos{nullptr};  // consumed last; reader writes
  TLFFIFOItem* FReadLimit = nullptr;  // the reader's snapshot of FWritePos
  alignas(64) std::atomic<TLFFIFOItem*> FWritePos{nullptr};  // published last; writers write
  // The writers' last read of FReadPos: the full test reads the reader's line only when
  // the ring looks full against it.
  TLFFIFOItem* FSeenReadPos = nullptr;
  int FCount = 0;
};

// The writers' lock. It is held for a few instructions, so a writer first spins (reading
// only, to leave the line to the holder) and sleeps only when that did not help.
class TLFWriteLock {
 public:
  void lock() {
    int expected = 0;
    if (!FState.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                        std::memory_order_relaxed))
      LockSlow();
  }
  void unlock() {
    if (FState.exchange(0, std::memory_order_release) == 2) FState.notify_one();
  }

 private:
  void LockSlow();
  std::atomic<int> FState{0};  // 0 free, 1 held, 2 held with sleepers
};

// A FIFO for any number of writer threads.
class TLFFIFO_MW : public TLFFIFO {
 public:
  TLFFIFO_MW(TLFFIFOItemClass ItemClass, int n) : TLFFIFO(ItemClass, n) {}

  // Takes the writers' lock and answers the free item to fill, growing the ring when it is
  // full. Every item answered must be published by EndWrite, which leaves the lock. Nil
  // (lock left) when the ring cannot grow.
  TLFFIFOItem* BeginWrite();
  // Publishes the item BeginWrite answered and leaves the lock.
  void EndWrite();

 protected:
  // With the lock held: the free item after the write position, a new one when full.
  TLFFIFOItem* NextFreeItem();
  TLFWriteLock FWriteLock;
};

// The queue of three-integer messages.
class TLFMsgHandler_MW : public TLFFIFO_MW {
 public:
  explicit TLFMsgHandler_MW(int n) : TLFFIFO_MW(LFFIFOItemClass<TLFFIFOMsg>, n) {}

  // Queues (Msg, Param1, Param2); false when the ring could not grow and it was dropped.
  bool PostMsg(int32_t Msg, int32_t Param1, int32_t Param2);
  // Queues (Msg, Param1, 0) unless an unread message with the same Msg and Param1 is still
  // pending; true when it queued.
  bool PostMsgUnique(int32_t Msg, int32_t Param1);

  TLFFIFOMsg* GetNext() { return static_cast<TLFFIFOMsg*>(TLFFIFO::GetNext()); }

  // One drain: hands every message published before the call to Handler(const
  // TLFFIFOMsg&), in order. Reader thread only. Returns the number handled.
  template <class Handler>
  int Drain(Handler&& handler) {
    BeginRead();
    int handled = 0;
    while (TLFFIFOMsg* msg = GetNext()) {
      handler(static_cast<const TLFFIFOMsg&>(*msg));
      ++handled;
    }
    return handled;
  }
};

// ---- The main-thread queue ----

// Record types of MainThreadQueue, handled on the GUI thread.
namespace MainThreadMsg {
constexpr int32_t GUIUpdate = 0;       // Param1 refresh kind 0..24
constexpr int32_t NoteOnOff = 1;       // Param1 channel; Param2 key + (velocity or 0xFFFF) << 16
constexpr int32_t SampleRate = 2;      // Param2 the host's sample rate
constexpr int32_t LinkNotice = 4;      // Param1 event ID; Param2 number shown before its name
constexpr int32_t DebugLog = 5;        // the debug page needs a refresh
constexpr int32_t EventValue = 6;      // unique; Param1 event ID whose controls re-read it
constexpr int32_t PatternActive = 7;   // unique; Param1 pattern number
constexpr int32_t TrackActive = 8;     // unique; Param1 playlist track
constexpr int32_t TransportCommand = 9;  // Param1 transport command, Param2 its value
constexpr int32_t PatternNode = 10;      // unique; Param1 pattern whose browser row is rebuilt
}  // namespace MainThreadMsg

// Every notice for the GUI thread. Nil until the main window's creation makes it.
extern std::atomic<TLFMsgHandler_MW*> MainThreadQueue;

// The items of MainThreadQueue. The ring never grows, so that the audio thread's notices
// never allocate; the coalesced kinds keep it far from full, and when it is full a notice
// is dropped (a refresh request is then re-armed, so it is asked for again).
constexpr int kMainThreadQueueItems = 4096;

// Makes MainThreadQueue (nothing when it exists); GUI thread.
void CreateMainThreadQueue();
// Frees MainThreadQueue, clearing the reference first, and forgets the refresh requests that
// waited in it. Only once no other thread posts.
void FreeMainThreadQueue();

// Post to MainThreadQueue; without a queue they do nothing and answer false.
bool PostMainThreadMsg(int32_t Msg, int32_t Param1, int32_t Param2);
bool PostMainThreadMsgUnique(int32_t Msg, int32_t Param1);
// A posted record waits for the GUI thread's drain.
bool MainThreadQueueHasUnread();

// One drain of MainThreadQueue on the GUI thread (see TLFMsgHandler_MW::Drain); 0 without
// a queue.
template <class Handler>
int DrainMainThreadQueue(Handler&& handler) {
  TLFMsgHandler_MW* queue = MainThreadQueue.load(std::memory_order_acquire);
  return queue ? queue->Drain(handler) : 0;
}

}  // namespace kw
