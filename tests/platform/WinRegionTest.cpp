#include "platform/WinRegion.h"

#include <gtest/gtest.h>

#include <bitset>
#include <random>
#include <vector>

namespace kw {
namespace {

// The pixels of a region inside 64 x 64, one bit each.
using TPixels = std::bitset<64 * 64>;

TPixels PixelsOf(const TRegion& r) {
  TPixels out;
  for (const TRect& q : r.Rectangles())
    for (int y = q.Top; y < q.Bottom; ++y)
      for (int x = q.Left; x < q.Right; ++x) out.set(size_t(y * 64 + x));
  return out;
}

// The canonical form: rectangles non-empty, sorted by band, disjoint within a band, no two
// touching bands with the same spans.
void ExpectCanonical(const TRegion& r) {
  const auto& rs = r.Rectangles();
  for (size_t i = 0; i < rs.size(); ++i) {
    EXPECT_LT(rs[i].Left, rs[i].Right);
    EXPECT_LT(rs[i].Top, rs[i].Bottom);
    if (i == 0) continue;
    const TRect& a = rs[i - 1];
    const TRect& b = rs[i];
    if (a.Top == b.Top) {
      EXPECT_EQ(a.Bottom, b.Bottom);
      EXPECT_LT(a.Right, b.Left) << "spans of a band are apart";
    } else {
      EXPECT_GE(b.Top, a.Bottom);
    }
  }
}

TRegion RandomRegion(std::mt19937& rng) {
  std::uniform_int_distribution<int> pos(0, 30), size(1, 12);
  TRegion r;
  const int n = 1 + int(rng() % 6);
  for (int i = 0; i < n; ++i) {
    const int x = pos(rng), y = pos(rng);
    r.UnionRect({x, y, x + size(rng), y + size(rng)});
  }
  return r;
}

TEST(WinRegion, OperationsMatchThePixelSetsTheyStandFor) {
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    const TRegion a = RandomRegion(rng), b = RandomRegion(rng);
    const TPixels pa = PixelsOf(a), pb = PixelsOf(b);
    TRegion u, i, d, x;
    u.Union(a, b);
    i.Intersect(a, b);
    d.Subtract(a, b);
    x.Xor(a, b);
    ASSERT_EQ(PixelsOf(u), pa | pb);
    ASSERT_EQ(PixelsOf(i), pa & pb);
    ASSERT_EQ(PixelsOf(d), pa & ~pb);
    ASSERT_EQ(PixelsOf(x), pa ^ pb);
    for (const TRegion* r : {&u, &i, &d, &x}) ExpectCanonical(*r);
    // The bounds hold every pixel.
    const TRect box = u.Bounds();
    TPixels inside;
    for (int y = box.Top; y < box.Bottom; ++y)
      for (int px = box.Left; px < box.Right; ++px) inside.set(size_t(y * 64 + px));
    EXPECT_EQ((pa | pb) & ~inside, TPixels());
  }
}

// One rectangle met with or cut from a region of many bands (a paint list's remaining area)
// takes a shorter path than two regions: it gives the same pixels in the same canonical form,
// with the rectangle on either side, above, below, across or beside the bands, and in place.
TEST(WinRegion, ARectangleMetOrCutGivesWhatTwoRegionsGive) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> pos(-4, 60), size(0, 40);
  for (int round = 0; round < 2000; ++round) {
    TRegion a = RandomRegion(rng);
    for (int more = int(rng() % 4); more > 0; --more) a.Xor(a, RandomRegion(rng));
    const int x = pos(rng), y = pos(rng);
    const TRect q = round % 7 == 0 ? a.Bounds() : TRect{x, y, std::min(64, x + size(rng)), std::min(64, y + size(rng))};
    TPixels pq;
    for (int py = std::max(0, q.Top); py < q.Bottom; ++py)
      for (int px = std::max(0, q.Left); px < q.Right; ++px) pq.set(size_t(py * 64 + px));
    const TPixels pa = PixelsOf(a);
    TRegion i, i2, d, inPlace = a;
    i.Intersect(a, TRegion(q));
    i2.Intersect(TRegion(q), a);
    d.Subtract(a, TRegion(q));
    inPlace.SubtractRect(q);
    ASSERT_EQ(PixelsOf(i), pa & pq) << round;
    ASSERT_EQ(PixelsOf(d), pa & ~pq) << round;
    EXPECT_EQ(i2, i);
    EXPECT_EQ(inPlace, d);
    inPlace = a;
    inPlace.IntersectRect(q);
    EXPECT_EQ(inPlace, i);
    EXPECT_EQ(a.Intersects(q), (pa & pq).any()) << round;
    for (const TRegion* r : {&i, &d}) ExpectCanonical(*r);
  }
}

TEST(WinRegion, EqualPixelsGiveEqualRegionsWhateverTheOrderOfBuilding) {
  TRegion a, b;
  a.UnionRect({0, 0, 10, 5});
  a.UnionRect({0, 5, 10, 10});
  b.UnionRect({5, 0, 10, 10});
  b.UnionRect({0, 0, 5, 10});
  EXPECT_EQ(a, b);
  ASSERT_EQ(a.Rectangles().size(), 1u);
  EXPECT_EQ(a.Kind(), SIMPLEREGION);
  TRegion hole(TRect{0, 0, 9, 9});
  hole.SubtractRect({3, 3, 6, 6});
  EXPECT_EQ(hole.Kind(), COMPLEXREGION);
  EXPECT_EQ(hole.Rectangles().size(), 4u);
  EXPECT_FALSE(hole.Contains(4, 4));
  EXPECT_TRUE(hole.Contains(2, 4));
  EXPECT_TRUE(hole.Intersects({2, 2, 4, 4}));
  EXPECT_FALSE(hole.Intersects({3, 3, 6, 6}));
  hole.Offset(10, 20);
  EXPECT_EQ(hole.Bounds(), (TRect{10, 20, 19, 29}));
  TRegion empty(TRect{5, 5, 5, 9});
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.Kind(), NULLREGION);
}

TEST(WinRegion, HandlesCombineAndAreFreedOnce) {
  HRGN a = CreateRectRgn(10, 10, 0, 0);  // corners put in order
  HRGN b = CreateRectRgn(5, 5, 15, 15);
  HRGN c = CreateRectRgn(0, 0, 0, 0);
  TRect box;
  EXPECT_EQ(GetRgnBox(a, box), SIMPLEREGION);
  EXPECT_EQ(box, (TRect{0, 0, 10, 10}));
  EXPECT_EQ(CombineRgn(c, a, b, RGN_OR), COMPLEXREGION);
  EXPECT_TRUE(PtInRegion(c, 14, 14));
  EXPECT_FALSE(PtInRegion(c, 14, 2));
  EXPECT_EQ(CombineRgn(c, a, b, RGN_AND), SIMPLEREGION);
  EXPECT_EQ(GetRgnBox(c, box), SIMPLEREGION);
  EXPECT_EQ(box, (TRect{5, 5, 10, 10}));
  EXPECT_EQ(CombineRgn(c, a, a, RGN_DIFF), NULLREGION);
  EXPECT_EQ(CombineRgn(c, b, 0, RGN_COPY), SIMPLEREGION);
  EXPECT_TRUE(EqualRgn(b, c));
  EXPECT_EQ(OffsetRgn(c, 1, 1), SIMPLEREGION);
  EXPECT_FALSE(EqualRgn(b, c));
  EXPECT_EQ(CombineRgn(c, a, 0x123, RGN_OR), RGN_ERROR);
  for (HRGN h : {a, b, c}) EXPECT_TRUE(DeleteRgn(h));
  EXPECT_FALSE(DeleteRgn(a));
  EXPECT_EQ(GetRgnBox(a, box), RGN_ERROR);
}

TEST(WinRegion, PolygonsFillByPixelCentreWithEitherRule) {
  const TPoint square[] = {{2, 3}, {12, 3}, {12, 9}, {2, 9}};
  EXPECT_EQ(PolygonRegion(square, 4, WINDING).Rectangles(), (std::vector<TRect>{{2, 3, 12, 9}}));
  EXPECT_EQ(PolygonRegion(square, 4, ALTERNATE).Rectangles(), (std::vector<TRect>{{2, 3, 12, 9}}));
  // A square walked twice: wound twice, so inside by winding and outside by parity.
  const TPoint twice[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_EQ(PolygonRegion(twice, 8, WINDING).Rectangles(), (std::vector<TRect>{{0, 0, 10, 10}}));
  EXPECT_TRUE(PolygonRegion(twice, 8, ALTERNATE).IsEmpty());
  // A five-pointed star: its centre is wound twice.
  const TPoint star[] = {{50, 0}, {79, 90}, {2, 34}, {98, 34}, {21, 90}};
  EXPECT_TRUE(PolygonRegion(star, 5, WINDING).Contains(50, 50));
  EXPECT_FALSE(PolygonRegion(star, 5, ALTERNATE).Contains(50, 50));
  EXPECT_TRUE(PolygonRegion(star, 5, ALTERNATE).Contains(50, 10));
  // A triangle holds a pixel exactly when its centre lies inside.
  const TPoint tri[] = {{0, 0}, {20, 0}, {0, 20}};
  const TRegion t = PolygonRegion(tri, 3, WINDING);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) EXPECT_EQ(t.Contains(x, y), x + 0.5 + y + 0.5 < 20) << x << "," << y;
  HRGN h = CreatePolygonRgn(square, 4, WINDING);
  EXPECT_TRUE(PtInRegion(h, 11, 8));
  EXPECT_FALSE(PtInRegion(h, 12, 8));
  EXPECT_TRUE(DeleteRgn(h));
  EXPECT_TRUE(PolygonRegion(square, 2, WINDING).IsEmpty()) << "fewer than three points";
}

}  // namespace
}  // namespace kw
