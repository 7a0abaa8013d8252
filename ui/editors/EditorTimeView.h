// The time axis every editor window shares: ticks to pixels under one horizontal zoom, the
// snap kinds and their sizes, the grid that adapts to the zoom, the bar labels' spacing, the
// scroll range, the zoom and scroll arithmetic of the wheel, the presets and the edges, and
// the time selection with its two-step anchor. Plain values and functions: the window keeps a
// view and calls these, and tests call them without a window.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// Snap kinds: the items of the main snap selector (list index = kind) and of the editors' own
// snap ("Main" follows the main snap).
enum : int32_t {
  snapMain = -2,
  snapLine = 0,
  snapCell = 1,
  snapSeparator = 2,
  snapNone = 3,
  snapSixthStep = 4,
  snapQuarterStep = 5,
  snapThirdStep = 6,
  snapHalfStep = 7,
  snapStep = 8,
  snapSixthBeat = 9,
  snapQuarterBeat = 10,
  snapThirdBeat = 11,
  snapHalfBeat = 12,
  snapBeat = 13,
  snapBar = 14,
  snapEvents = 16,
};
// Flags above a kind's low byte: round down like "Cell"; "(none)" and "Events" snap to the grid.
constexpr int32_t kSnapRoundDown = 0x100, kSnapNoneToGrid = 0x200;
// The names of kinds 0 to 16 ("-" for the separator, "" for 15).
extern const char* const SnapKindNames[17];

// Ticks rounded to nearest, ties to even (the program's floating-point mode).
int32_t RoundTicks(double x);
// The snap size of a kind in ticks, at least 1: gridTicks for "Line" and "Cell" (and the
// separator), barTicks for "Bar", the song's step and beat for the others.
int32_t SnapSizeTicks(int32_t kind, int32_t gridTicks, int32_t barTicks);
// x snapped to the kind's size: to the nearest multiple, or down for "Cell" and kRoundDown.
double SnapPosition(int32_t kind, int32_t gridTicks, int32_t barTicks, double x);
// value rounded up to the next multiple of unit (unit below 1 counts as 1).
int32_t RoundUpToMultiple(int32_t value, int32_t unit);

// The editors' zoom presets of keys 1 to 3, in ticks per pixel at 96 PPQ.
constexpr double kQuickZoomPresets[3] = {8, 2, 1}, kPlaylistQuickZoomPresets[3] = {48, 8, 2};

struct TEditorTimeView {
  double ScrollTicks = 0;  // the tick at the view's left edge
  double TicksPerPixel = 1, PixelsPerTick = 1;
  int32_t ScrollPixels = 0;  // round(ScrollTicks * PixelsPerTick)
  int32_t Snap = snapMain;   // the editor's own snap
  int32_t EffectiveSnap = snapLine;
  int32_t BarTicks = 384;
  int32_t GridTicks = 24;      // the finest drawn grid
  int32_t SnapGridTicks = 24;  // what "Line" and "Cell" snap to
  int32_t BarLabelEvery = 1;   // bar numbers every that many bars
  int32_t LabelFade = 0;       // 0..272 taken from every second bar number
  int32_t BeatGlow = 0, BarGlow = 0;
  int32_t LineStep = 48, PageStep = 192;  // the time scroller's steps
  int32_t SongStart = 0;                  // texts count from here
  double EditPosition = -1;               // the song position shown (below 0: none)
  double PlayLine = -1;

  double TickAt(double x) const { return (x + ScrollPixels) * TicksPerPixel; }
  int32_t PixelOf(double tick) const { return RoundTicks(tick * PixelsPerTick) - ScrollPixels; }
  int32_t WidthOf(double ticks) const { return RoundTicks(ticks * PixelsPerTick); }
  // The kind resolved and the song's bar taken; a new zoom (ticksPerPixel below 0 keeps it);
  // the grid, the snap grid, the label spacing, the glows and the scroller's steps derived
  // at the display scale.
  void UpdateZoom(double ticksPerPixel, int32_t mainSnap, float scale);
  void SetScrollTicks(double ticks);
  // The tick snapped by the editor's snap; with Alt not snapped, except that "(none)" with
  // Alt snaps down to the snap grid.
  int32_t SnapTick(double tick, bool alt) const;
  int32_t SnapSize() const { return SnapSizeTicks(EffectiveSnap, SnapGridTicks, BarTicks); }
  // A dragged item's tick moved left by half a cell, so that "Cell" snapping follows its middle.
  double CellDragOffset(double tick, bool alt) const;
  int32_t RoundUpToBar(int32_t value) const { return RoundUpToMultiple(value, BarTicks); }
  // Whether a grid spacing may be drawn at this zoom (the grid's rules).
  bool AcceptableGrid(int32_t g, float scale) const;
};

// The time scroller's range of an editor: where its knob may go (the end: a minimum of 4 bars,
// 16 for the playlist, plus the content rounded up to bars, at least one) and its maximum
// (at least 1000 bars). A positive performance end (touch performance mode with a start
// marker) replaces the end.
struct TEditorScrollRange {
  int32_t End, Max;
};
TEditorScrollRange EditorScrollRange(bool playlist, int32_t contentLength, int32_t barTicks,
                                     int32_t performanceEnd = -1);

// Auto-scroll near an edge while dragging: the speed from a coordinate and the extent
// (0 inside the margins; INT32_MAX leaves the axis off), and the pixels one timer step moves
// after elapsedMs: horizontally sign * min(16, t * |speed| / 80), vertically the same
// truncated and held to 1..16.
int32_t AutoScrollSpeed(int32_t pos, int32_t extent);
double AutoScrollPixels(int32_t speed, double elapsedMs);
int32_t AutoScrollRows(int32_t speed, double elapsedMs);

// Keeping ticks first..last in a view of widthPx pixels starting at start with a margin of
// that fraction of the width: the new start, or -1 when the view stays.
double ScrollToShowStart(double first, double last, double margin, int32_t widthPx, double start, double ticksPerPixel,
                         double contentEnd);
// The view's span for SetTimeZoom (x ticks per pixel at 96 PPQ) over a ruler of widthPx.
double TimeZoomSpan(int32_t widthPx, double x, int32_t ppq);
// The quick zoom presets: the span that keeps the start, from a preset scaled by the display.
double QuickZoomSpan(int32_t widthPx, double preset, float scale, int32_t ppq, double start);
// A zoom around an anchor tick: the span times 2^(0.075 * lines), the anchor kept in place.
struct TTimeSpan {
  double Start, Length;
};
TTimeSpan ZoomSpanAround(double start, double length, double anchor, double lines);
// The lines of the system's wheel setting a wheel delta stands for (120 a notch).
double WheelLines(int32_t delta);

// The time selection: End below 0 means none; Start < End whenever there is one. The anchor
// is the first end of a two-step selection.
struct TTimeSelection {
  int32_t Start = 0, End = -1;
  int32_t Anchor = -1;
  bool Exists() const { return End >= 0; }
  // Swapped when end < start; equal ends clear it.
  void Set(int32_t start, int32_t end);
  // The first step keeps pos as the anchor and clears the selection; the second selects from
  // the anchor to pos (nothing when pos is the anchor or there is none).
  void Mark(int32_t pos, bool second);
};

// The ruler's hint texts: "^^" + minutes'seconds'' + "^" + bar:step:tick, relative to the
// song start; and a range "from to to".
std::string RulerTickHint(int32_t tick, int32_t songStart, int32_t barTicks);
std::string RulerRangeHint(int32_t start, int32_t end, int32_t songStart, int32_t barTicks);

}  // namespace kw
