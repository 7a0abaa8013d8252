#include "engine/ChanList.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/HostGlobals.h"

namespace kw {
namespace {

class TNoticeHost final : public THostRecord {
 public:
  int32_t Notify(int32_t kind, int32_t a, int32_t b) override {
    if (kind == 0 && a == 0 && b == 0) ++ChannelNotices;
    return 0;
  }
  void MIDIOut(uint32_t, int32_t) override {}
  int ChannelNotices = 0;
};

// The host hears of every change of the channel list, and once for a batch of them.
TEST(ChanList, TheHostHearsOfEveryChangeOfTheList) {
  TNoticeHost host;
  HostRecord = &host;
  TPublicChannel* a = AddChannel(-1, 0);
  EXPECT_EQ(host.ChannelNotices, 1);
  AddChannel(0, 0);
  EXPECT_EQ(host.ChannelNotices, 2);
  a->SetName("Kick");
  EXPECT_EQ(host.ChannelNotices, 3);
  a->SetName("Kick");  // the same name is no change
  EXPECT_EQ(host.ChannelNotices, 3);
  DeleteChannel(0);
  EXPECT_EQ(host.ChannelNotices, 4);
  {
    TChannelListBatch outer;
    {
      TChannelListBatch inner;
      AddChannel(-1, 0);
      ChanList().GetChannel(0)->SetName("Snare");
    }
    DeleteChannel(1);
    EXPECT_EQ(host.ChannelNotices, 4);
  }
  EXPECT_EQ(host.ChannelNotices, 5);
  { TChannelListBatch nothing; }
  EXPECT_EQ(host.ChannelNotices, 5);  // a batch without a change says nothing
  ChanList().Clear();
  EXPECT_EQ(host.ChannelNotices, 6);
  ChanList().Clear();
  EXPECT_EQ(host.ChannelNotices, 6);
  HostRecord = nullptr;
}

}  // namespace
}  // namespace kw
