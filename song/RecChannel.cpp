#include "song/RecChannel.h"

#include "core/EngineLocks.h"
#include "core/QuickList.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kw {

TEventRangeFilter EventFilter;
TRecChannel* CurrentRecChannel = nullptr;

namespace {

constexpr int kGrowStep = 128;

uint8_t* ReallocItems(uint8_t* data, int items, int itemSize) {
  if (items <= 0 || itemSize <= 0) {
    std::free(data);
    return nullptr;
  }
  void* p = std::realloc(data, static_cast<size_t>(items) * static_cast<size_t>(itemSize));
  if (!p) throw std::bad_alloc();
  return static_cast<uint8_t*>(p);
}

}  // namespace

TRecChannel::~TRecChannel() { Reset(); }

int32_t TRecChannel::GetLength() const {
  if (Count == 0) return 0;
  int32_t last = Head(Count - 1)->Pos;
  return last == kNoEnd ? last : last + 1;
}

void TRecChannel::DeleteMarked() {
  MarkChanged();
  if (Count == 0) return;
  int first = 0;
  while (first < Count && Head(first)->Id != -1) ++first;
  if (first == Count) return;
  int write = first;
  int newCount = Count;
  int cursor = ReadCursor;
  int i = first;
  while (i < Count) {
    if (Head(i)->Id == -1) {
      --newCount;
      if (i < ReadCursor) --cursor;
      ++i;
      continue;
    }
    int runStart = i;
    while (i < Count && Head(i)->Id != -1) ++i;
    int run = i - runStart;
    std::memmove(Data + static_cast<size_t>(write) * ItemSize,
                 Data + static_cast<size_t>(runStart) * ItemSize,
                 static_cast<size_t>(run) * ItemSize);
    write += run;
  }
  Count = newCount;
  ReadCursor = std::min(cursor, Count);
}

void TRecChannel::AddEvents(const TRecChannel* source, int /*flags*/) {
  if (!source || source->ItemSize != ItemSize) return;
  // The source may be this container: copy each item out before adding it.
  uint8_t item[kMaxItemSize];
  int n = source->Count;
  for (int i = 0; i < n; ++i) {
    std::memcpy(item, source->Head(i), static_cast<size_t>(ItemSize));
    AddEvent(item);
  }
}

void TRecChannel::AddEventsShifted(int32_t shift, const TRecChannel* source, int32_t windowStart,
                                   int32_t windowEnd, int /*flags*/) {
  if (!source || source->ItemSize != ItemSize) return;
  uint8_t item[kMaxItemSize];
  int i = 0;
  source->FindPos(i, windowStart);
  int n = source->Count;
  for (; i < n; ++i) {
    const TEventHead* h = source->Head(i);
    if (h->Pos > windowEnd) break;
    std::memcpy(item, h, static_cast<size_t>(ItemSize));
    reinterpret_cast<TEventHead*>(item)->Pos = h->Pos + shift;
    AddEvent(item);
  }
}

void TRecChannel::Clear() {
  MarkChanged();
  Count = 0;
  // The memory stays: a container emptied and refilled (a tool's preview) reuses its pages.
  if (!Data) {
    Data = ReallocItems(Data, kGrowStep, ItemSize);
    Capacity = Data ? kGrowStep : 0;
  }
  ResetCursor();
}

void TRecChannel::Reset() {
  MarkChanged();
  Count = 0;
  Capacity = 0;
  std::free(Data);
  Data = nullptr;
  ResetCursor();
}

void TRecChannel::ResetCursor() {
  ReadCursor = 0;
  InsertHint = 0;
}

void TRecChannel::SetCapacity(int n) {
  n = std::max(n, Count);
  Data = ReallocItems(Data, n, ItemSize);
  Capacity = Data ? n : 0;
}

void TRecChannel::GrowBy(int n) {
  MarkChanged();
  Count += n;
  if (Capacity >= Count) return;
  // Half again what is held, so appending item by item copies each item a bounded number of
  // times; never past the most items a container holds.
  const int64_t wanted = std::max<int64_t>(int64_t(Count) + kGrowStep, int64_t(Capacity) + Capacity / 2);
  SetCapacity(static_cast<int>(std::min<int64_t>(wanted, std::max(MaxItems(), Count))));
}

void TRecChannel::FindPos(int& index, int32_t tick) const {
  int n = Count;
  if (n == 0) {
    index = 0;
    return;
  }
  // The first probe is at the hint; a good hint is confirmed by its neighbour.
  int p = std::clamp(index, 0, n - 1);
  int lo = 0, hi = n;  // the answer lies in lo..hi
  if (Head(p)->Pos < tick) {
    lo = p + 1;
    if (lo == n || Head(lo)->Pos >= tick) {
      index = lo;
      return;
    }
    lo = lo + 1;
  } else {
    hi = p;
    if (p == 0 || Head(p - 1)->Pos < tick) {
      index = p;
      return;
    }
    hi = p - 1;
  }
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (Head(mid)->Pos < tick)
      lo = mid + 1;
    else
      hi = mid;
  }
  index = lo;
}

void TRecChannel::Seek(int32_t tick) {
  LastSeekPos = tick;
  if (ReadCursor > Count) ReadCursor = Count;
  if (ReadCursor < 0) ReadCursor = 0;
  int64_t target = static_cast<int64_t>(tick) - 1;
  int c = ReadCursor;
  bool atItem = c == Count || Head(c)->Pos >= target;
  bool beforeBelow = c == 0 || Head(c - 1)->Pos < target;
  if (atItem && beforeBelow) return;
  FindPos(ReadCursor, static_cast<int32_t>(std::max<int64_t>(target, INT32_MIN)));
}

void TRecChannel::InsertGap(int index, int n) {
  MarkChanged();
  if (n <= 0) return;
  int oldCount = Count;
  GrowBy(n);
  if (index < oldCount)
    std::memmove(Data + static_cast<size_t>(index + n) * ItemSize,
                 Data + static_cast<size_t>(index) * ItemSize,
                 static_cast<size_t>(oldCount - index) * ItemSize);
  if (index < ReadCursor) ReadCursor += n;
}

void TRecChannel::DeleteAt(int index, int n) {
  MarkChanged();
  if (n <= 0) return;
  int tail = Count - index - n;
  if (tail > 0)
    std::memmove(Data + static_cast<size_t>(index) * ItemSize,
                 Data + static_cast<size_t>(index + n) * ItemSize,
                 static_cast<size_t>(tail) * ItemSize);
  Count -= n;
  if (ReadCursor > index) ReadCursor = std::max(index, ReadCursor - n);
}

void TRecChannel::Append(int32_t pos, int32_t id, int32_t value) {
  MarkChanged();
  assert(ItemSize == 12);
  GrowBy(1);
  PRecEvent e = GetEventAtPos(Count - 1);
  e->Pos = pos;
  e->Id = id;
  e->Value = value;
}

int TRecChannel::MoveEvents(int index, int32_t newPos, int n) {
  MarkChanged();
  if (n <= 0) return index;
  size_t bytes = static_cast<size_t>(n) * ItemSize;
  std::vector<uint8_t> aside(Data + static_cast<size_t>(index) * ItemSize,
                             Data + static_cast<size_t>(index) * ItemSize + bytes);
  for (int i = 0; i < n; ++i)
    reinterpret_cast<TEventHead*>(aside.data() + static_cast<size_t>(i) * ItemSize)->Pos = newPos;
  DeleteAt(index, n);
  int at = index;
  FindPos(at, newPos);
  InsertGap(at, n);
  std::memcpy(Data + static_cast<size_t>(at) * ItemSize, aside.data(), bytes);
  return at;
}

bool TRecChannel::ReserveTicks(int32_t id, int32_t fromTick, int32_t toTick) {
  MarkChanged();
  if (toTick < fromTick) return true;
  int start = InsertHint;
  FindPos(start, fromTick);
  // Count the ticks that lack an item of this ID.
  int64_t span = static_cast<int64_t>(toTick) - fromTick + 1;
  int64_t present = 0;
  int end = start;
  int64_t lastFound = static_cast<int64_t>(fromTick) - 1;
  while (end < Count && Head(end)->Pos <= toTick) {
    const TEventHead* h = Head(end);
    if (h->Id == id && h->Pos != lastFound) {
      ++present;
      lastFound = h->Pos;
    }
    ++end;
  }
  int64_t missing = span - present;
  if (missing <= 0) return true;
  if (missing > int64_t(MaxItems()) - Count) return false;
  int gap = static_cast<int>(missing);
  int cursor = ReadCursor;
  InsertGap(start, gap);
  // Walk the ticks, moving the existing items of each tick down into the gap and writing a
  // free item behind them where the ID was missing.
  int read = start + gap;
  int readEnd = end + gap;
  int write = start;
  bool cursorInside = cursor > start && cursor < end;
  for (int64_t t = fromTick; t <= toTick; ++t) {
    bool found = false;
    while (read < readEnd && Head(read)->Pos == t) {
      if (cursorInside && read == cursor + gap) ReadCursor = write;
      if (Head(read)->Id == id) found = true;
      if (write != read)
        std::memmove(Data + static_cast<size_t>(write) * ItemSize,
                     Data + static_cast<size_t>(read) * ItemSize, static_cast<size_t>(ItemSize));
      ++read;
      ++write;
    }
    if (!found) {
      uint8_t* p = Data + static_cast<size_t>(write) * ItemSize;
      std::memset(p, 0, static_cast<size_t>(ItemSize));
      auto* h = reinterpret_cast<TEventHead*>(p);
      h->Pos = static_cast<int32_t>(t);
      h->Id = -1;
      ++write;
    }
  }
  assert(write == readEnd);
  return true;
}

void TRecChannel::DeleteInRange(int32_t idLow, int32_t idHigh, int32_t timeLow,
                                int32_t timeHigh) {
  MarkChanged();
  SetEventIdFilter(idLow, idHigh);
  SetEventTimeFilter(timeLow, timeHigh);
  ForEachAndPack(MarkEventInFilter);
}

bool TRecChannel::TrimFront(int keepBytes, int slackBytes) {
  MarkChanged();
  if (ItemSize <= 0) return false;
  if (static_cast<int64_t>(DataSize()) <= static_cast<int64_t>(keepBytes) + slackBytes)
    return false;
  int n = std::min(Count, std::max(0, Count - keepBytes / ItemSize));
  for (int i = 0; i < n; ++i) Head(i)->Id = -1;
  DeleteMarked();
  return true;
}

void TRecChannel::ForEach(TEventProc routine) {
  MarkChanged();
  for (int i = 0; i < Count; ++i) routine(Head(i));
}

void TRecChannel::ForEachAndPack(TEventProc routine) {
  MarkChanged();
  CurrentRecChannel = this;
  ForEach(routine);
  DeleteMarked();
}

namespace {

// The items SortByPos lifts out, their sort keys and where they stood, kept per thread
// between sorts so that a preview sorting the same notes again allocates nothing.
struct TSortScratch {
  std::vector<uint8_t> Items;
  std::vector<uint64_t> Keys;
  std::vector<int> Moved;
};
thread_local TSortScratch SortScratch;

// Item copies of the common sizes compile to plain moves.
template <int Size>
inline void CopyItem(uint8_t* to, const uint8_t* from, int) {
  std::memcpy(to, from, Size);
}
template <>
inline void CopyItem<0>(uint8_t* to, const uint8_t* from, int size) {
  std::memcpy(to, from, static_cast<size_t>(size));
}

// Same order as an insertion sort that puts each item lying before its predecessor at the
// lower bound of its position among the items before it: per position, the items so moved
// come first in reverse order of arrival, then the items that stayed in place (each at least
// as late as everything before it) in order of arrival. The items in place already stand in
// that order; only the moved ones are lifted out and sorted (by a 64-bit key: position above
// a rank that puts later arrivals first), then merged with them from the back.
template <int Size>
void SortItemsByPos(uint8_t* data, int n, int size, int firstDescent) {
  const auto item = [&](int i) { return data + static_cast<size_t>(i) * size; };
  const auto pos = [](const uint8_t* at) { return reinterpret_cast<const TEventHead*>(at)->Pos; };
  constexpr uint64_t kMid = 0x80000000u;
  TSortScratch& scratch = SortScratch;
  scratch.Keys.clear();
  scratch.Moved.clear();
  // Pass 1: the moved items go to the scratch in order of arrival.
  int32_t runMax = pos(item(firstDescent - 1));
  for (int i = firstDescent; i < n; ++i) {
    const int32_t p = pos(item(i));
    if (p >= runMax) {
      runMax = p;
      continue;
    }
    const size_t k = scratch.Moved.size();
    if (scratch.Items.size() < (k + 1) * size) scratch.Items.resize(std::max(scratch.Items.size() * 2, (k + 1) * size));
    CopyItem<Size>(scratch.Items.data() + k * size, item(i), size);
    scratch.Keys.push_back((static_cast<uint64_t>(static_cast<uint32_t>(p) ^ kMid) << 32) | (kMid - 1 - k));
    scratch.Moved.push_back(i);
  }
  std::sort(scratch.Keys.begin(), scratch.Keys.end());
  // Pass 2, from the back: items in place at or after a moved item's position go behind it.
  // An item in place is never written below where it stands (every moved item that arrived
  // before it lies strictly before it), so nothing unread is overwritten.
  int j = n - 1;                                       // next item to read
  int m = static_cast<int>(scratch.Moved.size()) - 1;  // the last moved item not yet passed
  int out = n - 1;
  for (int k = static_cast<int>(scratch.Keys.size()) - 1; k >= 0; --k) {
    const uint64_t key = scratch.Keys[static_cast<size_t>(k)];
    const int32_t p = static_cast<int32_t>(static_cast<uint32_t>(key >> 32) ^ kMid);
    for (; j >= 0; --j) {
      if (m >= 0 && scratch.Moved[static_cast<size_t>(m)] == j) {
        --m;
        continue;
      }
      if (pos(item(j)) < p) break;
      if (out != j) CopyItem<Size>(item(out), item(j), size);
      --out;
    }
    const uint64_t arrival = kMid - 1 - (key & 0xFFFFFFFFu);
    CopyItem<Size>(item(out), scratch.Items.data() + arrival * size, size);
    --out;
  }
  // What is left before j stood in place from the start.
  assert(out == j);
}

}  // namespace

void TRecChannel::SortByPos() {
  MarkChanged();
  int n = Count;
  int firstDescent = 1;
  while (firstDescent < n && Head(firstDescent)->Pos >= Head(firstDescent - 1)->Pos)
    ++firstDescent;
  if (firstDescent >= n) return;
  switch (ItemSize) {
    case 12: SortItemsByPos<12>(Data, n, ItemSize, firstDescent); break;
    case 24: SortItemsByPos<24>(Data, n, ItemSize, firstDescent); break;
    case 32: SortItemsByPos<32>(Data, n, ItemSize, firstDescent); break;
    default: SortItemsByPos<0>(Data, n, ItemSize, firstDescent); break;
  }
}

void TRecChannel::Assign(const TRecChannel* source) {
  MarkChanged();
  if (!source) {
    Reset();
    return;
  }
  if (source == this) return;
  LoadFromBuffer(source->Data, source->DataSize());
}

void TRecChannel::LoadFromBuffer(const void* buffer, int bytes) {
  MarkChanged();
  if (ItemSize <= 0) return;
  int n = bytes > 0 ? bytes / ItemSize : 0;
  // Nothing loaded leaves a container without storage (the song file tells the two apart).
  if (n == 0) {
    std::free(Data);
    Data = nullptr;
    Count = Capacity = 0;
    return;
  }
  const size_t size = static_cast<size_t>(n) * ItemSize;
  if (n > Capacity) {
    // The old items are overwritten: a fresh block spares realloc's copy of them.
    auto* fresh = static_cast<uint8_t*>(std::malloc(size));
    if (!fresh) throw std::bad_alloc();
    std::memcpy(fresh, buffer, size);
    std::free(Data);
    Data = fresh;
    Capacity = n;
  } else {
    // A larger block is kept for the next load.
    std::memmove(Data, buffer, size);
  }
  Count = n;
}

bool TRecChannel::Exchange(TRecChannel* other) {
  MarkChanged();
  if (other) other->MarkChanged();
  if (!other) {
    Reset();
    return true;
  }
  // Items of another size would be read as this container's.
  if (other->ItemSize != ItemSize) return false;
  const int64_t readTo = ReadPlace(), otherReadTo = other->ReadPlace();
  std::swap(Count, other->Count);
  std::swap(Capacity, other->Capacity);
  std::swap(Data, other->Data);
  KeepReadPlace(readTo);
  other->KeepReadPlace(otherReadTo);
  return true;
}

void ExchangeUnderSongLock(TRecChannel& live, TRecChannel& prepared) {
  TSongLockScope lock;
  live.Exchange(&prepared);
}

int64_t TRecChannel::ReadPlace() const {
  const int cursor = std::clamp(ReadCursor, 0, Count);
  return cursor > 0 ? int64_t(Head(cursor - 1)->Pos) + 1 : INT64_MIN;
}

void TRecChannel::KeepReadPlace(int64_t readTo) {
  InsertHint = 0;
  if (readTo == INT64_MIN) {
    ReadCursor = 0;
  } else if (readTo > INT32_MAX) {
    ReadCursor = Count;
  } else {
    int index = 0;
    FindPos(index, static_cast<int32_t>(readTo));
    ReadCursor = index;
  }
}

void TRecChannel::ShiftEvents(int32_t delta) {
  MarkChanged();
  for (int i = 0; i < Count; ++i) Head(i)->Pos += delta;
}

int32_t TRecChannel::MoveToZero() {
  MarkChanged();
  if (Count == 0) return 0;
  int32_t first = Head(0)->Pos;
  ShiftEvents(-first);
  return -first;
}

void TRecChannel::SetEventIds(int32_t id) {
  MarkChanged();
  for (int i = 0; i < Count; ++i) Head(i)->Id = id;
}

void TRecChannel::SetEventChannel(uint16_t channel) {
  MarkChanged();
  for (int i = 0; i < Count; ++i)
    std::memcpy(Data + static_cast<size_t>(i) * ItemSize + 6, &channel, 2);
}

void TRecChannel::OffsetEventChannel(int delta) {
  MarkChanged();
  for (int i = 0; i < Count; ++i) {
    uint8_t* p = Data + static_cast<size_t>(i) * ItemSize + 6;
    uint16_t c;
    std::memcpy(&c, p, 2);
    c = static_cast<uint16_t>(c + delta);
    std::memcpy(p, &c, 2);
  }
}

void TRecChannel::ShiftEventsOfIds(int32_t idLow, int32_t idHigh, int32_t fromTick,
                                   int32_t delta) {
  MarkChanged();
  for (int i = 0; i < Count; ++i) {
    TEventHead* h = Head(i);
    if (h->Pos >= fromTick && h->Id >= idLow && h->Id <= idHigh) h->Pos += delta;
  }
}

void SetEventIdFilter(int32_t low, int32_t high) {
  EventFilter.IdLow = low;
  EventFilter.IdHigh = high;
}

void SetEventTimeFilter(int32_t low, int32_t high) {
  EventFilter.TimeLow = low;
  EventFilter.TimeHigh = high;
}

void ClearEventTimeFilter() { SetEventTimeFilter(kNoPosition, kNoEnd); }

namespace {
bool InTimeFilter(const TEventHead* item) {
  return item->Pos >= EventFilter.TimeLow && item->Pos <= EventFilter.TimeHigh;
}
bool InIdFilter(const TEventHead* item) {
  return item->Id >= EventFilter.IdLow && item->Id <= EventFilter.IdHigh;
}
}  // namespace

void MarkEventInFilter(TEventHead* item) {
  if (InTimeFilter(item) && InIdFilter(item)) item->Id = -1;
}

void MarkEventOutsideIdFilter(TEventHead* item) {
  if (InTimeFilter(item) && !InIdFilter(item)) item->Id = -1;
}

void CountEventIds(const TRecChannel* container, TQuickList* idList, TQuickList* countList) {
  if (!container || !idList || !countList) return;
  // A hash of ID to list index stands in for a linear search of idList.
  std::unordered_map<int32_t, int> index;
  for (int i = 0; i < idList->Count(); ++i) index.emplace(idList->GetI(i), i);
  for (int i = 0; i < container->Count; ++i) {
    int32_t id = container->Head(i)->Id;
    auto [it, added] = index.emplace(id, idList->Count());
    if (added) {
      idList->Add(nullptr);
      idList->PutI(idList->Count() - 1, id);
      countList->Add(nullptr);
      countList->PutI(countList->Count() - 1, 1);
    } else {
      countList->PutI(it->second, countList->GetI(it->second) + 1);
    }
  }
}

int CountDistinctEventIds(const TRecChannel* container) {
  if (!container) return 0;
  std::unordered_set<int32_t> ids;
  for (int i = 0; i < container->Count; ++i) ids.insert(container->Head(i)->Id);
  return static_cast<int>(ids.size());
}

}  // namespace kw
