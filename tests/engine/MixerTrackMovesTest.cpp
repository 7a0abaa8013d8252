// Track moves renumber everything that names a track (records, routes, slot holders, events,
// automation links, channels) and slot moves take the slot's automation along.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "MixerFixture.h"
#include "engine/ChanList.h"
#include "engine/ClipChannel.h"
#include "engine/MixerParams.h"
#include "engine/MixerSelection.h"
#include "engine/MixerTrackMoves.h"
#include "engine/PublicChannel.h"
#include "engine/RenderFixture.h"
#include "midi/RemoteControlServices.h"
#include "song/EventIDs.h"
#include "song/CtrlRecChannel.h"
#include "song/Patterns.h"
#include "song/SongClock.h"

namespace kw::test {
namespace {

// Packs an event ID: the code takes the low 16 bits, the slot the 6 bits above them and the track
// the bits from 22 up. Track 5, slot 2 adds 5 * 4194304 + 2 * 65536 = 21102592 to the base and the
// code. A code of 65536 or more would spill into the slot.
int32_t MixerID(int32_t track, int32_t slot, int32_t code) { return kMixerIDBase + (track << 22) + (slot << 16) + code; }

// Pattern 1's controller events, the track selection and the remote links are global, so they are
// cleared around each test. Otherwise events or links from one test would turn up in the exact
// comparisons of the next.
class MixerTrackMoves : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    CurrentPattern = 1;
    PatternTable[1].Ctrl.reset();
    ClearMixerTrackSelection();
  }
  void TearDown() override {
    ResetRemoteLinks(1, false);
    PatternTable[1].Ctrl.reset();
    ClearMixerTrackSelection();
    RenderFixture::TearDown();
  }
  // The current track is given apart from the selection, so a test can choose which member of a
  // selected run is current and check that it moves along with the run.
  static void Select(std::initializer_list<int32_t> tracks, int32_t current) {
    ClearMixerTrackSelection();
    SelectedTrack = current;
    for (int32_t t : tracks) SetMixerTrackSelected(t, true);
  }
  // The returned reference stays with the holder when tracks or slots move. Tests compare its
  // address to show that the holder itself changed place and was not copied.
  static TPluginRack& LoadFake(int32_t track, int32_t slot) {
    TPluginRack& rack = *MixerSlot(track, slot);
    rack.Plugin = std::make_unique<TFakeEffect>();
    rack.PluginKind = pkNative;
    rack.SetActive(true);
    return rack;
  }
  // SetUp leaves the pattern without a controller channel, so the first use creates it.
  static TCtrlRecChannel& Ctrl() {
    TPatInfo& p = PatternTable[1];
    if (!p.Ctrl) p.Ctrl = std::make_unique<TCtrlRecChannel>();
    return *p.Ctrl;
  }
  // Every (ID, value) of pattern 1's controller events.
  static std::set<std::pair<int32_t, int32_t>> CtrlEvents() {
    std::set<std::pair<int32_t, int32_t>> out;
    for (int i = 0; i < Ctrl().Count; ++i) {
      auto* e = reinterpret_cast<const TRecEvent*>(Ctrl().GetEventAtPos(i));
      out.insert({e->Id, e->Value});
    }
    return out;
  }
};

TEST_F(MixerTrackMoves, TheMoveOrderWalksSoThatSelectedRunsMoveAsBlocks) {
  // One row of the table: the selection and direction going in, and the order expected back. An
  // order is indexed by the new place and holds the old track, so {4, 5} says that place 4
  // receives what was track 5.
  struct TCase {
    const char* name;
    std::vector<int32_t> selected;
    int32_t current, direction;
    std::vector<std::pair<int32_t, int32_t>> moved;  // (new place, old track); the rest stay
    int32_t newCurrent;
  };
  std::vector<std::pair<int32_t, int32_t>> rotation;
  // Place n receives track n + 1, and the modulo closes the ring: 102 % 103 + 1 = 103, while 103 %
  // 103 + 1 = 1.
  for (int32_t n = 1; n <= kLastInsertTrack; ++n) rotation.push_back({n, n % kLastInsertTrack + 1});
  const TCase cases[] = {
      {"track 1 left wraps to 103", {1}, 1, -1, {{1, 103}, {103, 1}}, 103},
      {"track 103 right wraps to 1", {103}, 103, 1, {{1, 103}, {103, 1}}, 1},
      {"5 and 6 left", {5, 6}, 6, -1, {{4, 5}, {5, 6}, {6, 4}}, 5},
      {"5 and 6 right", {5, 6}, 5, 1, {{5, 7}, {6, 5}, {7, 6}}, 6},
      {"every insert left rotates", {}, 3, -1, rotation, 2},
  };
  for (const TCase& c : cases) {
    // An empty list stands for all inserts, 1 to 103.
    if (c.selected.empty()) {
      ClearMixerTrackSelection();
      SelectedTrack = c.current;
      for (int32_t t = 1; t <= kLastInsertTrack; ++t) SetMixerTrackSelected(t, true);
    } else {
      ClearMixerTrackSelection();
      SelectedTrack = c.current;
      for (int32_t t : c.selected) SetMixerTrackSelected(t, true);
    }
    // TrackMoveOrder takes the current track by reference and writes its new number back, so a
    // copy is passed to leave the table row as it is.
    int32_t current = c.current;
    const TTrackOrder order = TrackMoveOrder(c.direction, current);
    TTrackOrder expected;
    // The expected order starts with every track in its own place. The master and track 104 are in
    // no row's list, so this also checks that they stay put.
    for (int32_t i = 0; i < kMixerTrackCount; ++i) expected[size_t(i)] = i;
    for (auto [place, old] : c.moved) expected[size_t(place)] = old;
    EXPECT_EQ(order, expected) << c.name;
    EXPECT_EQ(current, c.newCurrent) << c.name;
  }
}

// Moving 5 and 6 one place left turns 5 into 4, 6 into 5 and 4 into 6. Every expectation below
// follows from this mapping.
TEST_F(MixerTrackMoves, MovingTracksRenumbersEverythingThatNamesThem) {
  for (int32_t t : {4, 5, 6}) FXTracks[t].Name = "T" + std::to_string(t);
  FXTracks[5].Volume = 9000;
  FXTracks[5].Color = 0x123456;
  // Track 5 routes to 7 at a level of its own; track 6 routes into 5.
  for (int32_t t : {5, 6}) FXTracks[t].Sends[0].On = 0;
  FXTracks[5].Sends[7].On = 1;
  FXTracks[5].Sends[7].Level = 5000;
  FXTracks[6].Sends[5].On = 1;
  // The send flags were written directly, so the routing has to be brought up to date before the
  // move.
  ApplyTrackIORouting();
  TPluginRack& effect = LoadFake(5, 2);
  effect.UserName = "Fx";
  TPublicChannel* toFive = AddChannel(-1, 0);
  toFive->SetMixerTrack(5);
  TPublicChannel* toFour = AddChannel(-1, 0);
  toFour->SetMixerTrack(4);
  Ctrl().Append(0, MixerID(5, 0, kTrackVolumeCode), 100);
  Ctrl().Append(0, MixerID(6, 0, kSendCode + 5), 200);
  Ctrl().Append(0, MixerID(5, 2, kPluginParamBase + 1), 300);
  // Here the value, not the ID, names a track: it is the channel's own track event, so the 5 must
  // become 4 while the ID stays the same.
  Ctrl().Append(0, toFive->HolderID() + 8, 5);
  TPublicChannel* clip = CreateAutomationClip(MixerID(5, 0, kTrackVolumeCode));
  ASSERT_NE(clip, nullptr);
  ASSERT_EQ(InternalLinks.size(), 1u);
  // A lock belongs to its place and must not travel with the record, since a thread may be holding
  // or waiting on that very address.
  std::recursive_mutex* locks[kMixerTrackCount];
  for (int32_t i = 0; i < kMixerTrackCount; ++i) locks[i] = &FXTracks[i].Lock;
  Select({5, 6}, 6);

  EXPECT_EQ(MoveTracks(-1), 1);

  EXPECT_EQ(FXTracks[4].Name, "T5");
  EXPECT_EQ(FXTracks[5].Name, "T6");
  EXPECT_EQ(FXTracks[6].Name, "T4");
  EXPECT_EQ(FXTracks[4].Volume, 9000);
  EXPECT_EQ(FXTracks[4].Color, 0x123456);
  EXPECT_EQ(SelectedTrack, 5);
  EXPECT_EQ(EngineSelectedTrack, 5);
  EXPECT_TRUE(FXTracks[4].Selected && FXTracks[5].Selected && !FXTracks[6].Selected);
  for (int32_t i = 0; i < kMixerTrackCount; ++i) {
    EXPECT_EQ(static_cast<void*>(&FXTracks[i].Lock), static_cast<void*>(locks[i])) << i;
    ASSERT_TRUE(FXTracks[i].Lock.try_lock()) << i;
    FXTracks[i].Lock.unlock();
  }
  // Routes: old 5 (now 4) still reaches 7 at its level; old 6 (now 5) feeds old 5.
  EXPECT_EQ(FXTracks[4].Sends[7].On, 1);
  EXPECT_EQ(FXTracks[4].Sends[7].Level, 5000);
  // Both ends of this route are renumbered: the send at index 5 of old track 6 is now at index 4
  // of track 5. Moving the record without its send indices would leave track 5 feeding itself.
  EXPECT_EQ(FXTracks[5].Sends[4].On, 1);
  EXPECT_EQ(FXTracks[5].Sends[5].On, 0);
  EXPECT_TRUE(TrackRoutesTo(5, 4));
  EXPECT_TRUE(TrackRoutesTo(4, 7));
  // The holder itself moved, its place and IDs with it.
  EXPECT_EQ(&FXTracks[4].Slots[2], &effect);
  EXPECT_EQ(effect.Track, 4);
  EXPECT_EQ(effect.HolderID(), MixerID(4, 2, 0));
  // Place 5 now has the slots of old track 6, which held no plugin.
  EXPECT_FALSE(FXTracks[5].Slots[2].IsLoaded());
  // The active list holds pointers to holders, so it must lead to the same holder at its new
  // place.
  ASSERT_EQ(FXTracks[4].ActiveSlots.size(), 1u);
  EXPECT_EQ(FXTracks[4].ActiveSlots[0], &effect);
  // Channels keep their audio path.
  EXPECT_EQ(toFive->MixerTrack, 4);
  EXPECT_EQ(toFour->MixerTrack, 6);
  // Events: the volume, the route level and its target, the slot's parameter, the channel's
  // track value; the automation clip's link.
  const std::set<std::pair<int32_t, int32_t>> expected = {{MixerID(4, 0, kTrackVolumeCode), 100},
                                                          {MixerID(5, 0, kSendCode + 4), 200},
                                                          {MixerID(4, 2, kPluginParamBase + 1), 300},
                                                          {toFive->HolderID() + 8, 4}};
  EXPECT_EQ(CtrlEvents(), expected);
  EXPECT_EQ(InternalLinks[0]->EventID, MixerID(4, 0, kTrackVolumeCode));
}

// The first order names track 3 twice and loses 4, and the second names a track that does not
// exist. Both must be refused before any record is touched, as a partial move would lose a track.
TEST_F(MixerTrackMoves, AnOrderThatIsNoPermutationChangesNothing) {
  FXTracks[3].Name = "Three";
  TTrackOrder order;
  for (int32_t i = 0; i < kMixerTrackCount; ++i) order[size_t(i)] = i;
  order[4] = 3;
  EXPECT_FALSE(RemapTracks(order));
  order[4] = 200;
  EXPECT_FALSE(RemapTracks(order));
  EXPECT_EQ(FXTracks[3].Name, "Three");
}

TEST_F(MixerTrackMoves, AnEffectMovedToAnotherSlotTakesItsAutomation) {
  TPluginRack& first = LoadFake(7, 0);
  TPluginRack& last = *MixerSlot(7, 9);
  Ctrl().Append(0, MixerID(7, 0, kPluginParamBase + 3), 1);
  Ctrl().Append(0, MixerID(7, 0, kSlotMixCode), 2);
  // This ID has 0 in its slot bits just like the events of slot 0. The code has to decide whether
  // an event belongs to the slot or to the track.
  Ctrl().Append(0, MixerID(7, 0, kTrackVolumeCode), 3);  // the track's own: stays
  Ctrl().Append(0, MixerID(7, 9, kPluginParamBase + 4), 4);
  Ctrl().Append(0, MixerID(8, 0, kPluginParamBase + 3), 5);  // another track: stays

  // One step left of slot 0 wraps to 9. The two holders trade places, so the events of slot 9 must
  // go to slot 0 in the same pass; done one after the other, the two groups would mix.
  EXPECT_EQ(MoveEffectToSlot(7, 0, -1), 9);

  EXPECT_EQ(MixerSlot(7, 9), &first);
  EXPECT_EQ(MixerSlot(7, 0), &last);
  EXPECT_EQ(first.Slot, 9);
  EXPECT_EQ(last.Slot, 0);
  const std::set<std::pair<int32_t, int32_t>> expected = {{MixerID(7, 9, kPluginParamBase + 3), 1},
                                                          {MixerID(7, 9, kSlotMixCode), 2},
                                                          {MixerID(7, 0, kTrackVolumeCode), 3},
                                                          {MixerID(7, 0, kPluginParamBase + 4), 4},
                                                          {MixerID(8, 0, kPluginParamBase + 3), 5}};
  EXPECT_EQ(CtrlEvents(), expected);
  // The empty holder now in slot 0 must not appear in the active list.
  ASSERT_EQ(FXTracks[7].ActiveSlots.size(), 1u);
  EXPECT_EQ(FXTracks[7].ActiveSlots[0], &first);
  EXPECT_EQ(MoveEffectToSlot(7, 9, 10), 0) << "10 wraps to 0";
  EXPECT_EQ(MixerSlot(7, 0), &first);
  // Slots run from 0 to 9, so a start at 10 is refused with -1, whereas a target of 10 wraps.
  EXPECT_EQ(MoveEffectToSlot(7, 10, 0), -1);
}

}  // namespace
}  // namespace kw::test
