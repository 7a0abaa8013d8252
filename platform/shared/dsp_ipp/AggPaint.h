// Paint sources and compositing of the vector renderer: turns the covered spans of a
// rasterised shape into pixels of a premultiplied blue-green-red-alpha buffer.
#pragma once

#include <agg_trans_affine.h>

#include <cstdint>
#include <vector>

#include "platform/shared/dsp_ipp/VectorRendererApi.h"

namespace kw::aggr {

// One of the renderer's two sources (line and fill): off, a solid colour or a gradient
// through its table. Geometry is in drawing units.
struct TPaintSource {
  enum TKind { Off, Solid, Linear, Circular, Radial };
  TKind Kind = Off;
  uint32_t Colour = 0;  // red in the low byte, not premultiplied
  double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;  // linear: the two points
  double Cx = 0, Cy = 0, R = 0, Angle = 0, Aspect = 1;
  int16_t Table[GradientTableEntries * 4] = {};
};

// The clip rectangle in buffer pixels, right and bottom exclusive.
struct TClip {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Empty() const { return Right <= Left || Bottom <= Top; }
};

// Premultiplied pixel of a straight colour (red low) in the buffer's byte order.
uint32_t PremultipliedPixel(uint32_t colour);

// Paints scanlines with one source: the scanline renderer of the rasteriser and of the
// shape unions. `transform` maps drawing units to pixels (gradients are placed through it).
class TSpanPainter {
 public:
  TSpanPainter(uint8_t* pixels, int stride, const TClip& clip, const TPaintSource& source,
               const agg::trans_affine& transform, int compositing);

  void prepare() {}
  template <class Scanline>
  void render(const Scanline& sl) {
    const int y = sl.y();
    if (y < fClip.Top || y >= fClip.Bottom) return;
    auto span = sl.begin();
    for (unsigned n = sl.num_spans(); n > 0; --n, ++span) {
      const int len = span->len;
      if (len < 0) PaintSpan(span->x, y, -len, span->covers, true);
      else PaintSpan(span->x, y, len, span->covers, false);
    }
  }
  bool Visible() const { return fVisible; }

 private:
  void PaintSpan(int x, int y, int len, const uint8_t* covers, bool solidCover);
  // The gradient entry of each pixel centre of a span.
  void GradientIndexes(int x, int y, int len, uint8_t* out) const;

  uint8_t* fPixels;
  int fStride;
  TClip fClip;
  const TPaintSource& fSource;
  int fCompositing;
  bool fVisible = true;
  uint32_t fSolid = 0;
  uint32_t fTable[GradientTableEntries];  // premultiplied pixels of the gradient entries
  agg::trans_affine fInverse;             // pixels to drawing units
  std::vector<uint32_t> fColours;
  std::vector<uint8_t> fIndexes;
  std::vector<uint8_t> fCovers;
};

}  // namespace kw::aggr
