#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio/SoundProcs.h"
#include "engine/MIDIOutFixture.h"

namespace kw {
namespace {

using test::TBytes;

class MIDIThread : public test::MIDIOutFixture {
 protected:
  // The ticks at which the passes from..to (one tick each) sent a timing clock.
  std::vector<int32_t> ClockTicks(int32_t from, int32_t to) {
    std::vector<int32_t> ticks;
    for (int32_t t = from; t <= to; ++t) {
      const size_t before = SyncIn->Count(0xF8);
      Step(t);
      if (SyncIn->Count(0xF8) != before) ticks.push_back(t);
    }
    return ticks;
  }
  // Queues a message as a plugin does at an engine tick.
  static bool QueueAt(int32_t engineTick, uint32_t message) {
    EngineTick = engineTick;
    return QueueMIDIOut(message);
  }
};

// A beat has 24 timing clocks whatever the PPQ: every fourth tick at 96, every eighth at 192.
TEST_F(MIDIThread, ABeatHas24TimingClocks) {
  struct TCase {
    int32_t PPQ, Spacing;
  };
  for (const TCase c : {TCase{96, 4}, TCase{192, 8}}) {
    SetPPQ(c.PPQ);
    Start(0);
    const std::vector<int32_t> ticks = ClockTicks(0, c.PPQ - 1);
    ASSERT_EQ(ticks.size(), 24u) << c.PPQ;
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_EQ(ticks[i], static_cast<int32_t>(i) * c.Spacing);
    StopMIDIThread();
    SyncIn->Clear();
  }
  // A late pass sends the clocks of every tick it passed.
  SetPPQ(96);
  Start(0);
  Step(95);
  EXPECT_EQ(SyncIn->Count(0xF8), 24u);
}

// Start, stop and the song position go out at once; continue only after the precount, and no
// clock before it.
TEST_F(MIDIThread, StartSendsStartStopPositionAndContinueAfterThePrecount) {
  Start(0);
  std::vector<TBytes> m = SyncIn->Messages();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0], TBytes{0xFA});
  EXPECT_EQ(m[1], TBytes{0xFC});
  EXPECT_EQ(m[2], (TBytes{0xF2, 0, 0}));
  for (double t : {-96.0, -50.0, -1.0}) Step(t);
  EXPECT_EQ(SyncIn->Count(0xFB), 0u);
  EXPECT_EQ(SyncIn->Count(0xF8), 0u);
  Step(0);
  m = SyncIn->Messages();
  ASSERT_GE(m.size(), 2u);
  EXPECT_EQ(m[m.size() - 2], TBytes{0xFB});
  EXPECT_EQ(m.back(), TBytes{0xF8});
  EXPECT_EQ(SyncIn->Count(0xFB), 1u);
}

// Stopping sends stop, and everything still queued goes out at once.
TEST_F(MIDIThread, StopSendsStopAndFlushesTheQueue) {
  Start(0);
  Step(0);
  ASSERT_TRUE(QueueAt(EngineTick + 1000, (kOutPort << 24) | 0x403C90));
  EXPECT_TRUE(OutIn->Messages().empty());
  StopMIDIThread();
  EXPECT_EQ(SyncIn->Messages().back(), TBytes{0xFC});
  EXPECT_EQ(OutIn->Messages(), (std::vector<TBytes>{{0x90, 0x3C, 0x40}}));
  EXPECT_EQ(MIDIOutQueue, nullptr);
  EXPECT_EQ(SyncBeatPhase, 1);
  EXPECT_EQ(SyncLedState, -1);
}

// One bar at 96 PPQ is 16 sixteenths: the song position pointer F2 10 00.
TEST_F(MIDIThread, OneBarIsSongPosition16) {
  SongMode = 1;
  SetSongPosition(0, 384);
  EXPECT_EQ(SyncIn->Messages(), (std::vector<TBytes>{{0xF2, 0x10, 0x00}}));
  SongMode = 0;
}

// The pointer counts sixteenths in 14 bits: tick 768 is 32, a later position than 16383
// sixteenths sends 16383 rather than the wrapped count.
TEST_F(MIDIThread, TheSongPositionPointerHolds14Bits) {
  SongMode = 1;
  for (double tick : {768.0, 16383.0 * 24, 16384.0 * 24, 1e8}) SetSongPosition(0, tick);
  EXPECT_EQ(SyncIn->Messages(), (std::vector<TBytes>{{0xF2, 0x20, 0x00},
                                                     {0xF2, 0x7F, 0x7F},
                                                     {0xF2, 0x7F, 0x7F},
                                                     {0xF2, 0x7F, 0x7F}}));
  SongMode = 0;
}

// Time code at 25 fps with an hour's offset starts at 01:00:00:00, one quarter frame a pass.
TEST_F(MIDIThread, TimeCodeAt25FpsStartsAtTheOffset) {
  SyncType = stMTC25;
  MTCOffset = 3600;
  Start(0);
  const double quarter = MixingRate / 100.0;  // samples per quarter frame at 25 fps
  for (int k = 0; k < 8; ++k) StepMIDIThread(1, k * quarter + 5);
  StepMIDIThread(1, 7 * quarter + 6);  // the same quarter frame: nothing more
  std::vector<TBytes> expected;
  for (uint8_t d : {0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x61, 0x72}) expected.push_back({0xF1, d});
  EXPECT_EQ(SyncIn->Messages(), expected);
  EXPECT_EQ(SyncLedState, 0);
}

// A message due at 100 queued before one due at 90 holds it back: both leave at 100 (playback
// started at song tick 0 with the engine at tick 1000).
TEST_F(MIDIThread, QueuedMessagesLeaveInQueueOrder) {
  EngineTick = 1000;
  Start(0);
  ASSERT_TRUE(QueueAt(1100, (kOutPort << 24) | 0x7F3C90));
  ASSERT_TRUE(QueueAt(1090, (kOutPort << 24) | 0x7F3E90));
  int32_t tick = 0;
  while (OutIn->Messages().empty() && tick < 200) Step(tick++);
  EXPECT_EQ(tick - 1, 100);  // the engine tick of song tick 100 is 1100
  EXPECT_EQ(OutIn->Messages(), (std::vector<TBytes>{{0x90, 0x3C, 0x7F}, {0x90, 0x3E, 0x7F}}));
}

// 4096 messages may wait; the next is dropped.
TEST_F(MIDIThread, TheQueueHolds4096Messages) {
  Start(0);
  for (int i = 0; i < kMIDIOutQueueMaxItems; ++i) ASSERT_TRUE(QueueAt(5000, (kOutPort << 24) | 0x40FB0)) << i;
  EXPECT_FALSE(QueueAt(5000, (kOutPort << 24) | 0x40FB0));
  StopMIDIThread();
  EXPECT_EQ(OutIn->Messages().size(), 4096u);
}

// Without a running thread (stopped) a message goes out at once; without MIDI output
// enabled the queue waits.
TEST_F(MIDIThread, WithoutTheThreadMessagesGoOutAtOnce) {
  EXPECT_TRUE(QueueMIDIOut((kOutPort << 24) | 0x403C80));
  EXPECT_EQ(OutIn->Messages(), (std::vector<TBytes>{{0x80, 0x3C, 0x40}}));
  EXPECT_TRUE(QueueMIDIOut((9u << 24) | 0x403C80));  // no output on port 9
  EXPECT_EQ(OutIn->Messages().size(), 1u);
}

// Setting the song position restarts the clock there: a jump sends no burst of clocks.
TEST_F(MIDIThread, AJumpSendsNoBurst) {
  Start(0);
  for (int32_t t = 0; t <= 50; ++t) Step(t);
  const size_t before = SyncIn->Count(0xF8);
  SetSongPosition(0, 5000);
  Step(5000);
  EXPECT_EQ(SyncIn->Count(0xF8), before + 1);  // the clock of tick 5000 only
  Step(5001);
  EXPECT_EQ(SyncIn->Count(0xF8), before + 1);
}

// The beat phase counts half-beats in the bar; the LED follows it in clock mode.
TEST_F(MIDIThread, TheBeatPhaseCountsHalfBeats) {
  Start(0);
  for (auto [tick, phase] : {std::pair{0, 0}, {47, 0}, {48, 1}, {100, 2}, {383, 7}, {384, 0}}) {
    Step(tick);
    EXPECT_EQ(SyncBeatPhase, phase) << tick;
    EXPECT_EQ(SyncLedState, phase) << tick;
  }
}

// Nothing starts while rendering to a file, or without any output.
TEST_F(MIDIThread, NothingStartsWhileRenderingOrWithoutOutputs) {
  RenderingToFile = true;
  Start(0);
  EXPECT_FALSE(MIDIThreadRunning());
  RenderingToFile = false;
  {
    std::unique_lock<std::shared_mutex> devices(MIDIDeviceLock.Lock);
    ActiveOutDevices.clear();
    SyncOutDevices.clear();
  }
  Start(0);
  EXPECT_FALSE(MIDIThreadRunning());
  EXPECT_TRUE(SyncIn->Messages().empty());
}

// The real thread: it runs its passes by itself and stops when asked. It reads the play
// position under the song-clock lock, also while a tempo change waits in the queue.
TEST_F(MIDIThread, TheSystemThreadRunsAndStops) {
  MIDIThreadStepped = false;
  {
    std::lock_guard<std::mutex> clock(SongClockLock);
    std::lock_guard<std::mutex> list(TempoListLock);
    TempoChangeQueue.push_back({1e15, 1 << 30});
  }
  Start(0);
  EXPECT_TRUE(MIDIThreadRunning());
  for (int i = 0; i < 500 && SyncIn->Count(0xF2) < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  StopMIDIThread();
  EXPECT_FALSE(MIDIThreadRunning());
  EXPECT_GE(SyncIn->Count(0xF2), 2u);  // the start's and the thread's own position
  EXPECT_EQ(SyncIn->Messages().back(), TBytes{0xFC});
  std::lock_guard<std::mutex> clock(SongClockLock);
  std::lock_guard<std::mutex> list(TempoListLock);
  TempoChangeQueue.clear();
}

}  // namespace
}  // namespace kw
