// Playing curves for a voice: sections, loops, release and arpeggiator breaks.
#include <gtest/gtest.h>

#include <vector>

#include "audio/CustomMEnvelope.h"
#include "audio/MEnvelope.h"

namespace kw {
namespace {

// Adds points from (time offset, value) pairs after a first point of value v0 at time 0.
template <class T>
void Draw(T& e, float v0, std::initializer_list<std::pair<double, float>> points) {
  e.Points.clear();
  e.AddPoint(0, v0, 0);
  for (const auto& [offset, value] : points) e.AddPoint(offset, value, 0);
  e.Recalculate();
}

TEST(CustomMEnvelopePlay, ADisabledCurveEndsAtOnce) {
  TCustomMEnvelope c;
  TMEnvelope e;
  for (TCustomMEnvelope* curve : {static_cast<TCustomMEnvelope*>(&c), static_cast<TCustomMEnvelope*>(&e)}) {
    Draw(*curve, 0.5f, {{1, 1}});
    curve->Enabled = 0;
    TMEnvPlayState s;
    curve->InitPlayState(s);
    EXPECT_EQ(s.State, 9);
    EXPECT_EQ(s.Value, 0);
    curve->Advance(s, 0.5);
    EXPECT_EQ(s.Value, 0);
  }
}

TEST(CustomMEnvelopePlay, ALoopCyclesUntilReleasedThenCarriesOnFromItsValue) {
  TCustomMEnvelope c;
  Draw(c, 0, {{1, 1}, {1, 0.2f}, {1, 1}, {1, 0}});
  c.SetLoop(1, 3);
  TMEnvPlayState s;
  c.InitPlayState(s);
  EXPECT_EQ(s.State, 3);
  std::vector<float> values;
  for (int i = 0; i < 12; ++i) {
    c.Advance(s, 0.5);
    values.push_back(s.Value);
  }
  // Up to 1, down to 0.2 and up again, round the loop.
  const std::vector<float> expected = {0.5f, 1, 0.6f, 0.2f, 0.6f, 1, 0.6f, 0.2f, 0.6f, 1, 0.6f, 0.2f};
  for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], expected[i], 1e-5) << i;
  EXPECT_EQ(s.Stage, 4);
  c.Advance(s, 0.25);  // 0.4 on the way up
  c.Release(s);
  EXPECT_EQ(s.State, 6);
  c.Advance(s, 1e-6);
  EXPECT_NEAR(s.Value, 0.4f, 1e-4);
  c.Advance(s, 0.5);
  EXPECT_NEAR(s.Value, 0.2f, 1e-4);  // halfway to the drawn release's end
  c.Advance(s, 0.6);
  EXPECT_EQ(s.State, 9);
  EXPECT_NEAR(s.Value, 0, 1e-6);
}

TEST(CustomMEnvelopePlay, ReleasingInTheAttackIsContinuous) {
  TMEnvelope e;
  Draw(e, 0, {{1, 1}, {1, 0.5f}, {1, 0}});
  e.DecayPoint = 1;
  e.SustainPoint = 2;
  e.Recalculate();
  TMEnvPlayState s;
  e.InitPlayState(s);
  EXPECT_EQ(s.State, 1);
  e.Advance(s, 0.3);
  const float before = s.Value;
  EXPECT_NEAR(before, 0.3f, 1e-5);
  e.Release(s);
  e.Advance(s, 1e-6);
  EXPECT_NEAR(s.Value, before, 1e-4);
  e.Advance(s, 0.5);
  EXPECT_NEAR(s.Value, 0.15f, 1e-3);
  e.Advance(s, 1);
  EXPECT_EQ(s.State, 9);
}

TEST(CustomMEnvelopePlay, ADecayKnobOfZeroHoldsAtTheLoopStart) {
  for (int32_t decay : {0, 128}) {
    TMEnvelope e;
    Draw(e, 0, {{1, 1}, {1, 0.6f}, {1, 0.2f}, {1, 0.6f}, {1, 0}});
    e.DecayPoint = 1;
    e.SetLoop(2, 4);
    e.Knobs[1] = decay;
    e.Recalculate();
    TMEnvPlayState s;
    e.InitPlayState(s);
    float lowest = 1;
    for (int i = 0; i < 20; ++i) {
      e.Advance(s, 0.25);
      if (i >= 4) lowest = std::min(lowest, s.Value);
    }
    if (decay == 0) {
      EXPECT_FLOAT_EQ(lowest, 0.6f);
      EXPECT_EQ(s.Rate, 0);
    } else {
      EXPECT_FLOAT_EQ(lowest, 0.2f);  // the loop runs
    }
  }
}

TEST(CustomMEnvelopePlay, ArpeggiatorBreaksMoveTheCounterAndHold) {
  TCustomMEnvelope c;
  Draw(c, 0, {{1, 0.25f}, {1, 0.5f}, {1, 0.75f}, {1, 1}, {1, 0}});
  for (int i = 1; i <= 4; ++i) c.Points[i].ArpBreak = 3;  // "next"
  c.SustainPoint = 4;
  c.Recalculate();
  ASSERT_TRUE(c.ArpActive);
  TMEnvPlayState s;
  c.InitPlayState(s);
  s.ArpCount = 3;
  s.ArpTarget = 1;
  const int32_t counters[] = {1, 2, 0, 1};
  const bool holds[] = {false, true, true, false};
  // Halfway to the next point: moving on, or held at the break's value.
  const float halfway[] = {0.375f, 0.5f, 0.75f, 1.0f};
  for (int i = 0; i < 4; ++i) {
    c.Advance(s, i == 0 ? 1 : 0.5);
    EXPECT_EQ(s.ArpCounter, counters[i]) << i;
    EXPECT_EQ(s.ArpHold != 0, holds[i]) << i;
    c.Advance(s, 0.5);
    EXPECT_NEAR(s.Value, halfway[i], 1e-6) << i;
  }
}

TEST(CustomMEnvelopePlay, AReleaseWaitsForABreakAhead) {
  TCustomMEnvelope c;
  Draw(c, 0, {{1, 0.5f}, {1, 1}, {1, 0.5f}, {1, 0}});
  c.Points[2].ArpBreak = 2;
  c.SustainPoint = 3;
  c.Recalculate();
  TMEnvPlayState s;
  c.InitPlayState(s);
  s.ArpCount = 2;
  s.ArpTarget = 0;
  c.Advance(s, 1.5);  // past the first point: the counter starts
  s.ArpCounter = 0;
  c.Release(s);
  EXPECT_EQ(s.State, 5);
  c.Advance(s, 1);  // the break at point 2 releases
  EXPECT_EQ(s.State, 6);
  EXPECT_EQ(s.ArpCounter, -1);
  c.Advance(s, 2);
  EXPECT_EQ(s.State, 9);
}

TEST(CustomMEnvelopePlay, AGlobalEnvelopeStartsFromItsRunningState) {
  TMEnvelope e;
  Draw(e, 0, {{1, 1}, {1, 0}});
  e.SyncFlags = kSyncGlobal;
  TMEnvPlayState global;
  e.InitPlayState(global);
  e.Advance(global, 0.5);
  global.Phase = 1234;
  global.SectionScales[0] = 7;
  e.GlobalState = &global;
  TMEnvPlayState s;
  e.InitPlayState(s);
  EXPECT_EQ(s.Index, global.Index);
  EXPECT_EQ(s.Position, global.Position);
  EXPECT_EQ(s.Phase, 1234u);
  EXPECT_EQ(s.SectionScales[0], 1);  // the voice's own scales
  e.Advance(s, 0.25);
  EXPECT_NEAR(s.Value, 0.75f, 1e-6);
  // A counter that already runs starts the voice held at its value.
  global.ArpCounter = 2;
  global.ArpValue = 0.3f;
  e.InitPlayState(s);
  EXPECT_TRUE(s.ArpHold);
  EXPECT_EQ(s.StartValue, 0.3f);
  e.SyncFlags = 0;
  e.InitPlayState(s);
  EXPECT_EQ(s.Index, 0);
  EXPECT_FALSE(s.ArpHold);
}

TEST(CustomMEnvelopePlay, StartingLaterWrapsIntoTheLoop) {
  TCustomMEnvelope c;
  Draw(c, 0, {{1, 1}, {1, 0}, {1, 1}, {1, 0}});
  c.SetLoop(1, 3);
  EXPECT_DOUBLE_EQ(c.WrapIntoLoop(0.5), 0.5);
  EXPECT_DOUBLE_EQ(c.WrapIntoLoop(4.5), 2.5);
  TMEnvPlayState s;
  c.StartAt(s, 4.5);
  EXPECT_NEAR(s.Value, 0.5f, 1e-5);
  // A start before the curve's time spreads its first segment over that time.
  c.StartAt(s, -2);
  EXPECT_DOUBLE_EQ(s.Rate, 0.5);
  // A loop whose segments take no time holds instead of cycling for ever.
  TCustomMEnvelope z;
  Draw(z, 0, {{1, 1}, {1, 0.5f}, {1, 1}, {1, 0}});
  z.SetLoop(1, 3);
  TMEnvPlayState h;
  z.InitPlayState(h);
  h.SectionScales[1] = 0;
  z.Advance(h, 10);
  EXPECT_EQ(h.Rate, 0);
}

}  // namespace
}  // namespace kw
