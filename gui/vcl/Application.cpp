/*
 * Pumps the thread's messages and keeps the state that belongs to no single form: the hidden
 * window, the control under the mouse, the pending or shown hint, and the minimized state.
 * HandleMessage takes one message or goes idle; a key is offered to its control before it is
 * translated and dispatched, and mouse messages then refresh the mouse tracking. Hints run on two
 * timers of the hidden window, so their ticks come back through WndProc. Controls must report
 * their destruction through ControlDestroyed, because raw pointers to them are held between
 * messages. InitForms has to run before the globals are used, and DoneForms takes them down.
 */
#include "gui/vcl/Application.h"

#include <algorithm>

#include "core/DebugLog.h"
#include "core/ShellTools.h"
#include "gui/vcl/Form.h"
#include "gui/vcl/HintWindow.h"
#include "gui/vcl/KeyPresses.h"
#include "gui/vcl/Screen.h"
#include "gui/vcl/WinControl.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinScreen.h"
#include "platform/WinWindows.h"

namespace kw {

TApplication* Application = nullptr;

namespace {

const char* const kAppClass = "TKwApplication";
uint32_t gKeyPress = 0, gKeyPresses = 0;  // the press handled now (0 none), the last number given
constexpr uintptr_t kHintShowTimer = 1, kHintHideTimer = 2;

// The control whose hint shows for a control under the mouse: it or the nearest parent that
// shows hints.
TControl* HintControlOf(TControl* c) {
  while (c && !c->ShowHint()) c = c->Parent();
  return c;
}

// Unlike HintControlOf, this ignores ShowHint: the nearest non-empty text counts, even from a
// parent whose popup hints are off.
std::string HintOf(TControl* c) {
  for (; c; c = c->Parent())
    if (!c->Hint().empty()) return c->Hint();
  return "";
}

bool IsMouseMessage(uint32_t m) {
  return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || m == WM_MOUSELEAVE || m == WM_NCMOUSEMOVE ||
         m == WM_NCMOUSELEAVE;
}

}  // namespace

TApplication::TApplication(TComponent* owner) : TComponent(owner) {}

TApplication::~TApplication() {
  // Sets csDestroying first, so Handle() can no longer create a window while the members go down.
  Destroying();
  fHintWindow.reset();
  fMainForm = nullptr;
  // Forms owned here go first, while their owner window still exists.
  while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
  if (fHandle) {
    const HWND wnd = fHandle;
    // Cleared before the window goes, so messages sent during its destruction fail the handle
    // check in AppWndProc and get default handling instead of reaching the hooks.
    fHandle = 0;
    DestroyWindow(wnd);
  }
}

// ---- the hidden window -------------------------------------------------------------------------

intptr_t TApplication::AppWndProc(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Messages sent while CreateWindowEx is still running also land here, since fHandle is assigned
  // only after it returns.
  if (!Application || Application->fHandle != wnd) return DefWindowProc(wnd, message, wParam, lParam);
  TMessage m{message, wParam, lParam, 0};
  Application->WndProc(m);
  return m.Result;
}

HWND TApplication::Handle() {
  if (fHandle || (ComponentState() & csDestroying)) return fHandle;
  TWndClass wc;
  wc.ClassName = kAppClass;
  wc.Proc = &TApplication::AppWndProc;
  TWndClass existing;
  if (!GetClassInfo(kAppClass, existing) || existing.Proc != wc.Proc) RegisterClass(wc);
  fHandle = CreateWindowEx(WS_EX_TOOLWINDOW, kAppClass, Title, WS_POPUP, 0, 0, 0, 0, 0, 0, nullptr);
  return fHandle;
}

void TApplication::WndProc(TMessage& m) {
  // Iterates over a copy, so a hook may add or remove hooks while it runs; one removed during the
  // pass is still called in that pass. A hook that sets handled ends the processing, and m.Result
  // stays as it left it.
  for (const TWindowHook& hook : std::vector<TWindowHook>(fHooks)) {
    bool handled = false;
    hook(m, handled);
    if (handled) return;
  }
  switch (m.Msg) {
    case WM_TIMER:
      if (m.WParam == kHintShowTimer) {
        // System timers repeat until killed; stopping here makes the show delay fire once.
        StopHintTimer();
        TPoint p;
        GetCursorPos(p);
        // The mouse may have moved on during the delay, so the hint shows only if the control
        // under it still resolves to the one the timer was started for.
        if (fHintControl && HintControlOf(FindDragTarget(p, true)) == fHintControl) ActivateHint(p);
      } else if (m.WParam == kHintHideTimer) {
        KillTimer(fHandle, kHintHideTimer);
        HideHint();
      }
      return;
    case WM_ACTIVATEAPP:
      fActive = m.WParam != 0;
      if (fActive && OnActivate) OnActivate(this);
      if (!fActive) {
        CancelHint();
        if (OnDeactivate) OnDeactivate(this);
      }
      break;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of the command internally, so they are masked off: 0xF022
      // still compares equal to SC_MINIMIZE, 0xF020.
      if ((m.WParam & 0xFFF0) == SC_MINIMIZE) {
        Minimize();
        return;
      }
      if ((m.WParam & 0xFFF0) == SC_RESTORE) {
        Restore();
        return;
      }
      break;
    default: break;
  }
  m.Result = DefWindowProc(fHandle, m.Msg, m.WParam, m.LParam);
}

void TApplication::HookMainWindow(TWindowHook hook) {
  // A hook is kept once however often it is added, so a single unhook removes it.
  if (std::find(fHooks.begin(), fHooks.end(), hook) == fHooks.end()) fHooks.push_back(hook);
}

void TApplication::UnhookMainWindow(TWindowHook hook) {
  fHooks.erase(std::remove(fHooks.begin(), fHooks.end(), hook), fHooks.end());
}

// ---- forms -------------------------------------------------------------------------------------

void TApplication::SetMainForm(TCustomForm* form) {
  // The first form stays the main form; another is accepted only after the field was cleared with
  // null.
  if (!fMainForm || !form) fMainForm = form;
}

void TApplication::FormDestroyed(TCustomForm* form) {
  if (fMainForm == form) fMainForm = nullptr;
  fTopMosts.erase(std::remove(fTopMosts.begin(), fTopMosts.end(), form->HandleAllocated() ? form->Handle() : HWND(0)), fTopMosts.end());
}

void TApplication::ControlDestroyed(TControl* control) {
  // Otherwise the next UpdateMouseControl would send CM_MOUSELEAVE to a deleted control.
  if (fMouseControl == control) fMouseControl = nullptr;
  if (fHintControl == control) {
    fHintControl = nullptr;
    StopHintTimer();
    HideHint();
  }
}

void ControlDestroyed(TControl* control) {
  if (Application) Application->ControlDestroyed(control);
  if (Screen) Screen->ControlDestroyed(control);
}

void TApplication::BringToFront() {
  if (fMainForm && fMainForm->HandleAllocated()) SetActiveWindow(fMainForm->Handle());
}

void TApplication::NormalizeTopMosts() {
  // Calls nest, and only the outermost pair touches windows: after two calls here, the first
  // RestoreTopMosts lowers the level to 1 and changes nothing, the second puts the windows back.
  if (fTopMostLevel++ > 0) return;
  fTopMosts.clear();
  const uint32_t thread = GetCurrentThreadId();
  for (HWND wnd : EnumWindows()) {
    if (wnd == fHandle || GetWindowThreadProcessId(wnd, nullptr) != thread || !IsWindowVisible(wnd)) continue;
    if (!(GetWindowLongPtr(wnd, GWL_EXSTYLE) & WS_EX_TOPMOST)) continue;
    fTopMosts.push_back(wnd);
    SetWindowPos(wnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

void TApplication::RestoreTopMosts() {
  if (fTopMostLevel == 0 || --fTopMostLevel > 0) return;
  // Windows are enumerated from the top down and each one made topmost lands above the others, so
  // going backwards restores their former stacking.
  for (auto it = fTopMosts.rbegin(); it != fTopMosts.rend(); ++it)
    if (IsWindow(*it)) SetWindowPos(*it, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  fTopMosts.clear();
}

void TApplication::Minimize() {
  // Repeated calls must stop here, or the topmost level would rise more often than Restore lowers
  // it.
  if (fMinimized) return;
  NormalizeTopMosts();
  if (fMainForm && fMainForm->HandleAllocated()) ShowWindow(fMainForm->Handle(), SW_MINIMIZE);
  fMinimized = true;
  if (OnMinimize) OnMinimize(this);
}

void TApplication::Restore() {
  if (!fMinimized) return;
  fMinimized = false;
  if (fMainForm && fMainForm->HandleAllocated()) ShowWindow(fMainForm->Handle(), SW_RESTORE);
  RestoreTopMosts();
  if (OnRestore) OnRestore(this);
}

// ---- messages ----------------------------------------------------------------------------------

bool TApplication::IsKeyMsg(TMsg& msg) {
  if (msg.Message != WM_KEYDOWN && msg.Message != WM_SYSKEYDOWN) return false;
  TWinControl* control = nullptr;
  for (HWND wnd = msg.Wnd; wnd && !control; wnd = GetParent(wnd)) {
    control = FindControl(wnd);
    // GetParent returns the owner for a top-level window. Stopping at the first window without
    // WS_CHILD keeps a key from travelling on to the form that owns a popup.
    if (!(GetWindowLongPtr(wnd, GWL_STYLE) & WS_CHILD)) break;
  }
  if (!control) return false;
  // A nonzero answer means the control used the key; ProcessMessage then skips translation, so no
  // character message follows.
  return control->Perform(msg.Message == WM_KEYDOWN ? CN_KEYDOWN : CN_SYSKEYDOWN, msg.WParam, msg.LParam) != 0;
}

bool TApplication::ProcessMessage(TMsg& msg) {
  if (!PeekMessage(msg, 0, 0, 0, PM_REMOVE)) return false;
  if (msg.Message == WM_QUIT) {
    fTerminated = true;
    return true;
  }
  // A loop run inside a key's handler numbers what it takes; the outer press's number comes
  // back after it, also when a handler throws.
  struct TRestore {
    uint32_t Outer;
    ~TRestore() { gKeyPress = Outer; }
  } restore{gKeyPress};
  // A message that is no key press has number 0, even when it is taken by a loop running inside a
  // key's handler.
  gKeyPress = 0;
  if (msg.Message == WM_KEYDOWN || msg.Message == WM_SYSKEYDOWN) {
    // 0 is reserved for no press, so the counter wraps from its highest value to 1.
    if (++gKeyPresses == 0) gKeyPresses = 1;
    gKeyPress = gKeyPresses;
  }
  bool handled = false;
  if (OnMessage) OnMessage(msg, handled);
  if (!handled && !IsKeyMsg(msg)) {
    TranslateMessage(msg);
    DispatchMessage(msg);
  }
  if (IsMouseMessage(msg.Message)) UpdateMouseControl();
  return true;
}

void TApplication::ProcessMessages() {
  TMsg msg;
  while (ProcessMessage(msg)) {
  }
}

void TApplication::Idle(const TMsg&) {
  UpdateMouseControl();
  bool done = true;
  if (OnIdle) OnIdle(this, done);
  // Sleeps until the next message unless OnIdle cleared done to be called again. After termination
  // it must not wait, since no further message may come.
  if (done && !fTerminated) WaitMessage();
}

void TApplication::HandleMessage() {
  TMsg msg;
  if (!ProcessMessage(msg)) Idle(msg);
}

void TApplication::Run() {
  if (fMainForm) fMainForm->Show();
  RunLoop();
}

void TApplication::RunLoop() {
  while (!fTerminated) HandleMessage();
}

void TApplication::Terminate() {
  // Only queues the quit message; fTerminated is set when ProcessMessage takes it, so the loop
  // goes on until then.
  if (!fTerminated) PostQuitMessage(0);
}

void TApplication::HandleException(TObject* sender, const std::string& what) {
  if (OnException) OnException(sender, what);
  else AddDebugLogLine("Unhandled error in a window: " + what);
}

// ---- mouse tracking and hints ------------------------------------------------------------------

void TApplication::UpdateMouseControl() {
  TPoint p;
  GetCursorPos(p);
  TControl* target = FindDragTarget(p, true);
  if (target != fMouseControl) {
    TControl* old = fMouseControl;
    // Stored before the notifications, because a leave handler may pump messages or destroy the
    // new target. The enter message goes out only if the field still holds that target.
    fMouseControl = target;
    if (old) old->Perform(CM_MOUSELEAVE, 0, 0);
    if (target && fMouseControl == target) target->Perform(CM_MOUSEENTER, 0, 0);
  }
  // While a control has the mouse captured, its hint stays current even when the pointer is over
  // something else.
  TControl* hinted = GetCaptureControl();
  SetHint(GetLongHint(HintOf(hinted ? hinted : target)));
}

void TApplication::SetHint(const std::string& hint) {
  if (hint == fHint) return;
  fHint = hint;
  if (OnHint) OnHint(this);
}

void TApplication::StartHintTimer(int32_t ms, uintptr_t id) {
  if (!Handle()) return;
  KillTimer(fHandle, id);
  SetTimer(fHandle, id, uint32_t(std::max(1, ms)), nullptr);
}

void TApplication::StopHintTimer() {
  if (fHandle) KillTimer(fHandle, kHintShowTimer);
}

void TApplication::HintMouseMessage(TControl* control, TMessage& m) {
  if (!ShowHint || !control) return;
  const TPoint screen = control->ClientToScreen(LParamToPoint(m.LParam));
  TControl* under = FindDragTarget(screen, true);
  TControl* hintControl = HintControlOf(under ? under : control);
  // A control without short hint text counts as having none, so moving onto it takes down the
  // previous hint.
  if (hintControl && GetShortHint(hintControl->Hint()).empty()) hintControl = nullptr;
  if (hintControl == fHintControl) {
    // While the show timer is still pending, moves within the same control don't restart it. Once
    // the hint is up, leaving its cursor rectangle hides it and starts the short delay, so the
    // control can answer CM_HINTSHOW anew for the new spot.
    if (fHintActive && hintControl) {
      const TPoint c = hintControl->ScreenToClient(screen);
      const TRect& r = fHintCursorRect;
      if (c.X < r.Left || c.X >= r.Right || c.Y < r.Top || c.Y >= r.Bottom) {
        HideHint();
        StartHintTimer(HintShortPause, kHintShowTimer);
      }
    }
    return;
  }
  // Read before HideHint clears it: moving straight from a control with a visible hint to another
  // uses HintShortPause instead of the full HintPause.
  const bool wasActive = fHintActive;
  HideHint();
  fHintControl = hintControl;
  if (hintControl) StartHintTimer(wasActive ? HintShortPause : HintPause, kHintShowTimer);
  else StopHintTimer();
}

void TApplication::ActivateHint(TPoint cursorPos) {
  if (!fHintControl || !ShowHint) return;
  THintInfo info;
  info.HintControl = fHintControl;
  info.CursorPos = cursorPos;
  info.CursorRect = fHintControl->ClientRect();
  // Two thirds of the cursor height below the pointer: a 32 pixel cursor gives 32 * 2 / 3 = 21
  // pixels.
  info.HintPos = {cursorPos.X, cursorPos.Y + GetSystemMetrics(SM_CYCURSOR) * 2 / 3};
  info.HintMaxWidth = Screen ? Screen->Width() : 1920;
  info.HintColor = HintColor;
  info.HintStr = GetShortHint(fHintControl->Hint());
  info.HideTimeout = HintHidePause;
  // The control may edit info and refuses the hint with a nonzero answer. OnShowHint is asked
  // afterwards and can overturn that decision, so the test comes after both.
  bool canShow = fHintControl->Perform(CM_HINTSHOW, 0, intptr_t(&info)) == 0;
  if (OnShowHint) OnShowHint(info.HintStr, canShow, info);
  if (!canShow || info.HintStr.empty()) return;
  if (!fHintWindow) {
    fHintWindow = std::make_unique<THintWindow>(nullptr);
  }
  fHintWindow->SetColor(info.HintColor);
  TRect r = fHintWindow->CalcHintRect(info.HintMaxWidth, info.HintStr);
  // Only the size of the calculated rectangle is used: 80 by 20 at HintPos 100, 200 becomes 100,
  // 200, 180, 220.
  r = {info.HintPos.X, info.HintPos.Y, info.HintPos.X + r.Width(), info.HintPos.Y + r.Height()};
  fHintWindow->ActivateHint(r, info.HintStr);
  fHintActive = true;
  fHintCursorRect = info.CursorRect;
  // A timeout of 0 or less leaves the hint up until something else hides it.
  if (info.HideTimeout > 0) StartHintTimer(info.HideTimeout, kHintHideTimer);
}

void TApplication::HideHint() {
  if (fHandle) KillTimer(fHandle, kHintHideTimer);
  if (fHintWindow) fHintWindow->ReleaseHint();
  fHintActive = false;
}

void TApplication::CancelHint() {
  StopHintTimer();
  HideHint();
  // With the control forgotten, the next mouse message over it counts as a new arrival and waits
  // the full HintPause.
  fHintControl = nullptr;
}

// ---- help --------------------------------------------------------------------------------------

bool TApplication::HelpCommand(uint32_t command, intptr_t data) {
  bool callHelp = true, result = false;
  if (OnHelp) OnHelp(command, data, callHelp, result);
  // A handler that clears callHelp has dealt with the request, and its result is returned.
  // Otherwise command and data play no further part: the active form's help file, or else the
  // application's, is opened as a whole.
  if (!callHelp) return result;
  // Help files are pages the desktop's browser opens.
  std::string file = HelpFile;
  if (TCustomForm* form = Screen ? Screen->ActiveForm() : nullptr; form && !form->HelpFile.empty())
    file = form->HelpFile;
  if (file.empty()) return false;
  return ShellOpen(file);
}

bool TApplication::HelpContext(int32_t context) { return HelpCommand(HELP_CONTEXT, context); }

bool TApplication::HelpKeyword(const std::string& keyword) {
  // The pointer is good only during this call; an OnHelp handler that needs the keyword later must
  // copy it.
  return HelpCommand(HELP_COMMAND, intptr_t(keyword.c_str()));
}

TPopupMode TApplication::ModalPopupMode = TPopupMode::pmNone;

HWND TApplication::PopupOwnerWindow() {
  if (ModalPopupMode == TPopupMode::pmAuto && Screen)
    if (TCustomForm* form = Screen->ActiveCustomForm(); form && (form->FormState & fsModal) && form->HandleAllocated())
      return form->Handle();
  // The program's other windows stay above its main window (and a window manager keeps them
  // with it); the main window itself is owned by the hidden window.
  if (fMainForm && fMainForm->HandleAllocated()) return fMainForm->Handle();
  return Handle();
}

// ---- load time ---------------------------------------------------------------------------------

void InitForms() {
  if (!Application) Application = new TApplication(nullptr);
  if (!Screen) Screen = new TScreen(nullptr);
}

void DoneForms() {
  // The global still points to the object while its destructor deletes the owned forms, so their
  // controls can report through ControlDestroyed. Screen outlives it for the same reason.
  delete Application;
  Application = nullptr;
  delete Screen;
  Screen = nullptr;
}

uint32_t KeyPressSerial() { return gKeyPress; }

}  // namespace kw
