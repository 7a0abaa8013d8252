// The vector renderer of dsp_ipp.so on the Anti-Grain Geometry rasteriser: a path in drawing
// units, a transform, two paint sources with their gradient tables, a stroke band and a clip
// box over an attached 32-bit premultiplied buffer.
#pragma once

#include <agg_path_storage.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_scanline_u.h>
#include <agg_trans_affine.h>

#include "platform/shared/dsp_ipp/AggPaint.h"
#include "platform/shared/dsp_ipp/VectorRendererApi.h"

namespace kw::aggr {

using TRasterizer = agg::rasterizer_scanline_aa<agg::rasterizer_sl_clip_dbl>;

class TAggRenderer final : public TVectorRenderer {
 public:
  TAggRenderer();

  void Release() override;
  void Attach(uint8_t* pixels, int width, int height, int stride) override;
  void SetCompositing(int operation) override { fCompositing = operation; }
  void SetFillColor(uint32_t colour) override;
  void SetLineColor(uint32_t colour) override;
  void NoLine() override { fLine.Kind = TPaintSource::Off; }
  void SetLineWidth(double width) override { SetLineBand(width / 2, -1); }
  void SetLineCap(int cap) override { fCap = cap; }
  void SetLineJoin(int join) override { fJoin = join; }
  void ResetTransform() override { fTransform.reset(); }
  void Rotate(double angle) override;
  void Scale(double sx, double sy) override;
  void Translate(double dx, double dy) override;
  void Line(double x1, double y1, double x2, double y2) override;
  void Ellipse(double cx, double cy, double rx, double ry) override;
  void NewPath() override { fPath.remove_all(); }
  void MoveTo(double x, double y) override { fPath.move_to(x, y); }
  void LineTo(double x, double y) override { fPath.line_to(x, y); }
  void HorizontalLineTo(double x) override;
  void ArcTo(double rx, double ry, double angle, bool largeArc, bool sweep, double x, double y) override;
  void QuadTo(double cx, double cy, double x, double y) override { fPath.curve3(cx, cy, x, y); }
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override;
  void AddEllipse(double cx, double cy, double rx, double ry, int direction) override;
  void ClosePath() override { fPath.close_polygon(); }
  void Render(int mode) override;
  int16_t* GradientTable(int source) override;
  void SetLinearGradient(double x1, double y1, double x2, double y2, int source) override;
  void SetCircularGradient(double cx, double cy, double r, int source) override;
  void SetRadialGradient(double cx, double cy, double r, double angle, double aspect, int source) override;
  void SetClipBox(int left, int top, int right, int bottom) override;
  bool PointInPath(double x, double y, int flags) override;
  void SetScale(double factor) override;
  void SetLineBand(double inner, double outer) override;

 private:
  TPaintSource* Source(int source);
  // The clip box cut to the attached buffer.
  TClip EffectiveClip() const;
  bool CanDraw() const;
  // Rasterises the path's inside or its stroke band into `ras`; false when nothing is there
  // to paint (an empty clip, a vertex that is not finite or lies absurdly far out).
  bool RasterizeFill(agg::path_storage& path, TRasterizer& ras);
  bool RasterizeStroke(agg::path_storage& path, TRasterizer& ras);
  void Paint(TRasterizer& ras, const TPaintSource& source);
  void FillPath(agg::path_storage& path, const TPaintSource& source);
  void StrokePath(agg::path_storage& path);
  void FillAndBand(agg::path_storage& path);
  // Polygon segments of an ellipse for the transform's scale and the flattening accuracy.
  unsigned EllipseSteps(double rx, double ry) const;
  double CurveAccuracy() const;

  uint8_t* fPixels = nullptr;
  int fWidth = 0, fHeight = 0, fStride = 0;
  TClip fClipBox{-0x40000000, -0x40000000, 0x40000000, 0x40000000};
  int fCompositing = CompositeNormal;
  TPaintSource fFill, fLine;
  double fBandInner = 0.5, fBandOuter = -1;
  int fCap = 2, fJoin = 2;
  double fScale = 1;
  agg::trans_affine fTransform;
  agg::path_storage fPath;
  TRasterizer fRas, fBandRas;
  agg::scanline_u8 fScanline, fScanline2, fScanlineOut;
};

}  // namespace kw::aggr
