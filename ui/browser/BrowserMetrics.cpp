#include "ui/browser/BrowserMetrics.h"

#include <algorithm>
#include <cmath>

namespace kw {

TBrowserMetrics ComputeBrowserMetrics(int32_t level, float scale, bool itemFontRowOdd) {
  TBrowserMetrics m;
  m.Level = std::clamp(level, 0, kSBSizeLevels - 1);
  const double s = scale > 0 ? scale : 1.0;
  // Each level is a fifth of an octave bigger; heights are even so the text centres.
  m.ItemHeight = int32_t(std::floor(16.0 * std::pow(2.0, m.Level / 5.0) * s)) & ~1;
  m.FolderHeight = int32_t(std::lround(m.ItemHeight * 18.0 / 16.0)) & ~1;
  m.NameFontSize = std::max(11, int32_t(std::lround(m.FolderHeight * 0.6)) + 1 + (m.FolderHeight >= 20 ? 1 : 0));
  m.GlyphFontSize = std::max(16, int32_t(std::lround(m.FolderHeight * 0.7)) / 4 * 4);
  m.IconColumn = int32_t(std::lround(m.GlyphFontSize * 1.1875));
  m.IconOffset = int32_t(std::lround(m.GlyphFontSize * -1.25));
  m.LevelIndent = int32_t(std::lround(m.GlyphFontSize * 0.9));
  if (m.Level == 0) m.LevelIndent /= 2;
  if (itemFontRowOdd) {
    ++m.ItemHeight;
    ++m.FolderHeight;
  }
  m.LeftGap = int32_t(std::floor(7 * s));
  m.AccentWidth = int32_t(std::floor(9 * s));
  m.ExpandedArrow = int32_t(std::floor(10 * s));
  m.RightMargin = int32_t(std::floor(3 * s));
  m.LineStep = 3 * m.ItemHeight;
  m.PageStep = 4 * m.LineStep;
  m.PictureGap = int32_t(std::floor(3 * s));
  m.ShadowOffset = int32_t(std::floor(2 * s));
  return m;
}

int32_t BrowserRowIndent(const TBrowserMetrics& metrics, bool folder, int32_t depth) {
  depth = std::max(depth, 0);
  if (folder) return metrics.LevelIndent * depth;
  // At level 0 the indent is already halved, so deeper files still step in a little.
  return metrics.LevelIndent * std::max(depth - 1, 0);
}

}  // namespace kw
