/*
 * Computes the rack's geometry from a display scale and steps through its channels. RackMetricsFor
 * makes the size table that the width limits and ArrangeRackRows use; the rows laid out there are
 * what HitTestRackRows searches, so both must share one origin. SelectNextChannel stands apart: it
 * reads and changes the live channel selection.
 */
#include "ui/rack/RackLayout.h"

#include <algorithm>
#include <cmath>

#include "engine/ChanList.h"

namespace kw {

namespace {
int32_t Floor(float x) { return int32_t(std::floor(x)); }
int32_t Even(int32_t v) { return v & ~1; }
// The row controls' sizes: the nearest integer of x - 0.5, ties to even.
int32_t RoundDown(float x) { return int32_t(std::nearbyint(x - 0.5f)); }
}  // namespace

TRackMetrics RackMetricsFor(float s) {
  TRackMetrics m;
  m.Scale = s;
  m.RowHeight = Floor(30 * s);
  m.StepWidth = Floor(16 * s);
  m.MuteWidth = Even(Floor(10 * s));
  // Each column builds on an earlier one, so the order of assignment matters; mute comes left of
  // pan despite the enum order. At scale 1 the offsets are mute 0, pan 14, name 53, target 145 and
  // grid 161.
  int32_t* c = m.Columns;
  c[rcMute] = 0;
  c[rcPan] = Floor(4 * s) + m.MuteWidth;
  c[rcName] = c[rcPan] + 2 * Even(Floor(16 * s)) + Floor(7 * s);
  c[rcTarget] = c[rcName] + Floor(92 * s);
  c[rcGrid] = c[rcTarget] + Floor(16 * s);
  m.KnobSize = Even(RoundDown(16 * s));
  m.NameHeight = Even(RoundDown(28 * s));
  m.CompactHeight = RoundDown(9 * s);
  m.NameWidth = c[rcTarget] - c[rcName] - Floor(8 * s);
  m.SelectWidth = RoundDown(8 * s);
  m.SelectHeight = Even(RoundDown(26 * s));
  return m;
}

int32_t RackMinInnerWidth(const TRackMetrics& m, int32_t stepsPerBeat, int32_t padLeft, int32_t padRight) {
  const int32_t beat = std::max(1, stepsPerBeat) * m.StepWidth;
  const int32_t left = padLeft + m.LeftArea() + padRight;
  const int32_t wanted = Floor(128 * m.Scale);
  // Rounds up to whole beats: at scale 1, three steps make a beat of 48 pixels, so 128 needs three
  // beats, or 144.
  return std::max(left + beat * ((wanted + beat - 1) / beat), left + beat);
}

int32_t RackMaxInnerWidth(const TRackMetrics& m, int32_t stepsPerBeat, int32_t stepsShown, int32_t padLeft,
                          int32_t padRight) {
  const int32_t spb = std::max(1, stepsPerBeat);
  const int32_t left = padLeft + m.LeftArea() + padRight;
  return std::max(RackMinInnerWidth(m, spb, padLeft, padRight), left + std::min(64 / spb * spb, stepsShown) * m.StepWidth);
}

int32_t ArrangeRackRows(const TRackMetrics& m, const std::vector<int32_t>& channels,
                        const std::vector<bool>& collapsed, int32_t captionWidth, std::vector<TRackRow>& rows) {
  rows.clear();
  rows.reserve(channels.size());
  int32_t packedX = 0, y = 0, packedBottom = 0;
  const int32_t name = m.Columns[rcName];
  for (size_t i = 0; i < channels.size(); ++i) {
    const bool zip = i < collapsed.size() && collapsed[i];
    // A full row after packed buttons must first leave their line, since y stays at its top while
    // they are packed.
    if (!zip && packedX > 0) {
      packedX = 0;
      y = packedBottom;
    }
    TRackRow r;
    r.Channel = channels[i];
    r.Collapsed = zip;
    r.Top = y;
    const int32_t h = zip ? m.CompactHeight : m.NameHeight;
    const int32_t top = zip ? y : y + (m.RowHeight - m.NameHeight) / 2;
    r.Name = {name + packedX, top, name + packedX + m.NameWidth, top + h};
    rows.push_back(r);
    if (zip) {
      packedX += m.NameWidth + Floor(10 * m.Scale);
      packedBottom = y + h + Floor(3 * m.Scale);
      // Tests whether one more button would fit. At scale 1 a second one ends at 53 + 94 + 84 =
      // 231, so it needs a captionWidth of at least 253.
      if (name + packedX + m.NameWidth > captionWidth - 22) {
        packedX = 0;
        y = packedBottom;
      }
    } else {
      y += m.RowHeight;
    }
  }
  return packedX > 0 ? packedBottom : y;
}

TRackHit HitTestRackRows(const std::vector<TRackRow>& rows, TPoint p, int32_t listCount) {
  for (const TRackRow& r : rows) {
    // A button's bottom 3 pixels are passed over and fall to the next row, or to the end place
    // after the last.
    if (r.Name.Bottom - 3 <= p.Y) continue;
    if (r.Collapsed && r.Name.Right <= p.X) continue;
    const bool between = p.Y < r.Name.Top + 3 || (r.Collapsed && p.X < r.Name.Left);
    return {r.Channel, !between};
  }
  return {rows.empty() ? listCount : rows.back().Channel + 1, false};
}

int32_t WrapIndex(int64_t index, int32_t count) {
  if (count <= 0) return 0;
  const int64_t r = index % count;
  return int32_t(r < 0 ? r + count : r);
}

int32_t SelectNextChannel(int32_t step) {
  const int32_t first = GetSelectedChannelNum(1, 0);
  const int32_t count = ChanList().Count();
  if (first < 0 || count <= 0) return -1;
  int32_t index = first;
  // After count steps the index is back at the first channel, so that one can be chosen again when
  // no other qualifies.
  for (int32_t n = 0; n < count; ++n) {
    index = WrapIndex(int64_t(index) + step, count);
    const TPublicChannel* c = ChanList().GetChannel(index);
    if (c->CompactRow || !InShownGroup(c)) continue;
    SelectOnlyChannel(index);
    return index;
  }
  return -1;
}

}  // namespace kw
