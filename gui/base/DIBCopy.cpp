// Copies, blends, compositions, resizing, warps, margins, shadows, blurs and quarter turns.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gui/base/DIB.h"
#include "gui/base/DIBStore.h"
#include "gui/base/PixelOps.h"
#include "platform/WinPaint.h"

namespace kw {

using namespace pixops;

namespace {

// Rounds to the nearest whole value for v of 0 or more: 127 gives 0 and 128 gives 1. The clamp
// matters where a sum of two weighted bytes passes 255 * 255.
inline uint8_t Div255(int v) { return Clamp255((v + 127) / 255); }

// A source of samples: the pixels of roi (source drawing coordinates), whose top-left
// pixel is at base. Reads outside roi repeat its edge.
struct TSampleSource {
  // Address of the pixel at (Roi.Left, Roi.Top), not of the bitmap's first pixel, so At subtracts
  // the roi's corner before it steps by rows and pixels.
  const uint8_t* Base;
  int Stride;
  int Bpp;
  TRect Roi;
  const uint8_t* At(int x, int y) const {
    // Clamping needs a roi of at least one pixel; the callers clip the roi and return before
    // sampling when nothing is left.
    x = std::clamp(x, Roi.Left, Roi.Right - 1);
    y = std::clamp(y, Roi.Top, Roi.Bottom - 1);
    return Base + ptrdiff_t(y - Roi.Top) * Stride + ptrdiff_t(x - Roi.Left) * Bpp;
  }
};

// Taps of one output coordinate along one axis.
struct TTaps {
  // Source coordinate of Weights[0]; the taps that follow are consecutive. It may lie outside the
  // roi, where At repeats the edge.
  int First = 0;
  std::vector<double> Weights;
  bool Covered = false;  // the output's centre maps inside the source range
};

// The four taps around a point have weights that sum to 1. Halfway between two pixels they are
// -1/16, 9/16, 9/16, -1/16; the negative ones can push a sum below 0 or above 255, so results are
// clamped.
double CubicWeight(double t) {
  // Catmull-Rom
  t = std::fabs(t);
  if (t < 1) return 1.5 * t * t * t - 2.5 * t * t + 1;
  if (t < 2) return -0.5 * t * t * t + 2.5 * t * t - 4 * t + 2;
  return 0;
}

// Turns one destination coordinate into source taps for one axis. Both axes are handled
// separately, so a resize that shrinks one axis and enlarges the other picks its taps per axis.
TTaps AxisTaps(int d, double factor, double shift, int lo, int hi, int interpolation) {
  TTaps taps;
  // The centre of destination pixel d is mapped back and expressed as a source pixel index. With
  // factor 2 and shift 0, d = 0 gives -0.25 and d = 1 gives 0.25, both nearest to source pixel 0.
  const double c = (d + 0.5 - shift) / factor - 0.5;
  // The source range reaches half a pixel beyond its first and last pixel centres. The 1e-9 keeps
  // an edge pixel from dropping out through rounding in the division.
  taps.Covered = c >= lo - 0.5 - 1e-9 && c <= hi - 0.5 + 1e-9;
  const int kind = interpolation & 0xFF;
  if (kind == InterNearest) {
    taps.First = int(std::floor(c + 0.5));
    taps.Weights = {1.0};
  } else if (kind == InterSuper && factor < 1) {
    // The output pixel covers a to b in the source, and each source pixel weighs by its share of
    // that span. With factor 0.4, shift 0 and d = 0 the span is 0 to 2.5 and the weights are 0.4,
    // 0.4 and 0.2.
    const double a = (d - shift) / factor, b = (d + 1 - shift) / factor;
    taps.First = int(std::floor(a));
    for (int i = taps.First; i < b; ++i) taps.Weights.push_back((std::min(b, i + 1.0) - std::max(a, double(i))) / (b - a));
  } else if (kind == InterCubic || kind == InterLanczos) {
    const int i0 = int(std::floor(c));
    const double f = c - i0;
    // The four taps run from one pixel before c's lower neighbour to two after it, matching k = -1
    // to 2.
    taps.First = i0 - 1;
    for (int k = -1; k <= 2; ++k) taps.Weights.push_back(CubicWeight(k - f));
  } else {
    const int i0 = int(std::floor(c));
    const double f = c - i0;
    taps.First = i0;
    // When c falls exactly on a pixel, f is 0 and the second weight is 0, so Resample skips that
    // tap.
    taps.Weights = {1 - f, f};
  }
  return taps;
}

// Resamples src into the rows of dst (first pixel of destRect at dstBase), mapping
// destination coordinate xd to source coordinate (xd - shift) / factor with pixel centres.
void Resample(const TSampleSource& src, uint8_t* dstBase, int dstStride, const TRect& destRect, double xf, double yf,
              double xs, double ys, int interpolation) {
  const int bpp = src.Bpp;
  // Column taps are the same for every row, so they are worked out once; row taps are made as each
  // row is reached. A pixel's weight is the product of its row and column weights.
  std::vector<TTaps> columns;
  columns.reserve(size_t(destRect.Width()));
  for (int x = destRect.Left; x < destRect.Right; ++x)
    columns.push_back(AxisTaps(x, xf, xs, src.Roi.Left, src.Roi.Right, interpolation));
  for (int y = destRect.Top; y < destRect.Bottom; ++y) {
    const TTaps row = AxisTaps(y, yf, ys, src.Roi.Top, src.Roi.Bottom, interpolation);
    // Rows and columns whose centre maps outside the source range are left untouched, so the
    // destination keeps what it held there.
    if (!row.Covered) continue;
    uint8_t* d = dstBase + ptrdiff_t(y - destRect.Top) * dstStride;
    for (size_t i = 0; i < columns.size(); ++i, d += bpp) {
      const TTaps& col = columns[i];
      if (!col.Covered) continue;
      double sum[4] = {0, 0, 0, 0};
      for (size_t j = 0; j < row.Weights.size(); ++j) {
        const double wy = row.Weights[j];
        if (wy == 0) continue;
        for (size_t k = 0; k < col.Weights.size(); ++k) {
          const double w = wy * col.Weights[k];
          if (w == 0) continue;
          const uint8_t* s = src.At(col.First + int(k), row.First + int(j));
          for (int c = 0; c < bpp; ++c) sum[c] += w * s[c];
        }
      }
      // The sum is rounded once at the end, after all taps are added in double precision. The
      // clamp catches the overshoot of the cubic weights.
      for (int c = 0; c < bpp; ++c) d[c] = Clamp255(int(std::lrint(sum[c])));
    }
  }
}

// Solves the 8 unknowns of the projective map taking from[i] to to[i]; an affine map uses
// the first three points.
bool SolveMap(const TQuad& from, const TQuad& to, bool perspective, double m[9]) {
  // The affine map comes from Cramer's rule on the first three corners; the fourth is ignored. m
  // holds three rows: the x equation, the y equation and the divisor.
  if (!perspective) {
    const double x0 = from[0].X, y0 = from[0].Y, x1 = from[1].X, y1 = from[1].Y, x2 = from[2].X, y2 = from[2].Y;
    // Twice the signed area of the triangle of the first three points. Near 0 the points lie on
    // one line and no map exists.
    const double det = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    if (std::fabs(det) < 1e-12) return false;
    for (int axis = 0; axis < 2; ++axis) {
      auto v = [&](int i) { return axis == 0 ? to[i].X : to[i].Y; };
      const double a = ((v(1) - v(0)) * (y2 - y0) - (v(2) - v(0)) * (y1 - y0)) / det;
      const double b = ((x1 - x0) * (v(2) - v(0)) - (x2 - x0) * (v(1) - v(0))) / det;
      m[axis * 3] = a;
      m[axis * 3 + 1] = b;
      // The offset is fixed by making from[0] land exactly on to[0].
      m[axis * 3 + 2] = v(0) - a * x0 - b * y0;
    }
    // With this last row the divisor in Warp is 1 for every point, so affine and perspective maps
    // share one loop.
    m[6] = m[7] = 0;
    m[8] = 1;
    return true;
  }
  // Two equations per corner. Multiplying u = (m0 x + m1 y + m2) / (m6 x + m7 y + 1) by its
  // divisor gives a linear row with -u x and -u y under m6 and m7, and u on the right-hand side in
  // column 8.
  double a[8][9] = {};
  for (int i = 0; i < 4; ++i) {
    const double x = from[i].X, y = from[i].Y, u = to[i].X, v = to[i].Y;
    const double r0[9] = {x, y, 1, 0, 0, 0, -u * x, -u * y, u};
    const double r1[9] = {0, 0, 0, x, y, 1, -v * x, -v * y, v};
    std::memcpy(a[2 * i], r0, sizeof r0);
    std::memcpy(a[2 * i + 1], r1, sizeof r1);
  }
  for (int col = 0; col < 8; ++col) {
    // The largest remaining entry of the column becomes the pivot. This keeps the division
    // accurate and avoids a 0 on the diagonal, which the zeros in the rows above would otherwise
    // cause.
    int pivot = col;
    for (int r = col + 1; r < 8; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    // No usable pivot means the corners don't fix a map, for example when three of them lie on one
    // line.
    if (std::fabs(a[pivot][col]) < 1e-12) return false;
    for (int k = 0; k < 9; ++k) std::swap(a[col][k], a[pivot][k]);
    // The column is cleared above and below the pivot, so only the diagonal is left and each
    // unknown is one division, without back substitution.
    for (int r = 0; r < 8; ++r) {
      if (r == col) continue;
      const double f = a[r][col] / a[col][col];
      for (int k = col; k < 9; ++k) a[r][k] -= f * a[col][k];
    }
  }
  for (int i = 0; i < 8; ++i) m[i] = a[i][8] / a[i][i];
  m[8] = 1;
  return true;
}

// Counts the edges crossed by a ray running to the right; an odd count means inside. The corners
// must follow each other around the outline, since each is joined to the one before it and the
// first to the last.
bool PointInQuad(const TQuad& q, double x, double y) {
  bool inside = false;
  for (int i = 0, j = 3; i < 4; j = i++) {
    // Comparing one end with > and not >= counts a corner shared by two edges consistently. A
    // horizontal edge fails the first test, so the division never sees equal Y values.
    if ((q[i].Y > y) != (q[j].Y > y) && x < (q[j].X - q[i].X) * (y - q[i].Y) / (q[j].Y - q[i].Y) + q[i].X)
      inside = !inside;
  }
  return inside;
}

// Box average over a window, with reads outside the image per border type: 1 repeats the
// edge, 3 and 4 mirror, anything else reads 0.
uint8_t BorderRead(const uint8_t* base, int stride, int bpp, int w, int h, int x, int y, int c, int border) {
  // Takes absolute pixel coordinates, without the drawing origin, and returns the single byte c of
  // that pixel.
  if (x < 0 || y < 0 || x >= w || y >= h) {
    if (border == 1) {
      x = std::clamp(x, 0, w - 1);
      y = std::clamp(y, 0, h - 1);
    } else if (border == 3 || border == 4) {
      // 3 mirrors about the edge pixel, 4 repeats the edge pixel once.
      const int e = border == 4 ? 1 : 0;
      // With w = 4, x = -1 reads 1 for border 3 and 0 for border 4, while x = 4 reads 2 and 3.
      if (x < 0) x = -x - e;
      else if (x >= w) x = 2 * w - 2 + e - x;
      if (y < 0) y = -y - e;
      else if (y >= h) y = 2 * h - 2 + e - y;
      // One reflection is enough only up to about a picture's width outside. A mask larger than
      // the picture can reach further, and this holds such reads at the edge.
      x = std::clamp(x, 0, w - 1);
      y = std::clamp(y, 0, h - 1);
    } else {
      return 0;
    }
  }
  return base[ptrdiff_t(y) * stride + ptrdiff_t(x) * bpp + c];
}

}  // namespace

// ---- copies ------------------------------------------------------------------------------------

void TDIB::CopyTo(TDIB& destination, int x, int y, const TRect& sourceRect) {
  // Copies without blending. The pair of depths picks the route: whole rows when both have 24 bits
  // or more, colour lookup into 24 or 32 bits, or raw values between equal smaller depths.
  if (GetEmpty() || destination.GetEmpty()) return;
  TRect r = sourceRect;
  // ClipCopy moves x and y together with the rectangle, so the cut source and the destination
  // point still match.
  if (!ClipCopy(destination, x, y, r)) return;
  const int w = r.Width(), h = r.Height();
  const int sb = fBitCount, db = destination.fBitCount;
  // Both stores are decoded first, because the pixel loops further down read and write fStore
  // directly instead of going through PixelAddress.
  Base();
  destination.Base();
  if (sb >= 24 && db >= 24) {
    const uint8_t* s = PixelAddress(r.Left, r.Top);
    uint8_t* d = destination.PixelAddress(x, y);
    // At equal depths the bytes are copied as they are, so 32-bit pixels keep their alpha.
    if (sb == db) {
      CopyRows(s, fStride, d, destination.fStride, w * fBytesPerPixel, h);
    } else if (sb == 24) {
      Copy3To4(s, fStride, d, destination.fStride, w, h);
      // 24-bit pixels carry no alpha, so the block just written is made opaque in the 32-bit
      // destination.
      destination.MakeOpaque({x, y, x + w, y + h});
    } else {
      Copy4To3(s, fStride, d, destination.fStride, w, h);
    }
    return;
  }
  // The store routines count from the first pixel, so each bitmap's origin is added to its drawing
  // coordinates.
  const int sx0 = r.Left + fOriginX, sy0 = r.Top + fOriginY;
  const int dx0 = x + destination.fOriginX, dy0 = y + destination.fOriginY;
  if (db >= 24) {
    // A picture of fewer bits is drawn through its colour table or bit fields, opaque.
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        WriteDIBColour(*destination.fStore, dx0 + i, dy0 + j, ReadDIBColour(*fStore, sx0 + i, sy0 + j) | 0xFF000000u);
    return;
  }
  if (sb != db) return;  // no conversion into fewer than 24 bits
  // These depths fill whole bytes, so rows can be copied. For 8-bit pixels the copied values are
  // colour-table indexes; the tables are neither compared nor copied.
  if (sb >= 8) {
    CopyRows(PixelAddress(r.Left, r.Top), fStride, destination.PixelAddress(x, y), destination.fStride,
             w * fBytesPerPixel, h);
    return;
  }
  // Several pixels share one byte here and the two blocks may start at different places within it,
  // so each index is moved by itself.
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      WriteDIBIndex(*destination.fStore, dx0 + i, dy0 + j, ReadDIBIndex(*fStore, sx0 + i, sy0 + j));
}

void TDIB::CopyRectTo(TDIB& destination, int x, int y, int left, int top, int width, int height) {
  CopyTo(destination, x, y, {left, top, left + width, top + height});
}

void TDIB::CopyWithBorder(TDIB& destination, int x, int y, const TRect& sourceRect, const TRect& border,
                          bool replicate) {
  const int bpp = fBitCount == 24 ? 3 : 4;
  if (!Drawable() || destination.fBytesPerPixel != bpp || destination.fBitCount != fBitCount) return;
  TRect r = sourceRect;
  if (!ClipToBounds(r)) return;
  // The roi is the part of the rectangle that lies on this bitmap, so the border is added around
  // that cut part and repeated edges come from its outermost pixels.
  const TSampleSource src{PixelAddress(r.Left, r.Top), fStride, bpp, r};
  // Edges in 64 bits: a point near the end of the int range plus the bordered size passes it.
  const int64_t bl = std::max(border.Left, 0), bt = std::max(border.Top, 0);
  const int64_t fullW = r.Width() + bl + std::max(border.Right, 0), fullH = r.Height() + bt + std::max(border.Bottom, 0);
  // Only the part of the bordered block inside the destination is written.
  TRect out;
  // The limit is the whole destination bitmap, not its clip rectangle, unlike CopyTo.
  const TRect bounds{-destination.fOriginX, -destination.fOriginY, destination.fWidth - destination.fOriginX,
                     destination.fHeight - destination.fOriginY};
  if (!ClipRect64({x, y, x + fullW, y + fullH}, bounds, out)) return;
  for (int dy = out.Top; dy < out.Bottom; ++dy) {
    uint8_t* d = destination.PixelAddress(out.Left, dy);
    // Steps back by the border to find the source row; it lies before r.Top in the top border and
    // at or past r.Bottom in the bottom one. With a border of 3, the first row gives r.Top - 3.
    const int64_t sy = r.Top + (int64_t(dy) - y - bt);
    for (int dx = out.Left; dx < out.Right; ++dx, d += bpp) {
      const int64_t sx = r.Left + (int64_t(dx) - x - bl);
      const bool inside = sx >= r.Left && sx < r.Right && sy >= r.Top && sy < r.Bottom;
      // The clamp is done in 64 bits before narrowing, so a coordinate far outside can't wrap into
      // the picture.
      if (inside || replicate) std::memcpy(d, src.At(int(std::clamp<int64_t>(sx, r.Left, r.Right - 1)),
                                                     int(std::clamp<int64_t>(sy, r.Top, r.Bottom - 1))),
                                           size_t(bpp));
      else std::memset(d, 0, size_t(bpp));
    }
  }
}

// ---- blending ----------------------------------------------------------------------------------

void TDIB::DrawAlpha(TDIB& destination, int x, int y, const TRect& sourceRect, int opacity) {
  if (opacity == 0 || fBitCount != 32 || destination.fBitCount != 32) return;
  TRect r = sourceRect;
  if (!ClipCopy(destination, x, y, r)) return;
  const uint8_t* s = PixelAddress(r.Left, r.Top);
  uint8_t* d = destination.PixelAddress(x, y);
  // A negative opacity takes the other blend, with its size as the amount; zero has already
  // returned.
  if (opacity < 0) BlendTowards(s, fStride, d, destination.fStride, r.Width(), r.Height(), 4, -opacity);
  else DrawAlphaRows(s, fStride, d, destination.fStride, r.Width(), r.Height(), opacity);
}

// Blends any mix of 24- and 32-bit pixels with a constant alpha of 0 to 255. With perPixel the
// source's own alpha also decides how much of the destination stays.
void TDIB::BlendTo32(TDIB& destination, int x, int y, const TRect& sourceRect, int constAlpha, bool perPixel) {
  TRect r = sourceRect;
  if (!ClipCopy(destination, x, y, r)) return;
  const int sbpp = fBytesPerPixel, dbpp = destination.fBytesPerPixel;
  for (int j = 0; j < r.Height(); ++j) {
    const uint8_t* s = PixelAddress(r.Left, r.Top + j);
    uint8_t* d = destination.PixelAddress(x, y + j);
    for (int i = 0; i < r.Width(); ++i, s += sbpp, d += dbpp) {
      const int sa = sbpp == 4 ? s[3] : 255;
      // With constAlpha 255 and a source alpha of 128 the destination keeps 127 of 255. Without
      // perPixel the source alpha has no say and 255 - constAlpha stays.
      const int keep = perPixel ? 255 - (sa * constAlpha + 127) / 255 : 255 - constAlpha;
      // The source colour is not multiplied by its own alpha here, so per-pixel blending expects
      // premultiplied pixels. Colours brighter than their alpha allows end at 255 through the
      // clamp.
      for (int c = 0; c < 3; ++c) d[c] = Div255(s[c] * constAlpha + d[c] * keep);
      if (dbpp == 4) d[3] = Div255(sa * constAlpha + d[3] * keep);
    }
  }
}

void TDIB::BlendTo(TDIB& destination, int x, int y, const TRect& sourceRect, int alpha) {
  if (alpha <= 0 || !Drawable() || (destination.fBitCount != 24 && destination.fBitCount != 32)) return;
  // Opacities run to 256 elsewhere, but this arithmetic is in 255ths, so 256 is taken as 255.
  alpha = std::min(alpha, 255);
  // AlphaComp demands equal depths, so mixed pairs go to BlendTo32, with per-pixel alpha when the
  // source is the 32-bit one.
  if (fBitCount != destination.fBitCount) {
    BlendTo32(destination, x, y, sourceRect, alpha, fBitCount == 32);
    return;
  }
  // The destination is passed as the second picture at the same point, so AlphaOver mixes every
  // byte, alpha included, as source * alpha + destination * (255 - alpha).
  AlphaComp(destination, x, y, destination, x, y, sourceRect, AlphaOver, alpha, 255);
}

void TDIB::AlphaBlendTo(TDIB& destination, int x, int y, const TRect& sourceRect, int opacity) {
  if (opacity == 0 || !Drawable() || (destination.fBitCount != 24 && destination.fBitCount != 32)) return;
  // BlendTo32 serves equal depths as well, so a 32-bit source with a positive opacity uses its
  // per-pixel alpha here, where BlendTo at equal depths weighs by the constant.
  BlendTo32(destination, x, y, sourceRect, std::min(std::abs(opacity), 255), fBitCount == 32 && opacity > 0);
}

namespace {

// The rectangle's pixels as premultiplied 32-bit pixels for a context, every byte scaled by
// alpha / 255; without per-pixel alpha each pixel counts as opaque. Empty when nothing of
// the rectangle lies on the bitmap.
std::vector<uint32_t> PixelsForDC(TDIB& dib, TRect& r, int alpha, bool perPixel) {
  // The rectangle is cut to the whole bitmap, ignoring the clip rectangle. r is changed in place,
  // and the callers use the change to move the target point by the same amount.
  const TRect bounds{-dib.OriginX(), -dib.OriginY(), dib.GetWidth() - dib.OriginX(), dib.GetHeight() - dib.OriginY()};
  const TRect asked = r;
  r = {std::max(asked.Left, bounds.Left), std::max(asked.Top, bounds.Top), std::min(asked.Right, bounds.Right),
       std::min(asked.Bottom, bounds.Bottom)};
  std::vector<uint32_t> out;
  if (r.Right <= r.Left || r.Bottom <= r.Top || (dib.BitCount() != 24 && dib.BitCount() != 32)) return out;
  out.resize(size_t(r.Width()) * size_t(r.Height()));
  const bool hasAlpha = perPixel && dib.BitCount() == 32;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) {
      uint32_t p = dib.GetPixel(x, y);
      // 24-bit pixels, and 32-bit ones drawn without per-pixel alpha, get alpha 255, so any colour
      // value is valid as premultiplied.
      if (!hasAlpha) p |= 0xFF000000u;
      else if (!dib.Premultiplied) {
        const uint32_t a = p >> 24;
        uint32_t q = p & 0xFF000000u;
        // Each colour byte is multiplied by the pixel's alpha and rounded: 200 at alpha 128
        // becomes 100. The alpha byte itself is kept.
        for (int sh = 0; sh < 24; sh += 8) q |= ((((p >> sh) & 0xFF) * a + 127) / 255) << sh;
        p = q;
      }
      // In premultiplied form a fade scales colour and alpha alike, so this comes after the
      // multiplication above and covers all four bytes.
      if (alpha < 255) {
        uint32_t q = 0;
        for (int sh = 0; sh < 32; sh += 8) q |= ((((p >> sh) & 0xFF) * uint32_t(alpha) + 127) / 255) << sh;
        p = q;
      }
      // Rows are packed without gaps, top row first, which is why the callers pass a stride of
      // width * 4.
      out[size_t(y - r.Top) * size_t(r.Width()) + size_t(x - r.Left)] = p;
    }
  return out;
}

}  // namespace

void TDIB::AlphaBlendDC(HDC dc, int x, int y, const TRect& sourceRect, int opacity) {
  if (opacity == 0) return;
  TRect r = sourceRect;
  const std::vector<uint32_t> px = PixelsForDC(*this, r, std::min(std::abs(opacity), 255), opacity > 0);
  if (px.empty()) return;
  // If the rectangle's left part was cut away, the target moves right by the same amount: a source
  // left of -5 cut to 0 draws at x + 5.
  BlitToDC(dc, x + r.Left - sourceRect.Left, y + r.Top - sourceRect.Top, r.Width(), r.Height(), px.data(),
           r.Width() * 4, true);
}

void TDIB::DrawToDC(HDC dc, int x, int y, const TRect& sourceRect) {
  TRect r = sourceRect;
  // Alpha 255 without per-pixel alpha leaves the colours as stored and makes every pixel opaque.
  const std::vector<uint32_t> px = PixelsForDC(*this, r, 255, false);
  if (px.empty()) return;
  BlitToDC(dc, x + r.Left - sourceRect.Left, y + r.Top - sourceRect.Top, r.Width(), r.Height(), px.data(),
           r.Width() * 4, false);
}

// Combines two pictures byte by byte under one operation. The weights are the two constant alphas;
// pixel alpha takes part only in the premultiplying variants, and the alpha byte goes through the
// same formula as the colours.
void TDIB::AlphaComp(TDIB& second, int x2, int y2, TDIB& destination, int x3, int y3, const TRect& sourceRect,
                     int operation, int alpha1, int alpha2) {
  if (!Drawable() || second.fBitCount != fBitCount || destination.fBitCount != fBitCount) return;
  TRect r = sourceRect;
  const int left0 = r.Left, top0 = r.Top;
  if (!ClipCopy(destination, x3, y3, r)) return;
  // (x2, y2) moves as the rectangle did; in 64 bits, as a point near the end of the int range
  // plus that move passes it. The second source's rectangle stays inside it as well.
  const int64_t sx = int64_t(x2) + (int64_t(r.Left) - left0), sy = int64_t(y2) + (int64_t(r.Top) - top0);
  TRect second2;
  const TRect secondBounds{-second.fOriginX, -second.fOriginY, second.fWidth - second.fOriginX,
                           second.fHeight - second.fOriginY};
  if (!ClipRect64({sx, sy, sx + r.Width(), sy + r.Height()}, secondBounds, second2)) return;
  // What the second picture's edge cut off is taken from the source rectangle and the destination
  // point too, so all three blocks keep the same size and alignment.
  const int dl = int(second2.Left - sx), dt = int(second2.Top - sy);
  r = {r.Left + dl, r.Top + dt, r.Left + dl + second2.Width(), r.Top + dt + second2.Height()};
  x3 += dl;
  y3 += dt;
  x2 = second2.Left;
  y2 = second2.Top;
  // A bitmap marked as straight alpha moves operations 0 to 5 to their premultiplying forms. The
  // modulus on the next line then yields the basic operation in either case.
  if (!Premultiplied && operation < 6) operation += 6;
  const int op = operation % 6;
  const int a = std::clamp(alpha1, 0, 255), b = std::clamp(alpha2, 0, 255);
  const int bpp = fBytesPerPixel;
  // The premultiplying variants (6 to 11) take straight-alpha pixels: each colour byte is
  // first multiplied by its pixel's alpha (pixels without alpha are opaque).
  const bool premultiply = operation >= 6 && bpp == 4;
  // A row is finished here before it is stored, so a row that is both an input and the output is
  // read unchanged. BlendTo and AlphaCompTo rely on this, as they pass the destination as the
  // second picture.
  std::vector<uint8_t> row(size_t(r.Width()) * bpp);
  for (int j = 0; j < r.Height(); ++j) {
    const uint8_t* s = PixelAddress(r.Left, r.Top + j);
    const uint8_t* t = second.PixelAddress(x2, y2 + j);
    for (int i = 0; i < r.Width() * bpp; ++i) {
      int A = s[i], B = t[i];
      // In a 32-bit row the byte index modulo 4 names the channel and 3 is alpha. (i & ~3) + 3 is
      // therefore the alpha of the same pixel; alpha itself is not multiplied.
      if (premultiply && (i & 3) != 3) {
        A = Div255(A * s[(i & ~3) + 3]);
        B = Div255(B * t[(i & ~3) + 3]);
      }
      int v;
      // Every case is scaled by 255 * 255 = 65025. AlphaOver with A = 200, a = 128, B = 100 and b
      // = 255 gives 9766500, which rounds to 150.
      switch (op) {
        case AlphaIn: v = A * a * b; break;
        case AlphaOut: v = A * a * (255 - b); break;
        case AlphaATop: v = A * a * b + B * b * (255 - a); break;
        case AlphaXor: v = A * a * (255 - b) + B * b * (255 - a); break;
        case AlphaPlus: v = (A * a + B * b) * 255; break;
        default: v = A * a * 255 + B * b * (255 - a); break;
      }
      // Adding about half the divisor rounds to nearest. AlphaPlus can pass 255 and is cut off
      // there.
      row[size_t(i)] = Clamp255((v + 32512) / 65025);
    }
    std::memcpy(destination.PixelAddress(x3, y3 + j), row.data(), row.size());
  }
}

void TDIB::AlphaCompTo(TDIB& destination, int x, int y, const TRect& sourceRect, int operation, int alpha) {
  // With the second alpha fixed at 255, AlphaIn leaves the source scaled by alpha, and AlphaPlus
  // adds the scaled source to the full destination.
  AlphaComp(destination, x, y, destination, x, y, sourceRect, operation, alpha, 255);
}

// ---- resizing and warping ----------------------------------------------------------------------

void TDIB::ResizeTo(TDIB& destination, const TRect& sourceRect, const TRect& destinationRect, int interpolation) {
  if (RectIsEmpty(sourceRect) || RectIsEmpty(destinationRect)) return;
  const double xf = double(destinationRect.Width()) / sourceRect.Width();
  const double yf = double(destinationRect.Height()) / sourceRect.Height();
  // The shift lines up the two left edges. Source 10 to 20 onto 100 to 120 gives factor 2 and
  // shift 80, so destination pixel 100 maps to 9.75, just inside the range that starts at 9.5.
  ResizeSqrPixelTo(destination, sourceRect, destinationRect, xf, yf, destinationRect.Left - sourceRect.Left * xf,
                   destinationRect.Top - sourceRect.Top * yf, interpolation);
}

void TDIB::ResizeSqrPixelTo(TDIB& destination, const TRect& sourceRect, const TRect& destinationRect, double xFactor,
                            double yFactor, double xShift, double yShift, int interpolation) {
  const int bpp = fBitCount == 8 ? 1 : fBitCount == 24 ? 3 : 4;
  // No depth is converted here. 8-bit values are averaged as plain numbers, which suits grey
  // pictures but not indexes into a colour table.
  if ((fBitCount != 8 && fBitCount != 24 && fBitCount != 32) || destination.fBitCount != fBitCount) return;
  // Written as a negated comparison so that a factor that is not a number is refused along with
  // zero and negative ones.
  if (!(xFactor > 0) || !(yFactor > 0)) return;
  TRect roi = sourceRect;
  if (!ClipToBounds(roi)) return;
  // Cutting the rectangles only limits which pixels are read and written. Factors and shifts came
  // from the caller, so the scale and the position of the picture stay the same.
  TRect out = destinationRect;
  if (!destination.ClipToBounds(out)) return;
  const int border = interpolation & (ResizeBorderZero | ResizeBorderReplicate);
  const int mode = interpolation & ~(ResizeBorderZero | ResizeBorderReplicate | ResizeSubpixelEdge);
  // The destination is written from a copy when it shares pixels with this bitmap.
  const bool sameStore = destination.fStore == fStore;
  TDIB padded;
  TSampleSource src{PixelAddress(roi.Left, roi.Top), fStride, bpp, roi};
  std::unique_ptr<TDIB> copy;
  // CopyWithBorder takes 24 and 32 bits only, so an 8-bit source skips the border even when its
  // flags are set.
  if (border && bpp != 1) {
    // The source gets a 3-pixel border, zero or repeated, so that edges fade or hold.
    padded.SetSizeAndDepth(roi.Width() + 6, roi.Height() + 6, fBitCount);
    CopyWithBorder(padded, 0, 0, roi, {3, 3, 3, 3}, (border & ResizeBorderReplicate) != 0);
    // The padded picture's first pixel stands for (roi.Left - 3, roi.Top - 3). Growing the roi by
    // 3 keeps the source coordinates valid, so the factors and shifts need no change.
    TRect grown = roi;
    InflateRectAll(grown, 3);
    src = {padded.GetPixels(), padded.Stride(), bpp, grown};
  } else if (sameStore) {
    copy = std::make_unique<TDIB>(*this, true);
    // The copy is moved to the same origin, so roi addresses the same pixels in it.
    copy->OffsetOrigin(fOriginX, fOriginY, 0);
    src = {copy->PixelAddress(roi.Left, roi.Top), copy->Stride(), bpp, roi};
  }
  Resample(src, destination.PixelAddress(out.Left, out.Top), destination.fStride, out, xFactor, yFactor, xShift,
           yShift, mode);
}

void TDIB::Rescale(int flags, double xFactor, double yFactor) {
  if (GetEmpty()) return;
  if (!(xFactor > 0) || !(yFactor > 0)) return;
  const bool nearest = (flags & 1) != 0;
  int interpolation;
  if (nearest) {
    // Nearest picks one pixel and mixes nothing, so 8-bit indexes may stay. Depths that
    // ResizeSqrPixelTo can't handle become 24-bit.
    if (fBitCount < 8 || fBitCount == 16) SetBitCount(24);
    interpolation = InterNearest;
  } else {
    // The other filters mix neighbours, and mixed colour-table indexes would be meaningless, so
    // everything below 24 bits is turned into colours first.
    if (fBitCount < 24) SetBitCount(24);
    // Shrinking either axis selects area averaging, unless flag 2 asks for cubic; an axis that
    // grows in that case is filled linearly by AxisTaps.
    interpolation = (std::min(xFactor, yFactor) < 1 && !(flags & 2)) ? InterSuper : InterCubic;
  }
  interpolation |= flags & (ResizeBorderZero | ResizeBorderReplicate);
  // The old picture is kept here because SetSizeAndDepth replaces the size this bitmap is about to
  // be filled at.
  TDIB copy(*this, true);
  const int oldW = fWidth, oldH = fHeight;
  // The resize works in whole-bitmap coordinates; the origin is put back afterwards.
  const int originX = fOriginX, originY = fOriginY;
  fOriginX = fOriginY = 0;
  int cells = 1, cellWidth = 0, newCellWidth = 0, newWidth;
  const bool strip = GetCellLayout(cells, cellWidth) && cells > 0 && cellWidth > 0;
  if (strip) {
    // Each cell is rounded before multiplying so that all cells stay equally wide. Ten cells of 25
    // at a factor of 1.25 become 31 each and 310 in all, not 312.
    newCellWidth = int(std::lrint(cellWidth * xFactor));
    newWidth = cells * newCellWidth;
    CellWidthRescaled(newCellWidth);
  } else {
    newWidth = int(std::lrint(fWidth * xFactor));
  }
  const int newHeight = int(std::lrint(fHeight * yFactor));
  SetSizeAndDepth(newWidth, newHeight, fBitCount);
  // When no pixels result, the origin is still restored and the change still announced.
  if (GetEmpty()) {
    OffsetOrigin(originX, originY, 0);
    Changed();
    return;
  }
  // Rounding the size shifts the true scale: width 5 at 1.5 becomes 8, so 1.6 is used and the
  // picture fills the new size. Flag 4 keeps the requested factors instead.
  if (!(flags & 4)) {
    xFactor = double(fWidth) / oldW;
    yFactor = double(fHeight) / oldH;
  }
  // Nearest reads a single pixel and can't blend neighbouring cells, so the strip may go in one
  // pass.
  if (!strip || nearest || cells == 1) {
    copy.ResizeSqrPixelTo(*this, {0, 0, oldW, oldH}, {0, 0, fWidth, fHeight}, xFactor, yFactor, 0, 0, interpolation);
  } else {
    // Each cell is its own source rectangle, so filter taps beyond its side repeat the cell's edge
    // instead of drawing in colours of the next cell. A shift of 0 works for every cell because
    // the factor is newCellWidth / cellWidth, unless flag 4 is set.
    for (int i = 0; i < cells; ++i)
      copy.ResizeSqrPixelTo(*this, {i * cellWidth, 0, (i + 1) * cellWidth, oldH},
                            {i * newCellWidth, 0, (i + 1) * newCellWidth, fHeight}, xFactor, yFactor, 0, 0,
                            interpolation | ResizeSubpixelEdge);
  }
  ResetClipRect();
  OffsetOrigin(originX, originY, 0);
  Changed();
}

void TDIB::SetPixelsPerInch(int ppi, int flags) {
  if (ppi == fPPI) return;
  const int old = fPPI;
  // Values below 96 count as 96 on both sides of the ratio: going from 96 to 144 scales by 1.5,
  // and asking for 50 at 96 scales by 1.
  fPPI = std::max(ppi, 96);
  RescaleUniform(flags, double(fPPI) / std::max(old, 96));
}

void TDIB::Warp(TDIB& destination, const TRect& sourceRect, const TRect& destinationRect, const TQuad& sourceQuad,
                const TQuad& destinationQuad, int interpolation, bool perspective) {
  if (fBitCount != 32 || destination.fBitCount != 32) return;
  TRect roi = sourceRect;
  if (!ClipToBounds(roi)) return;
  TRect out = destinationRect;
  if (!destination.ClipToBounds(out)) return;
  double m[9];
  // Solved from destination to source, so the loop visits each destination pixel once and leaves
  // no holes where the picture is stretched.
  if (!SolveMap(destinationQuad, sourceQuad, perspective, m)) return;
  std::unique_ptr<TDIB> copy;
  const TDIB* from = this;
  // When both bitmaps share pixels, reading from a copy keeps later samples from seeing pixels
  // already written.
  if (destination.fStore == fStore) {
    copy = std::make_unique<TDIB>(*this, true);
    copy->OffsetOrigin(fOriginX, fOriginY, 0);
    from = copy.get();
  }
  TDIB& f = const_cast<TDIB&>(*from);
  const TSampleSource src{f.PixelAddress(roi.Left, roi.Top), f.Stride(), 4, roi};
  const int kind = interpolation & 0xFF;
  for (int y = out.Top; y < out.Bottom; ++y) {
    uint8_t* d = destination.PixelAddress(out.Left, y);
    for (int x = out.Left; x < out.Right; ++x, d += 4) {
      // Pixels outside the quadrilateral keep their old value. Points are tested and mapped at
      // integer coordinates, without the half-pixel step that AxisTaps uses.
      if (!PointInQuad(destinationQuad, x, y)) continue;
      const double w = m[6] * x + m[7] * y + m[8];
      // On the line where the divisor is 0 the perspective map has no finite source point.
      if (std::fabs(w) < 1e-12) continue;
      const double sx = (m[0] * x + m[1] * y + m[2]) / w, sy = (m[3] * x + m[4] * y + m[5]) / w;
      // A point may lie up to half a pixel outside the outer pixel centres; the taps it needs
      // beyond the edge are repeated by At.
      if (sx < roi.Left - 0.5 || sy < roi.Top - 0.5 || sx > roi.Right - 0.5 || sy > roi.Bottom - 0.5) continue;
      if (kind == InterNearest) {
        std::memcpy(d, src.At(int(std::floor(sx + 0.5)), int(std::floor(sy + 0.5))), 4);
        continue;
      }
      const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
      const double fx = sx - x0, fy = sy - y0;
      double sum[4] = {0, 0, 0, 0};
      // Sixteen taps for cubic and Lanczos. Other kinds, InterSuper included, use four linear
      // taps, so a strong reduction is not averaged.
      if (kind == InterCubic || kind == InterLanczos) {
        for (int j = -1; j <= 2; ++j)
          for (int i = -1; i <= 2; ++i) {
            const double wgt = CubicWeight(i - fx) * CubicWeight(j - fy);
            const uint8_t* s = src.At(x0 + i, y0 + j);
            for (int c = 0; c < 4; ++c) sum[c] += wgt * s[c];
          }
      } else {
        for (int j = 0; j <= 1; ++j)
          for (int i = 0; i <= 1; ++i) {
            const double wgt = (i ? fx : 1 - fx) * (j ? fy : 1 - fy);
            const uint8_t* s = src.At(x0 + i, y0 + j);
            for (int c = 0; c < 4; ++c) sum[c] += wgt * s[c];
          }
      }
      for (int c = 0; c < 4; ++c) d[c] = Clamp255(int(std::lrint(sum[c])));
    }
  }
}

void TDIB::WarpAffineTo(TDIB& destination, const TRect& sourceRect, const TRect& destinationRect,
                        const TQuad& sourceQuad, const TQuad& destinationQuad, int interpolation) {
  Warp(destination, sourceRect, destinationRect, sourceQuad, destinationQuad, interpolation, false);
}

void TDIB::WarpPerspectiveTo(TDIB& destination, const TRect& sourceRect, const TRect& destinationRect,
                             const TQuad& sourceQuad, const TQuad& destinationQuad, int interpolation) {
  Warp(destination, sourceRect, destinationRect, sourceQuad, destinationQuad, interpolation, true);
}

// ---- margins -----------------------------------------------------------------------------------

void TDIB::ExpandMargins(const TRect& margins, int mode, uint32_t colour) {
  if (GetEmpty()) return;
  // Positive margins add pixels and negative ones cut them; each side is independent, so one call
  // can do both.
  const int l = margins.Left, t = margins.Top, r = margins.Right, b = margins.Bottom;
  const int newW = fWidth + l + r, newH = fHeight + t + b;
  if (newW <= 0 || newH <= 0) {
    Clear();
    return;
  }
  // The old pixels are read straight from the store below, so a compressed store has to be decoded
  // before it is kept.
  Base();
  // This reference keeps the old pixels alive after SetStore has replaced them, until the copy is
  // done.
  const TDIBStore old = fStore;
  const int oldW = fWidth, oldH = fHeight, bits = fBitCount;
  TDIBStore store = NewDIBStore(newW, newH, bits, old->PlainMemory, fMasks);
  // Pixels of fewer bits are copied as indexes, so the new store needs the same colour table to
  // show the same colours.
  store->Palette = old->Palette;
  SetStore(store);
  ResetClipRect();
  // The part of the old picture that stays, and where it lands.
  const int sx0 = std::max(-l, 0), sy0 = std::max(-t, 0);
  // With an old width of 10, left -2 and right 3, columns 2 to 10 are kept, land at column 0 and
  // are 8 wide in a new width of 11.
  const int sx1 = oldW - std::max(-r, 0), sy1 = oldH - std::max(-b, 0);
  const int px0 = std::max(l, 0), py0 = std::max(t, 0);
  const int pw = std::min(sx1 - sx0, newW - px0), ph = std::min(sy1 - sy0, newH - py0);
  TDIBSharedImage& dst = *fStore;
  // Cutting more on one side than the picture is wide while adding on the other leaves nothing to
  // copy, and the sizes come out at 0 or less.
  if (pw > 0 && ph > 0) {
    if (bits >= 8) {
      const int bpp = bits / 8;
      CopyRows(old->Pixels() + ptrdiff_t(sy0) * old->Stride + ptrdiff_t(sx0) * bpp, old->Stride,
               dst.Pixels() + ptrdiff_t(py0) * dst.Stride + ptrdiff_t(px0) * bpp, dst.Stride, pw * bpp, ph);
    } else {
      for (int j = 0; j < ph; ++j)
        for (int i = 0; i < pw; ++i) WriteDIBIndex(dst, px0 + i, py0 + j, ReadDIBIndex(*old, sx0 + i, sy0 + j));
    }
  }
  const int bpp = fBytesPerPixel;
  if (mode == 0 && (bits == 24 || bits == 32)) {
    auto fill = [&](TRect band) {
      // A negative margin on one side makes the bands of the other sides reach past the bitmap, so
      // each band is cut to it.
      band = {std::max(band.Left, 0), std::max(band.Top, 0), std::min(band.Right, newW), std::min(band.Bottom, newH)};
      if (RectIsEmpty(band)) return;
      SetRect(dst.Pixels() + ptrdiff_t(band.Top) * dst.Stride + ptrdiff_t(band.Left) * bpp, dst.Stride, band.Width(),
              band.Height(), bpp, colour);
    };
    // The side bands stop at the top and bottom margins, and the top and bottom bands run the full
    // width and take the corners.
    if (l > 0) fill({0, t, l, newH - b});
    if (r > 0) fill({newW - r, t, newW, newH - b});
    if (t > 0) fill({0, 0, newW, t});
    if (b > 0) fill({0, newH - b, newW, newH});
  } else if (mode == 1 && bits == 32 && pw > 0 && ph > 0) {
    auto pixel = [&](int x, int y) { return dst.Pixels() + ptrdiff_t(y) * dst.Stride + ptrdiff_t(x) * 4; };
    // The side margins must be filled before the rows above and below. Those are copied as whole
    // rows, so the corners receive the corner pixel only if the row is already complete.
    for (int y = py0; y < py0 + ph; ++y) {
      for (int x = 0; x < px0; ++x) std::memcpy(pixel(x, y), pixel(px0, y), 4);
      for (int x = px0 + pw; x < newW; ++x) std::memcpy(pixel(x, y), pixel(px0 + pw - 1, y), 4);
    }
    for (int y = 0; y < py0; ++y) std::memcpy(pixel(0, y), pixel(0, py0), size_t(newW) * 4);
    for (int y = py0 + ph; y < newH; ++y) std::memcpy(pixel(0, y), pixel(0, py0 + ph - 1), size_t(newW) * 4);
  }
  Changed();
}

void TDIB::CropToContent() {
  if (fBitCount != 32 || GetEmpty()) return;
  uint8_t* base = Base();
  auto empty = [&](int x, int y) {
    uint32_t v;
    std::memcpy(&v, base + ptrdiff_t(y) * fStride + ptrdiff_t(x) * 4, 4);
    // All four bytes must be 0. A pixel with alpha 0 and a leftover colour still counts as
    // content.
    return v == 0;
  };
  auto rowEmpty = [&](int y) {
    for (int x = 0; x < fWidth; ++x)
      if (!empty(x, y)) return false;
    return true;
  };
  int top = 0;
  while (top < fHeight && rowEmpty(top)) ++top;
  // An entirely empty picture is cleared, and its rows are added to CropY while CropX stays.
  if (top == fHeight) {
    CropY += top;
    Clear();
    return;
  }
  // No lower limit is needed: the search above found a row with content, so this one stops there
  // at the latest. The column searches below end for the same reason.
  int bottom = fHeight - 1;
  while (rowEmpty(bottom)) --bottom;
  auto columnEmpty = [&](int x) {
    for (int y = top; y <= bottom; ++y)
      if (!empty(x, y)) return false;
    return true;
  };
  int left = 0;
  while (columnEmpty(left)) ++left;
  int right = fWidth - 1;
  while (columnEmpty(right)) --right;
  // The removed left columns and top rows are added up so that a caller can still place the
  // picture where it was.
  CropX += left;
  CropY += top;
  // The margins are all 0 or negative, so this only cuts. At width 10 with content in columns 2 to
  // 6 they are -2 and -3, leaving 5 columns.
  ExpandMargins({-left, -top, -(fWidth - 1 - right), -(fHeight - 1 - bottom)}, 0, 0);
}

// ---- effects -----------------------------------------------------------------------------------

void TDIB::AddShadow(int radius, int strength, int dx, int dy) {
  if (GetEmpty()) return;
  if (fBitCount != 32) SetBitCount(32);
  // The picture is saved before the bitmap itself is turned into the shadow; it is drawn back on
  // top at the end.
  TDIB copy(*this, true);
  // The margin holds the spread of the blur plus the frame the box filter can't write. Radius 3
  // adds 4 per side and later cuts 1; radius -3 adds 6 and cuts 3; both end 3 larger.
  const int e = radius < 0 ? -2 * radius : radius + 1;
  ExpandMargins({e, e, e, e}, 0, 0);
  TDIB grey(fWidth, fHeight, 8, true);
  grey.AlphaToGrey(*this);
  const TRect all = grey.GetBoundsRect();
  if (radius < 0) {
    const int r = -radius;
    grey.BoxBlurGrey(all, 2 * r + 1, 2 * r + 1, r, r);
  } else {
    for (int pass = 0; pass < radius; ++pass) grey.BoxBlurGrey(all, 3, 3, 1, 1);
  }
  // From here the bitmap holds the shadow alone, black with the blurred alpha.
  GreyToAlpha(grey);
  const TRect own{-fOriginX, -fOriginY, fWidth - fOriginX, fHeight - fOriginY};
  // A strength of 16 keeps the shadow as it is and 8 halves it.
  FadeRect(own, float(strength) / 16.0f);
  // The picture is moved by (-dx, -dy) instead of the shadow by (dx, dy); the relative offset is
  // the same. Subtracting the origin turns absolute positions into drawing coordinates.
  copy.DrawAlpha(*this, e - dx - fOriginX, e - dy - fOriginY, {0, 0, copy.GetWidth(), copy.GetHeight()}, 256);
  const int cut = radius < 0 ? -radius : 1;
  // Removes the outer frame where the blur's mask didn't fit and the pixels were left unblurred.
  ExpandMargins({-cut, -cut, -cut, -cut}, 0, 0);
}

// The anchor is the mask cell that lies on the pixel being written; (1, 1) centres a 3 x 3 mask.
// Pixels whose mask would leave the rectangle keep their value.
void TDIB::BoxFilterInPlace(const TRect& rect, int maskWidth, int maskHeight, int anchorX, int anchorY, int bytes) {
  if (maskWidth < 1 || maskHeight < 1 || anchorX < 0 || anchorY < 0 || anchorX >= maskWidth || anchorY >= maskHeight)
    return;
  TRect r = rect;
  OffsetRectBy(r, fOriginX, fOriginY);  // absolute
  // The rectangle isn't clipped: if any part lies off the bitmap, or it is smaller than the mask,
  // nothing is blurred.
  if (r.Left < 0 || r.Top < 0 || r.Right > fWidth || r.Bottom > fHeight) return;
  const int w = r.Width(), h = r.Height();
  if (w < maskWidth || h < maskHeight) return;
  uint8_t* base = Base() + ptrdiff_t(r.Top) * fStride + ptrdiff_t(r.Left) * bytes;
  const size_t rowBytes = size_t(w) * bytes;
  // The averages overwrite the pixels they are made from, so the sums are taken from this copy.
  std::vector<uint8_t> copyRows(rowBytes * h);
  const uint8_t* copy = copyRows.data();
  for (int y = 0; y < h; ++y) std::memcpy(&copyRows[size_t(y) * rowBytes], base + ptrdiff_t(y) * fStride, rowBytes);
  const int n = maskWidth * maskHeight;
  // Column sums over the mask's rows slide down a row at a time (the row below enters, the top
  // one leaves) and a running sum of them slides along each row: the cost is independent of the
  // mask's size both ways.
  std::vector<int> columnSums(rowBytes, 0);
  int* columns = columnSums.data();
  // All mask rows but the last are added up front; the main loop adds the missing one before using
  // the sums.
  for (int j = 0; j < maskHeight - 1; ++j) {
    const uint8_t* s = copy + size_t(j) * rowBytes;
    for (size_t i = 0; i < rowBytes; ++i) columns[i] += s[i];
  }
  for (int y = anchorY; y <= h - maskHeight + anchorY; ++y) {
    const uint8_t* below = copy + size_t(y - anchorY + maskHeight - 1) * rowBytes;
    for (size_t i = 0; i < rowBytes; ++i) columns[i] += below[i];
    uint8_t* d = base + ptrdiff_t(y) * fStride;
    for (int c = 0; c < bytes; ++c) {
      int sum = 0;
      for (int i = 0; i < maskWidth; ++i) sum += columns[i * bytes + c];
      for (int x = anchorX; x <= w - maskWidth + anchorX; ++x) {
        // Adding half the count rounds the average to nearest. An average of bytes can't pass 255,
        // so no clamp is needed.
        d[x * bytes + c] = uint8_t((sum + n / 2) / n);
        const int leaving = x - anchorX, entering = x - anchorX + maskWidth;
        // After the last position no column is left to enter, and the test keeps the index inside
        // the row.
        if (entering < w) sum += columns[entering * bytes + c] - columns[leaving * bytes + c];
      }
    }
    // The top row leaves after its use, so the sums again hold one row fewer than the mask, as the
    // next pass expects.
    const uint8_t* above = copy + size_t(y - anchorY) * rowBytes;
    for (size_t i = 0; i < rowBytes; ++i) columns[i] -= above[i];
  }
}

void TDIB::BoxBlur(const TRect& rect, int maskWidth, int maskHeight, int anchorX, int anchorY) {
  // Averages every byte of a pixel, alpha included, which suits premultiplied colours.
  if (Drawable()) BoxFilterInPlace(rect, maskWidth, maskHeight, anchorX, anchorY, fBytesPerPixel);
}

void TDIB::BoxBlurGrey(const TRect& rect, int maskWidth, int maskHeight, int anchorX, int anchorY) {
  if (fBitCount == 8) BoxFilterInPlace(rect, maskWidth, maskHeight, anchorX, anchorY, 1);
}

void TDIB::BoxBlurFrom(TDIB& source, int x, int y, const TRect& destinationRect, int maskWidth, int maskHeight,
                       int borderType) {
  if (fBitCount != 32 || source.fBitCount != 32 || maskWidth < 1 || maskHeight < 1) return;
  TRect r = destinationRect;
  if (!ClipDraw(r)) return;
  // (x, y) is the source point that belongs to the top-left of destinationRect, so it moves by
  // whatever clipping removed there.
  x += r.Left - destinationRect.Left;
  y += r.Top - destinationRect.Top;
  const uint8_t* sb = source.Base();
  const int ax = maskWidth / 2, ay = maskHeight / 2, n = maskWidth * maskHeight;
  const int sw = source.fWidth, sh = source.fHeight;
  // Running sums, down the columns and then along each row, keep the cost independent of
  // the mask size; the sums are the same as adding the whole mask.
  const int left = x + source.fOriginX - ax, top = y + source.fOriginY - ay;
  // Masks of neighbouring pixels overlap, so w pixels need w + maskWidth - 1 columns: 10 pixels
  // with a mask of 3 need 12.
  const int spanW = r.Width() + maskWidth - 1;
  std::vector<int> columns(size_t(spanW) * 4, 0);
  // A sign of 1 adds a source row and -1 takes it out again. The row is read anew when it leaves,
  // so the source's pixels must not change while this bitmap is being written.
  auto addRow = [&](int sy, int sign) {
    for (int i = 0; i < spanW; ++i)
      for (int c = 0; c < 4; ++c)
        columns[size_t(i) * 4 + size_t(c)] += sign * BorderRead(sb, source.fStride, 4, sw, sh, left + i, sy, c, borderType);
  };
  for (int v = 0; v < maskHeight; ++v) addRow(top + v, 1);
  for (int j = 0; j < r.Height(); ++j) {
    if (j > 0) {
      addRow(top + j - 1, -1);
      addRow(top + j + maskHeight - 1, 1);
    }
    uint8_t* d = PixelAddress(r.Left, r.Top + j);
    for (int c = 0; c < 4; ++c) {
      int sum = 0;
      for (int u = 0; u < maskWidth; ++u) sum += columns[size_t(u) * 4 + size_t(c)];
      for (int i = 0; i < r.Width(); ++i) {
        d[i * 4 + c] = uint8_t((sum + n / 2) / n);
        if (i + 1 < r.Width())
          sum += columns[size_t(i + maskWidth) * 4 + size_t(c)] - columns[size_t(i) * 4 + size_t(c)];
      }
    }
  }
}

void TDIB::Convolve(TDIB& source, int x, int y, const TRect& destinationRect, int kernelWidth, int kernelHeight,
                    int anchorX, int anchorY, const int32_t* kernel, int divisor) {
  if (fBitCount != 32 || source.fBitCount != 32 || kernel == nullptr || divisor == 0 || kernelWidth < 1 ||
      kernelHeight < 1)
    return;
  TRect r = destinationRect;
  if (!ClipDraw(r)) return;
  x += r.Left - destinationRect.Left;
  y += r.Top - destinationRect.Top;
  // Every source pixel the kernel reaches must lie inside the source.
  TRect need{x - anchorX, y - anchorY, x - anchorX + r.Width() + kernelWidth - 1,
             y - anchorY + r.Height() + kernelHeight - 1};
  TRect inside = need;
  if (!source.ClipToBounds(inside) || !(inside == need)) return;
  for (int j = 0; j < r.Height(); ++j) {
    uint8_t* d = PixelAddress(r.Left, r.Top + j);
    for (int i = 0; i < r.Width(); ++i, d += 4) {
      // 64-bit sums leave room for large 32-bit kernel values over big kernels.
      int64_t sum[4] = {0, 0, 0, 0};
      for (int v = 0; v < kernelHeight; ++v) {
        const uint8_t* s = source.PixelAddress(x + i - anchorX, y + j - anchorY + v);
        // The kernel is stored row by row and applied as it stands, not mirrored.
        const int32_t* k = kernel + ptrdiff_t(v) * kernelWidth;
        for (int u = 0; u < kernelWidth; ++u)
          for (int c = 0; c < 4; ++c) sum[c] += int64_t(k[u]) * s[4 * u + c];
      }
      for (int c = 0; c < 4; ++c) {
        const double q = double(sum[c]) / divisor;
        // The quotient is limited before rounding so that it fits an int; -1 and 256 are then
        // enough for Clamp255 to give 0 and 255.
        d[c] = Clamp255(int(std::lrint(std::clamp(q, -1.0, 256.0))));
      }
    }
  }
}

void TDIB::EllipticBlur(const TRect& rect, float xRadius, float yRadius) {
  if (fBitCount != 32) return;
  TRect r = rect;
  if (!ClipDraw(r)) return;
  // The added fraction rounds the radius up: 4.2 becomes 5, half of which is 2, for a kernel 5
  // wide. A radius of 1 or less gives a kernel one pixel wide.
  const int hx = std::max(1, int(std::lrint(xRadius + 0.49999997f))) / 2;
  const int hy = std::max(1, int(std::lrint(yRadius + 0.49999997f))) / 2;
  const int kw = 2 * hx + 1, kh = 2 * hy + 1;
  std::vector<int32_t> kernel(size_t(kw) * kh);
  int64_t divisor = 0;
  for (int j = 0; j < kh; ++j)
    for (int i = 0; i < kw; ++i) {
      const double u = (i - hx) / (xRadius * 0.5 + 1), v = (j - hy) / (yRadius * 0.5 + 1);
      // The weight is 4096 at the centre and falls to 0 at a distance of radius / 2 + 1. With
      // xRadius 5, two pixels aside weighs 2681. The divisor is the sum of the weights, so even
      // areas keep their colour.
      const int32_t wgt = int32_t(std::lrint(std::sqrt(std::max(0.0, 1 - std::sqrt(u * u + v * v))) * 4096));
      kernel[size_t(j) * kw + i] = wgt;
      divisor += wgt;
    }
  if (divisor <= 0) return;
  TDIB bordered(r.Width() + 2 * hx, r.Height() + 2 * hy, 32, true);
  // The repeated border gives Convolve the pixels it insists on and keeps the edges from
  // darkening. It repeats the edge of the clipped rectangle, so pixels of the bitmap beyond it
  // don't flow in.
  CopyWithBorder(bordered, 0, 0, r, {hx, hy, hx, hy}, true);
  TDIB blurred(r.Width(), r.Height(), 32, true);
  // Starting at (hx, hy) the kernel reaches exactly from the first to the last pixel of the
  // bordered picture.
  blurred.Convolve(bordered, hx, hy, blurred.GetBoundsRect(), kw, kh, hx, hy, kernel.data(), int(divisor));
  blurred.CopyTo(*this, r.Left, r.Top, blurred.GetBoundsRect());
}

// ---- quarter turns -----------------------------------------------------------------------------

namespace {

void RotateBlock(TDIB& source, const TRect& sourceRect, TDIB& destination, int x, int y, bool left) {
  if (source.BitCount() != 32 || destination.BitCount() != 32) return;
  const int w = sourceRect.Width(), h = sourceRect.Height();
  const TRect sb{-source.OriginX(), -source.OriginY(), source.GetWidth() - source.OriginX(),
                 source.GetHeight() - source.OriginY()};
  const TRect db{-destination.OriginX(), -destination.OriginY(), destination.GetWidth() - destination.OriginX(),
                 destination.GetHeight() - destination.OriginY()};
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const TPoint s{sourceRect.Left + i, sourceRect.Top + j};
      // A block of w x h becomes h x w. With w = 3 and h = 2, a left turn takes the top-right
      // pixel (2, 0) to (x, y), and a right turn takes (0, 0) to (x + 1, y).
      const TPoint d = left ? TPoint{x + j, y + w - 1 - i} : TPoint{x + h - 1 - j, y + i};
      // Each pixel is tested against both bitmaps but not against the clip rectangle. Pixels move
      // directly without a copy, so the two blocks must not share memory.
      if (!PointInRect(sb, s) || !PointInRect(db, d)) continue;
      std::memcpy(destination.PixelAddress(d.X, d.Y), source.PixelAddress(s.X, s.Y), 4);
    }
}

}  // namespace

void RotateBlockLeft(TDIB& source, const TRect& sourceRect, TDIB& destination, int x, int y) {
  RotateBlock(source, sourceRect, destination, x, y, true);
}

void RotateBlockRight(TDIB& source, const TRect& sourceRect, TDIB& destination, int x, int y) {
  RotateBlock(source, sourceRect, destination, x, y, false);
}

}  // namespace kw
