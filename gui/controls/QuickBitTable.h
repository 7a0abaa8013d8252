// A grid of numbered on/off bits, DotsPerLine cells to a row, that the user paints on or off
// by dragging across the cells. The owner reads and writes the bits directly; no change event.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/base/QuickControl.h"

namespace kw {

class TQuickBitTable : public TQuickGraphicControl {
 public:
  explicit TQuickBitTable(TComponent* owner);

  int32_t Max() const { return fMax; }
  void SetMax(int32_t value);
  int32_t DotsPerLine() const { return fDotsPerLine; }
  void SetDotsPerLine(int32_t value);
  TColor OnColor = clRed;
  bool IsBitSet(int32_t n) const;
  void SetBit(int32_t n);
  void ClearBit(int32_t n);
  void SetAllBits();
  void InvertAllBits();
  int32_t CellWidth() const { return fCellWidth; }
  int32_t CellHeight() const { return fCellHeight; }
  int32_t Rows() const;
  // The bit under a client point (clamped inside the control), -1 for none.
  int32_t BitAt(int32_t x, int32_t y) const;
  size_t ByteCount() const { return fBits.size(); }

  void ChangeScale(int32_t m, int32_t d) override;

 protected:
  void Paint() override;
  void Resize() override;
  void Loaded() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

 private:
  int32_t fCellWidth = 0, fCellHeight = 0;
  int32_t fDotsPerLine = 32;
  int32_t fMax = 15;
  std::vector<uint8_t> fBits;
  int32_t fDragMode = 0;  // 0 idle, -1 undecided, 1 clearing, 2 setting

  void LayoutCells();
};

}  // namespace kw
