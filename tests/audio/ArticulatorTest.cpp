// The articulator: an envelope and an LFO combined by mode into one output.
#include "audio/Articulator.h"

#include <gtest/gtest.h>

#include "core/Stream.h"

namespace kw {
namespace {

// An LFO whose output is a fixed value once advanced.
class TFixedLFO : public TMLFO {
 public:
  float Level = 0.3f;
  void Advance(TMEnvPlayState& state, double dt) const override { state.Output = Level; }
};

TEST(Articulator, ANewOneOutputsItsBase) {
  TArticulator a;
  TArticulatorState s;
  a.InitState(s);
  EXPECT_EQ(s.Output, 0);
  for (int i = 0; i < 10; ++i) {
    a.Advance(s, 0.5);
    EXPECT_EQ(s.Output, 0);
  }
  EXPECT_DOUBLE_EQ(a.GetLength(), 2.5);
  EXPECT_EQ(a.Envelope->DecayPoint, 1);
  EXPECT_EQ(a.Envelope->SustainPoint, 2);
  EXPECT_EQ(a.LFO->SpeedKnob, 40898);
}

TEST(Articulator, TheEnvelopeRisesAndHoldsAtItsSustain) {
  TArticulator a;
  a.Envelope->Enabled = -1;
  a.SetMode(kArtBipolarSum | 0x80);
  EXPECT_EQ(a.Mode, kArtBipolarSum);
  TArticulatorState s;
  a.InitState(s);
  EXPECT_EQ(s.Output, 0);
  a.Advance(s, 0.375);
  EXPECT_GT(s.Output, 0.5f);  // a tension of 0.2 rises early
  EXPECT_LT(s.Output, 1);
  a.Advance(s, 0.375);
  EXPECT_NEAR(s.Output, 1, 1e-6);
  a.Advance(s, 1.5);
  EXPECT_NEAR(s.Output, 0.5, 1e-6);
  for (int i = 0; i < 4; ++i) a.Advance(s, 1);
  EXPECT_NEAR(s.Output, 0.5, 1e-6);
  a.Envelope->Release(s.EnvState);
  a.Advance(s, 0.25);
  EXPECT_NEAR(s.Output, 0, 1e-6);
}

TEST(Articulator, TheLFOMultipliesOrAdds) {
  TArticulator a;
  a.LFO = std::make_unique<TFixedLFO>();
  a.LFO->Enabled = -1;
  a.Base = 1;
  TArticulatorState s;
  a.InitState(s);
  a.SetMode(kArtUnipolarProduct);
  a.Advance(s, 0.1);
  EXPECT_FLOAT_EQ(s.Output, 1.3f);
  a.SetMode(kArtBipolarProduct);
  a.Advance(s, 0.1);
  EXPECT_FLOAT_EQ(s.Output, 1.3f);
  a.SetMode(kArtBipolarSum);
  a.Advance(s, 0.1);
  EXPECT_FLOAT_EQ(s.Output, 1.15f);
  a.SetBipolar(2);
  EXPECT_EQ(a.Envelope->Center, 1.0);
  a.SetClamp(false);
  EXPECT_FALSE(a.LFO->Clamp);
}

TEST(Articulator, StreamOfANewOneAndBack) {
  TArticulator a;
  TMemoryStream m;
  a.Serialize(m, true);
  EXPECT_EQ(m.Size(), 308);  // 16 + 144 (4 envelope points) + 148 (4 LFO points)
  TArticulator b;
  b.Base = 0.25f;
  b.Envelope->Knobs[0] = 7;
  b.LFO->SpeedKnob = 777;
  b.Serialize(m, false);  // at the end: nothing to read, nothing changes
  EXPECT_EQ(b.LFO->SpeedKnob, 777);
  TMemoryStream n;
  b.Serialize(n, true);
  n.SetPosition(0);
  a.Serialize(n, false);
  TMemoryStream again;
  a.Serialize(again, true);
  EXPECT_EQ(again.Bytes(), n.Bytes());
  EXPECT_EQ(a.Base, 0.25f);
  EXPECT_EQ(a.LFO->SpeedKnob, 777);
  // The LFO's phase increment follows the time base.
  a.LFO->SpeedKnob = 40898;
  a.SetTimeBase(1.0 / 44100, 1.0);
  EXPECT_EQ(a.LFO->PhaseInc, 48696);
}

}  // namespace
}  // namespace kw
