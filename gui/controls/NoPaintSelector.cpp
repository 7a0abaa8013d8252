/*
 * Turns mouse, wheel and value changes into a selected cell of a grid, which two descendants
 * paint. A mouse point goes through TrackPoint and CellAt to SetValue, which changes fValue,
 * notifies, and either invalidates the two cells or starts the fade in CellFadeStep. fCellInfos is
 * an optional cache of cell rectangles and fade levels; UpdateCellLayout has to run after a change
 * of size, grid or options, or the cache and the cell sizes go stale. TPaintBoxSelector hands the
 * cells to event handlers, while TSelector draws from a glyph that also determines its cell size.
 */
#include "gui/controls/NoPaintSelector.h"

#include <algorithm>
#include <cmath>

#include "gui/base/AnimTimer.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/WinControl.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"

namespace kw {

TNoPaintSelector::TNoPaintSelector(TComponent* owner) : TCustomSelector(owner) { UpdateCellLayout(); }

// The timer holds a callback bound to this object, so it has to go before the object does.
TNoPaintSelector::~TNoPaintSelector() { AnimTimerRemove(MakeProc<&TNoPaintSelector::CellFadeStep>(this)); }

void TNoPaintSelector::SetNumCols(int32_t n) {
  fNumCols = std::max(1, n);
  UpdateCellLayout();
  Invalidate();
}

void TNoPaintSelector::SetNumRows(int32_t n) {
  fNumRows = std::max(1, n);
  UpdateCellLayout();
  Invalidate();
}

void TNoPaintSelector::SetOptions(TSelectorOptions options) {
  fOptions = options;
  UpdateCellLayout();
  Invalidate();
}

void TNoPaintSelector::UpdateCellLayout() {
  // A grid of 3 by 4 passes 11, the index of its last cell. The product is taken in 64 bits so
  // that it cannot overflow, and the cap leaves room for adding 1 to it in 32 bits.
  if (!(fOptions & seNoAutoMax)) SetRange(1, int32_t(std::min<int64_t>(int64_t(fNumCols) * fNumRows - 1, 2147483646)));
  // The division drops the remainder: width 100 with 3 columns gives cells of 33. The minimum of 1
  // keeps CellAt from dividing by zero in a very small control.
  fCellW = std::max(1, Width() / fNumCols);
  fCellH = std::max(1, Height() / fNumRows);
  if (fOptions & (seAnimate | seCacheCellRect)) BuildCellInfos();
  else fCellInfos.clear();
}

void TNoPaintSelector::Resize() {
  TCustomSelector::Resize();
  UpdateCellLayout();
}

void TNoPaintSelector::BuildCellInfos() {
  fCellInfos.clear();
  if (fMax < 0) return;
  // The cache stops at 1048576 cells; CellRect and CellInfo compute the ones beyond it. Rebuilding
  // also sets the levels to their end values, which cuts short a running fade.
  const int64_t n = std::min<int64_t>(int64_t(fMax) + 1, 1 << 20);
  fCellInfos.resize(size_t(n));
  for (int32_t i = 0; i < int32_t(n); ++i) {
    const TRect r = ComputeCellRect(i);
    fCellInfos[size_t(i)] = {r.Left, r.Top, r.Right, r.Bottom, i == fValue ? 1.f : 0.f};
  }
}

TRect TNoPaintSelector::ComputeCellRect(int32_t index) const {
  // Converts a column-by-column index to a row-by-row one. With 3 columns and 2 rows, index 3
  // becomes 3 / 2 + (3 % 2) * 3 = 4, which is column 1, row 1. CellAt applies the reverse mapping.
  if (fOptions & seAltOrder) index = index / fNumRows + (index % fNumRows) * fNumCols;
  const int32_t col = index % fNumCols, row = index / fNumCols;
  if (fOptions & seMustFit) {
    auto at = [](int64_t i, int32_t size, int32_t n) {
      // Edges are rounded from the full size, so neighbours share an edge and no pixels are left
      // over: width 100 with 3 columns gives 0, 33, 67 and 100.
      return int32_t(std::nearbyint(double(i) * size / n));
    };
    return {at(col, Width(), fNumCols), at(row, Height(), fNumRows), at(col + 1, Width(), fNumCols),
            at(row + 1, Height(), fNumRows)};
  }
  const int32_t l = col * fCellW, t = row * fCellH;
  return {l, t, l + fCellW, t + fCellH};
}

TRect TNoPaintSelector::CellRect(int32_t index) const {
  if (index >= 0 && index < CellCount()) return fCellInfos[size_t(index)].Rect();
  return ComputeCellRect(index);
}

TCellInfo TNoPaintSelector::CellInfo(int32_t index) const {
  if (index >= 0 && index < CellCount()) return fCellInfos[size_t(index)];
  const TRect r = ComputeCellRect(index);
  return {r.Left, r.Top, r.Right, r.Bottom, index == fValue ? 1.f : 0.f};
}

int32_t TNoPaintSelector::CellAt(int32_t x, int32_t y) const {
  if (!fCellInfos.empty()) {
    x = std::clamp(x, 0, std::max(0, Width() - 1));
    y = std::clamp(y, 0, std::max(0, Height() - 1));
    for (size_t i = 0; i < fCellInfos.size(); ++i) {
      const TCellInfo& c = fCellInfos[i];
      if (x >= c.Left && x < c.Right && y >= c.Top && y < c.Bottom) return int32_t(i);
    }
    return kNoCell;
  }
  int64_t col, row;
  if (fOptions & seMustFit) {
    // A control without area has no cells to fit.
    if (Width() <= 0 || Height() <= 0) return kNoCell;
    col = int64_t(std::floor(double(x) * fNumCols / Width()));
    row = int64_t(std::floor(double(y) * fNumRows / Height()));
  } else {
    col = int64_t(std::floor(double(x) / fCellW));
    row = int64_t(std::floor(double(y) / fCellH));
  }
  // A point outside the grid counts as the nearest column and row, so a drag beyond the edge keeps
  // selecting the border cells.
  col = std::clamp<int64_t>(col, 0, fNumCols - 1);
  row = std::clamp<int64_t>(row, 0, fNumRows - 1);
  const int64_t index = (fOptions & seAltOrder) ? row + int64_t(fNumRows) * col : col + int64_t(fNumCols) * row;
  return index > 2147483646 ? kNoCell : int32_t(index);
}

void TNoPaintSelector::InvalidateCell(int32_t index) {
  // With seMultiImage a value change replaces the whole picture, not one cell.
  if (fOptions & seMultiImage) Invalidate();
  else InvalidateRect(CellRect(index));
}

void TNoPaintSelector::SetValue(int32_t value, bool notify) {
  int64_t v = value;
  if (fOptions & seEndless) {
    const int64_t size = int64_t(fMax) - fMin + 1;
    if (size > 0) {
      // The remainder of a negative number is negative in C++, hence the correction below. In a
      // range of 1 to 4, value 0 gives -1 % 4 = -1, then 3, then 4; value 5 gives 0, then 1.
      v = (v - fMin) % size;
      if (v < 0) v += size;
      v += fMin;
    }
  } else {
    v = std::clamp<int64_t>(v, fMin, std::max(fMin, fMax));
  }
  if (v == fValue) return;
  const int32_t old = fValue;
  const bool animate = (fOptions & seAnimate) && !fCellInfos.empty() && !ControlNotShowing(this) &&
                       FancyAnimationsLevel > 0;
  if (!animate) {
    if (old >= 0 && old < CellCount()) fCellInfos[size_t(old)].CellLevel = 0;
    InvalidateCell(old);
    fValue = int32_t(v);
    if (notify && OnChange) OnChange(this);
    // fValue is read again because the OnChange handler may have set another value.
    if (fValue >= 0 && fValue < CellCount()) fCellInfos[size_t(fValue)].CellLevel = 1;
    InvalidateCell(fValue);
    return;
  }
  // The value changes at once; only the levels lag behind, and CellFadeStep moves them.
  fValue = int32_t(v);
  if (notify && OnChange) OnChange(this);
  AnimTimerAdd(true, MakeProc<&TNoPaintSelector::CellFadeStep>(this));
}

void TNoPaintSelector::CellFadeStep() {
  bool changed = false;
  const double rise = AnimDecayFactor(150), fall = AnimDecayFactor(450);
  for (size_t i = 0; i < fCellInfos.size(); ++i) {
    TCellInfo& c = fCellInfos[i];
    const float target = int32_t(i) == fValue ? 1.f : 0.f;
    if (c.CellLevel == target) continue;
    if (target == 1) {
      // The distance to 1 shrinks by the factor on each step: with a factor of 0.5 a level of 0
      // goes to 0.5, then 0.75. Such a curve only creeps towards its target, so the last 1/2048 is
      // skipped by snapping to it.
      c.CellLevel = float((c.CellLevel - 1) * rise + 1);
      if (c.CellLevel >= 0.99951171875f) c.CellLevel = 1;
    } else {
      c.CellLevel = float(c.CellLevel * fall);
      if (c.CellLevel <= 0.00048828125f) c.CellLevel = 0;
    }
    InvalidateCell(int32_t(i));
    changed = true;
  }
  // The timer is removed on the first step that finds all levels at their targets.
  if (!changed) AnimTimerRemove(MakeProc<&TNoPaintSelector::CellFadeStep>(this));
}

void TNoPaintSelector::TrackPoint(int32_t x, int32_t y, bool select) {
  int32_t c = CellAt(x, y);
  if (c == kNoCell) return;
  if (c >= 0 && c < int32_t(Hints.size())) {
    // The hint text stays UTF-8 as written.
    const int32_t shown = std::clamp(c, fMin, std::max(fMin, fMax));
    std::string text = SelectorHint;
    if (!text.empty()) text += ": ";
    if (shown >= 0 && shown < int32_t(Hints.size())) text += Hints[size_t(shown)];
    SetHint(GetLongHint(text));
    TPoint p;
    if (Application && GetCursorPos(p)) Application->ActivateHint(p);
  }
  if (!select) return;
  // A selector with just two values works as a switch: a press on either cell flips it, unless
  // seCanSlide is set.
  if (int64_t(fMax) == int64_t(fMin) + 1 && !(fOptions & seCanSlide)) c = fValue == fMin ? fMax : fMin;
  if (c >= fMin && c <= fMax) SetValue(c, true);
}

void TNoPaintSelector::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TCustomSelector::MouseDown(button, shift, x, y);
  if (button == TMouseButton::mbRight && PopupMenu()) return;
  if ((button == TMouseButton::mbMiddle || (shift & ssAlt)) && fDefaultValue != kNoDefaultValue) {
    // A reset ends the gesture here: MouseUp is called directly and the capture released, so that
    // later moves do not select a cell.
    ResetToDefault();
    MouseUp(button, shift, x, y);
    ReleaseMouseCaptureControl(this);
    return;
  }
  TrackPoint(x, y, true);
  if (button != TMouseButton::mbLeft) SetMouseCaptureControl(this);
}

void TNoPaintSelector::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  ReleaseMouseCaptureControl(this);
  TCustomSelector::MouseUp(button, shift, x, y);
}

void TNoPaintSelector::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  // With two values TrackPoint would flip the value on every move, so they are not tracked here.
  if (int64_t(fMax) - fMin + 1 > 2) {
    const bool captured = MouseCaptureControl() == this || GetCaptureControl() == this;
    TrackPoint(x, y, captured && ((shift & ssRight) || (fOptions & seCanSlide)));
  }
  TCustomSelector::MouseMove(shift, x, y);
}

bool TNoPaintSelector::DoMouseWheel(TShiftState shift, int32_t delta, TPoint) {
  if (GetCapture() != 0) return true;
  const int32_t d = delta > 0 ? 1 : -1;
  // Wheel up lowers the value by one and Shift doubles the step: from 5 to 4, or to 3. The clamp
  // only keeps the result within 32 bits; SetValue applies the range or wraps.
  SetValue(int32_t(std::clamp<int64_t>(int64_t(fValue) - ((shift & ssShift) ? 2 * d : d), -2147483647 - 1, 2147483647)),
           true);
  if (OnRelease) OnRelease(this);
  return true;
}

// ---- the window paints the cells ---------------------------------------------------------------

TPaintBoxSelector::TPaintBoxSelector(TComponent* owner) : TNoPaintSelector(owner) { SetNoFlicker(true); }

void TPaintBoxSelector::Paint() {
  if (!Canvas().DIB) return;
  if (OnPaint) OnPaint(this);
  if (!OnPaintCell) return;
  // The 64-bit counter lets the loop end even when fMax is the largest 32-bit value.
  for (int64_t v = fMin; v <= fMax; ++v) {
    if (v == fValue) continue;
    const TCellInfo c = CellInfo(int32_t(v));
    OnPaintCell(this, int32_t(v), c.CellLevel, c.Rect());
  }
  // The selected cell is painted last, so that whatever it draws beyond its rectangle stays on top
  // of its neighbours.
  if (fValue >= fMin && fValue <= fMax) {
    const TCellInfo c = CellInfo(fValue);
    OnPaintCell(this, fValue, c.CellLevel, c.Rect());
  }
}

// ---- painted from a glyph ----------------------------------------------------------------------

TSelector::TSelector(TComponent* owner) : TNoPaintSelector(owner), fGlyph(std::make_unique<TDIBmp>()) {
  SetNoFlicker(true);
}

TSelector::~TSelector() = default;

int32_t TSelector::GlyphFaceWidth() const {
  return (fOptions & seMultiImage) ? fGlyph->GetCellWidth() : fGlyph->GetWidth() / 2;
}

void TSelector::SetGlyph(const TDIBmp& glyph) {
  fGlyph->Assign(&glyph);
  fGlyph->SetILCount(glyph.ILCount());
  GlyphChanged();
}

void TSelector::GlyphChanged() {
  const TDispMetrics* m = GetControlDispMetrics(this);
  const int32_t ppi = m ? m->PPI : 96;
  // The control takes the glyph's size only when both have the same resolution; otherwise it keeps
  // its bounds.
  if (!fGlyph->GetEmpty() && fGlyph->PixelsPerInch() == ppi)
    SetBounds(Left(), Top(), GlyphFaceWidth(), fGlyph->GetHeight());
  UpdateCellLayout();
  Invalidate();
}

void TSelector::SetOptions(TSelectorOptions options) {
  fOptions = options;
  GlyphChanged();
}

void TSelector::UpdateCellLayout() {
  if (!fGlyph) {
    TNoPaintSelector::UpdateCellLayout();
    return;
  }
  if (!(fOptions & seNoAutoMax)) SetRange(1, int32_t(std::min<int64_t>(int64_t(fNumCols) * fNumRows - 1, 2147483646)));
  const bool empty = fGlyph->GetEmpty();
  // Cells are measured on the glyph's face rather than on the control, so that they match the
  // picture even when the two sizes differ.
  const int32_t w = empty ? Width() : GlyphFaceWidth();
  const int32_t h = empty ? Height() : fGlyph->GetHeight();
  fCellW = std::max(1, w / fNumCols);
  fCellH = std::max(1, h / fNumRows);
  if (fOptions & (seAnimate | seCacheCellRect)) BuildCellInfos();
  else fCellInfos.clear();
}

void TSelector::ChangeScale(int32_t m, int32_t d) {
  TNoPaintSelector::ChangeScale(m, d);
  if (m == d) return;
  const TDispMetrics* metrics = GetControlDispMetrics(this);
  if (!fGlyph->GetEmpty()) fGlyph->SetPixelsPerInch(metrics ? metrics->PPI : 96);
  UpdateCellLayout();
}

void TSelector::Paint() {
  if (OnPaint) {
    // Here a handler replaces the glyph painting altogether, while in TPaintBoxSelector it runs
    // before the cells.
    OnPaint(this);
    return;
  }
  TDIB* dib = Canvas().DIB;
  if (!dib || fGlyph->GetEmpty()) return;
  if (fOptions & seMultiImage) {
    const int32_t cells = std::max(1, fGlyph->GetCellCount());
    fGlyph->DrawCell(*dib, 0, 0, int32_t(std::clamp<int64_t>(int64_t(fValue) - fMin, 0, cells - 1)));
    return;
  }
  const int32_t half = fGlyph->GetWidth() / 2;
  fGlyph->Draw(*dib, 0, 0, {0, 0, half, fGlyph->GetHeight()});
  if (fValue >= std::min(fMin, fMax) && fValue <= std::max(fMin, fMax)) {
    const TRect r = CellRect(fValue);
    // The right half of the glyph shows the cells as selected. In a glyph 200 wide, a cell from 40
    // to 60 is copied from 140 to 160 over the left half drawn before.
    fGlyph->Draw(*dib, r.Left, r.Top, {r.Left + half, r.Top, r.Right + half, r.Bottom});
  }
}

}  // namespace kw
