/*
 * Draws a scrolling grid of text cells with one current cell and edits that cell in place. Text is
 * held per row, widths per column, and rows share one height. Keys, mouse and wheel all move the
 * current cell through SetCurrentCell, which ends a running edit, scrolls the cell into view and
 * reports the change. BeginEdit lays an edit control over the cell and EndEdit stores its text,
 * hides it and leaves it to be freed later. With one fixed row, a separate strip paints row 0
 * above the scrolling rows.
 */
#include "gui/controls/QuickStringGrid.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/QuickPaintList.h"
#include "gui/controls/QuickMemo.h"
#include "gui/vcl/Form.h"
#include "gui/vcl/Messages.h"
#include "platform/WinInput.h"

namespace kw {

namespace {
constexpr uint32_t kGridCellTextFlags = 0x8118;
constexpr int32_t kGridCellTextOpacity = 272, kGridHeaderFillOpacity = 236, kGridHeaderTextOpacity = 180;
// Scroller flags of a touch pan: smooth and dragged by the user.
constexpr uint32_t kGridPanScrollFlags = 3;

// The lower bound is applied last and wins: with no rows and one fixed row, 5 becomes -1 and then
// 1, an index outside the grid. Callers must therefore still compare the result with the count.
int32_t GridClampIndex(int32_t v, int32_t fixed, int32_t count) {
  if (v >= count) v = count - 1;
  if (v < fixed) v = fixed;
  return v;
}
}  // namespace

// ---- the header strip --------------------------------------------------------------------------

TQuickStringGridHeader::TQuickStringGridHeader(TQuickStringGrid* grid) : TQuickCustomControl(grid), fGrid(grid) {}

void TQuickStringGridHeader::Paint() {
  TDIB* dib = Canvas().DIB;
  if (!dib || !fGrid) return;
  const int32_t h = fGrid->fRowHeight;
  int32_t x = 0;
  for (int32_t c = 0; c < fGrid->fColCount; ++c) {
    const int32_t w = fGrid->GetColWidths(c);
    const TRect r{x, 0, x + w, h};
    if (fGrid->OnDrawCell) {
      fGrid->OnDrawCell(fGrid, Canvas(), c, 0, r, 0);
    } else {
      dib->FillRect(r, SwapRB(ColorToRGB(fGrid->fFixedColor)), kGridHeaderFillOpacity);
      // GetCells throws for a row that does not exist, so a grid without rows gets its header fill
      // and no text.
      if (fGrid->fRowCount > 0) {
        TRectD t{double(r.Left + fGrid->fLeftMargin), double(r.Top), double(r.Right - fGrid->fLeftMargin),
                 double(r.Bottom)};
        dib->DrawTextF(fGrid->QuickFont(), fGrid->GetCells(c, 0), t, kGridCellTextFlags,
                       fGrid->QuickFont().GetARGBColor(), kGridHeaderTextOpacity);
      }
    }
    x += w;
  }
}

// ---- construction ------------------------------------------------------------------------------

TQuickStringGrid::TQuickStringGrid(TComponent* owner) : TVectorPanel(owner) {
  SetTabStop(false);
  // Rows repaint whole when they scroll: the header strip over them does not move.
  SetScrollOptions(ScrollOptions() | sbScrollChildren | sbInvalidate);
  SetCurrentCell(-1, -1);
  UpdateGlowColor();
}

TQuickStringGrid::~TQuickStringGrid() {
  // Taken off first, so that an editor losing the focus during destruction does not call EndEdit
  // on this grid.
  if (fEditor) fEditor->OnExit = {};
  Destroying();
}

void TQuickStringGrid::Loaded() {
  TVectorPanel::Loaded();
  SetScrollOptions(ScrollOptions() | sbScrollChildren | sbInvalidate);
  SetCurrentCell(fFixedCols, fFixedRows);
}

// ---- cells -------------------------------------------------------------------------------------

TStringList* TQuickStringGrid::GetRow(int32_t row) {
  // The limit is the number of stored rows, which may exceed fRowCount after the grid has shrunk.
  if (row < 0 || row >= int32_t(fRows.size()))
    throw EListError("List index out of bounds (" + std::to_string(row) + ")");
  // Rows are filled up to the column count only when they are asked for, so SetColCount need not
  // touch them and Put finds its index present.
  TStringList* list = fRows[size_t(row)].get();
  while (list->Count() < fColCount) list->Add("");
  return list;
}

// A column outside the row reads as an empty string, but a row outside the list throws from
// GetRow.
std::string TQuickStringGrid::GetCells(int32_t col, int32_t row) {
  TStringList* list = GetRow(row);
  return col >= 0 && col < list->Count() ? list->Get(col) : std::string();
}

void TQuickStringGrid::SetCells(int32_t col, int32_t row, const std::string& value) {
  if (col < 0 || col >= fColCount || row < 0 || row >= fRowCount) return;
  GetRow(row)->Put(col, value);
  Invalidate();
  if (fHeader && row == 0) fHeader->Invalidate();
}

int32_t TQuickStringGrid::GetColWidths(int32_t index) const {
  return index >= 0 && index < int32_t(fColWidths.size()) ? fColWidths[size_t(index)] : 0;
}

void TQuickStringGrid::SetColWidths(int32_t index, int32_t value) {
  if (index < 0) return;
  // A width may be set for a column that does not exist yet; the next SetColCount cuts the list to
  // its own count and fills new places with 0.
  if (index >= int32_t(fColWidths.size())) fColWidths.resize(size_t(index) + 1, 0);
  fColWidths[size_t(index)] = value;
  Invalidate();
  if (fHeader) fHeader->Invalidate();
}

void TQuickStringGrid::FitColumn(int32_t index) {
  Realign();
  int32_t others = 0;
  for (int32_t c = 0; c < fColCount; ++c)
    if (c != index) others += GetColWidths(c);
  // In a grid 400 wide with a scroller of 16 and other columns totalling 200, this column gets
  // 184.
  SetColWidths(index, Width() - VScrollerSize() - others);
}

// ---- dimensions --------------------------------------------------------------------------------

void TQuickStringGrid::SetRowCount(int32_t count) {
  count = std::max(count, 0);
  while (int32_t(fRows.size()) < count) fRows.push_back(std::make_unique<TStringList>());
  // Stored rows are not removed when the count falls, so their text is back when it rises again.
  // The count is set before SetCurrentCell, which clamps against it.
  fRowCount = count;
  SetCurrentCell(fCol, fRow);
  SetVMax(fRowCount * fRowHeight);
  Invalidate();
}

void TQuickStringGrid::SetColCount(int32_t count) {
  fColCount = std::max(count, 0);
  fColWidths.resize(size_t(fColCount), 0);
  SetCurrentCell(fCol, fRow);
  Invalidate();
}

void TQuickStringGrid::SetRowHeight(int32_t height) {
  fRowHeight = height;
  if (fHeader) fHeader->SetBounds(fHeader->Left(), fHeader->Top(), fHeader->Width(), height);
  // The count stays the same; the call is there to compute the scroll range from the new height,
  // such as 100 rows of 20 giving 2000.
  SetRowCount(fRowCount);
}

void TQuickStringGrid::SetFixedCols(int32_t count) {
  fFixedCols = count;
  SetCurrentCell(fCol, fRow);
}

void TQuickStringGrid::SetFixedRows(int32_t count) {
  // The header strip paints row 0 and no other, so a second fixed row would have nowhere to
  // appear.
  if (count != 0 && count != 1) throw std::invalid_argument("FixedRows can only be 0 or 1");
  fFixedRows = count;
  SetCurrentCell(fCol, fRow);
  if (count == 1 && !fHeader) {
    fHeader = new TQuickStringGridHeader(this);
    fHeader->SetQuickFlags((fHeader->QuickFlags() & ~qcSolid) | qcNoScroll | qcTransparent);
    fHeader->SetAlign(TAlign::alTop);
    fHeader->SetBounds(0, 0, Width(), fRowHeight);
    // The right margin keeps the strip off the vertical scroller; it counts because
    // SetAlignWithMargins follows.
    fHeader->Margins().SetBounds(0, 0, VScrollerSize(), 0);
    fHeader->SetAlignWithMargins(true);
    fHeader->SetParent(this);
  } else if (count == 0 && fHeader) {
    // The member is cleared before the delete, so that whatever the deletion sets off sees a grid
    // without a header.
    TQuickStringGridHeader* gone = fHeader;
    fHeader = nullptr;
    delete gone;
  }
  Invalidate();
}

int32_t TQuickStringGrid::HeaderHeight() const { return fHeader ? fHeader->Height() : 0; }

// ---- colours -----------------------------------------------------------------------------------

void TQuickStringGrid::SetSelColor(uint32_t colour) {
  fSelColor = colour;
  UpdateGlowColor();
  Invalidate();
}

// fSelColor holds red and blue the other way round from Color(), hence the swap before blending.
// The result depends on both colours, so this must run again when either changes: SetSelColor does
// it for one, Dispatch for the other.
void TQuickStringGrid::UpdateGlowColor() {
  const uint32_t platform = SwapRB(fSelColor) & 0xFFFFFF;
  SetGlowColor(TColor(ColorBlend(platform, ColorToRGB(Color()), 160) & 0xFFFFFF));
}

uint32_t TQuickStringGrid::CellColor(int32_t col, int32_t row, bool selected) const {
  const uint32_t back = ColorToRGB(const_cast<TQuickStringGrid*>(this)->Color());
  uint32_t c = back;
  if (selected) {
    // A FocusGlow() of 0 gives 192 and one of 1 gives 256, so the selected cell's shade follows
    // the focus.
    const int32_t amount = int32_t(std::nearbyint(64 * FocusGlow() + 192));
    c = ColorBlend(ColorToRGB(fGlowColor), back, amount);
  }
  // With both options on, the sum makes a checkerboard: row 2, column 3 gives 5, which is odd and
  // shaded. With one option on, its odd rows or columns are shaded.
  const int32_t parity = ((fOptions & goMarkRows) ? row : 0) + ((fOptions & goMarkCols) ? col : 0);
  if (parity & 1) c = ColorAdd(c, -4);
  return c & 0xFFFFFF;
}

// ---- the current cell --------------------------------------------------------------------------

void TQuickStringGrid::SetCurrentCell(int32_t col, int32_t row) {
  col = GridClampIndex(col, fFixedCols, fColCount);
  row = GridClampIndex(row, fFixedRows, fRowCount);
  // Nothing is ended, scrolled or reported when the clamped cell is the current one, as when an
  // arrow key is pressed at the edge.
  if (col == fCol && row == fRow) return;
  // Must come before fCol and fRow change, because EndEdit writes the text to the cell they name.
  EndEdit();
  fCol = col;
  fRow = row;
  Invalidate();
  // The clamp can leave a cell outside an empty grid, and such a cell is not scrolled to.
  if (col >= fFixedCols && row >= fFixedRows && col < fColCount && row < fRowCount) {
    TRect r = CellRect(col, row);
    // CellRect has VPos taken off, and it is added back here. With VPos 30, rows of 20 and a
    // header of 20, row 5 has its top at 70, then 100, then 80 below.
    r = {r.Left + HPos(), r.Top + VPos(), r.Right + HPos(), r.Bottom + VPos()};
    // The header covers the top of the area: a row must come out from under it.
    r.Top -= HeaderHeight();
    ScrollRectIntoView(this, r);
  }
  if (OnSelectionChange) OnSelectionChange(this);
}

TRect TQuickStringGrid::CellRect(int32_t col, int32_t row) const {
  if (col < 0 || col >= int32_t(fColWidths.size())) return {};
  int32_t left = 0;
  for (int32_t c = 0; c < col; ++c) left += fColWidths[size_t(c)];
  const int32_t top = row * fRowHeight - VPos();
  return {left, top, left + fColWidths[size_t(col)], top + fRowHeight};
}

// The column is the last one that starts at or before x, so a point right of all columns gives the
// last and a negative x gives -1. The row is kept between the first row that is not fixed and the
// last.
void TQuickStringGrid::CellAtPoint(int32_t x, int32_t y, int32_t& col, int32_t& row) const {
  col = -1;
  int32_t left = 0;
  for (int32_t c = 0; c < fColCount; ++c) {
    if (left <= x) col = c;
    left += GetColWidths(c);
  }
  const int32_t h = std::max(fRowHeight, 1);
  // With one fixed row, a header and rows of 20 and VPos 40, y = 50 gives 70 / 20 = 3, plus 1 is
  // row 4, which CellRect places from 40 to 60.
  row = (y + VPos() - HeaderHeight()) / h + fFixedRows;
  row = std::max(std::min(row, fRowCount - 1), fFixedRows);
}

// ---- editing -----------------------------------------------------------------------------------

void TQuickStringGrid::BeginEdit(bool clear) {
  // Does nothing while an editor is open or the current cell is fixed or outside the grid; callers
  // look at fEditor to learn whether editing began.
  if (fEditor || !(fOptions & goEditing) || fCol < fFixedCols || fRow < fFixedRows || fCol >= fColCount ||
      fRow >= fRowCount)
    return;
  FreeRetiredEditor();
  auto* edit = new TQuickEdit(this);
  // Kept hidden until text, colours and bounds are set, so it does not appear half prepared.
  edit->SetVisible(false);
  edit->SetParent(this);
  edit->SendToBack();
  edit->OnExit = MakeNotify<&TQuickStringGrid::EditorExit>(this);
  edit->Touch.ParentTabletOptions = false;
  edit->SetColor(TColor(CellColor(fCol, fRow, false)));
  edit->SetQuickFont(QuickFont());
  edit->SetText(clear ? std::string() : GetCells(fCol, fRow));
  edit->SetTextMargins(fLeftMargin, 0);
  edit->SetSelColor(fSelColor);
  edit->SelectAll();
  const TRect r = CellRect(fCol, fRow);
  edit->SetBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
  // Set before the focus moves, so that an exit event raised by the move finds an editor to end.
  fEditor = edit;
  edit->SetVisible(true);
  if (TCustomForm* form = GetParentForm(this)) form->FocusControl(edit);
  else if (edit->CanFocus()) edit->SetFocus();
}

void TQuickStringGrid::EndEdit() {
  if (!fEditor) return;
  TQuickEdit* edit = fEditor;
  // Cleared at once: hiding the editor or moving the focus may lead back here, and the second call
  // then returns at the top.
  fEditor = nullptr;
  const std::string text = edit->Text();
  edit->OnExit = {};
  // The editor may be ending from inside its own focus change: it is hidden now and freed later.
  edit->SetVisible(false);
  FreeRetiredEditor();
  // One hidden editor at most waits here; the next BeginEdit or EndEdit frees it.
  fRetiredEditor = edit;
  // fCol and fRow still name the edited cell, since SetCurrentCell ends the edit before it changes
  // them.
  SetCells(fCol, fRow, text);
  if (OnSetEditText) OnSetEditText(this, fCol, fRow, text);
  if (TabStop() && CanFocus()) SetFocus();
}

void TQuickStringGrid::EditorExit(TObject*) { EndEdit(); }

void TQuickStringGrid::FreeRetiredEditor() {
  TQuickEdit* gone = fRetiredEditor;
  fRetiredEditor = nullptr;
  delete gone;
}

// ---- input -------------------------------------------------------------------------------------

void TQuickStringGrid::KeyDown(uint16_t& key, TShiftState shift) {
  switch (key) {
    case VK_RETURN: BeginEdit(false); break;
    case VK_DELETE: BeginEdit(true); break;
    case VK_PRIOR: SetRow(fRow - 4); break;
    case VK_NEXT: SetRow(fRow + 4); break;
    case VK_END: SetCurrentCell(fColCount - 1, fRowCount - 1); break;
    // The clamp turns 0, 0 into the first cell that is not fixed, which is column 0, row 1 with
    // one fixed row and no fixed column.
    case VK_HOME: SetCurrentCell(0, 0); break;
    case VK_LEFT: SetCol(fCol - 1); break;
    case VK_RIGHT: SetCol(fCol + 1); break;
    case VK_UP: SetRow(fRow - 1); break;
    case VK_DOWN: SetRow(fRow + 1); break;
    default: TVectorPanel::KeyDown(key, shift); return;
  }
  // Marks the key as used. Keys not listed above have returned already and keep their value.
  key = 0;
}

void TQuickStringGrid::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  bool editing = false;
  if (button == TMouseButton::mbLeft || button == TMouseButton::mbRight) {
    // Ends the edit before the hit test, so the text is stored even when the press falls on the
    // same cell.
    EndEdit();
    int32_t col, row;
    CellAtPoint(x, y, col, row);
    if ((col == fCol && row == fRow) || (shift & ssDouble)) {
      // The press on the current cell of a focused grid edits it; an unfocused one only takes the focus.
      if ((fOptions & goEditing) && Focused()) {
        BeginEdit(false);
        // BeginEdit may refuse; the grid takes the focus below only when no editor has opened.
        editing = fEditor != nullptr;
      }
    } else {
      SetCurrentCell(col, row);
      if (button == TMouseButton::mbRight && (fOptions & goEditing)) {
        BeginEdit(false);
        editing = fEditor != nullptr;
      } else if (button == TMouseButton::mbLeft) {
        // The capture keeps the moves coming when the mouse leaves the grid, so that a drag can
        // carry the current cell along and scroll the grid with it.
        SetMouseCaptureControl(this);
        fSelecting = 1;
      }
    }
    if (!editing && !Focused() && CanFocus()) SetFocus();
  }
  TVectorPanel::MouseDown(button, shift, x, y);
}

void TQuickStringGrid::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (fSelecting == 1) {
    int32_t col, row;
    CellAtPoint(x, y, col, row);
    SetCurrentCell(col, row);
  }
  TVectorPanel::MouseMove(shift, x, y);
}

void TQuickStringGrid::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (fSelecting == 1) {
    fSelecting = 0;
    ReleaseMouseCaptureControl(this);
  }
  TVectorPanel::MouseUp(button, shift, x, y);
}

bool TQuickStringGrid::DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) {
  if (shift & ssDouble) return TVectorPanel::DoMouseWheel(shift, delta, mousePos);
  // The size of delta does not matter: 120 and 360 both move up by one row.
  if (delta != 0) SetRow(fRow - (delta > 0 ? 1 : -1));
  return true;
}

void TQuickStringGrid::DoGesture(const TGestureEventInfo& info, bool& handled) {
  if (info.GestureID != GID_PAN) {
    TVectorPanel::DoGesture(info, handled);
    return;
  }
  // The anchor is the finger's place in the scrolled content: starting at Y 300 with VPos 50 gives
  // 350, and a finger moved to 280 then scrolls to 70.
  if (info.Flags & GF_BEGIN) fGridPanAnchor = info.Location.Y + VPos();
  else if (info.Flags & GF_END) {
    if (Scroller(1)) Scroller(1)->Changed();
  } else {
    SetScrollPos(1, fGridPanAnchor - info.Location.Y, kGridPanScrollFlags);
  }
  handled = true;
}

void TQuickStringGrid::Dispatch(TMessage& m) {
  switch (m.Msg) {
    // Without this answer a dialog would use the arrow keys to move between its controls.
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS; return;
    case CM_COLORCHANGED:
    case CM_PARENTCOLORCHANGED:
      // The base class goes first, so that Color() is already the new colour when the glow is
      // blended from it.
      TVectorPanel::Dispatch(m);
      UpdateGlowColor();
      return;
    default: break;
  }
  TVectorPanel::Dispatch(m);
}

// ---- painting and scaling ----------------------------------------------------------------------

void TQuickStringGrid::PaintCell(TDIB& dib, int32_t col, int32_t row, const TRect& r, bool selected) {
  if (OnDrawCell) {
    // The handler is held to its cell and is not called when the cell lies wholly outside the
    // clip; the old clip is put back for the next cell.
    const TRect saved = dib.GetClipRect();
    if (dib.IntersectClipRect(r)) OnDrawCell(this, Canvas(), col, row, r, selected ? qgdSelected : 0);
    dib.RestoreClipRect(saved);
    return;
  }
  dib.FillRect(r, SwapRBOpaque(CellColor(col, row, selected)), 256);
  TRectD t{double(r.Left + fLeftMargin), double(r.Top), double(r.Right - fLeftMargin), double(r.Bottom)};
  dib.DrawTextF(QuickFont(), GetCells(col, row), t, kGridCellTextFlags, QuickFont().GetARGBColor(),
                kGridCellTextOpacity);
}

void TQuickStringGrid::Paint() {
  TVectorPanel::Paint();
  TRect area, saved;
  TDIB* dib = ClipToScrollArea(area, saved);
  if (!dib) return;
  const uint32_t back = SwapRBOpaque(ColorToRGB(Color()));
  // The cells fill just their own rectangles, so the strips above the first scrolling row and
  // below the last are filled here. Three rows of 20 at VPos 0 leave the part from 60 down.
  const int32_t firstTop = fFixedRows * fRowHeight - VPos();
  if (firstTop > area.Top) dib->FillRect({area.Left, area.Top, area.Right, firstTop}, back, 256);
  const int32_t lastBottom = fRowCount * fRowHeight - VPos();
  if (lastBottom < area.Bottom) dib->FillRect({area.Left, std::max(lastBottom, area.Top), area.Right, area.Bottom}, back, 256);
  const int32_t h = std::max(fRowHeight, 1);
  // The start may lie above the first row in sight, where the clip cuts the painting off; max
  // keeps it from going negative near the top.
  for (int32_t row = std::max(0, (VPos() - HeaderHeight()) / h); row < fRowCount; ++row) {
    const int32_t y = row * fRowHeight - VPos();
    if (y >= Height()) break;
    if (row < fFixedRows) continue;
    int32_t x = 0;
    for (int32_t col = 0; col < fColCount; ++col) {
      const int32_t w = GetColWidths(col);
      const bool selected = row == fRow && (col == fCol || (fOptions & goRowSelect));
      PaintCell(*dib, col, row, {x, y, x + w, y + fRowHeight}, selected);
      x += w;
    }
  }
  dib->RestoreClipRect(saved);
}

void TQuickStringGrid::ChangeScale(int32_t m, int32_t d) {
  TVectorPanel::ChangeScale(m, d);
  // Integer division drops the fraction, for each column separately: 21 at 3/2 becomes 31. The new
  // height must be in place before the header and the scroll range below use it.
  fRowHeight = fRowHeight * m / d;
  fLeftMargin = fLeftMargin * m / d;
  for (int32_t& w : fColWidths) w = w * m / d;
  if (fHeader) fHeader->SetBounds(fHeader->Left(), fHeader->Top(), fHeader->Width(), fRowHeight);
  SetVMax(fRowCount * fRowHeight);
  Invalidate();
}

}  // namespace kw
