// The vector renderer of dsp_ipp.so, loaded by name as the program loads it: clipping,
// colour order, exact fills, the non-zero rule, gradients, transforms, strokes and the
// compositing and render modes of our own choosing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/DynLib.h"
#include "platform/shared/dsp_ipp/VectorRendererApi.h"

namespace kw {
namespace {

struct TPixelRect {
  int Left, Top, Right, Bottom;
};

constexpr double kPi = 3.14159265358979323846;

TAggCreateInstance Factory() {
  static TLibHandle lib = DynLibLoad(std::string(KW_PROGRAM_DIR) + "/dsp_ipp.so");
  return reinterpret_cast<TAggCreateInstance>(DynLibSymbol(lib, AggCreateInstanceName));
}

struct TRelease {
  void operator()(TVectorRenderer* r) const { r->Release(); }
};
using TRendererPtr = std::unique_ptr<TVectorRenderer, TRelease>;

// A renderer over a buffer of W x H pixels (0xAARRGGBB values, premultiplied).
class AggRenderer : public ::testing::Test {
 protected:
  void SetUp() override { Make(100, 100); }
  void Make(int w, int h, uint32_t fill = 0) {
    ASSERT_NE(Factory(), nullptr);
    W = w, H = h;
    Pixels.assign(size_t(w) * h, fill);
    R.reset(Factory()());
    ASSERT_NE(R, nullptr);
    R->Attach(reinterpret_cast<uint8_t*>(Pixels.data()), w, h, w * 4);
  }
  uint32_t& P(int x, int y) { return Pixels[size_t(y) * W + x]; }
  int Alpha(int x, int y) { return int(P(x, y) >> 24); }
  void Rect(double l, double t, double r, double b) {
    R->NewPath();
    R->MoveTo(l, t);
    R->LineTo(r, t);
    R->LineTo(r, b);
    R->LineTo(l, b);
    R->ClosePath();
  }
  void SetTable(int source, const std::function<void(int i, int16_t* e)>& f) {
    int16_t* t = R->GradientTable(source);
    for (int i = 0; i < 256; ++i) f(i, t + 4 * i);
  }

  int W = 0, H = 0;
  std::vector<uint32_t> Pixels;
  TRendererPtr R;
};

// ---- clip box ----------------------------------------------------------------------------------

TEST_F(AggRenderer, FillsOfRandomPathsChangeNothingOutsideTheClipBox) {
  std::mt19937 rnd(3);
  std::uniform_real_distribution<double> coord(-60, 160), unit(0, 1);
  for (int trial = 0; trial < 200; ++trial) {
    Make(100, 100, 0x11223344);
    const int l = int(rnd() % 90), t = int(rnd() % 90);
    const int r = l + 1 + int(rnd() % (100 - l)), b = t + 1 + int(rnd() % (100 - t));
    R->SetClipBox(l, t, r, b);
    R->SetFillColor(rnd());
    R->SetLineColor(rnd());
    R->SetLineWidth(unit(rnd) * 12);
    R->SetCompositing(trial % 2 ? CompositeNormal : int(15 + rnd() % 7));
    if (trial % 3 == 0) R->SetLinearGradient(coord(rnd), coord(rnd), coord(rnd), coord(rnd), int(rnd() % 2));
    if (trial % 5 == 0) {
      R->Translate(coord(rnd) / 4, coord(rnd) / 4);
      R->Rotate(unit(rnd) * 7);
      R->Scale(0.2 + unit(rnd) * 2, 0.2 + unit(rnd) * 2);
    }
    R->NewPath();
    R->MoveTo(coord(rnd), coord(rnd));
    for (int k = 0; k < 6; ++k) {
      switch (rnd() % 5) {
        case 0: R->LineTo(coord(rnd), coord(rnd)); break;
        case 1: R->CurveTo(coord(rnd), coord(rnd), coord(rnd), coord(rnd), coord(rnd), coord(rnd)); break;
        case 2: R->QuadTo(coord(rnd), coord(rnd), coord(rnd), coord(rnd)); break;
        case 3: R->ArcTo(unit(rnd) * 80, unit(rnd) * 80, unit(rnd) * 6, rnd() & 1, rnd() & 1, coord(rnd), coord(rnd)); break;
        default: R->AddEllipse(coord(rnd), coord(rnd), unit(rnd) * 90, unit(rnd) * 90, int(rnd() % 2)); break;
      }
    }
    R->ClosePath();
    R->Render(int(rnd() % 6));
    R->Line(coord(rnd), coord(rnd), coord(rnd), coord(rnd));
    R->Ellipse(coord(rnd), coord(rnd), unit(rnd) * 90, unit(rnd) * 90);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (x < l || x >= r || y < t || y >= b) {
          ASSERT_EQ(P(x, y), 0x11223344u) << trial << " at " << x << "," << y;
        }
  }
}

TEST_F(AggRenderer, ClipBoxBeyondTheBufferIsCutToIt) {
  R->SetClipBox(-50, -50, 500, 500);
  R->SetFillColor(0xFFFFFFFF);
  Rect(-1000, -1000, 1000, 1000);
  R->Render(RenderFill);
  EXPECT_EQ(P(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(P(99, 99), 0xFFFFFFFFu);
}

// ---- colours and coverage ----------------------------------------------------------------------

TEST_F(AggRenderer, RedInTheLowByteLandsAsTheBuffersRed) {
  R->SetFillColor(0xFF0000FF);
  Rect(2, 2, 6, 6);
  R->Render(RenderFill);
  EXPECT_EQ(P(3, 3), 0xFFFF0000u);
  // Colours are premultiplied on the way in: half-transparent blue.
  R->SetFillColor(0x80FF0000);
  Rect(10, 2, 14, 6);
  R->Render(RenderFill);
  EXPECT_EQ(P(11, 3), 0x80000080u);
}

TEST_F(AggRenderer, SquaresOnWholePixelEdgesFillTheirInsideExactly) {
  std::mt19937 rnd(5);
  for (int trial = 0; trial < 50; ++trial) {
    Make(60, 60);
    const int l = int(rnd() % 50), t = int(rnd() % 50), s = 1 + int(rnd() % 10);
    R->SetFillColor(0xFF336699);
    Rect(l, t, l + s, t + s);
    R->Render(RenderFill);
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 60; ++x) {
        const bool inside = x >= l && x < l + s && y >= t && y < t + s;
        ASSERT_EQ(P(x, y), inside ? 0xFF996633u : 0u) << trial << " at " << x << "," << y;
      }
  }
}

TEST_F(AggRenderer, RingsLeaveTheirHoleByTheNonZeroRule) {
  R->SetFillColor(0xFFFFFFFF);
  R->NewPath();
  R->AddEllipse(50, 50, 30, 30, 1);
  R->AddEllipse(50, 50, 15, 15, 0);
  R->Render(RenderFill);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const double d = std::hypot(x + 0.5 - 50, y + 0.5 - 50);
      const uint32_t expected = d > 16 && d < 29 ? 0xFFFFFFFFu : 0u;
      if (d < 14 || d > 31 || (d > 16 && d < 29)) {
        ASSERT_EQ(P(x, y), expected) << x << "," << y;
      }
    }
  EXPECT_FALSE(R->PointInPath(50, 50, 0));
  EXPECT_FALSE(R->PointInPath(50 + 10, 50 - 5, 0));
  EXPECT_TRUE(R->PointInPath(50 + 22, 50, 0));
  EXPECT_TRUE(R->PointInPath(50, 50 - 25, 0));
  EXPECT_FALSE(R->PointInPath(50 + 35, 50, 0));
  // The same turn twice makes no hole.
  R->NewPath();
  R->AddEllipse(50, 50, 30, 30, 1);
  R->AddEllipse(50, 50, 15, 15, 1);
  EXPECT_TRUE(R->PointInPath(50, 50, 0));
}

TEST_F(AggRenderer, PointInPathAgreesWithTheFillOnRandomPaths) {
  std::mt19937 rnd(11);
  std::uniform_real_distribution<double> coord(0, 100);
  for (int trial = 0; trial < 30; ++trial) {
    Make(100, 100);
    R->SetFillColor(0xFFFFFFFF);
    R->NewPath();
    R->MoveTo(coord(rnd), coord(rnd));
    for (int k = 0; k < 5; ++k) R->CurveTo(coord(rnd), coord(rnd), coord(rnd), coord(rnd), coord(rnd), coord(rnd));
    R->ClosePath();
    R->Render(RenderFill);
    for (int y = 0; y < H; y += 3)
      for (int x = 0; x < W; x += 3) {
        const int a = Alpha(x, y);
        if (a == 255 || a == 0) {
          ASSERT_EQ(R->PointInPath(x + 0.5, y + 0.5, 0), a == 255) << trial << " " << x << "," << y;
        }
      }
  }
}

// ---- gradients ---------------------------------------------------------------------------------

TEST_F(AggRenderer, LinearGradientPutsEntry0AtTheFirstPointAnd255AtTheSecond) {
  Make(300, 4);
  SetTable(SourceFill, [](int i, int16_t* e) {
    e[0] = int16_t(i * 128), e[1] = int16_t((255 - i) * 128), e[2] = 0, e[3] = 255 * 128;
  });
  R->SetLinearGradient(10.5, 2, 265.5, 2, SourceFill);
  Rect(0, 0, 300, 4);
  R->Render(RenderFill);
  auto red = [&](int x) { return int((P(x, 1) >> 16) & 0xFF); };
  EXPECT_EQ(P(10, 1), 0xFF00FF00u);
  EXPECT_EQ(P(265, 1), 0xFFFF0000u);
  EXPECT_EQ(red(137), 127);
  EXPECT_EQ(red(0), 0);     // before the first point the first entry holds
  EXPECT_EQ(red(299), 255);  // after the second the last
}

TEST_F(AggRenderer, CircularAndRadialGradientsRunFromTheCentreToTheRadius) {
  SetTable(SourceFill, [](int i, int16_t* e) { e[0] = e[1] = e[2] = int16_t(i * 128), e[3] = 255 * 128; });
  R->SetCircularGradient(50.5, 50.5, 40, SourceFill);
  Rect(0, 0, 100, 100);
  R->Render(RenderFill);
  EXPECT_EQ(P(50, 50) & 0xFF, 0u);
  EXPECT_EQ(P(90, 50) & 0xFF, 255u);
  EXPECT_EQ(P(70, 50) & 0xFF, 128u);
  // Radial: twice the radius along the angle's direction (here 90 degrees: downwards).
  R->SetRadialGradient(50.5, 50.5, 20, kPi / 2, 2, SourceFill);
  R->Render(RenderFill);
  EXPECT_EQ(P(50, 90) & 0xFF, 255u);
  EXPECT_EQ(P(50, 70) & 0xFF, 128u);
  EXPECT_EQ(P(70, 50) & 0xFF, 255u);
  EXPECT_EQ(P(60, 50) & 0xFF, 128u);
}

TEST_F(AggRenderer, TableWordsOutsideTheByteRangeAreClampedNotWrapped) {
  // 32767 read as (32767 + 64) / 128 would wrap to 0 in a byte.
  SetTable(SourceFill, [](int, int16_t* e) { e[0] = 32767, e[1] = -5, e[2] = 224 * 128, e[3] = 255 * 128; });
  R->SetLinearGradient(0, 0, 100, 0, SourceFill);
  Rect(0, 0, 10, 10);
  R->Render(RenderFill);
  EXPECT_EQ(P(5, 5), 0xFFFF00E0u);
}

// ---- transforms --------------------------------------------------------------------------------

TEST_F(AggRenderer, TranslateRotateAndScaleMovePixelsInTheOrderGiven) {
  struct TCase {
    const char* Name;
    std::function<void(TVectorRenderer*)> Place;
    double L, T, R, B;   // the rectangle drawn
    TPixelRect Covered;  // the pixels it must cover, and only those
  };
  const TCase cases[] = {
      {"translate", [](TVectorRenderer* r) { r->Translate(10, 5); }, 0, 0, 4, 4, {10, 5, 14, 9}},
      {"rotate, then translate",  // (x, y) -> (-y, x), then moved right
       [](TVectorRenderer* r) { r->Rotate(kPi / 2), r->Translate(20, 0); }, 0, 0, 4, 2, {18, 0, 20, 4}},
      {"scale", [](TVectorRenderer* r) { r->Scale(2, 3); }, 1, 1, 3, 2, {2, 3, 6, 6}},
      {"reset", [](TVectorRenderer* r) { r->Scale(2, 3), r->ResetTransform(); }, 50, 50, 51, 51, {50, 50, 51, 51}},
  };
  for (const TCase& c : cases) {
    Make(100, 100);
    R->SetFillColor(0xFFFFFFFF);
    c.Place(R.get());
    Rect(c.L, c.T, c.R, c.B);
    R->Render(RenderFill);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const bool in = x >= c.Covered.Left && x < c.Covered.Right && y >= c.Covered.Top && y < c.Covered.Bottom;
        ASSERT_EQ(P(x, y), in ? 0xFFFFFFFFu : 0u) << c.Name << " at " << x << "," << y;
      }
  }
}

// ---- strokes -----------------------------------------------------------------------------------

TEST_F(AggRenderer, RoundCapsCoverTheDiscsAtTheEnds) {
  for (int cap : {1, 2}) {
    Make(60, 40);
    R->SetLineColor(0xFFFFFFFF);
    R->SetLineWidth(8);
    R->SetLineCap(cap);
    R->Line(20, 20, 40, 20);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        // The pixel square's farthest corner from the nearer end point.
        const double ex = x < 30 ? 20 : 40;
        const double fx = std::max(std::fabs(x - ex), std::fabs(x + 1 - ex)), fy = std::max(std::fabs(y - 20.0), std::fabs(y + 1 - 20.0));
        const bool beyondEnd = x + 1 <= 20 || x >= 40;
        if (beyondEnd && std::hypot(fx, fy) <= 3.9) {
          ASSERT_EQ(Alpha(x, y), cap == 1 ? 255 : 0) << cap << " " << x << "," << y;
        }
      }
    EXPECT_EQ(Alpha(30, 17), 255);
    EXPECT_EQ(Alpha(30, 15), 0);
  }
}

TEST_F(AggRenderer, NoLineSilencesStrokesUntilALineColourIsSet) {
  R->SetLineWidth(4);
  R->Line(10, 10, 90, 10);
  EXPECT_EQ(Alpha(50, 10), 0);  // no line source at first
  R->SetLineColor(0xFFFFFFFF);
  R->NoLine();
  R->Line(10, 10, 90, 10);
  Rect(10, 30, 90, 60);
  R->Render(RenderStroke);
  EXPECT_EQ(Alpha(50, 10), 0);
  EXPECT_EQ(Alpha(50, 30), 0);
  R->SetLineColor(0xFFFFFFFF);
  R->Render(RenderStroke);
  EXPECT_EQ(Alpha(50, 30), 255);
  EXPECT_EQ(Alpha(50, 45), 0);  // a stroke, not a fill
}

// The outer value of the band: an edge from inner to outer instead of the one-pixel edge
// centred on inner. A horizontal line along y = 20: row 18 lies 1..2 away, row 17 2..3.
TEST_F(AggRenderer, LineBandOuterValueSetsTheSoftEdgesExtent) {
  auto row = [&](double inner, double outer, int y) {
    Make(60, 40);
    R->SetLineColor(0xFFFFFFFF);
    R->SetLineBand(inner, outer);
    R->Line(10, 20, 50, 20);
    return Alpha(30, y);
  };
  EXPECT_EQ(row(2, -1, 18), 255);
  EXPECT_EQ(row(2, -1, 17), 0);
  EXPECT_EQ(row(2, 2.70710678, 18), 255);
  EXPECT_NEAR(row(2, 2.70710678, 17), 0.2929 * 255, 8);  // (0.3536 - 0.1464) / 0.7071
  EXPECT_EQ(row(2, 2.70710678, 16), 0);
  EXPECT_EQ(row(2, 1.5, 17), 0);                  // not above inner: plain
  EXPECT_NEAR(row(2, 5, 17), 0.5 * 255, 2);       // held to one pixel: edge from 2 to 3
  EXPECT_NEAR(row(1.5, -1, 18), 128, 1);          // plain: half the edge pixel
  // Inner below zero: a soft band keeps what its edge reaches past the line, a plain one is gone.
  EXPECT_NEAR(row(-0.25, 1.75, 19), 64, 3);       // edge from -0.25 to 0.75: a quarter of row 19
  EXPECT_EQ(row(-0.25, 1.75, 18), 0);
  EXPECT_EQ(row(-0.25, -1, 19), 0);
  EXPECT_EQ(row(-1.5, -1, 19), 0);                // an edge wholly below zero
  // A soft edge under a pixel, inner below zero: the band's area over row 19 is
  // (0.3 * 0.3 / 2) / 0.4 = 0.1125, drawn though the stroke is thinner than a pixel.
  EXPECT_NEAR(row(-0.1, 0.3, 19), 0.1125 * 255, 5);
  EXPECT_EQ(row(-0.1, 0.3, 18), 0);
  // SetLineWidth is the plain band of half the width.
  Make(60, 40);
  R->SetLineColor(0xFFFFFFFF);
  R->SetLineWidth(3);
  R->Line(10, 20, 50, 20);
  EXPECT_NEAR(Alpha(30, 18), 128, 1);
}

// ---- render and compositing modes of our choosing ---------------------------------------------

// A square 20..40 with a band of 3 on each side of its outline; pixels at x = 30 (inside),
// 21 (inside, in the band), 18 (outside, in the band) and 15 (beyond), all on row 30.
TEST_F(AggRenderer, RenderModesFillStrokeAndTheirOwnForms) {
  constexpr uint32_t kHalfWhite = 0x80808080, kRed = 0xFFFF0000;
  struct TCase {
    int Mode;
    uint32_t At30, At21, At18, At15;
  };
  const TCase cases[] = {
      {RenderFill, kHalfWhite, kHalfWhite, 0, 0},
      {RenderStroke, 0, kRed, kRed, 0},
      {RenderFillStroke, kHalfWhite, kRed, kRed, 0},  // the stroke on top
      {RenderFillWithLine, kRed, kRed, 0, 0},         // the inside with the line source
      // Inside and band once with the fill source: one blend where they overlap.
      {RenderFillAndBand, kHalfWhite, kHalfWhite, kHalfWhite, 0},
      {2, 0, 0, 0, 0},  // not a mode
  };
  for (const TCase& c : cases) {
    Make(60, 60);
    R->SetFillColor(0x80FFFFFF);
    R->SetLineColor(0xFF0000FF);
    R->SetLineBand(3, -1);
    Rect(20, 20, 40, 40);
    R->Render(c.Mode);
    EXPECT_EQ(P(30, 30), c.At30) << c.Mode;
    EXPECT_EQ(P(21, 30), c.At21) << c.Mode;
    EXPECT_EQ(P(18, 30), c.At18) << c.Mode;
    EXPECT_EQ(P(15, 30), c.At15) << c.Mode;
  }
}

// Full-cover squares of a colour over an opaque grey, each operation against its formula on
// premultiplied values.
TEST_F(AggRenderer, CompositingOperationsFollowTheirFormulas) {
  auto blend = [](int op, double s, double sa, double d, double da) {
    const double rest = s * (1 - da) + d * (1 - sa);
    switch (op) {
      case CompositeScreen: return s + d - s * d;
      case CompositeOverlay: return 2 * d <= da ? 2 * s * d + rest : sa * da - 2 * (da - d) * (sa - s) + rest;
      case CompositeHardLight: return 2 * s <= sa ? 2 * s * d + rest : sa * da - 2 * (da - d) * (sa - s) + rest;
      default: return s + d * (1 - sa);
    }
  };
  const uint32_t background = 0xFF806040;  // a, r, g, b
  for (int op : {CompositeScreen, CompositeOverlay, CompositeHardLight, CompositeNormal, 3}) {
    for (uint32_t colour : {0xFF2080E0u, 0xFFE0A020u, 0x80FF4010u}) {
      Make(20, 20, background);
      R->SetCompositing(op);
      R->SetFillColor(colour);
      Rect(5, 5, 15, 15);
      R->Render(RenderFill);
      const double sa = (colour >> 24) / 255.0, da = 1;
      const int srcByte[3] = {int((colour >> 16) & 0xFF), int((colour >> 8) & 0xFF), int(colour & 0xFF)};  // b, g, r
      for (int ch = 0; ch < 3; ++ch) {
        const double s = srcByte[ch] / 255.0 * sa, d = ((background >> (8 * ch)) & 0xFF) / 255.0;
        const double expected = std::clamp(blend(op, s, sa, d, da), 0.0, 1.0) * 255;
        EXPECT_NEAR(double((P(10, 10) >> (8 * ch)) & 0xFF), expected, 2) << op << " " << std::hex << colour << " " << ch;
      }
      EXPECT_EQ(P(10, 10) >> 24, 255u);
      EXPECT_EQ(P(2, 2), background);
    }
  }
}

TEST_F(AggRenderer, PartlyCoveredPixelsMoveTowardsTheCompositeByTheirCoverage) {
  Make(20, 20, 0xFF808080);
  R->SetCompositing(CompositeScreen);
  R->SetFillColor(0xFFFFFFFF);
  Rect(5.5, 5, 15, 15);  // column 5 half covered
  R->Render(RenderFill);
  EXPECT_EQ(P(10, 10), 0xFFFFFFFFu);
  EXPECT_NEAR(double(P(5, 10) & 0xFF), 128 + (255 - 128) * 128 / 255.0, 1.01);
}

// ---- what draws nothing ------------------------------------------------------------------------

TEST_F(AggRenderer, NoBufferOrPathsOutOfRangeDrawNothing) {
  R->SetFillColor(0xFFFFFFFF);
  R->Attach(nullptr, 100, 100, 400);
  Rect(0, 0, 50, 50);
  R->Render(RenderFill);
  EXPECT_TRUE(R->PointInPath(10, 10, 0));  // the path is still there
  R->Attach(reinterpret_cast<uint8_t*>(Pixels.data()), 100, 100, 100);  // stride too small
  R->Render(RenderFill);
  for (uint32_t p : Pixels) ASSERT_EQ(p, 0u);
  R->Attach(reinterpret_cast<uint8_t*>(Pixels.data()), 100, 100, 400);
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e9}) {
    R->NewPath();
    R->MoveTo(10, 10);
    R->LineTo(bad, 10);
    R->LineTo(10, 40);
    R->ClosePath();
    R->Render(RenderFill);
    EXPECT_FALSE(R->PointInPath(12, 20, 0)) << bad;
    R->SetLineColor(0xFFFFFFFF);
    R->SetLineWidth(bad);
    Rect(10, 10, 20, 20);
    R->Render(RenderStroke);
    R->SetLineWidth(2);
    R->Line(bad, 0, 50, 50);
    R->Ellipse(50, 50, bad, 10);
  }
  for (uint32_t p : Pixels) ASSERT_EQ(p, 0u);
}

TEST_F(AggRenderer, ArcsCurvesAndHorizontalLinesShapeThePath) {
  R->SetFillColor(0xFFFFFFFF);
  R->NewPath();
  R->MoveTo(20, 60);
  R->ArcTo(30, 30, 0, false, true, 80, 60);
  R->ClosePath();
  R->Render(RenderFill);
  double area = 0;
  for (uint32_t p : Pixels) area += (p >> 24) / 255.0;
  EXPECT_NEAR(area, kPi * 30 * 30 / 2, 0.01 * kPi * 450);
  EXPECT_TRUE(R->PointInPath(50, 40, 0) != R->PointInPath(50, 80, 0));  // one half only
  Make(100, 100);
  R->SetFillColor(0xFFFFFFFF);
  R->NewPath();
  R->MoveTo(10, 80);
  R->QuadTo(50, 0, 90, 80);  // a parabola segment of height 40 over a base of 80
  R->ClosePath();
  R->Render(RenderFill);
  area = 0;
  for (uint32_t p : Pixels) area += (p >> 24) / 255.0;
  EXPECT_NEAR(area, 2.0 / 3 * 80 * 40, 0.01 * 2133);
  Make(100, 100);
  R->SetFillColor(0xFFFFFFFF);
  R->NewPath();
  R->MoveTo(10, 10);
  R->HorizontalLineTo(20);
  R->LineTo(20, 20);
  R->HorizontalLineTo(10);
  R->ClosePath();
  R->Render(RenderFill);
  EXPECT_EQ(P(15, 15), 0xFFFFFFFFu);
  EXPECT_EQ(P(25, 15), 0u);
}

}  // namespace
}  // namespace kw
