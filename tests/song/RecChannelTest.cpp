/*
 * Checks how a container of timed events keeps its order, its storage and its read cursor through
 * editing, swapping, loading and sorting. Small subclasses supply the item size and the insertion
 * the base class leaves open, so the shared base code runs on 12-byte items and, for sorting, on
 * larger ones too. Tests typically fill a container in list order, run one operation and compare
 * the resulting items along with Count, Capacity or ReadCursor. Sorting is compared with plain
 * insertion sorts kept here as the reference, because the order of items at equal positions is
 * part of the contract. The event filters are global state, unlike the containers, which each test
 * builds afresh.
 */
#include "song/RecChannel.h"
#include "song/NoteRecChannel.h"

#include "core/QuickList.h"

#include <gtest/gtest.h>

#include "EventItems.h"

#include <cstring>
#include <random>
#include <vector>

namespace kw {
namespace {

// The base container with 12-byte items inserted behind equal positions; the base
// compaction is the one under test.
class TPlainChannel : public TRecChannel {
 public:
  TPlainChannel() { ItemSize = 12; }
  int AddEvent(const void* item) override {
    TRecEvent e;
    std::memcpy(&e, item, 12);
    int i = 0;
    // The lower bound of Pos + 1 is the first item beyond Pos, so the new item lands behind those
    // at its own position. With positions 10, 20, 20, 30 and a new 20, this gives index 3.
    FindPos(i, e.Pos + 1);
    // The gap must exist before the write below, since GetEventAtPos(i) would otherwise still be
    // the item that has to move up.
    InsertGap(i, 1);
    *GetEventAtPos(i) = e;
    return i;
  }
  void InitEvent(void* item) const override { std::memset(item, 0, 12); }
};

using test::Ev;
using test::Items;

// Appends in list order without sorting, so a test that wants a sorted container has to list its
// items sorted; the sort tests rely on getting them unsorted.
void Fill(TRecChannel& c, const std::vector<Ev>& items) {
  for (const Ev& e : items) c.Append(e.Pos, e.Id, e.Value);
}

TEST(RecChannel, FindPosIsTheLowerBoundWhateverTheHint) {
  struct Case {
    std::vector<int32_t> ticks;
    int32_t tick;
    int expected;
  };
  const std::vector<Case> cases = {
      {{}, 5, 0},                      // empty
      {{10, 20, 30}, 5, 0},            // below all
      {{10, 20, 30}, 31, 3},           // above all
      {{10, 20, 20, 20, 30}, 20, 1},   // first of duplicates
      {{10, 20, 20, 20, 30}, 21, 4},
      {{5, 5, 5, 5, 5, 5, 5, 5}, 5, 0},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 7, 6},
  };
  for (const Case& c : cases) {
    TPlainChannel ch;
    for (int32_t t : c.ticks) ch.Append(t, 1, 0);
    // The index goes in as a hint and comes out as the result. Hints below zero and far past the
    // end must be accepted too, and none may change the answer.
    for (int hint : {-3, 0, 1, 2, 3, 4, 5, 6, 7, 100}) {
      int index = hint;
      ch.FindPos(index, c.tick);
      EXPECT_EQ(index, c.expected) << "tick " << c.tick << " hint " << hint;
    }
  }
}

TEST(RecChannel, GetLengthIsLastPositionPlusOne) {
  TPlainChannel c;
  // An empty container has length 0, not 1: the plus one applies only when there is a last item.
  EXPECT_EQ(c.GetLength(), 0);
  Fill(c, {{0, 1, 0}, {95, 1, 0}});
  EXPECT_EQ(c.GetLength(), 96);
}

TEST(RecChannel, DeleteMarkedKeepsTheCursorOnItsItem) {
  TPlainChannel c;
  for (int i = 0; i < 10; ++i) c.Append(i, 100 + i, 0);
  c.ReadCursor = 5;
  // An Id of -1 marks an item for removal. Index 1 lies before the cursor and pulls it from 5 to
  // 4; index 7 lies behind it and has no effect on it.
  c.Head(1)->Id = -1;
  c.Head(7)->Id = -1;
  c.DeleteMarked();
  EXPECT_EQ(c.Count, 8);
  EXPECT_EQ(c.ReadCursor, 4);
  EXPECT_EQ(c.Head(4)->Id, 105);  // the item the cursor stood on
  std::vector<int> ids;
  for (int i = 0; i < c.Count; ++i) ids.push_back(c.Head(i)->Id);
  EXPECT_EQ(ids, (std::vector<int>{100, 102, 103, 104, 105, 106, 108, 109}));
}

TEST(RecChannel, CursorFollowsGapsAndDeletions) {
  struct Case {
    const char* what;
    int cursor;
    bool insert;
    int index, n;
    int expected;
  };
  // A gap at the cursor leaves the index alone, so the cursor then stands on the first new item.
  // Deleting 4, 5 and 6 around a cursor at 5 drops it to 4, the first item after the removed run.
  const std::vector<Case> cases = {
      {"gap below the cursor", 5, true, 2, 3, 8},
      {"gap at the cursor", 5, true, 5, 3, 5},
      {"gap above the cursor", 5, true, 7, 3, 5},
      {"delete run before the cursor", 5, false, 1, 2, 3},
      {"delete run holding the cursor", 5, false, 4, 3, 4},
      {"delete behind the cursor", 5, false, 6, 2, 5},
  };
  for (const Case& k : cases) {
    TPlainChannel c;
    for (int i = 0; i < 10; ++i) c.Append(i, 1, 0);
    c.ReadCursor = k.cursor;
    if (k.insert)
      c.InsertGap(k.index, k.n);
    else
      c.DeleteAt(k.index, k.n);
    EXPECT_EQ(c.ReadCursor, k.expected) << k.what;
  }
}

TEST(RecChannel, ReserveTicksAddsFreeItemsWhereTheIdIsMissing) {
  TPlainChannel c;
  Fill(c, {{5, 9, 0}, {11, 7, 70}, {12, 8, 80}, {20, 7, 0}});
  c.ReadCursor = 3;  // on the item at tick 20
  // Both end ticks are included. Tick 11 already holds id 7 and gets nothing; 10, 12 and 13 each
  // get a free item with id -1, placed behind the id 8 at tick 12. Three items inserted ahead of
  // the cursor move it from 3 to 6.
  c.ReserveTicks(7, 10, 13);
  EXPECT_EQ(Items(c), (std::vector<Ev>{{5, 9, 0},
                                       {10, -1, 0},
                                       {11, 7, 70},
                                       {12, 8, 80},
                                       {12, -1, 0},
                                       {13, -1, 0},
                                       {20, 7, 0}}));
  EXPECT_EQ(c.ReadCursor, 6);
}

TEST(RecChannel, LoadFromBufferTakesWholeItemsOnly) {
  TPlainChannel c;
  std::vector<uint8_t> bytes(30, 0);
  // 30 bytes hold two items of 12; the 6 bytes left over are dropped, and the capacity is exactly
  // what was loaded.
  c.LoadFromBuffer(bytes.data(), 30);
  EXPECT_EQ(c.Count, 2);
  EXPECT_EQ(c.Capacity, 2);
}

TEST(RecChannel, ExchangeAndAssign) {
  TPlainChannel a, b;
  Fill(a, {{1, 1, 1}, {2, 2, 2}});
  Fill(b, {{3, 3, 3}});
  // Both items count as read, up to position 2. The item received in the exchange sits at 3, still
  // to come, so the cursor ends at 0.
  a.ReadCursor = 2;
  a.Exchange(&b);
  EXPECT_EQ(Items(a), (std::vector<Ev>{{3, 3, 3}}));
  EXPECT_EQ(Items(b), (std::vector<Ev>{{1, 1, 1}, {2, 2, 2}}));
  EXPECT_EQ(a.ReadCursor, 0);
  a.Assign(&b);
  EXPECT_EQ(Items(a), Items(b));
  // A null partner empties the container and leaves it without item storage, rather than being
  // ignored.
  a.Exchange(nullptr);
  EXPECT_EQ(a.Count, 0);
  EXPECT_EQ(a.ItemData(), nullptr);
  b.Assign(nullptr);
  EXPECT_EQ(b.Count, 0);
}

// A container swapped while the song plays it keeps the reader's place: what lies up to the
// last item read counts as read in the new items, the rest is still to come.
TEST(RecChannel, ExchangeKeepsEachReadersPlace) {
  struct TCase {
    const char* what;
    int cursor;  // of the live items 10, 20, 30, 40
    int expected;  // in the new items 5, 15, 20, 25, 35
  } cases[] = {
      {"nothing read", 0, 0},
      {"read up to 20: a new item at 20 was played", 2, 3},
      {"read up to 30", 3, 4},
      {"all read", 4, 5},
  };
  for (const TCase& k : cases) {
    TPlainChannel live, prepared;
    Fill(live, {{10, 1, 0}, {20, 1, 0}, {30, 1, 0}, {40, 1, 0}});
    Fill(prepared, {{5, 2, 0}, {15, 2, 0}, {20, 2, 0}, {25, 2, 0}, {35, 2, 0}});
    live.ReadCursor = k.cursor;
    prepared.ReadCursor = 1;  // read up to 5: the old items from 10 on are still to come
    // With the cursor at 3 the last live item read is 30. The new items 5, 15, 20 and 25 are not
    // beyond it, so the live cursor becomes 4 and playing resumes at 35.
    ExchangeUnderSongLock(live, prepared);
    EXPECT_EQ(live.Count, 5) << k.what;
    EXPECT_EQ(live.ReadCursor, k.expected) << k.what;
    EXPECT_EQ(prepared.ReadCursor, 0) << k.what;
  }
}

TEST(RecChannel, ExchangeWithAnotherItemSizeSwapsNothing) {
  TPlainChannel a;
  Fill(a, {{1, 1, 1}});
  TNoteRecChannel notes;
  notes.AddNoteFields(0, 0x4000, 24, 60, 0, DefaultNoteBytes);
  // Items of another size can't be read with this container's stride, so the exchange is refused
  // with false and both sides keep what they had.
  EXPECT_FALSE(a.Exchange(&notes));
  EXPECT_EQ(Items(a), (std::vector<Ev>{{1, 1, 1}}));
  EXPECT_EQ(notes.Count, 1);
  TPlainChannel b;
  EXPECT_TRUE(a.Exchange(&b));
  EXPECT_EQ(a.Count, 0);
}

TEST(RecChannel, DeleteInRangeRemovesOnlyTheFilteredIds) {
  TPlainChannel c;
  Fill(c, {{0, 5, 0}, {0, 6, 0}, {50, 5, 0}, {95, 5, 0}, {96, 5, 0}, {96, 4, 0}});
  // The arguments are the lowest and highest id, then the first and last tick, all inclusive: the
  // item at 95 goes, the one at 96 stays.
  c.DeleteInRange(5, 5, 0, 95);
  EXPECT_EQ(Items(c), (std::vector<Ev>{{0, 6, 0}, {96, 5, 0}, {96, 4, 0}}));
}

TEST(RecChannel, MarkEventOutsideIdFilterKeepsTheFilteredIds) {
  TPlainChannel c;
  Fill(c, {{0, 5, 0}, {10, 6, 0}, {20, 7, 0}, {200, 9, 0}});
  SetEventIdFilter(5, 6);
  SetEventTimeFilter(0, 100);
  // Marking and removal happen in one pass. The item at 20 is inside the time window with an id
  // outside 5 to 6, so it goes; the one at 200 has a foreign id too but lies outside the window
  // and is left alone.
  c.ForEachAndPack(MarkEventOutsideIdFilter);
  EXPECT_EQ(Items(c), (std::vector<Ev>{{0, 5, 0}, {10, 6, 0}, {200, 9, 0}}));
  EXPECT_EQ(CurrentRecChannel, &c);
  ClearEventTimeFilter();
  // The open lower limit is -2147483647, one above the smallest 32-bit value, which makes the
  // range symmetric around zero.
  EXPECT_EQ(EventFilter.TimeLow, static_cast<int32_t>(0x80000001u));
  EXPECT_EQ(EventFilter.TimeHigh, 2147483647);
}

// The literal insertion sort the container's order is defined by.
std::vector<Ev> InsertionSorted(std::vector<Ev> v) {
  // Writing the bound as i + 1 < size keeps an empty vector out of the loop; size() - 1 would wrap
  // around, being unsigned.
  for (size_t i = 0; i + 1 < v.size(); ++i) {
    if (v[i + 1].Pos >= v[i].Pos) continue;
    Ev x = v[i + 1];
    // The search stops at the first item not below x, so a moved item goes in front of its equals,
    // while an item already in order is never touched. This makes the sort deliberately not
    // stable.
    size_t at = 0;
    while (at <= i && v[at].Pos < x.Pos) ++at;
    for (size_t k = i + 1; k > at; --k) v[k] = v[k - 1];
    v[at] = x;
  }
  return v;
}

TEST(RecChannel, SortByPosPutsMovedItemsBeforeEqualOnes) {
  TPlainChannel c;
  // C is below B, so it is taken out and put before the first item not below 3, which is A. A
  // stable sort would give A, C, B and fail here.
  Fill(c, {{3, 'A', 0}, {5, 'B', 0}, {3, 'C', 0}});
  c.SortByPos();
  EXPECT_EQ(Items(c), (std::vector<Ev>{{3, 'C', 0}, {3, 'A', 0}, {5, 'B', 0}}));
}

TEST(RecChannel, SortByPosMatchesTheInsertionSortOnRandomInput) {
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    int n = 1 + static_cast<int>(rng() % 200);
    int range = 1 + static_cast<int>(rng() % 20);  // many equal positions
    std::vector<Ev> v;
    // The id is the item's original index, so a wrong order among equal positions shows up in the
    // comparison. The cast comes before the subtraction so that positions can go down to -3.
    for (int i = 0; i < n; ++i) v.push_back({static_cast<int32_t>(rng() % range) - 3, i, 0});
    TPlainChannel c;
    Fill(c, v);
    c.SortByPos();
    ASSERT_EQ(Items(c), InsertionSorted(v)) << "round " << round;
  }
}

// A container of items of any size; the items beyond the head carry bytes of their own.
class TSizedChannel : public TRecChannel {
 public:
  explicit TSizedChannel(int size) { ItemSize = size; }
  // Inserts nothing: the sort test writes its items straight into slots made by GrowBy.
  int AddEvent(const void*) override { return -1; }
  void InitEvent(void* item) const override { std::memset(item, 0, static_cast<size_t>(ItemSize)); }
};

using TRawItems = std::vector<std::vector<uint8_t>>;

// Copies whole items, so the result stays valid while the container is reordered, and a comparison
// notices a tail that was parted from its head.
TRawItems RawItems(const TRecChannel& c) {
  TRawItems out;
  for (int i = 0; i < c.Count; ++i) {
    const auto* p = reinterpret_cast<const uint8_t*>(c.Head(i));
    out.emplace_back(p, p + c.ItemSize);
  }
  return out;
}

// The position is the first four bytes of an item; memcpy reads it without assuming alignment.
int32_t RawPos(const std::vector<uint8_t>& item) {
  int32_t p;
  std::memcpy(&p, item.data(), 4);
  return p;
}

// Same rule as InsertionSorted, applied to whole items of any size.
TRawItems InsertionSortedRaw(TRawItems v) {
  for (size_t i = 0; i + 1 < v.size(); ++i) {
    if (RawPos(v[i + 1]) >= RawPos(v[i])) continue;
    std::vector<uint8_t> x = v[i + 1];
    size_t at = 0;
    while (at <= i && RawPos(v[at]) < RawPos(x)) ++at;
    for (size_t k = i + 1; k > at; --k) v[k] = v[k - 1];
    v[at] = x;
  }
  return v;
}

TEST(RecChannel, SortByPosMatchesTheInsertionSortForEveryItemSizeAndShape) {
  // Shapes: random with many equal positions; nearly sorted with a jitter (what a tool that
  // chops notes up appends); descending; sorted but for the last item.
  enum { kRandom, kJitter, kDescending, kLastLow };
  std::mt19937 rng(11);
  for (int size : {12, 16, 24, 32})
    for (int shape : {kRandom, kJitter, kDescending, kLastLow})
      for (int round = 0; round < 8; ++round) {
        const int n = 1 + static_cast<int>(rng() % 300);
        TSizedChannel c(size);
        for (int i = 0; i < n; ++i) {
          int32_t pos = 0;
          switch (shape) {
            case kRandom: pos = static_cast<int32_t>(rng() % 15) - 4; break;
            // The first two terms add up to i * 6, and the jitter is -10 to 10. Item 5 lands
            // between 20 and 40, so close neighbours change places but nothing travels far.
            case kJitter: pos = (i / 4) * 24 + (i % 4) * 6 + static_cast<int32_t>(rng() % 21) - 10; break;
            // Halving makes neighbours equal: for n = 5 the positions are 2, 2, 1, 1, 0.
            case kDescending: pos = (n - i) / 2; break;
            default: pos = i == n - 1 ? -1 : i; break;
          }
          c.GrowBy(1);
          // The pointer is fetched after GrowBy, as growing may move the storage.
          auto* p = reinterpret_cast<uint8_t*>(c.Head(c.Count - 1));
          // The pattern fills the whole item first; position and index then overwrite the first 8
          // bytes. The index keeps items distinct even where the byte pattern repeats.
          for (int b = 0; b < size; ++b) p[b] = static_cast<uint8_t>(i * 7 + b);
          std::memcpy(p, &pos, 4);
          std::memcpy(p + 4, &i, 4);
        }
        // The expected order has to be taken before SortByPos changes the container.
        const TRawItems expected = InsertionSortedRaw(RawItems(c));
        c.SortByPos();
        ASSERT_EQ(RawItems(c), expected) << "size " << size << " shape " << shape << " round " << round;
      }
}

TEST(RecChannel, ClearKeepsTheStorageForTheNextFill) {
  TPlainChannel c;
  c.Clear();
  EXPECT_NE(c.Data, nullptr);  // an emptied container has storage (the song file writes it)
  EXPECT_EQ(c.Capacity, 128);
  for (int i = 0; i < 1000; ++i) c.Append(i, 1, i);
  const uint8_t* data = c.Data;
  const int capacity = c.Capacity;
  c.ReadCursor = 5;
  c.Clear();
  EXPECT_EQ(c.Count, 0);
  EXPECT_EQ(c.Data, data);
  EXPECT_EQ(c.Capacity, capacity);
  EXPECT_EQ(c.ReadCursor, 0);
  // Reset gives the storage back, where Clear only drops the items and rewinds the cursor.
  c.Reset();
  EXPECT_EQ(c.Data, nullptr);
  EXPECT_EQ(c.Capacity, 0);
}

TEST(RecChannel, AppendingItemByItemGrowsTheStorageGeometrically) {
  TPlainChannel c;
  int grown = 0, capacity = c.Capacity;
  for (int i = 0; i < 200000; ++i) {
    c.Append(i, 1, i);
    if (c.Capacity != capacity) ++grown;
    capacity = c.Capacity;
    ASSERT_GE(c.Capacity, c.Count);
  }
  // Half again each time: about 20 steps, where steps of 128 items would be 1563.
  EXPECT_LE(grown, 24);
  // The first and last values show that the contents survived the moves to larger blocks.
  EXPECT_EQ(c.GetEventAtPos(199999)->Value, 199999);
  EXPECT_EQ(c.GetEventAtPos(0)->Value, 0);
}

TEST(RecChannel, LoadFromBufferReusesALargerBlockAndNothingLeavesNoStorage) {
  TPlainChannel big, small;
  for (int i = 0; i < 500; ++i) big.Append(i, 2, i);
  Fill(small, {{7, 1, 70}, {8, 1, 80}});
  // Loading into too small a block takes exactly what is loaded.
  TPlainChannel copy;
  copy.Assign(&big);
  EXPECT_EQ(copy.Capacity, 500);
  EXPECT_EQ(Items(copy), Items(big));
  const uint8_t* data = big.Data;
  const int capacity = big.Capacity;
  // Two items fit into the block of 500, so the block and its capacity stay as they are.
  big.Assign(&small);
  EXPECT_EQ(big.Data, data);
  EXPECT_EQ(big.Capacity, capacity);
  EXPECT_EQ(Items(big), (std::vector<Ev>{{7, 1, 70}, {8, 1, 80}}));
  TPlainChannel empty;
  // Assigning an empty container releases the storage, unlike Clear, which keeps it.
  big.Assign(&empty);
  EXPECT_EQ(big.Count, 0);
  EXPECT_EQ(big.Data, nullptr);
  EXPECT_EQ(big.Capacity, 0);
}

TEST(RecChannel, AppendItemCopiesAnItemOfItsOwnContainerWhetherItGrowsOrNot) {
  TNoteRecChannel notes;
  test::AddNote(notes, 5, 10, 60, 0x4000);
  for (bool full : {false, true}) {
    // Capacity equal to Count forces the append to grow, while the source item still lies in the
    // old block. The other pass has room and doesn't need to grow.
    if (full) notes.SetCapacity(notes.Count);
    else notes.SetCapacity(notes.Count + 4);
    const int before = notes.Count;
    const int at = notes.AppendItem(notes.Note(0));
    ASSERT_EQ(at, before) << full;
    EXPECT_EQ(std::memcmp(notes.Note(at), notes.Note(0), sizeof(TNoteEvent)), 0) << full;
  }
}

TEST(RecChannel, MoveEventsPutsThemBeforeItemsAtTheNewPosition) {
  TPlainChannel c;
  Fill(c, {{0, 1, 0}, {10, 2, 0}, {20, 3, 0}, {30, 4, 0}});
  // Both items are set to tick 20 rather than shifted by it, keep their order and go before the
  // item already there. The result is the new index of the first one moved.
  int at = c.MoveEvents(0, 20, 2);
  EXPECT_EQ(at, 0);
  EXPECT_EQ(Items(c), (std::vector<Ev>{{20, 1, 0}, {20, 2, 0}, {20, 3, 0}, {30, 4, 0}}));
  at = c.MoveEvents(3, 5, 1);
  EXPECT_EQ(at, 0);
  EXPECT_EQ(c.Head(0)->Id, 4);
}

TEST(RecChannel, SeekPlacesTheCursorBeforeTheTick) {
  TPlainChannel c;
  Fill(c, {{0, 1, 0}, {10, 1, 0}, {10, 1, 0}, {20, 1, 0}});
  c.ReadCursor = 99;
  // The search is for the tick before the one asked for, while LastSeekPos keeps the 11 itself.
  // The stale cursor of 99 must do no harm.
  c.Seek(11);
  EXPECT_EQ(c.LastSeekPos, 11);
  EXPECT_EQ(c.ReadCursor, 1);  // first item not below tick 10
  c.Seek(100);
  EXPECT_EQ(c.ReadCursor, 4);
  c.Seek(0);
  EXPECT_EQ(c.ReadCursor, 0);
}

TEST(RecChannel, TrimFrontKeepsTheNewestItems) {
  TPlainChannel c;
  for (int i = 0; i < 10; ++i) c.Append(i, 1, i);
  EXPECT_FALSE(c.TrimFront(96, 24));  // 120 bytes: not above 96 + 24
  // 120 bytes exceed 48 + 24, so the front is cut until 48 bytes remain: four items, positions 6
  // to 9. The second argument is slack that keeps small overruns from causing a trim.
  EXPECT_TRUE(c.TrimFront(48, 24));
  EXPECT_EQ(c.Count, 4);
  EXPECT_EQ(c.Head(0)->Pos, 6);
}

TEST(RecChannel, BulkShiftsAndChannelWords) {
  TPlainChannel c;
  Fill(c, {{10, 0x00024000, 0}, {20, 0x00034000, 0}, {30, 7, 0}});
  EXPECT_EQ(c.MoveToZero(), -10);
  EXPECT_EQ(c.Head(0)->Pos, 0);
  EXPECT_EQ(c.Head(2)->Pos, 20);
  // The channel is the upper 16 bits of the id, so this range covers channel 3. Its item moves
  // from 10 to 110 but stays at index 1, past the one at 20: shifting does not sort again.
  c.ShiftEventsOfIds(0x30000, 0x3FFFF, 5, 100);
  EXPECT_EQ(c.Head(1)->Pos, 110);
  EXPECT_EQ(c.Head(0)->Pos, 0);
  c.OffsetEventChannel(2);
  EXPECT_EQ(c.Head(0)->Id, 0x00044000);
  EXPECT_EQ(c.Head(2)->Id, 0x00020007);
  // Setting replaces the upper word where OffsetEventChannel adds to it. The ids become 0x94000
  // twice and 0x90007 once, hence two distinct ones.
  c.SetEventChannel(9);
  EXPECT_EQ(c.Head(1)->Id, 0x00094000);
  EXPECT_EQ(CountDistinctEventIds(&c), 2);
}

TEST(RecChannel, CountEventIdsInOrderOfFirstAppearance) {
  TPlainChannel c;
  Fill(c, {{0, 9, 0}, {1, 4, 0}, {2, 9, 0}, {3, 9, 0}, {4, 7, 0}});
  TQuickList ids(true), counts(true);
  // Add makes the slot and PutI then stores a number in it. The two lists run in parallel: an id
  // and its count share an index.
  ids.Add(nullptr);
  ids.PutI(0, 7);  // already listed with a count of 5
  counts.Add(nullptr);
  counts.PutI(0, 5);
  // Counts add to what the lists already hold, so id 7 goes from 5 to 6 in place. Ids not yet
  // listed are appended as they are met, 9 before 4.
  CountEventIds(&c, &ids, &counts);
  ASSERT_EQ(ids.Count(), 3);
  EXPECT_EQ(ids.GetI(1), 9);
  EXPECT_EQ(ids.GetI(2), 4);
  EXPECT_EQ(counts.GetI(0), 6);
  EXPECT_EQ(counts.GetI(1), 3);
  EXPECT_EQ(counts.GetI(2), 1);
}

}  // namespace
}  // namespace kw
