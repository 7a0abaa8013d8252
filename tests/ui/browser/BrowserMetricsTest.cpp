// The browser's row sizes: heights, fonts and indents of the six levels at two display scales,
// and the indents of files and folders by depth.
#include <gtest/gtest.h>

#include <array>

#include "ui/browser/BrowserMetrics.h"

namespace kw {
namespace {

struct TScaleRow {
  float Scale;
  std::array<int32_t, 6> Item, Folder;
};

TEST(BrowserMetrics, RowHeightsOfTheSixLevels) {
  const TScaleRow rows[] = {
      {1.0f, {16, 18, 20, 24, 26, 32}, {18, 20, 22, 26, 28, 36}},
      {1.5f, {24, 26, 30, 36, 40, 48}, {26, 28, 34, 40, 44, 54}},
  };
  for (const TScaleRow& row : rows)
    for (int32_t level = 0; level < 6; ++level) {
      const TBrowserMetrics m = ComputeBrowserMetrics(level, row.Scale, false);
      EXPECT_EQ(m.ItemHeight, row.Item[size_t(level)]) << "s " << row.Scale << " level " << level;
      EXPECT_EQ(m.FolderHeight, row.Folder[size_t(level)]) << "s " << row.Scale << " level " << level;
      // An odd item font row makes both rows one taller.
      const TBrowserMetrics odd = ComputeBrowserMetrics(level, row.Scale, true);
      EXPECT_EQ(odd.ItemHeight, row.Item[size_t(level)] + 1);
      EXPECT_EQ(odd.FolderHeight, row.Folder[size_t(level)] + 1);
      EXPECT_EQ(m.LineStep, 3 * m.ItemHeight);
      EXPECT_EQ(m.PageStep, 12 * m.ItemHeight);
    }
}

TEST(BrowserMetrics, FontsAndIndentsAtScaleOne) {
  const std::array<int32_t, 6> names{12, 14, 15, 18, 19, 24}, glyphs{16, 16, 16, 16, 20, 24},
      indents{7, 14, 14, 14, 18, 22};
  for (int32_t level = 0; level < 6; ++level) {
    const TBrowserMetrics m = ComputeBrowserMetrics(level, 1.0f, false);
    EXPECT_EQ(m.NameFontSize, names[size_t(level)]) << level;
    EXPECT_EQ(m.GlyphFontSize, glyphs[size_t(level)]) << level;
    EXPECT_EQ(m.LevelIndent, indents[size_t(level)]) << level;
  }
  const TBrowserMetrics big = ComputeBrowserMetrics(9, 1.5f, false);
  EXPECT_EQ(big.Level, 5) << "held to the last level";
  EXPECT_EQ(big.LeftGap, 10);
  EXPECT_EQ(big.AccentWidth, 13);
  EXPECT_EQ(big.RightMargin, 4);
  EXPECT_EQ(ComputeBrowserMetrics(-3, 1.0f, false).Level, 0);
}

TEST(BrowserMetrics, IndentsByDepth) {
  struct TCase {
    int32_t Level;
    bool Folder;
    int32_t Depth, Indent;
  };
  const TCase cases[] = {
      {0, false, 1, 0},   // at level 0 a file of the first level has no indent
      {0, false, 3, 14},  // deeper ones half the indent per level
      {2, false, 0, 0},  {2, false, 1, 0}, {2, false, 2, 14},
      {2, true, 0, 0},   {2, true, 2, 28}, {0, true, 1, 7},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(BrowserRowIndent(ComputeBrowserMetrics(c.Level, 1.0f, false), c.Folder, c.Depth), c.Indent)
        << "level " << c.Level << " folder " << c.Folder << " depth " << c.Depth;
}

}  // namespace
}  // namespace kw
