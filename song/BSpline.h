// A uniform cubic B-spline through a list of points; with interpolation on, the curve
// passes through every point. Used to smooth recorded controller curves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kw {

struct TVertex {
  float X;
  float Y;
};

class TBSpline {
 public:
  TBSpline();

  void Clear();
  void AddPoint(const TVertex& v);
  int PointCount() const { return static_cast<int>(FPoints.size()); }
  void SetInterpolated(bool on);
  // Number of control vertices without the two extended ends; rebuilds when needed.
  int VertexCount();
  // The curve at parameter t in 0..1; (0, 0) with fewer than 2 points.
  void Evaluate(double t, TVertex& out);

  // Point properties, 1-based.
  TVertex FGetPoint(int i) const { return FPoints[static_cast<size_t>(i - 1)]; }
  void FSetPoint(int i, const TVertex& v);
  // The first and the last point are never knuckles.
  bool FGetKnuckle(int i) const;
  void FSetKnuckle(int i, bool on);

  // Bounding box of the points; 0, 0, 1, 1 while nothing is computed.
  float MinX = 0, MinY = 0, MaxX = 1, MaxY = 1;

 private:
  void Rebuild();

  std::vector<TVertex> FPoints;
  std::vector<uint8_t> FKnuckles;
  std::vector<TVertex> FVertices;  // control vertices, index 0 and n + 1 the extended ends
  int FVertexCount = 0;
  bool FComputed = false;
  bool FInterpolated = false;
};

}  // namespace kw
