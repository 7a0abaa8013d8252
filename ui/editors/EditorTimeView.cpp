/*
 * Derives what an editor draws and snaps to from its horizontal zoom, and does the arithmetic of
 * snapping, scrolling, zooming and time selection. UpdateZoom is the centre: it resolves the snap,
 * takes the song's bar and picks the grid, and SnapTick, SnapSize and PixelOf then read those
 * stored results. It has to run again after the zoom, either snap or the bar length changes, or
 * the stored values disagree. The song's step and beat are read at call time instead, while bar
 * and grid reach the free functions as arguments.
 */
#include "ui/editors/EditorTimeView.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/WinInput.h"
#include "song/PositionTexts.h"
#include "song/SongClock.h"

namespace kw {

const char* const SnapKindNames[17] = {"Line",     "Cell",     "-",    "(none)",   "1/6 step", "1/4 step",
                                       "1/3 step", "1/2 step", "Step", "1/6 beat", "1/4 beat", "1/3 beat",
                                       "1/2 beat", "Beat",     "Bar",  "",         "Events"};

int32_t RoundTicks(double x) {
  if (!std::isfinite(x)) return 0;
  // Clamped before the cast, because converting a double outside the int32_t range is undefined.
  return static_cast<int32_t>(std::clamp(std::nearbyint(x), double(INT32_MIN), double(INT32_MAX)));
}

int32_t SnapSizeTicks(int32_t kind, int32_t gridTicks, int32_t barTicks) {
  const int32_t step = TicksPerStep, beat = TicksPerBeat;
  int32_t size;
  // The mask drops the flags. snapMain has to be resolved before the call: its low byte is 254,
  // which ends in the default case as 1 tick.
  switch (kind & 0xFF) {
    case snapLine:
    case snapCell:
    case snapSeparator: size = gridTicks; break;
    case snapNone:
    case snapEvents: size = (kind & kSnapNoneToGrid) ? gridTicks : 1; break;
    // A step that 6 does not divide falls back to thirds: 24 gives 4 ticks, 15 gives 5.
    case snapSixthStep: size = step % 6 == 0 ? step / 6 : step / 3; break;
    case snapQuarterStep: size = step % 4 == 0 ? step / 4 : step / 2; break;
    case snapThirdStep: size = step / 3; break;
    case snapHalfStep: size = step / 2; break;
    case snapStep: size = step; break;
    case snapSixthBeat: size = beat / 6; break;
    case snapQuarterBeat: size = beat / 4; break;
    case snapThirdBeat: size = beat / 3; break;
    case snapHalfBeat: size = beat / 2; break;
    case snapBeat: size = beat; break;
    case snapBar: size = barTicks; break;
    default: size = 1; break;
  }
  // A coarse PPQ makes the fine kinds 0 ticks; they snap to single ticks instead of dividing
  // by 0 (and a grid built from them ends).
  return std::max(size, 1);
}

double SnapPosition(int32_t kind, int32_t gridTicks, int32_t barTicks, double x) {
  const int32_t size = SnapSizeTicks(kind, gridTicks, barTicks);
  // With a size of 1 the fraction of x survives; a caller that needs a whole tick rounds it, as
  // SnapTick does.
  if (size == 1) return x;
  double d = x / size;
  // Taking off almost half a unit turns rounding to nearest into rounding down: at size 24, tick
  // 47 is 1.96 units, becomes 1.46 and lands on 24 instead of 48.
  if ((kind & 0xFF) == snapCell || (kind & kSnapRoundDown)) d -= 0.4999999999999999;
  return std::nearbyint(d) * size;
}

int32_t RoundUpToMultiple(int32_t value, int32_t unit) {
  unit = std::max(unit, 1);
  const int64_t v = int64_t(value) + unit - 1;
  int64_t r = v % unit;
  // The remainder takes the sign of v, so it is made positive for values below 0: -500 in units of
  // 384 gives -384.
  if (r < 0) r += unit;
  return static_cast<int32_t>(std::clamp<int64_t>(v - r, INT32_MIN, INT32_MAX));
}

bool TEditorTimeView::AcceptableGrid(int32_t g, float scale) const {
  const int32_t beat = std::max(TicksPerBeat, 1);
  if (!(g >= BarTicks || beat % g == 0 || g % beat == 0)) return false;
  if (!(BarTicks % g == 0 || g % BarTicks == 0)) return false;
  // A whole number of grid cells has to fill the bar, so that a line falls on each bar's start.
  if (BarTicks % g != 0) return false;
  if (g < TicksPerStep / 8) return false;
  // Lines need 12 pixels between them, or 6 once the spacing is a bar or more, both scaled with
  // the display.
  const int32_t least = RoundTicks((g < BarTicks ? 12 : 6) * double(scale));
  return RoundTicks(g * PixelsPerTick) >= least;
}

void TEditorTimeView::UpdateZoom(double ticksPerPixel, int32_t mainSnap, float scale) {
  EffectiveSnap = Snap == snapMain ? mainSnap : Snap;
  BarTicks = std::max(TicksPerBar, 1);
  // Zero, negative and non-finite zooms keep the last one, which also keeps the division below
  // valid.
  if (ticksPerPixel > 0 && std::isfinite(ticksPerPixel)) TicksPerPixel = ticksPerPixel;
  PixelsPerTick = 1 / TicksPerPixel;
  ScrollPixels = RoundTicks(ScrollTicks * PixelsPerTick);

  const int32_t unit = SnapSizeTicks(EffectiveSnap, TicksPerStep, BarTicks);
  // The grid grows in multiples of the snap unit until one is acceptable or a bar is reached. With
  // step 24, beat 96, bar 384 and ten ticks a pixel at scale 1, 96 gives only 10 pixels and fails,
  // 120 to 168 do not fit the beat, and 192 is taken.
  GridTicks = unit;
  while (GridTicks < BarTicks && !AcceptableGrid(GridTicks, scale)) GridTicks += unit;
  SnapGridTicks = PixelsPerTick >= 8 ? 1 : GridTicks;

  const int32_t labelGap = RoundTicks(23 * double(scale));
  BarLabelEvery = 1;
  // Doubles until the labels fit: bars 4 pixels wide at scale 1 get a number every 8 bars. The cap
  // ends the loop at extreme zooms.
  while (BarLabelEvery < (1 << 30) && RoundTicks(double(BarLabelEvery) * BarTicks * PixelsPerTick) < labelGap)
    BarLabelEvery *= 2;
  const double w = double(BarLabelEvery) * BarTicks * PixelsPerTick;
  // 272 when the labels just fit, 32 less for each spare pixel, so 0 from 8.5 pixels on. Rounding
  // can let a width slightly under the gap pass, hence the clamp below.
  LabelFade = 272 - static_cast<int32_t>(std::min<double>(std::nearbyint((w - labelGap) * 32), 272));
  LabelFade = std::clamp(LabelFade, 0, 272);

  BeatGlow = std::min(RoundTicks(std::max(TicksPerBeat, GridTicks) * PixelsPerTick), 80);
  BarGlow = std::min(RoundTicks(std::max(GridTicks, BarTicks) * PixelsPerTick), 80);
  LineStep = 2 * GridTicks;
  PageStep = 4 * LineStep;
}

void TEditorTimeView::SetScrollTicks(double ticks) {
  ScrollTicks = ticks;
  // PixelOf and TickAt use the pixel offset, so it must change together with the tick.
  ScrollPixels = RoundTicks(ScrollTicks * PixelsPerTick);
}

int32_t TEditorTimeView::SnapTick(double tick, bool alt) const {
  if (!alt) return RoundTicks(SnapPosition(EffectiveSnap, SnapGridTicks, BarTicks, tick));
  if ((EffectiveSnap & 0xFF) != snapNone) return RoundTicks(tick);
  const int32_t g = std::max(SnapGridTicks, 1);
  // Floor rather than truncation, so that ticks below 0 also go left: -5 on a grid of 24 gives
  // -24.
  return RoundTicks(std::floor(tick / g) * g);
}

double TEditorTimeView::CellDragOffset(double tick, bool alt) const {
  if ((EffectiveSnap & 0xFF) != snapCell || alt) return tick;
  return tick - SnapSize() / 2;
}

TEditorScrollRange EditorScrollRange(bool playlist, int32_t contentLength, int32_t barTicks, int32_t performanceEnd) {
  const int64_t bar = std::max(barTicks, 1);
  const int64_t minimum = bar * (playlist ? 16 : 4);
  // Content of 1000 ticks with bars of 384 counts as 3 bars, so the end is bar 7, or bar 19 for
  // the playlist.
  const int64_t bars = std::max<int64_t>((int64_t(std::max(contentLength, 0)) + bar - 1) / bar, 1);
  int64_t end = minimum + bars * bar;
  if (performanceEnd > 0) end = performanceEnd;
  const int64_t max = std::max<int64_t>(end, bar * 1000);
  return {static_cast<int32_t>(std::min<int64_t>(end, INT32_MAX)),
          static_cast<int32_t>(std::min<int64_t>(max, INT32_MAX))};
}

int32_t AutoScrollSpeed(int32_t pos, int32_t extent) {
  // Tested first, since this value would otherwise count as far beyond the edge.
  if (pos == INT32_MAX) return 0;
  if (pos >= extent - 3) return static_cast<int32_t>(std::min<int64_t>(int64_t(pos) - extent + 4, INT32_MAX));
  if (pos <= 2) return pos - 3;
  return 0;
}

double AutoScrollPixels(int32_t speed, double elapsedMs) {
  if (speed == 0) return 0;
  const double px = std::min(16.0, elapsedMs * std::abs(double(speed)) / 80);
  return speed > 0 ? px : -px;
}

int32_t AutoScrollRows(int32_t speed, double elapsedMs) {
  if (speed == 0) return 0;
  // At least one row, so a slow drag still moves: speed 1 after 20 ms would truncate to 0.
  const int32_t rows = std::clamp(static_cast<int32_t>(elapsedMs * std::abs(double(speed)) / 80), 1, 16);
  return speed > 0 ? rows : -rows;
}

double ScrollToShowStart(double first, double last, double margin, int32_t widthPx, double start, double ticksPerPixel,
                         double contentEnd) {
  if (last < first) last = first;
  const double d = std::max(1.0, widthPx * margin);
  const double viewEnd = start + widthPx * ticksPerPixel;
  const double leftMargin = start + d * ticksPerPixel, rightMargin = viewEnd - d * ticksPerPixel;
  // A view that already reaches the content's end needs no right margin.
  if (first > leftMargin && (last < rightMargin || viewEnd >= contentEnd)) return -1;
  double to;
  // Lands three margins inside the edge, so the next small move does not scroll again: 800 pixels,
  // margin 40, one tick a pixel and last at 770 give a start of 90, with last at pixel 680.
  if (last >= rightMargin) to = last - (widthPx - 3 * d) * ticksPerPixel;
  else if (first <= leftMargin) to = first - 3 * d * ticksPerPixel;
  else return -1;
  return std::max(to, 0.0);
}

double TimeZoomSpan(int32_t widthPx, double x, int32_t ppq) { return (widthPx - 0.5) * x * ppq / 96; }

double QuickZoomSpan(int32_t widthPx, double preset, float scale, int32_t ppq, double start) {
  const double x = preset * scale;
  // Rounds the view's end, not the span, to a whole tick.
  return std::nearbyint((widthPx - 0.5) * x * ppq / 96 + start + 0.5) - start;
}

TTimeSpan ZoomSpanAround(double start, double length, double anchor, double lines) {
  const double fraction = length > 0 ? (anchor - start) / length : 0.5;
  const double span = length * std::pow(2.0, 0.075 * lines);
  // The start may fall below 0; it is not clamped here.
  return {anchor - fraction * span, span};
}

double WheelLines(int32_t delta) { return double(delta) / 120 * kWheelScrollLines; }

void TTimeSelection::Set(int32_t start, int32_t end) {
  if (end < start) std::swap(start, end);
  Start = start;
  End = end == start ? -1 : end;
}

void TTimeSelection::Mark(int32_t pos, bool second) {
  if (!second) {
    Anchor = pos;
    Set(-1, -1);
    return;
  }
  if (Anchor < 0 || pos == Anchor) {
    Set(-1, -1);
  } else {
    Set(Anchor, pos);
  }
  // The anchor is used up, so another second step without a new first one selects nothing.
  Anchor = -1;
}

std::string RulerTickHint(int32_t tick, int32_t songStart, int32_t barTicks) {
  const int32_t t = tick - songStart;
  return "^^" + FormatMinSec(t) + "^" + FormatSongPosition(t, barTicks, false);
}

std::string RulerRangeHint(int32_t start, int32_t end, int32_t songStart, int32_t barTicks) {
  return FormatSongPosition(start - songStart, barTicks, false) + " to " +
         FormatSongPosition(end - songStart, barTicks, false);
}

}  // namespace kw
