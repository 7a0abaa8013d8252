#include <gtest/gtest.h>

#include <fstream>
#include <shared_mutex>
#include <string>
#include <vector>

#include "engine/ControllerBroadcasts.h"
#include "engine/EngineServices.h"
#include "engine/MIDIThread.h"
#include "midi/MIDIDevices.h"
#include "support/TempDir.h"

namespace kw {
namespace {

// A surface that records the notices it hears.
class TRecordingSurface : public TMIDIInDevice {
 public:
  void OnEventValue(int32_t track) override { Log.push_back("value " + std::to_string(track)); }
  void RefreshDirty(int32_t flags) override { Log.push_back("dirty " + std::to_string(flags)); }
  void OnTick(int32_t phase) override { Log.push_back("tick " + std::to_string(phase)); }
  void OnTracksChanged(int32_t first, int32_t last) override {
    Log.push_back("tracks " + std::to_string(first) + " " + std::to_string(last));
  }
  void OnIdle() override { Log.push_back("idle"); }
  void AfterRefresh() override { Log.push_back("after"); }
  void ShowText(const std::string& text, int32_t ms) override { Log.push_back(text + " " + std::to_string(ms)); }
  void OnTransport() override { Log.push_back("transport"); }
  void OnSongPos() override { Log.push_back("songpos"); }
  std::vector<std::string> Log;
};

class ControllerBroadcasts : public ::testing::Test {
 protected:
  void SetUp() override {
    std::unique_lock<std::shared_mutex> devices(MIDIDeviceLock.Lock);
    FeedbackInDevices = {&First, &Second};
    ControllerRefreshFlags = 0;
  }
  void TearDown() override {
    std::unique_lock<std::shared_mutex> devices(MIDIDeviceLock.Lock);
    FeedbackInDevices.clear();
    ControllerRefreshFlags = 0;
    SyncBeatPhase = 1;
    ClearIdleRefresh();
  }
  TRecordingSurface First, Second;
};

// The timer's blink phase for half-beats 0..3 is 1, 0, 2, 0, sent only when it changed.
TEST_F(ControllerBroadcasts, TheBlinkPhaseFollowsTheHalfBeats) {
  std::vector<std::string> ticks;
  for (int32_t halfBeat : {0, 1, 2, 3, 3}) {
    SyncBeatPhase = halfBeat;
    First.Log.clear();
    ControllerTimerPass();
    for (const std::string& s : First.Log)
      if (s.rfind("tick", 0) == 0) ticks.push_back(s);
  }
  EXPECT_EQ(ticks, (std::vector<std::string>{"tick 1", "tick 0", "tick 2", "tick 0"}));
  EXPECT_EQ(TickPhaseOfHalfBeat(6), 2);
}

// The change flags go out only when some are set, to every device, and are then cleared.
TEST_F(ControllerBroadcasts, RefreshDirtyOnlyWithFlagsSetThenCleared) {
  BroadcastAfterRefresh();
  EXPECT_EQ(First.Log, (std::vector<std::string>{"after"}));
  MarkTransportStateDirty();
  MarkChannelSelectionDirty();
  BroadcastAfterRefresh();
  EXPECT_EQ(First.Log, (std::vector<std::string>{"after", "dirty 288", "after"}));
  EXPECT_EQ(Second.Log, First.Log);
  EXPECT_EQ(ControllerRefreshFlags, 0);
  EXPECT_TRUE(TransportStateDirty);
}

// The mixer notices: a track's values (flag 4), the whole mixer (flags 7 and all tracks),
// controller links (0x10).
TEST_F(ControllerBroadcasts, MixerAndLinkNoticesSetTheirFlags) {
  ControllerTimerPass();  // the blink phase is sent already
  First.Log.clear();
  Second.Log.clear();
  NotifyControllersMixerTrack(3);
  EXPECT_EQ(ControllerRefreshFlags, 4);
  NotifyControllersMixerChanged();
  NotifyControllerValuesChanged();
  MarkMixerSelectionDirty();
  MarkPlaylistTracksDirty();
  EXPECT_EQ(ControllerRefreshFlags, 0x57);
  EXPECT_EQ(First.Log, (std::vector<std::string>{"value 3", "value -1"}));
  BroadcastText("Saved");
  BroadcastTracksChanged(1, 199);
  BroadcastTransport();
  BroadcastSongPos();
  RequestIdleRefresh();
  ControllerTimerPass();
  EXPECT_EQ(Second.Log, (std::vector<std::string>{"value 3", "value -1", "Saved 1000", "tracks 1 199", "transport",
                                                  "songpos", "idle", "dirty 87", "after"}));
  // The idle notice goes out on every pass until the devices are unlinked.
  Second.Log.clear();
  ControllerTimerPass();
  ClearIdleRefresh();
  ControllerTimerPass();
  EXPECT_EQ(Second.Log, (std::vector<std::string>{"idle", "after", "after"}));
}

// The input log's texts of short messages.
TEST(MIDIMessageText, NamesMessages) {
  struct TCase {
    uint32_t Message;
    const char* Text;
  };
  const TCase cases[] = {
      {0x643C90, "90  3c  64  Note On : C5"},
      {0x05C0, "c0  05      Program Change"},
      {0x003D81, "81  3d  00  Note Off: C#5"},
      {0x2000E0, "e0  00  20  Pitch Bend"},
      {0x7FD0, "d0  7f      Channel Aftertouch"},
      {0x21F1, "f1  21      MTC Quarter Frame"},
      {0x0010F2, "f2  10  00  Song Position Pointer"},
      {0xF8, "f8          Timing Clock"},
      {0xF0, "SYSEX"},
      {0x40, "Unrecognized"},
  };
  for (const TCase& c : cases) EXPECT_EQ(MIDIMessageText(c.Message), c.Text) << std::hex << c.Message;
}

// Control changes are named from the controller-name file, line n for controller n.
TEST(MIDIMessageText, ControlChangesAreNamedFromTheFile) {
  test::TTempDir dir;
  const std::string file = dir.Path() + "/GM CCs.txt";
  std::ofstream(file) << "Bank Select\r\nModulation\r\n";
  LoadGMControllerNames(file);
  EXPECT_EQ(MIDIMessageText(0x4001B0), "b0  01  40  Control Change: Modulation");
  EXPECT_EQ(MIDIMessageText(0x4007B0), "b0  07  40  Control Change: ");
  LoadGMControllerNames(dir.Path() + "/missing.txt");
  EXPECT_TRUE(GMControllerNames.empty());
}

}  // namespace
}  // namespace kw
