// Thick anti-aliased segments, waveform columns and their peak ranges, and the column and
// slope operations of small charts; all written through the draw mode's pixel routines.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "gui/base/DIB.h"
#include "gui/base/DIBGraph.h"
#include "gui/base/PixelOps.h"
#include "gui/base/ShapeMath.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kw {

using namespace shapes;

// ---- thick lines -------------------------------------------------------------------------------

void TDIB::DrawThickLineAA(uint32_t colour, uint32_t endFlags, float x1, float y1, float x2, float y2,
                           float halfWidth, float opacity) {
  if (!AllFinite(x1, y1, x2, y2, halfWidth, opacity) || halfWidth <= 0 || opacity <= 0) return;
  double ax = x1, ay = y1, bx = x2, by = y2;
  const double hw = halfWidth;
  const double length = std::hypot(bx - ax, by - ay);
  if (endFlags != 0 && length > 0) {
    // Each end moves towards the other by k/255 of the half width, at most half the length.
    const double ux = (bx - ax) / length, uy = (by - ay) / length;
    const double first = std::min(((endFlags >> 8) & 0xFF) * hw / 255, length / 2);
    const double second = std::min(((endFlags >> 24) & 0xFF) * hw / 255, length / 2);
    ax += ux * first, ay += uy * first;
    bx -= ux * second, by -= uy * second;
  }
  const double d = hw + 0.5;
  TRect box{RoundInt(std::min(ax, bx) - d) + 1, RoundInt(std::min(ay, by) - d) + 1, RoundInt(std::max(ax, bx) + d),
            RoundInt(std::max(ay, by) + d)};
  if (!ClipDraw(box)) return;
  const double vx = bx - ax, vy = by - ay, len2 = vx * vx + vy * vy;
  const double full = std::min(opacity, 1.0f) * 256.0, reach = hw + 1;
  // Pixels clearly beyond the half width take nothing and pixels clearly a pixel inside it the
  // full cover: both without a square root (the margins keep every pixel as computed exactly).
  const double outside = hw * hw * (1 + 1e-9) + 1e-12;
  const double inner = hw - 1 - 1e-6, inside = inner > 0 ? inner * inner : -1;
  const int fullCover = int(std::nearbyint(full));
  for (int y = box.Top; y < box.Bottom; ++y) {
    // The columns this row can touch: the segment's points within reach of the row, widened
    // by the reach.
    double lo = 0, hi = 1;
    if (std::fabs(vy) > 1e-12) {
      const double t1 = (y - reach - ay) / vy, t2 = (y + reach - ay) / vy;
      lo = std::max(0.0, std::min(t1, t2));
      hi = std::min(1.0, std::max(t1, t2));
      if (lo > hi) continue;
    }
    const int from = std::max(box.Left, RoundInt(std::floor(std::min(ax + vx * lo, ax + vx * hi) - reach)));
    const int to = std::min(box.Right - 1, RoundInt(std::ceil(std::max(ax + vx * lo, ax + vx * hi) + reach)));
    if (from > to) continue;
    uint8_t* p = PixelAddress(from, y);
    for (int x = from; x <= to; ++x, p += fBytesPerPixel) {
      const double px = x - ax, py = y - ay;
      const double u = len2 > 0 ? std::clamp((px * vx + py * vy) / len2, 0.0, 1.0) : 0.0;
      const double ex = px - u * vx, ey = py - u * vy, d2 = ex * ex + ey * ey;
      if (d2 >= outside) continue;
      if (d2 <= inside) {
        WriteAt(p, colour, fullCover);
        continue;
      }
      const double cover = std::min(full * (hw - std::sqrt(d2)), full);
      if (cover > 0) WriteAt(p, colour, int(std::nearbyint(cover)));
    }
  }
}

namespace {

int LoadPixel(const uint8_t* p) {
  int v;
  std::memcpy(&v, p, 4);
  return v;
}

void StorePixel(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

void DrawGraphAA(TDIB& bitmap, uint32_t colour, const float* xs, const float* ys, int count, float halfWidth,
                 float opacity) {
  if (count <= 0 || !AllFinite(halfWidth, opacity) || halfWidth <= 0 || opacity <= 0) return;
  bool ordered = true;
  for (int i = 0; i < count && ordered; ++i) ordered = AllFinite(xs[i], ys[i]) && (i == 0 || xs[i] >= xs[i - 1]);
  if (!ordered || count == 1) {
    for (int i = std::min(1, count - 1); i < count; ++i)
      bitmap.DrawThickLineAA(colour, 0, xs[std::max(0, i - 1)], ys[std::max(0, i - 1)], xs[i], ys[i], halfWidth,
                             opacity);
    return;
  }
  const double hw = halfWidth, d = hw + 0.5;
  const auto [low, high] = std::minmax_element(ys, ys + count);
  const TRect box = MeetRects({RoundInt(xs[0] - d) + 1, RoundInt(*low - d) + 1, RoundInt(xs[count - 1] + d),
                               RoundInt(*high + d)},
                              bitmap.DrawableClip());
  if (box.Right <= box.Left || box.Bottom <= box.Top) return;
  struct TSeg {
    float AX, AY, VX, VY, Inv;
    float InvX;  // 1 / VX, 0 for a vertical segment
    int R0, R1;  // the rows the whole segment reaches, for the columns that take all of it
  };
  // Kept between calls for their capacity: the segments, per segment of a column the rows it
  // can reach there, per row of a column the nearest squared distance. Sized once here, so the
  // columns use plain pointers.
  thread_local std::vector<TSeg> segStore;
  thread_local std::vector<std::pair<int, int>> reachStore;
  thread_local std::vector<float> nearestStore;
  segStore.resize(size_t(count - 1));
  if (reachStore.size() < size_t(count)) reachStore.resize(size_t(count));
  // A column's rows, rounded up to whole groups of four with room for the last group a segment
  // starts at its last row.
  const size_t maxRows = size_t(box.Bottom - box.Top) + 8;
  if (nearestStore.size() < maxRows) nearestStore.resize(maxRows);
  TSeg* const segs = segStore.data();
  std::pair<int, int>* const reach = reachStore.data();
  float* const best = nearestStore.data();
  const float hwf = float(hw);
  // The reach's row bounds taken exactly as ceil and floor of the double would, without a call:
  // the value is first held to the box's rows, which the bounds are clamped to anyway.
  const double topLimit = box.Top - 1, bottomLimit = box.Bottom;
  auto ceilRow = [&](double v) {
    v = std::clamp(v, topLimit, bottomLimit);
    const int i = int(v);
    return i < v ? i + 1 : i;
  };
  auto floorRow = [&](double v) {
    v = std::clamp(v, topLimit, bottomLimit);
    const int i = int(v);
    return i > v ? i - 1 : i;
  };
  auto rowsOf = [&](float y0, float y1) {
    return std::pair<int, int>{std::max(box.Top, ceilRow(std::min(y0, y1) - hw - 0.25)),
                               std::min(box.Bottom - 1, floorRow(std::max(y0, y1) + hw + 0.25))};
  };
  for (int i = 0; i + 1 < count; ++i) {
    const double vx = double(xs[i + 1]) - xs[i], vy = double(ys[i + 1]) - ys[i], len2 = vx * vx + vy * vy;
    TSeg& g = segs[i];
    g = {xs[i], ys[i], float(vx), float(vy), float(len2 > 0 ? 1 / len2 : 0), float(vx > 1e-6 ? 1 / vx : 0), 0, 0};
    std::tie(g.R0, g.R1) = rowsOf(g.AY, g.AY + g.VY);
  }
  // DrawThickLineAA's cover: full a pixel inside the half width, nothing beyond it.
  const float full = std::min(opacity, 1.0f) * 256.0f, half = float(hw);
  const float outside = float(hw * hw * (1 + 1e-6));
  const double inner = hw - 1 - 1e-4;
  const float inside = inner > 0 ? float(inner * inner) : -1;
  // In the 32-bit blend mode the pixels are blended here with the draw mode's arithmetic.
  const bool direct = bitmap.DrawMode() == DrawModeBlend && bitmap.BytesPerPixel() == 4;
  const int stride = bitmap.Stride();
#if defined(__SSE2__)
  const __m128 vfull = _mm_set1_ps(full), vhalf = _mm_set1_ps(half), vin = _mm_set1_ps(inside);
  const __m128 vout = _mm_set1_ps(outside), vround = _mm_set1_ps(0.5f), vzero = _mm_setzero_ps();
  const __m128 vone = _mm_set1_ps(1), vfour = _mm_set1_ps(4), vsteps = _mm_setr_ps(0, 1, 2, 3);
  const __m128i vzeroi = _mm_setzero_si128(), v256 = _mm_set1_epi16(256);
  // The colour's channels as 16-bit lanes, twice: two pixels' worth.
  const __m128i colour16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(colour)), vzeroi);
  const __m128i vcolour = _mm_unpacklo_epi64(colour16, colour16);
#endif
  // Per column only the segments whose x range comes within the half width can cover it, each
  // over the rows it reaches, four rows at a time: a row's distance to any segment is a true
  // one, so the rows past a segment's reach (up to three) take no harm.
  int lo = 0, hi = 0;
  const int last = count - 1;
  for (int x = box.Left; x < box.Right; ++x) {
    while (lo < last && xs[lo + 1] <= x - hw) ++lo;
    while (hi < last && xs[hi] < x + hw) ++hi;
    if (lo >= hi) continue;
    // A pixel within the half width of a segment lies within it, across and down, of the
    // segment's part whose x is within it of the column: each segment's rows here come from that
    // part (widened a little against rounding), so a long segment costs a few rows a column.
    int from = INT32_MAX, to = INT32_MIN;
    const float left = float(x) - hwf, right = float(x) + hwf;
    for (int s = lo; s < hi; ++s) {
      const TSeg& g = segs[s];
      // A segment the column's reach holds whole has the rows worked out for it once.
      std::pair<int, int> rows{g.R0, g.R1};
      if (g.InvX > 0) {
        const float a = (left - g.AX) * g.InvX, b = (right - g.AX) * g.InvX;
        if (a > 0 || b < 1) {
          const float t0 = std::clamp(a, 0.0f, 1.0f), t1 = std::clamp(b, 0.0f, 1.0f);
          rows = rowsOf(g.AY + t0 * g.VY, g.AY + t1 * g.VY);
        }
      }
      const auto [r0, r1] = rows;
      reach[s - lo] = rows;
      if (r0 <= r1) from = std::min(from, r0), to = std::max(to, r1);
    }
    if (from > to) continue;
    const int rows = (to - from + 7) & ~3;
    std::fill(best, best + rows, outside);
    for (int s = lo; s < hi; ++s) {
      const int r0 = reach[s - lo].first - from, r1 = reach[s - lo].second - from;
      if (r0 > r1) continue;
      const TSeg& g = segs[s];
      const float px = float(x) - g.AX, pxv = px * g.VX, py0 = float(from) - g.AY;
      int r = r0;
#if defined(__SSE2__)
      const __m128 vpx = _mm_set1_ps(px), vpxv = _mm_set1_ps(pxv), vx = _mm_set1_ps(g.VX), vy = _mm_set1_ps(g.VY);
      const __m128 inv = _mm_set1_ps(g.Inv);
      __m128 py = _mm_add_ps(_mm_set1_ps(py0), _mm_add_ps(_mm_set1_ps(float(r)), vsteps));
      for (; r <= r1; r += 4, py = _mm_add_ps(py, vfour)) {
        const __m128 u = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_add_ps(vpxv, _mm_mul_ps(py, vy)), inv), vzero), vone);
        const __m128 ex = _mm_sub_ps(vpx, _mm_mul_ps(u, vx)), ey = _mm_sub_ps(py, _mm_mul_ps(u, vy));
        const __m128 d2 = _mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey));
        _mm_storeu_ps(best + r, _mm_min_ps(_mm_loadu_ps(best + r), d2));
      }
#endif
      for (; r <= r1; ++r) {
        const float py = py0 + float(r);
        const float u = std::min(std::max((pxv + py * g.VY) * g.Inv, 0.0f), 1.0f);
        const float ex = px - u * g.VX, ey = py - u * g.VY;
        best[r] = std::min(best[r], ex * ex + ey * ey);
      }
    }
    const int n = to - from + 1;
    if (!direct) {
      for (int i = 0; i < n; ++i) {
        const float d2 = best[i];
        const float c = d2 >= outside ? 0 : d2 <= inside ? full : std::min(full * (half - std::sqrt(d2)), full);
        const int value = int32_t(std::max(c, 0.0f) + 0.5f);
        if (value <= 0) continue;
        if (value > 255) bitmap.SetPixel(x, from + i, colour);
        else bitmap.BlendPixel(x, from + i, colour, value);
      }
      continue;
    }
    // Each group of four rows takes its covers at once and blends the rows that have one.
    uint8_t* const column = bitmap.PixelAddress(x, from);
    for (int r = 0; r < n; r += 4) {
      alignas(16) int32_t cover[4];
#if defined(__SSE2__)
      const __m128 d2 = _mm_loadu_ps(best + r);
      // A group wholly beyond the half width keeps its pixels.
      if (_mm_movemask_ps(_mm_cmplt_ps(d2, vout)) == 0) continue;
      __m128 c = _mm_min_ps(_mm_mul_ps(vfull, _mm_sub_ps(vhalf, _mm_sqrt_ps(_mm_max_ps(d2, vzero)))), vfull);
      c = _mm_or_ps(_mm_and_ps(_mm_cmple_ps(d2, vin), vfull), _mm_andnot_ps(_mm_cmple_ps(d2, vin), c));
      c = _mm_and_ps(_mm_cmplt_ps(d2, vout), c);
      const __m128i covers = _mm_cvttps_epi32(_mm_add_ps(_mm_max_ps(c, vzero), vround));
      if (r + 4 <= n) {
        // Four whole rows: Blend32's arithmetic a channel in each 16-bit lane, which holds
        // colour x a + pixel x (256 - a) exactly.
        uint8_t* p = column + ptrdiff_t(r) * stride;
        const __m128i pixels = _mm_unpacklo_epi64(
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(LoadPixel(p)), _mm_cvtsi32_si128(LoadPixel(p + stride))),
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(LoadPixel(p + 2 * stride)),
                               _mm_cvtsi32_si128(LoadPixel(p + 3 * stride))));
        const __m128i a16 = _mm_max_epi16(_mm_min_epi16(_mm_packs_epi32(covers, covers), v256), vzeroi);
        const __m128i a01 = _mm_unpacklo_epi16(a16, a16);
        const __m128i a0 = _mm_unpacklo_epi32(a01, a01), a1 = _mm_unpackhi_epi32(a01, a01);
        auto blend = [&](__m128i d, __m128i a) {
          const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(vcolour, a), _mm_mullo_epi16(d, _mm_sub_epi16(v256, a)));
          return _mm_srli_epi16(sum, 8);
        };
        const __m128i out = _mm_packus_epi16(blend(_mm_unpacklo_epi8(pixels, vzeroi), a0),
                                             blend(_mm_unpackhi_epi8(pixels, vzeroi), a1));
        StorePixel(p, uint32_t(_mm_cvtsi128_si32(out)));
        StorePixel(p + stride, uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(out, 4))));
        StorePixel(p + 2 * stride, uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(out, 8))));
        StorePixel(p + 3 * stride, uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(out, 12))));
        continue;
      }
      _mm_store_si128(reinterpret_cast<__m128i*>(cover), covers);
#else
      for (int k = 0; k < 4; ++k) {
        const float d2 = best[r + k];
        const float c = d2 >= outside ? 0 : d2 <= inside ? full : std::min(full * (half - std::sqrt(d2)), full);
        cover[k] = int32_t(std::max(c, 0.0f) + 0.5f);
      }
#endif
      // Without a branch a row: a cover of 0 blends a pixel into itself.
      const int m = std::min(4, n - r);
      uint8_t* p = column + ptrdiff_t(r) * stride;
      for (int k = 0; k < m; ++k, p += stride) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        v = pixops::Blend32(v, colour, uint32_t(std::min(cover[k], 256)));
        std::memcpy(p, &v, 4);
      }
    }
  }
}

void TDIB::DrawThickLineLCD(uint32_t colour, uint32_t endFlags, float x1, float y1, float x2, float y2,
                            float halfWidth, float opacity) {
  SubpixelPasses(
      [&](float shift) { DrawThickLineAA(colour, endFlags, x1 + shift, y1, x2 + shift, y2, halfWidth, opacity); });
}

// ---- waveform columns --------------------------------------------------------------------------

void DrawWaveColumnAA(TDIB& bitmap, int x, uint32_t colour, float top1, float top2, float bottom1, float bottom2,
                      int curve, int opacity) {
  if (!AllFinite(top1, top2, bottom1, bottom2)) return;
  const TRect clip = bitmap.DrawableClip();
  opacity = std::clamp(opacity, 0, 256);
  if (x < clip.Left || x >= clip.Right || opacity == 0) return;
  const double ts = std::min(top1, top2), te = std::max(top1, top2);
  const double bs = std::min(bottom1, bottom2), be = std::max(bottom1, bottom2);
  const int first = std::max(FloorRound(float(ts)), clip.Top), last = std::min(CeilRound(float(be)), clip.Bottom - 1);
  const int* c = CoverageCurves[ClampCurve(curve)];
  // Rows at or below te and at or above bs are covered whole: one opacity, no arithmetic.
  // Held to the column's rows before they become integers: a far edge is past them either way.
  const int fullFrom = int(std::clamp(std::ceil(te), double(first), double(last) + 1));
  const int fullTo = int(std::clamp(std::floor(bs), double(first) - 1, double(last)));
  const int full = opacity * c[256] >> 8;
  // In the 32-bit blend mode the pixels are blended here, with the draw mode's arithmetic,
  // down the column's addresses.
  const bool direct = bitmap.DrawMode() == DrawModeBlend && bitmap.BytesPerPixel() == 4;
  uint8_t* p = direct && first <= last ? bitmap.PixelAddress(x, first) : nullptr;
  const int stride = bitmap.Stride();
  auto blend = [&](int y, int a) {
    if (!direct) return bitmap.BlendPixel(x, y, colour, a);
    uint8_t* at = p + ptrdiff_t(y - first) * stride;
    uint32_t d;
    std::memcpy(&d, at, 4);
    d = pixops::Blend32(d, colour, uint32_t(a));
    std::memcpy(at, &d, 4);
  };
  for (int y = first; y <= last; ++y) {
    if (y == fullFrom && fullFrom <= fullTo) {
      if (full > 0)
        for (; y <= fullTo; ++y) blend(y, full);
      y = fullTo;
      continue;
    }
    // Rising over the top interval, falling from bs to one row below be.
    // At or below te the rise is whole (256) and at or above bs nothing has fallen (1): those
    // rows skip the division.
    const double top = y >= te ? 256.0 : std::clamp((y - ts + 1) * 256 / (te - ts + 1), 0.0, 256.0);
    const double bottom = y <= bs ? 1.0 : std::clamp((y - bs) / (bs - be - 1) + 1, 0.0, 1.0);
    const int a = opacity * c[int(std::nearbyint(top * bottom))] >> 8;
    if (a > 0) blend(y, a);
  }
}

void DrawWaveColumnPassesAA(TDIB& bitmap, int x, uint32_t colour, const TWaveColumnPass* passes, int count) {
  const TRect clip = bitmap.DrawableClip();
  constexpr int kMaxPasses = 4;
  if (count > kMaxPasses || bitmap.DrawMode() != DrawModeBlend || bitmap.BytesPerPixel() != 4) {
    for (int i = 0; i < count; ++i) {
      const TWaveColumnPass& q = passes[i];
      DrawWaveColumnAA(bitmap, x, colour, q.Top1, q.Top2, q.Bottom1, q.Bottom2, q.Curve, q.Opacity);
    }
    return;
  }
  if (x < clip.Left || x >= clip.Right) return;
  // Each pass's rows as DrawWaveColumnAA takes them.
  struct TRows {
    double Ts, Te, Bs, Be;
    int First, Last, FullFrom, FullTo, Full, Opacity;
    const int* Curve;
  } rows[kMaxPasses];
  int n = 0, first = INT32_MAX, last = INT32_MIN;
  for (int i = 0; i < count; ++i) {
    const TWaveColumnPass& q = passes[i];
    const int opacity = std::clamp(q.Opacity, 0, 256);
    if (!AllFinite(q.Top1, q.Top2, q.Bottom1, q.Bottom2) || opacity == 0) continue;
    TRows& r = rows[n];
    r.Ts = std::min(q.Top1, q.Top2), r.Te = std::max(q.Top1, q.Top2);
    r.Bs = std::min(q.Bottom1, q.Bottom2), r.Be = std::max(q.Bottom1, q.Bottom2);
    r.First = std::max(FloorRound(float(r.Ts)), clip.Top), r.Last = std::min(CeilRound(float(r.Be)), clip.Bottom - 1);
    if (r.First > r.Last) continue;
    r.Curve = CoverageCurves[ClampCurve(q.Curve)];
    r.FullFrom = int(std::clamp(std::ceil(r.Te), double(r.First), double(r.Last) + 1));
    r.FullTo = int(std::clamp(std::floor(r.Bs), double(r.First) - 1, double(r.Last)));
    r.Full = opacity * r.Curve[256] >> 8;
    r.Opacity = opacity;
    first = std::min(first, r.First), last = std::max(last, r.Last);
    ++n;
  }
  if (n == 0) return;
  uint8_t* p = bitmap.PixelAddress(x, first);
  const int stride = bitmap.Stride();
  for (int y = first; y <= last;) {
    // Rows where every pass lies outside its rows or inside its whole-cover part share one set
    // of alphas: the run they make is blended without measuring each row again.
    int runEnd = last;
    for (int i = 0; i < n && runEnd >= y; ++i) {
      const TRows& r = rows[i];
      if (y < r.First) runEnd = std::min(runEnd, r.First - 1);
      else if (y > r.Last) continue;
      else if (y >= r.FullFrom && y <= r.FullTo) runEnd = std::min(runEnd, r.FullTo);
      else runEnd = y - 1;
    }
    const bool run = runEnd >= y;
    if (!run) runEnd = y;
    int alpha[kMaxPasses];
    int from = 0;
    bool any = false;
    for (int i = 0; i < n; ++i) {
      const TRows& r = rows[i];
      int a = 0;
      if (y < r.First || y > r.Last) a = 0;
      else if (y >= r.FullFrom && y <= r.FullTo) a = r.Full;
      else {
        const double top = y >= r.Te ? 256.0 : std::clamp((y - r.Ts + 1) * 256 / (r.Te - r.Ts + 1), 0.0, 256.0);
        const double bottom = y <= r.Bs ? 1.0 : std::clamp((y - r.Bs) / (r.Bs - r.Be - 1) + 1, 0.0, 1.0);
        a = r.Opacity * r.Curve[int(std::nearbyint(top * bottom))] >> 8;
      }
      alpha[i] = a;
      any = any || a > 0;
      // A whole cover leaves the colour whatever lay under it: the blends before it go.
      if (a >= 256) from = i;
    }
    if (!any) {
      p += ptrdiff_t(runEnd - y + 1) * stride;
      y = runEnd + 1;
      continue;
    }
    // Under an exact whole cover a pixel ends in one colour whatever lay under it (a blend at
    // 256 gives the colour): the run is filled with it.
    if (run && alpha[from] == 256) {
      uint32_t v = 0;
      for (int i = from; i < n; ++i)
        if (alpha[i] > 0) v = pixops::Blend32(v, colour, uint32_t(alpha[i]));
      for (; y <= runEnd; ++y, p += stride) std::memcpy(p, &v, 4);
      continue;
    }
    if (runEnd - y < 16) {
      for (; y <= runEnd; ++y, p += stride) {
        uint32_t d;
        std::memcpy(&d, p, 4);
        const uint32_t before = d;
        for (int i = from; i < n; ++i)
          if (alpha[i] > 0) d = pixops::Blend32(d, colour, uint32_t(alpha[i]));
        if (d != before) std::memcpy(p, &d, 4);
      }
      continue;
    }
    // The alphas hold for the whole run, so equal pixels under a long one (a flat background)
    // end equal: the last pixel's result is reused while the pixels repeat.
    uint32_t lastIn = 0, lastOut = 0;
    bool known = false;
    for (; y <= runEnd; ++y, p += stride) {
      uint32_t d;
      std::memcpy(&d, p, 4);
      if (!known || d != lastIn) {
        lastIn = d;
        for (int i = from; i < n; ++i)
          if (alpha[i] > 0) d = pixops::Blend32(d, colour, uint32_t(alpha[i]));
        lastOut = d;
        known = true;
      }
      if (lastOut != lastIn) std::memcpy(p, &lastOut, 4);
    }
  }
}

namespace {

void SpreadRange(TPeakRange& r, float spread, bool limited) {
  if (limited && spread < 0) spread = r.Top < r.Bottom ? std::max(spread, (r.Top - r.Bottom) * 0.5f) : 0;
  r.Top -= spread;
  r.Bottom += spread;
}

void NextRange(TPeakRange& r, int flags, float& a, float& b, float spread, bool limited) {
  if (a > b) std::swap(a, b);
  if (flags & 1) {
    r.Top = a;
    r.Bottom = b;
  } else {
    r.PrevTop = r.Top;
    r.PrevBottom = r.Bottom;
    // Joined to the previous column's range unless told otherwise.
    r.Top = (flags & 2) ? a : std::min(r.LastA, a);
    r.Bottom = (flags & 2) ? b : std::max(r.LastB, b);
  }
  SpreadRange(r, spread, limited);
  if (flags & 1) {
    r.PrevTop = r.Top;
    r.PrevBottom = r.Bottom;
  }
  r.LastA = a;
  r.LastB = b;
}

}  // namespace

void UpdatePeakRange(TPeakRange& range, int spreadIndex, int flags, float a, float b) {
  static constexpr float kSpreads[5] = {-0.25f, -0.125f, 0, 0.125f, 0.25f};
  const float spread = spreadIndex >= -1 && spreadIndex <= 3 ? kSpreads[spreadIndex + 1] : 0;
  NextRange(range, flags, a, b, spread, true);
}

void UpdatePeakRangeWide(TPeakRange& range, int flags, float a, float b, float spread) {
  NextRange(range, flags, a, b, spread, false);
}

// ---- chart columns and slopes ------------------------------------------------------------------

void TDIB::FillColumnAA(int x, int lastRow, float y1, float y2, uint32_t colour, int curve, int opacity) {
  if (!AllFinite(y1, y2)) return;
  const TRect clip = DrawableClip();
  opacity = std::clamp(opacity, 0, 256);
  if (x < clip.Left || x >= clip.Right || opacity == 0) return;
  const double lo = std::min(y1, y2), hi = std::max(y1, y2);
  int first = std::max(RoundInt(lo - 0.5), clip.Top);
  const int last = std::min(lastRow, clip.Bottom - 1);
  const double w = 256 * std::min(1.0, 1 / (hi - lo + 1));
  double cover = (first - lo + 1) * w;
  if (cover < 0) {
    ++first;
    cover += w;
  }
  const int* c = CoverageCurves[ClampCurve(curve)];
  for (int y = first; y <= last; ++y) {
    const int a = opacity * c[std::clamp(int(std::nearbyint(cover)), 0, 256)] >> 8;
    if (a > 0) BlendPixel(x, y, colour, a);
    cover = std::min(cover + w, 256.0);
  }
}

void TDIB::DrawSlopeAA(uint32_t colour, int curve, float x0, float dx, float y0, float y1, int opacity, int style) {
  if (!AllFinite(x0, dx, y0, y1)) return;
  const TRect clip = DrawableClip();
  opacity = std::clamp(opacity, 0, 256);
  if (RectIsEmpty(clip) || opacity == 0) return;
  int firstCol = RoundInt(double(x0) - 0.5), lastCol = RoundInt(double(x0) + dx - 0.5) + 1;
  if (firstCol >= clip.Right || lastCol < clip.Left) return;
  firstCol = std::max(firstCol, clip.Left);
  lastCol = std::min(lastCol, clip.Right - 1);
  // The band of rows the segment crosses, walked from its y0 end.
  const bool down = y0 <= y1;
  double ys = down ? y0 : y0 + 1.0, ye = down ? y1 + 1.0 : double(y1);
  const double height = std::fabs(ye - ys);
  double s = dx / height, j = 0.5;
  if (height <= 2) {
    s *= height - 1;
    j = (height - 1) * 0.5;
  }
  double x = x0;
  if (style == 1) {
    const double dir = down ? 1 : -1;
    ys += dir * j;
    ye -= dir * j;
    x = x0 + j * s;
  }
  const int bandFirst = RoundInt(ys - 0.5), bandLast = RoundInt(ye - 0.5);
  int firstRow = bandFirst, lastRow = bandLast;
  if (down) {
    if (firstRow >= clip.Bottom || lastRow < clip.Top) return;
    if (firstRow < clip.Top) {
      x += s * (clip.Top - ys);
      firstRow = clip.Top;
    }
    lastRow = std::min(lastRow, clip.Bottom - 1);
  } else {
    if (firstRow < clip.Top || lastRow >= clip.Bottom) return;
    if (firstRow >= clip.Bottom) {
      x += s * (ys - clip.Bottom);
      firstRow = clip.Bottom - 1;
    }
    lastRow = std::max(lastRow, clip.Top);
  }
  const int* c = CoverageCurves[ClampCurve(curve)];
  const int step = down ? 1 : -1;
  for (int row = firstRow; down ? row <= lastRow : row >= lastRow; row += step) {
    // Partial rows at the band's ends weigh by the part inside the band.
    double weight = 256;
    if (row == bandFirst) weight *= down ? row + 1 - ys : ys - row;
    if (row == bandLast) weight *= down ? ye - row : row + 1 - ye;
    for (int col = firstCol; col <= lastCol; ++col) {
      // A column a pixel or more away gets nothing (and a far one no huge product).
      const double near = 1 - std::fabs(col - x);
      if (!(near > 0)) continue;
      const int w = int(std::nearbyint(weight * near));
      if (w <= 0) continue;
      const int a = opacity * c[std::min(w, 256)] >> 8;
      if (a > 0) BlendPixel(col, row, colour, a);
    }
    x += s * weight / 256;
  }
}

}  // namespace kw
