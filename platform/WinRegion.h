// Regions: sets of pixels kept as bands of non-overlapping rectangles, sorted by top and then
// left, each band as tall as possible (the form window update areas, clip areas and window
// shapes are made of). TRegion is the value; the handle functions below manage regions by
// handle for code written against the system's region calls.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/WinTypes.h"

namespace kw {

class TRegion {
 public:
  TRegion() = default;
  explicit TRegion(const TRect& r) { SetRect(r); }

  void Clear();
  void SetRect(const TRect& r);
  bool IsEmpty() const { return Rects.empty(); }
  // The smallest rectangle holding every pixel; all zero when empty.
  const TRect& Bounds() const { return Extents; }
  const std::vector<TRect>& Rectangles() const { return Rects; }
  // NULLREGION, SIMPLEREGION or COMPLEXREGION.
  int32_t Kind() const;
  bool Contains(int32_t x, int32_t y) const;
  bool Intersects(const TRect& r) const;
  void Offset(int32_t dx, int32_t dy);

  // this = a op b; a or b may be this region.
  void Union(const TRegion& a, const TRegion& b);
  void Intersect(const TRegion& a, const TRegion& b);
  void Subtract(const TRegion& a, const TRegion& b);
  void Xor(const TRegion& a, const TRegion& b);
  void UnionRect(const TRect& r);
  void IntersectRect(const TRect& r);
  void SubtractRect(const TRect& r);

  bool operator==(const TRegion& o) const { return Rects == o.Rects; }

 private:
  std::vector<TRect> Rects;
  TRect Extents;

  enum class TOp { Union, Intersect, Subtract, Xor };
  void Combine(const TRegion& a, const TRegion& b, TOp op);
  void UpdateExtents();
};

// Handle forms: every region made here is owned by the caller until DeleteRgn (or handed to
// SetWindowRgn, which takes it over).
HRGN CreateRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom);
HRGN CreateRectRgnIndirect(const TRect& r);
bool DeleteRgn(HRGN rgn);
bool SetRectRgn(HRGN rgn, int32_t left, int32_t top, int32_t right, int32_t bottom);
// dest = src1 op src2 (RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY); returns the kind of
// the result or RGN_ERROR.
int32_t CombineRgn(HRGN dest, HRGN src1, HRGN src2, int32_t mode);
int32_t OffsetRgn(HRGN rgn, int32_t dx, int32_t dy);
int32_t GetRgnBox(HRGN rgn, TRect& box);
bool PtInRegion(HRGN rgn, int32_t x, int32_t y);
bool RectInRegion(HRGN rgn, const TRect& r);
bool EqualRgn(HRGN a, HRGN b);
// The region's rectangles; false for an unknown handle.
bool GetRegionRects(HRGN rgn, std::vector<TRect>& rects);
// A copy of the region behind a handle (empty for an unknown one), and a new handle for a
// region value.
TRegion RegionOf(HRGN rgn);
bool IsRegionHandle(HRGN rgn);
HRGN CreateRgnFrom(const TRegion& region);
bool SetRgnFrom(HRGN rgn, const TRegion& region);

// Polygon fill modes.
constexpr int32_t ALTERNATE = 1, WINDING = 2;
// The pixels inside a closed polygon (the last point joins the first): a pixel is inside when
// its centre is, by the even-odd rule (ALTERNATE) or a nonzero winding number (WINDING).
TRegion PolygonRegion(const TPoint* points, int32_t count, int32_t fillMode);
HRGN CreatePolygonRgn(const TPoint* points, int32_t count, int32_t fillMode);

}  // namespace kw
