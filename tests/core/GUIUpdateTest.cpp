#include "core/GUIUpdate.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/LFFIFO.h"
#include "platform/WinMessages.h"

namespace kw {
namespace {

std::vector<TRefresh> gRan;

void Drain() {
  DrainMainThreadQueue([](const TLFFIFOMsg& m) {
    if (m.Msg == MainThreadMsg::GUIUpdate) RunDeferredUpdate(m.Param1);
  });
}

TEST(GUIUpdate, OneRequestPerKindWaitsAndRunningReArms) {
  SetGUIThread();
  CreateMainThreadQueue();
  gRan.clear();
  SetDeferredUpdateHandler([](TRefresh kind) {
    gRan.push_back(kind);
    // asked again while it runs
    if (kind == TRefresh::Unused3 && gRan.size() == 1) RequestGUIUpdate(TRefresh::Unused3);
  });
  RequestGUIUpdate(TRefresh::Unused3);
  RequestGUIUpdate(TRefresh::Unused3);
  RequestGUIUpdate(TRefresh::MixerNames);
  RequestGUIUpdate(TRefresh::SettingsPPQ);
  RequestGUIUpdate(static_cast<TRefresh>(kGUIUpdateKinds));  // no such kind
  RequestGUIUpdate(static_cast<TRefresh>(-1));
  EXPECT_TRUE(GUIUpdatePending(TRefresh::Unused3));
  Drain();
  EXPECT_EQ(gRan, (std::vector<TRefresh>{TRefresh::Unused3, TRefresh::MixerNames, TRefresh::SettingsPPQ}));
  Drain();  // the request made during the run was kept
  EXPECT_EQ(gRan, (std::vector<TRefresh>{TRefresh::Unused3, TRefresh::MixerNames, TRefresh::SettingsPPQ,
                                         TRefresh::Unused3}));
  EXPECT_FALSE(GUIUpdatePending(TRefresh::Unused3));

  RunOrRequestGUIUpdate(TRefresh::HostPlayState);  // on the GUI thread: at once
  EXPECT_EQ(gRan.back(), TRefresh::HostPlayState);
  SetDeferredUpdateHandler(nullptr);
  FreeMainThreadQueue();
  RequestGUIUpdate(TRefresh::BrowserPreview);  // without a queue the request is re-armed, not lost
  EXPECT_FALSE(GUIUpdatePending(TRefresh::BrowserPreview));
}

TEST(GUIUpdate, ManyRequestsBetweenDrainsRunOnceAndNowRunsAtOnce) {
  SetGUIThread();
  CreateMainThreadQueue();
  gRan.clear();
  SetDeferredUpdateHandler([](TRefresh kind) { gRan.push_back(kind); });
  for (int i = 0; i < 1000; ++i) RequestGUIUpdate(TRefresh::ProjectModified);
  int32_t records = 0;
  DrainMainThreadQueue([&records](const TLFFIFOMsg& m) {
    ++records;
    if (m.Msg == MainThreadMsg::GUIUpdate) RunDeferredUpdate(m.Param1);
  });
  EXPECT_EQ(records, 1);
  EXPECT_EQ(gRan, (std::vector<TRefresh>{TRefresh::ProjectModified}));

  // At once, without the queue; a request still waiting is re-armed by the run.
  gRan.clear();
  RequestGUIUpdate(TRefresh::TimeDisplay);
  RequestGUIUpdateNow(TRefresh::TimeDisplay);
  EXPECT_EQ(gRan, (std::vector<TRefresh>{TRefresh::TimeDisplay}));
  EXPECT_FALSE(GUIUpdatePending(TRefresh::TimeDisplay));
  SetDeferredUpdateHandler(nullptr);
  FreeMainThreadQueue();
}

// A change of many steps, each draining the queue and asking for the same refreshes: under a
// hold the held kinds wait and run once after it (nested holds: after the outermost that holds
// them); other kinds run as they are taken.
TEST(GUIUpdate, AHoldRunsItsKindsOnceAfterItAndOthersAtOnce) {
  SetGUIThread();
  CreateMainThreadQueue();
  gRan.clear();
  SetDeferredUpdateHandler([](TRefresh kind) { gRan.push_back(kind); });
  {
    TGUIUpdateHold outer{TRefresh::ChannelRack};
    for (int step = 0; step < 3; ++step) {
      TGUIUpdateHold inner{TRefresh::ChannelRack, TRefresh::EventEditors};
      Drain();
      RequestGUIUpdate(TRefresh::ChannelRack);
      RequestGUIUpdate(TRefresh::EventEditors);
      RequestGUIUpdate(TRefresh::MixerView);
    }
    Drain();
    // Each step's drain ran the other kind; the editors, asked again by every step, ran once
    // after the inner holds, and the outer hold's kind still waits.
    EXPECT_EQ(gRan, (std::vector<TRefresh>{TRefresh::MixerView, TRefresh::MixerView, TRefresh::EventEditors,
                                           TRefresh::MixerView}));
    EXPECT_FALSE(GUIUpdatePending(TRefresh::ChannelRack)) << "taken, and held back";
  }
  EXPECT_TRUE(GUIUpdatePending(TRefresh::ChannelRack)) << "asked again when the hold ends";
  gRan.clear();
  Drain();
  EXPECT_EQ(gRan, (std::vector<TRefresh>{TRefresh::ChannelRack}));
  {
    TGUIUpdateHold idle{TRefresh::ChannelRack};  // nothing taken: nothing asked
  }
  EXPECT_FALSE(GUIUpdatePending(TRefresh::ChannelRack));
  SetDeferredUpdateHandler(nullptr);
  FreeMainThreadQueue();
}

TEST(GUIUpdate, ARequestWaitingWhenTheQueueIsFreedCanBeMadeAgainWithTheNextQueue) {
  SetGUIThread();
  CreateMainThreadQueue();
  gRan.clear();
  SetDeferredUpdateHandler([](TRefresh kind) { gRan.push_back(kind); });
  RequestGUIUpdate(TRefresh::MixerNames);
  FreeMainThreadQueue();  // an engine ended with the request still waiting
  EXPECT_FALSE(GUIUpdatePending(TRefresh::MixerNames));
  CreateMainThreadQueue();  // and started again in the same process
  RequestGUIUpdate(TRefresh::MixerNames);
  Drain();
  EXPECT_EQ(gRan, std::vector<TRefresh>{TRefresh::MixerNames});
  SetDeferredUpdateHandler(nullptr);
  FreeMainThreadQueue();
}

}  // namespace
}  // namespace kw
