#include "core/LFFIFO.h"

#include <thread>

#include "core/GUIUpdate.h"

namespace kw {

// ---- TLFFIFO ----

TLFFIFO::TLFFIFO(TLFFIFOItemClass ItemClass, int n) : FItemClass(ItemClass) {
  if (FItemClass) Allocate(n);
}

TLFFIFO::~TLFFIFO() { Clear(); }

void TLFFIFO::Allocate(int n) {
  Clear();
  if (!FItemClass) return;
  FAnchor = FItemClass();
  FAnchor->Next = FAnchor;
  for (int i = 1; i < n; ++i)
    if (!InsertItem(FAnchor)) break;
  FReadPos.store(FAnchor, std::memory_order_relaxed);
  FWritePos.store(FAnchor, std::memory_order_relaxed);
  FReadLimit = FAnchor;
  FSeenReadPos = FAnchor;
}

void TLFFIFO::Clear() {
  if (FAnchor) {
    TLFFIFOItem* item = FAnchor->Next;
    while (item != FAnchor) {
      TLFFIFOItem* next = item->Next;
      delete item;
      item = next;
    }
    delete FAnchor;
    FAnchor = nullptr;
  }
  FReadPos.store(nullptr, std::memory_order_relaxed);
  FWritePos.store(nullptr, std::memory_order_relaxed);
  FReadLimit = nullptr;
  FSeenReadPos = nullptr;
  FCount = 0;
}

bool TLFFIFO::InsertItem(TLFFIFOItem* After) {
  if (FCount >= FMaxCount) return false;
  TLFFIFOItem* item = FItemClass();
  // The link after the write position is read only by writers until the item is
  // published, so the reader never follows a link that is being changed.
  item->Next = After->Next;
  After->Next = item;
  ++FCount;
  return true;
}

// ---- TLFWriteLock ----

void TLFWriteLock::LockSlow() {
  for (int spin = 0; spin < 100; ++spin) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    int expected = 0;
    if (FState.load(std::memory_order_relaxed) == 0 &&
        FState.compare_exchange_weak(expected, 1, std::memory_order_acquire,
                                     std::memory_order_relaxed))
      return;
  }
  // Mark the lock as wanted by a sleeper, so that the holder's unlock wakes one.
  while (FState.exchange(2, std::memory_order_acquire) != 0)
    FState.wait(2, std::memory_order_relaxed);
}

// ---- TLFFIFO_MW ----

TLFFIFOItem* TLFFIFO_MW::NextFreeItem() {
  TLFFIFOItem* pos = FWritePos.load(std::memory_order_relaxed);
  TLFFIFOItem* next = pos->Next;
  // The read position only moves forward, so any value it had tells an item free; a stale
  // one only sends the writer back for a fresh look.
  if (next != FSeenReadPos) return next;
  FSeenReadPos = FReadPos.load(std::memory_order_acquire);
  if (next != FSeenReadPos) return next;
  return InsertItem(pos) ? pos->Next : nullptr;
}

TLFFIFOItem* TLFFIFO_MW::BeginWrite() {
  if (!FAnchor) return nullptr;
  FWriteLock.lock();
  TLFFIFOItem* item = NextFreeItem();
  if (!item) FWriteLock.unlock();
  return item;
}

void TLFFIFO_MW::EndWrite() {
  TLFFIFOItem* pos = FWritePos.load(std::memory_order_relaxed);
  FWritePos.store(pos->Next, std::memory_order_release);
  FWriteLock.unlock();
}

// ---- TLFMsgHandler_MW ----

bool TLFMsgHandler_MW::PostMsg(int32_t Msg, int32_t Param1, int32_t Param2) {
  auto* item = static_cast<TLFFIFOMsg*>(BeginWrite());
  if (!item) return false;
  item->Msg = Msg;
  item->Param1 = Param1;
  item->Param2 = Param2;
  EndWrite();
  return true;
}

bool TLFMsgHandler_MW::PostMsgUnique(int32_t Msg, int32_t Param1) {
  if (!FAnchor) return false;
  FWriteLock.lock();
  // The unread items cannot change under the lock: only writers fill items.
  TLFFIFOItem* item = FReadPos.load(std::memory_order_acquire);
  TLFFIFOItem* last = FWritePos.load(std::memory_order_relaxed);
  while (item != last) {
    item = item->Next;
    auto* msg = static_cast<TLFFIFOMsg*>(item);
    if (msg->Msg == Msg && msg->Param1 == Param1) {
      FWriteLock.unlock();
      return false;
    }
  }
  auto* slot = static_cast<TLFFIFOMsg*>(NextFreeItem());
  if (!slot) {
    FWriteLock.unlock();
    return false;
  }
  slot->Msg = Msg;
  slot->Param1 = Param1;
  slot->Param2 = 0;
  EndWrite();
  return true;
}

// ---- MainThreadQueue ----

std::atomic<TLFMsgHandler_MW*> MainThreadQueue{nullptr};

void CreateMainThreadQueue() {
  if (MainThreadQueue.load(std::memory_order_relaxed)) return;
  auto* queue = new TLFMsgHandler_MW(kMainThreadQueueItems);
  queue->SetMaxCount(queue->Count());
  MainThreadQueue.store(queue, std::memory_order_release);
}

void FreeMainThreadQueue() {
  delete MainThreadQueue.exchange(nullptr, std::memory_order_acq_rel);
  // The refresh requests that waited in it went with it: each kind may be asked for again
  // (an engine started anew in the same process would otherwise never see them).
  GUIUpdateFlags.store((uint64_t(1) << kGUIUpdateKinds) - 1);
}

bool PostMainThreadMsg(int32_t Msg, int32_t Param1, int32_t Param2) {
  TLFMsgHandler_MW* queue = MainThreadQueue.load(std::memory_order_acquire);
  if (!queue || !queue->PostMsg(Msg, Param1, Param2)) return false;
  WakeRefreshTick();
  return true;
}

bool PostMainThreadMsgUnique(int32_t Msg, int32_t Param1) {
  TLFMsgHandler_MW* queue = MainThreadQueue.load(std::memory_order_acquire);
  if (!queue || !queue->PostMsgUnique(Msg, Param1)) return false;
  WakeRefreshTick();
  return true;
}

bool MainThreadQueueHasUnread() {
  TLFMsgHandler_MW* queue = MainThreadQueue.load(std::memory_order_acquire);
  return queue && queue->HasUnread();
}

}  // namespace kw
