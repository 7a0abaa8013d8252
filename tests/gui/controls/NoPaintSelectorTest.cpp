// Cell selectors on a shown window: which cell lies under a point in each numbering and
// fitting, wrapping values, the wheel, toggling two-value selectors, repaints of the changed
// cells only, hints, painting cells through the window and from a two-look glyph.
#include "gui/controls/NoPaintSelector.h"

#include <gtest/gtest.h>

#include "gui/base/DispMetrics.h"
#include "platform/WinPaint.h"
#include "ShownControlFixture.h"

namespace kw {
namespace {

// The fixture puts one selector of three by three cells on the root, counts its change events, and
// turns points of the selector into pointer moves, presses and releases on the root. Each test
// starts with a new selector, sets options and values on it, and reads back the value, cell
// rectangles, fade levels, update rectangle or painted pixels. Injected wheel turns need a Settle
// before the value is read. Table rows share the selector, so state left by one row carries into
// the next.
class CellSelector : public test::TShownControlFixture {
 protected:
  void SetUp() override {
    TShownControlFixture::SetUp();
    // Three columns and rows in 90 by 60 give cells of 30 by 20; the points and rectangles in the
    // tests below are worked out from these sizes.
    S = Place<TPaintBoxSelector>(20, 30, 90, 60);
    S->OnChange = MakeNotify<&CellSelector::Changed>(this);
  }
  void Changed(TObject*) { ++Changes; }
  // Client point of the root for a point of the selector.
  void At(int32_t x, int32_t y) { Hover(S->Left() + x, S->Top() + y); }
  // The pointer has to be moved first, because the press and release carry no position of their
  // own.
  void Click(int32_t x, int32_t y, int32_t button = 0) {
    At(x, y);
    Button(true, button);
    Button(false, button);
  }
  TPaintBoxSelector* S = nullptr;
  int32_t Changes = 0;
};

TEST_F(CellSelector, TheCellUnderAPointInEachNumberingAndFitting) {
  EXPECT_EQ(S->Max(), 8);
  EXPECT_EQ(S->CellWidth(), 30);
  EXPECT_EQ(S->CellHeight(), 20);
  // Cells count along the rows by default and down the columns with seAltOrder: (65, 5) is column
  // 2, row 0, so 0 * 3 + 2 = 2 or 2 * 3 + 0 = 6. Points outside are pulled to the nearest cell, so
  // (-10, 500) becomes column 0, row 2, cell 6.
  struct TCase {
    TSelectorOptions Options;
    int32_t X, Y, Cell;
  } cases[] = {
      {0, 65, 45, 8},          {seAltOrder, 65, 45, 8}, {0, 65, 5, 2},   {seAltOrder, 65, 5, 6},
      {seAltOrder, 5, 45, 2},  {0, -10, 500, 6},        {seCacheCellRect, 65, 45, 8},
      {seCacheCellRect | seAltOrder, 65, 5, 6},         {seMustFit, 89, 59, 8},
  };
  for (const TCase& c : cases) {
    S->SetOptions(c.Options);
    EXPECT_EQ(S->CellAt(c.X, c.Y), c.Cell) << c.Options << " at " << c.X << "," << c.Y;
  }
  // Cells spread over the whole control by proportional rounding.
  S->SetOptions(seMustFit);
  // A width of 100 does not divide by three: the edges 33.3 and 66.7 round to 33 and 67, leaving a
  // middle cell of 34 pixels between two of 33.
  S->SetBounds(20, 30, 100, 60);
  const int32_t edges[][2] = {{0, 33}, {33, 67}, {67, 100}};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(S->CellRect(i).Left, edges[i][0]) << i;
    EXPECT_EQ(S->CellRect(i).Right, edges[i][1]) << i;
  }
  // Hit testing takes the exact column edges (33.3, 66.7).
  EXPECT_EQ(S->CellAt(33, 0), 0);
  // 34 * 3 / 100 is 1.02, so column 1, while 33 gives 0.99 and still hits column 0 although cell
  // 1's rectangle starts there.
  EXPECT_EQ(S->CellAt(34, 0), 1);
  EXPECT_EQ(S->CellAt(66, 0), 1);
  EXPECT_EQ(S->CellAt(67, 0), 2);
  // No area, no cell: nothing is divided by zero.
  for (const TRect& r : {TRect{20, 30, 20, 90}, TRect{20, 30, 120, 30}}) {
    // The first rectangle has no width and the second no height, so each dimension is tried at
    // zero by itself.
    S->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    EXPECT_EQ(S->CellAt(0, 0), kNoCell);
    EXPECT_EQ(S->CellAt(50, 50), kNoCell);
  }
}

TEST_F(CellSelector, EndlessValuesWrapAndTheWheelStepsDownwardsForward) {
  S->SetOptions(seEndless);
  struct TCase {
    int32_t Set, Expected;
  } cases[] = {{-1, 8}, {10, 1}, {-10, 8}, {18, 0}, {4, 4}};
  // Nine values wrap modulo 9, also more than once round: -10 + 18 = 8 and 18 - 18 = 0.
  for (const TCase& c : cases) {
    S->SetValue(c.Set, false);
    EXPECT_EQ(S->Value(), c.Expected) << c.Set;
  }
  S->SetOptions(0);
  S->SetValue(-1, false);
  EXPECT_EQ(S->Value(), 0) << "clamped";
  S->SetValueProp(4);
  At(45, 30);
  headless::Wheel(120);
  Settle();
  EXPECT_EQ(S->Value(), 3);
  // Only the wheel step is counted; SetValue with false and SetValueProp above raised no change
  // event.
  EXPECT_EQ(Changes, 1);
  // With Shift held one notch moves two values, 3 to 1; after the release a notch the other way
  // moves one, 1 to 2.
  headless::Key(VK_SHIFT, true);
  headless::Wheel(120);
  headless::Key(VK_SHIFT, false);
  Settle();
  EXPECT_EQ(S->Value(), 1);
  headless::Wheel(-120);
  Settle();
  EXPECT_EQ(S->Value(), 2);
}

TEST_F(CellSelector, AClickSelectsItsCellAndTwoValuesToggleAnywhereUnlessSliding) {
  Click(65, 45);
  EXPECT_EQ(S->Value(), 8);
  EXPECT_EQ(Changes, 1);
  Click(5, 5);
  EXPECT_EQ(S->Value(), 0);
  // Two values: every click toggles, wherever it lands.
  S->SetNumCols(2);
  S->SetNumRows(1);
  ASSERT_EQ(S->Max(), 1);
  struct TCase {
    TSelectorOptions Options;
    int32_t X, Expected;
  } cases[] = {{0, 10, 1}, {0, 10, 0}, {0, 80, 1}, {0, 80, 0}, {seCanSlide, 10, 0}, {seCanSlide, 80, 1},
               {seCanSlide, 80, 1}};
  // The order of the rows matters. The first four flip 0 and 1 whatever the point; the seCanSlide
  // rows take the cell under it, so the second click at 80 leaves 1 in place.
  for (const TCase& c : cases) {
    S->SetOptions(c.Options);
    Click(c.X, 30);
    EXPECT_EQ(S->Value(), c.Expected) << c.Options << " at " << c.X;
  }
}

TEST_F(CellSelector, AJumpRepaintsOnlyTheTwoCellsAndAFadeRunsOnTheAnimationTimer) {
  S->SetOptions(seAnimate);
  ASSERT_TRUE(S->HasCellInfos());
  const int32_t level = FancyAnimationsLevel;
  FancyAnimationsLevel = 0;
  // Pending paints are flushed first, so the update rectangle read later comes from SetValue
  // alone.
  Settle();
  TRect dirty;
  ASSERT_FALSE(GetUpdateRect(Root->Handle(), &dirty, false));
  S->SetValue(1, true);
  ASSERT_TRUE(GetUpdateRect(Root->Handle(), &dirty, false));
  // The rectangle is in the root's client coordinates: the selector's corner (20, 30) plus two
  // cells of 30 across and one of 20 down.
  EXPECT_EQ(dirty, (TRect{20, 30, 20 + 60, 30 + 20})) << "cells 0 and 1";
  EXPECT_EQ(S->CellInfo(1).CellLevel, 1.f);
  EXPECT_EQ(S->CellInfo(0).CellLevel, 0.f);
  Settle();
  // With animations the new cell rises and the old one falls over the ticks.
  FancyAnimationsLevel = 2;
  S->SetValue(2, true);
  // Read before any tick: SetValue itself already takes the first step of the fade.
  const float first = S->CellInfo(2).CellLevel;
  EXPECT_GT(first, 0.f);
  EXPECT_LT(first, 1.f);
  EXPECT_GT(S->CellInfo(1).CellLevel, 0.f);
  Ticks(200);
  EXPECT_EQ(S->CellInfo(2).CellLevel, 1.f);
  EXPECT_EQ(S->CellInfo(1).CellLevel, 0.f);
  FancyAnimationsLevel = level;
}

TEST_F(CellSelector, TheWindowPaintsEachCellTheSelectedOneLastAndHintsFollowThePointer) {
  std::vector<std::pair<int32_t, float>> painted;
  struct TPainter {
    std::vector<std::pair<int32_t, float>>* Out;
    void Cell(TObject*, int32_t n, float level, TRect) { Out->push_back({n, level}); }
  } painter{&painted};
  S->OnPaintCell = MakeEvent<&TPainter::Cell>(&painter);
  S->SetValueProp(4);
  TDIB dib(100, 80, 32);
  PaintInto(S, dib);
  // Exactly nine calls, one a cell, so SetValueProp did not paint by itself before PaintInto.
  ASSERT_EQ(painted.size(), 9u);
  EXPECT_EQ(painted.back().first, 4);
  EXPECT_EQ(painted.back().second, 1.f);
  EXPECT_EQ(painted.front().second, 0.f);

  S->SelectorHint = "Größe";
  S->SetHints({"null", "eins", "zwei", "drei", "vier", "fünf", "sechs", "sieben", "acht"});
  At(65, 25);  // cell 5
  EXPECT_EQ(S->Hint(), "Größe: fünf") << "UTF-8 kept";
  // Without a selector hint the cell's hint stands alone, with no leading colon.
  S->SelectorHint = "";
  At(5, 5);
  EXPECT_EQ(S->Hint(), "null");
}

TEST_F(CellSelector, AGlyphSelectorShowsTheSelectedLookInItsCellOnly) {
  // The 10 by 10 size is only a start; SetGlyph resizes the control to one look of the glyph,
  // whose left half is the plain look and right half the selected one.
  auto* g = Place<TSelector>(150, 30, 10, 10);
  TDIBmp glyph(180, 60, 32);
  glyph.FillRect({0, 0, 90, 60}, 0xFF808080u, 256);
  glyph.FillRect({90, 0, 180, 60}, 0xFFFF0000u, 256);
  g->SetGlyph(glyph);
  EXPECT_EQ(g->Width(), 90) << "half the glyph at the display's density";
  EXPECT_EQ(g->Height(), 60);
  g->SetValueProp(8);
  TDIB dib(90, 60, 32);
  PaintInto(g, dib);
  // Cell 8 covers x 60 to 89 and y 40 to 59. The probes at x 60 and 59 and at y 39 sit on both
  // sides of its edges, so a shift of one pixel would show.
  EXPECT_EQ(Pixel(dib, 75, 50), 0xFFFF0000u);
  EXPECT_EQ(Pixel(dib, 60, 50), 0xFFFF0000u);
  EXPECT_EQ(Pixel(dib, 59, 50), 0xFF808080u);
  EXPECT_EQ(Pixel(dib, 75, 39), 0xFF808080u);
  EXPECT_EQ(Pixel(dib, 15, 10), 0xFF808080u);
  // One image per value: the value's cell is drawn whole.
  TDIBmp strip(60, 20, 32);
  strip.SetILCount(3);
  // Each image gets its own colour, ending in 1, 2 or 3, so value 2 must show the third one,
  // 0xFF000003.
  for (int i = 0; i < 3; ++i) strip.FillRect({20 * i, 0, 20 * i + 20, 20}, 0xFF000000u | uint32_t(i + 1), 256);
  g->SetNumCols(3);
  g->SetNumRows(1);
  g->SetOptions(seMultiImage);
  g->SetGlyph(strip);
  EXPECT_EQ(g->Width(), 20);
  g->SetValueProp(2);
  TDIB small(20, 20, 32);
  PaintInto(g, small);
  EXPECT_EQ(Pixel(small, 10, 10), 0xFF000003u);
}

}  // namespace
}  // namespace kw
