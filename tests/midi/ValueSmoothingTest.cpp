// Glides: a smoothed link's target moves toward each value one step per song tick, at 140
// BPM and 96 ticks a beat.
#include <gtest/gtest.h>

#include <cmath>

#include "core/EngineLocks.h"
#include "midi/LiveFixture.h"
#include "midi/MIDIInDevice.h"
#include "midi/RemoteControlServices.h"
#include "song/EventIDs.h"
#include "song/SongClock.h"

namespace kw {
namespace {

class Glides : public test::LiveFixture {
 protected:
  void SetUp() override {
    LiveFixture::SetUp();
    AddChannels(1);
    SavedTempo = SongTempo;
    SavedPPQ = SongPPQ;
    SongTempo = 140;
    SongPPQ = 96;
    EventValueQueue.clear();
  }
  void TearDown() override {
    EventValueQueue.clear();
    SongTempo = SavedTempo;
    SongPPQ = SavedPPQ;
    LiveFixture::TearDown();
  }
  void Glide(int32_t id, int32_t target, int32_t speed) {
    TMixerLockScope mixer;
    TSongLockScope song;
    SetSmoothedEventValue(id, target, speed, 433);
  }
  void SetVolume(int32_t v16) { ProcessEventValue(0, v16, REC_Apply | REC_Normalized); }
  int32_t Volume16() { return GetEventValueNorm16(0, kNoEvent, false); }
  // Steps until the glide is gone; the number of steps, or -1 past the limit.
  int Run(int limit = 1000) {
    for (int i = 1; i <= limit; ++i) {
      StepControllerGlides();
      if (EventValueQueue.empty()) return i;
    }
    return -1;
  }
  double SavedTempo = 0;
  int32_t SavedPPQ = 0;
};

TEST_F(Glides, TheSpeedChoosesTheTimeAndTheSmoother) {
  struct {
    int32_t Speed;
    double Factor, Ticks;
    int32_t Kind;
  } const cases[] = {
      {469, 1.9989, 44.78, skThreePoles},
      {-1024, 10, 224, skOnePole},
      {1, 0.00234, 0.05, skThreePoles},
      {4000, 10, 224, skThreePoles},    // a damaged speed counts as 1024
      {-4000, 10, 224, skOnePole},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Speed);
    EXPECT_NEAR(GlideTimeFactor(c.Speed), c.Factor, 0.0001 + c.Factor * 1e-4);
    EXPECT_NEAR(GlideTimeFactor(c.Speed) * SongTempo * SongPPQ / 600, c.Ticks, 0.01);
    EventValueQueue.clear();
    SetVolume(0);
    Glide(0, 65536, c.Speed);
    ASSERT_EQ(EventValueQueue.size(), 1u);
    EXPECT_EQ(EventValueQueue[0].Coefs.Kind, c.Kind);
  }
  // The longest time, one pole: about a second of ticks to come within 64 of the target.
  EventValueQueue.clear();
  SetVolume(0);
  Glide(0, 65536, -1024);
  const int steps = Run();
  EXPECT_GT(steps, 224);
  EXPECT_LT(steps, 224 * 8);
  // The shortest is held to the three-pole smoother's own shortest time, ten ticks.
  SetVolume(0);
  Glide(0, 65536, 1);
  EXPECT_LT(Run(), 32);
  EXPECT_EQ(Volume16(), 65536);
}

TEST_F(Glides, AGlideMovesTowardItsTargetAndEndsOnIt) {
  SetVolume(0);
  Glide(0, 65536, 469);
  ASSERT_EQ(EventValueQueue.size(), 1u);
  EXPECT_EQ(EventValueQueue[0].Current, 0);
  EXPECT_EQ(Volume16(), 0);  // nothing moves before the first tick
  EXPECT_EQ(GetEventValueNorm(0, kNoEvent, true), 1.0);  // readers see the target meanwhile
  EXPECT_EQ(GetSmoothedEventValue(0, true), ProcessEventValue(0, 65536, REC_Normalized));
  int32_t last = 0;
  int steps = 0;
  while (!EventValueQueue.empty() && steps < 500) {
    StepControllerGlides();
    ++steps;
    EXPECT_GE(Volume16(), last);
    last = Volume16();
  }
  EXPECT_GT(steps, 10);
  EXPECT_LT(steps, 300);
  EXPECT_EQ(Volume16(), 65536);
}

TEST_F(Glides, ASecondValueMovesOnlyTheTarget) {
  SetVolume(0);
  Glide(0, 65536, 469);
  for (int i = 0; i < 5; ++i) StepControllerGlides();
  const TSmootherCoefs coefs = EventValueQueue[0].Coefs;
  Glide(0, 1000, -1024);
  ASSERT_EQ(EventValueQueue.size(), 1u);
  EXPECT_EQ(EventValueQueue[0].Target, 1000);
  EXPECT_EQ(EventValueQueue[0].Coefs.Kind, coefs.Kind);
  EXPECT_EQ(EventValueQueue[0].Coefs.C0, coefs.C0);
  EXPECT_GT(Run(), 0);
  EXPECT_EQ(EventValueQueue.size(), 0u);
  EXPECT_NEAR(Volume16(), 1000, 65536 / 12800);  // the volume's raw steps
}

TEST_F(Glides, NearOrCrossedTargetsEndTheGlideOnTheTarget) {
  // Within 64: the first step snaps.
  SetVolume(40000);
  const int32_t start = Volume16();
  Glide(0, start + 60, -1024);
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(ProcessEventValue(0, 0, REC_ReadBack), ProcessEventValue(0, start + 60, REC_Normalized));

  // Redirected to just ahead of where a rising glide is: its next step crosses, and it stops
  // on the target.
  SetVolume(0);
  Glide(0, 65536, 469);
  int32_t previous = 0;
  for (int i = 0; i < 10; ++i) {
    previous = EventValueQueue[0].Current;
    StepControllerGlides();
  }
  const int32_t at = EventValueQueue[0].Current;
  ASSERT_GT(at - previous, 2 * 70);  // moving fast enough to pass it
  Glide(0, at + 70, 469);
  StepControllerGlides();
  EXPECT_TRUE(EventValueQueue.empty());
  EXPECT_EQ(ProcessEventValue(0, 0, REC_ReadBack), ProcessEventValue(0, at + 70, REC_Normalized));
}

TEST_F(Glides, AChangeByTheUserEndsTheGlide) {
  SetVolume(0);
  Glide(0, 65536, 469);
  StepControllerGlides();
  EXPECT_EQ(EventValueQueue.size(), 1u);  // its own steps keep it
  ProcessEventValue(0, 100, REC_Apply | REC_UserChange | REC_KeepQueued);
  EXPECT_EQ(EventValueQueue.size(), 1u);
  ProcessEventValue(0, 100, REC_Apply | REC_UserChange);
  EXPECT_TRUE(EventValueQueue.empty());
}

TEST_F(Glides, ASmoothedLinkGlidesFromAControllerAndKeepsItsStoredSpeed) {
  ResetRemoteLinks(1, false);
  auto link = NewRemoteControl(lfController | lfSmoothing);
  link->ControllerKey = 7;
  link->EventID = 0;
  link->Speed = 4000;  // beyond the range: used as 1024
  ControllerLinks.push_back(std::move(link));
  SetVolume(0);
  TMIDIInDevice device;
  device.Port = -1;
  device.InputCallback(0x7F07B0, {}, kPortInputFlags);
  ASSERT_EQ(EventValueQueue.size(), 1u);
  EXPECT_EQ(EventValueQueue[0].Target, 65536);
  EXPECT_EQ(Volume16(), 0);
  EXPECT_EQ(ControllerLinks[0]->Speed, 4000);
  EXPECT_GT(Run(), 224);
  EXPECT_EQ(Volume16(), 65536);
  ResetRemoteLinks(1, false);
}

}  // namespace
}  // namespace kw
