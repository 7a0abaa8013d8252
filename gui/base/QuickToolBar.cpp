/*
 * Turns mouse input on a tool bar's two end zones into docking, hiding and sizing. MouseDown sorts
 * a press by zone: the drag handle leads to HandlePress, which starts a floating drag or passes
 * the press to the parent, while the size handle starts a sizing that MouseMove carries on and
 * MouseUp ends. Docking and sizing share one dragging flag, and SetDragging raises OnDragChanged
 * only when that flag flips. Dispatch passes visibility changes on to the floating window.
 */
#include "gui/base/QuickToolBar.h"

#include "gui/base/QuickControlBar.h"
#include "gui/base/QuickDockForm.h"
#include "gui/vcl/Application.h"
#include "platform/WinCursor.h"
#include "platform/WinMessages.h"

namespace kw {

TQuickToolBar::TQuickToolBar(TComponent* owner) : TWPControl(owner) {
  SetQuickFlags(QuickFlags() | qcNoFlicker);
  ControlStyle |= csDoubleClicks;
  DragKind = TDragKind::dkDock;
  // Dispatch looks for this same form type when it passes visibility on, so the two must stay in
  // step.
  FloatingDockSiteClass = [](TControl* bar) -> TWinControl* { return new TQuickDockForm(bar->Owner()); };
}

void TQuickToolBar::DoStartDock(TDragDockObject*& dragObject) {
  TWPControl::DoStartDock(dragObject);
  // The image snaps instead of the window the tool bar floats in.
  if (auto* form = dynamic_cast<TCustomForm*>(HostDockSite())) form->ScreenSnap = false;
  dragObject = new TDragDockObjectEx_AlphaBlend(this);
  SetDragging(true);
}

// LoadFormPlacement calls this without a drag before it; SetDragging(false) then finds the flag
// already off and raises no event.
void TQuickToolBar::DoEndDock(TWinControl* target, int32_t x, int32_t y) {
  if (auto* form = dynamic_cast<TCustomForm*>(HostDockSite())) {
    form->ScreenSnap = true;
    // Moved by one and back, so that its place is checked and snapped once more.
    form->SetBounds(form->Left() + 1, form->Top(), form->Width(), form->Height());
    form->SetBounds(form->Left() - 1, form->Top(), form->Width(), form->Height());
  }
  SetDragging(false);
  TWPControl::DoEndDock(target, x, y);
  if (Floating() && Application && Application->MainForm()) Application->MainForm()->SetFocus();
}

void TQuickToolBar::SetDragging(bool on) {
  if (on == fDragging) return;
  fDragging = on;
  if (OnDragChanged) OnDragChanged(this);
}

void TQuickToolBar::HandlePress(TShiftState shift, int32_t x, int32_t y) {
  if (Floating()) {
    BeginDockDrag(false);
    return;
  }
  TWinControl* parent = Parent();
  if (!parent || !parent->HandleAllocated()) return;
  const TPoint p = parent->ScreenToClient(ClientToScreen({x, y}));
  uintptr_t keys = MK_LBUTTON;
  if (shift & ssShift) keys |= MK_SHIFT;
  if (shift & ssCtrl) keys |= MK_CONTROL;
  // The capture goes with the press to the control bar.
  SetMouseCapture(false);
  // The point is packed as two 16-bit halves: {3, 5} becomes 0x00050003. Without the mask a
  // negative X would overwrite Y's half.
  PostMessage(parent->Handle(), WM_LBUTTONDOWN, keys, intptr_t((uint32_t(p.Y) << 16) | (uint32_t(p.X) & 0xFFFF)));
}

void TQuickToolBar::RestoreWidth() {
  SetBounds(Left(), Top(), StoredWidth, Height());
  if (auto* bar = dynamic_cast<TQuickControlBar*>(Parent())) {
    bar->DropBandCache();
    bar->Realign();
  }
}

void TQuickToolBar::ChangeScale(int32_t m, int32_t d) {
  TWPControl::ChangeScale(m, d);
  // Scales both end zones, since they share HandleSize: 8 going from 96 to 120 becomes 10.
  if (m != d && d != 0) HandleSize = HandleSize * m / d;
}

void TQuickToolBar::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (button == TMouseButton::mbMiddle && InSizeHandle(x)) {
    RestoreWidth();
  } else if (button == TMouseButton::mbLeft && (shift & ssDouble)) {
    // A double click on the drag handle counts as another press, and Shift does not hide the bar
    // here.
    if (x < HandleSize) {
      HandlePress(shift, x, y);
      return;
    }
    if (InSizeHandle(x)) {
      RestoreWidth();
      return;
    }
  } else if (button == TMouseButton::mbLeft && x < HandleSize) {
    if (shift & ssShift) {
      SetVisible(false);
    } else {
      BringToFront();
      HandlePress(shift, x, y);
    }
    return;
  } else if (button == TMouseButton::mbLeft && InSizeHandle(x)) {
    fSizing = true;
    // Keeps the screen X at which the width would be zero. A press at screen X 500 on a bar 200
    // wide stores 300, so moving to 520 gives a width of 220.
    fGrab = ClientToScreen({x, y}).X - Width();
    SetDragging(true);
  }
  TWPControl::MouseDown(button, shift, x, y);
}

void TQuickToolBar::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (fSizing) {
    int32_t w = ClientToScreen({x, y}).X - fGrab, h = Height();
    // Height() is passed rather than h, so sizing changes the width alone.
    if (CheckNewSize(w, h)) SetBounds(Left(), Top(), w, Height());
  } else {
    SetCursor(InSizeHandle(x) ? crSizeWE : x < HandleSize ? crToolkitDragHandle : crDefault);
  }
  TWPControl::MouseMove(shift, x, y);
}

void TQuickToolBar::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (fSizing && button == TMouseButton::mbLeft) {
    fSizing = false;
    SetDragging(false);
    if (auto* bar = dynamic_cast<TQuickControlBar*>(Parent())) bar->Realign();
  }
  TWPControl::MouseUp(button, shift, x, y);
}

void TQuickToolBar::Dispatch(TMessage& m) {
  TWPControl::Dispatch(m);
  if (m.Msg != CM_VISIBLECHANGED || (ComponentState() & csDestroying)) return;
  // The window it floats in takes its visibility.
  if (auto* form = dynamic_cast<TQuickDockForm*>(HostDockSite()); form && form->Visible() != Visible())
    form->SetVisible(Visible());
  if (OnVisibleChanged) OnVisibleChanged(this);
}

}  // namespace kw
