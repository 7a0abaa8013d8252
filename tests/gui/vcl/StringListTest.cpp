/*
 * Exercises a string list and an item collection through their public calls, checking contents,
 * notifications and ownership after each step. Notifications are counted by handlers that only
 * increment, so a test can tell one merged notice from several. Both containers hold notices back
 * between BeginUpdate and EndUpdate. Each test builds its own containers, but its steps build on
 * each other, so expected counts depend on the order of calls.
 */
#include "gui/vcl/StringList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/vcl/Collection.h"
#include "support/TempDir.h"

namespace kw {
namespace {

struct TCounter {
  int32_t Changes = 0, Changings = 0;
  void Change(TObject*) { ++Changes; }
  void Changing(TObject*) { ++Changings; }
};

TEST(StringList, SortedListsFindInsertAndRefuseDuplicatesAsTold) {
  TStringList list;
  list.SetSorted(true);
  // Sorted without regard to case the lines become Apple, fig, pear; the second "apple" matches
  // the first and is dropped.
  for (const char* s : {"pear", "Apple", "fig", "apple"}) list.Add(s);
  ASSERT_EQ(list.Count(), 3) << "duplicates are ignored, any case";
  EXPECT_EQ(list[0], "Apple");
  EXPECT_EQ(list[2], "pear");
  int32_t at = -1;
  EXPECT_TRUE(list.Find("FIG", at));
  EXPECT_EQ(at, 1);
  // A failed Find still sets the position where the line would go: "grape" belongs between fig at
  // 1 and pear at 2, so it gives 2.
  EXPECT_FALSE(list.Find("grape", at));
  EXPECT_EQ(at, 2);
  list.Duplicates = TDuplicates::dupError;
  EXPECT_THROW(list.Add("pear"), EListError);
  list.Duplicates = TDuplicates::dupAccept;
  list.Add("pear");
  EXPECT_EQ(list.Count(), 4);
  EXPECT_THROW(list.Insert(0, "x"), EListError) << "a sorted list places its lines itself";
  EXPECT_THROW(list.Get(9), EListError);
}

TEST(StringList, ChangesAreToldOnceAroundAnUpdate) {
  TStringList list;
  TCounter c;
  list.OnChange = MakeEvent<&TCounter::Change>(&c);
  list.OnChanging = MakeEvent<&TCounter::Changing>(&c);
  list.Add("a");
  EXPECT_EQ(c.Changes, 1);
  EXPECT_EQ(c.Changings, 1);
  list.BeginUpdate();
  list.Add("b");
  list.Add("c");
  list.Delete(0);
  EXPECT_EQ(c.Changes, 1);
  list.EndUpdate();
  EXPECT_EQ(c.Changes, 2);
  // Three edits inside the update add just one Changing and one Change to the pair from the first
  // Add.
  EXPECT_EQ(c.Changings, 2);
  TStringList other;
  other.Assign(&list);
  EXPECT_TRUE(other.Equals(list));
  list.Assign(&other);
  EXPECT_EQ(c.Changes, 3) << "an assignment is one change";
}

TEST(StringList, TextCommaTextAndValuesRoundTrip) {
  TStringList list;
  // CRLF counts as one break, so this gives four lines, not five; Text then ends each line, the
  // last included, with a bare LF.
  list.SetText("one\r\ntwo\nthree\rfour");
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Text(), "one\ntwo\nthree\nfour\n");
  list.SetCommaText("a,\"b c\",\"say \"\"hi\"\"\",,d");
  ASSERT_EQ(list.Count(), 5);
  EXPECT_EQ(list[1], "b c");
  EXPECT_EQ(list[2], "say \"hi\"");
  EXPECT_EQ(list[3], "");
  TStringList back;
  back.SetCommaText(list.CommaText());
  EXPECT_TRUE(back.Equals(list));
  list.Clear();
  list.SetValue("Name", "Knob");
  list.SetValue("Size", "3");
  // Names match in any case, so this replaces the "Name" line and the count stays 2.
  list.SetValue("name", "Dial");
  EXPECT_EQ(list.Values("NAME"), "Dial");
  EXPECT_EQ(list.Count(), 2);
  // An empty value removes the whole line.
  list.SetValue("Size", "");
  EXPECT_EQ(list.Count(), 1);
  test::TTempDir dir;
  const std::string file = dir.Path() + "/lines.txt";
  ASSERT_TRUE(list.SaveToFile(file));
  TStringList loaded;
  ASSERT_TRUE(loaded.LoadFromFile(file));
  EXPECT_TRUE(loaded.Equals(list));
  EXPECT_FALSE(loaded.LoadFromFile(dir.Path() + "/missing.txt"));
}

TEST(StringList, OwnedObjectsGoWithTheirLines) {
  // Static because a local struct's methods cannot use the function's automatic variables.
  static int32_t freed = 0;
  struct TThing : TObject {
    ~TThing() override { ++freed; }
  };
  // The initializer runs only once per process, so a repeated run needs this reset.
  freed = 0;
  {
    TStringList list(true);
    list.AddObject("a", new TThing);
    list.AddObject("b", new TThing);
    list.Delete(0);
    EXPECT_EQ(freed, 1);
  }
  EXPECT_EQ(freed, 2);
}

class TBand : public TCollectionItem {
 public:
  using TCollectionItem::TCollectionItem;
  int32_t Width = 0;
  bool Assign(const TPersistent* source) override {
    auto* b = dynamic_cast<const TBand*>(source);
    if (!b) return false;
    Width = b->Width;
    return true;
  }
};

TEST(Collection, ItemsAreMadeMovedAndToldToTheOwner) {
  int32_t updates = 0;
  TCollection bands([](TCollection* c) -> TCollectionItem* { return new TBand(c); });
  bands.OnUpdate = [&](TCollectionItem*) { ++updates; };
  auto* a = static_cast<TBand*>(bands.Add());
  auto* b = static_cast<TBand*>(bands.Add());
  a->Width = 5;
  EXPECT_EQ(bands.Count(), 2);
  EXPECT_EQ(updates, 2);
  b->SetIndex(0);
  EXPECT_EQ(bands.Items(0), b);
  EXPECT_EQ(a->Index(), 1);
  EXPECT_EQ(bands.FindItemID(a->ID()), a);
  TCollection copy([](TCollection* c) -> TCollectionItem* { return new TBand(c); });
  copy.Assign(&bands);
  EXPECT_EQ(static_cast<TBand*>(copy.Items(1))->Width, 5);
  bands.BeginUpdate();
  bands.Delete(0);
  bands.Clear();
  // Two adds and the move of b make three; setting Width directly tells nobody, and the deletions
  // wait for EndUpdate.
  EXPECT_EQ(updates, 3);
  bands.EndUpdate();
  EXPECT_EQ(updates, 4);
  EXPECT_EQ(bands.Count(), 0);
}

}  // namespace
}  // namespace kw
