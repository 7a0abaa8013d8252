/*
 * Draws a smooth curve through or near a list of points as a uniform cubic B-spline. Changing a
 * point, a knuckle flag or the interpolation setting only marks the result stale; the next
 * VertexCount or Evaluate then runs Rebuild, which makes the control vertices. Evaluate maps a
 * parameter from 0 to 1 onto those vertices and mixes the nearby ones by their Basis weights. The
 * bounds follow the points given, not the curve, and are renewed by Rebuild.
 */
#include "song/BSpline.h"

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

// With more vertices than this Rebuild skips the solve and the points themselves act as control
// vertices, so the curve passes near them.
constexpr int kMaxSolvedVertices = 249;
constexpr double kKnuckleEpsilon = 1e-5;

bool SameVertex(const TVertex& a, const TVertex& b) {
  return std::fabs(a.X - b.X) <= kKnuckleEpsilon && std::fabs(a.Y - b.Y) <= kKnuckleEpsilon;
}

// The weight of a vertex at distance d, which must not be negative. On a vertex it gives 2/3 to
// that vertex and 1/6 to each neighbour, the numbers of the matrix rows in Rebuild.
double Basis(double d) {
  if (d < 1) return 2.0 / 3.0 - d * d + d * d * d / 2;
  if (d < 2) return (2 - d) * (2 - d) * (2 - d) / 6;
  return 0;
}

}  // namespace

TBSpline::TBSpline() = default;

// The interpolation setting survives, and Rebuild leaves these default bounds alone while there
// are fewer than two points.
void TBSpline::Clear() {
  FPoints.clear();
  FKnuckles.clear();
  FVertices.clear();
  FVertexCount = 0;
  FComputed = false;
  MinX = MinY = 0;
  MaxX = MaxY = 1;
}

void TBSpline::AddPoint(const TVertex& v) {
  if (FPoints.size() == FPoints.capacity()) {
    FPoints.reserve(FPoints.size() + 100);
    FKnuckles.reserve(FPoints.size() + 100);
  }
  FPoints.push_back(v);
  FKnuckles.push_back(0);
  FComputed = false;
}

void TBSpline::SetInterpolated(bool on) {
  FInterpolated = on;
  FComputed = false;
}

// Points are numbered from 1, and the index is not checked.
void TBSpline::FSetPoint(int i, const TVertex& v) {
  FPoints[static_cast<size_t>(i - 1)] = v;
  FComputed = false;
}

// An end point never counts as a knuckle, though its stored flag takes effect once it becomes an
// inner point.
bool TBSpline::FGetKnuckle(int i) const {
  if (i <= 1 || i >= PointCount()) return false;
  return FKnuckles[static_cast<size_t>(i - 1)] != 0;
}

void TBSpline::FSetKnuckle(int i, bool on) {
  FKnuckles[static_cast<size_t>(i - 1)] = on ? 1 : 0;
  FComputed = false;
}

int TBSpline::VertexCount() {
  if (!FComputed) Rebuild();
  return FVertexCount;
}

void TBSpline::Rebuild() {
  FComputed = true;
  int count = PointCount();
  FVertices.clear();
  FVertexCount = 0;
  if (count < 2) return;
  // Control vertices from index 1; a knuckle point is entered three times.
  FVertices.push_back({0, 0});
  MinX = MaxX = FPoints[0].X;
  MinY = MaxY = FPoints[0].Y;
  for (int i = 1; i <= count; ++i) {
    const TVertex& p = FPoints[static_cast<size_t>(i - 1)];
    MinX = std::min(MinX, p.X);
    MaxX = std::max(MaxX, p.X);
    MinY = std::min(MinY, p.Y);
    MaxY = std::max(MaxY, p.Y);
    int times = FGetKnuckle(i) ? 3 : 1;
    for (int k = 0; k < times; ++k) FVertices.push_back(p);
  }
  // Four points with a knuckle at the second give n = 6. Entries 0 and n + 1 are extra vertices,
  // filled in last.
  int n = static_cast<int>(FVertices.size()) - 1;
  FVertexCount = n;
  FVertices.push_back({0, 0});

  if (FInterpolated && n >= 3 && n <= kMaxSolvedVertices) {
    // Solve M V = P: identity rows at both ends and at knuckles, 1/6 2/3 1/6 elsewhere.
    // The rows form a tridiagonal system, eliminated forward and substituted back.
    std::vector<bool> identity(static_cast<size_t>(n), false);
    identity[0] = identity[static_cast<size_t>(n - 1)] = true;
    // Three equal vertices in a row are a knuckle, or three points entered at one place. Identity
    // rows keep them unchanged, so the curve meets the point.
    for (int i = 0; i + 2 < n; ++i) {
      if (SameVertex(FVertices[static_cast<size_t>(i + 1)], FVertices[static_cast<size_t>(i + 2)]) &&
          SameVertex(FVertices[static_cast<size_t>(i + 2)], FVertices[static_cast<size_t>(i + 3)]))
        identity[static_cast<size_t>(i)] = identity[static_cast<size_t>(i + 1)] =
            identity[static_cast<size_t>(i + 2)] = true;
    }
    std::vector<double> a(static_cast<size_t>(n)), b(static_cast<size_t>(n)), c(static_cast<size_t>(n));
    std::vector<double> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      size_t s = static_cast<size_t>(i);
      if (identity[s]) {
        a[s] = 0, b[s] = 1, c[s] = 0;
      } else {
        a[s] = 1.0 / 6, b[s] = 2.0 / 3, c[s] = 1.0 / 6;
      }
      x[s] = FVertices[s + 1].X;
      y[s] = FVertices[s + 1].Y;
    }
    // No row exchange is needed: 2/3 on the diagonal outweighs the two 1/6 beside it, so no pivot
    // comes near 0.
    for (int i = 1; i < n; ++i) {
      size_t s = static_cast<size_t>(i);
      double m = a[s] / b[s - 1];
      b[s] -= m * c[s - 1];
      x[s] -= m * x[s - 1];
      y[s] -= m * y[s - 1];
    }
    x[static_cast<size_t>(n - 1)] /= b[static_cast<size_t>(n - 1)];
    y[static_cast<size_t>(n - 1)] /= b[static_cast<size_t>(n - 1)];
    for (int i = n - 2; i >= 0; --i) {
      size_t s = static_cast<size_t>(i);
      x[s] = (x[s] - c[s] * x[s + 1]) / b[s];
      y[s] = (y[s] - c[s] * y[s + 1]) / b[s];
    }
    for (int i = 0; i < n; ++i) {
      size_t s = static_cast<size_t>(i);
      FVertices[s + 1] = {static_cast<float>(x[s]), static_cast<float>(y[s])};
    }
  }
  // Linear extension of the ends.
  const TVertex& v1 = FVertices[1];
  const TVertex& v2 = FVertices[2 <= n ? 2 : 1];
  // Uses the solved vertices, so it has to come after the solve. It makes the curve start on
  // vertex 1: X values 1 and 3 give -1 here, and -1/6 + 2/3 + 3/6 = 1.
  FVertices[0] = {2 * v1.X - v2.X, 2 * v1.Y - v2.Y};
  const TVertex& vn = FVertices[static_cast<size_t>(n)];
  const TVertex& vn1 = FVertices[static_cast<size_t>(n - 1 >= 1 ? n - 1 : 1)];
  FVertices[static_cast<size_t>(n + 1)] = {2 * vn.X - vn1.X, 2 * vn.Y - vn1.Y};
}

void TBSpline::Evaluate(double t, TVertex& out) {
  out = {0, 0};
  if (PointCount() < 2) return;
  if (!FComputed) Rebuild();
  int n = FVertexCount;
  // With n = 5, t = 0.5 gives u = 3 and k = 2; vertices 2, 3 and 4 then weigh 1/6, 2/3 and 1/6.
  double u = t * (n - 1) + 1;
  int k = std::max(0, static_cast<int>(std::trunc(u - 1)));
  double sx = 0, sy = 0;
  int last = static_cast<int>(FVertices.size()) - 1;
  for (int i = k; i <= k + 3; ++i) {
    double w = Basis(std::fabs(i - u));
    // At t = 1 the loop runs to n + 2, one past the last entry.
    if (w == 0 || i > last) continue;
    sx += w * FVertices[static_cast<size_t>(i)].X;
    sy += w * FVertices[static_cast<size_t>(i)].Y;
  }
  out = {static_cast<float>(sx), static_cast<float>(sy)};
}

}  // namespace kw
