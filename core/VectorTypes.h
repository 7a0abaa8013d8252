// Geometry and fast mathematics: integer rectangles and points, the angle of a 2D vector,
// segment intersections, snapping of a dragged rectangle, a 3D vector with the distance
// between two segments, and single/extended-precision powers, logarithms and trigonometry.
// Pure functions, safe from any thread. "Extended" is long double.
#pragma once

#include <cstdint>

#include "platform/Geometry.h"

namespace kw {

struct TVector3 {
  float x = 0, y = 0, z = 0;
};

// Set at load from the processor's extended information (leaf 0x80000001, EDX bit 31).
extern bool Has3DNow;
void InitVectorTypes();

// Rectangles and points.
void InitRect(TRect& r, int32_t left, int32_t top, int32_t right, int32_t bottom);
TRect MakeRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
void ClearRect(TRect& r);
void OffsetRectBy(TRect& r, int32_t dx, int32_t dy);
void InflateRectBy(TRect& r, int32_t dx, int32_t dy);
void InflateRectAll(TRect& r, int32_t d);
bool RectIsEmpty(const TRect& r);
bool PointInRect(const TRect& r, const TPoint& p);
bool RectsOverlap(const TRect& a, const TRect& b);
// The part two rectangles share; an empty rectangle (all 0) when they share none.
TRect MeetRects(const TRect& a, const TRect& b);
bool RectsTouch(const TRect& a, const TRect& b);  // touching edges count
// The strip that only the larger of two rectangles sharing three edge lines covers; r is
// the union when the result is false.
bool RectDifferenceStrip(TRect& r, const TRect& a, const TRect& b);
float DistanceToRect(int32_t x, int32_t y, const TRect& r);  // edges inclusive
// Anticlockwise angle of a screen vector from the positive x axis, in (0, 2*pi].
float PointAngle(float dx, float dy);
// Segment a (two points) against segment b given as (x1, y1, x2, y2) in a rectangle.
bool SegmentIntersection(const TPoint& a1, const TPoint& a2, const TRect& b, TPoint& p);
bool SegmentRectIntersection(const TPoint& start, const TPoint& end, const TRect& r, TPoint& p);
// Snaps r (moved only) so that the dragged rectangle m meets target t; dx, dy enter as the
// snap distances and leave as the distances of the snaps made.
void SnapRectToRect(TRect& r, const TRect& m, const TRect& t, int32_t& dx, int32_t& dy);

// 3D vectors.
void Vec3Make(TVector3& v, float x, float y, float z);
void Vec3Add(const TVector3& a, const TVector3& b, TVector3& c);
void Vec3Sub(const TVector3& a, const TVector3& b, TVector3& c);
long double Vec3Dot(const TVector3& a, const TVector3& b);
void Vec3Scale(const TVector3& v, TVector3& w, float s);
float Vec3Distance(const TVector3& a, const TVector3& b);
void ClosestPointsOfSegments(const TVector3& p0, const TVector3& p1, const TVector3& q0, const TVector3& q1,
                             TVector3& onP, TVector3& onQ);
float SegmentDistance(const TVector3& p0, const TVector3& p1, const TVector3& q0, const TVector3& q1);

// Mathematics.
long double FastLog10(long double x);
long double Log2(long double x);
float PowerSingle(float base, float exponent);
float IntPowerSingle(int exponent, float x);
void SinCos(long double angle, long double& sine, long double& cosine);
void SinCos(double angle, double& sine, double& cosine);
void SinCosSingle(float angle, float& sine, float& cosine);
long double ArcTan2(long double y, long double x);
long double ArcSin(long double x);
long double ArcCos(long double x);
long double Tan(long double angle);
float TanSingle(float angle);
long double Cotan(long double angle);
float RoundSingle(float x);

}  // namespace kw
