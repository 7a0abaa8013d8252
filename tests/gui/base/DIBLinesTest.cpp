// Thick lines, waveform columns and peak ranges, chart columns and slopes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <random>
#include <vector>

#include "gui/base/DIB.h"
#include "gui/base/DIBGraph.h"
#include "gui/base/DIBTestUtil.h"

namespace kw {
namespace {

using dibtest::Blended;
using dibtest::Byte;
using dibtest::Pixel32;
using dibtest::TBlack;

constexpr uint32_t kWhite = 0xFFFFFFFF;


void ExpectSame(TDIB& a, TDIB& b) {
  for (int y = 0; y < a.GetHeight(); ++y)
    for (int x = 0; x < a.GetWidth(); ++x) ASSERT_EQ(Pixel32(a, x, y), Pixel32(b, x, y)) << x << "," << y;
}

// ---- thick lines -------------------------------------------------------------------------------

TEST(DIBLines, ZeroLengthLineIsADiscOfTheHalfWidthSoftOverOnePixel) {
  TBlack dib(40, 40);
  dib.DrawThickLineAA(kWhite, 0, 20.25f, 19.5f, 20.25f, 19.5f, 5, 1);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const double d = std::hypot(x - 20.25, y - 19.5);
      const int v = int(std::nearbyint(std::min(256 * (5 - d), 256.0)));
      const int expected = v > 255 ? 255 : v > 0 ? Blended(v) : 0;
      ASSERT_EQ(Byte(dib, x, y, 0), expected) << x << "," << y;
    }
}

TEST(DIBLines, LineCoversItsBandAndEndsRound) {
  TBlack dib(60, 40);
  dib.DrawThickLineAA(kWhite, 0, 10, 20, 50, 20, 3, 1);
  EXPECT_EQ(Pixel32(dib, 30, 18), kWhite);  // 2 from the axis: full
  EXPECT_EQ(Byte(dib, 30, 17, 0), 0);       // 3 from the axis: the edge ends there
  EXPECT_EQ(Pixel32(dib, 8, 20), kWhite);   // round end beyond the first point
  EXPECT_EQ(Byte(dib, 8, 18, 0), Blended(int(std::nearbyint(256 * (3 - std::hypot(2, 2))))));
  // Half the opacity scales the whole line.
  TBlack half(60, 40);
  half.DrawThickLineAA(kWhite, 0, 10, 20, 50, 20, 3, 0.5f);
  EXPECT_EQ(Byte(half, 30, 20, 0), Blended(128));
}

TEST(DIBLines, EndFlagsShortenTheFirstEndByTheHalfWidthOrHalfTheLength) {
  TBlack a, b;
  a.DrawThickLineAA(kWhite, 0x0000FF00, 10, 30, 40, 30, 4, 1);
  b.DrawThickLineAA(kWhite, 0, 14, 30, 40, 30, 4, 1);
  ExpectSame(a, b);
  TBlack c, d;
  c.DrawThickLineAA(kWhite, 0x0000FF00, 10, 30, 13, 34, 4, 1);  // length 5: shortened by 2.5
  d.DrawThickLineAA(kWhite, 0, 11.5f, 32, 13, 34, 4, 1);
  ExpectSame(c, d);
  TBlack e, f;
  e.DrawThickLineAA(kWhite, 0xFF000000, 10, 30, 40, 30, 4, 1);  // the second end
  f.DrawThickLineAA(kWhite, 0, 10, 30, 36, 30, 4, 1);
  ExpectSame(e, f);
}

TEST(DIBLines, LcdLineDrawsEachColourByteAThirdApartAndEndsInMode0) {
  TBlack dib(40, 40);
  dib.DrawThickLineLCD(kWhite, 0, 20, 5, 20, 35, 2.5f, 1);
  EXPECT_EQ(dib.DrawMode(), DrawModeBlend);
  EXPECT_GT(Byte(dib, 18, 20, 0), Byte(dib, 18, 20, 2));
  EXPECT_LT(Byte(dib, 22, 20, 0), Byte(dib, 22, 20, 2));
  EXPECT_EQ(Byte(dib, 20, 20, 3), 0);
}

// A graph is the union of its segments' lines: each pixel as bright as the brightest line over
// it (within a level: the graph measures in floats), blended once.
TEST(DIBLines, AGraphCoversEachPixelAsItsNearestSegmentsLineDoes) {
  struct TCase {
    const char* Name;
    std::vector<float> X, Y;
  };
  std::vector<TCase> cases = {
      {"one segment", {4.5f, 50}, {30, 12.25f}},
      {"zigzag with vertical jumps", {3, 10, 10, 18, 25, 25, 40, 52}, {8, 40, 10, 30.5f, 31, 5, 44, 20}},
      {"flat run", {2, 30, 58}, {20, 20, 20}},
      {"a point", {20}, {20}},
  };
  TCase sine{"a sample a column", {}, {}};
  for (int x = 0; x <= 56; ++x) {
    sine.X.push_back(float(x) + 2.3f);
    sine.Y.push_back(float(25 + 18 * std::sin(x * 0.37)));
  }
  cases.push_back(sine);
  for (const int bits : {32, 24})
    for (const TCase& c : cases) {
      const int n = int(c.X.size());
      TDIB graph(64, 50, bits);
      graph.FillRect({0, 0, 64, 50}, 0xFF000000u, 256);
      DrawGraphAA(graph, kWhite, c.X.data(), c.Y.data(), n, 1.75f, 1);
      std::vector<int> best(64 * 50, 0);
      for (int i = std::min(1, n - 1); i < n; ++i) {
        TBlack line(64, 50);
        line.DrawThickLineAA(kWhite, 0, c.X[size_t(std::max(0, i - 1))], c.Y[size_t(std::max(0, i - 1))], c.X[size_t(i)],
                             c.Y[size_t(i)], 1.75f, 1);
        for (int y = 0; y < 50; ++y)
          for (int x = 0; x < 64; ++x) best[size_t(y * 64 + x)] = std::max(best[size_t(y * 64 + x)], Byte(line, x, y, 0));
      }
      for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 64; ++x)
          ASSERT_NEAR(Byte(graph, x, y, 0), best[size_t(y * 64 + x)], 1) << c.Name << " " << bits << " bits " << x << "," << y;
    }
  // The joint of two segments at half opacity is blended once, not once a segment.
  TBlack joint(40, 40);
  const float xs[3] = {5, 20, 35}, ys[3] = {30, 10, 30};
  DrawGraphAA(joint, kWhite, xs, ys, 3, 2, 0.5f);
  EXPECT_EQ(Byte(joint, 20, 10, 0), Blended(128));
  // Inside a clip rectangle the picture is the unclipped one; outside nothing is drawn.
  TBlack whole(64, 50), clipped(64, 50);
  DrawGraphAA(whole, kWhite, sine.X.data(), sine.Y.data(), int(sine.X.size()), 1.75f, 1);
  clipped.SetClipRect({10, 12, 40, 30});
  DrawGraphAA(clipped, kWhite, sine.X.data(), sine.Y.data(), int(sine.X.size()), 1.75f, 1);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool inside = x >= 10 && x < 40 && y >= 12 && y < 30;
      ASSERT_EQ(Pixel32(clipped, x, y), inside ? Pixel32(whole, x, y) : 0u) << x << "," << y;
    }
  // Points out of x order are drawn a line per segment.
  TBlack back(64, 50), lines(64, 50);
  const float bx[3] = {50, 20, 30}, by[3] = {10, 40, 12};
  DrawGraphAA(back, kWhite, bx, by, 3, 1.75f, 1);
  lines.DrawThickLineAA(kWhite, 0, 50, 10, 20, 40, 1.75f, 1);
  lines.DrawThickLineAA(kWhite, 0, 20, 40, 30, 12, 1.75f, 1);
  ExpectSame(back, lines);
}

// ---- waveform columns and peak ranges ----------------------------------------------------------

TEST(DIBLines, WaveColumnCoversItsRowsAndRisesOverItsTopInterval) {
  TBlack dib(16, 32);
  DrawWaveColumnAA(dib, 5, kWhite, 10, 10, 20, 20, 0, 256);
  for (int y = 10; y <= 20; ++y) EXPECT_EQ(Pixel32(dib, 5, y), kWhite) << y;
  EXPECT_EQ(Pixel32(dib, 5, 9), 0u);
  EXPECT_EQ(Pixel32(dib, 5, 21), 0u);
  EXPECT_EQ(Pixel32(dib, 4, 15), 0u);
  TBlack ramp(16, 32);
  DrawWaveColumnAA(ramp, 5, kWhite, 10, 13, 20, 20, 0, 256);
  const int expected[4] = {64, 128, 192, 256};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Byte(ramp, 5, 10 + i, 0), Blended(expected[i])) << i;
  // The bottom interval falls to 0 one row below its end.
  TBlack fall(16, 32);
  DrawWaveColumnAA(fall, 5, kWhite, 10, 10, 20, 23, 0, 256);
  EXPECT_EQ(Byte(fall, 5, 20, 0), 255);
  EXPECT_EQ(Byte(fall, 5, 22, 0), Blended(128));
  EXPECT_EQ(Byte(fall, 5, 24, 0), 0);
  // Outside the clip columns nothing happens.
  TBlack clipped(16, 32);
  clipped.SetClipRect({6, 0, 16, 32});
  DrawWaveColumnAA(clipped, 5, kWhite, 10, 10, 20, 20, 0, 256);
  EXPECT_EQ(Pixel32(clipped, 5, 15), 0u);
}

// Passes blended in one visit give the pixels of one DrawWaveColumnAA call per pass, in order,
// over a striped background, at every clip (passes of a whole cover, of half covers, of
// nothing, out of the clip, not finite; more passes than one visit takes; a 24-bit bitmap).
TEST(DIBLines, WaveColumnPassesEqualOneColumnCallPerPass) {
  const float inf = INFINITY;
  using P = TWaveColumnPass;
  struct Case {
    const char* what;
    std::vector<P> passes;
  };
  const std::vector<Case> cases = {
      {"a half step's three", {{10.3f, 12.6f, 20.2f, 22.9f, 0, 128}, {11, 11.5f, 21, 21.5f, 0, 256},
                               {9.7f, 10.1f, 23.4f, 24.8f, 0, 128}}},
      {"curves and opacities", {{4, 9, 12, 18, 1, 200}, {6.5f, 6.5f, 15, 30, 3, 77}, {2, 3, 5, 6, 2, 256}}},
      {"one of nothing, one not finite", {{3, 4, 8, 9, 0, 0}, {inf, 4, 8, 9, 0, 256}, {5, 5, 7, 7, 0, 99}}},
      {"beyond the rows", {{-10, -4, 2, 3, 0, 256}, {28, 29, 40, 44, 1, 180}}},
      {"five passes", {{1, 2, 3, 4, 0, 50}, {2, 3, 4, 5, 0, 60}, {3, 4, 5, 6, 0, 70}, {4, 5, 6, 7, 0, 80},
                       {5, 6, 7, 8, 0, 256}}},
      {"a point", {{12, 12, 12, 12, 0, 256}, {12.5f, 12.5f, 12.5f, 12.5f, 0, 128}}},
      {"whole covers stacked", {{2, 3, 28, 29, 0, 256}, {6, 6.5f, 20, 21, 0, 128}, {8, 8, 14, 14, 1, 256}}},
      {"apart, with a gap", {{1, 1.5f, 6, 7, 0, 256}, {18, 19, 26, 27, 0, 90}}},
      {"a full cover under a faint one", {{0, 0, 31, 31, 0, 256}, {4, 5, 27, 28, 2, 40}}},
      {"faint covers only", {{3, 3, 25, 25, 0, 100}, {10, 10, 30, 30, 0, 70}}},
  };
  const TRect clips[] = {{0, 0, 16, 32}, {0, 11, 16, 20}, {6, 0, 16, 32}};
  // Under a gradient every row differs; under a flat background with a line every seventh row
  // the rows repeat, then change.
  const auto background = [](bool flat, int y) {
    return 0xFF000000u | (flat ? (y % 7 == 3 ? 0x505860u : 0x353741u) : uint32_t(y * 0x070503));
  };
  for (bool flat : {false, true})
    for (int bits : {32, 24})
      for (const TRect& clip : clips)
        for (const Case& c : cases) {
          SCOPED_TRACE(std::string(c.what) + " bits " + std::to_string(bits) + " clip top " +
                       std::to_string(clip.Top) + (flat ? " flat" : " gradient"));
          TDIB one(16, 32, bits), each(16, 32, bits);
          for (TDIB* d : {&one, &each})
            for (int y = 0; y < 32; ++y) d->FillRect({0, y, 16, y + 1}, background(flat, y), 256);
          one.SetClipRect(clip);
          each.SetClipRect(clip);
          DrawWaveColumnPassesAA(one, 5, 0xFF80C0E0u, c.passes.data(), int(c.passes.size()));
          for (const P& q : c.passes)
            DrawWaveColumnAA(each, 5, 0xFF80C0E0u, q.Top1, q.Top2, q.Bottom1, q.Bottom2, q.Curve, q.Opacity);
          for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 16; ++x) {
              uint32_t a = 0, b = 0;
              std::memcpy(&a, one.PixelAddress(x, y), size_t(bits / 8));
              std::memcpy(&b, each.PixelAddress(x, y), size_t(bits / 8));
              ASSERT_EQ(a, b) << x << "," << y;
            }
        }
}

TEST(DIBLines, PeakRangesJoinColumnsAndSpreadThem) {
  TPeakRange r;
  UpdatePeakRange(r, 2, 1, 12, 8);  // first column, a and b swapped, spread 0
  EXPECT_FLOAT_EQ(r.Top, 8 - 0.125f);
  EXPECT_FLOAT_EQ(r.Bottom, 12 + 0.125f);
  EXPECT_FLOAT_EQ(r.PrevTop, r.Top);
  EXPECT_FLOAT_EQ(r.PrevBottom, r.Bottom);
  EXPECT_FLOAT_EQ(r.LastA, 8);
  UpdatePeakRange(r, 1, 0, 20, 22);  // joined: from the last a down to the new b
  EXPECT_FLOAT_EQ(r.PrevTop, 8 - 0.125f);
  EXPECT_FLOAT_EQ(r.Top, 8);
  EXPECT_FLOAT_EQ(r.Bottom, 22);
  UpdatePeakRange(r, 1, 2, 30, 31);  // not joined
  EXPECT_FLOAT_EQ(r.Top, 30);
  EXPECT_FLOAT_EQ(r.Bottom, 31);
  UpdatePeakRangeWide(r, 1, 5, 6, 2);
  EXPECT_FLOAT_EQ(r.Top, 3);
  EXPECT_FLOAT_EQ(r.Bottom, 8);
  UpdatePeakRangeWide(r, 2, 5, 5.2f, -1);  // the wide form has no limit
  EXPECT_FLOAT_EQ(r.Top, 6);
  EXPECT_FLOAT_EQ(r.Bottom, 4.2f);
}

TEST(DIBLines, NegativeSpreadNeverInvertsANarrowRange) {
  std::mt19937 rnd(7);
  std::uniform_real_distribution<float> pos(-50, 50), width(0, 0.5f);
  TPeakRange r;
  for (int i = 0; i < 2000; ++i) {
    const float a = pos(rnd);
    UpdatePeakRange(r, -1, i % 3 == 0 ? 1 : 2, a, a + width(rnd));
    ASSERT_LE(r.Top, r.Bottom) << i;
  }
}

// ---- chart columns and slopes ------------------------------------------------------------------

TEST(DIBLines, ColumnFadesInOverItsSlopeHeight) {
  TBlack dib(8, 40);
  dib.FillColumnAA(3, 30, 13, 10, kWhite, 0, 256);
  EXPECT_EQ(Pixel32(dib, 3, 9), 0u);
  EXPECT_EQ(Byte(dib, 3, 10, 0), Blended(64));
  EXPECT_EQ(Byte(dib, 3, 11, 0), Blended(128));
  EXPECT_EQ(Byte(dib, 3, 12, 0), Blended(192));
  for (int y = 13; y <= 30; ++y) EXPECT_EQ(Pixel32(dib, 3, y), kWhite) << y;
  EXPECT_EQ(Pixel32(dib, 3, 31), 0u);
}

TEST(DIBLines, LevelSlopeBlendsOnlyItsOnePixelAtFullWeight) {
  TBlack dib(16, 16);
  dib.DrawSlopeAA(kWhite, 0, 5, 1, 10, 10, 256, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(Pixel32(dib, x, y), x == 5 && y == 10 ? kWhite : 0u) << x << "," << y;
}

TEST(DIBLines, SteepSlopesFillTheirRowsAndClipInTheirDirection) {
  for (bool up : {false, true}) {
    TBlack dib(16, 16);
    dib.SetClipRect({0, 4, 16, 16});
    if (up) dib.DrawSlopeAA(kWhite, 0, 5, 0, 8, 2, 256, 0);
    else dib.DrawSlopeAA(kWhite, 0, 5, 0, 2, 8, 256, 0);
    for (int y = 0; y < 16; ++y) {
      const bool drawn = y >= 4 && y <= 8;  // rows 2 and 3 lie above the clip
      EXPECT_EQ(Pixel32(dib, 5, y), drawn ? kWhite : 0u) << up << " " << y;
      EXPECT_EQ(Pixel32(dib, 4, y), 0u);
    }
  }
}

TEST(DIBLines, DiagonalSlopeSpreadsEachRowOverATentOfOnePixel) {
  TBlack dib(32, 32);
  dib.DrawSlopeAA(kWhite, 0, 4, 8, 4, 11, 256, 0);  // 8 rows, one column per row
  for (int y = 4; y <= 11; ++y) {
    int sum = 0;
    for (int x = 0; x < 32; ++x) sum += Byte(dib, x, y, 0);
    EXPECT_NEAR(sum, 255, 2) << y;  // weights of a row add up to one pixel
  }
  EXPECT_EQ(Pixel32(dib, 20, 20), 0u);
}

}  // namespace
}  // namespace kw
