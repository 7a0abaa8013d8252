// One mixer track's sub-block: the tail after its input stops, sends, track 104, smart
// disable, disk recording and the rate-dependent limits.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "audio/AudioMeter.h"
#include "core/Stream.h"
#include "engine/LocalRenderer.h"
#include "engine/MixerParams.h"
#include "engine/MixerProcess.h"
#include "engine/RenderFixture.h"
#include "engine/TrackRecording.h"

namespace kw::test {
namespace {

// Each test fills a track's buffer by hand, then runs one block of that track through
// ProcessMixerTrack, so it sees the state between blocks that a full render would hide.
class MixerProcess : public RenderFixture {
 protected:
  // The buffer is interleaved stereo, so n frames take 2 * n floats. Activity is set by hand to 2,
  // the value a send also leaves on the track it feeds.
  static void Fill(int32_t track, float value, int32_t n) {
    std::fill(FXTracks[track].Buffer, FXTracks[track].Buffer + 2 * n, value);
    FXTracks[track].Activity = 2;
  }
  // ProcessMixerTrack takes no length, so BlockFrames has to be set before the call. The mixer
  // lock is held until the block is done.
  static void Process(int32_t track, int32_t n) {
    BlockFrames = n;
    TMixerLockScope lock;
    ProcessMixerTrack(MainRenderer(), track);
  }
};

class MixerProcess48k : public MixerProcess {
  int32_t Rate() const override { return 48000; }
};

// At 48000 Hz the EQ tail of 9600 frames is 0.2 s and the silence limit of 192000 frames is 4 s.
TEST_F(MixerProcess48k, RateSetsTheEQTailAndTheSilenceLimit) {
  EXPECT_EQ(EQTailLength, 9600);
  EXPECT_EQ(SlotSilenceLimit, 192000);
}

TEST_F(MixerProcess48k, ATrackWithoutEffectsRunsExactlyItsEQTailPlusDelay) {
  const int32_t t = 5;
  FXTracks[t].Sends[0].On = 0;
  FXTracks[t].EQBands[1].Gain = 600;  // a band that always runs
  UpdateEQBand(t, 1);
  FXTracks[t].DelayMs = 10;  // 480 frames
  UpdateTrackDelays();
  ASSERT_EQ(FXTracks[t].DelaySamples, 480);
  // The count below moves in whole blocks, so the block length must divide the tail: 9600 / 80 =
  // 120 blocks and 480 / 80 = 6 more.
  const int32_t n = 80;
  Fill(t, 0.5f, n);
  Process(t, n);
  EXPECT_TRUE(FXTracks[t].HasSignal);
  int32_t ran = 0;
  for (int i = 0; i < 1000; ++i) {
    // The zeros are written without Fill, which would put Activity back to 2 in every block.
    std::fill(FXTracks[t].Buffer, FXTracks[t].Buffer + 2 * n, 0.0f);
    Process(t, n);
    if (!FXTracks[t].HasSignal) break;
    ran += n;
  }
  EXPECT_EQ(ran, 9600 + 480);
  // One more silent block must not start the tail again.
  Process(t, n);
  EXPECT_FALSE(FXTracks[t].HasSignal);
}

TEST_F(MixerProcess, ASendAtExactlyOneAddsBitExactly) {
  const int32_t n = 256;
  // With the send to the master off, the send to track 2 is the only route left.
  FXTracks[1].Sends[0].On = 0;
  FXTracks[1].Sends[2].On = 1;
  // Level 12800 becomes a gain of exactly 1.0, which is why the sums can be compared for equality
  // and not within a tolerance.
  FXTracks[1].Sends[2].Level = 12800;
  {
    TMixerLockScope lock;
    // Processing mixes by Routes, which are built here from the send flags. The lock scope ends
    // before Process takes the lock itself.
    RebuildInputRoutingMap();
  }
  ASSERT_EQ(FXTracks[1].Routes.size(), 1u);
  ASSERT_EQ(FXTracks[1].Routes[0].Level.load(), 1.0f);
  std::mt19937 random(3);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<float> before(2 * n), source(2 * n);
  for (int i = 0; i < 2 * n; ++i) {
    source[i] = FXTracks[1].Buffer[i] = u(random);
    before[i] = FXTracks[2].Buffer[i] = u(random);
  }
  // This buffer was written directly, so Activity must be set here as Fill would do it.
  FXTracks[1].Activity = 2;
  Process(1, n);
  for (int i = 0; i < 2 * n; ++i) ASSERT_EQ(FXTracks[2].Buffer[i], before[i] + source[i]) << i;
  EXPECT_EQ(FXTracks[2].Activity, 2);
}

// One slot doubles and the other adds 1, so the result tells their order. With a voice level v,
// doubling first gives 2v + 1, and doubling last gives (v + 1) * 2 = 2v + 2.
TEST_F(MixerProcess, TheCurrentTracksEffectActsOnTheSelectedInsertOrOnTheMasterAfterItsOwn) {
  LoadSlot(kCurrentTrack, 0, std::make_unique<TGainSlot>(2.0f));
  LoadSlot(0, 0, std::make_unique<TGainSlot>(1.0f, 1.0f));  // the master's own: + 1
  TPublicChannel* c = AddSampleChannel(100000, true, 0.25f);
  c->MixerTrack = 3;
  c->Panning = 6400;
  SetPanLaw(1);
  EngineSelectedTrack = 3;
  StartOpenVoice(c, 60);
  float left = 0, right = 0;
  PanToGains(left, right, 0, 1);
  Render(512);  // the voice's gain ramps in over its first block
  Render(256);
  // Insert 3 selected: (voice x 2) into the master, then the master's + 1.
  EXPECT_NEAR(Out[0], 0.25f * left * 2 + 1, 1e-6);
  EngineSelectedTrack = 0;  // track 104 itself selected: after the master's own slot
  Render(256);
  EXPECT_NEAR(Out[0], (0.25f * left + 1) * 2, 1e-6);
}

TEST_F(MixerProcess, ASmartDisabledSlotSleepsAfterFourSecondsOfSilenceAndWakesOnSound) {
  const int32_t t = 7;
  TGainSlot& slot = LoadSlot(t, 0, std::make_unique<TGainSlot>(1.0f));
  MixerSlot(t, 0)->SetSmartDisable(true);
  MixerSlot(t, 0)->SilenceCount = 0;  // awake, as after sound
  const int32_t n = 441;
  int32_t processed = 0;
  // The sum can meet the limit only if the limit is a multiple of 441. The bound of 500 blocks,
  // 220500 frames, must lie above it, so that the loop ends by the break.
  for (int i = 0; i < 500; ++i) {
    Fill(t, 0.0f, n);
    // The slot notes each block it is given. Clearing the list first makes an empty one mean that
    // the slot was passed over in this block.
    slot.Blocks.clear();
    Process(t, n);
    if (slot.Blocks.empty()) break;
    processed += n;
  }
  EXPECT_EQ(processed, SlotSilenceLimit);
  Fill(t, 0.0f, n);
  slot.Blocks.clear();
  Process(t, n);
  EXPECT_TRUE(slot.Blocks.empty());
  // The block that brings the sound is itself processed, so no audio is lost on waking, and the
  // silence count starts again from 0.
  Fill(t, 0.1f, n);
  Process(t, n);
  EXPECT_EQ(slot.Blocks.size(), 1u);
  EXPECT_EQ(MixerSlot(t, 0)->SilenceCount, 0);
}

TEST_F(MixerProcess, RecordingWritesTheFormatsFrameSizesAfterTheSkippedFrames) {
  const int32_t t = 9;
  PlayState = 1;
  TrackRecordingState = 2;
  // Two channels of 2, 3, 4 and 4 bytes. Of the 100 frames 30 are skipped, so the 70 written take
  // 280, 420, 560 and 560 bytes.
  const int64_t frameBytes[] = {4, 6, 8, 8};
  for (int32_t format = 0; format < 4; ++format) {
    auto stream = std::make_unique<TMemoryStream>();
    // RecStream owns the stream, so this pointer is good only until the reset at the end of the
    // pass.
    TMemoryStream* mem = stream.get();
    FXTracks[t].RecStream = std::move(stream);
    FXTracks[t].RecFormat = format;
    FXTracks[t].RecStartPos = -1;
    FXTracks[t].RecSkip = 30;
    TickDue = false;
    Fill(t, 1.0f, 100);
    // The block before the tick must not use up the skip either: if it did, the next one would
    // write 100 frames and not 70.
    Process(t, 100);  // no tick yet: nothing written
    EXPECT_EQ(mem->Size(), 0);
    TickDue = true;
    Fill(t, 1.0f, 100);
    Process(t, 100);
    EXPECT_EQ(mem->Size(), 70 * frameBytes[format]) << format;
    if (format == 1) {  // +1.0 saturates at the largest 24-bit value
      const uint8_t* b = mem->Memory();
      EXPECT_EQ(b[0] | (b[1] << 8) | (b[2] << 16), 0x7FFFFF);
    }
    if (format == 3) {
      float v;
      std::memcpy(&v, mem->Memory(), 4);
      EXPECT_EQ(v, 32768.0f);
    }
    FXTracks[t].RecStream.reset();
  }
  TrackRecordingState = 0;
  PlayState = 0;
}

TEST_F(MixerProcess, ALiveRecordingStopsAtTheWAVFormatsLimitAndItsCloseSaysSo) {
  // The size counter starts 50 frames below the limit of 32-bit sizes.
  const int32_t t = 9;
  PlayState = 1;
  TrackRecordingState = 2;
  auto stream = std::make_unique<TMemoryStream>();
  TMemoryStream* mem = stream.get();
  FXTracks[t].RecStream = std::move(stream);
  FXTracks[t].RecFileName = "take.wav";
  FXTracks[t].RecFormat = 2;
  FXTracks[t].RecFrameBytes = 8;
  FXTracks[t].RecDataPos = 0;
  // A start position of 0 and no skip stand for a recording already under way, so the first block
  // writes at once, without a tick.
  FXTracks[t].RecStartPos = 0;
  FXTracks[t].RecSkip = 0;
  FXTracks[t].RecDataBytes = kMaxRecordingDataBytes - 50 * 8;
  FXTracks[t].RecFull = 0;
  // The first block has room for 50 of its 100 frames, 400 bytes. The other two must add nothing.
  for (int block = 0; block < 3; ++block) {
    Fill(t, 0.5f, 100);
    Process(t, 100);
  }
  EXPECT_EQ(mem->Size(), 50 * 8);  // the frames that fitted, then nothing
  EXPECT_EQ(FXTracks[t].RecDataBytes, kMaxRecordingDataBytes);
  EXPECT_TRUE(CloseTrackRecordingData(t, false));  // kept, as far as the format goes
  // The close succeeds and still leaves a message, so a caller has to read the error text even
  // after a true result.
  EXPECT_NE(TrackRecordingError(t).find("size limit of 4 GB (take.wav)"), std::string::npos) << TrackRecordingError(t);
  FinishTrackRecording(t, false, false);
  FXTracks[t].RecFileName.clear();
  TrackRecordingState = 0;
  PlayState = 0;
}

TEST_F(MixerProcess, ADisabledTrackMetersItsLevelThenSendsSilence) {
  const int32_t t = 4;
  // Meters are fed only while metering is on.
  for (bool metering : {false, true}) {
    MetersOn = metering;
    ResetAudioMeter(FXTracks[t].Meter);
    FXTracks[t].Enabled = 0;
    Fill(t, 0.5f, 256);
    // The master is cleared first, so anything the disabled track still sent would show up in it.
    std::fill(FXTracks[0].Buffer, FXTracks[0].Buffer + 512, 0.0f);
    Process(t, 256);
    EXPECT_FALSE(FXTracks[t].HasSignal);
    EXPECT_EQ(FXTracks[0].Buffer[0], 0.0f);
    EXPECT_EQ(FXTracks[t].Buffer[0], 0.0f);
    // The meter has to be fed before the buffer is silenced, or the 0.5 would never reach it. The
    // sum is positive if either peak is.
    EXPECT_EQ(FXTracks[t].Meter.Peaks[0] + FXTracks[t].Meter.Peaks[2] > 0.0f, metering);
  }
  MetersOn = false;
  FXTracks[t].Enabled = 1;
}

}  // namespace
}  // namespace kw::test
