// The engine at rest on the stream output: after a while of silence with nothing playing the
// stream thread stops the buffer and sleeps, so the null device's clock sleeps too; MIDI
// input, the transport or a resumed output wake it, and what woke it plays in the second
// block the device takes. Nothing that plays lets it rest. On the multi-channel driver, whose
// buffer switches keep coming, a rest answers them with silence and renders nothing.
#include "engine/EngineRest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "engine/OutputFixture.h"
#include "midi/MIDIInDevice_Plugin.h"
#include "midi/RemoteControlServices.h"
#include "platform/PreciseSleep.h"
#include "song/EventIDs.h"
#include "support/PlayedBlocks.h"

namespace kw::test {
namespace {

bool WaitUntil(const std::function<bool()>& done, int ms = 10000) {
  for (int i = 0; i < ms; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

class EngineRest : public OutputFixture {
 protected:
  void SetUp() override {
    OutputFixture::SetUp();
    Played.Attach();
    // The sampler channel MIDI channel 1 plays, its sample a constant.
    Channel = AddSampleChannel(48000, true);
    SavedMap = MIDIChannelMap()[0];
    MIDIChannelMap()[0] = static_cast<uint8_t>(Channel->ListIndex());
  }
  void TearDown() override {
    CloseOutputDevice();
    TPlayedBlocks::Detach();
    MIDIChannelMap()[0] = SavedMap;
    OutputFixture::TearDown();
  }
  // A note on key 60 of MIDI channel 1 (velocity 0: its end), as the host's MIDI brings it.
  void Note(int32_t velocity) { Host.InputCallback(0x003C90u | (uint32_t(velocity) << 16), {}, kHostInputFlags); }
  // Plays halves on the manual clock until the stream stops for a rest (at most limit halves);
  // the halves it took.
  static int32_t PlayUntilRest(int32_t limit) {
    TStreamBuffer* b = DSStreamBuffer();
    int32_t halves = 0;
    while (b->IsPlaying() && halves < limit) {
      const int32_t end = OutputEndPos + EngineBlockFrames;
      AdvanceNullStreamClock(EngineBlockFrames);
      if (!WaitForOutput(end)) break;
      ++halves;
    }
    return halves;
  }
  static bool OutputAt(int32_t frames) {
    TMixerLockScope lock;
    return OutputEndPos == frames;
  }

  TPlayedBlocks Played;
  TPublicChannel* Channel = nullptr;
  TMIDIInDevice_Plugin Host;
  uint8_t SavedMap = 0;
};

// Waiting for notifications and polling the play cursor alike.
TEST_F(EngineRest, AfterItsSilenceTheStreamRestsAndANoteWakesItIntoTheSecondBlock) {
  for (bool polling : {false, true}) {
    SCOPED_TRACE(polling ? "polling" : "notifications");
    OutputSettings.BufferFrames = 256;
    OutputSettings.DSPolling = polling;
    SlotSilenceLimit = 4 * 256;
    Open(okOwnDevice, "Null device");
    TStreamBuffer* b = DSStreamBuffer();
    ASSERT_NE(b, nullptr);
    // The half after the start (which woke the engine) and four silent halves, then the
    // stream stops and its thread sleeps.
    EXPECT_EQ(PlayUntilRest(40), 5);
    ASSERT_FALSE(b->IsPlaying());
    ASSERT_TRUE(WaitUntil(EngineResting));
    const int32_t rested = OutputEndPos;
    AdvanceNullStreamClock(3 * 256);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(OutputAt(rested));  // nothing renders while it rests
    Played.Take();

    Note(100);
    ASSERT_TRUE(WaitUntil([b] { return b->IsPlaying(); }));
    EXPECT_FALSE(EngineResting());
    // The half rendered on waking is in the second block the device takes.
    for (int i = 1; i <= 2; ++i) {
      AdvanceNullStreamClock(256);
      ASSERT_TRUE(WaitForOutput(rested + (i + 1) * 256));
    }
    const std::vector<TPlayedBlocks::TBlock> blocks = Played.Take();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].FirstSound, -1);
    // The note starts with the block: the song's tick clock started on its first frame.
    EXPECT_GE(blocks[1].FirstSound, 0);
    EXPECT_LT(blocks[1].FirstSound, 8);
    // While the note holds the stream goes on as ever.
    EXPECT_EQ(PlayUntilRest(12), 12);
    Note(0);
    {
      TMixerLockScope lock;
      FlushVoices();
    }
    CloseOutputDevice();
  }
}

// From the rest, on the real clock, at three buffer lengths: the note is in the first or
// second block the device takes after it was sent.
TEST_F(EngineRest, ANoteSentWhileStoppedSoundsWithinTwoBlocks) {
  UseManualStreamClock(false);
  for (int32_t frames : {128, 512, 4096}) {
    SCOPED_TRACE(frames);
    OutputSettings.BufferFrames = frames;
    SlotSilenceLimit = 2 * frames;
    Open(okOwnDevice, "Null device");
    ASSERT_TRUE(WaitUntil(EngineResting));
    // Blocks the last length's note sounded in until its device closed are not this one's.
    Played.Take();
    const int64_t sent = MonotonicNanos();
    Note(100);
    ASSERT_TRUE(WaitUntil([this] { return Played.Sounded(); }));
    const int32_t block = TPlayedBlocks::FirstSoundingBlock(Played.Take(), sent);
    EXPECT_GE(block, 1);
    EXPECT_LE(block, 2);
    Note(0);
    {
      TMixerLockScope lock;
      FlushVoices();
    }
    CloseOutputDevice();
  }
}

// Whatever plays keeps the stream going: the transport, a voice (even a silent one), a glide
// of a value, an effect that sounds by itself. When it ends, the stream rests again.
TEST_F(EngineRest, NothingThatPlaysLetsTheStreamRest) {
  OutputSettings.BufferFrames = 256;
  SlotSilenceLimit = 2 * 256;
  TPublicChannel* silent = AddSampleChannel(4800, true, 0.0f);
  struct TCase {
    const char* Name;
    std::function<void()> Begin, End;
  };
  TGainSlot* hum = nullptr;
  const TCase cases[] = {
      {"the transport plays",
       [] {
         TMixerLockScope lock;
         SetPlayState(1);
       },
       [] {
         TMixerLockScope lock;
         StopPlayback();
       }},
      {"a silent voice holds", [silent] { StartOpenVoice(silent, 60); },
       [] {
         TMixerLockScope lock;
         FlushVoices();
       }},
      {"a value glides", [] { SetSmoothedEventValue(kMainVolumeID, 0, 1024, REC_Apply); },
       [] {
         {
           TMixerLockScope lock;
           TSongLockScope song;
           EventValueQueue.clear();
         }
         ProcessEventValue(kMainVolumeID, 12800, REC_Apply);
       }},
      {"an effect on the master sounds by itself",
       [&hum] {
         TMixerLockScope lock;
         hum = &LoadSlot(0, 0, std::make_unique<TGainSlot>(1.0f, 0.01f));
       },
       [] {
         TMixerLockScope lock;
         MixerSlot(0, 0)->Plugin.reset();
         MixerSlot(0, 0)->SetActive(false);
       }},
  };
  Open(okOwnDevice, "Null device");
  TStreamBuffer* b = DSStreamBuffer();
  ASSERT_NE(b, nullptr);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WakeEngine();
    ASSERT_TRUE(WaitUntil([b] { return b->IsPlaying(); }));
    c.Begin();
    // It plays on for three times its quiet.
    EXPECT_EQ(PlayUntilRest(6), 6);
    EXPECT_FALSE(EngineResting());
    c.End();
    EXPECT_LE(PlayUntilRest(40), 8);
    EXPECT_TRUE(WaitUntil(EngineResting));
  }
  EXPECT_NE(hum, nullptr);
}

// A pause taken while the stream rests restarts it cleared, with its thread following it
// again; closing the output ends a resting thread.
TEST_F(EngineRest, APauseWhileRestingResumesTheStreamAndACloseEndsTheThread) {
  OutputSettings.BufferFrames = 256;
  SlotSilenceLimit = 256;
  Open(okOwnDevice, "Null device");
  TStreamBuffer* b = DSStreamBuffer();
  ASSERT_GT(PlayUntilRest(40), 0);
  ASSERT_TRUE(WaitUntil(EngineResting));
  {
    TPauseOutputScope pause;
    EXPECT_FALSE(b->IsPlaying());
  }
  EXPECT_TRUE(b->IsPlaying());
  ASSERT_TRUE(WaitUntil([] { return !EngineResting(); }));
  const int32_t end = OutputEndPos + 256;
  AdvanceNullStreamClock(256);
  EXPECT_TRUE(WaitForOutput(end));
  ASSERT_GT(PlayUntilRest(40), 0);
  ASSERT_TRUE(WaitUntil(EngineResting));
  // A value the user changes wakes it too (a plugin may sound by its parameters alone).
  ProcessEventValue(kMainVolumeID, 12800, REC_Apply | REC_UserChange);
  ASSERT_TRUE(WaitUntil([b] { return b->IsPlaying(); }));
  ASSERT_GT(PlayUntilRest(40), 0);
  ASSERT_TRUE(WaitUntil(EngineResting));
  CloseOutputDevice();
  EXPECT_EQ(DSThread(), nullptr);
  EXPECT_FALSE(EngineResting());
}

// The multi-channel driver's buffer switches keep coming while the engine rests: each is
// answered with silence and readiness, and nothing renders (no render thread woken, no batch);
// a note wakes the engine and sounds from the start of the next buffer. In the driver's own
// callback and with the render thread alike.
TEST_F(EngineRest, TheMultiChannelDriverHearsSilenceAtRestAndANoteWakesIt) {
  TFakeDriverSetup setup;
  setup.OutputTypes = {stFloat32LSB, stFloat32LSB};
  TFakeDriverScope scope("Fake driver", setup);
  auto firstSound = [](TFakeDriver& d) {
    for (int32_t f = 0; f < d.Frames; ++f) {
      float v;
      std::memcpy(&v, d.LastHalf(0) + 4 * f, 4);
      if (v != 0) return f;
    }
    return -1;
  };
  // One buffer switch, and the render it asked for finished (the render thread finishes its
  // buffer under the mixer lock after the driver has it).
  auto tick = [](TFakeDriver& d) {
    d.Tick();
    TMixerLockScope lock;
  };
  for (bool inCallback : {true, false}) {
    SCOPED_TRACE(inCallback ? "rendered in the driver's callback" : "rendered by the render thread");
    OutputSettings.ASIOMixInBufferSwitch = inCallback;
    SlotSilenceLimit = 4 * 256;
    Open(okMultiChannel, "Fake driver");
    TFakeDriver* d = TFakeDriver::Last;
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->Frames, 256);
    int32_t ticks = 0;
    for (; ticks < 40 && !EngineResting(); ++ticks) tick(*d);
    EXPECT_EQ(ticks, 5) << "the buffer after the start and four silent ones";
    ASSERT_TRUE(EngineResting());
    const int32_t rested = OutputEndPos, ready = d->Ready;
    for (int i = 0; i < 3; ++i) {
      std::memset(d->NextHalf(0), 0x7F, size_t(d->Frames) * 4);
      tick(*d);
      EXPECT_EQ(firstSound(*d), -1) << "silence, whatever the half held";
    }
    EXPECT_EQ(OutputEndPos, rested) << "nothing rendered";
    EXPECT_EQ(d->Ready, ready + 3);

    Note(100);
    EXPECT_FALSE(EngineResting());
    tick(*d);
    EXPECT_EQ(OutputEndPos, rested + 256);
    // The note starts with the buffer: the song's tick clock started on its first frame.
    const int32_t first = firstSound(*d);
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 8);
    Note(0);
    {
      TMixerLockScope lock;
      FlushVoices();
    }
    for (int i = 0; i < 40 && !EngineResting(); ++i) tick(*d);
    EXPECT_TRUE(EngineResting()) << "and rests again";
    CloseOutputDevice();
    EXPECT_FALSE(EngineResting()) << "a closed driver rests no more";
  }
}

}  // namespace
}  // namespace kw::test
