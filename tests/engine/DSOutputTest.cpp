// The stream device: buffer set-up, conversion, the stream thread on the null device's manual
// clock, underruns and the counted pause.
#include "engine/DSOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/OutputFixture.h"

namespace kw::test {
namespace {

TEST(DSOutput, RequestedLengthsBecomeMultiplesOf16AtLeast128) {
  const std::pair<int32_t, int32_t> cases[] = {{100, 128}, {112, 128}, {1010, 1008}, {1032, 1024}, {1048, 1056}};
  for (const auto& [requested, frames] : cases) EXPECT_EQ(DSBufferFramesFor(requested), frames) << requested;
}

TEST(DSOutput, SixteenBitStreamsClipAndFlagFloatStreamsDoNot) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  float master[] = {0.5f, -0.25f, 1.5f, 0.0f, 0.0f, -2.0f, 1.0f, -1.0f, nan, 0.0f};
  float copy[10];
  std::copy(master, master + 10, copy);
  int16_t out[10];
  EXPECT_EQ(ConvertStreamBlock(master, out, 5, false), 3);
  const int16_t expected[] = {16384, -8192, 32767, 0, 0, -32767, 32767, -32767, 32767, 0};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], expected[i]) << i;
  // +-1.0 exactly is not clipped: only the channels beyond it are flagged.
  float edge[] = {1.0f, -1.0f};
  EXPECT_EQ(ConvertStreamBlock(edge, out, 1, false), 0);
  float f[10];
  EXPECT_EQ(ConvertStreamBlock(copy, f, 5, true), 0);
  EXPECT_EQ(f[2], 1.5f);
}

class DSStream : public OutputFixture {};

TEST_F(DSStream, SetUpPlacesTheNotificationsByTheSlider) {
  OutputSettings.BufferFrames = 1010;
  Open(okOwnDevice, "Null device");
  ASSERT_EQ(OutputKind(), okOwnDevice);
  EXPECT_EQ(EngineBlockFrames, 1008);
  EXPECT_EQ(DSHalfBytes, 1008 * 4);
  EXPECT_EQ(DSNotifyPosition(0), 0);
  EXPECT_EQ(DSNotifyPosition(1), DSHalfBytes);
  CloseOutputDevice();
  EXPECT_EQ(OutputKind(), okClosed);

  OutputSettings.BufLOfsSlider = 25;
  OutputSettings.DSFloat = true;
  Open(okOwnDevice, "Null device");
  EXPECT_EQ(DSHalfBytes, 1008 * 8);
  EXPECT_EQ(DSNotifyPosition(0), DSHalfBytes / 2);
  EXPECT_EQ(DSNotifyPosition(1), DSHalfBytes + DSHalfBytes / 2);
}

TEST_F(DSStream, AWriteCursorInsideTheHalfJustWrittenIsAnUnderrun) {
  OutputSettings.BufferFrames = 256;
  Open(okOwnDevice, "Null device");
  ASSERT_NE(DSThread(), nullptr);
  const int32_t start = OutputEndPos;
  Drain();
  // The second half plays out: the first is rendered in time.
  AdvanceNullStreamClock(256);
  ASSERT_TRUE(WaitForOutput(start + 256));
  EXPECT_EQ(UnderrunCount, 0);
  {
    // The thread is held off while the device plays on into the half it is to write.
    TMixerLockScope lock;
    AdvanceNullStreamClock(256);
    AdvanceNullStreamClock(256 + 64);
  }
  ASSERT_TRUE(WaitForOutput(start + 3 * 256));
  EXPECT_EQ(UnderrunCount, 1);
  EXPECT_TRUE(GUIUpdatePending(TRefresh::UnderrunLabel));
}

TEST_F(DSStream, PollingFollowsThePlayCursor) {
  OutputSettings.BufferFrames = 256;
  OutputSettings.DSPolling = true;
  Open(okOwnDevice, "Null device");
  EXPECT_EQ(DSNotifyPosition(0), -1);
  const int32_t start = OutputEndPos;
  AdvanceNullStreamClock(256);  // into the first half: the second is written
  ASSERT_TRUE(WaitForOutput(start + 256));
  EXPECT_EQ(DSWriteOffset, DSHalfBytes);
  AdvanceNullStreamClock(256);
  ASSERT_TRUE(WaitForOutput(start + 512));
  EXPECT_EQ(DSWriteOffset, 0);
  EXPECT_EQ(UnderrunCount, 0);
}

TEST_F(DSStream, NestedPausesStopTheStreamOnceAndRestartItCleared) {
  OutputSettings.BufferFrames = 256;
  Open(okOwnDevice, "Null device");
  TStreamBuffer* b = DSStreamBuffer();
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->IsPlaying());
  PauseOutputAndLock();
  EXPECT_FALSE(b->IsPlaying());
  PauseOutputAndLock();
  std::fill(b->Memory(), b->Memory() + b->Bytes(), 0x55);
  ResumeOutputAndUnlock();
  EXPECT_FALSE(b->IsPlaying());  // still inside the outer pause
  EXPECT_EQ(b->Memory()[0], 0x55);
  ResumeOutputAndUnlock();
  EXPECT_TRUE(b->IsPlaying());
  EXPECT_TRUE(std::all_of(b->Memory(), b->Memory() + b->Bytes(), [](uint8_t v) { return v == 0; }));
  int32_t play = 0, write = 0;
  b->GetCursors(play, write);
  EXPECT_EQ(play, DSHalfBytes);
}

TEST_F(DSStream, AFailingDeviceShowsOneErrorAndAnotherOpensAfterIt) {
  TFakeDriverSetup broken;
  broken.InitResult = -1;
  TFakeDriverScope scope("Broken driver", broken);
  Open(okMultiChannel, "Broken driver");
  EXPECT_EQ(OutputKind(), okClosed);
  ASSERT_EQ(Box.Shown.size(), 1u);
  EXPECT_EQ(Box.Shown[0], "Error|Couldn't init the ASIO driver.");
  Open(okOwnDevice, "Null device");
  EXPECT_EQ(OutputKind(), okOwnDevice);
  EXPECT_EQ(Box.Shown.size(), 1u);
}

// Each buffer: the render start at n x 100, its end busy later.
std::atomic<int64_t> gCalls{0};
std::atomic<int64_t> gBusy{96};
int64_t ScriptedCounter() {
  const int64_t n = gCalls++;
  return (n / 2) * 100 + (n % 2 ? gBusy.load() : 0);
}

TEST_F(DSStream, ARenderAbove95PercentDropsThePriorityUntilAFasterOne) {
  OutputSettings.BufferFrames = 256;
  gCalls = 0;
  gBusy = 96;
  SetRenderTimingCounter(&ScriptedCounter);
  Open(okOwnDevice, "Null device");
  const int32_t start = OutputEndPos;
  for (int i = 1; i <= 2; ++i) {
    AdvanceNullStreamClock(256);
    ASSERT_TRUE(WaitForOutput(start + i * 256));
  }
  EXPECT_NEAR(RenderLoad, 0.96f, 1e-6);
  EXPECT_EQ(AudioThreadPriority, tpNormal);
  for (int i = 0; i < 1000 && DSThread()->Priority() != tpNormal; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(DSThread()->Priority(), tpNormal);
  gBusy = 50;
  for (int i = 3; i <= 4; ++i) {
    AdvanceNullStreamClock(256);
    ASSERT_TRUE(WaitForOutput(start + i * 256));
  }
  EXPECT_EQ(AudioThreadPriority, ConfiguredAudioPriority);
  // The thread takes the priority when its buffer ends.
  for (int i = 0; i < 1000 && DSThread()->Priority() != ConfiguredAudioPriority; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(DSThread()->Priority(), ConfiguredAudioPriority);
  int64_t wall = 0, busy = 0;
  ReadRenderTotals(wall, busy);
  EXPECT_GT(busy, 0);
}

}  // namespace
}  // namespace kw::test

namespace kw::test {
namespace {

class RenderWrap : public RenderFixture {
 protected:
  std::vector<int32_t> Positions(int32_t start);
};

// The song positions of 40 blocks of 256 frames from a render position, folding the
// counters before each block as the output threads do.
std::vector<int32_t> RenderWrap::Positions(int32_t start) {
  SampleCounter = start;
  OutputEndPos = start;
  ResetRenderClock();
  NextTickPos = PrevTickPos = start;
  TickSampleOrigin = start;
  SongPosition = 0;
  PlayState = 1;
  std::vector<int32_t> positions;
  for (int i = 0; i < 40; ++i) {
    {
      TMixerLockScope lock;
      OutputEndPos += 256;
      WrapRenderCounters();
    }
    RenderFixture::Render(256);
    positions.push_back(SongPosition);
  }
  PlayState = 0;
  return positions;
}

TEST_F(RenderWrap, CountersFoldBackTogetherAndTheSongPositionDoesNotJump) {
  const std::vector<int32_t> plain = Positions(0);
  const std::vector<int32_t> folded = Positions(kRenderWrapFrames - 5 * 256);
  EXPECT_GT(plain.back(), 40);  // the song played on
  EXPECT_EQ(folded, plain);
  EXPECT_EQ(SampleCounter, 35 * 256);
  EXPECT_EQ(OutputEndPos, SampleCounter);

  // Each frame counter of the clock moves by the same amount.
  SampleCounter = kRenderWrapFrames + 10;
  OutputEndPos = kRenderWrapFrames + 20;
  NextTickFrame = kRenderWrapFrames + 30;
  NextTickPos = PrevTickPos = kRenderWrapFrames + 40.5;
  TickSampleOrigin = kRenderWrapFrames + 50;
  WrapRenderCounters();
  EXPECT_EQ(SampleCounter, 10);
  EXPECT_EQ(OutputEndPos, 20);
  EXPECT_EQ(NextTickFrame, 30);
  EXPECT_EQ(NextTickPos, 40.5);
  EXPECT_EQ(PrevTickPos, 40.5);
  EXPECT_EQ(TickSampleOrigin, 50);
  WrapRenderCounters();  // below the mark nothing moves
  EXPECT_EQ(SampleCounter, 10);
}

}  // namespace
}  // namespace kw::test
