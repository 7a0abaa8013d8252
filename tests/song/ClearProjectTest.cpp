// Clearing the song before a load and at the end: one hold of the mixer lock with the refresh
// tick off around it, and a new project's groups, link and timing afterwards.
#include <gtest/gtest.h>

#include "core/EngineLocks.h"
#include "engine/ChanList.h"
#include "engine/ControllerBroadcasts.h"
#include "midi/RemoteControlServices.h"
#include "song/FilterGroups.h"
#include "song/ModelHooks.h"
#include "song/SongReset.h"
#include "song/SongFixture.h"

namespace kw {
namespace {

// What the windows are asked during the clearing, with whether the mixer lock was held.
class TClearingHooks : public TModelHooks {
 public:
  std::vector<std::pair<std::string, bool>> Calls;
  void EnableGUITick(bool on) override { Calls.emplace_back(on ? "tick on" : "tick off", MixerLockHeldHere()); }
  void ClearEditorViews() override { Calls.emplace_back("editors", MixerLockHeldHere()); }
  bool DisarmRecording() override {
    Calls.emplace_back("disarm", MixerLockHeldHere());
    return false;
  }
  // The play range asks the editors for their selection.
  bool EditorTimeSelection(TEditorKind, int32_t&, int32_t&) override {
    Calls.emplace_back("range", MixerLockHeldHere());
    return false;
  }
};

class ClearProjectTest : public SongFixture {};

TEST_F(ClearProjectTest, OneHoldOfTheMixerLockLeavesANewProject) {
  TClearingHooks hooks;
  TModelHooks* previous = SetModelHooks(&hooks);
  SetTimeSignature(3, 8);
  FindOrAddChannelFilterGroup("Drums");
  FindOrAddChannelFilterGroup("Keys");
  SelectChannelFilterGroup(1);
  AddChannel(-1, 0);
  ResetRemoteLinks(1, false);
  AddToMultilinkList(0x10005);
  ControllerRefreshFlags = 0;
  const uint32_t clears = SongClearCount;

  ClearProject();
  SetModelHooks(previous);

  ASSERT_GE(hooks.Calls.size(), 5u);
  EXPECT_EQ(hooks.Calls.front(), std::make_pair(std::string("tick off"), false));
  EXPECT_EQ(hooks.Calls.back(), std::make_pair(std::string("tick on"), false));
  for (size_t i = 1; i + 1 < hooks.Calls.size(); ++i) EXPECT_TRUE(hooks.Calls[i].second) << hooks.Calls[i].first;
  EXPECT_FALSE(MixerLockHeldHere());
  EXPECT_EQ(SongClearCount, clears + 1);

  ASSERT_EQ(ChannelFilterGroupCount(), 1);
  EXPECT_EQ(GetChannelFilterGroupName(0), "Unsorted");
  EXPECT_EQ(SelectedFilterGroup, -1);
  EXPECT_EQ(ChanList().Count(), 0);
  EXPECT_EQ(BeatsPerBar, 4);
  EXPECT_EQ(StepsPerBeat, 4);
  EXPECT_EQ(StepsPerBar, 16);
  ASSERT_EQ(ControllerLinks.size(), 1u);
  EXPECT_EQ(ControllerLinks[0]->Flags, 4);
  EXPECT_EQ(ControllerLinks[0]->ControllerKey & 0xFF, 255);
  EXPECT_EQ(static_cast<uint32_t>(ControllerLinks[0]->EventID), 0x0FFF0004u);
  EXPECT_TRUE(InternalLinks.empty());
  EXPECT_EQ(MultilinkListCount(), 0);
  // The surfaces are told of the new mixer and links at their next refresh.
  EXPECT_EQ(ControllerRefreshFlags.load(), 31);
}

}  // namespace
}  // namespace kw
