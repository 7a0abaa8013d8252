// Anti-aliased rectangles, discs, rings, ellipses and rounded rectangles, computed per pixel
// and written through the draw mode's pixel routines.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gui/base/DIB.h"
#include "gui/base/ShapeMath.h"

namespace kw {

using namespace shapes;

// ---- helpers shared by the shapes and lines ----------------------------------------------------

TRect TDIB::DrawableClip() const {
  TRect r = fClip;
  if (!ClipToBounds(r)) return {};
  return r;
}

bool TDIB::ShapeBox(double cx, double cy, double rx, double ry, TRect& box) const {
  box = {RoundInt(cx - (rx + 0.5)) + 1, RoundInt(cy - (ry + 0.5)) + 1, RoundInt(cx + rx + 0.5),
         RoundInt(cy + ry + 0.5)};
  return ClipDraw(box);
}

void TDIB::AddGreyAt(uint8_t* p, int amount) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(std::min(255, p[i] + amount));
}

bool TDIB::GreyAddMode(uint32_t colour) const {
  const uint32_t g = colour & 0xFF;
  return fDrawMode == DrawModeAdd && fBitCount == 32 && colour == g * 0x01010101u;
}

// ---- sub-pixel rectangles ----------------------------------------------------------------------

namespace {

// The columns (or rows) a fractional span touches: its edge pixels with their coverage
// 0..255 and the full ones between them.
struct TEdgeSpan {
  int First = 0, FirstCover = 0;  // first pixel and its coverage
  int Last = 0, LastCover = 0;    // last pixel; absent when Single
  bool Single = false;            // both edges in one pixel
};

bool EdgeSpan(float from, float to, TEdgeSpan& s) {
  // 24.8 fixed point; values are held far beyond any bitmap first.
  auto fixed = [](float v) { return int(std::lrintf(std::clamp(v, -4194304.0f, 4194304.0f) * 256 - 0.49999997f)); };
  const int a = fixed(from), b = fixed(to);
  if (b <= a) return false;
  s.First = a >> 8;
  s.Last = b >> 8;
  s.Single = s.First == s.Last;
  s.FirstCover = s.Single ? (255 - (a & 255) + (b & 255)) & 255 : 255 - (a & 255);
  s.LastCover = b & 255;
  return true;
}

}  // namespace

void TDIB::FillRectAA(const TRectF& rect, uint32_t colour, int opacity, int curve) {
  if (!AllFinite(rect.Left, rect.Top, rect.Right, rect.Bottom)) return;
  opacity = std::clamp(opacity, 0, 256);
  TEdgeSpan cols, rows;
  if (opacity == 0 || !EdgeSpan(rect.Left, rect.Right, cols) || !EdgeSpan(rect.Top, rect.Bottom, rows)) return;
  const int* c = CoverageCurves[ClampCurve(curve)];
  auto edgeOpacity = [&](int cover) { return opacity * c[cover] >> 8; };
  // The full middle, then the edge strips, then the corner pixels.
  FillRect({cols.First + 1, rows.First + 1, cols.Last, rows.Last}, colour, opacity);
  const int colCount = cols.Single ? 1 : 2, rowCount = rows.Single ? 1 : 2;
  for (int i = 0; i < colCount; ++i) {
    const int x = i == 0 ? cols.First : cols.Last, cover = i == 0 ? cols.FirstCover : cols.LastCover;
    FillRect({x, rows.First + 1, x + 1, rows.Last}, colour, edgeOpacity(cover));
  }
  for (int j = 0; j < rowCount; ++j) {
    const int y = j == 0 ? rows.First : rows.Last, cover = j == 0 ? rows.FirstCover : rows.LastCover;
    FillRect({cols.First + 1, y, cols.Last, y + 1}, colour, edgeOpacity(cover));
  }
  const TRect clip = DrawableClip();
  for (int i = 0; i < colCount; ++i)
    for (int j = 0; j < rowCount; ++j) {
      const int x = i == 0 ? cols.First : cols.Last, y = j == 0 ? rows.First : rows.Last;
      const int cx = i == 0 ? cols.FirstCover : cols.LastCover, cy = j == 0 ? rows.FirstCover : rows.LastCover;
      const int a = edgeOpacity(cx * cy / 256);
      if (a > 0 && x >= clip.Left && x < clip.Right && y >= clip.Top && y < clip.Bottom) BlendPixel(x, y, colour, a);
    }
}

void TDIB::FrameRectAA(const TRectF& r, uint32_t colour, int opacity) {
  if (!AllFinite(r.Left, r.Top, r.Right, r.Bottom)) return;
  // Two pixels or less across, the bands cover the whole rectangle.
  if (r.Right - r.Left <= 2 || r.Bottom - r.Top <= 2) {
    FillRectAA(r, colour, opacity, 0);
    return;
  }
  opacity = std::clamp(opacity, 0, 256);
  // Top and bottom bands over the full width, the sides between them. The bands do not
  // overlap, so a pixel two of them touch (a corner on fractional edges) is covered by the
  // sum of their parts, blended once.
  const TRectF bands[4] = {{r.Left, r.Top, r.Right, r.Top + 1},
                           {r.Left, r.Bottom - 1, r.Right, r.Bottom},
                           {r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1},
                           {r.Right - 1, r.Top + 1, r.Right, r.Bottom - 1}};
  TEdgeSpan cols[4], rows[4];
  bool used[4];
  for (int k = 0; k < 4; ++k)
    used[k] = EdgeSpan(bands[k].Left, bands[k].Right, cols[k]) && EdgeSpan(bands[k].Top, bands[k].Bottom, rows[k]);
  if (opacity == 0 || !used[0]) return;
  const TRect clip = DrawableClip();
  // Coverage of one pixel of a span, 0..256 (256: the pixel lies wholly inside).
  auto spanCover = [](const TEdgeSpan& e, int p) {
    if (p == e.First) return e.FirstCover;
    if (e.Single || p > e.Last || p < e.First) return 0;
    return p == e.Last ? e.LastCover : 256;
  };
  auto cover = [&](int x, int y) {
    int sum = 0;
    for (int k = 0; k < 4; ++k)
      if (used[k]) sum += spanCover(cols[k], x) * spanCover(rows[k], y) >> 8;
    return std::min(sum, 256);
  };
  const int* c = CoverageCurves[0];
  // Runs of equal coverage along a row (horizontal) or a column, each filled once.
  auto fillRuns = [&](int fixed, int from, int to, bool horizontal) {
    int start = from, run = -1;
    for (int p = from; p <= to; ++p) {
      const int v = p < to ? (horizontal ? cover(p, fixed) : cover(fixed, p)) : -1;
      if (v == run) continue;
      if (run > 0) {
        const int a = opacity * c[run] >> 8;
        FillRect(horizontal ? TRect{start, fixed, p, fixed + 1} : TRect{fixed, start, fixed + 1, p}, colour, a);
      }
      start = p, run = v;
    }
  };
  auto lastOf = [](const TEdgeSpan& e) { return e.Single ? e.First : e.Last; };
  const int x0 = std::max(cols[0].First, clip.Left), x1 = std::min(lastOf(cols[0]) + 1, clip.Right);
  // The rows of the top and bottom bands, whole; then the side columns between them.
  std::vector<int> bandRows;
  for (int k = 0; k < 2; ++k)
    for (int y = rows[k].First; y <= lastOf(rows[k]); ++y)
      if (y >= clip.Top && y < clip.Bottom && std::find(bandRows.begin(), bandRows.end(), y) == bandRows.end())
        bandRows.push_back(y);
  for (int y : bandRows) fillRuns(y, x0, x1, true);
  std::vector<int> sideCols;
  for (int k = 2; k < 4; ++k)
    if (used[k])
      for (int x = cols[k].First; x <= lastOf(cols[k]); ++x)
        if (x >= clip.Left && x < clip.Right && std::find(sideCols.begin(), sideCols.end(), x) == sideCols.end())
          sideCols.push_back(x);
  const int top = std::max(lastOf(rows[0]) + 1, clip.Top), bottom = std::min(rows[1].First, clip.Bottom);
  for (int x : sideCols) fillRuns(x, top, bottom, false);
}

// ---- discs and rings ---------------------------------------------------------------------------

void TDIB::FillDiscAA(uint32_t colour, float cx, float cy, float innerRadius, float radius, float opacity) {
  if (!AllFinite(cx, cy, innerRadius, radius, opacity) || radius <= 0 || opacity <= 0) return;
  TRect box;
  if (!ShapeBox(cx, cy, radius, radius, box)) return;
  const double r = radius, ri = innerRadius, full = std::min(opacity, 1.0f) * 256.0;
  const bool hole = ri > 1;
  const double q = hole ? std::max(ri - 1, 1.0 / 1024) : 0;
  // Coverage from the squared distance; each edge is taken as 0 beyond it, so a hole larger
  // than the disc leaves nothing.
  auto coverage = [&](double d2) {
    const double outer = std::min(1.0, (r * r - d2) * 0.5 / r);
    if (outer <= 0) return 0.0;
    if (!hole) return outer;
    const double inner = std::min(1.0, (d2 - q * q) * 0.5 / q);
    return inner > 0 ? outer * inner : 0.0;
  };
  const bool span = (ri == 0 && r > 16) || (ri != 0 && r > 24 && ri * 1.25 > r);
  if (!span) {
    // Row method: every pixel of the box, truncated.
    for (int y = box.Top; y < box.Bottom; ++y) {
      const double dy = y - cy;
      uint8_t* p = PixelAddress(box.Left, y);
      for (int x = box.Left; x < box.Right; ++x, p += fBytesPerPixel) {
        const double dx = x - cx;
        const int v = int(coverage(dx * dx + dy * dy) * full);
        if (v > 0) BlendAt(p, colour, v);
      }
    }
    return;
  }
  // Span method: per row only the bands between the outer and the inner chord are computed;
  // without a hole the middle is filled flat.
  const int mid = std::clamp(RoundInt(cx), RoundInt(cx - (r + 0.5)) + 1, RoundInt(cx + r + 0.5) - 1);
  const double qq = hole ? q : r - 1;
  const int flat = int(std::nearbyint(full));
  for (int y = box.Top; y < box.Bottom; ++y) {
    const double dy = y - cy;
    const double outerChord = std::sqrt(std::max(0.0, r * r - dy * dy)) + 0.5;
    const double innerChord = std::sqrt(std::max(0.0, qq * qq - dy * dy)) - 0.5;
    const int leftEnd = std::min(RoundInt(cx - innerChord), mid - 1);
    const int rightStart = std::max(RoundInt(cx + innerChord), mid);
    auto band = [&](int from, int to) {
      from = std::max(from, box.Left);
      to = std::min(to, box.Right - 1);
      if (from > to) return;
      uint8_t* p = PixelAddress(from, y);
      for (int x = from; x <= to; ++x, p += fBytesPerPixel) {
        const double dx = x - cx;
        const int v = int(std::nearbyint(std::clamp(coverage(dx * dx + dy * dy) * full, 0.0, full)));
        if (v > 0) BlendAt(p, colour, v);
      }
    };
    band(RoundInt(cx - outerChord), leftEnd);
    band(rightStart, RoundInt(cx + outerChord));
    if (!hole && rightStart - leftEnd > 1) FillRect({leftEnd + 1, y, rightStart, y + 1}, colour, flat);
  }
}

void TDIB::SubpixelPasses(const std::function<void(float shift)>& pass) {
  const int channel = ChannelIndex;
  SetDrawMode(DrawModeChannel);
  for (int i = 0; i < 3; ++i) {
    ChannelIndex = i;
    pass(float(i - 1) / 3);
  }
  ChannelIndex = channel;
  SetDrawMode(DrawModeBlend);
}

void TDIB::FillDiscLCD(uint32_t colour, float cx, float cy, float innerRadius, float radius, float opacity) {
  SubpixelPasses([&](float shift) { FillDiscAA(colour, cx + shift, cy, innerRadius, radius, opacity); });
}

void TDIB::FillEllipseAA(uint32_t colour, float cx, float cy, float radiusX, float radiusY, float opacity) {
  if (!AllFinite(cx, cy, radiusX, radiusY, opacity) || radiusX <= 0 || radiusY <= 0 || opacity <= 0) return;
  TRect box;
  if (!ShapeBox(cx, cy, radiusX, radiusY, box)) return;
  // The distance is measured in horizontal units: the rim is soft over one pixel across.
  const double rx = radiusX, aspect = double(radiusY) / radiusX, full = std::min(opacity, 1.0f) * 256.0;
  for (int y = box.Top; y < box.Bottom; ++y) {
    const double dy = (y - cy) / aspect;
    uint8_t* p = PixelAddress(box.Left, y);
    for (int x = box.Left; x < box.Right; ++x, p += fBytesPerPixel) {
      const double dx = x - cx;
      const double cover = std::min(1.0, rx - std::sqrt(dx * dx + dy * dy));
      if (cover > 0) WriteAt(p, colour, int(std::nearbyint(cover * full)));
    }
  }
}

// ---- rounded rectangles ------------------------------------------------------------------------

namespace {

// Rectangles, radii and thicknesses are held far beyond any bitmap first, so that the band
// arithmetic below cannot overflow.
constexpr int kFar = 1 << 28;

TRect SaneRect(const TRect& r) {
  auto c = [](int v) { return std::clamp(v, -kFar, kFar); };
  return {c(r.Left), c(r.Top), c(r.Right), c(r.Bottom)};
}

int RoundRectRadius(const TRect& r, int radius) {
  return std::clamp(radius, 0, std::max(0, std::min(r.Width(), r.Height()) / 2));
}

// Corner rings of the frames: radius r + 1, inner radius r + 1 - t, each clipped to its
// corner square; colours per corner (top-left, top-right, bottom-left, bottom-right).
void FrameCorners(TDIB& dib, const TRect& rect, int r, int t, const uint32_t colours[4], int opacity) {
  const int l = rect.Left, tp = rect.Top, rt = rect.Right, b = rect.Bottom;
  const float a = float(std::clamp(opacity, 0, 256)) / 256;
  const TRect saved = dib.GetClipRect();
  const TRect squares[4] = {{l, tp, l + r, tp + r}, {rt - r, tp, rt, tp + r}, {l, b - r, l + r, b}, {rt - r, b - r, rt, b}};
  const float centres[4][2] = {{float(l + r), float(tp + r)},
                               {float(rt - r - 1), float(tp + r)},
                               {float(l + r), float(b - r - 1)},
                               {float(rt - r - 1), float(b - r - 1)}};
  for (int i = 0; i < 4; ++i) {
    if (dib.IntersectClipRect(squares[i]))
      dib.FillDiscAA(colours[i], centres[i][0], centres[i][1], float(r + 1 - t), float(r + 1), a);
    dib.RestoreClipRect(saved);
  }
}

}  // namespace

void TDIB::FillRoundRectAA(const TRect& bounds, int radius, uint32_t colour, int opacity) {
  const TRect rect = SaneRect(bounds);
  const int r = RoundRectRadius(rect, radius);
  const int l = rect.Left, t = rect.Top, rt = rect.Right, b = rect.Bottom;
  FillRect({l, t + r, rt, b - r}, colour, opacity);
  FillRect({l + r, t, rt - r, t + r}, colour, opacity);
  FillRect({l + r, b - r, rt - r, b}, colour, opacity);
  if (r <= 0) return;
  // The corners are discs: rings whose inner radius r + 1 - t is 0.
  const uint32_t colours[4] = {colour, colour, colour, colour};
  FrameCorners(*this, rect, r, r + 1, colours, opacity);
}

void TDIB::FrameRoundRectAA(const TRect& bounds, int radius, int thickness, uint32_t colour, int opacity) {
  const TRect rect = SaneRect(bounds);
  const int w = rect.Width(), h = rect.Height();
  if (std::min(w, h) <= 0 || thickness <= 0) return;
  if (std::min(w, h) == 1) {
    FillRect(rect, colour, opacity);
    return;
  }
  const int r = RoundRectRadius(rect, radius), t = std::min(thickness, kFar);
  const int M = std::max(r, t), m = std::min(r, t);
  const int l = rect.Left, tp = rect.Top, rt = rect.Right, b = rect.Bottom;
  FillRect({l, tp + M, std::min(l + t, rt), b - M}, colour, opacity);
  FillRect({std::max(rt - t, l), tp + M, rt, b - M}, colour, opacity);
  FillRect({l + r, tp, rt - r, std::min(tp + m, b)}, colour, opacity);
  FillRect({l + r, std::max(b - m, tp), rt - r, b}, colour, opacity);
  if (t > r) {
    FillRect({l, tp + m, rt, std::min(tp + t, b)}, colour, opacity);
    FillRect({l, std::max(b - t, tp), rt, b - m}, colour, opacity);
  }
  if (r > 0) {
    const uint32_t colours[4] = {colour, colour, colour, colour};
    FrameCorners(*this, rect, r, t, colours, opacity);
  }
}

void TDIB::FrameRoundRectGradAA(const TRect& bounds, int radius, int thickness, uint32_t topColour,
                                uint32_t bottomColour, int opacity) {
  if (thickness <= 0) return;
  const TRect rect = SaneRect(bounds);
  const int r = RoundRectRadius(rect, radius), t = std::min(thickness, kFar);
  const int l = rect.Left, tp = rect.Top, rt = rect.Right, b = rect.Bottom;
  VerticalGradient({l, tp + r, std::min(l + t, rt), b - r}, topColour, bottomColour, opacity, 1);
  VerticalGradient({std::max(rt - t, l), tp + r, rt, b - r}, topColour, bottomColour, opacity, 1);
  FillRect({l + r, tp, rt - r, std::min(b, tp + t)}, topColour, opacity);
  FillRect({l + r, std::max(b - t, tp), rt - r, b}, bottomColour, opacity);
  if (r > 0) {
    const uint32_t colours[4] = {topColour, topColour, bottomColour, bottomColour};
    FrameCorners(*this, rect, r, t, colours, opacity);
  }
}

}  // namespace kw
