// Packing the main window's tool bars into a dock site: rows of the dock's row size, each
// remembering where its next tool bar may begin, filled left to right and top to bottom.
// The presets of the "Arrange windows" menu place their tool bars through it.
#pragma once

#include <cstdint>

#include "platform/Geometry.h"

namespace kw {

// The tool bars by their tags.
enum TToolbarTag : int32_t {
  tbControl = 0,
  tbTransport = 1,
  tbRecord = 2,
  tbPattern = 3,
  tbMonitor = 4,
  tbCPU = 5,
  tbTime = 6,
  tbOnline = 7,
  tbShortcut1 = 8,
  tbShortcut2 = 9,
  tbShortcut3 = 10,
};
constexpr int32_t kToolbarCount = 11;

class TToolbarPlacer {
 public:
  static constexpr int32_t kRows = 16;
  static constexpr int32_t kNoLimit = INT32_MAX;

  // rowSize: the dock site's row size; spacing: the gap the dock keeps between tool bars;
  // minRowY: where a tool bar that moves down a row starts at least (the control tool bar's
  // height, which stands alone in the first row).
  TToolbarPlacer(int32_t rowSize, int32_t spacing, int32_t minRowY);

  // A new pass from row `row` with the width limit (kNoLimit for none).
  void StartPass(int32_t row, int32_t limit);
  // The same pass goes on from where it is with another limit.
  void SetLimit(int32_t limit) { Limit = limit; }
  // Empties every row (a dock site filled from scratch).
  void ClearSkyline();
  // The bounds of the next tool bar of that size: the first row from the pass's start row
  // where it fits within the limit, else the last row tried. The rows it spans are taken.
  TRect Place(int32_t width, int32_t height);
  int32_t Skyline(int32_t row) const { return Rows[row]; }

 private:
  int32_t FirstRow(int32_t y) const;
  int32_t LastRow(int32_t y, int32_t height) const;

  int32_t RowSize, Spacing, MinRowY;
  int32_t Y = 0;
  int32_t Limit = kNoLimit;
  int32_t Rows[kRows] = {};
};

// Whether a layout preset (kind 0 "Desktop (default)", 1 "Desktop (alternate)", 2 "Tablet
// (default)", 3 "Tablet (alternate)") shows the tool bar on a top dock dockWidth units wide:
// the third shortcut panel not on the desktop presets, the online bar not on a desktop
// narrower than 900 units nor in kind 3.
bool PresetShowsToolbar(int32_t kind, int32_t tag, int32_t dockWidth);

// A tool bar as the arrangement finds it: its size, its width constraints (Preferred 0: it
// keeps its width), whether it is shown, and where it stands (a realign leaves most bars there).
struct TToolbarMetrics {
  int32_t Width = 0, Height = 0;
  int32_t Preferred = 0, Min = 0, Max = TToolbarPlacer::kNoLimit;
  bool Visible = true;
  int32_t Left = 0, Top = 0;
  bool InBottomDock = false;
};
// Where the arrangement puts the tool bars: shown or not, in the bottom dock or the top one,
// and their bounds in that dock.
struct TToolbarLayout {
  bool Visible[kToolbarCount] = {};
  bool InBottomDock[kToolbarCount] = {};
  TRect Bounds[kToolbarCount] = {};
};
// The tool bars of an arrangement preset (kind 0..3; -1 realigns, keeping what is shown) on a
// top dock and a bottom dock of those widths in pixels, with the docks' row size and spacing;
// scale turns the preset's units into pixels. The shown tool bars are placed first, then the
// hidden ones, so that each has a free place when it is shown. A realign places only the
// first three shown bars anew; the other shown bars keep their dock and place.
TToolbarLayout ArrangeToolbars(int32_t kind, const TToolbarMetrics (&bars)[kToolbarCount], int32_t topWidth,
                               int32_t bottomWidth, int32_t rowSize, int32_t spacing, double scale);

}  // namespace kw
