// Cell selectors: one value chosen by clicking one cell of a grid, the cell index being the
// value. TNoPaintSelector holds the grid, hit testing, hints, click, slide and wheel and the
// fade of the selected cell; TPaintBoxSelector lets the window paint each cell; TSelector
// paints from a glyph holding the normal and the selected look side by side, or one image
// per value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/DIBmp.h"
#include "gui/controls/Selector.h"

namespace kw {

using TSelectorOptions = uint32_t;
constexpr TSelectorOptions seCanSlide = 1u << 0, seNoAutoMax = 1u << 1, seAnimate = 1u << 2, seEndless = 1u << 3,
                           seAltOrder = 1u << 4, seMustFit = 1u << 5, seCacheCellRect = 1u << 6,
                           seMultiImage = 1u << 7;

// The cell index for "no cell".
constexpr int32_t kNoCell = 2147483647;

struct TCellInfo {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  float CellLevel = 0;  // 0..1: how selected the cell looks
  TRect Rect() const { return {Left, Top, Right, Bottom}; }
};

class TNoPaintSelector : public TCustomSelector {
 public:
  explicit TNoPaintSelector(TComponent* owner);
  ~TNoPaintSelector() override;

  int32_t NumCols() const { return fNumCols; }
  int32_t NumRows() const { return fNumRows; }
  void SetNumCols(int32_t n);
  void SetNumRows(int32_t n);
  int32_t CellWidth() const { return fCellW; }
  int32_t CellHeight() const { return fCellH; }
  TSelectorOptions Options() const { return fOptions; }
  // The control's own hint; a cell under the pointer shows it followed by ": " and the cell's.
  std::string SelectorHint;
  // One hint text per value.
  std::vector<std::string> Hints;
  void SetHints(const std::vector<std::string>& hints) { Hints = hints; }
  TNotifyEvent OnPaint;

  virtual void UpdateCellLayout();
  virtual void SetOptions(TSelectorOptions options);

  void SetValue(int32_t value, bool notify) override;
  int32_t CellAt(int32_t x, int32_t y) const;
  TRect CellRect(int32_t index) const;
  TCellInfo CellInfo(int32_t index) const;
  void BuildCellInfos();
  bool HasCellInfos() const { return !fCellInfos.empty(); }
  void InvalidateCell(int32_t index);
  void TrackPoint(int32_t x, int32_t y, bool select);

 protected:
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  bool DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) override;
  void Resize() override;
  int32_t CellCount() const { return int32_t(fCellInfos.size()); }

  int32_t fNumCols = 3, fNumRows = 3;
  int32_t fCellW = 1, fCellH = 1;
  TSelectorOptions fOptions = 0;
  std::vector<TCellInfo> fCellInfos;

 private:
  void CellFadeStep();
  TRect ComputeCellRect(int32_t index) const;
};

using TOnPaintCell_PaintBoxSelector = TEvent<TObject*, int32_t, float, TRect>;

class TPaintBoxSelector : public TNoPaintSelector {
 public:
  explicit TPaintBoxSelector(TComponent* owner);
  TOnPaintCell_PaintBoxSelector OnPaintCell;

 protected:
  void Paint() override;
};

class TSelector : public TNoPaintSelector {
 public:
  explicit TSelector(TComponent* owner);
  ~TSelector() override;

  TDIBmp& Glyph() { return *fGlyph; }
  void SetGlyph(const TDIBmp& glyph);
  // The glyph changed in place: the control takes its size when it fits the display density.
  void GlyphChanged();
  void UpdateCellLayout() override;
  void SetOptions(TSelectorOptions options) override;
  void ChangeScale(int32_t m, int32_t d) override;

 protected:
  void Paint() override;

 private:
  std::unique_ptr<TDIBmp> fGlyph;
  int32_t GlyphFaceWidth() const;
};

}  // namespace kw
