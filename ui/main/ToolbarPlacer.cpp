#include "ui/main/ToolbarPlacer.h"

#include <algorithm>
#include <iterator>

namespace kw {

TToolbarPlacer::TToolbarPlacer(int32_t rowSize, int32_t spacing, int32_t minRowY)
    : RowSize(std::max(rowSize, 1)), Spacing(spacing), MinRowY(minRowY) {}

void TToolbarPlacer::StartPass(int32_t row, int32_t limit) {
  Y = std::clamp(row, 0, kRows - 1) * RowSize;
  Limit = limit;
}

void TToolbarPlacer::ClearSkyline() { std::fill(std::begin(Rows), std::end(Rows), 0); }

int32_t TToolbarPlacer::FirstRow(int32_t y) const { return std::clamp(y / RowSize, 0, kRows - 1); }

int32_t TToolbarPlacer::LastRow(int32_t y, int32_t height) const {
  return std::clamp((y + std::max(height, 1) - 1) / RowSize, 0, kRows - 1);
}

TRect TToolbarPlacer::Place(int32_t width, int32_t height) {
  int32_t x = 0;
  for (;;) {
    x = 0;
    for (int32_t r = FirstRow(Y); r <= LastRow(Y, height); ++r) x = std::max(x, Rows[r]);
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

}  // namespace kw
