/*
 * Keeps a packed array of bits and shows it as a grid of numbered cells that the user paints with
 * the mouse. LayoutCells stores one cell size that serves both BitAt for hit testing and Paint for
 * drawing, so clicks and picture agree. A press marks the drag undecided and forwards to
 * MouseMove, which flips the first cell it meets and gives the following cells that same state
 * until MouseUp.
 */
#include "gui/controls/QuickBitTable.h"

#include <algorithm>
#include <string>

#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/QuickFont.h"

namespace kw {

TQuickBitTable::TQuickBitTable(TComponent* owner) : TQuickGraphicControl(owner) {
  CreateQuickFont();
  SetTransparent(true);
  SetNoFlicker(true);
  SetParentColor(true);
  // Sizes fBits, which starts empty although fMax already defaults to 15; without this call a bit
  // lookup would index an empty vector.
  SetMax(15);
}

void TQuickBitTable::SetMax(int32_t value) {
  fMax = value;
  // A negative Max keeps one byte.
  fBits.resize(size_t(std::max(1, (value + 8) / 8)), 0);
  LayoutCells();
  Invalidate();
}

void TQuickBitTable::SetDotsPerLine(int32_t value) {
  fDotsPerLine = value;
  LayoutCells();
  Invalidate();
}

// Rounds up so that a partly filled last row counts: at 32 per row, Max 31 gives 63 / 32 = 1 and
// Max 32 gives 64 / 32 = 2.
int32_t TQuickBitTable::Rows() const {
  if (fDotsPerLine <= 0) return 0;
  return std::max(0, (fMax + fDotsPerLine) / fDotsPerLine);
}

void TQuickBitTable::LayoutCells() {
  // An empty grid (no cells per row, no rows) has cells of size 0: nothing is hit or painted.
  fCellWidth = fDotsPerLine > 0 ? (Width() - 1) / fDotsPerLine : 0;
  const int32_t rows = Rows();
  fCellHeight = rows > 0 ? (Height() - 1) / rows : 0;
  if (fCellWidth < 0) fCellWidth = 0;
  if (fCellHeight < 0) fCellHeight = 0;
}

void TQuickBitTable::Resize() {
  TQuickGraphicControl::Resize();
  LayoutCells();
}

void TQuickBitTable::Loaded() {
  TQuickGraphicControl::Loaded();
  LayoutCells();
}

void TQuickBitTable::ChangeScale(int32_t m, int32_t d) {
  TQuickGraphicControl::ChangeScale(m, d);
  LayoutCells();
  // Drops the pixels left over beside the cells: a width of 325 with cells of 10 becomes 10 * 32 +
  // 1 = 321, the 1 being the closing grid line.
  if (m != 1 && d != 1 && fCellWidth != 0 && fCellHeight != 0)
    SetBounds(Left(), Top(), fCellWidth * ((Width() - 1) / fCellWidth) + 1,
              fCellHeight * ((Height() - 1) / fCellHeight) + 1);
}

bool TQuickBitTable::IsBitSet(int32_t n) const {
  if (n < 0 || n > fMax) return false;
  return fBits[size_t(n / 8)] & (1u << (n % 8));
}

// Does not repaint; a caller changing single bits has to call Invalidate, as MouseMove does.
void TQuickBitTable::SetBit(int32_t n) {
  if (n < 0 || n > fMax) return;
  fBits[size_t(n / 8)] |= uint8_t(1u << (n % 8));
}

void TQuickBitTable::ClearBit(int32_t n) {
  if (n < 0 || n > fMax) return;
  fBits[size_t(n / 8)] &= uint8_t(~(1u << (n % 8)));
}

void TQuickBitTable::SetAllBits() {
  std::fill(fBits.begin(), fBits.end(), uint8_t(255));
  Invalidate();
}

void TQuickBitTable::InvertAllBits() {
  for (uint8_t& b : fBits) b = uint8_t(~b);
  Invalidate();
}

int32_t TQuickBitTable::BitAt(int32_t x, int32_t y) const {
  if (fCellWidth <= 0 || fCellHeight <= 0) return -1;
  // Keeps a drag outside the control on its edge cells. In a grid 321 wide with 32 cells of 10, x
  // = 320 would give column 32, the next row's first bit; clamped to 319 it gives 31.
  x = std::clamp(x, 0, std::max(0, Width() - 2));
  y = std::clamp(y, 0, std::max(0, Height() - 2));
  const int32_t n = x / fCellWidth + (y / fCellHeight) * fDotsPerLine;
  return n > fMax ? -1 : n;
}

void TQuickBitTable::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TQuickGraphicControl::MouseDown(button, shift, x, y);
  if (button == TMouseButton::mbMiddle) {
    InvertAllBits();
    return;
  }
  if (button != TMouseButton::mbLeft && button != TMouseButton::mbRight) return;
  if (button == TMouseButton::mbRight) SetMouseCaptureControl(this);
  fDragMode = -1;
  MouseMove(shift, x, y);
}

void TQuickBitTable::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TQuickGraphicControl::MouseMove(shift, x, y);
  if (fDragMode == 0) return;
  const int32_t n = BitAt(x, y);
  if (n < 0) return;
  const bool set = IsBitSet(n);
  // The first cell decides the whole drag: a set one starts clearing, a clear one starts setting.
  // A press on no cell stays undecided until the pointer reaches one.
  if (fDragMode == -1) fDragMode = set ? 1 : 2;
  if ((fDragMode == 1) != set) return;  // already as the drag makes it
  if (fDragMode == 1) ClearBit(n);
  else SetBit(n);
  Invalidate();
}

void TQuickBitTable::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TQuickGraphicControl::MouseUp(button, shift, x, y);
  ReleaseMouseCaptureControl(this);
  fDragMode = 0;
}

void TQuickBitTable::Paint() {
  TDIB* dib = Canvas().DIB;
  if (!dib || fCellWidth <= 0 || fCellHeight <= 0) return;
  const uint32_t on = SwapRBOpaque(ColorToRGB(OnColor));
  const uint32_t off = SwapRBOpaque(ColorToRGB(Color()));
  const uint32_t label = SwapRBOpaque(ColorAdd(ColorToRGB(OnColor), 52));
  TQuickFont& font = QuickFont();
  for (int32_t n = 0; n <= fMax; ++n) {
    // The cell leaves out the one-pixel grid line around it, so filling a later neighbour does not
    // erase the frame of a set cell.
    const int32_t x = (n % fDotsPerLine) * fCellWidth + 1, y = (n / fDotsPerLine) * fCellHeight + 1;
    const TRect cell{x, y, x + fCellWidth - 1, y + fCellHeight - 1};
    uint32_t colour;
    if (IsBitSet(n)) {
      dib->FrameRect({cell.Left - 1, cell.Top - 1, cell.Right + 1, cell.Bottom + 1}, on, 256, 1);
      dib->FillRect(cell, on, 64);
      colour = label;
    } else {
      dib->FillRect(cell, off, 256);
      colour = font.GetARGBColor();
    }
    TRect r = cell;
    dib->DrawText(font, std::to_string(n + 1), r, 0x8022, colour, 272);
  }
}

}  // namespace kw
