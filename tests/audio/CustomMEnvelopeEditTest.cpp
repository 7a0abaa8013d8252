// Editing curves: points, markers, cleaning, decimation, length and whole-curve transforms.
#include <gtest/gtest.h>

#include <vector>

#include "audio/CustomMEnvelope.h"
#include "audio/MMap.h"

namespace kw {
namespace {

// A curve from (absolute time, value) pairs; the first time is the first point's offset.
struct TCurve : TCustomMEnvelope {
  TCurve(std::initializer_list<std::pair<double, float>> points) {
    Points.clear();
    double previous = 0;
    for (const auto& [time, value] : points) {
      AddPoint(time - previous, value, 0);
      previous = time;
    }
    Recalculate();
  }
  std::vector<double> Times() const {
    std::vector<double> t;
    for (int32_t i = 0; i <= LastIndex(); ++i) t.push_back(GetPointTime(i));
    return t;
  }
  std::vector<float> Values() const {
    std::vector<float> v;
    for (const TMEnvPoint& p : Points) v.push_back(p.Value);
    return v;
  }
};

// Point times within single-precision rounding.
void ExpectTimes(const TCurve& c, const std::vector<double>& expected) {
  const std::vector<double> t = c.Times();
  ASSERT_EQ(t.size(), expected.size());
  for (size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], expected[i], 1e-6) << "point " << i;
}

TEST(CustomMEnvelopeEdit, InsertingPointsKeepsTheFirstAndLaterTimes) {
  TCurve c{{0.5, 0}, {1, 1}, {2, 0}};
  // At an existing point's time: after it, with offset 0.
  EXPECT_EQ(c.InsertPoint(1, 0.3f, 0), 2);
  EXPECT_EQ(c.Points[2].TimeOffset, 0);
  ExpectTimes(c, {0.5, 1, 1, 2});
  // Before the first point: index 1.
  EXPECT_EQ(c.InsertPoint(0.2, 0.1f, 0), 1);
  EXPECT_EQ(c.Points[1].TimeOffset, 0);
  ExpectTimes(c, {0.5, 0.5, 1, 1, 2});
  // Between points, later points keep their times; markers follow.
  c.SustainPoint = 4;
  EXPECT_EQ(c.InsertPoint(1.5, 0.7f, 0), 4);
  EXPECT_EQ(c.SustainPoint, 5);
  ExpectTimes(c, {0.5, 0.5, 1, 1, 1.5, 2});
  // SplitAt finds a point or adds one on the curve.
  EXPECT_EQ(c.SplitAt(1.5), 4);
  const int32_t k = c.SplitAt(1.75);
  EXPECT_EQ(k, 5);
  EXPECT_FLOAT_EQ(c.Points[k].Value, 0.35f);
  EXPECT_EQ(c.FindPointAt(3), -1);
}

TEST(CustomMEnvelopeEdit, DeletingAndMovingPoints) {
  TCurve c{{0, 0}, {1, 1}, {2, 0.5f}, {3, 0.5f}, {4, 0}};
  c.DeletePoint(0);
  EXPECT_EQ(c.Points.size(), 5u);
  c.DecayPoint = 1;
  c.LoopStartPoint = 2;
  c.SustainPoint = 3;
  c.DeletePoint(2);  // the loop start
  EXPECT_EQ(c.LoopStartPoint, -1);
  EXPECT_EQ(c.SustainPoint, 2);
  EXPECT_EQ(c.DecayPoint, 1);
  ExpectTimes(c, {0, 1, 3, 4});

  TCurve l{{0, 0}, {1, 1}, {2, 0.2f}, {3, 1}, {4, 0}};
  l.SetLoop(1, 3);
  l.SetPoint(1, false, 1, 0.6f);  // the loop start carries the loop end along
  EXPECT_FLOAT_EQ(l.Points[3].Value, 0.6f);
  // A point cannot pass the next one; the next keeps its time.
  l.SetPoint(2, false, 5, 0.2f);
  ExpectTimes(l, {0, 1, 3, 3, 4});
  // Sliding moves the later points with it.
  l.SetPoint(2, true, 1.5, 0.2f);
  ExpectTimes(l, {0, 1, 2.5, 2.5, 3.5});
  // A map's end stays: sliding takes the time from its last segment.
  TMMap m;
  m.Reset();
  m.InsertPoint(0.5, 0.3f, 0);
  m.SetPoint(1, true, 0.75, 0.3f);
  EXPECT_DOUBLE_EQ(m.GetLength(), 1.0);
  EXPECT_DOUBLE_EQ(m.GetPointTime(1), 0.75);
  m.SetPoint(2, true, 0.1, 0.3f);  // the last point of a map does not move
  EXPECT_DOUBLE_EQ(m.GetLength(), 1.0);
}

TEST(CustomMEnvelopeEdit, MarkersAndLoops) {
  TCurve c{{0, 0}, {1, 1}, {2, 0.2f}, {3, 0.7f}};
  c.SetLoop(2, 2);  // a loop start at or after its end is dropped
  EXPECT_EQ(c.LoopStartPoint, -1);
  EXPECT_EQ(c.SustainPoint, 2);
  c.SetLoop(1, -1);  // the loop runs to the last point, whose value the start takes
  EXPECT_EQ(c.GetLoopEndIndex(), 3);
  EXPECT_FLOAT_EQ(c.Points[1].Value, 0.7f);
  c.Flags &= ~kEnvAllowLoop;
  c.SetLoop(0, 1);
  EXPECT_EQ(c.LoopStartPoint, 1);

  // A curve ending elsewhere than it starts gets a Hold point back to its start.
  TCurve all{{0, 0.25f}, {1, 1}, {2, 0.5f}};
  all.MakeAllLoop();
  ASSERT_EQ(all.Points.size(), 4u);
  EXPECT_EQ(all.Points[3].CurveType, kCurveHold);
  EXPECT_FLOAT_EQ(all.Points[3].Value, 0.25f);
  EXPECT_EQ(all.LoopStartPoint, 0);
  EXPECT_EQ(all.SustainPoint, 3);
  all.MakeAllLoop();
  EXPECT_EQ(all.Points.size(), 4u);
}

TEST(CustomMEnvelopeEdit, CleaningKeepsWhatMatters) {
  TCurve flat{{0, 0.5f}, {1, 0.5f}, {2, 0.5f}};
  flat.RemoveRedundantPoints();
  ExpectTimes(flat, {0, 2});

  // Tolerance 0 removes points on straight lines only, never protected ones or those
  // before a curved segment.
  TCurve c{{0, 0}, {1, 0.1f}, {2, 0.2f}, {3, 0.3f}, {4, 0.4f}, {5, 0.5f}, {6, 0.6f}, {7, 0.7f}, {8, 0.8f}, {9, 0.9f}};
  c.Points[2].ArpBreak = 1;
  c.Points[6].Tension = 0.5f;  // point 5 comes before a curved segment
  c.SustainPoint = 7;
  c.Recalculate();
  c.Decimate(0, -1, -1);
  ExpectTimes(c, {0, 2, 5, 6, 7, 9});
  EXPECT_EQ(c.SustainPoint, 4);
  EXPECT_EQ(c.Points[1].ArpBreak, 1);

  // Within a tolerance, a wobbly line goes; a clear corner stays.
  TCurve w{{0, 0}, {1, 0.500001f}, {2, 1}, {3, 0}};
  w.Decimate(1.0f / 512, -1, -1);
  ExpectTimes(w, {0, 2, 3});
  // Only points inside the time range are looked at.
  TCurve r{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
  r.Decimate(0, 2.5, 10);
  ExpectTimes(r, {0, 1, 2, 4});
}

TEST(CustomMEnvelopeEdit, LengthAndTransforms) {
  TCurve c{{0, 0.2f}, {1, 0.6f}, {2, 0.4f}};
  c.Length = 4;
  c.FitToLength();
  ExpectTimes(c, {0, 2, 4});
  c.Length = 3;
  c.TrimToLength();
  ExpectTimes(c, {0, 2, 3});
  EXPECT_FLOAT_EQ(c.Points[2].Value, 0.5f);

  TCurve k{{0, 0.3f}, {1, 0.3f}};
  k.ScaleValues(0, 1);
  EXPECT_EQ(k.Values(), (std::vector<float>{0.3f, 0.3f}));
  TCurve s{{0, 0.25f}, {1, 0.75f}, {2, 0.5f}};
  s.ScaleValues(0, 1);
  EXPECT_EQ(s.Values(), (std::vector<float>{0, 1, 0.5f}));
  s.InvertValues();
  EXPECT_EQ(s.Values(), (std::vector<float>{1, 0, 0.5f}));
  s.ScaleTimes(2);
  EXPECT_DOUBLE_EQ(s.GetLength(), 4);
  s.ToAbsoluteTimes();
  EXPECT_FLOAT_EQ(s.Points[2].TimeOffset, 4);
  s.ToRelativeTimes();
  EXPECT_FLOAT_EQ(s.Points[2].TimeOffset, 2);

  // A jump gets a ramp of 0.04 taken from the segment before it.
  TCurve j{{0, 0}, {1, 0}, {1, 1}};
  j.EaseSteepSteps();
  ExpectTimes(j, {0, 0.96, 1});
}

}  // namespace
}  // namespace kw
