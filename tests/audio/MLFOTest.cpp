// The LFO curve: speed conversions, shape tension, the delay before it starts, freezing, its
// stream part.
#include "audio/MLFO.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/Stream.h"

namespace kw {
namespace {

TEST(MLFO, SpeedConversions) {
  TMLFO lfo;
  lfo.SpeedKnob = 40898;
  // With a cycle of about two seconds, one second is half the 2^32 phase range, 2^31, which is
  // over the cap of 805306368. One sample at 44100 Hz gives 2^31 / 44100 = 48695.8, rounded to
  // 48696.
  EXPECT_EQ(LFOSpeedToPhaseInc(lfo, 1), 805306368u);  // capped
  EXPECT_EQ(LFOSpeedToPhaseInc(lfo, 1.0 / 44100), 48696u);
  lfo.SpeedKnob = 0;
  EXPECT_EQ(LFOSpeedToPhaseInc(lfo, 1), 0u);
  lfo.SpeedKnob = -500;
  EXPECT_EQ(LFOSpeedToPhaseInc(lfo, 1), 0u);
  EXPECT_DOUBLE_EQ(LFOSpeedToPeriod(65536), 0.0625);
  EXPECT_NEAR(LFOSpeedToPeriod(40898), 2.0, 0.001);
  EXPECT_NEAR(TMLFO::PeriodToSpeed(1), 45818.6, 0.05);
  EXPECT_NEAR(LFOSpeedToPeriod(TMLFO::PeriodToSpeed(3.5)), 3.5, 1e-9);
}

TEST(MLFO, ShapeTensionFollowsTheKnob) {
  const struct {
    int32_t Knob;
    double Tension;
  } cases[] = {{0, 0}, {32, 9.63}, {64, 1675}, {96, 8.49e7}, {128, 1e18}, {-64, -1675}};
  for (const auto& c : cases) {
    TMLFO lfo;
    lfo.TensionKnob = c.Knob;
    lfo.Recalculate();
    // The tolerance is 0.2 percent of the expected value because the tensions run from 0 to 1e18.
    // For knob 0 it is zero, so that case has to match exactly.
    EXPECT_NEAR(lfo.Shape.ShapeTension.Tension, c.Tension, std::fabs(c.Tension) * 0.002) << c.Knob;
  }
}

TEST(MLFO, TheFirstPointDelaysTheStart) {
  TMLFO lfo;
  lfo.Points[0].TimeOffset = 0.5f;
  lfo.Points[0].Value = 1;
  lfo.SpeedKnob = 40898;
  lfo.Recalculate();
  TMEnvPlayState s;
  lfo.InitPlayState(s);
  const uint32_t zero = LFOShapeZeroPhase(lfo.Shape);
  EXPECT_EQ(s.Phase, zero);
  // Four steps of 0.1 reach 0.4, short of the first point at 0.5, so output and phase stand still.
  // The step of 0.2 after them ends at 0.6, which leaves 0.1 for the phase to run.
  for (int i = 0; i < 4; ++i) {
    lfo.Advance(s, 0.1);
    EXPECT_EQ(s.Output, 0) << i;
    EXPECT_EQ(s.Phase, zero) << i;
  }
  // The phase runs only for the part of a step after the first point.
  lfo.Advance(s, 0.2);
  EXPECT_EQ(s.Phase, zero + static_cast<uint32_t>(std::nearbyint(0.1 * lfo.EffectivePhaseInc)));
  EXPECT_FLOAT_EQ(s.Output, GetLFOShapeValue(lfo.Shape, s.Phase) * 0.5f);
}

TEST(MLFO, AFrozenLFOKeepsItsPhase) {
  TMLFO lfo;
  lfo.SpeedKnob = 50000;
  lfo.SyncFlags = kSyncFrozen;
  lfo.SetPhaseOffset(0.25);
  lfo.Recalculate();
  EXPECT_GT(lfo.PhaseInc, 0);
  EXPECT_EQ(lfo.EffectivePhaseInc, 0);
  TMEnvPlayState s;
  lfo.InitPlayState(s);
  const uint32_t start = s.Phase;
  // An offset of 0.25 is a quarter of the 2^32 phase range, 0x40000000; the unsigned sum wraps as
  // a phase does.
  EXPECT_EQ(start, LFOShapeZeroPhase(lfo.Shape) + 0x40000000u);
  lfo.Advance(s, 3);
  EXPECT_EQ(s.Phase, start);
  // A global LFO starts new states at its running phase, which StartAt sets.
  lfo.SyncFlags = kSyncGlobal;
  lfo.Recalculate();
  lfo.StartAt(s, 0.5);
  EXPECT_EQ(lfo.RunningPhase, start + static_cast<uint32_t>(std::nearbyint(0.5 * lfo.PhaseInc)));
  TMEnvPlayState t;
  lfo.InitPlayState(t);
  EXPECT_EQ(t.Phase, lfo.RunningPhase);
}

TEST(MLFO, StreamPartAndClone) {
  TMLFO lfo;
  lfo.SpeedKnob = 1234;
  lfo.TensionKnob = -20;
  lfo.SkewKnob = 30;
  lfo.PulseWidthKnob = 40;
  lfo.PhaseOffset = 0x12345678;
  lfo.TimeBase = 0.25;
  lfo.Recalculate();
  TMemoryStream m;
  lfo.Write(m);
  // The single point takes 24 bytes, and the LFO's own part is the last 20, ending in the
  // four-byte phase offset that is cut off below.
  EXPECT_EQ(m.Size(), 12 + 24 + 20 + 20);
  // Version 2 streams have no phase offset.
  std::vector<uint8_t> v2 = m.Bytes();
  v2[4] = 2;
  v2.resize(v2.size() - 4);
  TMLFO old;
  // Starting from a nonzero value shows that reading an old stream clears the offset instead of
  // leaving it alone.
  old.PhaseOffset = 99;
  TReadOnlyMemoryStream in(v2.data(), static_cast<int64_t>(v2.size()));
  old.Serialize(in, false);
  EXPECT_EQ(old.SpeedKnob, 1234);
  EXPECT_EQ(old.PulseWidthKnob, 40);
  EXPECT_EQ(old.PhaseOffset, 0u);
  std::unique_ptr<TCustomMEnvelope> c = lfo.Clone();
  auto* copy = dynamic_cast<TMLFO*>(c.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->PhaseOffset, 0x12345678u);
  EXPECT_EQ(copy->PhaseInc, lfo.PhaseInc);
  EXPECT_EQ(copy->Flags & kEnvAllowDecay, 0);
  EXPECT_TRUE(lfo.CanMovePoint(0));
}

}  // namespace
}  // namespace kw
