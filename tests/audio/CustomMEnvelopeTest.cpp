// Curve streams and state files, segment shapes and rendering.
#include "audio/CustomMEnvelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "EnvelopeTestSupport.h"
#include "WAVTestSupport.h"
#include "audio/MEnvelope.h"
#include "audio/MLFO.h"
#include "audio/MMap.h"
#include "core/Stream.h"
#include "support/TempDir.h"

namespace kw {
namespace {

using test::StreamOf;

// Reads the bytes into the curve; returns how many were consumed.
int64_t ReadInto(TCustomMEnvelope& e, const std::vector<uint8_t>& bytes) {
  TReadOnlyMemoryStream s(bytes.data(), static_cast<int64_t>(bytes.size()));
  e.Serialize(s, false);
  // The position is returned even when the curve refuses the data, which lets a test see how far
  // the reader went before it gave up.
  return s.Position();
}

// A settings block: flags, enabled, decay, loop start, sustain.
test::TBytes& Settings(test::TBytes& b, uint8_t sync, int32_t enabled, int32_t decay, int32_t loop, int32_t sustain) {
  // The block is 20 bytes long, with decay at offset 8, loop start at 12 and sustain at 16. The
  // test with the damaged markers patches those offsets directly.
  return b.U8(sync).U8(0).U8(0).U8(0).I32(enabled).I32(decay).I32(loop).I32(sustain);
}

// An envelope with every kind of content the stream carries.
void FillEnvelope(TMEnvelope& e) {
  // Expects a fresh envelope, which already holds one point. The four added here make five, the
  // count that the stream offsets and size checks below are built on.
  e.AddPoint(0.5, 0.9f, -0.3f);
  e.AddPoint(0.25, 0.4f, 0.6f);
  e.AddPoint(1.0, 0.7f, 0);
  e.AddPoint(0.125, 0.0f, 0.2f);
  e.Points[1].CurveType = kCurveSmooth;
  e.Points[2].CurveType = kCurvePulse;
  e.Points[2].ArpBreak = 3;
  e.SyncFlags = kSyncTempo;
  e.Knobs[1] = 64;
  e.DecayPoint = 1;
  e.SetLoop(2, 3);
}

TEST(CustomMEnvelopeStream, AnotherClassConsumesFourBytesAndANewerVersionEight) {
  TMEnvelope env;
  FillEnvelope(env);
  const std::vector<uint8_t> before = StreamOf(env);
  TMMap map;
  // The class number alone is read. It does not match, so the reader stops after those 4 bytes and
  // leaves the rest of the map's stream alone.
  EXPECT_EQ(ReadInto(env, StreamOf(map)), 4);
  EXPECT_EQ(StreamOf(env), before);

  test::TBytes newer;
  // Everything after the version is well formed, with a 24-byte point, so only the version number
  // can cause the refusal. Class and version make up the 8 bytes consumed.
  newer.I32(kClassEnvelope).I32(4).I32(1).F64(0).F64(1).F32(0).U32(0);
  Settings(newer, 0, -1, -1, -1, -1).I32(1).I32(2).I32(3).I32(4);
  EXPECT_EQ(ReadInto(env, newer.B), 8);
  EXPECT_EQ(StreamOf(env), before);
}

TEST(CustomMEnvelopeStream, AStateFileReloadsIntoAFreshObjectUnchanged) {
  test::TTempDir dir;
  TMEnvelope env;
  FillEnvelope(env);
  SaveLoadEnvelopeFile(env, dir.File("a.tnv"), true);
  TMEnvelope back;
  SaveLoadEnvelopeFile(back, dir.File("a.tnv"), false);
  EXPECT_EQ(StreamOf(back), StreamOf(env));
  // A field dropped by both saving and loading would leave the two streams equal, so the fields
  // are also checked by value.
  EXPECT_EQ(back.DecayPoint, 1);
  EXPECT_EQ(back.LoopStartPoint, 2);
  EXPECT_EQ(back.SustainPoint, 3);
  EXPECT_EQ(back.Points[2].ArpBreak, 3);
  EXPECT_EQ(back.Knobs[1], 64);

  // Where the flags do not allow them, markers, breaks and knobs are left out.
  TMEnvelope plain;
  // The flags must be set before loading, as they decide what is taken from the file. The saved
  // knob of 64 is then ignored, while all five points still arrive.
  plain.Flags = 32;
  SaveLoadEnvelopeFile(plain, dir.File("a.tnv"), false);
  EXPECT_EQ(plain.DecayPoint, -1);
  EXPECT_EQ(plain.LoopStartPoint, -1);
  EXPECT_EQ(plain.SustainPoint, -1);
  EXPECT_EQ(plain.Points[2].ArpBreak, 0);
  EXPECT_EQ(plain.Knobs[1], 128);
  EXPECT_EQ(plain.Points.size(), 5u);

  // LFOs and maps too; a missing file changes nothing.
  TMLFO lfo;
  lfo.AddPoint(1, 1, 0.5f);
  lfo.SpeedKnob = 30000;
  lfo.SetPhaseOffset(0.25);
  lfo.Recalculate();
  SaveLoadEnvelopeFile(lfo, dir.File("l.tnv"), true);
  TMLFO lfoBack;
  SaveLoadEnvelopeFile(lfoBack, dir.File("l.tnv"), false);
  EXPECT_EQ(StreamOf(lfoBack), StreamOf(lfo));
  EXPECT_DOUBLE_EQ(lfoBack.GetPhaseOffset(), 0.25);
  // A failed load must leave the object as the previous load left it, not reset it.
  SaveLoadEnvelopeFile(lfoBack, dir.File("missing.tnv"), false);
  EXPECT_EQ(StreamOf(lfoBack), StreamOf(lfo));
  EXPECT_STREQ(EnvelopeFileFilter, "Envelope state file (*.tnv)|*.tnv");
}

TEST(CustomMEnvelopeStream, OlderVersionsHoldSinglesAndShorterPoints) {
  // Version 0: single offset, single value, the tension only.
  test::TBytes v0;
  v0.I32(kClassEnvelope).I32(0).I32(2);
  v0.F32(0).F32(0.25f).F32(0);
  v0.F32(1.5f).F32(0.75f).F32(-0.5f);
  Settings(v0, 0, -1, -1, -1, -1).I32(100).I32(110).I32(120).I32(130);
  TMEnvelope e;
  // Header 12, two points of 12, settings 20 and knobs 16 make 72 bytes. A wrong point size would
  // shift everything behind it, which the last knob, 130, would reveal.
  EXPECT_EQ(ReadInto(e, v0.B), static_cast<int64_t>(v0.B.size()));
  ASSERT_EQ(e.Points.size(), 2u);
  EXPECT_FLOAT_EQ(e.Points[1].TimeOffset, 1.5f);
  EXPECT_FLOAT_EQ(e.Points[1].Value, 0.75f);
  EXPECT_FLOAT_EQ(e.Points[1].Tension, -0.5f);
  // Version 0 stores no curve type, so the reader has to supply this one.
  EXPECT_EQ(e.Points[1].CurveType, kCurveSingle);
  EXPECT_EQ(e.Knobs[3], 130);

  // Version 1: the full 8 bytes after the value.
  test::TBytes v1;
  v1.I32(kClassEnvelope).I32(1).I32(2);
  // The tension is followed by the curve type, the arpeggiator break and two zero bytes, which
  // makes 16 bytes a point.
  v1.F32(0).F32(0.25f).F32(0).U8(0).U8(0).U8(0).U8(0);
  v1.F32(2).F32(1).F32(0.5f).U8(kCurveStairs).U8(2).U8(0).U8(0);
  Settings(v1, 0, -1, -1, -1, 1).I32(1).I32(2).I32(3).I32(4);
  EXPECT_EQ(ReadInto(e, v1.B), static_cast<int64_t>(v1.B.size()));
  EXPECT_EQ(e.Points[1].CurveType, kCurveStairs);
  EXPECT_EQ(e.Points[1].ArpBreak, 2);
  EXPECT_EQ(e.SustainPoint, 1);

  // The older class 6 keeps its offsets as doubles.
  TCustomMEnvelope old(kClassOldDoubles);
  test::TBytes v6;
  v6.I32(kClassOldDoubles).I32(0).I32(2);
  v6.F64(0).F32(0.5f).F32(0);
  v6.F64(3.25).F32(1).F32(0);
  // No knobs follow the settings for this class, so the stream ends here after 12 + 2 * 16 + 20 =
  // 64 bytes.
  Settings(v6, 0, -1, -1, -1, -1);
  EXPECT_EQ(ReadInto(old, v6.B), static_cast<int64_t>(v6.B.size()));
  ASSERT_EQ(old.Points.size(), 2u);
  EXPECT_DOUBLE_EQ(old.GetLength(), 3.25);
}

TEST(CustomMEnvelopeStream, DamagedStreamsLeaveTheCurveUnchanged) {
  TMEnvelope env;
  FillEnvelope(env);
  const std::vector<uint8_t> good = StreamOf(env);
  const std::vector<uint8_t> before = good;
  struct {
    const char* What;
    int32_t Count;
    // The good stream has 12 bytes of header, 120 of points, 20 of settings and 16 of knobs. Six
    // points would still fit, at 156 of the 168 bytes, but leave too little for the rest, so the
    // error shows only after the points.
    size_t Keep;  // bytes of the good stream kept (0: all)
  } cases[] = {
      {"negative count", -1, 0},
      {"huge count", 0x7FFFFFFF, 0},
      {"one point more than the stream holds", 6, 0},
      {"cut in the settings block", 5, 12 + 5 * 24 + 10},
      {"cut in the knobs", 5, good.size() - 1},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bad = good;
    // The point count sits behind the class and version numbers, at byte 8.
    std::memcpy(bad.data() + 8, &c.Count, 4);
    if (c.Keep) bad.resize(c.Keep);
    TMEnvelope target;
    // Each case gets a freshly filled target, so the reader must not change a curve until the
    // whole stream has proved readable.
    FillEnvelope(target);
    ReadInto(target, bad);
    EXPECT_EQ(StreamOf(target), before) << c.What;
  }

  // Markers that name no point mean none.
  std::vector<uint8_t> wild = good;
  const int32_t far = 9, negative = -7;
  // With five points the valid indices are 0 to 4, so both 9 and -7 name no point. The sustain
  // marker is left valid and has to survive.
  std::memcpy(wild.data() + 12 + 5 * 24 + 8, &far, 4);        // decay
  std::memcpy(wild.data() + 12 + 5 * 24 + 12, &negative, 4);  // loop start
  TMEnvelope target;
  ReadInto(target, wild);
  EXPECT_EQ(target.DecayPoint, -1);
  EXPECT_EQ(target.LoopStartPoint, -1);
  EXPECT_EQ(target.SustainPoint, 3);
  TMEnvPlayState s;
  target.InitPlayState(s);
  // The drawn time up to point 3 is 0.5 + 0.25 + 1 = 1.75. Ten steps of 0.3 go well past it, so
  // the index shows that playing holds at the sustain point.
  for (int i = 0; i < 10; ++i) target.Advance(s, 0.3);
  EXPECT_EQ(s.Index, 3);
}

TEST(CustomMEnvelopeStream, CloneAndCopyKeepClassAndPoints) {
  TMEnvelope env;
  FillEnvelope(env);
  env.TimeBase = 0.5;
  std::unique_ptr<TCustomMEnvelope> c = env.Clone();
  // Clone returns a base pointer, so the cast is what proves that the copy is a full envelope.
  ASSERT_NE(dynamic_cast<TMEnvelope*>(c.get()), nullptr);
  EXPECT_EQ(StreamOf(*c), StreamOf(env));
  EXPECT_EQ(c->TimeBase, 0.5);
  TMLFO lfo;
  CopyEnvelope(lfo, env);  // another class: nothing
  EXPECT_EQ(lfo.Points.size(), 1u);
}

// ---- Shapes ----

// A two-point curve rising from 0 to 1 in one time unit through a segment of this type.
std::unique_ptr<TCustomMEnvelope> Segment(uint8_t type, float tension) {
  auto e = std::make_unique<TCustomMEnvelope>();
  e->Points[0].Value = 0;
  e->AddPoint(1, 1, tension);
  // The type and tension of a segment belong to the point at its end. Recalculate must follow such
  // direct edits, as it derives the segment kind and coefficients.
  e->Points[1].CurveType = type;
  e->Recalculate();
  return e;
}

TEST(CustomMEnvelopeShapes, ShapesOneTable) {
  // An exponential with base k = 1000001 has the value (sqrt(k) - 1) / (k - 1) halfway, about
  // 0.001. The tolerance below is relative because the value is so small.
  const double convex = (std::sqrt(1000001.0) - 1) / 1e6;
  EXPECT_EQ(Segment(kCurveSingle, 0)->Points[1].SegmentKind, kSegmentStraight);
  EXPECT_FLOAT_EQ(Segment(kCurveSingle, 0)->GetValueAt(0.3), 0.3f);
  EXPECT_NEAR(Segment(kCurveSingle, -1)->GetValueAt(0.5), convex, convex * 1e-4);
  EXPECT_FLOAT_EQ(Segment(kCurveStairs, 0)->Points[1].CoefA, 1002);
  EXPECT_EQ(Segment(kCurveWave, 1)->Points[1].SegmentKind, kSegmentStraight);
  EXPECT_FLOAT_EQ(Segment(kCurveWave, 1)->GetValueAt(0.25), 0.25f);

  const struct {
    float Tension;
    int32_t Steps;
  } steps[] = {{0, 1000}, {0.25f, 126}, {0.5f, 16}, {0.75f, 2}, {1, 0}, {-0.5f, 16}};
  for (const auto& c : steps) {
    EXPECT_EQ(Segment(kCurveSmoothStairs, c.Tension)->GetStepCount(1), c.Steps) << c.Tension;
    // Stairs count one step more than smooth stairs when the tension is zero or positive, and the
    // same when it is negative: 17 against 16 at 0.5, but 16 for both at -0.5.
    EXPECT_EQ(Segment(kCurveStairs, c.Tension)->GetStepCount(1), c.Steps + (c.Tension >= 0)) << c.Tension;
  }
  // Shapes that have no steps report -1, which differs from a stepped shape whose count is 0.
  EXPECT_EQ(Segment(kCurveSingle, 0.5f)->GetStepCount(1), -1);

  const struct {
    uint8_t Type;
    float Tension;
    const char* Text;
  } texts[] = {{kCurveSmoothStairs, 0.5f, "17 steps / 50.00%"},
               {kCurveSingle, -0.25f, "25.00%"},
               {kCurveWave, 1, "1 step / 100.00%"}};
  // The text shows one more than the step count, so 16 reads as 17 steps and a single one drops
  // the plural. The sign of the tension is not shown.
  for (const auto& c : texts) EXPECT_EQ(Segment(c.Type, c.Tension)->GetTensionText(1), c.Text);
}

TEST(CustomMEnvelopeShapes, EveryShapeStartsAtItsStartAndBendsByItsTension) {
  // These shapes approach 1 smoothly or by steps before the end. A new curve type enters the loop
  // below by itself, but its end is checked only if it is listed here.
  const uint8_t reachesEnd[] = {kCurveSingle, kCurveDouble,  kCurveStairs, kCurveSmoothStairs, kCurveSingle2,
                                kCurveDouble2, kCurveHalfSine, kCurveSmooth, kCurveSingle3,   kCurveDouble3};
  for (uint8_t type = 0; type < kCurveTypeCount; ++type)
    for (float t : {-0.6f, 0.0f, 0.6f}) {
      auto e = Segment(type, t);
      // Stairs and pulses of a negative tension step up at the start of each step.
      const bool stepsFirst = t < 0 && (type == kCurveStairs || type == kCurvePulse);
      // A first step up has no fixed height, so it is compared with the value at 0.01, which still
      // lies on the same step.
      EXPECT_NEAR(e->GetValueAt(1e-9), stepsFirst ? e->GetValueAt(0.01) : 0, 1e-3) << int(type) << " " << t;
      // At the end time the point's own value counts, even for a shape such as Hold that stays
      // away from it until then.
      EXPECT_FLOAT_EQ(e->GetValueAt(1), 1) << int(type) << " " << t;
      if (std::find(std::begin(reachesEnd), std::end(reachesEnd), type) != std::end(reachesEnd) && t >= 0) {
        EXPECT_NEAR(e->GetValueAt(1 - 1e-7), 1, 0.01) << int(type) << " " << t;
      }
    }
  // Negative tensions bend below the straight line, positive ones above.
  for (uint8_t type : {kCurveSingle, kCurveSingle2, kCurveHalfSine, kCurveSingle3}) {
    EXPECT_LT(Segment(type, -0.6f)->GetValueAt(0.25), 0.25f) << int(type);
    EXPECT_GT(Segment(type, 0.6f)->GetValueAt(0.25), 0.25f) << int(type);
  }
  EXPECT_FLOAT_EQ(Segment(kCurveHold, 0)->GetValueAt(0.99), 0);
  // A pulse alternates between its two levels.
  auto pulse = Segment(kCurvePulse, 0.75f);  // 3 pulses: coefficient 6
  // Coefficient 6 cuts the segment into slices of about 0.167. Time 0.1 falls into the first, at
  // the low level, and 0.25 into the second, at the high one.
  EXPECT_FLOAT_EQ(pulse->GetValueAt(0.1), 0);
  EXPECT_FLOAT_EQ(pulse->GetValueAt(0.25), 1);
}

TEST(CustomMEnvelopeShapes, ASmoothCurveFollowsItsNeighbours) {
  TCustomMEnvelope e;
  e.Points[0].Value = 0;
  for (float v : {0.5f, 1.0f, 0.5f}) {
    e.AddPoint(1, v, 0);
    e.Points.back().CurveType = kCurveSmooth;
  }
  // Runs after all points are in place, because the tangent at a smooth point depends on the
  // points on both sides.
  e.Recalculate();
  // Through a peak the curve flattens: the tangent at the top is 0.
  EXPECT_FLOAT_EQ(e.Points[2].CoefA, 0);
  // A straight line would be at 0.95 here, so 0.97 shows the flattening, and the limit of 1 rules
  // out an overshoot of the peak.
  EXPECT_GT(e.GetValueAt(1.9), 0.97f);
  EXPECT_LE(e.GetValueAt(1.9), 1.0f);
  // A flat segment is straight.
  e.Points[2].Value = 0.5f;
  e.Recalculate();
  EXPECT_EQ(e.Points[2].SegmentKind, kSegmentStraight);
}

TEST(CustomMEnvelopeShapes, RenderingAndComputedFields) {
  auto segment = Segment(kCurveSingle, 0);
  TCustomMEnvelope& e = *segment;
  float out[3] = {-1, -1, -1};
  e.RenderSingles(out, 1, 0);
  EXPECT_EQ(out[0], 0);
  // The -1 put there beforehand shows that nothing is written past the requested count.
  EXPECT_EQ(out[1], -1);
  e.Length = 1;
  e.RenderSingles(out, 3, 0);
  // With 0 as the last argument the values span Length and include both ends, so three of them are
  // 0.5 apart.
  EXPECT_FLOAT_EQ(out[1], 0.5f);
  EXPECT_FLOAT_EQ(out[2], 1);
  double d[2];
  e.RenderDoubles(d, 2, 0.25);
  // Here 0.25 takes the place of Length, so the second of the two values is the curve at 0.25.
  EXPECT_DOUBLE_EQ(d[1], 0.25);
  float from[4];
  e.RenderSinglesFrom(from, 4, 4, 1.5);  // steps of 0.25 starting half a step in
  EXPECT_FLOAT_EQ(from[0], 0);
  EXPECT_FLOAT_EQ(from[1], 0.125f);
  // Value i lies at (i - 0.5) * 0.25, so i = 3 gives 0.625. The first would fall before the curve
  // and takes its start value.
  EXPECT_FLOAT_EQ(from[3], 0.625f);

  // A loop of no length is a sustain point.
  TCustomMEnvelope z;
  for (int i = 0; i < 3; ++i) z.AddPoint(1, 0.5f, 0);
  // The markers are set directly because SetLoop drops a loop start that equals its end.
  // Recalculate then has to cope with the empty loop.
  z.LoopStartPoint = 2;
  z.SustainPoint = 2;
  z.Recalculate();
  EXPECT_TRUE(z.SustainHold);
  z.SustainPoint = 3;
  z.Recalculate();
  // The loop now runs from point 2 to point 3, which takes one time unit, so it can cycle and no
  // hold is needed.
  EXPECT_FALSE(z.SustainHold);
  // The centre comes off every value.
  z.SetBipolar(1);
  EXPECT_TRUE(z.IsBipolar());
  // The stored value is 0.5, the centre of the range, so it reads as 0 once the curve is bipolar.
  EXPECT_DOUBLE_EQ(z.GetPointValue(1, 0), 0);
}

}  // namespace
}  // namespace kw
