/*
 * Implements the base windows of the toolkit: forms without a system frame that keep their own
 * border, size limits, collapsed and maximized states, stacking and focus among child forms, and
 * that paint into a bitmap. Geometry has two views of one window, the outer bounds the system
 * knows and the inner bounds without the border; the Restored and Ex methods convert between them
 * for the state the window is in. Messages enter at the Dispatch of the most derived class, which
 * handles its own cases and passes the others down to TCustomForm. The border in force is
 * fNCBorder, picked by SelectFrameSizes, so it must be picked again after a stored border changes.
 * The current form and the modal hook are shared by all forms.
 */
#include "gui/base/WPControl.h"

#include <algorithm>
#include <climits>

#include "core/ColorTools.h"
#include "core/EngineState.h"
#include "core/VectorTypes.h"
#include "gui/base/DIB.h"
#include "gui/base/FormSnap.h"
#include "gui/base/NewCaption.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/TouchInput.h"
#include "gui/base/WinTools.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Screen.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinPaint.h"
#include "platform/WinScreen.h"

namespace kw {

namespace {

// Not owned. Set by a file drop, by a deactivation while shown or through SetCurrentWPForm, and
// cleared when the form it names hides or is destroyed.
TCustomWPForm* gCurrentWPForm = nullptr;
// Zero while no hook is installed. TUnpaintedWPForm installs it on activation of a modal form and
// removes it at the end of ShowModal.
HHOOK gModalMouseHook = 0;
// The modal form whose activation installed the hook: the click that reaches the hook has
// already activated its own window, so the screen's active form is no longer the dialog.
TCustomForm* gModalHookForm = nullptr;

// The toolkit flag that keeps the form's children off its activation.
constexpr uint32_t kWPNoChildActivate = 0x4000;

// The product is taken in 64 bits so that large limits cannot overflow before the division. The
// quotient is cut towards zero: 13 scaled by 144/96 gives 19, not 19.5.
int32_t ScaleWPValue(int32_t v, int32_t m, int32_t d) { return int32_t(int64_t(v) * m / d); }

TRect ScaleWPRect(const TRect& r, int32_t m, int32_t d) {
  return {ScaleWPValue(r.Left, m, d), ScaleWPValue(r.Top, m, d), ScaleWPValue(r.Right, m, d), ScaleWPValue(r.Bottom, m, d)};
}

// The placement's normal rectangle in screen coordinates: top-level windows keep it relative
// to the primary work area.
TRect NormalPlacementOnScreen(TCustomWPForm* form, const TWindowPlacement& wp) {
  TRect r = wp.NormalPosition;
  if (!form->Parent()) {
    const TRect work = GetPrimaryWorkArea();
    r = {r.Left + work.Left, r.Top + work.Top, r.Right + work.Left, r.Bottom + work.Top};
  }
  return r;
}

// Inverse of NormalPlacementOnScreen. The two must stay paired, or a maximized window's return
// position would shift by the work area's origin each time it is read and written back.
TRect NormalPlacementFromScreen(TCustomWPForm* form, const TRect& screen) {
  if (form->Parent()) return screen;
  const TRect work = GetPrimaryWorkArea();
  return {screen.Left - work.Left, screen.Top - work.Top, screen.Right - work.Left, screen.Bottom - work.Top};
}

// The modal mouse hook: a right press on any window's non-client area cancels the one modal
// dialog; a nested dialog keeps the hook of the first from cancelling it.
intptr_t ModalMouseHookProc(int32_t code, uintptr_t wParam, intptr_t lParam) {
  // Setting ModalResult does not close anything here; the modal loop notices it and ends the
  // dialog. The event is passed on in either case, so the press still reaches its window.
  if (code == HC_ACTION && wParam == WM_NCRBUTTONDOWN && ModalLevel == 1 && gModalHookForm)
    gModalHookForm->ModalResult = mrCancel;
  return CallNextHookEx(gModalMouseHook, code, wParam, lParam);
}

}  // namespace

TCustomWPForm* GetCurrentWPForm() { return gCurrentWPForm; }
void SetCurrentWPForm(TCustomWPForm* form) { gCurrentWPForm = form; }
bool ModalMouseHookInstalled() { return gModalMouseHook != 0; }

// ---- creation ----------------------------------------------------------------------------------

TCustomWPForm::TCustomWPForm(TComponent* owner) : TCustomForm(owner) {
  // The program draws every frame: the system gives the window none.
  SetBorderStyle(TFormBorderStyle::bsNone);
  fQuickCanvas = new TQuickControlCanvasEx(this);
  QuickCanvas = fQuickCanvas;
  // The flags are held twice, in the form and in its canvas. SetFormQuickFlags and SetTakesMouse
  // write both, and a new setter must do the same.
  fFormQuickFlags |= qcNoFlicker | qcBufferRoot;
  fQuickCanvas->Flags = fFormQuickFlags;
  // The program's snap distance, below the platform's 10.
  SnapBuffer = 8;
}

TCustomWPForm::~TCustomWPForm() {
  Destroying();
  if (gCurrentWPForm == this) gCurrentWPForm = nullptr;
  ReleaseMouseCaptureControl(this);
  // The window goes before the canvas, because messages sent while it is being destroyed can still
  // reach Dispatch, which uses the canvas.
  DestroyHandle();
  QuickCanvas = nullptr;
  delete fQuickCanvas;
  fQuickCanvas = nullptr;
}

// The style bits need a live window, so flags set before creation take effect here, and a
// recreated window gets them again.
void TCustomWPForm::CreateWnd() {
  TCustomForm::CreateWnd();
  UpdateWindowStyles();
}

void TCustomWPForm::SetFormQuickFlags(uint32_t flags) {
  fFormQuickFlags = flags;
  fQuickCanvas->Flags = flags;
  UpdateWindowStyles();
}

void TCustomWPForm::SetTakesMouse(bool on) {
  fFormQuickFlags = on ? fFormQuickFlags | qcSolid : fFormQuickFlags & ~qcSolid;
  fQuickCanvas->Flags = fFormQuickFlags;
  UpdateWindowStyles();
}

// Carries the toolkit flags over into two system style bits and writes each one only when it
// differs. Without a window it does nothing, since CreateWnd calls it once there is one.
void TCustomWPForm::UpdateWindowStyles() {
  if (!HandleAllocated()) return;
  const intptr_t ex = GetWindowLongPtr(fHandle, GWL_EXSTYLE);
  const intptr_t wantedEx = TakesMouse() ? ex & ~intptr_t(WS_EX_TRANSPARENT) : ex | WS_EX_TRANSPARENT;
  if (wantedEx != ex) SetWindowLongPtr(fHandle, GWL_EXSTYLE, wantedEx);
  const intptr_t style = GetWindowLongPtr(fHandle, GWL_STYLE);
  // With WS_CLIPCHILDREN the system would cut the child windows out of the form's painting, so a
  // buffer root, which paints across them, has to go without it.
  const intptr_t wanted = (fFormQuickFlags & qcBufferRoot) ? style & ~intptr_t(WS_CLIPCHILDREN) : style | WS_CLIPCHILDREN;
  if (wanted != style) SetWindowLongPtr(fHandle, GWL_STYLE, wanted);
}

// ---- frame sizes -------------------------------------------------------------------------------

void TCustomWPForm::FrameChanged() {
  // SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE, which Dispatch answers with the border
  // now in force. SWP_NOSENDCHANGING keeps this call out of HandleWindowPosChanging.
  if (HandleAllocated())
    SetWindowPos(fHandle, 0, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
}

// HandleWindowPosChanging passes false for a minimized or maximized window, which then uses
// UnborderedBorder until it returns to its normal state.
void TCustomWPForm::SelectFrameSizes(bool bordered) {
  fBordered = bordered;
  fNCBorder = bordered ? fWindowBorder : UnborderedBorder;
}

void TCustomWPForm::SetWindowBorder(const TRect& r) {
  // The inner size is measured before and after the border change, and the window then grows or
  // shrinks by the difference, so the content keeps its size.
  TRect before;
  GetFrameRect(before);
  fWindowBorder = r;
  SelectFrameSizes(fBordered);
  FrameChanged();
  TRect after;
  GetFrameRect(after);
  if (Maximized()) {
    TWindowPlacement wp;
    if (HandleAllocated() && GetWindowPlacement(fHandle, wp)) {
      const int32_t f = 1 - GetSystemMetrics(SM_CXFRAME);
      wp.MaxPosition = {f, f};
      wp.ShowCmd = SW_HIDE;
      SetWindowPlacement(fHandle, wp);
    }
    return;
  }
  // Half of the difference moves the origin, which keeps the form centred. If the border grows
  // from 4 to 6 on each side, the inner width drops by 4, so the window becomes 4 wider and moves
  // 2 to the left.
  const int32_t dw = before.Width() - after.Width(), dh = before.Height() - after.Height();
  if (dw || dh) SetBounds(Left() - dw / 2, Top() - dh / 2, Width() + dw, Height() + dh);
}

void TCustomWPForm::StoreRestoreSize() {
  // This runs on each WM_WINDOWPOSCHANGED. For a collapsed form it must not store anything, or the
  // caption's size would replace the size to unfold to.
  if (Captionized()) return;
  TRect r;
  GetFrameRect(r);
  fRestoreWidth = r.Width();
  fRestoreHeight = r.Height();
}

// What the size logic here measures as the inner size. TVectorForm overrides it, since its whole
// window is client area.
void TCustomWPForm::GetFrameRect(TRect& r) { r = ClientRect(); }

// ---- limits ------------------------------------------------------------------------------------

void TCustomWPForm::SetMinMax(const TRect& r) {
  // Left and Top hold the smallest inner width and height, Right and Bottom the largest.
  // CaptionSize is reset to the minimum, and by the test in Captionized the form then cannot count
  // as collapsed; a smaller caption size has to be set after this call.
  fMinMax = r;
  fMinMax.Right = std::min(fMinMax.Right, kMaxFormInnerSize);
  fMinMax.Bottom = std::min(fMinMax.Bottom, kMaxFormInnerSize);
  CaptionSize = {fMinMax.Left, fMinMax.Top};
}

void TCustomWPForm::SetSizeLimits(const TRect& minMax, TPoint snap) {
  if (minMax == fMinMax && snap == SizingSnap) return;
  SetMinMax(minMax);
  SizingSnap = snap;
  ApplySizeLimits();
}

// Works on the restored bounds, so a maximized form stays maximized and just the size it returns
// to is brought within the limits.
void TCustomWPForm::ApplySizeLimits() {
  int32_t left, top, width, height;
  GetRestoredInnerBounds(left, top, width, height);
  SetInnerBoundsEx(left, top, SnapWidth(width), SnapHeight(height));
}

void TCustomWPForm::ResetSizeLimits() { SetMinMax({0, 0, kMaxFormInnerSize, kMaxFormInnerSize}); }

// Minimum and maximum both become the present inner size. fMinMax is written directly, without
// SetMinMax, so CaptionSize stays as it is.
void TCustomWPForm::LockSize() {
  TRect r;
  GetFrameRect(r);
  fMinMax = {r.Width(), r.Height(), r.Width(), r.Height()};
}

bool TCustomWPForm::IsSizable() { return !Maximized() && !(FixedWidth() && FixedHeight()); }

namespace {
// A grid step below 1 counts as 1, so that no size divides by it.
int32_t SnapToGridDown(int32_t size, int32_t minimum, int32_t maximum, int32_t step) {
  step = std::max(step, 1);
  // The grid starts at the minimum, not at zero: with minimum 50 and step 10, a size of 107
  // becomes 100. The limits are applied last, so the maximum may lie off the grid: 127 snaps to
  // 120 and a maximum of 115 then cuts it to 115.
  const int32_t snapped = size - (size - minimum) % step;
  return std::min(std::max(snapped, minimum), maximum);
}
}  // namespace

int32_t TCustomWPForm::SnapWidth(int32_t width) const {
  return SnapToGridDown(width, fMinMax.Left, fMinMax.Right, SizingSnap.X);
}

int32_t TCustomWPForm::SnapHeight(int32_t height) const {
  return SnapToGridDown(height, fMinMax.Top, fMinMax.Bottom, SizingSnap.Y);
}

// ---- inner bounds ------------------------------------------------------------------------------

int32_t TCustomWPForm::GetRestoredInnerBounds(int32_t& left, int32_t& top, int32_t& width, int32_t& height) {
  // Gives the inner bounds the form has, or would return to, in its normal state. The result is 2
  // when they come from a maximized window's placement, otherwise 0.
  TWindowPlacement wp;
  if (HandleAllocated() && IsZoomed(fHandle) && GetWindowPlacement(fHandle, wp)) {
    const TRect n = NormalPlacementOnScreen(this, wp);
    // fWindowBorder is used here, not fNCBorder, because a maximized window has the unbordered
    // sizes in force while its normal rectangle includes the full border.
    left = n.Left + fWindowBorder.Left;
    top = n.Top + fWindowBorder.Top;
    // left already contains the left border, so just the right one is still to come off: for a
    // normal rectangle from 100 to 500 with borders of 4, left is 104 and the width 392.
    width = n.Right - left - fWindowBorder.Right;
    height = n.Bottom - top - fWindowBorder.Bottom;
    return 2;
  }
  left = Left() + fNCBorder.Left;
  top = Top() + fNCBorder.Top;
  // A collapsed form has its real position but not its real size, which is taken from the values
  // StoreRestoreSize kept.
  if (Captionized()) {
    width = fRestoreWidth;
    height = fRestoreHeight;
  } else {
    width = Width() - FrameWidth();
    height = Height() - FrameHeight();
  }
  return 0;
}

void TCustomWPForm::SetInnerBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  // kKeepPosition stands for the present outer position, so no border is taken off in that case.
  // This method sets the live window; SetInnerBoundsEx is the one that respects the maximized and
  // collapsed states.
  const int32_t x = left == kKeepPosition ? Left() : left - fNCBorder.Left;
  const int32_t y = top == kKeepPosition ? Top() : top - fNCBorder.Top;
  SetBounds(x, y, width + FrameWidth(), height + FrameHeight());
}

void TCustomWPForm::SetInnerBoundsEx(int32_t left, int32_t top, int32_t width, int32_t height) {
  TWindowPlacement wp;
  if (HandleAllocated() && IsZoomed(fHandle) && GetWindowPlacement(fHandle, wp)) {
    // The old rectangle is read first so that kKeepPosition can leave its left or top edge alone.
    // The right and bottom edges are rebuilt from the new size: inner left 104 and width 392 with
    // borders of 4 give 100 to 500 again.
    TRect n = NormalPlacementOnScreen(this, wp);
    if (left != kKeepPosition) n.Left = left - fWindowBorder.Left;
    if (top != kKeepPosition) n.Top = top - fWindowBorder.Top;
    n.Right = n.Left + width + fWindowBorder.Left + fWindowBorder.Right;
    n.Bottom = n.Top + height + fWindowBorder.Top + fWindowBorder.Bottom;
    wp.NormalPosition = NormalPlacementFromScreen(this, n);
    // The window stays maximized: only where it returns to changes.
    wp.ShowCmd = IsShowing() ? SW_SHOWMAXIMIZED : SW_HIDE;
    SetWindowPlacement(fHandle, wp);
    return;
  }
  // The new size is kept for unfolding, and the window is set to the inner size it has now, so a
  // collapsed form can move but stays collapsed.
  if (Captionized()) {
    fRestoreWidth = width;
    fRestoreHeight = height;
    TRect r;
    GetFrameRect(r);
    width = r.Width();
    height = r.Height();
  }
  SetInnerBounds(left, top, width, height);
}

// Applies the same border that SetRestoredBounds takes off again, so bounds read here and written
// back there in the same frame state come out unchanged.
void TCustomWPForm::GetRestoredBounds(int32_t& left, int32_t& top, int32_t& width, int32_t& height) {
  GetRestoredInnerBounds(left, top, width, height);
  left -= fNCBorder.Left;
  top -= fNCBorder.Top;
  width += FrameWidth();
  height += FrameHeight();
}

// Takes real positions and not kKeepPosition, because the border is added before the value reaches
// SetInnerBoundsEx.
void TCustomWPForm::SetRestoredBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  SetInnerBoundsEx(left + fNCBorder.Left, top + fNCBorder.Top, width - FrameWidth(), height - FrameHeight());
}

// ---- states ------------------------------------------------------------------------------------

bool TCustomWPForm::Captionized() {
  // No flag records the collapsed state; it is read off the present height. With a caption height
  // of 24 and a minimum of 100, an inner height of 24 counts as collapsed. A caption height that
  // is not below the minimum rules the state out, since a small normal form could not be told
  // apart.
  if (CaptionSize.Y >= fMinMax.Top) return false;
  TRect r;
  GetFrameRect(r);
  return r.Height() <= CaptionSize.Y;
}

void TCustomWPForm::DoSetCaptionized(bool collapse, bool keepRight) {
  if (collapse == Captionized()) return;
  // Comes before the measuring, because the bounds and the border used below have to be those of
  // the normal window.
  SetMaximized(false);
  int32_t left = Left() + fNCBorder.Left, top = Top() + fNCBorder.Top;
  TRect inner;
  GetFrameRect(inner);
  int32_t width, height;
  if (collapse) {
    // Must run before the window shrinks: once it is collapsed, StoreRestoreSize leaves the stored
    // size alone.
    StoreRestoreSize();
    width = CaptionSize.X;
    height = CaptionSize.Y;
  } else {
    width = fRestoreWidth;
    height = fRestoreHeight;
  }
  // Keeps the right edge in place. Collapsing an inner width of 400 at left 100 to 150 gives left
  // 350, so the edge stays at 500.
  if (keepRight) left = left + inner.Width() - width;
  SetInnerBounds(left, top, width, height);
}

bool TCustomWPForm::IsMaximizedPlacement() {
  TWindowPlacement wp;
  return HandleAllocated() && GetWindowPlacement(fHandle, wp) && wp.ShowCmd == SW_SHOWMAXIMIZED;
}

void TCustomWPForm::SetMaximized(bool on) {
  if (on == Maximized()) return;
  // The state change sends WM_WINDOWPOSCHANGED, whose handler stores the inner size. The old
  // values are put back at the end so that the maximized size does not become the size to restore.
  const int32_t savedWidth = fRestoreWidth, savedHeight = fRestoreHeight;
  TWinControl* parent = Visible() ? Parent() : nullptr;
  // Drawing in the parent is held until the new state is complete, so that intermediate steps do
  // not show.
  if (parent && parent->HandleAllocated()) SendMessage(parent->Handle(), WM_SETREDRAW, 0, 0);
  SetWindowState(on ? TWindowState::wsMaximized : TWindowState::wsNormal);
  // A window docked in another one fills its parent's client area when maximized; the form's
  // own state change leaves docked windows alone.
  if (Parent() && HandleAllocated() && Showing()) ShowWindow(Handle(), on ? SW_MAXIMIZE : SW_RESTORE);
  if (parent && parent->HandleAllocated()) {
    SendMessage(parent->Handle(), WM_SETREDRAW, 1, 0);
    // Turning redraw on again does not repaint what was missed meanwhile, so the parent and
    // everything in it is invalidated.
    RedrawWindow(parent->Handle(), nullptr, 0, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
  }
  fRestoreWidth = savedWidth;
  fRestoreHeight = savedHeight;
}

void TCustomWPForm::SpanDesktop() {
  SetWindowState(TWindowState::wsNormal);
  // The origin of the virtual screen can be negative when a monitor lies left of or above the
  // primary one, so it cannot be taken as zero. The inner area gets the full size and a border
  // lies outside it.
  const int32_t x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  SetInnerBounds(x, y, GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

void TCustomWPForm::ShowNoActivate() {
  // Must be set before the form becomes visible, because HandleShowing reads it to choose the show
  // command. It stays set, and SetZOrder and FitIntoContainer heed it later.
  NoActivate = true;
  SetVisible(true);
}

void TCustomWPForm::SetZOrder(bool topMost) {
  if (TWinControl* parent = Parent()) {
    // Windowless controls come first in the parent's list and windows follow from bottom to top.
    // The window at the target end is noted before the move: if it is this form already, nothing
    // changes and no repaint is needed.
    const int32_t n = parent->ControlCount(), first = parent->WindowlessCount();
    const TControl* before = n > first ? parent->Controls(topMost ? n - 1 : first) : nullptr;
    TCustomForm::SetZOrder(topMost);
    // Raised over (or lowered under) its siblings, the form changes what covers the parent:
    // the paint list is worked out again and the form paints where it now lies on top.
    if (before != this && Showing() && HandleAllocated()) {
      InvalidatePaintList(parent);
      RedrawWindow(fHandle, nullptr, 0, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
      // A lowered form uncovers what lay beneath it, so the parent repaints that area as well.
      if (!topMost && parent->HandleAllocated()) {
        const TRect r = BoundsRect();
        RedrawWindow(parent->Handle(), &r, 0, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
      }
    }
    return;
  }
  if (!HandleAllocated()) {
    TCustomForm::SetZOrder(topMost);
    return;
  }
  // A top-level window is placed by the system directly, and a form shown without activation must
  // not gain it by being raised.
  SetWindowPos(fHandle, topMost ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | (NoActivate ? SWP_NOACTIVATE : 0));
}

void TCustomWPForm::InvalidateFormRect(const TRect& r) {
  if (!HandleAllocated()) return;
  InvalidateInRoot(this, this, MeetRects(r, ClientRect()));
}

// Half of the integer range reaches beyond any real client area, and the width of this rectangle,
// 1073741823 + 1073741824, still just fits into 32 bits.
void TCustomWPForm::InvalidateForm() { InvalidateFormRect({INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2}); }

// ---- positions ---------------------------------------------------------------------------------

void TCustomWPForm::ConstrainPosition(int32_t& x, int32_t& y, int32_t height, int32_t width) {
  (void)height;
  if (TWinControl* parent = Parent()) {
    // A parent that docks its children lets them go where docking puts them; none docks here.
    if (!(WindowLimitFlags & 2)) return;
    const TRect r = parent->ClientRect();
    // Leaves a strip of the form within reach. For a width of 200 in a parent 1000 wide, x may run
    // from -168 to 968, so 32 pixels stay visible; y may go 16 above the top and has to stay 16
    // above the bottom.
    x = std::min(std::max(x, 32 - width), r.Right - 32);
    y = std::min(std::max(y, -16), r.Bottom - 16);
    return;
  }
  if (!(WindowLimitFlags & 1)) return;
  const TRect& v = VirtualWorkArea;
  // The same margins against the work area of all monitors, whose left and top need not be zero.
  x = std::min(std::max(x, v.Left + 32 - width), v.Right - 32);
  y = std::min(std::max(y, v.Top - 16), v.Bottom - 16);
}

void TCustomWPForm::FitIntoContainer() {
  // Stricter than ConstrainPosition: the form is brought wholly inside its area, but just when it
  // is shown and in its normal state.
  if (!FitOnShow || NoActivate || !HandleAllocated() || WindowState() != TWindowState::wsNormal || Maximized()) return;
  // Drag pictures and floating texts follow the pointer wherever it goes.
  if (GetWindowLongPtr(Handle(), GWL_EXSTYLE) & WS_EX_LAYERED) return;
  TRect area;
  if (TWinControl* parent = Parent()) {
    if (!(WindowLimitFlags & 2) || parent->DockSite()) return;
    area = parent->ClientRect();
  } else {
    if (!(WindowLimitFlags & 1)) return;
    area = VirtualWorkArea;
  }
  if (area.Width() <= 0 || area.Height() <= 0) return;
  // Cutting the size first keeps the upper bound of each clamp at or above the lower one, as
  // std::clamp requires. In an area from 0 to 1000, a form 300 wide at 900 moves to 700.
  const int32_t w = std::min(Width(), area.Width()), h = std::min(Height(), area.Height());
  const int32_t x = std::clamp(Left(), area.Left, area.Right - w), y = std::clamp(Top(), area.Top, area.Bottom - h);
  if (x != Left() || y != Top() || w != Width() || h != Height()) SetBounds(x, y, w, h);
}

// The default accepts no files; it just makes a showing form the current one. The answer false
// reports the drop as not taken.
bool TCustomWPForm::DropFiles(const std::vector<std::string>&, TPoint&, int32_t&) {
  if (IsShowing()) gCurrentWPForm = this;
  return false;
}

// ---- child forms -------------------------------------------------------------------------------

void TCustomWPForm::ActivateChildForm() {
  if (Parent() && Visible() && !(fFormQuickFlags & kWPNoChildActivate)) SetFocus();
}

bool TCustomWPForm::InFront() {
  if (!Visible()) return false;
  if (Active()) return true;
  TWinControl* parent = Parent();
  if (!parent) return false;
  // Searches from the topmost control down, and the first visible form found decides. Other kinds
  // of control above it do not count.
  for (int32_t i = parent->ControlCount() - 1; i >= 0; --i)
    if (auto* w = dynamic_cast<TCustomWPForm*>(parent->Controls(i)); w && w->Visible()) return w == this;
  return false;
}

// Gives the focus to the topmost visible sibling that has a window, whether it is a form or not.
// The form itself is skipped, because it is still in the list while it hides.
void TCustomWPForm::FocusNextSibling() {
  TWinControl* parent = Parent();
  if (!parent) return;
  for (int32_t i = parent->ControlCount() - 1; i >= 0; --i) {
    auto* w = dynamic_cast<TWinControl*>(parent->Controls(i));
    if (w && w != this && w->Visible() && w->HandleAllocated()) {
      kw::SetFocus(w->Handle());
      return;
    }
  }
}

// The system sends activation messages to top-level windows, not to child windows, so a child form
// is told of its deactivation by hand.
void DeactivateChildForm(TCustomWPForm* form) {
  if (!form || !form->Parent() || !form->HandleAllocated()) return;
  form->Perform(WM_NCACTIVATE, 0, 0);
  form->Perform(WM_ACTIVATE, WA_INACTIVE, 0);
}

void DeactivateOtherChildForms(TWinControl* parent, TCustomWPForm* form) {
  if (!parent) return;
  for (int32_t i = 0; i < parent->ControlCount(); ++i) {
    auto* f = dynamic_cast<TCustomWPForm*>(parent->Controls(i));
    if (f && f != form && f->Active()) DeactivateChildForm(f);
  }
}

// The siblings are deactivated before this form is activated, so that two of them do not look
// active at once. A form that is active already gets no second activation, but it is still raised
// and made the focused control of the parent's form.
void FocusDockedChildForm(TCustomWPForm* form) {
  if (!form || !form->Parent()) return;
  DeactivateOtherChildForms(form->Parent(), form);
  if (!form->Active()) {
    form->Perform(WM_ACTIVATE, WA_ACTIVE, 0);
    form->Perform(WM_NCACTIVATE, 1, 0);
  }
  if (form->Visible()) form->BringToFront();
  if (TCustomForm* parentForm = GetParentForm(form->Parent())) parentForm->SetFocusedControl(form);
}

TCustomWPForm* FindActiveChildWPForm(TWinControl* parent) {
  if (!parent) return nullptr;
  for (int32_t i = 0; i < parent->ControlCount(); ++i)
    if (auto* f = dynamic_cast<TCustomWPForm*>(parent->Controls(i)); f && f->Active()) return f;
  return nullptr;
}

// ---- scaling -----------------------------------------------------------------------------------

void TCustomWPForm::ChangeScale(int32_t m, int32_t d) {
  // A zero divisor would fail in the scaling below, and equal factors change nothing.
  if (m == d || d == 0) return;
  const int32_t left = Left(), top = Top();
  fRescaling = true;
  DisableAlign();
  TCustomForm::ChangeScale(m, d);
  // The inherited scaling can move the window. A top-level form goes back to its old corner and
  // just changes size, while a child keeps the position scaled along with its parent.
  if (!Parent()) SetBounds(left, top, Width(), Height());
  EnableAlign();
  SetMinMax(ScaleWPRect(fMinMax, m, d));
  SetWindowBorder(ScaleWPRect(fWindowBorder, m, d));
  UnborderedBorder = ScaleWPRect(UnborderedBorder, m, d);
  CaptionSize = {ScaleWPValue(CaptionSize.X, m, d), ScaleWPValue(CaptionSize.Y, m, d)};
  SnapBuffer = ScaleWPValue(SnapBuffer, m, d);
  // SetWindowBorder picked the border while UnborderedBorder still had its old scale, so the
  // choice is made again with the new one.
  SelectFrameSizes(fBordered);
  fRescaling = false;
}

// ---- messages ----------------------------------------------------------------------------------

void TCustomWPForm::PaintForm(TDIB& dib) {
  dib.FillRect(dib.GetClipRect(), SwapRBOpaque(ColorToRGB(Color())), 256);
  // Runs after the fill, so that what the handler draws through the canvas lies on top of the
  // background.
  if (OnPaint) OnPaint(this);
}

void TCustomWPForm::MouseWheelHandler(TMessage& m) {
  // A wheel turn nobody has handled yet goes to the toolkit's forwarding first. While the mouse is
  // captured it is swallowed as handled, unless wpWheelOnCapture is set, so a drag is not
  // disturbed by scrolling.
  if (m.Result == 0 && ((Options & wpWheelOnCapture) || !GetCapture())) {
    if (ForwardMouseWheel(this, m, true)) return;
  } else if (GetCapture() && !(Options & wpWheelOnCapture)) {
    m.Result = 1;
    return;
  }
  TCustomForm::MouseWheelHandler(m);
}

int64_t TCustomWPForm::TouchHitTest(const TTouchHitTestingInput& input) {
  int32_t best = 4095;
  int64_t answer = PackTouchEvaluation(best, input.Point);
  const auto consider = [&](const TRect& r) {
    const int64_t e = EvaluateTouchProximity(r, input);
    // The lowest score wins. On a tie the later candidate replaces the earlier one, so a control
    // is preferred to the form, which is considered before it.
    if (TouchEvaluationScore(e) > best) return;
    best = TouchEvaluationScore(e);
    answer = e;
  };
  TRect w{Left(), Top(), Left() + Width(), Top() + Height()};
  // The touch is compared in screen coordinates, whereas a child form's Left and Top count from
  // its parent.
  if (Parent()) {
    const TPoint o = Parent()->ClientToScreen({Left(), Top()});
    w = {o.X, o.Y, o.X + Width(), o.Y + Height()};
  }
  const uint32_t target = qcSolid | qcTouchTarget;
  const bool sizable = !Maximized() && !(FixedWidth() && FixedHeight()) && !(fNCBorder == TRect{});
  // A form that is a touch target itself offers its whole area; otherwise a sizable one offers
  // just its border strips, and a fixed direction has none.
  if ((fFormQuickFlags & target) == target) {
    consider(w);
  } else if (sizable) {
    if (!FixedHeight()) {
      consider({w.Left, w.Top, w.Right, w.Top + fNCBorder.Top});
      consider({w.Left, w.Bottom - fNCBorder.Bottom, w.Right, w.Bottom});
    }
    if (!FixedWidth()) {
      consider({w.Left, w.Top, w.Left + fNCBorder.Left, w.Bottom});
      consider({w.Right - fNCBorder.Right, w.Top, w.Right, w.Bottom});
    }
  }
  for (TControl* c : ControlList(this))
    if ((GetToolkitFlags(c) & target) == target && c->Visible() && c->Enabled()) {
      const TPoint tl = ClientToScreen({c->Left(), c->Top()});
      consider({tl.X, tl.Y, tl.X + c->Width(), tl.Y + c->Height()});
    }
  return answer;
}

void TCustomWPForm::HandleNCHitTest(TMessage& m) {
  m.Result = HTCLIENT;
  if (!fBordered || Align() != TAlign::alNone) return;
  TPoint c = ScreenToClient(LParamToPoint(m.LParam));
  // Client coordinates start inside the border, so adding it gives window coordinates. A point 2
  // above the client area with a top border of 4 comes out as y 2, which lies in the top edge.
  const int32_t x = c.X + fNCBorder.Left, y = c.Y + fNCBorder.Top;
  const int32_t w = Width(), h = Height();
  if (FixedHeight()) return;
  int32_t hit = y < fNCBorder.Top ? HTTOP : y >= h - fNCBorder.Bottom ? HTBOTTOM : HTCLIENT;
  if (FixedWidth()) {
    m.Result = hit;
    return;
  }
  if (hit == HTTOP || hit == HTBOTTOM) {
    // The corner zone takes a third of the edge but at most 13 pixels, so a narrow window keeps
    // some plain edge: 300 wide gives 13, 30 wide gives 10.
    const int32_t f = std::min(w / 3, 13);
    if (x < f) hit = hit == HTTOP ? HTTOPLEFT : HTBOTTOMLEFT;
    else if (x >= w - fNCBorder.Right - f + fNCBorder.Left) hit = hit == HTTOP ? HTTOPRIGHT : HTBOTTOMRIGHT;
  } else {
    if (x < fNCBorder.Left) hit = HTLEFT;
    else if (x >= w - fNCBorder.Right) hit = HTRIGHT;
    if (hit != HTCLIENT) {
      // The side edges have corner zones of their own, so a corner can be gripped along both of
      // its arms.
      const int32_t g = std::min(h / 3, 13);
      if (y < g) hit = hit == HTLEFT ? HTTOPLEFT : HTTOPRIGHT;
      else if (y >= h - fNCBorder.Bottom - g + fNCBorder.Top) hit = hit == HTLEFT ? HTBOTTOMLEFT : HTBOTTOMRIGHT;
    }
  }
  m.Result = hit;
}

void TCustomWPForm::HandleWindowPosChanging(TWindowPos& pos) {
  // With these flags set the caller need not fill in the fields. They get the present values, so
  // that the limits and the comparison at the end have real numbers to work on.
  if (pos.Flags & SWP_NOMOVE) {
    pos.X = Left();
    pos.Y = Top();
  }
  if (pos.Flags & SWP_NOSIZE) {
    pos.Cx = Width();
    pos.Cy = Height();
  }
  const TWindowPos proposed = pos;
  if (!ShuttingDown) {
    ConstrainPosition(pos.X, pos.Y, pos.Cy, pos.Cx);
    bool bordered = true;
    if (HandleAllocated() && IsIconic(fHandle)) {
      bordered = false;
    } else if (HandleAllocated() && IsZoomed(fHandle)) {
      bordered = false;
      TRect area;
      // A maximized child fills its parent. A top-level window fills the monitor nearest to the
      // proposed place, with or without the area the system reserves there, and falls back to the
      // proposed rectangle if that monitor cannot be queried.
      if (TWinControl* parent = Parent()) {
        area = parent->ClientRect();
      } else {
        TMonitorInfo info;
        if (GetMonitorInfo(MonitorFromRect({pos.X, pos.Y, pos.X + pos.Cx, pos.Y + pos.Cy}, MONITOR_DEFAULTTONEAREST),
                           info))
          area = FullMonitorMaximized ? info.Monitor : info.Work;
        else area = {pos.X, pos.Y, pos.X + pos.Cx, pos.Y + pos.Cy};
      }
      pos.X = area.Left;
      pos.Y = area.Top;
      pos.Cx = area.Width();
      pos.Cy = area.Height();
    }
    if (bordered != fBordered) {
      SelectFrameSizes(bordered);
      // The client area depends on the border just picked, and this flag makes the system ask for
      // it again with WM_NCCALCSIZE.
      pos.Flags |= SWP_FRAMECHANGED;
    }
  }
  // The system ignores the fields while these flags are set, so a flag is cleared when its values
  // were changed here.
  if (pos.X != proposed.X || pos.Y != proposed.Y) pos.Flags &= ~SWP_NOMOVE;
  if (pos.Cx != proposed.Cx || pos.Cy != proposed.Cy) pos.Flags &= ~SWP_NOSIZE;
}

void TCustomWPForm::HandleShowing(TMessage& m) {
  // A window that would open (partly) off the screen or its panel opens inside it.
  if (Showing()) FitIntoContainer();
  // TWPForm consumes this flag at its next WM_NCPAINT and redraws the window with its frame once.
  if (Showing() && fBordered && fWindowBorder == TRect{} && !Parent() && !ParentWindow()) FrameRedrawPending = true;
  // The platform's window animation does nothing here, so the main form needs no switch.
  if (!Parent() && NoActivate && Showing() && HandleAllocated()) {
    // Replaces the inherited handling, so the show event and the visible state are done by hand.
    // Minimized and normal windows are shown with the commands that do not activate.
    DoShow();
    FormState |= fsVisible;
    const TWindowState state = WindowState();
    ShowWindow(fHandle, state == TWindowState::wsMinimized   ? SW_SHOWMINNOACTIVE
                        : state == TWindowState::wsMaximized ? SW_SHOWMAXIMIZED
                                                             : SW_SHOWNOACTIVATE);
    return;
  }
  TCustomForm::Dispatch(m);
  // A child form that showed or hid changes what covers its parent: the paint list is worked
  // out again, and the parent paints where a hidden form stood.
  if (TWinControl* parent = Parent(); parent && parent->HandleAllocated()) {
    InvalidatePaintList(parent);
    if (!Showing()) {
      const TRect r = BoundsRect();
      RedrawWindow(parent->Handle(), &r, 0, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
  }
}

void TCustomWPForm::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_NCCALCSIZE: {
      if (fBordered) {
        // A non-zero WParam means that LParam points to a structure whose first rectangle is the
        // proposed window; otherwise it points to the rectangle itself.
        TRect& r = m.WParam ? reinterpret_cast<TNCCalcSizeParams*>(m.LParam)->Rgrc[0] : *reinterpret_cast<TRect*>(m.LParam);
        // The lower bound keeps the client area from turning inside out: a window 6 wide with
        // borders of 4 gets left 4 and right 4, an empty area, instead of right 2.
        r = {r.Left + fNCBorder.Left, r.Top + fNCBorder.Top, std::max(r.Left + fNCBorder.Left, r.Right - fNCBorder.Right),
             std::max(r.Top + fNCBorder.Top, r.Bottom - fNCBorder.Bottom)};
      }
      m.Result = 0;
      return;
    }
    case WM_NCHITTEST: HandleNCHitTest(m); return;
    case WM_GETMINMAXINFO: {
      TCustomForm::Dispatch(m);
      auto* mm = reinterpret_cast<TMinMaxInfo*>(m.LParam);
      // The smallest track size comes from CaptionSize, not from the minimum, so that a collapsed
      // form is allowed. It is set after the inherited handling so that these values stand.
      mm->MinTrackSize = {FrameWidth() + CaptionSize.X, FrameHeight() + CaptionSize.Y};
      mm->MaxTrackSize = {FrameWidth() + fMinMax.Right, FrameHeight() + fMinMax.Bottom};
      return;
    }
    case WM_WINDOWPOSCHANGING: {
      if (auto* pos = reinterpret_cast<TWindowPos*>(m.LParam)) HandleWindowPosChanging(*pos);
      // The program snaps itself: the platform's snapping stays off meanwhile.
      const bool snap = ScreenSnap;
      ScreenSnap = false;
      TCustomForm::Dispatch(m);
      ScreenSnap = snap;
      return;
    }
    case WM_WINDOWPOSCHANGED:
      StoreRestoreSize();
      break;
    case WM_SIZING: {
      auto* r = reinterpret_cast<TRect*>(m.LParam);
      if (r) {
        // The rectangle is corrected in place, and the system goes on sizing with the result.
        SnapFormRect(this, int32_t(m.WParam), *r);
        // Repainting of the parent is held back just for a real size change; WM_WPUNLOCKPARENT
        // releases it and works off the waiting paint messages.
        if (r->Width() != Width() || r->Height() != Height()) LockParentDuringSizing(this);
      }
      m.Result = 1;
      return;
    }
    case WM_WPUNLOCKPARENT:
      UnlockWindowUpdateOnce(Parent());
      ProcessPaintMessages(256);
      return;
    // Reports the background as erased, so nothing is cleared before the bitmap covers it and the
    // window does not flicker.
    case WM_ERASEBKGND: m.Result = 1; return;
    case WM_PAINT:
      // A WParam means painting into a given device context, which is left to the inherited
      // handler.
      if (!m.WParam) {
        PaintWindowControl(this, nullptr);
        return;
      }
      break;
    case CM_PAINTBITMAP: {
      auto* dib = reinterpret_cast<TDIB*>(m.LParam);
      // The canvas is tied to the bitmap just for the length of this call. Drawing through it
      // outside PaintForm and its OnPaint finds no bitmap.
      fQuickCanvas->DIB = dib;
      fQuickCanvas->SetBitmap(dib);
      if (dib) PaintForm(*dib);
      fQuickCanvas->SetBitmap(nullptr);
      fQuickCanvas->DIB = nullptr;
      m.Result = 1;
      return;
    }
    case WM_SETCURSOR:
      TCustomForm::Dispatch(m);
      // HTERROR is what the system reports over a window that takes no input, such as one behind a
      // modal dialog. The default cursor then replaces the one left from before.
      if (LoWordSigned(m.LParam) == HTERROR && (HWND(m.WParam) == fHandle || ModalLevel > 0)) {
        kw::SetCursor(Screen ? Screen->Cursors(crDefault) : 0);
        m.Result = 1;
      }
      return;
    case CM_SHOWINGCHANGED: HandleShowing(m); return;
    case WM_GESTURENOTIFY: {
      // An open menu of ours keeps the form from starting gestures, unless the press that
      // starts them closed it.
      TOpenPopupMenu menu;
      fGesturesBlocked = GetOpenPopupMenu && GetOpenPopupMenu(menu) && !menu.ClosedByClick && menu.Window != fHandle;
      if (fGesturesBlocked) {
        m.Result = 1;
        return;
      }
      break;
    }
    case WM_TOUCH:
      if (TouchEngine) TouchEngine->TouchMessage(this, m);
      // The engine sees the touch first, and the inherited handling still follows.
      break;
    case WM_TOUCHHITTESTING:
      if (m.LParam) {
        m.Result = intptr_t(TouchHitTest(*reinterpret_cast<const TTouchHitTestingInput*>(m.LParam)));
        return;
      }
      break;
    case CM_CONTROLCHANGE:
    case CM_CONTROLLISTCHANGE:
      // The list was worked out for the old set of children and has to be built again.
      InvalidatePaintList(this);
      break;
    default: break;
  }
  TCustomForm::Dispatch(m);
}

// ---- TUnpaintedWPForm --------------------------------------------------------------------------

TUnpaintedWPForm::TUnpaintedWPForm(TComponent* owner) : TCustomWPForm(owner) {}

TUnpaintedWPForm::~TUnpaintedWPForm() {
  CaptionBar = nullptr;
  // The hook procedure reads this pointer at a later press, so it must not outlive the form.
  if (gModalHookForm == this) gModalHookForm = nullptr;
  if (gCurrentWPForm == this) gCurrentWPForm = nullptr;
}

void TUnpaintedWPForm::DoShow() {
  TCustomWPForm::DoShow();
  // A child form that appears takes the focus and becomes the active control of the form around
  // it, unless its flags keep it out of activation.
  if (Parent() && !(FormQuickFlags() & kWPNoChildActivate)) {
    ActivateChildForm();
    if (TCustomForm* form = GetParentForm(Parent()); form && CanFocus()) form->SetActiveControl(this);
  }
}

void TUnpaintedWPForm::DoHide() {
  TCustomWPForm::DoHide();
  if (gCurrentWPForm == this) gCurrentWPForm = nullptr;
  // Passes the focus on, so that it does not stay with a hidden window.
  if (Parent()) FocusNextSibling();
}

void TUnpaintedWPForm::Deactivate() {
  TCustomWPForm::Deactivate();
  // The form being left is remembered, so it can still be found while another window is active. A
  // form that is hiding is not recorded.
  if (IsShowing()) gCurrentWPForm = this;
}

TModalResult TUnpaintedWPForm::ShowModal() {
  if (FormStyle() == TFormStyle::fsStayOnTop) SetFormStyle(TFormStyle::fsNormal);
  // Blocks until the dialog ends. When a nested dialog returns, the outer one still counts in
  // ModalLevel, so the hook stays for it.
  const TModalResult result = TCustomWPForm::ShowModal();
  // The hook goes with the last modal run, not with the dialog's deactivation: here a click
  // activates its window before the hook sees the press.
  if (ModalLevel == 0 && gModalMouseHook) {
    UnhookWindowsHookEx(gModalMouseHook);
    gModalMouseHook = 0;
    gModalHookForm = nullptr;
  }
  return result;
}

void TUnpaintedWPForm::SetFocus() {
  if (Parent() && !Active() && HandleAllocated()) kw::SetFocus(fHandle);
  TCustomWPForm::SetFocus();
}

void TUnpaintedWPForm::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_ACTIVATE:
      // One modal dialog open: a right press on another window's frame cancels it.
      if ((m.WParam & 0xFFFF) != WA_INACTIVE && ModalLevel == 1 && !gModalMouseHook && (FormState & fsModal)) {
        gModalMouseHook = SetWindowsHookEx(WH_MOUSE, ModalMouseHookProc, 0, 0);
        gModalHookForm = this;
      }
      break;
    case WM_MOUSEACTIVATE:
      // The system activates just the top-level window on a press, so an inactive child form is
      // activated here, before the press itself arrives.
      if (Parent() && !Active()) ActivateChildForm();
      break;
    case CM_TEXTCHANGED:
      // A caption bar shows the caption and repaints its text alone; the form paints no caption
      // of its own, so repainting all of it (the default) would repaint the window for a title.
      if (CaptionBar) {
        CaptionBar->SetCaption(Caption());
        return;
      }
      break;
    default: break;
  }
  TCustomWPForm::Dispatch(m);
}

// ---- TWPForm ----------------------------------------------------------------------------------

TWPForm::TWPForm(TComponent* owner) : TUnpaintedWPForm(owner) { Wallpaper.ColorSource = this; }

void TWPForm::SetBmp(TDIB* bitmap) {
  Wallpaper.Bitmap = bitmap;
  InvalidateForm();
}

void TWPForm::SetWindowBorder(const TRect& r) {
  // The part of the bitmap under the frame is skipped when the client area is painted.
  Wallpaper.Offset = {-r.Left, -r.Top};
  // Follows the new offset, because the frame change in the inherited call can cause painting that
  // needs it.
  TUnpaintedWPForm::SetWindowBorder(r);
}

void TWPForm::PaintForm(TDIB& dib) {
  if (dib.ClipIsEmpty()) return;
  if (Options & wpPlainBackground) {
    dib.FillRect(dib.GetClipRect(), ColorToPixel(Color()), 256);
  } else {
    const TRect border = Wallpaper.Border;
    // The wallpaper is painted with the border in force, which differs from the stored one while
    // maximized. The stored value is put back because WM_NCPAINT uses the same wallpaper.
    Wallpaper.Border = fNCBorder;
    PaintWallpaperDIB(Wallpaper, dib, Width(), 256, Height());
    Wallpaper.Border = border;
  }
  if (OnPaint) OnPaint(this);
}

void TWPForm::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_NCACTIVATE:
      TUnpaintedWPForm::Dispatch(m);
      // The caption follows each WM_NCACTIVATE, including those that DeactivateChildForm and
      // FocusDockedChildForm send to child forms.
      if (CaptionBar) CaptionBar->SetFocusLevel(m.WParam ? 1 : 0);
      return;
    case WM_NCPAINT:
      if (FrameRedrawPending) {
        // Cleared before the redraw: RDW_UPDATENOW sends WM_NCPAINT again at once, and a flag
        // still set would repeat this without end.
        FrameRedrawPending = false;
        RedrawWindow(fHandle, nullptr, 0, RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      }
      PaintWindowBorder(this, HRGN(m.WParam), Wallpaper, FrameLineCount);
      // Not passed on, so the system draws no frame over the one painted here.
      m.Result = 0;
      return;
    default: break;
  }
  TUnpaintedWPForm::Dispatch(m);
}

}  // namespace kw
