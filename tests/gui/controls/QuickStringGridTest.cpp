// The string grid on a shown window under the headless backend: cells and rows read and set
// at and past their edges, the header row, striping and the current cell as the screen shows
// them, and the current cell moved by injected presses, drags, wheel turns and keys, with
// editing in place started by a click and ended by Return.
#include "gui/controls/QuickStringGrid.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "gui/base/ShownRootFixture.h"
#include "gui/controls/QuickMemo.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"

namespace kw {
namespace {

// The grid's client origin on the screen: the form is at (100, 100), the grid at (20, 20).
constexpr int32_t kGridX = 120, kGridY = 120;

// Builds grids with known cell sizes, so that points and colours can be worked out by hand. The
// two handlers are public members because the grid's events are bound to them; they count
// selection changes and record each edit as "col,row=text".
class QuickStringGridTest : public test::TShownRootFixture {
 public:
  void SelectionChanged(TObject*) { ++Changes; }
  void EditText(TObject*, int32_t col, int32_t row, const std::string& text) {
    Edits.push_back(std::to_string(col) + "," + std::to_string(row) + "=" + text);
  }

 protected:
  // A white grid of rows x 3 columns 50 wide, rows 16 high, 200 x 100, without header.
  TQuickStringGrid* Make(int32_t rows, TQuickGridOptions options = 0) {
    auto* g = new TQuickStringGrid(Form);
    g->QuickFont().SetName("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    g->QuickFont().SetHeight(12);
    g->QuickFont().SetColor(clBlack);
    g->SetColor(clWhite);
    g->SetBorderStyle(bsNone);
    g->SetBounds(20, 20, 200, 100);
    g->SetParent(Root);
    // The header is switched off, so that row 0 is an ordinary row unless a test asks for one.
    g->SetFixedRows(0);
    g->SetColCount(3);
    for (int32_t c = 0; c < 3; ++c) g->SetColWidths(c, 50);
    g->SetRowCount(rows);
    g->SetOptions(options);
    g->OnSelectionChange = MakeNotify<&QuickStringGridTest::SelectionChanged>(this);
    g->OnSetEditText = MakeEvent<&QuickStringGridTest::EditText>(this);
    return g;
  }
  // The screen colour in the middle of a cell, away from its text.
  uint32_t CellRgb(TQuickStringGrid* g, int32_t col, int32_t row) {
    const TRect r = g->CellRect(col, row);
    // 3 left of the right edge keeps clear of the short texts, which would otherwise mix into the
    // colour.
    return Rgb(kGridX + r.Right - 3, kGridY + (r.Top + r.Bottom) / 2);
  }
  void Key(uint32_t vk) {
    headless::KeyPress(vk);
    Settle();
  }
  int Changes = 0;
  std::vector<std::string> Edits;
};

TEST_F(QuickStringGridTest, CellsReadAndSetAtAndPastTheirEdges) {
  auto* g = Make(3);
  // This cell lies inside the grid; the three writes after it do not and are dropped without an
  // exception. Reading is stricter: a row outside the grid throws, a column past the last gives an
  // empty text.
  g->SetCells(1, 2, "b");
  g->SetCells(3, 0, "past the columns");
  g->SetCells(0, 3, "past the rows");
  g->SetCells(-1, 0, "before");
  EXPECT_EQ(g->GetCells(1, 2), "b");
  EXPECT_EQ(g->GetRow(0)->Count(), 3) << "a row is padded to the column count";
  // Three empty cells, each closed by a newline.
  EXPECT_EQ(g->GetRow(0)->Text(), "\n\n\n") << "nothing was stored outside the grid";
  EXPECT_EQ(g->GetCells(7, 2), "") << "a column past ColCount reads empty";
  EXPECT_THROW(g->GetRow(3), EListError);
  EXPECT_THROW(g->GetCells(0, -1), EListError);
  EXPECT_THROW(g->GetCells(0, 99), EListError);

  g->SetRowCount(1);
  // Row 2 is outside the grid while the count is 1, so this write is dropped too and the old "b"
  // comes back with the row.
  g->SetCells(1, 2, "past the count");
  g->SetRowCount(3);
  EXPECT_EQ(g->GetCells(1, 2), "b") << "rows are kept while the count is lower";

  g->SetColWidths(-1, 80);
  // Setting a width past the last column adds columns, so the count is put back to 3 further down.
  g->SetColWidths(4, 30);
  EXPECT_EQ(g->GetColWidths(-1), 0);
  EXPECT_EQ(g->GetColWidths(4), 30);
  EXPECT_EQ(g->GetColWidths(3), 0) << "the widths grew with new columns 0 wide";
  EXPECT_EQ(g->CellRect(5, 0), TRect{}) << "a column past the last has no rectangle";
  g->SetColCount(3);
  g->FitColumn(2);
  // The column gets what the other two, 50 each, leave of 200. The scroller's width is held free
  // even though three rows of 16 do not need one.
  EXPECT_EQ(g->GetColWidths(2), 200 - g->VScrollerSize() - 100);
}

TEST_F(QuickStringGridTest, FixedRowsAreNoneOrOneHeaderThatStaysWhileTheRowsScroll) {
  auto* g = Make(20);
  try {
    g->SetFixedRows(2);
    ADD_FAILURE() << "FixedRows 2 was taken";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "FixedRows can only be 0 or 1");
  }
  EXPECT_EQ(g->FixedRows(), 0);
  // Counts the header controls among the grid's children, so that asking for one twice is seen not
  // to add a second.
  auto headers = [&] {
    int n = 0;
    for (int32_t i = 0; i < g->ControlCount(); ++i) n += dynamic_cast<TQuickStringGridHeader*>(g->Controls(i)) != nullptr;
    return n;
  };
  g->SetFixedRows(1);
  g->SetFixedRows(1);
  EXPECT_EQ(headers(), 1);
  g->SetFixedRows(0);
  EXPECT_EQ(headers(), 0);
  EXPECT_EQ(g->Header(), nullptr);

  g->SetFixedRows(1);
  g->SetCells(0, 0, "Name");
  ShowForm();
  EXPECT_EQ(g->Row(), 1) << "the current row is the first below the header";
  const uint32_t header = CellRgb(g, 1, 0);
  EXPECT_NE(header, 0xFFFFFFu) << "the header shows the fixed colour";
  EXPECT_LT(header & 0xFF, 0xF0u);
  g->SetFocus();
  Settle();
  Key(VK_END);
  Ticks(200);
  EXPECT_EQ(g->Row(), 19);
  // The header counts among the 20 rows: 320 high in a view of 100 leaves a scroll of 220.
  EXPECT_EQ(g->VPos(), 20 * 16 - 100) << "the last row came into view";
  // A fixed screen point in the header's first cell, compared with the colour read before the
  // scrolling.
  EXPECT_EQ(Rgb(kGridX + 47, kGridY + 8), header) << "the header did not scroll away";
  int32_t col, row;
  g->CellAtPoint(10, 17, col, row);
  // y 17 is just below the header, which is 16 high. With a scroll of 220 this is (17 + 220 - 16)
  // / 16 + 1 = 14.
  EXPECT_EQ(row, (17 + g->VPos() - 16) / 16 + 1) << "points below the header count from the scrolled rows";
}

TEST_F(QuickStringGridTest, StripesAndTheCurrentCellShowInTheirColours) {
  auto* g = Make(4, goMarkRows | goMarkCols);
  ShowForm();
  // Moved away from the corner, so that the striped cells checked first show no current cell.
  g->SetCurrentCell(2, 3);
  Settle();
  struct TCase {
    int32_t Col, Row;
    uint32_t Rgb;
  } cases[] = {
      {0, 0, 0xFFFFFF}, {1, 0, 0xFBFBFB}, {0, 1, 0xFBFBFB}, {1, 1, 0xFFFFFF}, {2, 1, 0xFBFBFB},
      // The current cell of an unfocused grid: the glow colour (SelColor blended 160 into
      // white: 95, 175, 255) blended 192 into white (135, 195, 255), then, row + column being
      // odd, 4 darker.
      {2, 3, (131u << 16) | (191u << 8) | 251u},
  };
  for (const TCase& c : cases) EXPECT_EQ(CellRgb(g, c.Col, c.Row), c.Rgb) << c.Col << "," << c.Row;
  // This replaces the marking options, so the stripes are gone and the colour lacks the 4 taken
  // off above, although 0 + 3 is odd as well.
  g->SetOptions(goRowSelect);
  g->Invalidate();
  Settle();
  EXPECT_EQ(CellRgb(g, 0, 3), (135u << 16) | (195u << 8) | 255u) << "the whole current row with goRowSelect";
}

TEST_F(QuickStringGridTest, PressesDragsAndTheWheelMoveTheCurrentCell) {
  auto* g = Make(4);
  ShowForm();
  EXPECT_FALSE(g->Focused());
  // Columns are 50 wide and rows 16 high, so (60, 20) falls in column 1, row 1.
  headless::Click(kGridX + 60, kGridY + 20);
  Settle();
  EXPECT_EQ(g->Col(), 1);
  EXPECT_EQ(g->Row(), 1);
  EXPECT_TRUE(g->Focused()) << "a press focuses the grid";
  // Four rows end at y 64, so 90 is below them all.
  headless::Click(kGridX + 10, kGridY + 90);
  Settle();
  EXPECT_EQ(g->Row(), 3) << "a press below the last row selects the last row";
  EXPECT_EQ(g->Col(), 0);

  MoveTo(kGridX + 10, kGridY + 5);
  Button(true);
  MoveTo(kGridX + 110, kGridY + 40);
  EXPECT_EQ(g->Col(), 2) << "a held press drags the current cell";
  EXPECT_EQ(g->Row(), 2);
  MoveTo(kGridX + 400, kGridY + 300);
  EXPECT_EQ(g->Col(), 2) << "outside the grid the cell stays held to the last";
  EXPECT_EQ(g->Row(), 3);
  Button(false);
  MoveTo(kGridX + 10, kGridY + 5);
  EXPECT_EQ(g->Row(), 3) << "the release ended the selecting";

  const int before = Changes;
  MoveTo(kGridX + 10, kGridY + 10);
  headless::Wheel(120);
  Settle();
  EXPECT_EQ(g->Row(), 2) << "the wheel turned up moves one row up";
  // Two notches down from row 2 would lead to row 4; the last row, 3, stops them.
  headless::Wheel(-240);
  Settle();
  EXPECT_EQ(g->Row(), 3);
  EXPECT_GT(Changes, before);
}

TEST_F(QuickStringGridTest, KeysMoveTheCurrentCellAndStopAtTheEdges) {
  auto* g = Make(10);
  ShowForm();
  g->SetFocus();
  Settle();
  // Each key starts from the cell the one before reached. A page is 4 rows here, so the third Page
  // Down is cut short at row 9. Home and End go to the first and last cell of the whole grid, and
  // the arrows there stay put.
  struct TCase {
    uint32_t Vk;
    int32_t Col, Row;
  } steps[] = {{VK_NEXT, 0, 4}, {VK_NEXT, 0, 8}, {VK_NEXT, 0, 9}, {VK_RIGHT, 1, 9}, {VK_UP, 1, 8},
               {VK_PRIOR, 1, 4}, {VK_HOME, 0, 0}, {VK_LEFT, 0, 0}, {VK_UP, 0, 0}, {VK_END, 2, 9},
               {VK_RIGHT, 2, 9}, {VK_DOWN, 2, 9}};
  for (const TCase& s : steps) {
    Key(s.Vk);
    EXPECT_EQ(g->Col(), s.Col) << "key " << s.Vk;
    EXPECT_EQ(g->Row(), s.Row) << "key " << s.Vk;
  }
}

TEST_F(QuickStringGridTest, AClickOnTheCurrentCellEditsItAndReturnStoresTheText) {
  auto* g = Make(4, goEditing);
  g->SetCells(1, 2, "old");
  ShowForm();
  ASSERT_EQ(g->Col(), 0);
  headless::Click(kGridX + 10, kGridY + 5);
  Settle();
  EXPECT_TRUE(g->Focused());
  EXPECT_EQ(g->Editor(), nullptr) << "the current cell of an unfocused grid is not edited: the press focuses";
  // Column 1, row 2, the cell that holds "old".
  headless::Click(kGridX + 60, kGridY + 40);
  Settle();
  ASSERT_EQ(g->Editor(), nullptr) << "the first press only makes the cell current";
  headless::Click(kGridX + 60, kGridY + 40);
  Settle();
  ASSERT_NE(g->Editor(), nullptr);
  EXPECT_EQ(g->Editor()->Text(), "old");
  EXPECT_TRUE(g->Editor()->Focused());
  // The typed text takes the place of "old" instead of being added to it.
  headless::TypeText("new");
  Settle();
  Key(VK_RETURN);
  EXPECT_EQ(g->Editor(), nullptr);
  EXPECT_EQ(g->GetCells(1, 2), "new");
  EXPECT_EQ(Edits, std::vector<std::string>{"1,2=new"});

  // The editor that had the focus is gone, so the grid is focused again for the Delete key.
  g->SetFocus();
  Settle();
  Key(VK_DELETE);
  ASSERT_NE(g->Editor(), nullptr) << "Delete edits from an empty text";
  EXPECT_EQ(g->Editor()->Text(), "");
  Key(VK_DOWN);  // a key of the edit: the text stays being edited
  headless::TypeText("x");
  Settle();
  // The press both stores "x" in the cell that was edited and makes the pressed cell current.
  headless::Click(kGridX + 10, kGridY + 5);
  Settle();
  EXPECT_EQ(g->Editor(), nullptr) << "a press elsewhere ends the edit";
  EXPECT_EQ(g->GetCells(1, 2), "x");
  EXPECT_EQ(g->Row(), 0);
  EXPECT_EQ(g->Col(), 0);
}

}  // namespace
}  // namespace kw
