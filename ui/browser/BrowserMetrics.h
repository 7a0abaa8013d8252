// The browser's row metrics: six row sizes ("Compact" .. "Massive") at a display scale give
// the row heights, font sizes, icon column and indents the rows are measured and painted with.
#pragma once

#include <cstdint>

namespace kw {

constexpr int32_t kSBSizeLevels = 6;
// The folder bands' colour, which the tree also shows below its last row.
constexpr uint32_t kSBBandColour = 0xFF413C33u;

struct TBrowserMetrics {
  int32_t Level = 2;
  int32_t ItemHeight = 0;
  int32_t FolderHeight = 0;
  int32_t NameFontSize = 0;
  int32_t GlyphFontSize = 0;
  int32_t IconColumn = 0;
  int32_t IconOffset = 0;  // negative: the icon stands that far left of the text start
  int32_t LevelIndent = 0;
  int32_t LeftGap = 0;
  int32_t AccentWidth = 0;
  int32_t RightMargin = 0;
  // An open folder's arrow column at the row's right end.
  int32_t ExpandedArrow = 0;
  int32_t LineStep = 0;
  int32_t PageStep = 0;
  // Room a side-file picture takes below a row: the gap above it and its shadow's offset.
  int32_t PictureGap = 0;
  int32_t ShadowOffset = 0;
};

// The metrics of a size level (held to 0..5) at display scale s; itemFontRowOdd: the item
// font's row height is odd, which makes both row heights odd too so text centres on a pixel.
TBrowserMetrics ComputeBrowserMetrics(int32_t level, float scale, bool itemFontRowOdd);

// The indent of a row at depth (0 at the top): file rows of the first level have none, deeper
// ones one indent per level above it; folders one per level.
int32_t BrowserRowIndent(const TBrowserMetrics& metrics, bool folder, int32_t depth);

}  // namespace kw
