// The window routines of the window utilities: redraw and update locks, window regions, the
// system's window animation, minimizing and restoring the application, form routines, the
// work area, the picture filter and the taskbar.
#include <algorithm>

#include "gui/base/Graphic.h"
#include "gui/base/WinTools.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Form.h"
#include "gui/vcl/Menus.h"
#include "platform/WinMessages.h"
#include "platform/WinPaint.h"
#include "platform/WinRegion.h"
#include "platform/WinScreen.h"
#include "platform/WinWindows.h"

namespace kw {

namespace {

// The window whose drawing LockWindowUpdateOnce locked.
HWND gLockedWindow = 0;

// Covers the frame, the children and the background as well as the client area, since what was not
// drawn while a window was locked has to be painted again.
constexpr uint32_t kFullRedraw = RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE;

// Gives null for a null control, for one that is not a TWinControl and for one whose handle is not
// allocated yet, so callers use Handle() after a single test.
TWinControl* WindowOf(TControl* control) {
  auto* w = dynamic_cast<TWinControl*>(control);
  return w && w->HandleAllocated() ? w : nullptr;
}

}  // namespace

void SetRedrawOff(TControl* control) {
  if (TWinControl* w = WindowOf(control); w && w->Visible()) SendMessage(w->Handle(), WM_SETREDRAW, 0, 0);
}

void SetRedrawOn(TControl* control, uint32_t redrawFlags) {
  TWinControl* w = WindowOf(control);
  // Hidden windows are skipped because the default handling of WM_SETREDRAW with 1 also sets the
  // visible style, which would make them appear.
  if (!w || !w->Visible()) return;
  SendMessage(w->Handle(), WM_SETREDRAW, 1, 0);
  RedrawWindow(w->Handle(), nullptr, 0, redrawFlags);
}

void BeginRedrawLock(TControl* control) {
  auto* w = dynamic_cast<TWinControl*>(control);
  if (!w) return;
  // The count lets locks nest: after Begin, Begin, End, End the window gets one WM_SETREDRAW off
  // at the start and one on at the end.
  if (w->RedrawLockCount++ == 0) SetRedrawOff(w);
}

void EndRedrawLock(TControl* control) {
  auto* w = dynamic_cast<TWinControl*>(control);
  // An End without a matching Begin is ignored, which keeps the count from going negative and
  // spoiling the next pair.
  if (!w || w->RedrawLockCount <= 0) return;
  if (--w->RedrawLockCount == 0) SetRedrawOn(w, kFullRedraw);
}

bool LockWindowUpdateOnce(TControl* control) {
  TWinControl* w = WindowOf(control);
  // One window can hold the lock at a time, so this also fails when the same window already holds
  // it.
  if (!w || gLockedWindow) return false;
  if (LockWindowUpdate(w->Handle())) gLockedWindow = w->Handle();
  return gLockedWindow != 0;
}

void UnlockWindowUpdateOnce(TControl* control) {
  TWinControl* w = WindowOf(control);
  // Just the window that took the lock may release it; calls for other controls leave the lock in
  // place.
  if (!w || !gLockedWindow || w->Handle() != gLockedWindow) return;
  gLockedWindow = 0;
  LockWindowUpdate(0);
  RedrawWindow(w->Handle(), nullptr, 0, kFullRedraw);
}

void HideWindowRegion(TControl* control) {
  TWinControl* w = WindowOf(control);
  if (!w) return;
  const HRGN empty = CreateRectRgn(0, 0, 0, 0);
  // After a successful SetWindowRgn the system owns the region, so it is deleted here on failure
  // alone.
  if (!SetWindowRgn(w->Handle(), empty, false)) DeleteRgn(empty);
}

void ClearWindowRegion(TControl* control) {
  TWinControl* w = WindowOf(control);
  if (!w) return;
  SetWindowRgn(w->Handle(), 0, true);
  UpdateWindow(w->Handle());
}

bool IsWindowAnimationOn() { return false; }

void SetWindowAnimation(bool) {}

bool ShowWindowNoAnimation(HWND wnd, int32_t showCommand) { return ShowWindow(wnd, showCommand); }

void MinimizeApp() {
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  // The IsIconic test keeps NormalizeTopMosts from running again for a form that is already
  // minimized. RestoreApp undoes the two steps in reverse order.
  if (!main || !main->HandleAllocated() || IsIconic(main->Handle())) return;
  Application->NormalizeTopMosts();
  ShowWindowNoAnimation(main->Handle(), SW_MINIMIZE);
}

void RestoreApp() {
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  if (!main || !main->HandleAllocated() || !IsIconic(main->Handle())) return;
  ShowWindowNoAnimation(main->Handle(), SW_RESTORE);
  Application->RestoreTopMosts();
}

// A hidden form is shown; a visible one is closed if it is active, or if closeTopLevel is set and
// it has no parent; otherwise it gets the focus.
void ShowCloseOrFocusForm(TCustomForm* form, bool closeTopLevel) {
  if (!form) return;
  if (!form->Visible()) form->Show();
  else if (form->Active() || (closeTopLevel && !form->Parent())) form->Close();
  else form->SetFocus();
}

TCustomForm* ParentCustomForm(TControl* control) { return GetParentForm(control); }

// A control counts as within itself. A null container gives false, because the walk ends before it
// compares null.
bool ControlIsWithin(TControl* control, TControl* container) {
  for (TControl* c = control; c; c = c->Parent())
    if (c == container) return true;
  return false;
}

// A menu item has no font of its own here, so the control that owns its menu supplies one. Null
// means neither way led to a control.
TFont* FontOfSender(TObject* sender) {
  if (auto* control = dynamic_cast<TControl*>(sender)) return &control->Font();
  if (auto* item = dynamic_cast<TMenuItem*>(sender))
    if (TMenu* menu = item->GetParentMenu())
      if (auto* owner = dynamic_cast<TControl*>(menu->Owner())) return &owner->Font();
  return nullptr;
}

void GetWorkArea(TRect& r) {
  r = GetPrimaryWorkArea();
  // An empty work area is replaced by the full screen size.
  if (r.Width() <= 0 || r.Height() <= 0) r = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

int32_t GetWorkAreaHeight() {
  TRect r;
  GetWorkArea(r);
  return r.Height();
}

// The limits stay inside the signed 16-bit range: 40000 becomes 32000.
int32_t ClampToSmallCoord(int32_t value) { return std::clamp(value, -32000, 32000); }

// With "png" described as "PNG image" the text is "All (*.png)|*.png|PNG image (*.png)|*.png".
// With no registered formats it is empty.
void GetGraphicFilter(std::string& text) {
  std::string all, each;
  for (const auto& [ext, description] : RegisteredFileFormats()) {
    all += (all.empty() ? "*." : ";*.") + ext;
    each += "|" + description + " (*." + ext + ")|*." + ext;
  }
  text = all.empty() ? std::string() : "All (" + all + ")|" + all + each;
}

void SetTaskbarAutoHide(int32_t) {}

}  // namespace kw
