/*
 * Checks the envelope and LFO sets of a channel sample, the wave tables its LFOs read, and the
 * tempo worked out from a sample's length. Parameters are set first, UpdateEnvLFOParams turns them
 * into step sizes and curves, StartEnvelope prepares a state, and each ProcessEnvelope call moves
 * that state on by one song tick. A changed parameter has no effect on the derived values until
 * the update runs again. Expected numbers depend on the global tempo, PPQ and mixing rate, and
 * LFOs with a global phase share the list TempoSyncLFOs.
 */
#include "engine/ChanWAVSample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "audio/SoundProcs.h"
#include "core/QuickList.h"
#include "engine/ChanList.h"
#include "song/SongFixture.h"

namespace kw {
namespace {

class ChanWAVSampleTest : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    SetMixingRate(44100);
    // LFO output is looked up in these tables, so they have to be filled before a test steps an
    // LFO.
    BuildWaveTables();
  }
  void TearDown() override {
    SetMixingRate(44100);
    SongFixture::TearDown();
  }

  // Steps until the stage leaves `stage` (at most limit).
  static int StepsIn(const TEnvLFOParams& s, TEnvLFOState& st, int32_t stage, int limit = 100000) {
    // The call that leaves the stage is counted too. A stage that never ends returns the limit
    // instead of hanging the test.
    int n = 0;
    while (st.Stage == stage && n < limit) {
      ProcessEnvelope(s, st);
      ++n;
    }
    return n;
  }
};

TEST_F(ChanWAVSampleTest, TimeParametersInSongTicksAt140BPM) {
  // Absolute times are song times scaled by tempo / 120: parameter 32950 is 384 ticks in song
  // time, 384 * 140 / 120 = 448 at 140 BPM and 224 at 70. Very small parameters come out as 0
  // steps.
  const struct {
    int32_t Param;
    bool Tempo;
    int32_t Steps;
  } cases[] = {
      {20000, false, 104}, {32950, false, 448}, {20000, true, 89}, {32950, true, 384},
      {100, false, 0},     {0, true, 0},        {101, false, 0},   {65536, true, 12288},
  };
  for (const auto& c : cases) EXPECT_EQ(EnvParamToSamples(c.Param, c.Tempo), c.Steps) << c.Param << " " << c.Tempo;

  // Absolute time follows the tempo, song time does not.
  SetTempo(70.0, false);
  EXPECT_EQ(EnvParamToSamples(32950, false), 224);
  EXPECT_EQ(EnvParamToSamples(32950, true), 384);
}

TEST_F(ChanWAVSampleTest, AnAttackLastsTheSameFramesAtAnyTempo) {
  // A free-time attack is counted in song ticks, so a tempo change recomputes the channel's
  // sets; the attack then lasts as many frames at 70 BPM as at 140.
  ChanList().Clear();
  // The set must belong to a channel in the list, since that is how a change of tempo or PPQ finds
  // it.
  TPublicChannel* c = AddChannel(-1, 0);
  TEnvLFOParams& volume = c->Sample->EnvLFO[elVolume];
  volume.EnvOn = 1;
  SetEnvLFOParam(volume, 3, 30000);  // attack
  UpdateEnvLFOParams(volume);
  auto attackFrames = [&] {
    TEnvLFOState st;
    StartEnvelope(st, volume);
    // SamplesPerTick is read at the current tempo: at 70 BPM a tick is twice as long and the
    // attack takes about half the steps, so the product stays the same.
    return StepsIn(volume, st, esAttack) * SamplesPerTick;
  };
  SetTempo(140.0, true);
  const double at140 = attackFrames();
  SetTempo(70.0, true);
  const double at70 = attackFrames();
  // Guards against an attack of no length, which would also be equal at both tempos.
  EXPECT_GT(at140, 44100 * 0.1);
  // Steps are whole ticks, so rounding may move the end by a tick or so.
  EXPECT_NEAR(at70, at140, 2 * SamplesPerTick);
  // A PPQ change recomputes them too: twice the ticks per step, twice the steps.
  const int32_t steps96 = EnvParamToSamples(30000, false);
  // steps96 is taken before this call, because the conversion uses the PPQ in force.
  ASSERT_TRUE(SetPPQ(192));
  EXPECT_FLOAT_EQ(volume.AttackStep, 1.0f / (2 * steps96 + 1));
  ChanList().Clear();
}

TEST_F(ChanWAVSampleTest, ValuesOutsideTheirRangesAreHeldBeforeConversion) {
  EXPECT_EQ(EnvParamToSamples(842000000, false), EnvParamToSamples(65536, false));
  EXPECT_EQ(EnvParamToSamples(INT32_MAX, true), EnvParamToSamples(65536, true));
  EXPECT_EQ(EnvTimeToParam(-1), 0);
  EXPECT_EQ(EnvTimeToParam(INT32_MIN), 0);
  EXPECT_EQ(EnvTimeToParam(INT32_MAX), 65536);
  // Every parameter at either end of the int range (as a damaged file may set them).
  for (int32_t extreme : {INT32_MIN, INT32_MAX}) {
    TEnvLFOParams s;
    InitEnvLFOParams(s);
    // Index 1 is the on switch, stored as a byte. INT32_MIN would leave 0 there and turn the
    // envelope off, so it is kept at 1.
    for (int p = 0; p < kEnvLFOParamCount; ++p) SetEnvLFOParam(s, p, p == 1 ? 1 : extreme);
    UpdateEnvLFOParams(s);
    TEnvLFOState st;
    StartEnvelope(st, s);
    for (int i = 0; i < 100; ++i) ProcessEnvelope(s, st);
    EXPECT_TRUE(std::isfinite(st.Output)) << extreme;
    EXPECT_TRUE(std::isfinite(st.LFOOutput)) << extreme;
  }
}

TEST_F(ChanWAVSampleTest, TempoBasedParameterOfALength) {
  // One step (48/48) and one beat: the curve gives back about the length in 0.512-step units.
  const int32_t oneStep = EnvTimeToParam(48);
  // 48 * 1000 / 24576 + 1 is 2.953, and its logarithm to base 1001 times 65536 is about 10272.
  EXPECT_EQ(oneStep, static_cast<int32_t>(std::nearbyint(std::log(48000.0 / 24576 + 1) / std::log(1001.0) * 65536)));
  EXPECT_NEAR(EnvParamToSamples(oneStep, true), TicksPerStep, 1);
  EXPECT_EQ(EnvTimeToParam(0), 0);
}

TEST_F(ChanWAVSampleTest, DefaultsAndTheVolumeSet) {
  TChanWAVSample sample;
  for (int n = 0; n < kEnvLFOSets; ++n) {
    const TEnvLFOParams& s = sample.EnvLFO[n];
    EXPECT_EQ(s.EnvAttack, 20000);
    EXPECT_EQ(s.EnvSustain, 50);
    // The sustain parameter is in 128ths: 50 / 128 = 0.390625.
    EXPECT_FLOAT_EQ(s.SustainLevel, 0.390625f);
    EXPECT_EQ(s.LFOSpeed, 32950);
    EXPECT_EQ(s.LFOPhaseStep, static_cast<uint32_t>(4294967296ull / 448));
    // The default attack of 20000 is 104 steps, and the step is 1 / (104 + 1), so it never divides
    // by zero.
    EXPECT_FLOAT_EQ(s.AttackStep, 1.0f / 105);
    EXPECT_EQ(s.LFOTable, WaveTables[wtSine]);
  }
  // The volume set alone is full while its envelope is off; otherwise a channel without a volume
  // envelope would be silent.
  EXPECT_EQ(sample.EnvLFO[elVolume].EnvFlags, efFullWhenOff);
  EXPECT_EQ(sample.EnvLFO[elVolume].ReleaseTension, -101);
  EXPECT_NEAR(sample.EnvLFO[elVolume].ReleaseCurve.Tension, -100.0f, 0.5f);
  EXPECT_EQ(sample.EnvLFO[elPanning].EnvFlags, 0);
  EXPECT_STREQ(EnvLFOTargetNames[elFilterResonance], "Filter resonance");
}

TEST_F(ChanWAVSampleTest, ParametersByIndexInFieldOrder) {
  TEnvLFOParams s;
  InitEnvLFOParams(s);
  // A different value for each index shows any parameter that lands in the wrong field.
  for (int p = 0; p < kEnvLFOParamCount; ++p) SetEnvLFOParam(s, p, 1000 + p);
  EXPECT_EQ(s.EnvFlags, 1000);
  EXPECT_EQ(s.EnvOn, static_cast<uint8_t>(1001));
  EXPECT_EQ(GetEnvLFOParam(s, 1), 1001 & 0xFF);
  EXPECT_EQ(s.EnvAttack, 1003);
  EXPECT_EQ(s.EnvAmount, 1008);
  EXPECT_EQ(s.LFOShape, 1013);
  EXPECT_EQ(s.ReleaseTension, 1016);
  // Starts at 2 because index 1 is cut to a byte: 1001 reads back as 233.
  for (int p = 2; p < kEnvLFOParamCount; ++p) EXPECT_EQ(GetEnvLFOParam(s, p), 1000 + p);
  // 17 is one past the last index: the write is ignored and the read gives 0.
  SetEnvLFOParam(s, 17, 5);
  EXPECT_EQ(GetEnvLFOParam(s, 17), 0);
  EXPECT_EQ(GetEnvLFOParam(s, -1), 0);
}

TEST_F(ChanWAVSampleTest, EnvelopeWalksThroughItsStages) {
  TEnvLFOParams s;
  InitEnvLFOParams(s);
  s.EnvOn = 1;
  s.EnvDelay = 20000;  // 104 steps
  // 64 / 128 gives the sustain level of 0.5 that the decay has to reach.
  s.EnvSustain = 64;
  UpdateEnvLFOParams(s);
  TEnvLFOState st;
  StartEnvelope(st, s);
  EXPECT_EQ(st.Stage, esDelay);
  EXPECT_EQ(st.Output, 0);
  EXPECT_EQ(StepsIn(s, st, esDelay), 104);
  EXPECT_EQ(StepsIn(s, st, esAttack), 105);  // 104 steps of attack, then full
  EXPECT_EQ(st.Output, 1.0f);
  EXPECT_EQ(StepsIn(s, st, esHold), 104);
  StepsIn(s, st, esDecay);
  EXPECT_EQ(st.Stage, esSustain);
  EXPECT_FLOAT_EQ(st.Output, 0.5f);
  // Sustain holds its level through further steps until ReleaseEnvelope is called.
  ProcessEnvelope(s, st);
  EXPECT_FLOAT_EQ(st.Output, 0.5f);
  ReleaseEnvelope(st, s);
  EXPECT_EQ(st.Stage, esRelease);
  StepsIn(s, st, esRelease);
  EXPECT_EQ(st.Stage, esOff);
  EXPECT_EQ(st.Output, 0);
  ReleaseEnvelope(st, s);  // past release: nothing
  EXPECT_EQ(st.Stage, esOff);
}

TEST_F(ChanWAVSampleTest, AttackOf100StartsAtFullLevel) {
  TEnvLFOParams s;
  InitEnvLFOParams(s);
  s.EnvOn = 1;
  s.EnvAttack = 100;
  UpdateEnvLFOParams(s);
  TEnvLFOState st;
  StartEnvelope(st, s);
  // A time of 100 is 0 steps, so StartEnvelope itself passes over the stage; no ProcessEnvelope
  // call is needed to reach full level. With the hold at 100 as well, it goes straight to the
  // decay.
  EXPECT_EQ(st.Output, 1.0f);
  EXPECT_EQ(st.Stage, esHold);
  s.EnvHold = 100;
  UpdateEnvLFOParams(s);
  StartEnvelope(st, s);
  EXPECT_EQ(st.Stage, esDecay);

  // An unused envelope with full output when off (the volume set).
  TEnvLFOParams off;
  InitEnvLFOParams(off);
  off.EnvFlags = efFullWhenOff;
  UpdateEnvLFOParams(off);
  StartEnvelope(st, off);
  EXPECT_EQ(st.Output, 1.0f);
  for (int i = 0; i < 1000; ++i) ProcessEnvelope(off, st);
  EXPECT_EQ(st.Output, 1.0f);
}

TEST_F(ChanWAVSampleTest, SustainZeroEndsTheEnvelopeAfterItsDecay) {
  TEnvLFOParams s;
  InitEnvLFOParams(s);
  s.EnvOn = 1;
  // With no level to hold, the decay leads to esOff and skips the sustain, without a release.
  s.EnvSustain = 0;
  s.DecayTension = 40;
  UpdateEnvLFOParams(s);
  TEnvLFOState st;
  StartEnvelope(st, s);
  // The bound of 5000 ends the loop if the envelope never gets there.
  for (int i = 0; i < 5000 && st.Stage != esOff; ++i) ProcessEnvelope(s, st);
  EXPECT_EQ(st.Stage, esOff);
  EXPECT_EQ(st.Output, 0);
}

TEST_F(ChanWAVSampleTest, ReleaseContinuesFromTheCurrentLevel) {
  TEnvLFOParams s;
  InitEnvLFOParams(s);
  s.EnvOn = 1;
  s.ReleaseTension = -101;
  UpdateEnvLFOParams(s);
  TEnvLFOState st;
  StartEnvelope(st, s);
  while (st.Output < 0.3f) ProcessEnvelope(s, st);
  ASSERT_EQ(st.Stage, esAttack);
  const float level = st.Output;
  ReleaseEnvelope(st, s);
  // The release starts at the point of its curve where the value equals the current level, so a
  // note let go during its attack does not jump to full level first.
  EXPECT_NEAR(TensionCurveValue(s.ReleaseCurve, st.Position), level, 1e-4);
  ProcessEnvelope(s, st);
  EXPECT_LT(st.Output, level);
  EXPECT_GT(st.Output, level * 0.9f);
}

TEST_F(ChanWAVSampleTest, LFOWaitsFadesInAndFollowsTheSongWhenGlobal) {
  TEnvLFOParams s;
  InitEnvLFOParams(s);
  s.LFODelay = 20000;  // 104 steps
  s.LFOAttack = 100;   // no fade
  s.LFOSpeed = 0;      // period below 3 steps: 3
  s.LFOShape = 2;      // square
  UpdateEnvLFOParams(s);
  EXPECT_EQ(s.LFOPhaseStep, static_cast<uint32_t>(4294967296ull / 3));
  TEnvLFOState st;
  StartEnvelope(st, s);
  for (int i = 0; i < 104; ++i) ProcessEnvelope(s, st);
  EXPECT_EQ(st.LFOOutput, 0);
  EXPECT_EQ(st.LFOPhase, 0u);
  // The phase moves before the table is read. A third of a cycle is entry 5461, in the high half
  // of the square; the next step reaches 10922, in the low half.
  ProcessEnvelope(s, st);
  EXPECT_EQ(st.LFOPhase, s.LFOPhaseStep);
  EXPECT_EQ(st.LFOOutput, 1.0f);  // a third of a square cycle
  ProcessEnvelope(s, st);
  EXPECT_EQ(st.LFOOutput, -1.0f);

  // Fade-in: the gain grows by 1/(steps + 1) per step.
  s.LFODelay = 100;
  s.LFOAttack = 20000;
  s.LFOShape = 6;  // saw
  s.LFOSpeed = 32950;
  UpdateEnvLFOParams(s);
  StartEnvelope(st, s);
  ProcessEnvelope(s, st);
  EXPECT_FLOAT_EQ(st.LFOFade, 1.0f / 105);
  // The top 14 bits of the 32-bit phase select one of 16384 entries: 4294967296 / 448 shifted
  // right by 18 is 36.
  EXPECT_FLOAT_EQ(st.LFOOutput, WaveTables[wtSaw][s.LFOPhaseStep >> 18] / 105);

  // Global phase: every listed set moves with the song and jumps with it.
  s.EnvFlags = efGlobalLFO;
  UpdateEnvLFOParams(s);
  UpdateTempoSyncList(s);
  UpdateTempoSyncList(s);  // listed once
  EXPECT_EQ(TempoSyncLFOs->IndexOf(&s), TempoSyncLFOs->Count() - 1);
  const int count = TempoSyncLFOs->Count();
  ResyncTempoSyncLFOs(10);
  // Song position times phase step, wrapping at 32 bits, which is exactly one LFO cycle.
  EXPECT_EQ(s.LFOSyncPhase, 10 * s.LFOPhaseStep);
  AdvanceTempoSyncLFOs();
  EXPECT_EQ(s.LFOSyncPhase, 11 * s.LFOPhaseStep);
  ProcessEnvelope(s, st);
  // A global LFO takes the phase of its set instead of advancing one of its own.
  EXPECT_EQ(st.LFOPhase, s.LFOSyncPhase);
  // The same call removes the set once the flag is clear. The list holds the address of this local
  // variable, so it has to be out before the test returns.
  s.EnvFlags = 0;
  UpdateTempoSyncList(s);
  EXPECT_EQ(TempoSyncLFOs->Count(), count - 1);
  EXPECT_EQ(TempoSyncLFOs->IndexOf(&s), -1);
}

TEST_F(ChanWAVSampleTest, AChannelSampleLeavesTheGlobalListWhenFreed) {
  const int before = TempoSyncLFOs->Count();
  {
    // The inner block runs the destructor before the count is checked; an entry left behind would
    // point to freed memory.
    TChanWAVSample sample;
    sample.EnvLFO[elPitch].EnvFlags = efGlobalLFO;
    UpdateTempoSyncList(sample.EnvLFO[elPitch]);
    EXPECT_EQ(TempoSyncLFOs->Count(), before + 1);
  }
  EXPECT_EQ(TempoSyncLFOs->Count(), before);
}

TEST_F(ChanWAVSampleTest, WaveTables) {
  EXPECT_EQ(WaveTables[wtSine][0], 0);
  // One cycle is 16384 entries, so a quarter is 4096 and a half is 8192.
  EXPECT_FLOAT_EQ(WaveTables[wtSine][4096], 1);
  EXPECT_EQ(WaveTables[wtTriangle][0], 0);
  EXPECT_EQ(WaveTables[wtTriangle][4096], 1);
  EXPECT_EQ(WaveTables[wtTriangle][12288], -1);
  EXPECT_FLOAT_EQ(WaveTables[wtTriangle][2048], 0.5f);
  EXPECT_FLOAT_EQ(WaveTables[wtTriangle][16383], -1.0f / 4096);
  EXPECT_EQ(WaveTables[wtSquare][8191], 1);
  EXPECT_EQ(WaveTables[wtSquare][8192], -1);
  EXPECT_EQ(WaveTables[wtSaw][0], -1);
  EXPECT_EQ(WaveTables[wtSaw][8192], 0);
  EXPECT_EQ(WaveTables[wtRiseHold][0], -1);
  // Rises up to entry 7600, stays at 1 through 13652 and then drops to -1.
  EXPECT_GT(WaveTables[wtRiseHold][7599], 0.999f);
  EXPECT_LT(WaveTables[wtRiseHold][7599], 1.0f);
  EXPECT_EQ(WaveTables[wtRiseHold][7600], 1);
  EXPECT_EQ(WaveTables[wtRiseHold][13652], 1);
  EXPECT_EQ(WaveTables[wtRiseHold][13653], -1);
  for (int i = 1; i < 7600; ++i) EXPECT_GE(WaveTables[wtRiseHold][i], WaveTables[wtRiseHold][i - 1]) << i;
  // The noise is the fixed-seed generator's: the same on every build.
  float peak = 0, sum = 0;
  for (float v : WaveTables[wtNoise]) {
    peak = std::max(peak, std::fabs(v));
    sum += v;
  }
  EXPECT_LE(peak, 1.0f);
  EXPECT_LT(std::fabs(sum / kWaveTableSize), 0.05f);
  std::mt19937 reference(19650218);  // the standard generator, seeded the standard way
  for (int i = 0; i < 3; ++i)
    EXPECT_FLOAT_EQ(WaveTables[wtNoise][i], static_cast<float>(2.0 * reference() / 4294967295.0 - 1));
  // Shapes 0..9 and beyond.
  EXPECT_EQ(LFOShapeTable(7), WaveTables[wtRiseHold]);
  EXPECT_EQ(LFOShapeTable(9), WaveTables[wtSquare]);
  // A shape beyond the known ones falls back to the sine.
  EXPECT_EQ(LFOShapeTable(42), WaveTables[wtSine]);
}

TEST_F(ChanWAVSampleTest, AutomaticTempoCountsWholeBars) {
  // A bar at 140 BPM and 96 PPQ is 384 ticks of 196.875 samples at 44100: 75600 samples,
  // 7560 frames at a sample rate of 4410.
  const struct {
    double Bars;
    double Beats;
  } cases[] = {{1, 4}, {0.7, 2}, {70, 256}, {2.4, 8}, {0.75, 4}};
  // The beats are the power of two nearest on a logarithmic scale: 0.7 bars are 2.8 beats and give
  // 2, 0.75 bars are 3 beats and give 4, and 70 bars are 280 beats and give 256.
  for (const auto& c : cases) {
    TChanWAVSample sample;
    sample.SetFormatInfo(1, kSampleInt16);
    sample.SampleRate = 4410;
    ASSERT_TRUE(sample.SetLength(static_cast<int32_t>(std::lround(7560 * c.Bars)), true));
    sample.Changed();
    EXPECT_TRUE(sample.TempoAuto) << c.Bars;
    // Beats go in as 0, so they are solved from the tempo and the length.
    double beats = 0, tempo = sample.Tempo;
    sample.SolveBeatsOrTempo(beats, tempo, sample.Length);
    EXPECT_NEAR(beats, c.Beats, 1e-9) << c.Bars;
  }
  // A tempo of its own stays; an automatic one is recomputed.
  TChanWAVSample own;
  own.SampleRate = 4410;
  ASSERT_TRUE(own.SetLength(7560, true));
  own.Tempo = 99;
  own.Changed();
  EXPECT_EQ(own.Tempo, 99);
  EXPECT_FALSE(own.TempoAuto);
  own.TempoAuto = true;
  own.Changed();
  // 7560 frames at 4410 last 1.714 seconds, and four beats in that time are 140 BPM.
  EXPECT_NEAR(own.Tempo, 140, 1e-9);
  TChanWAVSample empty;
  // Without a length there is nothing to derive a tempo from, so the automatic flag stays off.
  empty.Changed();
  EXPECT_FALSE(empty.TempoAuto);
}

}  // namespace
}  // namespace kw
