// The one storage structure for everything in a song that happens at a tick: a growable
// array of fixed-size items kept sorted by position. Items are removed in two steps: a
// routine marks an item free (ID word -1) and one compacting pass removes all free items.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>

namespace kw {

class TQuickList;

// The two words every item begins with.
struct TEventHead {
  int32_t Pos;  // ticks at the song's PPQ
  int32_t Id;   // event ID, note ID word or playlist reference; -1 = free
};

// The item of controller containers.
struct TRecEvent {
  int32_t Pos;
  int32_t Id;
  int32_t Value;  // an integer, or the bits of a 32-bit float
};
static_assert(sizeof(TRecEvent) == 12);
using PRecEvent = TRecEvent*;

// A per-item routine of ForEach, ForEachAndPack and the song-wide walk. A routine frees
// an item by setting its ID word to -1.
using TEventProc = void (*)(TEventHead* item);

// Position meaning "none" and "no end".
constexpr int32_t kNoPosition = static_cast<int32_t>(0x80000001u);
constexpr int32_t kNoEnd = 2147483647;

class TRecChannel {
 public:
  TRecChannel() = default;
  virtual ~TRecChannel();
  TRecChannel(const TRecChannel&) = delete;
  TRecChannel& operator=(const TRecChannel&) = delete;

  // Virtual slots, in their order.
  // End of the content: position of the last item + 1 (0 when empty).
  virtual int32_t GetLength() const;
  // Inserts a copy of the item at its place; returns its index.
  virtual int AddEvent(const void* item) = 0;
  // Fills a record with the default item.
  virtual void InitEvent(void* item) const = 0;
  // Removes every free item.
  virtual void DeleteMarked();
  // AddEvent of every item of a container of the same kind, in order.
  virtual void AddEvents(const TRecChannel* source, int flags);
  // Adds the source items in windowStart..windowEnd (inclusive), each moved by shift.
  virtual void AddEventsShifted(int32_t shift, const TRecChannel* source, int32_t windowStart,
                                int32_t windowEnd, int flags);

  // Storage.
  void Clear();  // count 0, memory kept (room for 128 items when there was none)
  void Reset();  // count 0, memory freed
  void ResetCursor();
  void SetCapacity(int n);
  void GrowBy(int n);  // the new items are not initialised
  int DataSize() const { return Count * ItemSize; }
  // The most items a container holds: its data size stays a 32-bit count of bytes.
  int MaxItems() const { return ItemSize > 0 ? INT32_MAX / ItemSize : 0; }
  // Address of item pos; no bounds check.
  PRecEvent GetEventAtPos(int pos) const {
    return reinterpret_cast<PRecEvent>(Data + static_cast<intptr_t>(pos) * ItemSize);
  }
  TEventHead* Head(int pos) const {
    return reinterpret_cast<TEventHead*>(Data + static_cast<intptr_t>(pos) * ItemSize);
  }
  uint8_t* ItemData() const { return Data; }

  // Search and reading.
  // Lower bound: index := first item whose position is not below tick; index is the hint.
  void FindPos(int& index, int32_t tick) const;
  void Seek(int32_t tick);

  // Insertion and removal.
  void InsertGap(int index, int n);
  void DeleteAt(int index, int n);
  void Append(int32_t pos, int32_t id, int32_t value);  // 12-byte items only
  int MoveEvents(int index, int32_t newPos, int n);
  // False, reserving nothing, when the ticks would take the container past MaxItems.
  bool ReserveTicks(int32_t id, int32_t fromTick, int32_t toTick);
  void DeleteInRange(int32_t idLow, int32_t idHigh, int32_t timeLow, int32_t timeHigh);
  bool TrimFront(int keepBytes, int slackBytes);

  // Bulk operations.
  void ForEach(TEventProc routine);
  void ForEachAndPack(TEventProc routine);
  void SortByPos();
  void Assign(const TRecChannel* source);
  void LoadFromBuffer(const void* buffer, int bytes);
  // Swaps the items with another container of the same item size; false (nothing swapped)
  // for another item size. Each keeps its reader's place: items up to the position of the
  // last one it read count as read, so a container swapped while it plays neither sounds
  // again what it played nor skips what is still to come.
  bool Exchange(TRecChannel* other);
  void ShiftEvents(int32_t delta);
  int32_t MoveToZero();
  void SetEventIds(int32_t id);
  void SetEventChannel(uint16_t channel);
  void OffsetEventChannel(int delta);
  void ShiftEventsOfIds(int32_t idLow, int32_t idHigh, int32_t fromTick, int32_t delta);

  uint8_t* Data = nullptr;  // Capacity items, owned
  int ItemSize = 0;         // set by the subclass constructor
  int Count = 0;
  int Capacity = 0;
  int InsertHint = 0;       // where the last AddEvent inserted: start of the next search
  int ReadCursor = 0;       // next item of a sequential reader; kept on its item
  int32_t LastSeekPos = 0;  // the tick given to the last Seek
  uint8_t PlayerBytes[2] = {0, 0};  // kept for the engine's player
  // Bumped by every edit of the items (added, removed, moved, resized, flags changed), so a
  // view can keep what it derived from them while the stamp stays the same.
  std::atomic<uint32_t> ChangeStamp{0};
  void MarkChanged() { ChangeStamp.fetch_add(1, std::memory_order_relaxed); }
  uint32_t Stamp() const { return ChangeStamp.load(std::memory_order_relaxed); }

 protected:
  // Copies an item of this container into a local record (items are at most 32 bytes).
  static constexpr int kMaxItemSize = 32;

 private:
  // The position after the last item read (INT64_MIN: nothing read), and the cursor placed
  // on the first item from there on.
  int64_t ReadPlace() const;
  void KeepReadPlace(int64_t readTo);
};

// Swaps the items of a container the song plays with prepared ones under the song lock: an
// edit computed on a copy outside the lock enters in one bounded step that allocates
// nothing. The old items are left in prepared, to be freed after the lock.
void ExchangeUnderSongLock(TRecChannel& live, TRecChannel& prepared);

// The range filter: shared by all containers; one walk or filtered delete at a time.
struct TEventRangeFilter {
  int32_t IdLow = 0;
  int32_t IdHigh = -1;
  int32_t TimeLow = kNoPosition;
  int32_t TimeHigh = kNoEnd;
};
extern TEventRangeFilter EventFilter;
// The container whose items a per-item routine is being called for; nil for loose values.
extern TRecChannel* CurrentRecChannel;

void SetEventIdFilter(int32_t low, int32_t high);
void SetEventTimeFilter(int32_t low, int32_t high);
void ClearEventTimeFilter();
// Frees an item inside the time range whose ID lies inside the ID range.
void MarkEventInFilter(TEventHead* item);
// Frees an item inside the time range whose ID lies outside the ID range.
void MarkEventOutsideIdFilter(TEventHead* item);

// For every item, its ID word is looked up in idList; a new one is appended with a count
// of 1 to countList, else its count grows. Order of first appearance.
void CountEventIds(const TRecChannel* container, TQuickList* idList, TQuickList* countList);
// Number of distinct ID words of a container.
int CountDistinctEventIds(const TRecChannel* container);

}  // namespace kw
