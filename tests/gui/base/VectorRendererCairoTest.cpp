// The renderer's and the disc's pictures beside cairo's of the same shapes (ARGB32 has the
// bitmap's layout): every pixel more than one pixel away from an edge agrees, and the total
// coverage agrees within 1 %; small discs are held on their rim pixels one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gui/base/DIB.h"
#include "gui/base/DIBTestUtil.h"
#include "gui/base/VectorRenderer.h"

#if KW_HAVE_CAIRO
#include <cairo.h>
#endif

namespace kw {
namespace {

#if KW_HAVE_CAIRO

constexpr int kSize = 100;
constexpr double kPi = 3.14159265358979323846;

struct TPicture {
  std::vector<uint32_t> Pixels = std::vector<uint32_t>(size_t(kSize) * kSize);
  uint32_t At(int x, int y) const { return Pixels[size_t(y) * kSize + x]; }
  int Alpha(int x, int y) const { return int(At(x, y) >> 24); }
};

TPicture Ours(const std::function<void(TDIB&, TVectorRenderer*)>& draw) {
  TDIB dib(kSize, kSize, 32);
  dibtest::FillBytes(dib, 0);
  TVectorRenderer* r = dib.GetVectorRenderer();
  r->SetFillColor(0xFFFFFFFF);
  r->SetLineColor(0xFFFFFFFF);
  draw(dib, r);
  TPicture p;
  for (int y = 0; y < kSize; ++y) std::memcpy(&p.Pixels[size_t(y) * kSize], dib.GetScanLine(y), kSize * 4);
  return p;
}

TPicture Cairo(const std::function<void(cairo_t*)>& draw) {
  TPicture p;
  cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(p.Pixels.data()),
                                                           CAIRO_FORMAT_ARGB32, kSize, kSize, kSize * 4);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  cairo_surface_destroy(s);
  return p;
}

bool IsEdge(const TPicture& a, const TPicture& b, int x, int y) {
  const int pa = a.Alpha(x, y), pb = b.Alpha(x, y);
  return (pa != 0 && pa != 255) || (pb != 0 && pb != 255);
}

// Pixels that are neither empty nor full in either picture, and their neighbours, are edge;
// all others must be equal. Returns a failure text, empty when they are.
std::string CompareAwayFromEdges(const TPicture& a, const TPicture& b) {
  std::vector<bool> edge(size_t(kSize) * kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (IsEdge(a, b, x, y))
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            if (x + dx >= 0 && x + dx < kSize && y + dy >= 0 && y + dy < kSize) edge[size_t(y + dy) * kSize + x + dx] = true;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (!edge[size_t(y) * kSize + x] && a.At(x, y) != b.At(x, y))
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + " differs away from the edges";
  return "";
}

// Total coverage in pixels.
double Total(const TPicture& p) {
  double t = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) t += p.Alpha(x, y) / 255.0;
  return t;
}

// As CompareAwayFromEdges, and the total coverage agrees within 1 %.
std::string Compare(const TPicture& a, const TPicture& b) {
  const std::string away = CompareAwayFromEdges(a, b);
  if (!away.empty()) return away;
  const double ta = Total(a), tb = Total(b);
  if (tb <= 0 || std::fabs(ta - tb) > 0.01 * tb)
    return "total coverage " + std::to_string(ta) + " beside " + std::to_string(tb);
  return "";
}

// The coverage differences (0..1) of the edge pixels: their mean and the largest.
struct TEdgeDifference {
  double Mean = 0, Largest = 0;
};
TEdgeDifference EdgeDifference(const TPicture& a, const TPicture& b) {
  TEdgeDifference d;
  int count = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (IsEdge(a, b, x, y)) {
        const double diff = std::abs(a.Alpha(x, y) - b.Alpha(x, y)) / 255.0;
        d.Mean += diff, d.Largest = std::max(d.Largest, diff), ++count;
      }
  if (count) d.Mean /= count;
  return d;
}

TEST(VectorRendererCairo, DiscsAndRings) {
  EXPECT_EQ(Compare(Ours([](TDIB&, TVectorRenderer* r) {
                      r->NewPath();
                      r->AddEllipse(50.3, 49.6, 30.7, 30.7, 1);
                      r->Render(RenderFill);
                    }),
                    Cairo([](cairo_t* cr) {
                      cairo_arc(cr, 50.3, 49.6, 30.7, 0, 2 * kPi);
                      cairo_fill(cr);
                    })),
            "");
  EXPECT_EQ(Compare(Ours([](TDIB&, TVectorRenderer* r) {
                      r->NewPath();
                      r->AddEllipse(48, 52.5, 40, 36, 1);
                      r->AddEllipse(48, 52.5, 22, 18.5, 0);
                      r->Render(RenderFill);
                    }),
                    Cairo([](cairo_t* cr) {
                      for (auto [rx, ry] : {std::pair{40.0, 36.0}, std::pair{22.0, 18.5}}) {
                        cairo_new_sub_path(cr);
                        cairo_save(cr);
                        cairo_translate(cr, 48, 52.5);
                        cairo_scale(cr, rx, ry);
                        cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
                        cairo_restore(cr);
                      }
                      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
                      cairo_fill(cr);
                    })),
            "");
}

TEST(VectorRendererCairo, RoundedRectangles) {
  for (float radius : {4.0f, 12.5f, 30.0f}) {
    const float l = 8.5f, t = 14, r = 91, b = 80.25f;
    EXPECT_EQ(Compare(Ours([&](TDIB& dib, TVectorRenderer* ren) {
                        TRoundRectPath p{l, t, r, b};
                        InitRoundRectCorners(p);
                        for (int i = 0; i < 4; ++i) p.RadiusX[i] = p.RadiusY[i] = radius, p.Kind[i] = 1;
                        dib.PathRoundRect(p);
                        ren->Render(RenderFill);
                      }),
                      Cairo([&](cairo_t* cr) {
                        cairo_new_sub_path(cr);
                        cairo_arc(cr, r - radius, t + radius, radius, -kPi / 2, 0);
                        cairo_arc(cr, r - radius, b - radius, radius, 0, kPi / 2);
                        cairo_arc(cr, l + radius, b - radius, radius, kPi / 2, kPi);
                        cairo_arc(cr, l + radius, t + radius, radius, kPi, 3 * kPi / 2);
                        cairo_close_path(cr);
                        cairo_fill(cr);
                      })),
              "")
        << radius;
  }
}

TEST(VectorRendererCairo, CurvesAndArcs) {
  EXPECT_EQ(Compare(Ours([](TDIB&, TVectorRenderer* r) {
                      r->NewPath();
                      r->MoveTo(10, 80);
                      r->CurveTo(30, -20, 70, 140, 90, 20);
                      r->QuadTo(60, 95, 10, 80);
                      r->ClosePath();
                      r->Render(RenderFill);
                    }),
                    Cairo([](cairo_t* cr) {
                      cairo_move_to(cr, 10, 80);
                      cairo_curve_to(cr, 30, -20, 70, 140, 90, 20);
                      // The quadratic curve as a cubic one.
                      cairo_curve_to(cr, 90 + 2.0 / 3 * (60 - 90), 20 + 2.0 / 3 * (95 - 20), 10 + 2.0 / 3 * (60 - 10),
                                     80 + 2.0 / 3 * (95 - 80), 10, 80);
                      cairo_close_path(cr);
                      cairo_fill(cr);
                    })),
            "");
  // A half-turn arc from the endpoint form beside cairo's centre form.
  EXPECT_EQ(Compare(Ours([](TDIB&, TVectorRenderer* r) {
                      r->NewPath();
                      r->MoveTo(20, 55);
                      r->ArcTo(30, 30, 0, false, true, 80, 55);
                      r->ClosePath();
                      r->Render(RenderFill);
                    }),
                    Cairo([](cairo_t* cr) {
                      cairo_arc(cr, 50, 55, 30, kPi, 2 * kPi);
                      cairo_close_path(cr);
                      cairo_fill(cr);
                    })),
            "");
}

TEST(VectorRendererCairo, Strokes) {
  EXPECT_EQ(Compare(Ours([](TDIB&, TVectorRenderer* r) {
                      r->SetLineWidth(7);
                      r->SetLineCap(1);
                      r->Line(15, 20, 85, 70.5);
                    }),
                    Cairo([](cairo_t* cr) {
                      cairo_set_line_width(cr, 7);
                      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                      cairo_move_to(cr, 15, 20);
                      cairo_line_to(cr, 85, 70.5);
                      cairo_stroke(cr);
                    })),
            "");
  EXPECT_EQ(Compare(Ours([](TDIB&, TVectorRenderer* r) {
                      r->SetLineWidth(5.5);
                      r->SetLineCap(2);
                      r->SetLineJoin(2);
                      r->NewPath();
                      r->MoveTo(10, 90);
                      r->CurveTo(20, 10, 60, 10, 50, 50);
                      r->LineTo(90, 85);
                      r->Render(RenderStroke);
                    }),
                    Cairo([](cairo_t* cr) {
                      cairo_set_line_width(cr, 5.5);
                      cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
                      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
                      cairo_move_to(cr, 10, 90);
                      cairo_curve_to(cr, 20, 10, 60, 10, 50, 50);
                      cairo_line_to(cr, 90, 85);
                      cairo_stroke(cr);
                    })),
            "");
}

// The disc samples pixel centres at whole coordinates and its rim runs from coverage 1 at
// r - 1 to 0 at r, half a pixel inside the radius: the same picture as cairo's circle of radius
// r - 0.5 about the centre moved by half a pixel.
TEST(VectorRendererCairo, AnalyticDiscMatchesACircleMovedByHalfAPixel) {
  for (float radius : {6.0f, 17.3f, 40.0f}) {
    const float cx = 50.2f, cy = 48.7f;
    TPicture ours = Ours([&](TDIB& dib, TVectorRenderer*) { dib.FillDiscAA(0xFFFFFFFF, cx, cy, 0, radius, 1); });
    TPicture theirs = Cairo([&](cairo_t* cr) {
      cairo_arc(cr, cx + 0.5, cy + 0.5, radius - 0.5, 0, 2 * kPi);
      cairo_fill(cr);
    });
    EXPECT_EQ(Compare(ours, theirs), "") << radius;
  }
}

// Small discs drawn per pixel, whose rim is (r^2 - d^2) / 2r, an approximation of r - d that
// falls short of it by (r - d)^2 / 2r: at most 1 / 2r on a rim pixel, 1 / 6r on average over
// the rim, and about pi / 3 pixels over the whole disc. Those are the tolerances, beside an
// allowance of 1/12 for the rim sampled as a one-pixel ramp at the pixel's centre against
// cairo's area of the pixel a slanted edge cuts.
TEST(VectorRendererCairo, SmallAnalyticDiscsDifferOnTheirRimOnlyByTheApproximation) {
  for (float radius : {2.5f, 4.0f, 6.0f})
    for (auto centre : {std::pair{50.2f, 48.7f}, std::pair{50.0f, 50.0f}, std::pair{50.5f, 49.5f}, std::pair{50.77f, 50.1f}}) {
      const float cx = centre.first, cy = centre.second;
      SCOPED_TRACE(testing::Message() << "radius " << radius << " at " << cx << "," << cy);
      TPicture ours = Ours([&](TDIB& dib, TVectorRenderer*) { dib.FillDiscAA(0xFFFFFFFF, cx, cy, 0, radius, 1); });
      TPicture theirs = Cairo([&](cairo_t* cr) {
        cairo_arc(cr, cx + 0.5, cy + 0.5, radius - 0.5, 0, 2 * kPi);
        cairo_fill(cr);
      });
      EXPECT_EQ(CompareAwayFromEdges(ours, theirs), "");
      const TEdgeDifference d = EdgeDifference(ours, theirs);
      EXPECT_LE(d.Largest, 1 / (2 * radius) + 1.0 / 12);
      EXPECT_LE(d.Mean, 1 / (6 * radius) + 1.0 / 12);
      const double shortfall = Total(theirs) - Total(ours);
      EXPECT_GE(shortfall, 0);
      EXPECT_LE(shortfall, kPi / 3 + 0.5);
    }
}

#else

TEST(VectorRendererCairo, NeedsCairo) { GTEST_SKIP() << "built without cairo (libcairo2-dev)"; }

#endif

}  // namespace
}  // namespace kw
