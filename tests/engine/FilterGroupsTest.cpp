// The channel filter groups: names kept in ordinal order while the channels' group indexes
// follow every move, renames, deletion with its index rewriting, and lookups by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ChanList.h"
#include "engine/RenderFixture.h"
#include "song/FilterGroups.h"

namespace kw::test {
namespace {

class FilterGroups : public RenderFixture {
 protected:
  void SetUp() override {
    // The groups outlive a test, so they are cleared both after the base's setup and before its
    // teardown.
    RenderFixture::SetUp();
    ClearChannelFilterGroups();
  }
  void TearDown() override {
    ClearChannelFilterGroups();
    RenderFixture::TearDown();
  }
  static std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (int32_t g = 0; g < ChannelFilterGroupCount(); ++g) out.push_back(GetChannelFilterGroupName(g));
    return out;
  }
  // Channels made first (a new channel lands in "Unsorted"), then the groups start empty.
  static std::vector<TPublicChannel*> Channels(int32_t n) {
    std::vector<TPublicChannel*> out;
    for (int32_t i = 0; i < n; ++i) out.push_back(AddChannel(-1, 0));
    ClearChannelFilterGroups();
    return out;
  }
};

TEST_F(FilterGroups, AddingKeepsTheOrdinalOrderAndTheChannelsTheirGroup) {
  TPublicChannel* c = Channels(1)[0];
  // The channel starts with index 0. Adding "Bass" pushes "Drums" to 1, and the channel's index
  // must move with it or the channel would land in "Bass".
  c->SetFilterGroup(StoreChannelFilterGroup(-1, "Drums"));
  StoreChannelFilterGroup(-1, "Bass");
  StoreChannelFilterGroup(-1, "drums");
  // Ordinal order compares character codes, so the capital D sorts before the small d and both
  // spellings can exist side by side.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Bass", "Drums", "drums"}));
  EXPECT_EQ(GetChannelFilterGroupName(c->FilterGroup), "Drums");
  // Without find a name that exists is added again; with find the existing one answers.
  EXPECT_EQ(StoreChannelFilterGroup(-1, "BASS", true), 0);
  EXPECT_EQ(ChannelFilterGroupCount(), 3);
  // Index -1 is no stored group but still has a name to show.
  EXPECT_EQ(GetChannelFilterGroupName(-1), "All");
}

TEST_F(FilterGroups, RenamingMovesTheGroupAndRewritesEveryIndex) {
  const std::vector<TPublicChannel*> in = Channels(3);
  for (const char* n : {"Bass", "Drums", "Keys"}) StoreChannelFilterGroup(-1, n);
  TPublicChannel *bass = in[0], *drums = in[1], *keys = in[2];
  for (int32_t g = 0; g < 3; ++g) in[size_t(g)]->SetFilterGroup(g);
  SelectChannelFilterGroup(0);
  // Returns the index after sorting: "Zoo" goes from 0 to 2, "Drums" from 1 to 0 and "Keys" from 2
  // to 1. So channels of groups that were not renamed change their index too, and callers must use
  // the returned value.
  EXPECT_EQ(StoreChannelFilterGroup(0, "Zoo"), 2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Drums", "Keys", "Zoo"}));
  EXPECT_EQ(bass->FilterGroup, 2);
  EXPECT_EQ(drums->FilterGroup, 0);
  EXPECT_EQ(keys->FilterGroup, 1);
  EXPECT_EQ(SelectedFilterGroup, 2) << "the current group follows its name";
  EXPECT_EQ(ShownFilterGroup, 2) << "the rack shows the one current group";
}

TEST_F(FilterGroups, DeletingMovesItsChannelsToTheFirstAndLaterOnesDown) {
  const std::vector<TPublicChannel*> in = Channels(4);
  for (const char* n : {"A", "B", "C", "D"}) StoreChannelFilterGroup(-1, n);
  for (int32_t g = 0; g < 4; ++g) in[size_t(g)]->SetFilterGroup(g);
  // Removing "C" at index 2 sends its channel to group 0 and lowers "D" from 3 to 2, while indexes
  // below 2 stay. Without the rewrite, the channel of "D" would point past the end.
  EXPECT_TRUE(DeleteChannelFilterGroup(2));
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "D"}));
  const int32_t expected[4] = {0, 1, 0, 2};
  for (int32_t g = 0; g < 4; ++g) EXPECT_EQ(in[size_t(g)]->FilterGroup, expected[g]) << "channel of group " << g;
  // The last group stays.
  EXPECT_TRUE(DeleteChannelFilterGroup(0));
  // Three groups were left, so two deletions at index 0 succeed and leave "D". The third is
  // refused, which keeps a group for the channels to belong to.
  EXPECT_TRUE(DeleteChannelFilterGroup(0));
  EXPECT_FALSE(DeleteChannelFilterGroup(0));
  EXPECT_EQ(ChannelFilterGroupCount(), 1);
}

TEST_F(FilterGroups, FindIgnoresLetterCase) {
  StoreChannelFilterGroup(-1, "Audio");
  StoreChannelFilterGroup(-1, "Unsorted");
  struct {
    const char* Name;
    // The index expected back, or -1 when no name matches. "Audi" shows that the start of a name
    // is not enough.
    int32_t Found;
  } const rows[] = {{"audio", 0}, {"AUDIO", 0}, {"unsorted", 1}, {"Audi", -1}};
  for (const auto& r : rows) EXPECT_EQ(FindChannelFilterGroup(r.Name), r.Found) << r.Name;
  // With find set, the existing group answers whatever its case, and the count below stays at 2.
  EXPECT_EQ(StoreChannelFilterGroup(-1, "audio", true), 0);
  EXPECT_EQ(ChannelFilterGroupCount(), 2);
}

}  // namespace
}  // namespace kw::test
