/*
 * Pins down two growable arrays built on one base: TQuickList stores the caller's pointers, while
 * TBufList makes fixed-size records itself and hands them out from Add and Insert. A constructor
 * flag decides whether edits keep the order or may fill a gap with the last item. Tests build a
 * small list, edit it and compare it as a string of names or a vector of values. For TBufList the
 * slots between Count and Capacity matter too, since deleted records wait there for reuse.
 */
#include "core/QuickList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace kw {
namespace {

// Three distinct items A, B, C and an extra X; lists are compared as strings of their names.
char gA = 'A', gB = 'B', gC = 'C', gX = 'X';

// Reads each item as a char, so the list may hold nothing but pointers to characters, and no
// nulls.
std::string Names(const TCustomQuickList& list) {
  std::string s;
  for (int i = 0; i < list.Count(); ++i) s += *static_cast<char*>(list.Get(i));
  return s;
}

// Stores addresses of globals, so tests can compare by identity and nothing has to be freed.
void FillABC(TQuickList& list) {
  list.Add(&gA);
  list.Add(&gB);
  list.Add(&gC);
}

// Capacities seen while appending one by one, each recorded once.
template <class AppendFn>
std::vector<int> CapacitySteps(TCustomQuickList& list, int appends, AppendFn append) {
  // The append step is passed in because Add and Insert take different arguments in the lists
  // tested. The capacity before the first append is not recorded.
  std::vector<int> steps;
  for (int i = 0; i < appends; ++i) {
    append();
    if (steps.empty() || steps.back() != list.Capacity()) steps.push_back(list.Capacity());
  }
  return steps;
}

// Up to 64 each step adds 16. After that a quarter is added, rounded down: 64 + 16 = 80, 80 + 20 =
// 100, 100 + 25 = 125, 125 + 31 = 156, 156 + 39 = 195, 195 + 48 = 243. The 65th append is the
// first to need 80, the 196th the first to need 243.
TEST(QuickList, GrowsBySixteenUpToSixtyFourThenByAQuarter) {
  const std::vector<int> first65 = {16, 32, 48, 64, 80};
  const std::vector<int> first196 = {16, 32, 48, 64, 80, 100, 125, 156, 195, 243};

  TQuickList plain(true);
  EXPECT_EQ(CapacitySteps(plain, 65, [&] { plain.Add(&gA); }), first65);
  EXPECT_EQ(plain.Count(), 65);

  TBufList records(8, true);
  EXPECT_EQ(CapacitySteps(records, 65, [&] { records.Add(); }), first65);
  EXPECT_EQ(records.Count(), 65);

  // Inserting at the front follows the same growth rule as appending.
  TQuickList inserted(false);
  EXPECT_EQ(CapacitySteps(inserted, 196, [&] { inserted.Insert(0, &gA); }), first196);
}

TEST(QuickList, EditsKeepOrNotTheOrder) {
  struct Case {
    const char* name;
    bool keepOrder;
    std::function<void(TQuickList&)> edit;
    std::string expected;
  };
  // Without order, Delete moves the last item into the gap, so ABC less its first is CB, and Move
  // swaps the two ends, giving CBA. With order, the items between shift by one: BCA. Remove
  // returns the index the item had, or -1 when it is absent.
  const std::vector<Case> cases = {
      {"delete first, keep order", true, [](TQuickList& l) { l.Delete(0); }, "BC"},
      {"delete first, any order", false, [](TQuickList& l) { l.Delete(0); }, "CB"},
      {"delete middle, any order", false, [](TQuickList& l) { l.Delete(1); }, "AC"},
      {"delete last, any order", false, [](TQuickList& l) { l.Delete(2); }, "AB"},
      {"move 0 to 2, keep order", true, [](TQuickList& l) { l.Move(0, 2); }, "BCA"},
      {"move 2 to 0, keep order", true, [](TQuickList& l) { l.Move(2, 0); }, "CAB"},
      {"move 0 to 2, any order", false, [](TQuickList& l) { l.Move(0, 2); }, "CBA"},
      {"move to itself", true, [](TQuickList& l) { l.Move(1, 1); }, "ABC"},
      {"insert in the middle", true, [](TQuickList& l) { l.Insert(1, &gX); }, "AXBC"},
      {"insert at Count appends", false, [](TQuickList& l) { l.Insert(3, &gX); }, "ABCX"},
      {"remove present", true, [](TQuickList& l) { EXPECT_EQ(l.Remove(&gB), 1); }, "AC"},
      {"remove absent", true, [](TQuickList& l) { EXPECT_EQ(l.Remove(&gX), -1); }, "ABC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TQuickList list(c.keepOrder);
    FillABC(list);
    c.edit(list);
    EXPECT_EQ(Names(list), c.expected);
  }
}

TEST(QuickList, IndexOfFindsTheFirstOccurrence) {
  TQuickList list(true);
  FillABC(list);
  list.Add(&gB);
  EXPECT_EQ(list.IndexOf(&gB), 1);
  EXPECT_EQ(list.IndexOf(&gX), -1);
}

// Integers share the slots that otherwise hold pointers, which may be wider than 32 bits. The
// extremes and -1 show that sign and value survive the trip. SetCount comes first, because PutI
// writes to existing indexes.
TEST(QuickList, IntegerItemsRoundTrip) {
  TQuickList list(true);
  list.SetCount(3);
  const int32_t values[] = {-1, 0x7FFFFFFF, INT32_MIN};
  for (int i = 0; i < 3; ++i) list.PutI(i, values[i]);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list.GetI(i), values[i]);
}

TEST(QuickList, CapacityAndCountKeepTheItems) {
  TQuickList list(true);
  FillABC(list);
  list.SetCapacity(100);
  EXPECT_EQ(Names(list), "ABC");
  // The count is lowered before the capacity, so the two items kept fill the smaller array
  // exactly.
  list.SetCount(2);
  list.SetCapacity(2);
  EXPECT_EQ(Names(list), "AB");
  list.SetCount(5);  // beyond the capacity: grows to exactly the count
  EXPECT_EQ(list.Capacity(), 5);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 0);
  EXPECT_EQ(list.Items(), nullptr);
}

TEST(QuickList, CopyQuickListCopiesThePointers) {
  TQuickList source(true);
  FillABC(source);
  TQuickList dest(true);
  dest.Add(&gX);
  // The copy replaces what dest held, so X is gone.
  CopyQuickList(source, dest);
  EXPECT_EQ(Names(dest), "ABC");

  TBufList records(4, true);
  records.SetCount(2);
  // Copying from a record list copies the addresses, not the records. dest then points into memory
  // that records owns and may be used just as long as records lives.
  CopyQuickList(records, dest);
  ASSERT_EQ(dest.Count(), 2);
  EXPECT_EQ(dest.Get(0), records.Get(0));
  EXPECT_EQ(dest.Get(1), records.Get(1));
}

// ---- TBufList ----

struct Rec {
  int32_t Value;
  int32_t Pad;
};

// Add may return a record used before, with its old contents, so Value is set every time.
Rec* AddRec(TBufList& list, int32_t value) {
  auto* rec = static_cast<Rec*>(list.Add());
  rec->Value = value;
  return rec;
}

std::vector<int32_t> Values(const TBufList& list) {
  std::vector<int32_t> v;
  for (int i = 0; i < list.Count(); ++i) v.push_back(static_cast<Rec*>(list.Get(i))->Value);
  return v;
}

// Every slot of the array, in use or spare; records must never be shared or lost.
std::vector<void*> AllSlots(const TBufList& list) {
  // Runs to Capacity, not Count, so it takes in deleted records and the null slots not yet given
  // one.
  return std::vector<void*>(list.Items(), list.Items() + list.Capacity());
}

// The parameter is the keep-order flag; the suite below runs each case with both settings.
class BufListTest : public ::testing::TestWithParam<bool> {};

TEST_P(BufListTest, DeletedRecordIsReusedWithItsContents) {
  TBufList list(sizeof(Rec), GetParam());
  AddRec(list, 1);
  Rec* second = AddRec(list, 2);
  AddRec(list, 3);
  // Removing the middle of three gives 1, 3 in both modes: closing the gap and moving the last
  // item in come to the same. Add then returns the deleted record uncleared, still holding 2.
  list.Delete(1);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(Values(list), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(list.Items()[2], second) << "the deleted record waits just beyond Count";
  Rec* again = static_cast<Rec*>(list.Add());
  EXPECT_EQ(again, second);
  EXPECT_EQ(again->Value, 2);
}

TEST_P(BufListTest, DeleteFirstKeepsOrNotTheOrder) {
  TBufList list(sizeof(Rec), GetParam());
  for (int v : {1, 2, 3}) AddRec(list, v);
  list.Delete(0);
  EXPECT_EQ(Values(list), GetParam() ? std::vector<int32_t>({2, 3}) : std::vector<int32_t>({3, 2}));
}

TEST_P(BufListTest, InsertTakesTheSpareRecord) {
  TBufList list(sizeof(Rec), GetParam());
  for (int v : {1, 2, 3}) AddRec(list, v);
  Rec* last = static_cast<Rec*>(list.Get(2));
  list.Delete(2);
  // Insert puts the spare record from slot 2 at the front and shifts the others right, in order
  // even when the flag is off.
  auto* inserted = static_cast<Rec*>(list.Insert(0));
  EXPECT_EQ(inserted, last);
  inserted->Value = 9;
  EXPECT_EQ(Values(list), (std::vector<int32_t>{9, 1, 2}));
  auto* appended = static_cast<Rec*>(list.Insert(list.Count()));
  appended->Value = 4;
  EXPECT_EQ(Values(list), (std::vector<int32_t>{9, 1, 2, 4}));
}

TEST_P(BufListTest, EditsNeverShareOrLoseARecord) {
  TBufList list(sizeof(Rec), GetParam());
  for (int v = 0; v < 20; ++v) AddRec(list, v);
  // Twenty records give a capacity of 32, so the snapshot has 20 records and 12 nulls. None of the
  // edits below grows the array, so both snapshots have the same length; sorting them leaves just
  // the question of whether the same pointers are present.
  std::vector<void*> before = AllSlots(list);
  Rec* removed = static_cast<Rec*>(list.Get(5));
  EXPECT_EQ(list.Remove(removed), 5);
  list.Move(0, 10);
  list.Move(12, 3);
  list.Delete(list.Count() - 1);
  std::vector<void*> after = AllSlots(list);
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(before, after);
}

INSTANTIATE_TEST_SUITE_P(KeepOrder, BufListTest, ::testing::Bool());

TEST(BufList, SetCountGivesRecordsAndKeepsThemWhenLowered) {
  TBufList list(sizeof(Rec), true);
  list.SetCount(40);
  for (int i = 0; i < 40; ++i) ASSERT_NE(list.Get(i), nullptr);
  // Records are made for counted slots; a slot beyond them stays null.
  for (int i = 40; i < list.Capacity(); ++i) EXPECT_EQ(list.Items()[i], nullptr);
  void* first = list.Get(0);
  list.SetCount(0);
  EXPECT_EQ(list.Add(), first);
}

TEST(BufList, ClearAndShrinkFreeSpareRecords) {
  // Under the leak checker a record left behind by Clear or a shrink shows as a leak.
  TBufList list(sizeof(Rec), false);
  for (int v = 0; v < 10; ++v) AddRec(list, v);
  // Eight records become spare, in slots 2 to 9. Shrinking to 4 frees those from slot 4 on, and
  // Clear frees the rest.
  list.SetCount(2);
  list.SetCapacity(4);
  EXPECT_EQ(list.Capacity(), 4);
  EXPECT_EQ(Values(list), (std::vector<int32_t>{0, 1}));
  list.Clear();
  EXPECT_EQ(list.Capacity(), 0);
  EXPECT_EQ(list.Items(), nullptr);
  AddRec(list, 7);
  EXPECT_EQ(Values(list), (std::vector<int32_t>{7}));
}

}  // namespace
}  // namespace kw
