/*
 * Implements a form as a top-level window, or as a plain child control when it has a parent:
 * window styles, showing, closing, modal running, focus and activation. Window messages enter
 * through Dispatch, which hands them to methods such as Close, HandleActivate and ShowingChanged.
 * Settings are kept in fields and pushed to the window when it exists; otherwise CreateParams,
 * CreateWnd or ShowingChanged applies them later. ShowModal runs its own message loop, which other
 * code ends by setting ModalResult. fActiveControl is where focus goes when the form is active,
 * while fFocusedControl is the last one reported as focused.
 */
#include "gui/vcl/Form.h"

#include <algorithm>
#include <cstdlib>

#include "core/EngineState.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "gui/vcl/Screen.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinPaint.h"
#include "platform/WinScreen.h"

namespace kw {

namespace {

const char* const kFormClass = "TKwForm";

TRect CenteredIn(const TRect& area, int32_t width, int32_t height) {
  // A 320 by 240 form in an area of 1920 by 1040 at the origin gets left 800 and top 400. One
  // larger than the area sticks out on both sides: 2000 wide gives left -40.
  const int32_t left = area.Left + (area.Width() - width) / 2, top = area.Top + (area.Height() - height) / 2;
  return {left, top, left + width, top + height};
}

// Disables the other enabled, visible top-level windows of the thread; answers them.
std::vector<HWND> DisableTaskWindows(HWND keep) {
  std::vector<HWND> disabled;
  const uint32_t thread = GetCurrentThreadId();
  for (HWND wnd : EnumWindows()) {
    if (wnd == keep || GetWindowThreadProcessId(wnd, nullptr) != thread) continue;
    // Windows already disabled are left off the list, so closing a nested dialog does not enable
    // what an outer one disabled.
    if (!IsWindowVisible(wnd) || !IsWindowEnabled(wnd)) continue;
    EnableWindow(wnd, false);
    disabled.push_back(wnd);
  }
  return disabled;
}

void EnableTaskWindows(const std::vector<HWND>& windows) {
  // A window may have been destroyed while the dialog ran, hence the check.
  for (HWND wnd : windows)
    if (IsWindow(wnd)) EnableWindow(wnd, true);
}

}  // namespace

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner), fCanvas(new TControlCanvas(this)) {
  FormState |= fsCreating;
  ControlStyle = csAcceptsControls | csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks;
  fVisible = false;
  SetColor(clBtnFace);
  SetBounds(0, 0, 320, 240);
  if (Screen) Screen->AddForm(this);
  FormState &= ~fsCreating;
}

TCustomForm::~TCustomForm() {
  Destroying();
  // The handler runs while the window and canvas still exist and the form is still known to the
  // screen and the application.
  if (OnDestroy) OnDestroy(this);
  if (Screen) Screen->RemoveForm(this);
  if (Application) Application->FormDestroyed(this);
  // The window goes while the form is whole.
  DestroyHandle();
  // The canvas outlives the window because PaintWindow draws through it.
  delete fCanvas;
  fCanvas = nullptr;
}

// ---- creation ----------------------------------------------------------------------------------

void TCustomForm::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.WinClassName = kFormClass;
  if (Parent()) return;  // a form inside another control is a child window
  // Assigned rather than added: the style the base class built for a child window is replaced.
  // What a top-level form still needs, such as WS_DISABLED below, has to be set again.
  p.Style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  switch (fBorderStyle) {
    case TFormBorderStyle::bsNone: p.Style |= WS_POPUP; break;
    case TFormBorderStyle::bsSingle:
    case TFormBorderStyle::bsToolWindow: p.Style |= WS_CAPTION | WS_BORDER; break;
    case TFormBorderStyle::bsDialog: p.Style |= WS_POPUP | WS_CAPTION | WS_DLGFRAME; break;
    default: p.Style |= WS_CAPTION | WS_THICKFRAME; break;
  }
  if (fBorderStyle != TFormBorderStyle::bsNone) {
    if (BorderIcons & biSystemMenu) p.Style |= WS_SYSMENU;
    if (BorderIcons & biMinimize) p.Style |= WS_MINIMIZEBOX;
    if (BorderIcons & biMaximize) p.Style |= WS_MAXIMIZEBOX;
  }
  if (fBorderStyle == TFormBorderStyle::bsToolWindow || fBorderStyle == TFormBorderStyle::bsSizeToolWin)
    p.ExStyle |= WS_EX_TOOLWINDOW;
  if (fFormStyle == TFormStyle::fsStayOnTop) p.ExStyle |= WS_EX_TOPMOST;
  if (fAlphaBlend) p.ExStyle |= WS_EX_LAYERED;
  if (!fEnabled) p.Style |= WS_DISABLED;
  // Owned by the running modal form, else the main window (the main window itself by the
  // application's hidden window), unless a parent window is given.
  p.WndParent = ParentWindow() ? ParentWindow() : (Application ? Application->PopupOwnerWindow() : 0);
}

void TCustomForm::CreateWnd() {
  TWinControl::CreateWnd();
  // A layered window does not appear until its attributes are set, so a new window gets its alpha
  // at once.
  ApplyAlpha();
}

void TCustomForm::SetBorderStyle(TFormBorderStyle style) {
  if (style == fBorderStyle) return;
  fBorderStyle = style;
  // The border is chosen in CreateParams, so the window is made again to take it on.
  RecreateWnd();
}

void TCustomForm::SetFormStyle(TFormStyle style) {
  if (style == fFormStyle) return;
  fFormStyle = style;
  // Staying on top is a matter of window order and can change in place; the flags keep position,
  // size and activation as they are. Without a window, CreateParams applies the style later.
  if (HandleAllocated() && !Parent())
    SetWindowPos(fHandle, style == TFormStyle::fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TCustomForm::SetAlphaBlend(bool on) {
  if (on == fAlphaBlend) return;
  fAlphaBlend = on;
  if (!HandleAllocated() || Parent()) return;
  const intptr_t ex = GetWindowLongPtr(fHandle, GWL_EXSTYLE);
  // The layered bit goes on before ApplyAlpha, since the alpha call works on layered windows. When
  // blending is turned off, ApplyAlpha does nothing.
  SetWindowLongPtr(fHandle, GWL_EXSTYLE, on ? (ex | WS_EX_LAYERED) : (ex & ~intptr_t(WS_EX_LAYERED)));
  ApplyAlpha();
}

void TCustomForm::SetAlphaBlendValue(uint8_t value) {
  if (value == fAlphaBlendValue) return;
  // The value is kept even while blending is off and takes effect when it is turned on.
  fAlphaBlendValue = value;
  ApplyAlpha();
}

void TCustomForm::ApplyAlpha() {
  if (fAlphaBlend && HandleAllocated() && !Parent())
    SetLayeredWindowAttributes(fHandle, 0, fAlphaBlendValue, LWA_ALPHA);
}

TMonitor* TCustomForm::Monitor() {
  if (!Screen) return nullptr;
  return HandleAllocated() ? Screen->MonitorFromWindow(fHandle) : Screen->MonitorFromRect(BoundsRect());
}

// ---- showing -----------------------------------------------------------------------------------

TWindowState TCustomForm::WindowState() const {
  // A visible window is asked directly, because the user can minimize or maximize it without
  // passing through SetWindowState. Otherwise the state last requested is the answer.
  if (fHandle && IsWindow(fHandle) && IsWindowVisible(fHandle)) {
    if (IsIconic(fHandle)) return TWindowState::wsMinimized;
    if (IsZoomed(fHandle)) return TWindowState::wsMaximized;
    return TWindowState::wsNormal;
  }
  return fWindowState;
}

void TCustomForm::SetWindowState(TWindowState state) {
  fWindowState = state;
  // For a form not yet showing, the stored state is enough: ShowingChanged turns it into the show
  // command.
  if (!fHandle || !Showing() || Parent()) return;
  ShowWindow(fHandle, state == TWindowState::wsMaximized   ? SW_MAXIMIZE
                      : state == TWindowState::wsMinimized ? SW_MINIMIZE
                                                           : SW_RESTORE);
}

void TCustomForm::ApplyPosition() {
  if (fPositioned || Parent()) return;
  // Set whatever Position says, so placing happens at the first showing and a form the user has
  // moved stays there when shown again.
  fPositioned = true;
  TRect area;
  switch (Position) {
    case TPosition::poScreenCenter: area = GetPrimaryWorkArea(); break;
    case TPosition::poDesktopCenter:
      area = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
              GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
              GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
      break;
    case TPosition::poMainFormCenter:
    case TPosition::poOwnerFormCenter: {
      TCustomForm* over = Position == TPosition::poMainFormCenter ? (Application ? Application->MainForm() : nullptr)
                                                                  : dynamic_cast<TCustomForm*>(Owner());
      // Falls back to the primary work area when there is no main form, when the owner is not a
      // form, or when the form would be centered on itself.
      area = over && over != this ? over->BoundsRect() : GetPrimaryWorkArea();
      break;
    }
    default: return;
  }
  const TRect r = CenteredIn(area, Width(), Height());
  SetBounds(r.Left, r.Top, Width(), Height());
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

void TCustomForm::ShowingChanged() {
  if (!fHandle) return;
  if (Parent()) {
    TMessage m{CM_SHOWINGCHANGED, 0, 0, 0};
    // Calls the base version by name: the form's own Dispatch would send CM_SHOWINGCHANGED
    // straight back here without end.
    TWinControl::Dispatch(m);
    return;
  }
  if (Showing()) {
    // OnShow comes before placing, so a size or Position set in the handler still counts, and
    // before ShowWindow, so the user does not see the change.
    DoShow();
    ApplyPosition();
    FormState |= fsVisible;
    const int32_t cmd = fWindowState == TWindowState::wsMaximized   ? SW_SHOWMAXIMIZED
                        : fWindowState == TWindowState::wsMinimized ? SW_SHOWMINIMIZED
                                                                    : SW_SHOWNORMAL;
    ShowWindow(fHandle, cmd);
  } else {
    DoHide();
    FormState &= ~fsVisible;
    ShowWindow(fHandle, SW_HIDE);
  }
}

// ---- closing -----------------------------------------------------------------------------------

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}

void TCustomForm::Close() {
  // A modal form just records the cancel; the ShowModal loop sees it and asks OnCloseQuery and
  // OnClose through CloseModal.
  if (FormState & fsModal) {
    ModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = TCloseAction::caHide;
  DoClose(action);
  if (action == TCloseAction::caNone) return;
  const bool main = Application && Application->MainForm() == this;
  // For the main form, an action other than caNone ends the application, even caHide or
  // caMinimize.
  if (main) {
    Application->Terminate();
  } else if (action == TCloseAction::caHide) {
    Hide();
  } else if (action == TCloseAction::caMinimize) {
    SetWindowState(TWindowState::wsMinimized);
  } else {
    Release();
  }
}

void TCustomForm::CloseModal() {
  // A refused query leaves caNone in place, which resets ModalResult below and keeps the modal
  // loop running.
  TCloseAction action = TCloseAction::caNone;
  if (CloseQuery()) {
    action = TCloseAction::caHide;
    DoClose(action);
  }
  if (action == TCloseAction::caNone) ModalResult = mrNone;
  else if (action == TCloseAction::caFree) Release();
}

TModalResult TCustomForm::ShowModal() {
  // The form must start hidden, enabled and not already modal, because Show below is what brings
  // it up inside the modal state.
  if (Visible() || !Enabled() || (FormState & fsModal))
    throw EInvalidOperation("Cannot make a visible window modal");
  // A stay-on-top form would cover what it opens; modal, it is a normal form.
  if (fFormStyle == TFormStyle::fsStayOnTop) SetFormStyle(TFormStyle::fsNormal);
  // A control still holding the mouse would keep getting its messages while the dialog is open.
  ReleaseCapture();
  FormState |= fsModal;
  TModalScope modal;
  // Both windows are noted before others are disabled and the dialog shown, as those steps move
  // activation and focus.
  const HWND previous = GetActiveWindow();
  // The window that had the keyboard gets it back when the dialog closes (a child window of a
  // panel would otherwise leave it to its top-level window's other children).
  const HWND previousFocus = kw::GetFocus();
  // Handle() creates the window if needed, so that the form can be left out of the disabling.
  const std::vector<HWND> disabled = DisableTaskWindows(Handle());
  ModalResult = mrNone;
  Show();
  SetActiveWindow(fHandle);
  while (ModalResult == mrNone) {
    if (!Application) break;
    Application->HandleMessage();
    // When the application is ending, the result is set without CloseModal, so OnCloseQuery cannot
    // hold the loop open.
    if (Application->Terminated()) ModalResult = mrCancel;
    else if (ModalResult != mrNone) CloseModal();
  }
  // Copied now, since handlers run by the steps below could change ModalResult.
  const TModalResult result = ModalResult;
  // The other windows are enabled before the form hides; with its owner still disabled, Windows
  // could activate another program's window instead.
  EnableTaskWindows(disabled);
  if (previous && IsWindow(previous)) SetActiveWindow(previous);
  // Focus goes back only if that window can still take it and its top-level window is the active
  // one: a window now closed, hidden or disabled is passed over.
  if (previousFocus && previousFocus != fHandle && IsWindow(previousFocus) && IsWindowVisible(previousFocus) &&
      IsWindowEnabled(previousFocus) && GetAncestor(previousFocus, GA_ROOT) == GetActiveWindow())
    kw::SetFocus(previousFocus);
  FormState &= ~fsModal;
  if (!(ComponentState() & csDestroying)) Hide();
  return result;
}

void TCustomForm::Release() {
  // The posted message lets handlers still running on this form finish before it is deleted.
  // Without a window there is no queue to post to and the form is gone on return, so callers must
  // not use it afterwards.
  if (HandleAllocated()) PostMessage(fHandle, CM_RELEASE, 0, 0);
  else delete this;
}

// ---- focus -------------------------------------------------------------------------------------

bool TCustomForm::CanFocus() { return Visible() && Enabled(); }

void TCustomForm::SetActiveControl(TWinControl* control) {
  if (control == fActiveControl) return;
  // Null is allowed and clears the choice. While loading, CanFocus is not asked, as the control
  // may not be ready to be shown yet.
  if (control && (control == this || GetParentForm(control) != this || (!IsLoading() && !control->CanFocus())))
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  fActiveControl = control;
  // An inactive form just remembers the control; HandleActivate focuses it later.
  if (!IsLoading() && fActive) SetWindowFocus();
}

void TCustomForm::FocusControl(TWinControl* control) {
  // Read first, because an active form already moves the focus in SetActiveControl; an inactive
  // one still has to be activated by SetFocus.
  const bool wasActive = fActive;
  SetActiveControl(control);
  if (!wasActive) SetFocus();
}

void TCustomForm::SetFocus() {
  if (!fActive) {
    if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
    SetActiveWindow(Handle());
  }
  SetWindowFocus();
}

void TCustomForm::SetWindowFocus() {
  // If the active control is hidden or disabled, the form's own window takes the focus so that
  // keys still reach the form.
  TWinControl* target = fActiveControl && fActiveControl->CanFocus() ? fActiveControl : this;
  if (target->HandleAllocated() || target == this) kw::SetFocus(target->Handle());
}

bool TCustomForm::SetFocusedControl(TWinControl* control) {
  if (ComponentState() & csDestroying) return false;
  // Focus on the form itself does not replace the remembered control, which gets it back at the
  // next activation.
  if (control != this) fActiveControl = control;
  if (Screen) Screen->SetFocusedControl(this, control);
  if (control == fFocusedControl) return true;
  // Going from an edit in panel A to one in panel B on the same page, the first edit and panel A
  // get CM_EXIT, then panel B and the second edit get CM_ENTER; the shared page gets neither.
  TWinControl* old = fFocusedControl;
  fFocusedControl = control;
  // Leave the old control's chain up to what the new one shares with it, then enter the new
  // chain from the outside in.
  for (TWinControl* w = old; w && w != this && !w->ContainsControl(control); w = w->Parent())
    w->Perform(CM_EXIT, 0, 0);
  std::vector<TWinControl*> entered;
  for (TWinControl* w = control; w && w != this && !(old && w->ContainsControl(old)); w = w->Parent())
    entered.push_back(w);
  for (auto it = entered.rbegin(); it != entered.rend(); ++it) (*it)->Perform(CM_ENTER, 0, 0);
  Perform(CM_FOCUSCHANGED, 0, intptr_t(control));
  return true;
}

void TCustomForm::DefocusControl(TWinControl* control, bool removing) {
  if (!control) return;
  // On removal the parent takes over as the focused control, so the next focus change does not
  // walk up from a control that has left.
  if (removing && control->ContainsControl(fFocusedControl)) fFocusedControl = control->Parent();
  if (control->ContainsControl(fActiveControl)) fActiveControl = nullptr;
}

// ---- messages ----------------------------------------------------------------------------------

void TCustomForm::Activate() {
  if (OnActivate) OnActivate(this);
}

void TCustomForm::Deactivate() {
  if (OnDeactivate) OnDeactivate(this);
}

void TCustomForm::HandleActivate(TMessage& m) {
  // The high word of WParam tells whether the window is minimized, so it is masked off before the
  // comparison.
  const bool active = (m.WParam & 0xFFFF) != WA_INACTIVE;
  // Repeated messages with the same state stop here and do not raise the events twice.
  if (active == fActive) return;
  fActive = active;
  if (active) {
    FormState |= fsActivated;
    if (Screen) Screen->SetActiveForm(this);
    Activate();
    SetWindowFocus();
  } else {
    Deactivate();
    if (Screen) Screen->SetActiveForm(nullptr, this);
  }
}

bool TCustomForm::DialogKeyOfForm(TMessage& m) {
  const uint32_t key = uint32_t(m.WParam);
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  switch (key) {
    case VK_TAB:
      // Ctrl+Tab is left unhandled for others to use.
      if (GetKeyState(VK_CONTROL) < 0) return false;
      SelectNext(fActiveControl, !shift, true);
      return true;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      if (!fActiveControl || !fActiveControl->Parent()) return false;
      // Arrow keys move among the controls of the active control's own parent: right and down go
      // forward, left and up back.
      fActiveControl->Parent()->SelectNext(fActiveControl, key == VK_RIGHT || key == VK_DOWN, false);
      return true;
    default: return false;
  }
}

void TCustomForm::SnapToWorkArea(TWindowPos& pos) {
  if (!ScreenSnap || Parent() || (pos.Flags & SWP_NOMOVE)) return;
  TMonitorInfo info;
  if (!GetMonitorInfo(MonitorFromRect({pos.X, pos.Y, pos.X + Width(), pos.Y + Height()}, MONITOR_DEFAULTTONEAREST),
                      info))
    return;
  const TRect w = info.Work;
  // A pure move carries no valid size, so the current one is used.
  const int32_t width = (pos.Flags & SWP_NOSIZE) ? Width() : pos.Cx, height = (pos.Flags & SWP_NOSIZE) ? Height() : pos.Cy;
  // With a SnapBuffer of 10 and a work area from 0 to 1920, a 320 wide form at x = 7 goes to 0. At
  // x = 1595 its right edge is at 1915, so it goes to 1600. The left edge is tried first and wins
  // if both are near.
  if (std::abs(pos.X - w.Left) <= SnapBuffer) pos.X = w.Left;
  else if (std::abs(pos.X + width - w.Right) <= SnapBuffer) pos.X = w.Right - width;
  if (std::abs(pos.Y - w.Top) <= SnapBuffer) pos.Y = w.Top;
  else if (std::abs(pos.Y + height - w.Bottom) <= SnapBuffer) pos.Y = w.Bottom - height;
}

void TCustomForm::Dispatch(TMessage& m) {
  switch (m.Msg) {
    // Not passed on, because the default handling of WM_CLOSE destroys the window before Close
    // could ask or hide.
    case WM_CLOSE: Close(); return;
    case WM_ACTIVATE:
      // The default handling gives the focus to the form's window; HandleActivate then moves it on
      // to the active control.
      DefaultHandler(m);
      HandleActivate(m);
      return;
    case WM_WINDOWPOSCHANGING:
      if (auto* pos = reinterpret_cast<TWindowPos*>(m.LParam)) SnapToWorkArea(*pos);
      DefaultHandler(m);
      return;
    // The form no longer exists after this, so nothing may touch it or fall through to the base
    // class.
    case CM_RELEASE: delete this; return;
    case CM_SHOWINGCHANGED: ShowingChanged(); return;
    case CM_DIALOGKEY: m.Result = DialogKeyOfForm(m) ? 1 : 0; return;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command itself, so they are masked off first.
      if ((m.WParam & 0xFFF0) == SC_MINIMIZE && Application && Application->MainForm() == this) {
        Application->Minimize();
        return;
      }
      break;
    default: break;
  }
  TWinControl::Dispatch(m);
}

void TCustomForm::MouseWheelHandler(TMessage& m) {
  if (fActiveControl && fActiveControl != this) {
    TMouseWheelData data;
    data.Shift = KeysToShiftState(uintptr_t(m.WParam) & 0xFFFF);
    // The high word is read as signed: 0xFF88 means -120, one notch in the other direction.
    data.WheelDelta = HiWordSigned(intptr_t(m.WParam));
    data.Pos = LParamToPoint(m.LParam);
    data.Horizontal = m.Msg == WM_MOUSEHWHEEL;
    // The message carries a pointer to a local, which is valid only during this call, so a handler
    // must not keep it.
    m.Result = fActiveControl->Perform(CM_MOUSEWHEEL, uintptr_t(&data), 0);
    return;
  }
  TControl::MouseWheelHandler(m);
}

void TCustomForm::Paint() {
  if (OnPaint) OnPaint(this);
}

void TCustomForm::PaintWindow(HDC dc) {
  fCanvas->SetHandle(dc);
  Paint();
  // The device context is only lent for this paint; detaching it keeps later drawing from using it
  // after it is released.
  fCanvas->SetHandle(0);
}

bool TCustomForm::IsShortCut(uint16_t key, TShiftState shift) {
  bool handled = false;
  // The handler comes first and can claim the key, then the popup menu, then the main menu; the
  // first to take it ends the search.
  if (OnShortCut) OnShortCut(key, shift, handled);
  if (handled) return true;
  if (TPopupMenu* menu = GetPopupMenu(); menu && menu->IsShortCut(key, shift)) return true;
  return Menu && Menu->IsShortCut(key, shift);
}

}  // namespace kw
