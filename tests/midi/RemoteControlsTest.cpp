// Remote-control links: keys and lookup, and controller messages reaching their targets
// through a device's input as a port's drain gives them.
#include <gtest/gtest.h>

#include "engine/ChanList.h"
#include "engine/FXTrack.h"
#include "midi/LiveFixture.h"
#include "midi/MIDIControllers.h"
#include "midi/MIDIInDevice.h"
#include "midi/RemoteControlServices.h"
#include "song/EventIDs.h"
#include "song/ModelSwitches.h"

namespace kw {
namespace {

// The built-in links; the generic mapping only records what reaches it.
class TRecordingMapping : public TMIDIControllerFamily {
 public:
  void ApplyGenericMapping(TMIDIInDevice&, TControllerMsg& msg) override { Mapped.push_back(msg); }
  std::vector<TControllerMsg> Mapped;
};

class RemoteControls : public test::LiveFixture {
 protected:
  void SetUp() override {
    LiveFixture::SetUp();
    SetMIDIControllers(&Mapping);
    ResetRemoteLinks(1, false);
    Device.Port = -1;  // port key 0: the keys are MIDI channel x 65536 + number
    AddChannels(2);
  }
  void TearDown() override {
    ResetRemoteLinks(1, false);
    SetMIDIControllers(nullptr);
    LiveFixture::TearDown();
  }
  void Input(uint32_t message) { Device.InputCallback(message, {}, kPortInputFlags); }
  TRemoteControl& Link(int32_t key, int32_t target, const char* formula = "", int32_t flags = lfController) {
    auto link = NewRemoteControl(flags);
    link->ControllerKey = key;
    link->EventID = target;
    link->Formula = AcquireFormula(formula);
    ControllerLinks.push_back(std::move(link));
    SortRemoteControls(ControllerLinks);
    for (auto& l : ControllerLinks)
      if (l->EventID == target && l->ControllerKey == key) return *l;
    return *ControllerLinks.back();
  }
  double Norm(int32_t id) { return GetEventValueNorm(id, kNoEvent, false); }

  TRecordingMapping Mapping;
  TMIDIInDevice Device;
};

TEST(RemoteControlKeys, KeysSplitAndLookUp) {
  EXPECT_EQ(MakeControllerKey(-1, 0, 7), 7);
  EXPECT_EQ(MakeControllerKey(3, 2, 316), 16908604);
  int32_t port, channel, number;
  SplitControllerKey(16908604, port, channel, number);
  EXPECT_EQ((std::vector<int32_t>{port, channel, number}), (std::vector<int32_t>{3, 2, 316}));

  TRemoteControlList list;
  EXPECT_EQ(FindRemoteControl(list, 7), 2147483647);
  for (int32_t key : {9, 7, -5, 7, 3}) {
    list.push_back(NewRemoteControl(lfController));
    list.back()->ControllerKey = key;
    list.back()->EventID = static_cast<int32_t>(list.size());  // the stored order
  }
  SortRemoteControls(list);
  std::vector<int32_t> order;
  for (auto& l : list) order.push_back(l->EventID);
  EXPECT_EQ(order, (std::vector<int32_t>{3, 5, 2, 4, 1}));  // signed keys; equal keys keep their order
  EXPECT_EQ(FindRemoteControl(list, 7), 2);
  EXPECT_EQ(FindRemoteControl(list, 8), 2147483647);

  // A copy shares the formula.
  list[0]->Formula = AcquireFormula("1-Input");
  auto copy = NewRemoteControl(0);
  CopyRemoteControl(*copy, *list[0]);
  EXPECT_EQ(copy->Formula, list[0]->Formula);
  EXPECT_EQ(copy->Formula->UseCount(), 1);
  EXPECT_EQ(copy->ControllerKey, -5);
  list.clear();
  EXPECT_EQ(SharedFormulas.size(), 1u);
  copy.reset();
  EXPECT_TRUE(SharedFormulas.empty());
}

TEST_F(RemoteControls, TheDefaultLinkDrivesTheSelectedChannelsPitchOrFallsThroughToTheMapping) {
  ResetRemoteLinks(0, true);
  ASSERT_EQ(ControllerLinks.size(), 1u);
  const TRemoteControl& d = *ControllerLinks[0];
  EXPECT_EQ((std::vector<int32_t>{d.Flags, d.ControllerKey, d.EventID, d.Speed, d.LinkValue}),
            (std::vector<int32_t>{4, 255, 0x0FFF0004, 469, 0}));
  EXPECT_EQ(d.Formula, nullptr);

  Channels[1]->Selected = 1;
  Input(0x7F7FE0);  // pitch bend up, MIDI channel 1: the top of the channel's own range
  const double top = Norm((1 << 16) + 4);
  EXPECT_GT(top, 0.5);
  EXPECT_EQ(Norm(4), 0.5);
  EXPECT_TRUE(Mapping.Mapped.empty());

  Channels[1]->Selected = 0;
  Input(0x0000E0);
  ASSERT_EQ(Mapping.Mapped.size(), 1u);
  EXPECT_EQ(Mapping.Mapped[0].Result, 0);
  EXPECT_EQ(Norm((1 << 16) + 4), top);
}

TEST_F(RemoteControls, LinksOfOneKeyApplyInStoredOrderThroughTheirFormulas) {
  Link(7, 0);  // MIDI channel 1, controller 7: channel 0's volume
  Link(7, 1 << 16, "1-Input");
  Link(7, 0, "Input*0.5");  // stored after the first: its value stays
  Link(8, 0, "0");
  Input(0x7F07B0);
  EXPECT_EQ(Norm(0), 0.5);
  EXPECT_EQ(Norm(1 << 16), 0.0);
  EXPECT_TRUE(Mapping.Mapped.empty());
  Input(0x0007B1);  // MIDI channel 2: no link
  EXPECT_EQ(Mapping.Mapped.size(), 1u);
  EXPECT_EQ(Norm(0), 0.5);
}

TEST_F(RemoteControls, NoteModesHoldLatchStepAndStay) {
  const int32_t enabled = 7, filterType = (1 << 16) + 5;
  Link(256 + 60, enabled, "", lfController | (lmLatch << 8));
  Link(256 + 62, filterType, "", lfController | (lmInc << 8));
  Link(256 + 64, 2, "", lfController | (lmStay << 8));  // channel 0's mod X
  ASSERT_EQ(Channels[0]->Notes.size(), 0u);
  const double on = Norm(enabled);
  Input(0x7F3C90);
  EXPECT_NE(Norm(enabled), on);
  Input(0x003C80);  // the note-off changes nothing, and is handled
  EXPECT_NE(Norm(enabled), on);
  Input(0x7F3C90);
  EXPECT_EQ(Norm(enabled), on);

  const int32_t type = ProcessEventValue(filterType, 0, REC_ReadBack);
  Input(0x403E90);
  Input(0x003E90);
  Input(0x403E90);
  EXPECT_EQ(ProcessEventValue(filterType, 0, REC_ReadBack), type + 2);

  Input(0x7F4090);
  EXPECT_EQ(Norm(2), 1.0);
  Input(0x004090);  // Stay: the release leaves the value
  EXPECT_EQ(Norm(2), 1.0);
  // Every message was taken by a link: no note reached a channel, none the mapping.
  EXPECT_TRUE(Channels[0]->Notes.empty());
  EXPECT_TRUE(Mapping.Mapped.empty());
}

TEST_F(RemoteControls, OmniTargetsResolveToTheSelection) {
  TRemoteControl link;
  link.EventID = 0x3FC00000 + (2 << 16) + 8000;  // slot 2's parameter 8000 of the selected track
  const int32_t saved = SelectedTrack;
  SelectedTrack = 3;
  EXPECT_EQ(ResolveLinkTarget(link), 0x20000000 + (3 << 22) + (2 << 16) + 8000);
  SelectedTrack = saved;
  link.EventID = 0x0FFF0001;
  EXPECT_EQ(ResolveLinkTarget(link), 2147483647);
  Channels[1]->Selected = 1;
  EXPECT_EQ(ResolveLinkTarget(link), 0x10001);
  link.EventID = 0x30001;
  EXPECT_EQ(ResolveLinkTarget(link), 0x30001);

  // Collecting the links that designate an ID, the omni ones among them.
  Link(7, 0x0FFF0001);
  Link(9, 0x20001);
  TRemoteControlList found;
  CollectRemoteControls(ControllerLinks, 0x50001, found, true);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->ControllerKey, 7);
  EXPECT_TRUE(ControllerLinks[0]->Flags & lfMarked);
  EXPECT_FALSE(ControllerLinks[1]->Flags & lfMarked);
  EXPECT_EQ(LinkedTargetOfKey(7, false), 0x10001);
  EXPECT_EQ(LinkedTargetOfKey(8, false), 2147483647);
  EXPECT_EQ(LinkedValueOfKey(8, false), -1.0);
}

TEST_F(RemoteControls, TheModeWordFollowsTheMessagesDispatchFlag) {
  // 433 holds the value against its automation; 1013 (link dispatch) also marks it touched
  // by the user.
  Link(7, 0);
  AutomationRecording = false;
  LastTouchedEvent = {};
  Device.InputCallback(0x4007B0, {}, kPortInputFlags & ~cmLinkDispatch);
  EXPECT_NEAR(Norm(0), 64 / 127.0, 1e-3);
  EXPECT_EQ(LastTouchedEvent.Last, kNoEvent);
  Input(0x7F07B0);
  EXPECT_EQ(LastTouchedEvent.Last, 0);
  LastTouchedEvent = {};
}

}  // namespace
}  // namespace kw
