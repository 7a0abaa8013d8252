// Sorted string lists: stored forms, case-blind lookups, duplicates and owned objects.
#include "core/AbcStringlist.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(AbcStringlist, DefaultFlagsStoreUpperCaseAndFindAnyCase) {
  TAbcStringlist list;
  EXPECT_EQ(list.AddSorted("abc"), 0);
  EXPECT_EQ(list.Strings(0), "ABC");
  EXPECT_EQ(list.FindSorted("Abc"), 0);
  EXPECT_EQ(list.FindSorted("abd"), -1);
  // Empty text is refused, and -1 is the same answer that a failed search gives.
  EXPECT_EQ(list.AddSorted(""), -1);
  EXPECT_EQ(list.FindSorted(""), -1);
}

TEST(AbcStringlist, ItemsStaySortedWhateverTheInsertionOrder) {
  TAbcStringlist list;
  // Set before the first item is added, so that the words keep their own case.
  list.SetUpperCaseItems(false);
  const char* words[] = {"delta", "Alpha", "charlie", "Echo", "bravo", "foxtrot", "Golf"};
  for (const char* w : words) EXPECT_GE(list.AddSorted(w), 0);
  ASSERT_EQ(list.Count(), 7);
  const char* sorted[] = {"Alpha", "bravo", "charlie", "delta", "Echo", "foxtrot", "Golf"};
  for (int i = 0; i < 7; ++i) {
    // Ordering by character code would put Echo and Golf before bravo; here case does not count.
    EXPECT_EQ(list.Strings(i), sorted[i]);
    EXPECT_EQ(list.FindSorted(sorted[i]), i);
  }
  // Case counts when the list does not ignore it: "Z" < "a".
  TAbcStringlist exact;
  exact.IgnoreCase = false;
  exact.SetUpperCaseItems(false);
  exact.AddSorted("a");
  exact.AddSorted("Z");
  EXPECT_EQ(exact.Strings(0), "Z");
  EXPECT_EQ(exact.FindSorted("A"), -1);
  // Switching this on also rewrites items already stored; each keeps its place, so the "a" at
  // index 1 now reads "A".
  exact.SetUpperCaseItems(true);
  EXPECT_EQ(exact.Strings(1), "A");
}

TEST(AbcStringlist, DuplicatesFollowTheSetting) {
  TAbcStringlist list;
  int object = 0;
  ASSERT_EQ(list.AddSortedObject("midi", &object), 0);
  EXPECT_EQ(list.AddSorted("MIDI"), -1);  // ignored
  list.Duplicates = TDuplicates::Accept;
  // An accepted duplicate goes in front of its equal, hence index 0 again.
  EXPECT_EQ(list.AddSorted("Midi"), 0);
  EXPECT_EQ(list.Count(), 2);
  list.Duplicates = TDuplicates::Error;
  try {
    list.AddSorted("midi");
    FAIL() << "no exception";
  } catch (const EStringListError& e) {
    EXPECT_STREQ(e.what(), "An attempt was made to add a duplicate item to the list");
  }
  // The add that threw left the list as it was.
  EXPECT_EQ(list.Count(), 2);
}

// Counts destructions in a counter of the caller, which must outlive the object.
struct TCounted {
  explicit TCounted(int* freed) : Freed(freed) {}
  ~TCounted() { ++*Freed; }
  int* Freed;
};

TEST(SortedObjectList, KeepsCaseFindsAnyCaseAndOwnsItsObjects) {
  int freed = 0;
  {
    TSortedObjectList<TCounted> list;
    auto* first = new TCounted(&freed);
    auto* second = new TCounted(&freed);
    EXPECT_EQ(list.Add("MIDI", first), 0);
    EXPECT_EQ(list.Names(0), "MIDI");
    EXPECT_EQ(list.IndexOf("midi"), 0);
    // A duplicate is refused and the caller keeps its object.
    EXPECT_EQ(list.Add("midi", second), -1);
    EXPECT_EQ(list.Objects(0), first);
    // The list never took this object, so it has to be freed here.
    delete second;
    EXPECT_EQ(freed, 1);
    list.Add("Audio", new TCounted(&freed));
    list.Delete(5);  // ignored
    list.Delete(-1);
    // "Audio" sorts before "MIDI" and has shifted it, so the index is looked up rather than
    // assumed.
    list.Delete(list.IndexOf("audio"));
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(list.Count(), 1);
  }
  EXPECT_EQ(freed, 3);  // the last one went with the list
  TSortedObjectList<TCounted> borrowed;
  // The object below lives on the stack, so the list must not delete it. Clear then drops the
  // entry and the count stays at 3.
  borrowed.OwnsObjects = false;
  TCounted kept(&freed);
  borrowed.Add("x", &kept);
  borrowed.Clear();
  EXPECT_EQ(freed, 3);
}

}  // namespace
}  // namespace kw
