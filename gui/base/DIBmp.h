// A bitmap used as a horizontal strip of equal cells (button glyphs, knob frames), the pool
// of scratch bitmaps, and the load-time set-up of the bitmap unit.
#pragma once

#include "gui/base/DIB.h"

namespace kw {

enum TDIBmpDrawMode { dmNormal, dmTransparent, dmBlend, dmAlphaBlend };

class TDIBmp : public TDIB {
 public:
  TDIBmp() = default;
  TDIBmp(int width, int height, int bitCount, bool plainMemory = true) : TDIB(width, height, bitCount, plainMemory) {}

  // Positive: the number of cells across the width; negative: minus the cell width.
  int ILCount() const { return fILCount; }
  void SetILCount(int count);
  TDIBmpDrawMode DrawMode = dmNormal;  // only dmAlphaBlend draws differently

  int GetCellWidth() const;
  int GetCellCount() const;
  // Left is the cell's x (a non-positive index is a pixel offset), Right the cell width.
  void GetCellExtent(int index, TRect& rect) const;
  TRect GetCellRect(int index) const;
  // Copies, or with dmAlphaBlend on a 32-bit strip blends, a part or a cell onto another
  // bitmap at (x, y).
  void Draw(TDIB& destination, int x, int y, const TRect& sourceRect);
  void DrawCell(TDIB& destination, int x, int y, int index);
  void CopyCell(TDIB& destination, int x, int y, int index);

  void Assign(const TGraphic* source) override;

 protected:
  bool GetCellLayout(int& cellCount, int& cellWidth) const override;
  void CellWidthRescaled(int cellWidth) override;

 private:
  int fILCount = 1;
};

// Scratch bitmaps, all 32-bit. A free one is reused (reallocated at exactly the size asked
// when none is large enough) and may be larger than asked; its pixels are what its last user
// left, so a caller that needs a clear area fills it. Hand it back with ReleaseTempDIB.
TDIB* AcquireTempDIB(int width, int height, bool plainMemory);
void ReleaseTempDIB(TDIB* bitmap);
void FreeTempDIBs();
void CreateTempDIBPool();
int TempDIBPoolSize();

// Load-time set-up of the unit: constants, the scratch pool, the "dib" picture format and
// its clipboard format, the coverage curves and the gamma table; undone in reverse.
void InitDIBmpUnit();
void FinalizeDIBmpUnit();

}  // namespace kw
