/*
 * Shows and hides the pages of a sheet selector, at once or with a short slide and fade. An
 * outgoing page paints itself into a snapshot and hides; the incoming page then takes that
 * snapshot over and draws it, fading, in front of its own children while they slide into place.
 * Both must therefore go through ShowAnimated, the outgoing page first. SlideStep runs from the
 * animation timer and keeps padding, child positions and the drawn offset in step through
 * fSlideOffset.
 */
#include "gui/controls/VectorSheet.h"

#include <algorithm>
#include <cmath>

#include "gui/base/AnimTimer.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickPaintList.h"
#include "gui/controls/QuickSheetSelector.h"

namespace kw {

namespace {

int32_t SheetSign(double x) { return x > 0 ? 1 : x < 0 ? -1 : 0; }

}  // namespace

TVectorSheet::TVectorSheet(TComponent* owner) : TVectorPanel(owner) {
  ControlStyle |= csAcceptsControls;
  SetBorderStyle(bsDouble);
}

TVectorSheet::~TVectorSheet() {
  AnimTimerRemoveObject(this);
  fSnapshot.reset();
  SetSelector(nullptr);
}

// The field changes before each call to a selector, so the old one already finds the page without
// a selector when told that it leaves (true), and the new one finds itself set when the page joins
// (false).
void TVectorSheet::SetSelector(TQuickSheetSelector* value) {
  if (value == fSelector) return;
  if (TQuickSheetSelector* old = fSelector) {
    fSelector = nullptr;
    old->SheetListChanged(this, true);
  }
  fSelector = value;
  if (value) value->SheetListChanged(this, false);
}

void TVectorSheet::SetSheetIndex(int32_t value) {
  if (value == fSheetIndex) return;
  fSheetIndex = value;
  if (fSelector) fSelector->SheetListChanged(this, false);
}

void TVectorSheet::UpdateCaptionRect() {
  // A page never has a caption bar: its tab carries the caption.
  fCaptionRect = {};
  Invalidate();
}

void TVectorSheet::ShowAnimated(TVectorSheet* from, int32_t d) {
  const bool show = std::abs(d) == 2;
  const bool animate = !IsLoading() && fSelector && (fSelector->Options() & tsFadeAnim) && FancyAnimationsLevel > 1 &&
                       Parent() && Parent()->HandleAllocated() && Parent()->Visible();
  if (!animate) {
    SetVisible(show);
    return;
  }
  const TObjectProc step = MakeProc<&TVectorSheet::SlideStep>(this);
  // The picture is taken before the page is hidden, and the timer then only walks this page's
  // position out and back to rest.
  if (!show) {
    fSnapshot = std::make_unique<TDIB>(std::max(1, Width()), std::max(1, Height()), 32, false);
    fSnapshot->FillRect({0, 0, fSnapshot->GetWidth(), fSnapshot->GetHeight()}, 0xFF00FF00u, 256);
    PaintWindowControlInto(this, *fSnapshot, 0, 0);
    fSnapshot->ToPlainMemory();
    fSlideDirection = d;
    SetVisible(false);
    AnimTimerAdd(true, step);
    return;
  }
  if (from && from != this) {
    SetQuickFlags(QuickFlags() | qcPaintInFront);
    fSnapshot = std::move(from->fSnapshot);
    if (TWinControl* p = Parent()) {
      for (int32_t i = 0; i < p->ControlCount(); ++i)
        if (p->Controls(i) == from) {
          MoveZOrderTo(i, true);
          break;
        }
    }
  }
  // A page still in motion keeps its position, so a quick switch back continues from there instead
  // of jumping to the end.
  if (fSlidePosition == 0) fSlidePosition = float(SheetSign(d));
  SetVisible(true);
  fSlideDirection = 0;
  AnimTimerAdd(true, step);
}

void TVectorSheet::SlideStep() {
  const TObjectProc step = MakeProc<&TVectorSheet::SlideStep>(this);
  // The full way takes about 150 ms whatever the timer rate: a 15 ms interval gives steps of 0.1.
  const double c = GetAnimTimerInterval() / 150.0;
  if (fSlideDirection != 0) {
    fSlidePosition += float(SheetSign(fSlideDirection) * c);
    if (std::abs(fSlidePosition) > 0.99609375f) {
      // Back at 0, the code below also undoes the offset of padding and children, so the hidden
      // page is left at rest.
      fSlidePosition = 0;
      AnimTimerRemove(step);
    }
  } else {
    const double move = std::min(c, double(std::abs(fSlidePosition)));
    fSlidePosition -= float(SheetSign(fSlidePosition) * move);
    if (std::abs(fSlidePosition) < 0.00390625f) {
      fSlidePosition = 0;
      AnimTimerRemove(step);
      fSnapshot.reset();
    }
    // The square makes the picture fade faster than the content moves: at position 0.5 it is down
    // to 64 of 256.
    fSnapshotOpacity = int32_t(std::nearbyint(double(fSlidePosition) * fSlidePosition * 256));
    RepaintControl(this);
  }
  const int32_t s = ControlDispMetrics(this).ScaleInt(12);
  const int32_t o = int32_t(std::nearbyint(s * double(fSlidePosition)));
  if (o == fSlideOffset) return;
  const int32_t old = fSlideOffset;
  Invalidate();
  TMargins& pad = Padding();
  // Left and right padding change by opposite amounts, so their sum stays the same while the
  // children shift by whole pixels.
  pad.SetBounds(pad.Left() + old - o, pad.Top(), pad.Right() + o - old, pad.Bottom());
  OffsetChildControls(this, old - o, 0);
  fSlideOffset = o;
  fSnapshotX = SheetSign(o) * s - o;
}

void TVectorSheet::Paint() {
  if (Canvas().State & qcsInFront) {
    // Over the children: the outgoing page's picture, fading.
    TDIB* dib = Canvas().DIB;
    if (!fSnapshot || !dib) return;
    const TRect kept = dib->GetClipRect();
    dib->SetClipRect({0, 0, Width(), Height()});
    fSnapshot->DrawAlpha(*dib, fSnapshotX, 0, {0, 0, fSnapshot->GetWidth(), fSnapshot->GetHeight()},
                         -fSnapshotOpacity);
    dib->SetClipRect(kept);
    return;
  }
  TVectorPanel::Paint();
}

void TVectorSheet::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_TEXTCHANGED:
      TVectorPanel::Dispatch(m);
      Invalidate();
      if (fSelector) fSelector->Arrange();
      return;
    case CM_ENABLEDCHANGED:
      TVectorPanel::Dispatch(m);
      // Disabling hides the page; enabling it again does not show it here.
      if (!Enabled()) SetVisible(false);
      if (fSelector) fSelector->Arrange();
      return;
    case CM_VISIBLECHANGED:
      TVectorPanel::Dispatch(m);
      if (OnVisibleChanged) OnVisibleChanged(this);
      return;
    default: break;
  }
  TVectorPanel::Dispatch(m);
}

}  // namespace kw
