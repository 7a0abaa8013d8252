/*
 * Does set arithmetic on banded rectangle lists and maps handles to the resulting regions. Union,
 * Intersect and Subtract try cheap cases first (empty input, separate extents, a single-rectangle
 * operand) and fall back to Combine, which sweeps both lists downwards one horizontal slice at a
 * time. New bands pass through AppendBand, which joins equal neighbours, so equal pixel sets end
 * as equal lists. Results are built aside and put in place last, which lets an operand be the
 * destination. The handle functions share one table behind one non-recursive mutex, so none of
 * them may be called while it is held. PolygonRegion feeds rows from top to bottom into UnionRect.
 */
#include "platform/WinRegion.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace kw {

namespace {

// Right and bottom edges are exclusive, so equal edges hold no pixels, and reversed edges count as
// empty too.
bool RectEmpty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

// Strict comparisons keep rectangles that merely touch apart: [0,10) and [10,20) share an edge but
// no pixel.
bool Overlap(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// One band of a region: the rectangles [Begin, End) share their top and bottom.
size_t BandEnd(const std::vector<TRect>& rects, size_t begin) {
  // begin must be a valid index: for begin == rects.size() this would return one past the end, so
  // callers check first.
  size_t end = begin + 1;
  while (end < rects.size() && rects[end].Top == rects[begin].Top) ++end;
  return end;
}

// The first rectangle of the first band that reaches below y: bands follow each other
// downwards, so their bottoms only grow.
size_t FirstBandBelow(const std::vector<TRect>& rects, int32_t y) {
  // Rectangles of one band share their bottom, so the binary search can't stop inside a band. The
  // result is a band start, or rects.size() when everything ends at or above y.
  return size_t(std::partition_point(rects.begin(), rects.end(), [y](const TRect& r) { return r.Bottom <= y; }) -
                rects.begin());
}

// Appends the spans of one band operation, as rectangles from y to yEnd.
template <class Emit>
void UnionSpans(const TRect* a, size_t na, const TRect* b, size_t nb, Emit emit) {
  // Merges both sorted lists by left edge while holding one open span, which is emitted once a gap
  // shows that nothing more can extend it.
  size_t i = 0, j = 0;
  bool open = false;
  int32_t l = 0, r = 0;
  while (i < na || j < nb) {
    const TRect* next;
    if (j >= nb || (i < na && a[i].Left <= b[j].Left)) next = &a[i++];
    else next = &b[j++];
    // Touching spans join as well as overlapping ones: [0,10) and [10,20) come out as [0,20).
    // Without the equality the same pixels could be stored in two ways and region comparison would
    // fail.
    if (open && next->Left <= r) {
      // The maximum matters when the next span lies inside the open one: [0,20) followed by [5,8)
      // must stay [0,20).
      r = std::max(r, next->Right);
    } else {
      if (open) emit(l, r);
      l = next->Left;
      r = next->Right;
      open = true;
    }
  }
  if (open) emit(l, r);
}

// Walks both lists in step and emits the common part of the current pair. For [0,10) against [2,4)
// and [6,12) that gives [2,4) and [6,10).
template <class Emit>
void IntersectSpans(const TRect* a, size_t na, const TRect* b, size_t nb, Emit emit) {
  size_t i = 0, j = 0;
  while (i < na && j < nb) {
    int32_t l = std::max(a[i].Left, b[j].Left), r = std::min(a[i].Right, b[j].Right);
    if (l < r) emit(l, r);
    // The span that ends first can't meet anything further right, so it is the one to leave
    // behind.
    if (a[i].Right < b[j].Right) ++i;
    else ++j;
  }
}

// Emits what is left of each span of a, with l marking where the uncovered remainder starts. For
// [0,10) less [2,4) and [6,12): emit [0,2), l becomes 4, emit [4,6), l becomes 12, and nothing
// remains.
template <class Emit>
void SubtractSpans(const TRect* a, size_t na, const TRect* b, size_t nb, Emit emit) {
  size_t j = 0;
  for (size_t i = 0; i < na; ++i) {
    int32_t l = a[i].Left;
    const int32_t r = a[i].Right;
    while (j < nb && b[j].Right <= l) ++j;
    // A separate index is used because a span of b may reach past this span of a and cut the next
    // one too; j must still point at it then.
    size_t k = j;
    while (k < nb && b[k].Left < r) {
      if (b[k].Left > l) emit(l, b[k].Left);
      l = std::max(l, b[k].Right);
      if (b[k].Right > r) break;
      ++k;
    }
    if (l < r) emit(l, r);
  }
}

}  // namespace

// Extents must be zeroed together with the list, since Contains and Intersects reject by Extents
// before looking at rectangles.
void TRegion::Clear() {
  Rects.clear();
  Extents = TRect{};
}

// An empty or reversed rectangle gives the empty region, so no rectangle without pixels enters the
// list here.
void TRegion::SetRect(const TRect& r) {
  Rects.clear();
  if (RectEmpty(r)) {
    Extents = TRect{};
    return;
  }
  Rects.push_back(r);
  Extents = r;
}

int32_t TRegion::Kind() const {
  if (Rects.empty()) return NULLREGION;
  return Rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// A scan in band order, with the extents as a quick rejection.
bool TRegion::Contains(int32_t x, int32_t y) const {
  if (x < Extents.Left || x >= Extents.Right || y < Extents.Top || y >= Extents.Bottom) return false;
  for (const TRect& r : Rects) {
    // Tops never decrease along the list, so no later rectangle can hold y.
    if (r.Top > y) break;
    if (y < r.Bottom && x >= r.Left && x < r.Right) return true;
  }
  return false;
}

// Jumps to the first band ending below q's top and stops at the first band starting at or below
// q's bottom, so just the bands level with q are tested.
bool TRegion::Intersects(const TRect& q) const {
  if (RectEmpty(q) || !Overlap(Extents, q)) return false;
  for (size_t i = FirstBandBelow(Rects, q.Top); i < Rects.size() && Rects[i].Top < q.Bottom; ++i)
    if (Overlap(Rects[i], q)) return true;
  return false;
}

// Moving everything by the same amount keeps order, gaps and band shapes, so nothing is rebuilt.
// An empty region keeps its all-zero extents.
void TRegion::Offset(int32_t dx, int32_t dy) {
  for (TRect& r : Rects) {
    r.Left += dx;
    r.Right += dx;
    r.Top += dy;
    r.Bottom += dy;
  }
  if (!Rects.empty()) {
    Extents.Left += dx;
    Extents.Right += dx;
    Extents.Top += dy;
    Extents.Bottom += dy;
  }
}

void TRegion::UpdateExtents() {
  if (Rects.empty()) {
    Extents = TRect{};
    return;
  }
  // Band order gives top and bottom from the first and last rectangles. Left and right can come
  // from any band and need the scan, starting from inverted limits that the first rectangle
  // replaces.
  Extents = {INT32_MAX, Rects.front().Top, INT32_MIN, Rects.back().Bottom};
  for (const TRect& r : Rects) {
    Extents.Left = std::min(Extents.Left, r.Left);
    Extents.Right = std::max(Extents.Right, r.Right);
  }
}

namespace {

// Appends a band [begin, end) of rectangles to out, extending the band above it instead when
// that one touches it with the same spans. prevBand is the start of out's last band.
void AppendBand(std::vector<TRect>& out, size_t& prevBand, size_t bandStart) {
  // The new band must already be the tail of out, starting at bandStart. An empty one returns
  // without touching prevBand; the gap it leaves is caught later, because bottom and top then
  // differ.
  const size_t count = out.size() - bandStart;
  if (count == 0) return;
  // Joining needs a previous band, the same number of spans and no vertical gap. For example,
  // [0,10) over rows 0 to 5 followed by [0,10) over rows 5 to 8 becomes one rectangle over rows 0
  // to 8.
  if (prevBand != SIZE_MAX && bandStart - prevBand == count && out[prevBand].Bottom == out[bandStart].Top) {
    bool same = true;
    for (size_t k = 0; k < count && same; ++k)
      same = out[prevBand + k].Left == out[bandStart + k].Left && out[prevBand + k].Right == out[bandStart + k].Right;
    if (same) {
      const int32_t bottom = out[bandStart].Bottom;
      // The new band is dropped and the old one grows down to its bottom; prevBand stays, as that
      // band is still the last.
      out.resize(bandStart);
      for (size_t k = 0; k < count; ++k) out[prevBand + k].Bottom = bottom;
      return;
    }
  }
  prevBand = bandStart;
}

// out = a's rectangles within q. Only the bands q reaches are visited: a paint list meets a
// region of thousands of rectangles with one control's rectangle at a time.
void ClipRects(const std::vector<TRect>& a, const TRect& q, std::vector<TRect>& out) {
  // out must not be a's own list, which is still being read.
  out.clear();
  size_t prevBand = SIZE_MAX;
  for (size_t i = FirstBandBelow(a, q.Top); i < a.size() && a[i].Top < q.Bottom;) {
    const size_t end = BandEnd(a, i);
    const int32_t top = std::max(a[i].Top, q.Top), bottom = std::min(a[i].Bottom, q.Bottom);
    const size_t bandStart = out.size();
    for (size_t k = i; k < end; ++k) {
      const int32_t l = std::max(a[k].Left, q.Left), r = std::min(a[k].Right, q.Right);
      if (l < r) out.push_back({l, top, r, bottom});
    }
    // Bands that differed can become equal once clipped: [0,10) above [0,20), both cut to [0,8),
    // have to merge here.
    AppendBand(out, prevBand, bandStart);
    i = end;
  }
}

// out = a's rectangles less q: the bands above and below q are copied as they are, those q
// reaches are cut into the slices above, beside and below it.
void CutRects(const std::vector<TRect>& a, const TRect& q, std::vector<TRect>& out) {
  out.clear();
  out.reserve(a.size() + 8);
  // The bands before this index end at or above q.Top and are already in final form, so they are
  // copied without AppendBand.
  const size_t first = FirstBandBelow(a, q.Top);
  out.insert(out.end(), a.begin(), a.begin() + ptrdiff_t(first));
  size_t prevBand = SIZE_MAX;
  if (first > 0) {
    // Steps back from the last copied rectangle to the start of its band, because the first slice
    // below may have to join that band.
    prevBand = first - 1;
    while (prevBand > 0 && out[prevBand - 1].Top == out[first - 1].Top) --prevBand;
  }
  size_t i = first;
  while (i < a.size() && a[i].Top < q.Bottom) {
    const size_t end = BandEnd(a, i);
    // Writes the current band between top and bottom, with q's columns removed if cut is set. A
    // slice without height is skipped, which covers bands that q reaches just partly.
    auto slice = [&](int32_t top, int32_t bottom, bool cut) {
      if (top >= bottom) return;
      const size_t bandStart = out.size();
      for (size_t k = i; k < end; ++k) {
        if (!cut || a[k].Right <= q.Left || a[k].Left >= q.Right) {
          out.push_back({a[k].Left, top, a[k].Right, bottom});
          continue;
        }
        // Both pieces can arise from one rectangle: [0,10) less [3,6) leaves [0,3) and [6,10).
        if (a[k].Left < q.Left) out.push_back({a[k].Left, top, q.Left, bottom});
        if (a[k].Right > q.Right) out.push_back({q.Right, top, a[k].Right, bottom});
      }
      AppendBand(out, prevBand, bandStart);
    };
    // The three slices go from top to bottom, as AppendBand requires. A band over rows 0 to 10
    // with q over rows 3 to 6 becomes 0 to 3 whole, 3 to 6 cut, and 6 to 10 whole.
    slice(a[i].Top, std::min(a[i].Bottom, q.Top), false);
    slice(std::max(a[i].Top, q.Top), std::min(a[i].Bottom, q.Bottom), true);
    slice(std::max(a[i].Top, q.Bottom), a[i].Bottom, false);
    i = end;
  }
  if (i == a.size()) return;
  // The first band below may join the last slice; the rest stay as they were.
  const size_t end = BandEnd(a, i), bandStart = out.size();
  out.insert(out.end(), a.begin() + ptrdiff_t(i), a.begin() + ptrdiff_t(end));
  AppendBand(out, prevBand, bandStart);
  out.insert(out.end(), a.begin() + ptrdiff_t(end), a.end());
}

// Copies a whole region's bands after those already in out.
void AppendRegion(std::vector<TRect>& out, size_t& prevBand, const std::vector<TRect>& rects) {
  // Only the seam between two regions can need joining, but every band goes through AppendBand,
  // which also keeps prevBand current.
  for (size_t i = 0; i < rects.size();) {
    const size_t end = BandEnd(rects, i);
    const size_t bandStart = out.size();
    out.insert(out.end(), rects.begin() + ptrdiff_t(i), rects.begin() + ptrdiff_t(end));
    AppendBand(out, prevBand, bandStart);
    i = end;
  }
}

}  // namespace

// Sweeps y down both lists. Between two neighbouring band edges the spans of each side are
// constant, so one span operation settles the whole slice. With a over rows 0 to 10 and b over
// rows 5 to 15, the slices are 0 to 5, 5 to 10 and 10 to 15.
void TRegion::Combine(const TRegion& a, const TRegion& b, TOp op) {
  // These may refer to this region's own list, so Rects must stay untouched until the swap at the
  // end.
  const std::vector<TRect>& A = a.Rects;
  const std::vector<TRect>& B = b.Rects;
  // The result is built in a buffer of the thread that then trades places with this region's
  // own, so steady work allocates nothing.
  thread_local std::vector<TRect> out;
  out.clear();
  out.reserve(2 * (A.size() + B.size()) + 4);
  size_t prevBand = SIZE_MAX;  // start of the last band written
  size_t ia = 0, ib = 0;
  size_t iaEnd = A.empty() ? 0 : BandEnd(A, 0), ibEnd = B.empty() ? 0 : BandEnd(B, 0);
  int32_t y = INT32_MIN;
  thread_local std::vector<TRect> ab, ba;
  // Whole bands of one side that the other does not reach are kept as they are, copied in one
  // run: only the first can join the band above it.
  auto copyRun = [&](const std::vector<TRect>& src, size_t& i, size_t& iEnd, int32_t limit) {
    // limit is the top of the other side's next band. A band reaching past it must go through the
    // slice code, so nothing is copied and false is returned.
    if (src[i].Bottom > limit) return false;
    const size_t bandStart = out.size();
    out.insert(out.end(), src.begin() + ptrdiff_t(i), src.begin() + ptrdiff_t(iEnd));
    AppendBand(out, prevBand, bandStart);
    // Neighbouring bands of one source are already as tall as they can be, so the rest of the run
    // can be copied without comparing spans.
    size_t k = iEnd, last = SIZE_MAX;
    while (k < src.size() && src[k].Bottom <= limit) {
      last = k;
      k = BandEnd(src, k);
    }
    if (last != SIZE_MAX) {
      const size_t runStart = out.size();
      out.insert(out.end(), src.begin() + ptrdiff_t(iEnd), src.begin() + ptrdiff_t(k));
      // last is an index in src; its distance from the start of the run gives the same band's
      // place in out.
      prevBand = runStart + (last - iEnd);
    }
    y = src[k - 1].Bottom;
    i = k;
    iEnd = i < src.size() ? BandEnd(src, i) : i;
    return true;
  };
  while (ia < A.size() || ib < B.size()) {
    const int32_t aTop = ia < A.size() ? A[ia].Top : INT32_MAX;
    const int32_t bTop = ib < B.size() ? B[ib].Top : INT32_MAX;
    // Jumps over rows where neither side has a band, but never moves back above the rows already
    // done.
    y = std::max(y, std::min(aTop, bTop));
    const bool aOn = ia < A.size() && aTop <= y;
    const bool bOn = ib < B.size() && bTop <= y;
    // y == aTop makes sure that no upper part of this band was used already; a partly used band
    // must not be copied whole. Intersect is left out because rows of one side alone add nothing
    // to it.
    if (aOn && !bOn && y == aTop && op != TOp::Intersect && copyRun(A, ia, iaEnd, bTop)) continue;
    // Rows that only b covers belong to a union or a difference of both, while Subtract and
    // Intersect drop them.
    if (bOn && !aOn && y == bTop && (op == TOp::Union || op == TOp::Xor) && copyRun(B, ib, ibEnd, aTop)) continue;
    int32_t yEnd = INT32_MAX;
    // The slice ends at the nearest edge: the bottom of a side that is active, or the top of one
    // that has yet to start.
    if (ia < A.size()) yEnd = std::min(yEnd, aOn ? A[ia].Bottom : aTop);
    if (ib < B.size()) yEnd = std::min(yEnd, bOn ? B[ib].Bottom : bTop);

    const TRect* pa = aOn ? &A[ia] : nullptr;
    const TRect* pb = bOn ? &B[ib] : nullptr;
    const size_t na = aOn ? iaEnd - ia : 0, nb = bOn ? ibEnd - ib : 0;
    const size_t bandStart = out.size();
    auto emit = [&](int32_t l, int32_t r) { out.push_back({l, y, r, yEnd}); };
    switch (op) {
      case TOp::Union: UnionSpans(pa, na, pb, nb, emit); break;
      case TOp::Intersect: IntersectSpans(pa, na, pb, nb, emit); break;
      case TOp::Subtract: SubtractSpans(pa, na, pb, nb, emit); break;
      case TOp::Xor: {
        // Computes a less b and b less a, then unites them so that touching pieces join. For
        // [0,10) and [10,20) both differences are whole, and the result is the single span [0,20).
        ab.clear();
        ba.clear();
        auto into = [&](std::vector<TRect>& v) { return [&](int32_t l, int32_t r) { v.push_back({l, y, r, yEnd}); }; };
        SubtractSpans(pa, na, pb, nb, into(ab));
        SubtractSpans(pb, nb, pa, na, into(ba));
        UnionSpans(ab.data(), ab.size(), ba.data(), ba.size(), emit);
        break;
      }
    }
    AppendBand(out, prevBand, bandStart);
    y = yEnd;
    // A side moves on only when its band is used up; a taller band stays current for the next
    // slice.
    if (aOn && A[ia].Bottom <= y) {
      ia = iaEnd;
      if (ia < A.size()) iaEnd = BandEnd(A, ia);
    }
    if (bOn && B[ib].Bottom <= y) {
      ib = ibEnd;
      if (ib < B.size()) ibEnd = BandEnd(B, ib);
    }
  }
  // The old rectangles end up in the thread's buffer and are cleared at the next call, while their
  // storage is reused.
  Rects.swap(out);
  UpdateExtents();
}

void TRegion::Union(const TRegion& a, const TRegion& b) {
  // With one side empty the result is the other, and the test against this avoids copying a region
  // onto itself.
  if (a.IsEmpty() || b.IsEmpty()) {
    const TRegion& other = a.IsEmpty() ? b : a;
    if (&other != this) *this = other;
    return;
  }
  // One rectangle covering the other region entirely.
  if (a.Rects.size() == 1 && a.Extents.Left <= b.Extents.Left && a.Extents.Top <= b.Extents.Top &&
      a.Extents.Right >= b.Extents.Right && a.Extents.Bottom >= b.Extents.Bottom) {
    if (&a != this) *this = a;
    return;
  }
  if (b.Rects.size() == 1 && b.Extents.Left <= a.Extents.Left && b.Extents.Top <= a.Extents.Top &&
      b.Extents.Right >= a.Extents.Right && b.Extents.Bottom >= a.Extents.Bottom) {
    if (&b != this) *this = b;
    return;
  }
  // One wholly above the other: the bands only follow each other.
  if (a.Extents.Bottom <= b.Extents.Top || b.Extents.Bottom <= a.Extents.Top) {
    // The order matters: the upper region's bands must come first, and AppendBand then joins the
    // seam if both sides have the same spans there.
    const TRegion& upper = a.Extents.Bottom <= b.Extents.Top ? a : b;
    const TRegion& lower = &upper == &a ? b : a;
    std::vector<TRect> out;
    out.reserve(a.Rects.size() + b.Rects.size());
    size_t prevBand = SIZE_MAX;
    AppendRegion(out, prevBand, upper.Rects);
    AppendRegion(out, prevBand, lower.Rects);
    Rects = std::move(out);
    UpdateExtents();
    return;
  }
  Combine(a, b, TOp::Union);
}

void TRegion::Intersect(const TRegion& a, const TRegion& b) {
  // Overlapping extents are necessary but not sufficient: the paths below can still end with an
  // empty region.
  if (a.IsEmpty() || b.IsEmpty() || !Overlap(a.Extents, b.Extents)) {
    Clear();
    return;
  }
  if (a.Rects.size() == 1 && b.Rects.size() == 1) {
    SetRect({std::max(a.Extents.Left, b.Extents.Left), std::max(a.Extents.Top, b.Extents.Top),
             std::min(a.Extents.Right, b.Extents.Right), std::min(a.Extents.Bottom, b.Extents.Bottom)});
    return;
  }
  if (a.Rects.size() == 1 || b.Rects.size() == 1) {
    const bool aOne = a.Rects.size() == 1;
    // Copied by value, so the clip rectangle doesn't depend on an operand that may be this region.
    const TRect q = aOne ? a.Extents : b.Extents;
    thread_local std::vector<TRect> out;
    ClipRects(aOne ? b.Rects : a.Rects, q, out);
    Rects.swap(out);
    UpdateExtents();
    return;
  }
  Combine(a, b, TOp::Intersect);
}

void TRegion::Subtract(const TRegion& a, const TRegion& b) {
  // Nothing to remove, so the result is a, which also covers an empty a.
  if (a.IsEmpty() || b.IsEmpty() || !Overlap(a.Extents, b.Extents)) {
    if (&a != this) *this = a;
    return;
  }
  if (b.Rects.size() == 1) {
    const TRect q = b.Extents;
    thread_local std::vector<TRect> out;
    CutRects(a.Rects, q, out);
    Rects.swap(out);
    UpdateExtents();
    return;
  }
  Combine(a, b, TOp::Subtract);
}

void TRegion::Xor(const TRegion& a, const TRegion& b) { Combine(a, b, TOp::Xor); }

// Adding rectangles from top to bottom is the quick path here; anything that starts above the
// current bottom edge goes through Union.
void TRegion::UnionRect(const TRect& r) {
  if (RectEmpty(r)) return;
  if (Rects.empty()) {
    SetRect(r);
    return;
  }
  // Below everything: one more band, or the last band grown when it is the same span.
  if (r.Top >= Extents.Bottom) {
    const TRect& last = Rects.back();
    // The last band may grow only if it holds a single rectangle. Growing one of several would
    // give rectangles of the same band different bottoms.
    const bool single = Rects.size() == 1 || Rects[Rects.size() - 2].Top != last.Top;
    if (single && last.Bottom == r.Top && last.Left == r.Left && last.Right == r.Right) Rects.back().Bottom = r.Bottom;
    else Rects.push_back(r);
    // Top stays and the bottom is r's, since r lies below everything else.
    Extents = {std::min(Extents.Left, r.Left), Extents.Top, std::max(Extents.Right, r.Right), r.Bottom};
    return;
  }
  thread_local TRegion single;
  single.SetRect(r);
  Union(*this, single);
}
void TRegion::IntersectRect(const TRect& r) {
  // Kept per thread so that its storage is reused. An empty r makes it empty, and the intersection
  // then clears this region.
  thread_local TRegion single;
  single.SetRect(r);
  Intersect(*this, single);
}

void TRegion::SubtractRect(const TRect& r) {
  thread_local TRegion single;
  single.SetRect(r);
  Subtract(*this, single);
}

// ---- handles ---------------------------------------------------------------------------------

namespace {

// Lock guards both the map and the counter for the next handle.
struct TRegionTable {
  std::mutex Lock;
  std::unordered_map<HRGN, TRegion> Regions;
  HRGN Next = 0x20000;
};

TRegionTable& Table() {
  static TRegionTable t;
  return t;
}

// Looks up a handle and runs f on its region while holding the lock. The result is returned by
// value, so no reference to a stored region escapes. An unknown handle gives fallback without
// calling f.
template <class F>
auto WithRegion(HRGN rgn, F f, decltype(f(std::declval<TRegion&>())) fallback) {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.Lock);
  auto it = t.Regions.find(rgn);
  return it == t.Regions.end() ? fallback : f(it->second);
}

}  // namespace

HRGN CreateRgnFrom(const TRegion& region) {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.Lock);
  HRGN h = t.Next;
  // The counter moves forward and ignores deletions, so a handle just deleted isn't the next one
  // given out.
  t.Next += 4;
  t.Regions.emplace(h, region);
  return h;
}

HRGN CreateRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Reversed corners are put in order, as the system does.
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // Equal edges still give a valid handle, to an empty region.
  return CreateRgnFrom(TRegion(TRect{left, top, right, bottom}));
}

HRGN CreateRectRgnIndirect(const TRect& r) { return CreateRectRgn(r.Left, r.Top, r.Right, r.Bottom); }

bool DeleteRgn(HRGN rgn) {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.Lock);
  return t.Regions.erase(rgn) > 0;
}

bool IsRegionHandle(HRGN rgn) {
  return WithRegion(rgn, [](TRegion&) { return true; }, false);
}

bool SetRectRgn(HRGN rgn, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return WithRegion(rgn, [&](TRegion& r) { r.SetRect({left, top, right, bottom}); return true; }, false);
}

bool SetRgnFrom(HRGN rgn, const TRegion& region) {
  return WithRegion(rgn, [&](TRegion& r) { r = region; return true; }, false);
}

// The copy is made under the lock, so the caller can work on it while other threads change the
// original.
TRegion RegionOf(HRGN rgn) {
  return WithRegion(rgn, [](TRegion& r) { return r; }, TRegion());
}

// Holds the lock once across all lookups and the operation. dest must already exist and may equal
// a source. RGN_ERROR is returned before dest is changed.
int32_t CombineRgn(HRGN dest, HRGN src1, HRGN src2, int32_t mode) {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.Lock);
  auto d = t.Regions.find(dest), a = t.Regions.find(src1);
  if (d == t.Regions.end() || a == t.Regions.end()) return RGN_ERROR;
  // Copying ignores src2, so this comes before its lookup and works with an invalid one.
  if (mode == RGN_COPY) {
    d->second = a->second;
    return d->second.Kind();
  }
  auto b = t.Regions.find(src2);
  if (b == t.Regions.end()) return RGN_ERROR;
  switch (mode) {
    case RGN_AND: d->second.Intersect(a->second, b->second); break;
    case RGN_OR: d->second.Union(a->second, b->second); break;
    case RGN_XOR: d->second.Xor(a->second, b->second); break;
    case RGN_DIFF: d->second.Subtract(a->second, b->second); break;
    default: return RGN_ERROR;
  }
  return d->second.Kind();
}

int32_t OffsetRgn(HRGN rgn, int32_t dx, int32_t dy) {
  return WithRegion(rgn, [&](TRegion& r) { r.Offset(dx, dy); return r.Kind(); }, RGN_ERROR);
}

// box is left as it was when the handle is unknown.
int32_t GetRgnBox(HRGN rgn, TRect& box) {
  return WithRegion(rgn, [&](TRegion& r) { box = r.Bounds(); return r.Kind(); }, RGN_ERROR);
}

bool PtInRegion(HRGN rgn, int32_t x, int32_t y) {
  return WithRegion(rgn, [&](TRegion& r) { return r.Contains(x, y); }, false);
}

bool RectInRegion(HRGN rgn, const TRect& q) {
  return WithRegion(rgn, [&](TRegion& r) { return r.Intersects(q); }, false);
}

// An unknown handle equals nothing, not even itself.
bool EqualRgn(HRGN a, HRGN b) {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.Lock);
  auto ia = t.Regions.find(a), ib = t.Regions.find(b);
  return ia != t.Regions.end() && ib != t.Regions.end() && ia->second == ib->second;
}

bool GetRegionRects(HRGN rgn, std::vector<TRect>& rects) {
  return WithRegion(rgn, [&](TRegion& r) { rects = r.Rectangles(); return true; }, false);
}

// Scans rows of pixels, collects where edges cross each row's centre line, and fills between
// crossings. The square (0,0), (4,0), (4,4), (0,4) crosses each row at 0 and 4, and its four rows
// grow into one rectangle.
TRegion PolygonRegion(const TPoint* points, int32_t count, int32_t fillMode) {
  TRegion out;
  if (!points || count < 3) return out;
  int32_t top = INT32_MAX, bottom = INT32_MIN;
  for (int32_t i = 0; i < count; ++i) {
    top = std::min(top, points[i].Y);
    bottom = std::max(bottom, points[i].Y);
  }
  struct TCrossing {
    double X;
    int32_t Dir;
  };
  std::vector<TCrossing> xs;
  std::vector<TRect> band;
  for (int32_t y = top; y < bottom; ++y) {
    // Each edge crossing the row's centre line, with its direction.
    const double cy = y + 0.5;
    xs.clear();
    for (int32_t i = 0; i < count; ++i) {
      const TPoint& a = points[i];
      const TPoint& b = points[(i + 1) % count];
      // Horizontal edges can't cross a centre line, and the slope below would divide by zero.
      if (a.Y == b.Y) continue;
      const bool down = b.Y > a.Y;
      const double y0 = down ? a.Y : b.Y, y1 = down ? b.Y : a.Y;
      if (cy < y0 || cy >= y1) continue;
      // Interpolates along the edge: from (0,0) to (4,8), the row y = 2 has its centre at 2.5 and
      // crosses at x = 1.25.
      const double x = a.X + (cy - a.Y) * double(b.X - a.X) / double(b.Y - a.Y);
      xs.push_back({x, down ? 1 : -1});
    }
    std::sort(xs.begin(), xs.end(), [](const TCrossing& l, const TCrossing& r) { return l.X < r.X; });
    int32_t winding = 0;
    for (size_t k = 0; k + 1 < xs.size(); ++k) {
      // ALTERNATE counts crossings and fills after odd ones. WINDING adds directions, so two
      // nested loops running the same way leave the inner area filled.
      winding += fillMode == WINDING ? xs[k].Dir : 1;
      const bool inside = fillMode == WINDING ? winding != 0 : (winding & 1) != 0;
      if (!inside) continue;
      // Pixels whose centre lies between the two crossings.
      const int32_t l = int32_t(std::ceil(xs[k].X - 0.5)), r = int32_t(std::ceil(xs[k + 1].X - 0.5));
      if (r > l) out.UnionRect(TRect{l, y, r, y + 1});
    }
  }
  return out;
}

HRGN CreatePolygonRgn(const TPoint* points, int32_t count, int32_t fillMode) {
  return CreateRgnFrom(PolygonRegion(points, count, fillMode));
}

}  // namespace kw
