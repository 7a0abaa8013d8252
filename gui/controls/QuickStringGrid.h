// The toolkit's table of texts on a vector panel: rows of one height scrolled by the panel's
// vertical scroller, columns of set widths, a current cell moved by keys, mouse and wheel,
// editing in place through a one-line edit, optional striping, and an optional header row
// drawn by a strip of its own that does not scroll.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/controls/VectorPanel.h"
#include "gui/vcl/StringList.h"

namespace kw {

class TQuickEdit;
class TQuickStringGrid;

using TQuickGridOptions = uint32_t;
constexpr TQuickGridOptions goEditing = 1u << 0, goRowSelect = 1u << 1, goMarkRows = 1u << 2, goMarkCols = 1u << 3;
using TQuickGridDrawState = uint32_t;
constexpr TQuickGridDrawState qgdSelected = 1u << 0;

using TDrawCellEvent = TEvent<TObject*, TQuickControlCanvasEx&, int32_t, int32_t, const TRect&, TQuickGridDrawState>;
using TSetEditEvent = TEvent<TObject*, int32_t, int32_t, const std::string&>;

// The header row: owned by its grid, painting row 0 over the scrolled rows.
class TQuickStringGridHeader : public TQuickCustomControl {
 public:
  explicit TQuickStringGridHeader(TQuickStringGrid* grid);

 protected:
  void Paint() override;

 private:
  TQuickStringGrid* fGrid;
};

class TQuickStringGrid : public TVectorPanel {
 public:
  explicit TQuickStringGrid(TComponent* owner);
  ~TQuickStringGrid() override;

  // The row's texts, padded with empty texts up to ColCount; EListError outside the rows.
  TStringList* GetRow(int32_t row);
  // A column outside the row reads empty; a row outside the rows is EListError.
  std::string GetCells(int32_t col, int32_t row);
  // Ignored outside the columns and rows.
  void SetCells(int32_t col, int32_t row, const std::string& value);
  int32_t GetColWidths(int32_t index) const;
  // Negative indexes are ignored.
  void SetColWidths(int32_t index, int32_t value);
  // The column takes what the other columns and the vertical scroller leave of the width.
  void FitColumn(int32_t index);

  int32_t RowCount() const { return fRowCount; }
  void SetRowCount(int32_t count);
  int32_t ColCount() const { return fColCount; }
  void SetColCount(int32_t count);
  int32_t RowHeight() const { return fRowHeight; }
  void SetRowHeight(int32_t height);
  TColor FixedColor() const { return fFixedColor; }
  void SetFixedColor(TColor colour) { fFixedColor = colour; }
  int32_t FixedCols() const { return fFixedCols; }
  void SetFixedCols(int32_t count);
  int32_t FixedRows() const { return fFixedRows; }
  // Only 0 and 1; 1 gives the grid its header strip.
  void SetFixedRows(int32_t count);
  int32_t Col() const { return fCol; }
  void SetCol(int32_t col) { SetCurrentCell(col, fRow); }
  int32_t Row() const { return fRow; }
  void SetRow(int32_t row) { SetCurrentCell(fCol, row); }
  uint32_t SelColor() const { return fSelColor; }
  void SetSelColor(uint32_t colour);
  int32_t LeftMargin() const { return fLeftMargin; }
  void SetLeftMargin(int32_t margin) { fLeftMargin = margin; }
  TQuickGridOptions Options() const { return fOptions; }
  void SetOptions(TQuickGridOptions options) { fOptions = options; }
  TQuickStringGridHeader* Header() const { return fHeader; }
  TQuickEdit* Editor() const { return fEditor; }

  TSetEditEvent OnSetEditText;
  TDrawCellEvent OnDrawCell;
  TNotifyEvent OnSelectionChange;

  void SetCurrentCell(int32_t col, int32_t row);
  TRect CellRect(int32_t col, int32_t row) const;
  void CellAtPoint(int32_t x, int32_t y, int32_t& col, int32_t& row) const;
  uint32_t CellColor(int32_t col, int32_t row, bool selected) const;
  void BeginEdit(bool clear);
  void EndEdit();

  void Dispatch(TMessage& message) override;
  void ChangeScale(int32_t m, int32_t d) override;

 protected:
  void Loaded() override;
  void Paint() override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  bool DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) override;
  void DoGesture(const TGestureEventInfo& info, bool& handled) override;

 private:
  friend class TQuickStringGridHeader;
  std::vector<std::unique_ptr<TStringList>> fRows;
  TQuickStringGridHeader* fHeader = nullptr;
  int32_t fRowCount = 0, fColCount = 0;
  std::vector<int32_t> fColWidths;
  int32_t fRowHeight = 16;
  TColor fFixedColor = 0xC0C0C0;
  int32_t fFixedCols = 0, fFixedRows = 1;
  int32_t fCol = -1, fRow = -1;
  uint32_t fSelColor = 0xFF0080FF;
  TQuickEdit* fEditor = nullptr;
  // An editor that ended inside its own exit event; freed once that event has returned.
  TQuickEdit* fRetiredEditor = nullptr;
  int32_t fLeftMargin = 3;
  TQuickGridOptions fOptions = 0;
  int32_t fSelecting = 0;
  int32_t fGridPanAnchor = 0;

  int32_t HeaderHeight() const;
  void UpdateGlowColor();
  void EditorExit(TObject* sender);
  void FreeRetiredEditor();
  void PaintCell(TDIB& dib, int32_t col, int32_t row, const TRect& r, bool selected);
};

}  // namespace kw
