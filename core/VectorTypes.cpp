/*
 * Computes rectangle and segment geometry, edge snapping, closest points in 3D, and powers,
 * logarithms and angle functions. Results come back by value or through reference arguments, and
 * the only state kept is the Has3DNow flag, which no routine here reads. The larger routines build
 * on the small ones: SegmentRectIntersection runs SegmentIntersection over four edges, snapping
 * moves through OffsetRectBy, and SegmentDistance measures between the points
 * ClosestPointsOfSegments finds. Several take floats, work in long double and round at the end, so
 * squares and products lose fewer digits.
 */
#include "core/VectorTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/SysTools.h"

namespace kw {

namespace {

using Ext = long double;
constexpr Ext kPi = 3.14159265358979323846264338327950288L;

// Under the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
inline int32_t RoundEven(float v) { return int32_t(std::lrint(v)); }

// Inclusive range test with the bounds in either order.
inline bool IsBetween(float v, float a, float b) { return a <= b ? (a <= v && v <= b) : (b <= v && v <= a); }

}  // namespace

bool Has3DNow = false;

// The processor features (leaf 0x80000001, EDX bit 31) are detected before this runs.
void InitVectorTypes() { Has3DNow = HasCPUFeature(cf3DNow); }

void InitRect(TRect& r, int32_t left, int32_t top, int32_t right, int32_t bottom) { r = {left, top, right, bottom}; }

TRect MakeRect(int32_t left, int32_t top, int32_t right, int32_t bottom) { return {left, top, right, bottom}; }

void ClearRect(TRect& r) { r = {}; }

TRect MeetRects(const TRect& a, const TRect& b) {
  const TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
  // Rectangles that merely share an edge have no common area, so they too give all zeros rather
  // than a zero-width or inverted rectangle.
  if (r.Right <= r.Left || r.Bottom <= r.Top) return {};
  return r;
}

void OffsetRectBy(TRect& r, int32_t dx, int32_t dy) {
  r.Left += dx;
  r.Right += dx;
  r.Top += dy;
  r.Bottom += dy;
}

// Negative amounts shrink the rectangle. Nothing stops the edges from crossing, after which
// RectIsEmpty answers true.
void InflateRectBy(TRect& r, int32_t dx, int32_t dy) {
  r.Left -= dx;
  r.Top -= dy;
  r.Right += dx;
  r.Bottom += dy;
}

void InflateRectAll(TRect& r, int32_t d) { InflateRectBy(r, d, d); }

bool RectIsEmpty(const TRect& r) { return r.Left >= r.Right || r.Top >= r.Bottom; }

// Left and top edges belong to the rectangle, right and bottom do not, so a point on the border of
// two adjoining rectangles lies in just one.
bool PointInRect(const TRect& r, const TPoint& p) {
  return r.Left <= p.X && p.X < r.Right && r.Top <= p.Y && p.Y < r.Bottom;
}

// Strict comparisons: spans 0..10 and 10..20 do not overlap here, while RectsTouch accepts them.
bool RectsOverlap(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

bool RectsTouch(const TRect& a, const TRect& b) {
  return !(b.Right < a.Left || a.Right < b.Left || b.Bottom < a.Top || a.Bottom < b.Top);
}

// Starts from the union and pulls in the one edge that differs. With equal top, bottom and left,
// and right edges 10 and 15, the strip runs from 10 to 15. Two equal rectangles give true with a
// strip of zero width.
bool RectDifferenceStrip(TRect& r, const TRect& a, const TRect& b) {
  r = {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
  if (a.Top == b.Top && a.Bottom == b.Bottom) {
    if (a.Left == b.Left) {
      r.Left = std::min(a.Right, b.Right);
      return true;
    }
    if (a.Right == b.Right) {
      r.Right = std::max(a.Left, b.Left);
      return true;
    }
    return false;
  }
  if (a.Left == b.Left && a.Right == b.Right) {
    if (a.Top == b.Top) {
      r.Top = std::min(a.Bottom, b.Bottom);
      return true;
    }
    if (a.Bottom == b.Bottom) {
      r.Bottom = std::max(a.Top, b.Top);
      return true;
    }
  }
  return false;
}

// Measures each axis on its own, 0 when the point is within that span. For the rectangle 0,0,10,10
// the point 13,14 gives 3 and 4, hence 5.
float DistanceToRect(int32_t x, int32_t y, const TRect& r) {
  float dx = 0, dy = 0;
  if (x < r.Left) dx = float(r.Left) - float(x);
  else if (x > r.Right) dx = float(x) - float(r.Right);
  if (y < r.Top) dy = float(r.Top) - float(y);
  else if (y > r.Bottom) dy = float(y) - float(r.Bottom);
  if (dx == 0) return dy;
  if (dy == 0) return dx;
  return float(std::sqrt(Ext(dx) * dx + Ext(dy) * dy));
}

float PointAngle(float dx, float dy) {
  // The swapped arguments measure from the downward screen axis, and the added three quarter turns
  // move zero to the right: up (0,-1) gives 5*pi/2, wrapped below to pi/2. A zero vector gives
  // 3*pi/2.
  float a = float(std::atan2(Ext(dx), Ext(dy)) + 3 * kPi / 2);
  const float twoPi = float(2 * kPi);  // 6.2831855
  // Compared as float so that (1,0), which lands exactly on the rounded 2*pi, stays there instead
  // of wrapping to about 0.
  if (a > twoPi) a = float(Ext(a) - 2 * kPi);
  return a;
}

bool SegmentIntersection(const TPoint& a1, const TPoint& a2, const TRect& b, TPoint& p) {
  const float ax1 = float(a1.X), ay1 = float(a1.Y), ax2 = float(a2.X), ay2 = float(a2.Y);
  const float bx1 = float(b.Left), by1 = float(b.Top), bx2 = float(b.Right), by2 = float(b.Bottom);
  const bool aVertical = ax1 == ax2, bVertical = bx1 == bx2;
  // Vertical segments have no finite slope, so they are split off before any division by a
  // difference in x; the other cases intersect the endless lines through the segments.
  float x, y;
  if (aVertical && bVertical) {
    if (ax1 != bx1 || !(IsBetween(by1, ay1, ay2) || IsBetween(by2, ay1, ay2))) return false;
    x = ax1;
    y = ay1;
  } else if (aVertical) {
    float m = (by2 - by1) / (bx2 - bx1);
    x = ax1;
    y = ax1 * m + (by1 - bx1 * m);
  } else if (bVertical) {
    float m = (ay2 - ay1) / (ax2 - ax1);
    x = bx1;
    y = bx1 * m + (ay1 - ax1 * m);
  } else {
    float ma = (ay2 - ay1) / (ax2 - ax1);
    float ca = ay1 - ax1 * ma;
    float mb = (by2 - by1) / (bx2 - bx1);
    // Equal slopes would divide by zero below, so parallel segments count as not meeting, even
    // when they lie on one line.
    if (ma == mb) return false;
    x = ((by1 - bx1 * mb) - ca) / (ma - mb);
    y = ma * x + ca;
  }
  // The point so far is only where the lines cross; it must also lie within the extent of both
  // segments.
  if (!IsBetween(x, ax1, ax2) || !IsBetween(y, ay1, ay2) || !IsBetween(x, bx1, bx2) || !IsBetween(y, by1, by2))
    return false;
  p = {RoundEven(x), RoundEven(y)};
  return true;
}

bool SegmentRectIntersection(const TPoint& start, const TPoint& end, const TRect& r, TPoint& p) {
  const TRect edges[4] = {{r.Left, r.Top, r.Right, r.Top},
                          {r.Right, r.Top, r.Right, r.Bottom},
                          {r.Right, r.Bottom, r.Left, r.Bottom},
                          {r.Left, r.Bottom, r.Left, r.Top}};
  bool found = false;
  float best = 0;
  for (const TRect& e : edges) {
    TPoint hit;
    if (!SegmentIntersection(start, end, e, hit)) continue;
    float dx = float(hit.X - start.X), dy = float(hit.Y - start.Y);
    float d = std::sqrt(dx * dx + dy * dy);
    // Keeps the hit nearest to start. The comparison is strict, so on equal distance the earlier
    // edge in the list wins.
    if (!found || d < best) {
      p = hit;
      best = d;
      found = true;
    }
  }
  if (found) return true;
  // No edge was hit, so a start inside means the segment lies wholly inside, and start itself is
  // the answer.
  if (PointInRect(r, start)) {
    p = start;
    return true;
  }
  return false;
}

// Distances are measured from m, which stays put, but the moves place the edges of r. When m lies
// outside the target grown by dx and dy, nothing changes.
void SnapRectToRect(TRect& r, const TRect& m, const TRect& t, int32_t& dx, int32_t& dy) {
  TRect grown = t;
  InflateRectBy(grown, dx, dy);
  if (!RectsOverlap(m, grown)) return;
  auto moveX = [&](int32_t offset) { OffsetRectBy(r, offset, 0); };
  auto moveY = [&](int32_t offset) { OffsetRectBy(r, 0, offset); };
  // Each test is strict against the remaining distance, which each snap lowers.
  auto trySnap = [](int32_t distance, int32_t& limit) {
    if (distance < limit) {
      limit = distance;
      return true;
    }
    return false;
  };
  bool snappedX = false;
  if (trySnap(std::abs(m.Left - t.Right), dx)) {
    moveX(t.Right - r.Left);
    snappedX = true;
  }
  // Runs against the lowered dx: after a left snap at distance 4, this one needs 3 or less. The
  // offset uses the current r, so a second snap replaces the first instead of adding to it.
  if (trySnap(std::abs(m.Right - t.Left), dx)) {
    moveX(t.Left - r.Right);
    snappedX = true;
  }
  // Tops or bottoms are lined up only once the rectangles meet side by side. This lowers dy, so
  // the vertical snaps below must be closer still to take over.
  if (snappedX) {
    if (trySnap(std::abs(m.Top - t.Top), dy)) moveY(t.Top - r.Top);
    if (trySnap(std::abs(m.Bottom - t.Bottom), dy)) moveY(t.Bottom - r.Bottom);
  }
  bool snappedY = false;
  if (trySnap(std::abs(m.Top - t.Bottom), dy)) {
    moveY(t.Bottom - r.Top);
    snappedY = true;
  }
  if (trySnap(std::abs(m.Bottom - t.Top), dy)) {
    moveY(t.Top - r.Bottom);
    snappedY = true;
  }
  if (snappedY) {
    if (trySnap(std::abs(m.Left - t.Left), dx)) moveX(t.Left - r.Left);
    if (trySnap(std::abs(m.Right - t.Right), dx)) moveX(t.Right - r.Right);
  }
}

void Vec3Make(TVector3& v, float x, float y, float z) { v = {x, y, z}; }

// The sum is built in full before it is assigned, so c may be the same vector as a or b; Vec3Sub
// and Vec3Scale work alike.
void Vec3Add(const TVector3& a, const TVector3& b, TVector3& c) { c = {a.x + b.x, a.y + b.y, a.z + b.z}; }

void Vec3Sub(const TVector3& a, const TVector3& b, TVector3& c) { c = {a.x - b.x, a.y - b.y, a.z - b.z}; }

Ext Vec3Dot(const TVector3& a, const TVector3& b) { return Ext(a.x) * b.x + Ext(a.y) * b.y + Ext(a.z) * b.z; }

void Vec3Scale(const TVector3& v, TVector3& w, float s) { w = {v.x * s, v.y * s, v.z * s}; }

float Vec3Distance(const TVector3& a, const TVector3& b) {
  TVector3 d;
  Vec3Sub(a, b, d);
  return float(std::sqrt(Vec3Dot(d, d)));
}

// Minimises the distance between p0 + s*u and q0 + t*v, with s and t held to 0..1. Both are kept
// as numerator and denominator (sN/sD, tN/tD) so that range checks need no division.
void ClosestPointsOfSegments(const TVector3& p0, const TVector3& p1, const TVector3& q0, const TVector3& q1,
                             TVector3& onP, TVector3& onQ) {
  constexpr Ext kSmall = 1e-9L;
  TVector3 u, v, w;
  Vec3Sub(p1, p0, u);
  Vec3Sub(q1, q0, v);
  Vec3Sub(p0, q0, w);
  const Ext a = Vec3Dot(u, u), b = Vec3Dot(u, v), c = Vec3Dot(v, v), d = Vec3Dot(u, w), e = Vec3Dot(v, w);
  const Ext D = a * c - b * b;
  Ext sN, sD = D, tN, tD = D;
  // D is near zero for parallel segments and for a segment shrunk to a point. Then s is fixed at 0
  // and t follows as e/c.
  if (D < kSmall) {
    sN = 0;
    sD = 1;
    tN = e;
    tD = c;
  } else {
    sN = b * e - c * d;
    tN = a * e - b * d;
    if (sN < 0) {
      sN = 0;
      tN = e;
      tD = c;
    } else if (sN > sD) {
      sN = sD;
      tN = e + b;
      tD = c;
    }
  }
  // Clamping t to an end moves the best s, so it is worked out again: -d/a for t = 0, (b-d)/a for
  // t = 1, clamped in turn.
  if (tN < 0) {
    tN = 0;
    if (-d < 0) sN = 0;
    else if (-d > a) sN = sD;
    else {
      sN = -d;
      sD = a;
    }
  } else if (tN > tD) {
    tN = tD;
    Ext r = -d + b;
    if (r < 0) sN = 0;
    else if (r > a) sN = sD;
    else {
      sN = r;
      sD = a;
    }
  }
  // The small-numerator test also avoids 0/0 when a segment has zero length.
  const float sc = std::fabs(sN) < kSmall ? 0.0f : float(sN / sD);
  const float tc = std::fabs(tN) < kSmall ? 0.0f : float(tN / tD);
  TVector3 su, tv;
  Vec3Scale(u, su, sc);
  Vec3Scale(v, tv, tc);
  Vec3Add(p0, su, onP);
  Vec3Add(q0, tv, onQ);
}

float SegmentDistance(const TVector3& p0, const TVector3& p1, const TVector3& q0, const TVector3& q1) {
  TVector3 a, b;
  ClosestPointsOfSegments(p0, p1, q0, q1, a, b);
  return Vec3Distance(a, b);
}

Ext FastLog10(Ext x) { return std::log2(x) * 0.301029995663981195213738894724493027L; }

Ext Log2(Ext x) { return std::log2(x); }

float IntPowerSingle(int exponent, float x) {
  if (exponent == 0) return 1;
  // Negating as unsigned keeps the lowest int from overflowing.
  unsigned n = exponent < 0 ? 0u - unsigned(exponent) : unsigned(exponent);
  Ext base = x, result = 1;
  // Squares the base once per exponent bit and multiplies in the set bits: 5 is binary 101, giving
  // x * x^4.
  while (n != 0) {
    if (n & 1) result *= base;
    base *= base;
    n >>= 1;
  }
  return float(exponent < 0 ? 1 / result : result);
}

float PowerSingle(float base, float exponent) {
  if (exponent == 0) return 1;
  if (base == 0 && exponent > 0) return 0;
  const float whole = std::nearbyint(exponent);
  // Whole exponents take the multiplication path, which also handles negative bases; the bound
  // keeps the conversion to int in range. A negative base with a fractional exponent reaches the
  // logarithm and gives NaN.
  if (whole == exponent && std::fabs(whole) < 2147483648.0f) return IntPowerSingle(int(whole), base);
  return float(std::exp(Ext(exponent) * std::log(Ext(base))));
}

void SinCos(Ext angle, Ext& sine, Ext& cosine) {
  sine = std::sin(angle);
  cosine = std::cos(angle);
}

void SinCos(double angle, double& sine, double& cosine) {
  sine = std::sin(angle);
  cosine = std::cos(angle);
}

void SinCosSingle(float angle, float& sine, float& cosine) {
  sine = float(std::sin(Ext(angle)));
  cosine = float(std::cos(Ext(angle)));
}

Ext ArcTan2(Ext y, Ext x) { return std::atan2(y, x); }
// Needs x within -1..1; beyond that the square root is NaN, here and in ArcCos.
Ext ArcSin(Ext x) { return ArcTan2(x, std::sqrt(1 - x * x)); }
Ext ArcCos(Ext x) { return ArcTan2(std::sqrt(1 - x * x), x); }
Ext Tan(Ext angle) { return std::tan(angle); }
float TanSingle(float angle) { return float(std::tan(Ext(angle))); }
Ext Cotan(Ext angle) { return 1 / std::tan(angle); }
float RoundSingle(float x) { return std::nearbyint(x); }

}  // namespace kw
