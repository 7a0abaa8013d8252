// The anti-aliased path renderer that dsp_ipp.so creates through its export
// "AggCreateInstance", shared by the library and the bitmap that binds it. The virtual
// operations keep this order.
//
// Target: a 32-bit top-down buffer of premultiplied blue, green, red, alpha pixels. Coordinates
// are doubles in drawing units, mapped to buffer pixels by the transform; pixel (x, y) covers
// the square x..x+1, y..y+1. Colours are 32-bit with red in the low byte and alpha in the high
// byte, not premultiplied (the renderer premultiplies them). Angles are radians.
#pragma once

#include <cstdint>

namespace kw {

// Compositing operations of SetCompositing, all on premultiplied pixels; a pixel partly
// covered moves towards the composite by its coverage. Other values draw as the normal blend.
constexpr int CompositeScreen = 15;     // 1 - (1 - s)(1 - d): lightens, never darkens
constexpr int CompositeOverlay = 16;    // multiply or screen chosen by the destination
constexpr int CompositeHardLight = 21;  // multiply or screen chosen by the source
constexpr int CompositeNormal = 28;     // source over destination

// Render modes. 3 fills the path with the line source (the ring of a ring-and-disc pair takes
// the line's gradient); 4 paints the union of the path's inside and its stroke band once with
// the fill source (a glow that reaches past the outline without doubling where they meet).
constexpr int RenderFill = 0, RenderStroke = 1, RenderFillWithLine = 3, RenderFillAndBand = 4,
              RenderFillStroke = 5;

// Paint sources: the gradient operations and GradientTable take one of them.
constexpr int SourceLine = 0, SourceFill = 1;

// Gradient tables: 256 entries of red, green, blue, alpha, each a colour byte times 128
// (values outside 0..255 x 128 are clamped when read).
constexpr int GradientTableEntries = 256;

class TVectorRenderer {
 public:
  virtual void Release() = 0;
  // Targets a buffer (null or too small a stride: nothing is drawn until the next Attach).
  virtual void Attach(uint8_t* pixels, int width, int height, int stride) = 0;
  virtual void SetCompositing(int operation) = 0;
  // Solid sources; SetLineColor also ends a NoLine.
  virtual void SetFillColor(uint32_t colour) = 0;
  virtual void SetLineColor(uint32_t colour) = 0;
  virtual void NoLine() = 0;  // strokes draw nothing
  // The stroke's full width; the same as SetLineBand(width / 2, -1).
  virtual void SetLineWidth(double width) = 0;
  virtual void SetLineCap(int cap) = 0;    // 0 square, 1 round, 2 (default) butt
  virtual void SetLineJoin(int join) = 0;  // 0 mitre, 1 bevel, 2 (default) round
  // Each operation applies after the transform built so far.
  virtual void ResetTransform() = 0;
  virtual void Rotate(double angle) = 0;
  virtual void Scale(double sx, double sy) = 0;
  virtual void Translate(double dx, double dy) = 0;
  // Drawn at once, leaving the path alone: the line stroked with the line source; the
  // ellipse filled with the fill source and outlined with the line source.
  virtual void Line(double x1, double y1, double x2, double y2) = 0;
  virtual void Ellipse(double cx, double cy, double rx, double ry) = 0;
  // The path, filled by the non-zero rule.
  virtual void NewPath() = 0;
  virtual void MoveTo(double x, double y) = 0;
  virtual void LineTo(double x, double y) = 0;
  virtual void HorizontalLineTo(double x) = 0;
  // An elliptic arc to (x, y) given as by the endpoint form of scalable vector graphics.
  virtual void ArcTo(double rx, double ry, double angle, bool largeArc, bool sweep, double x, double y) = 0;
  virtual void QuadTo(double cx, double cy, double x, double y) = 0;
  virtual void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) = 0;
  // A closed ellipse; direction 1 and 0 run opposite ways, so one inside the other is a ring.
  virtual void AddEllipse(double cx, double cy, double rx, double ry, int direction) = 0;
  virtual void ClosePath() = 0;
  virtual void Render(int mode) = 0;
  // The source's table (GradientTableEntries x 4 words), written by the caller.
  virtual int16_t* GradientTable(int source) = 0;
  // Gradients switch the source to its table: entry 0 at the first point (the centre), 255 at
  // the second (the radius); beyond them the end entries hold. The radial form is an ellipse
  // with radius r across the angle's direction and r x aspect along it.
  virtual void SetLinearGradient(double x1, double y1, double x2, double y2, int source) = 0;
  virtual void SetCircularGradient(double cx, double cy, double r, int source) = 0;
  virtual void SetRadialGradient(double cx, double cy, double r, double angle, double aspect, int source) = 0;
  // In buffer pixels, right and bottom exclusive.
  virtual void SetClipBox(int left, int top, int right, int bottom) = 0;
  // Whether the point (transformed like the path) lies inside the path by the non-zero rule.
  virtual bool PointInPath(double x, double y, int flags) = 0;
  // Flattening accuracy of curves, arcs and ellipses (1 by default; larger is finer).
  virtual void SetScale(double factor) = 0;
  // The stroke band: full coverage to `inner` on both sides of the path. An outer value above
  // inner makes the band's soft edge run from inner to outer (at most one pixel wide) instead
  // of the plain one-pixel edge centred on inner; -1 (or any value not above inner) is plain.
  // Nothing is drawn where the band's middle (inner plus half the soft edge) is not above 0.
  virtual void SetLineBand(double inner, double outer) = 0;

 protected:
  ~TVectorRenderer() = default;
};

// The export "AggCreateInstance": a new renderer, freed by its Release.
extern "C" {
typedef TVectorRenderer* (*TAggCreateInstance)(void);
}
inline constexpr const char* AggCreateInstanceName = "AggCreateInstance";

}  // namespace kw
