/*
 * Computes where the main window's tool bars go, without touching the bars themselves: sizes come
 * in and a layout goes out. ArrangeToolbars first settles which bars are shown and how wide they
 * are, then feeds them in a fixed order to one placer for each dock. A placer keeps the next free
 * x of every row, and this carries over from pass to pass, so later bars fill what earlier ones
 * left. The order of the place calls therefore decides the result.
 */
#include "ui/main/ToolbarPlacer.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>

namespace kw {

// The row size is a divisor later, so it is kept at 1 or more.
TToolbarPlacer::TToolbarPlacer(int32_t rowSize, int32_t spacing, int32_t minRowY)
    : RowSize(std::max(rowSize, 1)), Spacing(spacing), MinRowY(minRowY) {}

// The rows keep what earlier passes put there; only the starting height and the limit are new.
void TToolbarPlacer::StartPass(int32_t row, int32_t limit) {
  Y = std::clamp(row, 0, kRows - 1) * RowSize;
  Limit = limit;
}

void TToolbarPlacer::ClearSkyline() { std::fill(std::begin(Rows), std::end(Rows), 0); }

int32_t TToolbarPlacer::FirstRow(int32_t y) const { return std::clamp(y / RowSize, 0, kRows - 1); }

// The last pixel decides: with rows of 30, a bar 30 high at y 0 stays in row 0, and one 31 high
// also takes row 1.
int32_t TToolbarPlacer::LastRow(int32_t y, int32_t height) const {
  return std::clamp((y + std::max(height, 1) - 1) / RowSize, 0, kRows - 1);
}

// Y stays where this bar landed, so the next one in the pass starts from that row and never goes
// back up. With a spacing of 2, a bar 100 wide at x 0 sets its rows to 102, where the next bar
// begins.
TRect TToolbarPlacer::Place(int32_t width, int32_t height) {
  int32_t x = 0;
  for (;;) {
    x = 0;
    for (int32_t r = FirstRow(Y); r <= LastRow(Y, height); ++r) x = std::max(x, Rows[r]);
    // The sum is made in 64 bits so that a very large width cannot overflow.
    if (Limit == kNoLimit || int64_t(x) + width <= Limit) break;
    // A tool bar that fits in no row stays in the last one tried.
    const int32_t next = std::max(Y + RowSize, MinRowY);
    if (next / RowSize >= kRows) break;
    Y = next;
  }
  const TRect bounds{x, Y, x + width, Y + height};
  const int32_t end = x + width + Spacing;
  for (int32_t r = FirstRow(Y); r <= LastRow(Y, height); ++r) Rows[r] = end;
  return bounds;
}

bool PresetShowsToolbar(int32_t kind, int32_t tag, int32_t dockWidth) {
  if (tag == tbShortcut3 && (kind == 0 || kind == 1)) return false;
  if (tag == tbOnline && (dockWidth < 900 || kind == 3)) return false;
  return true;
}

TToolbarLayout ArrangeToolbars(int32_t kind, const TToolbarMetrics (&bars)[kToolbarCount], int32_t topWidth,
                               int32_t bottomWidth, int32_t rowSize, int32_t spacing, double scale) {
  TToolbarLayout layout;
  if (scale <= 0) scale = 1;
  // The presets' thresholds are in unscaled units: 1800 pixels at scale 1.5 are 1200 units, which
  // is not wide.
  const int32_t units = static_cast<int32_t>(topWidth / scale);
  const bool wide = units > 1280;
  int32_t width[kToolbarCount];
  for (int32_t t = 0; t < kToolbarCount; ++t) {
    layout.Visible[t] = kind >= 0 ? PresetShowsToolbar(kind, t, units) : bars[t].Visible;
    width[t] = bars[t].Width;
    // Where a bar stays when no pass places it (the shown bars a realign leaves alone).
    layout.Bounds[t] = {bars[t].Left, bars[t].Top, bars[t].Left + bars[t].Width, bars[t].Top + bars[t].Height};
    layout.InBottomDock[t] = bars[t].InBottomDock;
  }
  if (kind >= 0) {
    for (int32_t t : {tbControl, tbPattern, tbOnline})
      if (bars[t].Preferred > 0) width[t] = bars[t].Preferred;
    int32_t monitor = bars[tbMonitor].Width;
    if (kind <= 1) {
      if (bars[tbMonitor].Preferred > 0)
        monitor = static_cast<int32_t>(std::nearbyint(bars[tbMonitor].Preferred * (wide ? 1.2 : 1.0)));
    } else {
      // The monitor fills what the bottom dock's other tool bars leave.
      monitor = bottomWidth - width[tbShortcut3] - width[tbShortcut2] - width[tbTime] - width[tbCPU] -
                (layout.Visible[tbOnline] ? width[tbOnline] : 0);
    }
    // The rest left in the bottom dock can be negative, and then Min applies. The inner max keeps
    // the upper bound from falling below the lower one, which std::clamp requires.
    width[tbMonitor] = std::clamp(monitor, bars[tbMonitor].Min, std::max(bars[tbMonitor].Min, bars[tbMonitor].Max));
  }

  TToolbarPlacer top(rowSize, spacing, bars[tbControl].Height);
  TToolbarPlacer bottom(rowSize, spacing, bars[tbControl].Height);
  // The lambda below holds this by reference, so clearing it later makes the same lambda place the
  // hidden bars instead.
  bool placingVisible = true;
  auto place = [&](TToolbarPlacer& dock, bool inBottom, std::initializer_list<int32_t> tags) {
    for (int32_t t : tags) {
      if (layout.Visible[t] != placingVisible) continue;
      layout.Bounds[t] = dock.Place(width[t], bars[t].Height);
      layout.InBottomDock[t] = inBottom;
    }
  };
  top.StartPass(0, topWidth);
  place(top, false, {tbControl, tbTransport, tbRecord});
  if (kind == 0 || kind == 1) {
    top.StartPass(0, topWidth);
    place(top, false, {tbTime});
    if (kind == 1) place(top, false, {tbShortcut2});
    place(top, false, {tbMonitor, tbCPU});
    if (kind == 0) place(top, false, {tbShortcut2});
    top.StartPass(1, topWidth);
    place(top, false, {tbPattern, tbShortcut1});
    top.SetLimit(TToolbarPlacer::kNoLimit);
    place(top, false, {tbOnline, tbShortcut3});
    // Without the third panel the online bar reaches the dock's edge when it nearly does.
    TRect& online = layout.Bounds[tbOnline];
    // The difference is negative when the bar runs past the dock, so that bar is cut back to the
    // edge as well.
    if (!layout.Visible[tbShortcut3] && layout.Visible[tbOnline] && topWidth - online.Right < 60 * scale)
      online.Right = topWidth;
  } else if (kind >= 2) {
    place(top, false, {tbShortcut1});
    top.StartPass(1, topWidth);
    place(top, false, {tbPattern});
    bottom.ClearSkyline();
    bottom.StartPass(0, bottomWidth);
    place(bottom, true, {tbShortcut3, tbShortcut2, tbMonitor, tbTime, tbCPU});
    bottom.SetLimit(TToolbarPlacer::kNoLimit);
    place(bottom, true, {tbOnline});
  }
  // This moves finished bounds only; the placer's rows still hold the old positions when the
  // hidden bars are placed.
  if (kind == 1) {
    // The alternate desktop lines the pattern and time bars up under the transport.
    const int32_t left = layout.Bounds[tbTransport].Left;
    for (int32_t t : {tbPattern, tbTime}) {
      TRect& r = layout.Bounds[t];
      r = {left, r.Top, left + r.Width(), r.Bottom};
    }
  }
  // Hidden bars go to the top dock, even those that stood in the bottom one. The control bar is
  // not in the list, so if hidden it keeps its bounds.
  placingVisible = false;
  top.StartPass(0, topWidth);
  place(top, false, {tbTransport, tbRecord, tbPattern, tbMonitor, tbCPU, tbTime, tbOnline, tbShortcut1, tbShortcut2,
                     tbShortcut3});
  return layout;
}

}  // namespace kw
