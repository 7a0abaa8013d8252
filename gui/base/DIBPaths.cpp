// Paths fed to the vector renderer (rounded rectangles with shaped corners, ring and disc,
// transforms about a pivot) and the ramps written into its gradient tables.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "audio/SampleProcs.h"
#include "gui/base/DIB.h"
#include "gui/base/VectorRenderer.h"

namespace kw {

void InitRoundRectCorners(TRoundRectPath& path) {
  for (int i = 0; i < 4; ++i) {
    path.RadiusX[i] = 0;
    path.RadiusY[i] = 0;
    path.Factor[i] = 1;
    path.Kind[i] = 0;
  }
}

namespace {

// Multipliers m0..m5 of the corner kinds 2 to 13.
constexpr float kCornerShapes[12][6] = {
    {1, 0.5f, 0, 0, 1, 0.5f}, {0.5f, 1, 0, 0, 0.5f, 1}, {0, 1, 0, -1, 0, 1}, {1, 0, -1, 0, 1, 0},
    {0, 0, 1, -1, 0, 0},      {0, 0, -1, 1, 0, 0},      {1, 0.5f, 0, 0, 1, 0.5f}, {0.5f, 1, 0, 0, 0.5f, 1},
    {1, 0, 0, 0, 1, 0},       {0, 1, 0, 0, 0, 1},       {1, 1, 0, 0, 1, 1},       {1, 1, 0, 0, 0, 0},
};

// One corner in the top-left corner's terms: offsets (ox, oy) from the corner point count into
// the rectangle; `ex`, `ey` turn them into drawing coordinates. The top-left corner runs from
// its vertical edge (0, ry) to its horizontal edge (rx, 0); corners that the path meets the
// other way round (top-right, bottom-left) are built the same and walked backwards.
struct TCorner {
  double X, Y;    // the corner point
  double Ex, Ey;  // +1 or -1
  bool Backwards;
  double Rx, Ry, Factor;
  int Kind;
};

// The corner's steps as curves (a line when `curve` is false) in walking order.
struct TCornerStep {
  bool Curve;
  double C1x, C1y, C2x, C2y, X, Y;  // offsets
};

int CornerSteps(const TCorner& c, TCornerStep steps[2]) {
  const double rx = c.Rx, ry = c.Ry;
  int n = 0;
  if (c.Kind == 1) {
    const double d = c.Factor * BezierCornerFactor;
    steps[n++] = {true, 0, ry * d, rx * d, 0, rx, 0};
  } else if (c.Kind >= 2 && c.Kind <= 13) {
    const float* m = kCornerShapes[c.Kind - 2];
    const double g = std::min(std::fabs(rx), std::fabs(ry)) * c.Factor;
    const double u = -g * m[2], mm = rx - g * m[0], t = ry - g * m[1], v = -g * m[3], p = rx - g * m[4],
                 w = ry - g * m[5];
    steps[n++] = {true, u, w, u, t, (u + mm) / 2, (v + t) / 2};
    steps[n++] = {true, mm, v, p, v, rx, 0};
  } else {
    // Kind 0, and kinds without a shape of their own, cut straight across.
    steps[n++] = {false, 0, 0, 0, 0, rx, 0};
  }
  if (!c.Backwards) return n;
  // Walked backwards: the steps in reverse order, each ending where the previous one began,
  // with its control points exchanged; the walk ends at the vertical edge (0, ry).
  TCornerStep back[2];
  for (int i = 0; i < n; ++i) {
    const TCornerStep& s = steps[n - 1 - i];
    const double endX = i + 1 < n ? steps[n - 2 - i].X : 0, endY = i + 1 < n ? steps[n - 2 - i].Y : ry;
    back[i] = {s.Curve, s.C2x, s.C2y, s.C1x, s.C1y, endX, endY};
  }
  std::copy(back, back + n, steps);
  return n;
}

}  // namespace

void TDIB::PathRoundRect(const TRoundRectPath& rr) {
  TVectorRenderer* r = GetVectorRenderer();
  const double l = rr.Left, t = rr.Top, rt = rr.Right, b = rr.Bottom;
  // Corner order top-left, top-right, bottom-right, bottom-left, as the path walks them.
  const TCorner corners[4] = {
      {l, t, 1, 1, false, rr.RadiusX[0], rr.RadiusY[0], rr.Factor[0], rr.Kind[0]},
      {rt, t, -1, 1, true, rr.RadiusX[1], rr.RadiusY[1], rr.Factor[1], rr.Kind[1]},
      {rt, b, -1, -1, false, rr.RadiusX[2], rr.RadiusY[2], rr.Factor[2], rr.Kind[2]},
      {l, b, 1, -1, true, rr.RadiusX[3], rr.RadiusY[3], rr.Factor[3], rr.Kind[3]},
  };
  r->NewPath();
  fPathX = l;
  fPathY = t + rr.RadiusY[0];
  r->MoveTo(fPathX, fPathY);
  for (int i = 0; i < 4; ++i) {
    const TCorner& c = corners[i];
    auto px = [&](double o) { return c.X + c.Ex * o; };
    auto py = [&](double o) { return c.Y + c.Ey * o; };
    // The straight edge up to where the corner begins.
    if (c.Backwards) PathLineTo(px(c.Rx), py(0));
    else if (i > 0) PathLineTo(px(0), py(c.Ry));
    TCornerStep steps[2];
    const int n = CornerSteps(c, steps);
    for (int k = 0; k < n; ++k) {
      const TCornerStep& s = steps[k];
      if (s.Curve) PathCurveTo(px(s.C1x), py(s.C1y), px(s.C2x), py(s.C2y), px(s.X), py(s.Y));
      else PathLineTo(px(s.X), py(s.Y));
    }
  }
  r->ClosePath();
}

namespace {

inline bool SamePoint(double x1, double y1, double x2, double y2) {
  const double eps = 1.0 / 65536;
  return std::fabs(x1 - x2) <= eps && std::fabs(y1 - y2) <= eps;
}

}  // namespace

void TDIB::PathLineTo(double x, double y) {
  if (SamePoint(x, y, fPathX, fPathY)) return;
  GetVectorRenderer()->LineTo(x, y);
  fPathX = x;
  fPathY = y;
}

void TDIB::PathCurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  if (SamePoint(x3, y3, fPathX, fPathY)) return;
  GetVectorRenderer()->CurveTo(x1, y1, x2, y2, x3, y3);
  fPathX = x3;
  fPathY = y3;
}

void TDIB::ScalePath(float pivotX, float pivotY, float sx, float sy, float offsetX, float offsetY) {
  TVectorRenderer* r = GetVectorRenderer();
  const double px = double(fOriginX) + pivotX, py = double(fOriginY) + pivotY;
  r->Translate(-px, -py);
  r->Scale(sx, sy);
  r->Translate(px + offsetX, py + offsetY);
}

void TDIB::RotatePath(float pivotX, float pivotY, float angle, float offsetX, float offsetY) {
  TVectorRenderer* r = GetVectorRenderer();
  const double px = double(fOriginX) + pivotX, py = double(fOriginY) + pivotY;
  r->Translate(-px, -py);
  r->Rotate(angle);
  r->Translate(px + offsetX, py + offsetY);
}

void TDIB::PathRingAndDisc(float cx, float cy, float radius, float ringWidth) {
  TVectorRenderer* r = GetVectorRenderer();
  const double outer = double(radius) + ringWidth, inner = double(radius) - 0.70710678;
  r->NewPath();
  r->AddEllipse(cx, cy, outer, outer, 1);
  r->AddEllipse(cx, cy, inner, inner, 0);
  r->Render(RenderFillWithLine);
  r->NewPath();
  r->AddEllipse(cx, cy, radius, radius, 1);
  r->Render(RenderFill);
}

// ---- gradient tables ---------------------------------------------------------------------------

namespace {

using TColourVector = std::array<float, 4>;  // red, green, blue, alpha, each byte x 128

TColourVector ColourVector(uint32_t colour, float offset = 0) {
  TColourVector v;
  for (int i = 0; i < 4; ++i) v[size_t(i)] = float((colour >> (8 * i)) & 0xFF) * 128;
  // The offset brightens the colour channels only, unsaturated: the renderer clamps on use.
  for (int i = 0; i < 3; ++i) v[size_t(i)] += offset * 128;
  return v;
}

inline int16_t SaturateWord(float v) {
  if (!(v > -32768.0f)) return v != v ? 0 : -32768;
  if (v >= 32767.0f) return 32767;
  return int16_t(std::lrintf(v));
}

// n entries from `first` to `last` shaped by the curvature and the flags (0x1 bell, 0x2
// exponential).
void ComputeRamp(int16_t* entries, int n, const TColourVector& first, const TColourVector& last, float curvature,
                 int flags) {
  float t[GradientTableEntries];
  const float step = n == 256 ? 1.0f / 255 : n > 1 ? 1.0f / float(n - 1) : 0;
  for (int i = 0; i < n; ++i) t[i] = float(i) * step;
  const float c = std::isfinite(curvature) ? curvature : 0;
  if (c != 0) {
    if (flags & 2) {
      // 1 - e^(4c i step), brought to run from 0 to 1; held where the power would overflow.
      const float k = std::clamp(4 * c * step, -80.0f, 80.0f);
      ExpApproachCurve(t, n, 1.0f, std::exp(k));
      const float end = t[n - 1];
      if (end != 0 && std::isfinite(end))
        for (int i = 0; i < n; ++i) t[i] *= 1 / end;
    } else if (c > 0) {
      for (int i = 0; i < n; ++i) t[i] += (t[i] * t[i] * t[i] - t[i]) * c;
    } else {
      for (int i = 0; i < n; ++i) {
        const float u = 1 - float(i) * step;
        t[i] = 1 - (u + (u * u * u - u) * -c);
      }
    }
  }
  if (flags & 1) BumpCurve(t, t, n);
  for (int i = 0; i < n; ++i)
    for (int ch = 0; ch < 4; ++ch)
      entries[4 * i + ch] = SaturateWord(t[i] * (last[size_t(ch)] - first[size_t(ch)]) + first[size_t(ch)]);
}

// The ramps last computed on this thread: a window paints the same few looks (a knob's cap, a
// fader's handle) over and over, and a table costs far more to compute than to copy.
struct TRampMemo {
  static constexpr int kSlots = 16;
  struct TSlot {
    int N = -1, Flags = 0;
    float Curvature = 0;
    TColourVector First{}, Last{};
    std::array<int16_t, 4 * GradientTableEntries> Entries{};
  };
  std::array<TSlot, kSlots> Slots;
  int Next = 0;
};

// Bit-equal keys only: a ramp read back is exactly the one computed.
bool SameRampKey(const TRampMemo::TSlot& s, int n, const TColourVector& first, const TColourVector& last,
                 float curvature, int flags) {
  return s.N == n && s.Flags == flags && std::memcmp(&s.Curvature, &curvature, sizeof curvature) == 0 &&
         std::memcmp(s.First.data(), first.data(), sizeof first) == 0 &&
         std::memcmp(s.Last.data(), last.data(), sizeof last) == 0;
}

void Ramp(int16_t* entries, int n, const TColourVector& first, const TColourVector& last, float curvature,
          int flags) {
  if (n <= 0) return;
  n = std::min(n, GradientTableEntries);
  thread_local std::unique_ptr<TRampMemo> memo;
  if (!memo) memo = std::make_unique<TRampMemo>();
  const size_t bytes = sizeof(int16_t) * 4 * size_t(n);
  for (const TRampMemo::TSlot& slot : memo->Slots)
    if (SameRampKey(slot, n, first, last, curvature, flags)) {
      std::memcpy(entries, slot.Entries.data(), bytes);
      return;
    }
  TRampMemo::TSlot& slot = memo->Slots[size_t(memo->Next)];
  memo->Next = (memo->Next + 1) % TRampMemo::kSlots;
  ComputeRamp(slot.Entries.data(), n, first, last, curvature, flags);
  slot.N = n, slot.Flags = flags, slot.Curvature = curvature, slot.First = first, slot.Last = last;
  std::memcpy(entries, slot.Entries.data(), bytes);
}

}  // namespace

void TDIB::FillPathGradient(uint32_t firstColour, uint32_t lastColour, float curvature, int flags, int table) {
  Ramp(GetVectorRenderer()->GradientTable(table), GradientTableEntries, ColourVector(firstColour),
       ColourVector(lastColour), curvature, flags);
}

void TDIB::FillPathGradient3(uint32_t firstColour, uint32_t middleColour, uint32_t lastColour, int split,
                             float curvature1, float curvature2, int flags, int table) {
  int16_t* entries = GetVectorRenderer()->GradientTable(table);
  split = std::clamp(split, 0, GradientTableEntries);
  Ramp(entries, split, ColourVector(firstColour), ColourVector(middleColour), curvature1, flags);
  Ramp(entries + 4 * split, GradientTableEntries - split, ColourVector(middleColour), ColourVector(lastColour),
       curvature2, flags);
}

void TDIB::FillPathFade(uint32_t colour, int flags, float startOffset, float endOffset, float curvature, int table) {
  Ramp(GetVectorRenderer()->GradientTable(table), GradientTableEntries, ColourVector(colour, startOffset),
       ColourVector(colour, endOffset), curvature, flags);
}

void TDIB::FillPathFadeFrom(uint32_t colour, int firstEntry, float startOffset, float endOffset, float curvature,
                            int table) {
  int16_t* entries = GetVectorRenderer()->GradientTable(table);
  const int first = std::clamp(firstEntry, 0, GradientTableEntries - 1);
  Ramp(entries + 4 * first, GradientTableEntries - first, ColourVector(colour, startOffset),
       ColourVector(colour, endOffset), curvature, 2);
  for (int i = 0; i < first; ++i) std::copy(entries + 4 * first, entries + 4 * first + 4, entries + 4 * i);
}

}  // namespace kw
