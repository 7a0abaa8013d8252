// Bit tables painted and dragged on a shown window: one row of numbered cells, drags that set
// or clear only bits of the other state, and the empty-grid and out-of-range cases.
#include "gui/controls/QuickBitTable.h"

#include <gtest/gtest.h>

#include "gui/base/QuickFont.h"
#include "gui/base/ShownRootFixture.h"

namespace kw {
namespace {

// The fixture shows one table of sixteen bits at a known screen position, and CellCentre turns a
// bit number into the screen point that the tests click, drag over or sample. Painting is checked
// by counting pixels on the screen, dragging and limits by reading the bits back. CellCentre
// divides by DotsPerLine, so it can't be used while that is zero.
class QuickBitTable : public test::TShownRootFixture {
 protected:
  void SetUp() override {
    TShownRootFixture::SetUp();
    T = new TQuickBitTable(Form);
    // A fixed font file and height keep the labels' pixel counts independent of the default font.
    T->QuickFont().SetName("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    T->QuickFont().SetHeight(9);
    T->QuickFont().SetColor(clBlack);
    T->SetColor(clWhite);
    T->SetBounds(0, 50, 385, 21);  // 12-pixel cells, screen (100, 150)
    T->SetParent(Root);
    ShowForm();
  }
  // The screen point in the middle of bit n's cell.
  TPoint CellCentre(int32_t n) {
    return {100 + (n % T->DotsPerLine()) * T->CellWidth() + T->CellWidth() / 2,
            150 + (n / T->DotsPerLine()) * T->CellHeight() + T->CellHeight() / 2};
  }
  TQuickBitTable* T = nullptr;
};

TEST_F(QuickBitTable, SixteenBitsMakeOneRowOfCellsNumberedFromOne) {
  EXPECT_EQ(T->Rows(), 1);
  EXPECT_EQ(T->CellWidth(), 12);
  EXPECT_EQ(T->CellHeight(), 20);
  // A grey unlike the white around the table, so that a painted cell can be told from bare
  // background.
  T->SetColor(TColor(0xE0E0E0));
  Settle();
  for (int32_t n = 0; n < 16; ++n) {
    int ink = 0, body = 0;
    const TPoint c = CellCentre(n);
    // The sampled area leaves out the cell's left column and top row: cell 0 spans x 100 to 111
    // and is read from 101.
    for (int y = 151; y < 170; ++y)
      for (int x = c.X - 5; x <= c.X + 5; ++x) {
        const uint32_t p = Rgb(x, y);
        ink += (p & 0xFF) < 0x80;
        body += p == 0xE0E0E0u;
      }
    EXPECT_GT(ink, 3) << "cell " << n << " has its label";
    EXPECT_GT(body, 20) << "cell " << n << " is painted";
  }
  EXPECT_EQ(Rgb(CellCentre(16).X, 160), 0xFFFFFFu) << "no seventeenth cell";
}

// The bit under the press decides for the whole drag. Bit 2 is set, so passing over 3 to 6 clears
// 4 and 5 and leaves 3 and 6 clear instead of flipping them.
TEST_F(QuickBitTable, ADragFromASetBitClearsOnlySetBits) {
  for (int32_t n : {2, 4, 5}) T->SetBit(n);
  const TPoint from = CellCentre(2);
  MoveTo(from.X, from.Y);
  Button(true);
  for (int32_t n = 3; n <= 6; ++n) MoveTo(CellCentre(n).X, from.Y);
  Button(false);
  for (int32_t n = 0; n < 8; ++n) EXPECT_FALSE(T->IsBitSet(n)) << n;
  MoveTo(CellCentre(1).X, from.Y);
  Button(true);
  MoveTo(CellCentre(2).X, from.Y);
  MoveTo(CellCentre(3).X, from.Y);
  Button(false);
  for (int32_t n = 1; n <= 3; ++n) EXPECT_TRUE(T->IsBitSet(n)) << n << ": a drag from a clear bit sets";
  ClickAt(CellCentre(8).X, from.Y, 2);
  EXPECT_FALSE(T->IsBitSet(1)) << "the middle button inverts every bit";
  EXPECT_TRUE(T->IsBitSet(0));
}

TEST_F(QuickBitTable, AnEmptyGridAndNumbersOutsideTheRangeAreLeftAlone) {
  T->SetDotsPerLine(0);
  EXPECT_EQ(T->CellWidth(), 0);
  EXPECT_EQ(T->BitAt(10, 10), -1);
  Settle();
  // A fixed point on the table; with no cells the click has no bit to change.
  ClickAt(110, 160);
  T->SetDotsPerLine(32);
  T->SetBounds(0, 50, 20, 21);  // narrower than the cells per row
  EXPECT_EQ(T->CellWidth(), 0);
  ClickAt(105, 160);
  Settle();
  // Valid numbers run from 0 to 15, so 16 is the first one past the end.
  T->SetBit(16);
  T->SetBit(-1);
  EXPECT_FALSE(T->IsBitSet(16));
  EXPECT_FALSE(T->IsBitSet(-1));
  T->SetMax(-5);
  EXPECT_EQ(T->ByteCount(), 1u);
  T->SetMax(20);
  // A maximum of 20 means 21 bits, which need three bytes; the negative maximum above still keeps
  // one.
  EXPECT_EQ(T->ByteCount(), 3u);
}

}  // namespace
}  // namespace kw
