#include "core/GUIUpdate.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/LFFIFO.h"
#include "platform/WinMessages.h"

namespace kw {
namespace {

std::vector<int32_t> gRan;

void Drain() {
  DrainMainThreadQueue([](const TLFFIFOMsg& m) {
    if (m.Msg == MainThreadMsg::GUIUpdate) RunDeferredUpdate(m.Param1);
  });
}

TEST(GUIUpdate, OneRequestPerKindWaitsAndRunningReArms) {
  SetGUIThread();
  CreateMainThreadQueue();
  gRan.clear();
  SetDeferredUpdateHandler([](int32_t kind) {
    gRan.push_back(kind);
    if (kind == 3 && gRan.size() == 1) RequestGUIUpdate(3);  // asked again while it runs
  });
  RequestGUIUpdate(3);
  RequestGUIUpdate(3);
  RequestGUIUpdate(24);
  RequestGUIUpdate(25);  // no such kind
  EXPECT_TRUE(GUIUpdatePending(3));
  Drain();
  EXPECT_EQ(gRan, (std::vector<int32_t>{3, 24}));
  Drain();  // the request made during the run was kept
  EXPECT_EQ(gRan, (std::vector<int32_t>{3, 24, 3}));
  EXPECT_FALSE(GUIUpdatePending(3));

  RunOrRequestGUIUpdate(9);  // on the GUI thread: at once
  EXPECT_EQ(gRan.back(), 9);
  SetDeferredUpdateHandler(nullptr);
  FreeMainThreadQueue();
  RequestGUIUpdate(5);  // without a queue the request is re-armed, not lost
  EXPECT_FALSE(GUIUpdatePending(5));
}

}  // namespace
}  // namespace kw
