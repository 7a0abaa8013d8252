// The renderer's state: buffer, sources, transform, path building, clip box; and the export.
#include "platform/shared/dsp_ipp/AggRenderer.h"

#include <agg_ellipse.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace kw::aggr {

// Both rasterisers use the non-zero rule, the same test PointInPath makes on its winding number,
// so hits and painted pixels agree. The line source starts off, so strokes draw nothing until it
// gets a colour or a gradient.
TAggRenderer::TAggRenderer() {
  fFill.Kind = TPaintSource::Solid;
  fRas.filling_rule(agg::fill_non_zero);
  fBandRas.filling_rule(agg::fill_non_zero);
}

void TAggRenderer::Release() { delete this; }

void TAggRenderer::Attach(uint8_t* pixels, int width, int height, int stride) {
  // Dividing the stride rather than multiplying the width cannot overflow: width 100 needs 400
  // bytes, and 399 / 4 = 99 is refused. A refused buffer leaves fPixels null, which makes CanDraw
  // false.
  const bool ok = pixels != nullptr && width > 0 && height > 0 && stride >= 0 && stride / 4 >= width;
  fPixels = ok ? pixels : nullptr;
  fWidth = ok ? width : 0;
  fHeight = ok ? height : 0;
  fStride = ok ? stride : 0;
}

void TAggRenderer::SetFillColor(uint32_t colour) {
  fFill.Kind = TPaintSource::Solid;
  fFill.Colour = colour;
}

void TAggRenderer::SetLineColor(uint32_t colour) {
  fLine.Kind = TPaintSource::Solid;
  fLine.Colour = colour;
}

// Each step is appended after the ones already there, so a Translate followed by a Scale scales
// the translation too.
void TAggRenderer::Rotate(double angle) { fTransform *= agg::trans_affine_rotation(angle); }

void TAggRenderer::Scale(double sx, double sy) { fTransform *= agg::trans_affine_scaling(sx, sy); }

void TAggRenderer::Translate(double dx, double dy) { fTransform *= agg::trans_affine_translation(dx, dy); }

void TAggRenderer::HorizontalLineTo(double x) {
  // A path that has no point yet starts at (x, 0).
  if (fPath.total_vertices() == 0) fPath.move_to(x, 0);
  else fPath.hline_to(x);
}

void TAggRenderer::ArcTo(double rx, double ry, double angle, bool largeArc, bool sweep, double x, double y) {
  fPath.arc_to(rx, ry, angle, largeArc, sweep, x, y);
}

void TAggRenderer::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  fPath.curve4(x1, y1, x2, y2, x3, y3);
}

double TAggRenderer::CurveAccuracy() const {
  // Curves are flattened to about a twentieth of a pixel at the scale the transform gives.
  const double s = fTransform.scale() * fScale * 4;
  // A collapsed or non-finite transform falls back to 1, so the curve flattening still gets a
  // usable scale.
  return std::isfinite(s) && s > 1e-6 ? std::min(s, 1e6) : 1.0;
}

unsigned TAggRenderer::EllipseSteps(double rx, double ry) const {
  // Segments whose chords leave the true curve by at most 1/32 pixel.
  const double ra = (std::fabs(rx) + std::fabs(ry)) * 0.5 * fTransform.scale() * fScale;
  if (!std::isfinite(ra) || ra <= 0) return 8;
  // Twice the angle whose cosine is ra / (ra + 1/32): a radius of 100 pixels gives about 0.05
  // radians, hence 125 segments.
  const double da = std::acos(ra / (ra + 1.0 / 32)) * 2;
  const double steps = da > 0 ? 2 * 3.14159265358979323846 / da : 4096;
  return unsigned(std::clamp(steps, 8.0, 4096.0));
}

void TAggRenderer::AddEllipse(double cx, double cy, double rx, double ry, int direction) {
  // Under the non-zero rule an ellipse running against its surrounding shape cuts a hole, so the
  // direction matters.
  agg::ellipse e(cx, cy, rx, ry, EllipseSteps(rx, ry), direction == 0);
  fPath.concat_path(e);
}

int16_t* TAggRenderer::GradientTable(int source) {
  TPaintSource* s = Source(source);
  // An unknown source gets the fill's table rather than a pointer nobody may write through.
  return s ? s->Table : fFill.Table;
}

// Null for an unknown source; the gradient setters then change nothing.
TPaintSource* TAggRenderer::Source(int source) {
  if (source == SourceLine) return &fLine;
  if (source == SourceFill) return &fFill;
  return nullptr;
}

// Sets kind and geometry but leaves the table as the caller filled it through GradientTable.
void TAggRenderer::SetLinearGradient(double x1, double y1, double x2, double y2, int source) {
  if (TPaintSource* s = Source(source)) {
    s->Kind = TPaintSource::Linear;
    s->X1 = x1, s->Y1 = y1, s->X2 = x2, s->Y2 = y2;
  }
}

void TAggRenderer::SetCircularGradient(double cx, double cy, double r, int source) {
  if (TPaintSource* s = Source(source)) {
    s->Kind = TPaintSource::Circular;
    s->Cx = cx, s->Cy = cy, s->R = r;
  }
}

void TAggRenderer::SetRadialGradient(double cx, double cy, double r, double angle, double aspect, int source) {
  if (TPaintSource* s = Source(source)) {
    s->Kind = TPaintSource::Radial;
    s->Cx = cx, s->Cy = cy, s->R = r, s->Angle = angle, s->Aspect = aspect;
  }
}

void TAggRenderer::SetClipBox(int left, int top, int right, int bottom) { fClipBox = {left, top, right, bottom}; }

// Worked out afresh on each call, so a clip box set before Attach is still cut to the later
// buffer.
TClip TAggRenderer::EffectiveClip() const {
  return {std::max(fClipBox.Left, 0), std::max(fClipBox.Top, 0), std::min(fClipBox.Right, fWidth),
          std::min(fClipBox.Bottom, fHeight)};
}

bool TAggRenderer::CanDraw() const { return fPixels != nullptr && !EffectiveClip().Empty(); }

void TAggRenderer::SetScale(double factor) {
  // The factor affects flattening accuracy, not the size of what is drawn.
  fScale = std::isfinite(factor) && factor > 0 ? std::clamp(factor, 1.0 / 16, 16.0) : 1.0;
}

// An outer not above inner means a plain band with its edge on inner; SetLineWidth passes -1 for
// that.
void TAggRenderer::SetLineBand(double inner, double outer) {
  fBandInner = inner;
  fBandOuter = outer;
}

}  // namespace kw::aggr

// Null when the object's memory cannot be had. The caller gives the object back through Release,
// which deletes it.
extern "C" __attribute__((visibility("default"))) kw::TVectorRenderer* AggCreateInstance(void) {
  return new (std::nothrow) kw::aggr::TAggRenderer();
}
