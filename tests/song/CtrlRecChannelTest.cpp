/*
 * Checks a container of recorded controller events in tick order, and the operations that fill,
 * thin, scale, copy and smooth it. Items turns the container into a list of position, ID and value
 * for comparing; an ID of -1 marks a free item. AddValue keeps one event per ID and tick on the
 * way in, while events put in with Append rely on DeleteMarked to thin them afterwards.
 * GetEventAtPos takes an index into the container, not a tick.
 */
#include "song/CtrlRecChannel.h"

#include <gtest/gtest.h>

#include "EventItems.h"

#include <cmath>
#include <vector>

namespace kw {
namespace {

using test::Ev;
using test::Items;

TEST(CtrlRecChannel, OneEventPerIdAndTick) {
  TCtrlRecChannel c;
  c.AddValue(10, 5, 1);
  c.AddValue(10, 6, 2);
  int at = c.AddValue(10, 5, 3);
  EXPECT_EQ(at, 0);
  EXPECT_EQ(Items(c), (std::vector<Ev>{{10, 5, 3}, {10, 6, 2}}));
  c.AddValue(0, 7, 9);
  c.AddValue(10, 7, 4);  // behind the events already at tick 10
  EXPECT_EQ(Items(c), (std::vector<Ev>{{0, 7, 9}, {10, 5, 3}, {10, 6, 2}, {10, 7, 4}}));
}

TEST(CtrlRecChannel, AddEventReusesAFreeItemAtItsTick) {
  TCtrlRecChannel c;
  c.AddValue(10, 5, 1);
  // One free item now waits at tick 10, so the AddValue for ID 6 fills it and the count stays at
  // 2.
  c.ReserveTicks(6, 10, 10);
  ASSERT_EQ(c.Count, 2);
  c.AddValue(10, 6, 42);
  EXPECT_EQ(Items(c), (std::vector<Ev>{{10, 5, 1}, {10, 6, 42}}));
}

TEST(CtrlRecChannel, ThinningDropsRepeatsAndKeepsTheLastValueAtATick) {
  struct Case {
    const char* what;
    std::vector<Ev> in;
    std::vector<Ev> out;
  };
  const std::vector<Case> cases = {
      {"a repeated value", {{0, 5, 10}, {24, 5, 10}, {48, 5, 20}}, {{0, 5, 10}, {48, 5, 20}}},
      {"two values at one tick", {{0, 5, 10}, {0, 5, 30}}, {{0, 5, 30}}},
      {"ids thinned apart", {{0, 5, 1}, {0, 6, 1}, {10, 5, 1}, {10, 6, 2}},
       {{0, 5, 1}, {0, 6, 1}, {10, 6, 2}}},
      {"negative positions clamp to 0", {{-5, 5, 1}, {0, 5, 2}, {3, 5, 2}}, {{0, 5, 2}}},
      {"free items go", {{0, -1, 0}, {4, 5, 1}, {8, -1, 0}}, {{4, 5, 1}}},
  };
  for (const Case& k : cases) {
    TCtrlRecChannel c;
    // AddValue would merge {0, 5, 10} and {0, 5, 30} on the way in; Append leaves that work to
    // DeleteMarked.
    for (const Ev& e : k.in) c.Append(e.Pos, e.Id, e.Value);
    c.DeleteMarked();
    EXPECT_EQ(Items(c), k.out) << k.what;
  }
}

TEST(CtrlRecChannel, WithoutAutoThinningDeleteMarkedChangesNothing) {
  TCtrlRecChannel c;
  c.AutoThinning = false;
  c.Append(0, -1, 0);
  c.Append(1, 5, 1);
  c.Append(2, 5, 1);
  c.DeleteMarked();
  EXPECT_EQ(c.Count, 3);
}

TEST(CtrlRecChannel, IntegerRamps) {
  struct Case {
    const char* what;
    int32_t from, to, fromValue, toValue;
    std::vector<Ev> out;
  };
  // Values follow the line in integers: 0 to 2 over three ticks gives 0, 2/3 = 0, 4/3 = 1 and 2.
  // Ticks below 0 are left out but still count for the slope, so the ramp from -5 to 5 starts at
  // tick 0 with value 5. Reversed points swap together with their values.
  const std::vector<Case> cases = {
      {"reversed points", 10, 4, 100, 40,
       {{4, 9, 40}, {5, 9, 50}, {6, 9, 60}, {7, 9, 70}, {8, 9, 80}, {9, 9, 90}, {10, 9, 100}}},
      {"ends before 0", -10, -1, 0, 100, {}},
      {"starts before 0", -5, 5, 0, 10,
       {{0, 9, 5}, {1, 9, 6}, {2, 9, 7}, {3, 9, 8}, {4, 9, 9}, {5, 9, 10}}},
      {"truncating steps", 0, 3, 0, 2, {{0, 9, 0}, {1, 9, 0}, {2, 9, 1}, {3, 9, 2}}},
      {"one tick", 7, 7, 3, 3, {{7, 9, 3}}},
  };
  for (const Case& k : cases) {
    TCtrlRecChannel c;
    c.AddRamp(k.from, k.to, 9, k.fromValue, k.toValue, false);
    EXPECT_EQ(Items(c), k.out) << k.what;
  }
}

TEST(CtrlRecChannel, RampsAcrossTheWholeIntRange) {
  // More ticks than a container holds: nothing is reserved or written.
  TCtrlRecChannel all;
  all.AddValue(5, 9, 1);
  all.AddRamp(0, INT32_MAX, 9, 0, INT32_MAX, false);
  EXPECT_EQ(Items(all), (std::vector<Ev>{{5, 9, 1}}));
  // The line from the far negative end: its steps and values span 2^32 each.
  TCtrlRecChannel tail;
  tail.AddRamp(INT32_MIN, 2, 9, INT32_MIN, INT32_MAX, false);
  const int64_t span = int64_t(2) - INT32_MIN;
  std::vector<Ev> want;
  for (int64_t t = 0; t <= 2; ++t) {
    // The product needs more than 64 bits: at t = 1 it is (2^31 + 1) * (2^32 - 1), just above the
    // largest int64_t.
    const __int128 d = t - int64_t(INT32_MIN);
    want.push_back({int32_t(t), 9, int32_t(INT32_MIN + int64_t(d * (int64_t(INT32_MAX) - INT32_MIN) / span))});
  }
  EXPECT_EQ(Items(tail), want);
  EXPECT_EQ(tail.GetEventAtPos(2)->Value, INT32_MAX);
}

TEST(CtrlRecChannel, RampFillsBetweenOtherIds) {
  TCtrlRecChannel c;
  c.AddValue(2, 1, 11);
  c.AddValue(3, 9, 999);
  // The old value 999 of ID 9 is replaced by the 30 of the line, while ID 1 keeps its event at
  // tick 2 and stays ahead of the new one there.
  c.AddRamp(0, 4, 9, 0, 40, false);
  EXPECT_EQ(Items(c),
            (std::vector<Ev>{{0, 9, 0}, {1, 9, 10}, {2, 1, 11}, {2, 9, 20}, {3, 9, 30}, {4, 9, 40}}));
}

TEST(CtrlRecChannel, FloatRampNeverPassesItsEnd) {
  for (int32_t to : {3, 7, 99, 1000, 4095}) {
    TCtrlRecChannel c;
    c.AddRamp(0, to, 1, 0, 1 << 20, true);  // 0.0 to 1.0 in 20-bit fixed point
    ASSERT_EQ(c.Count, to + 1);
    float prev = -1;
    for (int i = 0; i < c.Count; ++i) {
      float v = EventValueToFloat(c.GetEventAtPos(i)->Value);
      EXPECT_LE(v, 1.0f);
      EXPECT_GE(v, prev);
      prev = v;
    }
    EXPECT_EQ(EventValueToFloat(c.GetEventAtPos(0)->Value), 0.0f);
    EXPECT_EQ(EventValueToFloat(c.GetEventAtPos(c.Count - 1)->Value), 1.0f);
  }
  TCtrlRecChannel down;
  down.AddRamp(0, 9, 1, 1 << 20, 0, true);
  for (int i = 0; i < down.Count; ++i) EXPECT_GE(EventValueToFloat(down.GetEventAtPos(i)->Value), 0.0f);
}

TEST(CtrlRecChannel, ScaleValuesBothWays) {
  TCtrlRecChannel c;
  c.AddValue(0, 1, 0);
  c.AddValue(1, 1, 50);
  c.AddValue(2, 1, 100);
  // The flag picks the direction. With true, integers in 0..100 become floats in 0..1, so 50 turns
  // into 0.5; the call with false needs those floats and spreads them over -100..100, where 0.5
  // lands on 0.
  c.ScaleValues(0, 100, true);
  EXPECT_EQ(EventValueToFloat(c.GetEventAtPos(1)->Value), 0.5f);
  c.ScaleValues(-100, 100, false);
  EXPECT_EQ(Items(c), (std::vector<Ev>{{0, 1, -100}, {1, 1, 0}, {2, 1, 100}}));
  c.ScaleValues(7, 7, true);  // an empty range gives 0, not a division by zero
  for (int i = 0; i < c.Count; ++i) EXPECT_EQ(EventValueToFloat(c.GetEventAtPos(i)->Value), 0.0f);
}

TEST(CtrlRecChannel, AddEventsShiftedTakesTheWindow) {
  TCtrlRecChannel src, dst;
  for (int t : {0, 10, 20, 30}) src.AddValue(t, 1, t);
  dst.AddValue(110, 1, 5);
  // Both ends of the window belong to it, and 100 is added to the source's own ticks: 10 and 20
  // arrive at 110 and 120. The 5 already at tick 110 has the same ID and gives way to 10.
  dst.AddEventsShifted(100, &src, 10, 20, 0);
  EXPECT_EQ(Items(dst), (std::vector<Ev>{{110, 1, 10}, {120, 1, 20}}));
  EXPECT_EQ(Items(src).front(), (Ev{0, 1, 0}));  // the source is unchanged
  dst.AddEvents(&dst, 0);                        // adding a container to itself is harmless
  EXPECT_EQ(dst.Count, 2);
}

TEST(SmoothEvents, FloatLinesStayFloats) {
  TCtrlRecChannel c;
  c.AddValue(0, 3, FloatToEventValue(0.0f));
  c.AddValue(4, 3, FloatToEventValue(1.0f));
  // Both bounds are 0 here and yet the line reaches 1.0, so they don't hold back a float line.
  SmoothEvents(&c, 0, 4, 3, false, true, 0, 0);
  ASSERT_EQ(c.Count, 5);
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(EventValueToFloat(c.GetEventAtPos(i)->Value), i / 4.0f);
}

TEST(SmoothEvents, LinesBetweenEventsOneEventPerTick) {
  TCtrlRecChannel c;
  c.AddValue(0, 3, 0);
  c.AddValue(4, 3, 40);
  c.AddValue(5, 3, 30);
  c.AddValue(2, 8, 77);
  // The range runs to 100, but nothing is written after the last event at tick 5, as there is no
  // further point to draw a line to.
  SmoothEvents(&c, 0, 100, 3, false, false, 0, 100);
  EXPECT_EQ(Items(c), (std::vector<Ev>{{0, 3, 0}, {1, 3, 10}, {2, 8, 77}, {2, 3, 20}, {3, 3, 30},
                                       {4, 3, 40}, {5, 3, 30}}));
}

TEST(SmoothEvents, SplinePassesThroughThePointsWithinBounds) {
  TCtrlRecChannel c;
  const std::vector<std::pair<int, int>> points = {{0, 0}, {20, 100}, {40, 0}, {60, 100}, {80, 50}};
  for (auto [t, v] : points) c.AddValue(t, 3, v);
  SmoothEvents(&c, 0, 80, 3, true, false, 0, 100);
  // One event per tick wherever the value changes, all within the bounds.
  int32_t prevPos = -1;
  for (int i = 0; i < c.Count; ++i) {
    auto* e = c.GetEventAtPos(i);
    EXPECT_EQ(e->Id, 3);
    EXPECT_GT(e->Pos, prevPos);
    EXPECT_GE(e->Value, 0);
    EXPECT_LE(e->Value, 100);
    prevPos = e->Pos;
  }
  EXPECT_GT(c.Count, 40);
  // The curve meets the points: the value in force at each point's tick (repeats are
  // thinned, so it is the last event at or before it) is the recorded one.
  for (auto [t, v] : points) {
    int i = 0;
    // FindPos gives the first index at or after tick t + 1, which makes i - 1 the last event at or
    // before t. The assertion below keeps that index from becoming -1.
    c.FindPos(i, t + 1);
    ASSERT_GT(i, 0);
    EXPECT_NEAR(c.GetEventAtPos(i - 1)->Value, v, 2) << "tick " << t;
  }
}

TEST(SmoothEvents, WithoutEventsOfTheIdOnlyCompacts) {
  TCtrlRecChannel c;
  c.AddValue(0, 1, 5);
  c.Append(3, -1, 0);
  SmoothEvents(&c, 0, 10, 2, false, false, 0, 10);
  EXPECT_EQ(Items(c), (std::vector<Ev>{{0, 1, 5}}));
}

TEST(SmoothEvents, TheWholeIntRangeSmoothsWhatLiesBetweenTheEvents) {
  for (bool spline : {false, true}) {
    TCtrlRecChannel c;
    c.AddValue(100, 3, 0);
    c.AddValue(150, 3, 500);
    c.AddValue(200, 3, 100);
    c.AddValue(300, 4, 7);  // another ID further on
    SmoothEvents(&c, INT32_MIN, INT32_MAX, 3, spline, false, 0, 1000);
    // Ends as one past the last tick of ID 3. The final 201 shows that the filling stops at the
    // event on tick 200 and runs neither to 300, where ID 4 lies, nor to the end of the range.
    int32_t expect = 100;
    int count = 0;
    for (int i = 0; i < c.Count; ++i) {
      const TRecEvent* e = c.GetEventAtPos(i);
      if (e->Id != 3) continue;
      EXPECT_LE(e->Pos, 200) << spline;
      EXPECT_GE(e->Value, 0) << spline;
      EXPECT_LE(e->Value, 1000) << spline;
      expect = e->Pos + 1;
      ++count;
    }
    EXPECT_EQ(expect, 201) << spline;
    EXPECT_GT(count, 3) << spline;  // filled in, not left as the three points
  }
}

}  // namespace
}  // namespace kw
