// Rasterising and painting the renderer's paths: fills, strokes, the fill-and-band union and
// the point test.
#include <agg_conv_curve.h>
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_ellipse.h>
#include <agg_gamma_functions.h>
#include <agg_renderer_scanline.h>
// The library's shape union warns at high optimisation about spans it always sets first.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <agg_scanline_boolean_algebra.h>

#include <cmath>

#include "platform/shared/dsp_ipp/AggRenderer.h"

namespace kw::aggr {

namespace {

// Vertices further out than this (in pixels) are taken as a caller's mistake: the shape is
// not drawn rather than clipped with lost precision.
constexpr double kFarOut = 1e7;

inline bool Sane(double x, double y) {
  return std::isfinite(x) && std::isfinite(y) && std::fabs(x) <= kFarOut && std::fabs(y) <= kFarOut;
}

// Feeds a vertex source into the rasteriser; on the first vertex that is not sane the
// rasteriser is emptied and false returned.
template <class VertexSource>
bool AddChecked(TRasterizer& ras, VertexSource& vs) {
  double x = 0, y = 0;
  unsigned cmd;
  vs.rewind(0);
  while (!agg::is_stop(cmd = vs.vertex(&x, &y))) {
    if (agg::is_vertex(cmd) && !Sane(x, y)) {
      ras.reset();
      return false;
    }
    ras.add_vertex(x, y, cmd);
  }
  return true;
}

// Checks the path's own points (curve control points included) once placed: curves are
// flattened by subdivision, which never ends well on points that are not finite.
bool SanePath(agg::path_storage& path, const agg::trans_affine& transform) {
  double x = 0, y = 0;
  unsigned cmd;
  path.rewind(0);
  while (!agg::is_stop(cmd = path.vertex(&x, &y))) {
    if (!agg::is_vertex(cmd)) continue;
    transform.transform(&x, &y);
    if (!Sane(x, y)) return false;
  }
  return true;
}

agg::line_cap_e CapOf(int cap) {
  if (cap == 0) return agg::square_cap;
  if (cap == 1) return agg::round_cap;
  return agg::butt_cap;
}

agg::line_join_e JoinOf(int join) {
  if (join == 0) return agg::miter_join;
  if (join == 1) return agg::bevel_join;
  return agg::round_join;
}

}  // namespace

bool TAggRenderer::RasterizeFill(agg::path_storage& path, TRasterizer& ras) {
  ras.reset();
  if (!CanDraw() || !SanePath(path, fTransform)) return false;
  const TClip c = EffectiveClip();
  ras.clip_box(c.Left, c.Top, c.Right, c.Bottom);
  ras.gamma(agg::gamma_none());
  agg::conv_curve<agg::path_storage> curves(path);
  curves.approximation_scale(CurveAccuracy());
  agg::conv_transform<agg::conv_curve<agg::path_storage>> placed(curves, fTransform);
  return AddChecked(ras, placed);
}

bool TAggRenderer::RasterizeStroke(agg::path_storage& path, TRasterizer& ras) {
  ras.reset();
  const double inner = fBandInner, outer = fBandOuter;
  if (!CanDraw() || !std::isfinite(inner) || !std::isfinite(outer)) return false;
  // A soft edge from inner to outer: the band is rasterised with its edge in the middle and
  // the coverage ramp steepened to the edge's width. A plain band has its edge on inner.
  // A soft band whose inner lies below zero still has its edge's upper part: the outlines
  // that thin as they press down reach there when fully down.
  const double edge = outer > inner ? std::min(outer - inner, 1.0) : 1.0;
  const double half = outer > inner ? inner + edge / 2 : inner;
  if (half <= 0 || !SanePath(path, fTransform)) return false;
  const TClip c = EffectiveClip();
  ras.clip_box(c.Left, c.Top, c.Right, c.Bottom);
  // A stroke under a pixel wide never fills a pixel, so steepening would wipe it out: its plain
  // area coverage is already close to the band's there.
  if (edge < 1 && 2 * half >= 1) ras.gamma(agg::gamma_linear(0.5 - edge / 2, 0.5 + edge / 2));
  else ras.gamma(agg::gamma_none());
  agg::conv_curve<agg::path_storage> curves(path);
  curves.approximation_scale(CurveAccuracy());
  agg::conv_stroke<agg::conv_curve<agg::path_storage>> stroke(curves);
  stroke.width(2 * half);
  stroke.line_cap(CapOf(fCap));
  stroke.line_join(JoinOf(fJoin));
  stroke.approximation_scale(CurveAccuracy());
  agg::conv_transform<agg::conv_stroke<agg::conv_curve<agg::path_storage>>> placed(stroke, fTransform);
  return AddChecked(ras, placed);
}

void TAggRenderer::Paint(TRasterizer& ras, const TPaintSource& source) {
  if (source.Kind == TPaintSource::Off) return;
  TSpanPainter painter(fPixels, fStride, EffectiveClip(), source, fTransform, fCompositing);
  if (painter.Visible()) agg::render_scanlines(ras, fScanline, painter);
}

void TAggRenderer::FillPath(agg::path_storage& path, const TPaintSource& source) {
  if (source.Kind != TPaintSource::Off && RasterizeFill(path, fRas)) Paint(fRas, source);
}

void TAggRenderer::StrokePath(agg::path_storage& path) {
  if (fLine.Kind != TPaintSource::Off && RasterizeStroke(path, fBandRas)) Paint(fBandRas, fLine);
}

void TAggRenderer::FillAndBand(agg::path_storage& path) {
  if (fFill.Kind == TPaintSource::Off || !RasterizeFill(path, fRas)) return;
  if (!RasterizeStroke(path, fBandRas)) {
    Paint(fRas, fFill);
    return;
  }
  TSpanPainter painter(fPixels, fStride, EffectiveClip(), fFill, fTransform, fCompositing);
  if (painter.Visible())
    agg::sbool_unite_shapes_aa(fRas, fBandRas, fScanline, fScanline2, fScanlineOut, painter);
}

void TAggRenderer::Render(int mode) {
  switch (mode) {
    case RenderFill: FillPath(fPath, fFill); break;
    case RenderStroke: StrokePath(fPath); break;
    case RenderFillWithLine: FillPath(fPath, fLine); break;
    case RenderFillAndBand: FillAndBand(fPath); break;
    case RenderFillStroke:
      FillPath(fPath, fFill);
      StrokePath(fPath);
      break;
    default: break;
  }
}

void TAggRenderer::Line(double x1, double y1, double x2, double y2) {
  agg::path_storage line;
  line.move_to(x1, y1);
  line.line_to(x2, y2);
  StrokePath(line);
}

void TAggRenderer::Ellipse(double cx, double cy, double rx, double ry) {
  agg::path_storage shape;
  agg::ellipse e(cx, cy, rx, ry, EllipseSteps(rx, ry), false);
  shape.concat_path(e);
  FillPath(shape, fFill);
  StrokePath(shape);
}

bool TAggRenderer::PointInPath(double x, double y, int) {
  // The winding number of the flattened, placed path around the placed point.
  fTransform.transform(&x, &y);
  if (!Sane(x, y) || !SanePath(fPath, fTransform)) return false;
  agg::conv_curve<agg::path_storage> curves(fPath);
  curves.approximation_scale(CurveAccuracy());
  agg::conv_transform<agg::conv_curve<agg::path_storage>> placed(curves, fTransform);
  int winding = 0;
  bool open = false;
  double sx = 0, sy = 0, px = 0, py = 0, vx = 0, vy = 0;
  auto edge = [&](double x0, double y0, double x1, double y1) {
    const double side = (x1 - x0) * (y - y0) - (x - x0) * (y1 - y0);
    if (y0 <= y && y1 > y && side > 0) ++winding;
    else if (y1 <= y && y0 > y && side < 0) --winding;
  };
  placed.rewind(0);
  unsigned cmd;
  while (!agg::is_stop(cmd = placed.vertex(&vx, &vy))) {
    if (agg::is_vertex(cmd) && !Sane(vx, vy)) return false;
    if (agg::is_move_to(cmd)) {
      if (open) edge(px, py, sx, sy);
      sx = px = vx, sy = py = vy;
      open = true;
    } else if (agg::is_vertex(cmd) && open) {
      edge(px, py, vx, vy);
      px = vx, py = vy;
    }
  }
  if (open) edge(px, py, sx, sy);
  return winding != 0;
}

}  // namespace kw::aggr
