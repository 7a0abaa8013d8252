/*
 * Keeps one band record per child control and turns mouse drags and dock drops into changes of
 * band order, row breaks and wanted places. A drag step or a drop ends in Realign; the subclass's
 * LayoutBands then decides the working places, and the next mouse position is measured against
 * that layout's row height and row count. A drag runs from MouseDown through MoveDragBand to
 * EndBandDrag, with fDragBand pointing at a record that fBands owns. UpdateBands must run before a
 * layout relies on the records, or new children have no band.
 */
#include "gui/vcl/ControlBar.h"

#include <algorithm>

#include "gui/vcl/DragDockObject.h"

namespace kw {

TCustomControlBar::TCustomControlBar(TComponent* owner) : TQuickCustomControl(owner) {
  ControlStyle |= csAcceptsControls | csCaptureMouse;
  // Registers the bar with the dock drag's search for sites; GetSiteInfo below still turns clients
  // away while AutoDock is off.
  SetDockSite(true);
}

TCustomControlBar::~TCustomControlBar() { fDragBand = nullptr; }

TControlBand* TCustomControlBar::FindBand(const TControl* control) const {
  for (const auto& b : fBands)
    if (b->Control == control) return b.get();
  return nullptr;
}

void TCustomControlBar::DropBandCache() {
  // The drag pointer aims into fBands, so it goes before the records do.
  fDragBand = nullptr;
  fBands.clear();
}

void TCustomControlBar::DoBandInfo(TControl* control, TRect& insets, int32_t& preferredSize, int32_t& rowCount) {
  if (OnBandInfo) OnBandInfo(this, control, insets, preferredSize, rowCount);
}

void TCustomControlBar::UpdateBands() {
  // Bands whose control left the bar go; a chain closes over the gap.
  std::erase_if(fBands, [this](const std::unique_ptr<TControlBand>& b) {
    const bool gone = b->Control->Parent() != this;
    if (gone) {
      if (b->ChainParent) b->ChainParent->ChainChild = b->ChainChild;
      if (b->ChainChild) b->ChainChild->ChainParent = b->ChainParent;
      if (fDragBand == b.get()) fDragBand = nullptr;
    }
    return gone;
  });
  for (int32_t i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    TControlBand* b = FindBand(c);
    if (!b) {
      fBands.push_back(std::make_unique<TControlBand>());
      b = fBands.back().get();
      b->Control = c;
      // A new band wants the place its control already has, which gives the layout a starting
      // point.
      b->Wanted = {c->Left(), c->Top()};
    }
    TRect insets;
    int32_t preferred = c->Width(), rows = 1;
    DoBandInfo(c, insets, preferred, rows);
    b->Insets = insets;
    b->Visible = c->Visible();
    // The insets belong to the band: a control 80 wide with insets of 11 and 2 makes a band 93
    // wide.
    b->Width = c->Width() + insets.Left + insets.Right;
    b->Height = c->Height() + insets.Top + insets.Bottom;
    b->PlacedWidth = b->Width;
  }
  // The first band always starts the first row.
  if (!fBands.empty()) fBands.front()->Break = true;
}

void TCustomControlBar::StickControls() {
  for (const auto& b : fBands) {
    if (b->ChainParent) b->Wanted = {b->ChainParent->Work.X, b->ChainParent->Work.Y + b->ChainParent->Height};
    else b->Wanted = b->Work;
  }
}

// While a band is dragged it is the one being moved: the others make way for it.
void TCustomControlBar::AlignControls(TControl* control, TRect& rect) {
  LayoutBands(control ? control : fDragBand ? fDragBand->Control : nullptr, rect);
}

bool TCustomControlBar::DoBeginBandMove(TControl* control) {
  bool drag = true;
  if (OnBandDrag) OnBandDrag(this, control, drag);
  return drag;
}

void TCustomControlBar::DoEndBandMove(TControl*) {}

void TCustomControlBar::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TQuickCustomControl::MouseDown(button, shift, x, y);
  if (button != TMouseButton::mbLeft || fDragBand) return;
  for (const auto& b : fBands) {
    const TRect r = b->WorkRect();
    // Right and bottom edges are exclusive, so a point on the border of two touching bands hits
    // just one.
    if (b->Visible && x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) {
      if (!DoBeginBandMove(b->Control)) return;
      fDragBand = b.get();
      fDragOffset = x - r.Left;
      fDragRow = y - r.Top;
      SetMouseCapture(true);
      return;
    }
  }
}

// The band goes to the row under the mouse: below the last row it starts a new one, kept at
// the end of the band order; into another row it joins that row's bands.
void TCustomControlBar::MoveDragBand(int32_t x, int32_t y) {
  TControlBand* band = fDragBand;
  // Before a layout has set a row height, RowSize stands in; the minimum of 1 keeps the division
  // below from failing on zero.
  const int32_t pitch = fRowHeight > 0 ? fRowHeight : std::max(RowSize, 1);
  // With a pitch of 26, y = 60 gives row 2, which in a bar of two rows is below the last one. A
  // mouse above the bar counts as row 0.
  const int32_t row = std::max(y, 0) / pitch;
  auto at = std::find_if(fBands.begin(), fBands.end(), [band](const auto& b) { return b.get() == band; });
  if (row != band->Row || (row >= fRowCount && !band->Break)) {
    // Moved out before the erase, which would otherwise destroy the record; band stays valid
    // because the object itself keeps its address.
    std::unique_ptr<TControlBand> own = std::move(*at);
    at = fBands.erase(at);
    // A band that started its row hands the break on to the next band of that row.
    if (own->Break && at != fBands.end() && (*at)->Row == own->Row && !(*at)->Break) (*at)->Break = true;
    if (row >= fRowCount) {
      own->Break = true;
      own->Row = fRowCount;
      fBands.push_back(std::move(own));
    } else {
      // Here end() stands for a row without a visible band; the dragged band then starts that row
      // itself.
      auto last = fBands.end();
      for (auto it = fBands.begin(); it != fBands.end(); ++it)
        if ((*it)->Visible && (*it)->Row == row) last = it;
      own->Break = last == fBands.end();
      own->Row = row;
      fBands.insert(last == fBands.end() ? fBands.end() : last + 1, std::move(own));
    }
  }
  // Subtracting the grab offset keeps the same spot under the mouse: grabbed 10 in, a mouse at x =
  // 50 wants the band at 40. With RowSnap the height is the row's top, so row 2 at pitch 26 gives
  // 52.
  band->Wanted = {std::max(x - fDragOffset, 0), RowSnap ? band->Row * pitch : std::max(y, 0)};
  Realign();
  TRect r = band->WorkRect();
  if (OnBandMove) OnBandMove(this, band->Control, r);
}

void TCustomControlBar::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (fDragBand && MouseCapture()) {
    // A band dragged out of the bar goes on as a dock drag of its control.
    const int32_t margin = std::max(RowSize, 1);
    if (AutoDrag && fDragBand->Control->DragKind == TDragKind::dkDock &&
        (x < -margin || y < -margin || x >= Width() + margin || y >= Height() + margin)) {
      // Taken before EndBandDrag, which clears fDragBand and gives up the mouse capture that
      // BeginDockDrag then takes for the control.
      TControl* control = fDragBand->Control;
      const TPoint grab{fDragOffset - fDragBand->Insets.Left, fDragRow};
      EndBandDrag();
      control->BeginDockDrag(true, grab);
    } else {
      MoveDragBand(x, y);
    }
  }
  TQuickCustomControl::MouseMove(shift, x, y);
}

void TCustomControlBar::EndBandDrag() {
  TControlBand* band = fDragBand;
  fDragBand = nullptr;
  SetMouseCapture(false);
  DoEndBandMove(band->Control);
  // Makes the places the bands ended up in their wanted ones; otherwise the next layout would
  // start from the last mouse position.
  StickControls();
}

void TCustomControlBar::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (fDragBand && button == TMouseButton::mbLeft) EndBandDrag();
  TQuickCustomControl::MouseUp(button, shift, x, y);
}

bool TCustomControlBar::GetSiteInfo(TControl* client, TRect& influenceRect, TPoint mousePos) {
  return AutoDock && TQuickCustomControl::GetSiteInfo(client, influenceRect, mousePos);
}

void TCustomControlBar::DockDrop(TDragDockObject& source, int32_t x, int32_t y) {
  const int32_t pitch = fRowHeight > 0 ? fRowHeight : std::max(RowSize, 1);
  // Worked out before the base drop, which reparents the control and may change the row count. At
  // pitch 26 with two rows, y = 51 is still row 1 and y = 52 starts a new row.
  const bool newRow = fRowCount > 0 && std::max(y, 0) / pitch >= fRowCount;
  TQuickCustomControl::DockDrop(source, std::max(x, 0), std::max(y, 0));
  if (TControlBand* band = FindBand(source.Control)) {
    band->Wanted = {std::max(x, 0), std::max(y, 0)};
    band->Break = newRow;
  }
  Realign();
}

}  // namespace kw
