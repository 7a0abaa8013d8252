// The tempo tapper through the transport's tap command, with the taps' times given: the
// series' tempo and its restarts, the progress hint, the tempo set, the mute of the first
// taps and the catch-up that brings the playing song onto the beat.
#include <gtest/gtest.h>

#include <vector>

#include "core/HintBar.h"
#include "engine/GlobalTransport.h"
#include "engine/MixThread.h"
#include "engine/RenderFixture.h"
#include "engine/SongTransport.h"
#include "engine/TempoTapper.h"

namespace kw::test {
namespace {

class TempoTapper : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    CreateMixingEngine();
    BeginOfflineOutput();
    OwnTransport = SelfControlled = true;
    PlayRangeStart = 0;
    PlayRangeEnd = EffectiveEnd = kNoEnd;
    SetTempo(140.0, false);
    TapState = {};
    Clock = 100000;
  }
  void TearDown() override {
    SetTransportState(0, 0);
    SetTransportState(0, 0);
    TapTimeOverride = 0;
    TapState = {};
    TapMute = true;
    MasterFadeFactor = 1.0f;
    TransportFXFlags = 0;
    RenderFixture::TearDown();
  }
  // A tap by the transport's tap command, ms after the previous one; its result.
  double Tap(double afterMs) {
    Clock += afterMs;
    TapTimeOverride = Clock;
    ProcessGlobalTransport(106, 1, gtAccept | gtFree, gtAllTargets);
    return TapState.Result;
  }
  double Clock = 0;
};

TEST_F(TempoTapper, TapIntervalsGiveTheTempoOrRestartTheSeries) {
  struct Case {
    std::vector<double> Intervals;  // after a first tap
    double Result;
  };
  const Case cases[] = {
      {{500}, 120},             // two taps half a second apart
      {{500, 500, 900}, -1},    // 900 is about 1.42 times the mean: the series restarts
      {{500, 500, 800}, 100},   // exactly 4/3 of the mean still counts
      {{150}, -1},              // 400 BPM is above 360
      {{2001}, -1},             // just below 30 BPM restarts too
      {{1500, 1500}, 40},
  };
  for (const Case& c : cases) {
    TapState = {};
    EXPECT_EQ(Tap(100000), -1);  // the first tap only starts a series
    double r = 0;
    for (double ms : c.Intervals) r = Tap(ms);
    EXPECT_DOUBLE_EQ(r, c.Result) << c.Intervals.size() << " " << c.Intervals.back();
  }
  // The tap command sets the tempo it found.
  EXPECT_DOUBLE_EQ(SongTempo, 40.0);
}

// The hint counts the taps towards 17 and says when the series is stable.
TEST_F(TempoTapper, TheSeventeenthTapIsStable) {
  Tap(100000);
  EXPECT_EQ(HintBarText(), "Tapping... waiting for more...");
  for (int i = 2; i <= 16; ++i) Tap(500);
  EXPECT_EQ(TapState.Count, 15);
  EXPECT_EQ(HintBarText(), "^^120.000 ^Tapping... waiting for more...");
  Tap(500);
  EXPECT_EQ(TapState.Count, kStableTaps);
  EXPECT_EQ(HintBarText(), "^^120.000 ^Tapping... stabilized.");
}

// While the song plays, the first taps mute the output (it fades back in over the ticks),
// and a tap off the beat speeds the song up or slows it down for a catch-up onto it.
TEST_F(TempoTapper, PlayingTheTapsMuteAndResynchronize) {
  SetTransportState(1, 0);
  ASSERT_EQ(PlayState, 1);
  Tap(100000);
  EXPECT_EQ(TransportFXFlags & tfFadeIn, 0);  // no tempo yet: nothing muted
  for (int i = 0; i < 100; ++i) RenderThroughNextTick();
  Tap(500);
  EXPECT_TRUE(TransportFXFlags & tfFadeIn);
  EXPECT_FLOAT_EQ(MasterFadeFactor, 0.01f);
  EXPECT_FLOAT_EQ(FadeInStep, 1.0f / (7 * TicksPerBeat));
  // The song stood about 4 ticks past a beat: over one beat it is slowed onto it.
  const double p = GetSongPosF();
  const double q = std::nearbyint(p / TicksPerBeat) * TicksPerBeat;
  ASSERT_TRUE(TransportFXFlags & tfTempoNudge);
  EXPECT_NEAR(TempoNudge, TicksPerBeat / (TicksPerBeat - (q - p)), 0.02);
  EXPECT_EQ(TempoNudgeTicks, -TicksPerBeat);
  // Without the Mute box nothing mutes.
  TapMute = false;
  MasterFadeFactor = 1.0f;
  TransportFXFlags = 0;
  Tap(500);
  EXPECT_EQ(TransportFXFlags & tfFadeIn, 0);
}

}  // namespace
}  // namespace kw::test
