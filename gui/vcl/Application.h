// The application: the main form, a hidden window that owns the forms, minimizing and
// restoring, the message loop with its hooks (OnMessage, hooks of the hidden window), idle
// handling, the mouse-enter and -leave tracking of controls, hints and help.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/vcl/Control.h"
#include "platform/WinTypes.h"

namespace kw {

class TCustomForm;
class THintWindow;
class TWinControl;

// What CM_HINTSHOW and OnShowHint may change before a hint shows.
struct THintInfo {
  TControl* HintControl = nullptr;
  TPoint CursorPos;    // screen
  TRect CursorRect;    // client coordinates of the control; leaving it ends the hint
  TPoint HintPos;      // screen position of the hint window
  int32_t HintMaxWidth = 0;
  TColor HintColor = clInfoBk;
  std::string HintStr;  // the short hint
  int32_t ReshowTimeout = 0;
  int32_t HideTimeout = 0;
};

// Who owns the top-level forms opened while a modal form runs: the application's window
// (pmNone) or, with pmAuto, the modal form.
enum class TPopupMode : uint8_t { pmNone, pmAuto, pmExplicit };

using TMessageEvent = TEvent<TMsg&, bool&>;
using TIdleEvent = TEvent<TObject*, bool&>;
using TShowHintEvent = TEvent<std::string&, bool&, THintInfo&>;
// command, data, call help (false: the handler did it); answers whether help was given.
using THelpEvent = TEvent<uint32_t, intptr_t, bool&, bool&>;
using TExceptionEvent = TEvent<TObject*, const std::string&>;
// A hook of the hidden window: answers true to take the message.
using TWindowHook = TEvent<TMessage&, bool&>;

constexpr uint32_t HELP_CONTEXT = 0x0001;
constexpr uint32_t HELP_COMMAND = 0x0102;
constexpr uint32_t HELP_KEY = 0x0101;

class TApplication : public TComponent {
 public:
  explicit TApplication(TComponent* owner);
  ~TApplication() override;

  // ---- forms and windows ----
  TCustomForm* MainForm() const { return fMainForm; }
  // The first form set becomes the main form; closing it ends the application.
  void SetMainForm(TCustomForm* form);
  // The hidden window that owns every top-level form (made on first use).
  HWND Handle();
  std::string Title;
  bool Active() const { return fActive; }
  void BringToFront();
  // Minimizes the main form (stay-on-top forms become normal first); Restore undoes it.
  void Minimize();
  void Restore();
  bool Minimized() const { return fMinimized; }
  // Makes the visible stay-on-top top-level windows normal, and puts them back.
  void NormalizeTopMosts();
  void RestoreTopMosts();
  void HookMainWindow(TWindowHook hook);
  // Set at load time, before the application object exists.
  static TPopupMode ModalPopupMode;
  // The window a new top-level form is owned by: the running modal form under pmAuto, else
  // the application's window.
  HWND PopupOwnerWindow();
  void UnhookMainWindow(TWindowHook hook);

  // ---- messages ----
  // Takes and handles one waiting message; false when none was waiting.
  bool ProcessMessage(TMsg& msg);
  void ProcessMessages();
  // One message, waiting (after the idle handling) when none is there.
  void HandleMessage();
  // Shows the main form and runs the loop.
  void Run();
  // The program's message loop: one message after another, with the per-message work above,
  // until Terminate (or a quit message) ends it. Shows nothing (a hosted program's windows
  // stay hidden until the host shows them).
  void RunLoop();
  // Ends the loop and every modal loop running inside it (their forms answer mrCancel).
  void Terminate();
  // A new run of the program in this process starts with nothing terminated.
  void ClearTerminated() { fTerminated = false; }
  bool Terminated() const { return fTerminated; }
  // For a key-down: the focused control's dialog keys; true when taken.
  bool IsKeyMsg(TMsg& msg);
  void HandleException(TObject* sender, const std::string& what);

  // ---- mouse tracking and hints ----
  // The control under the mouse now (CM_MOUSEENTER and CM_MOUSELEAVE follow it).
  TControl* MouseControl() const { return fMouseControl; }
  void UpdateMouseControl();
  void HintMouseMessage(TControl* control, TMessage& message);
  void ActivateHint(TPoint cursorPos);
  void CancelHint();
  void HideHint();
  THintWindow* HintWindow() const { return fHintWindow.get(); }
  std::string Hint() const { return fHint; }
  void SetHint(const std::string& hint);
  bool ShowHint = true;
  int32_t HintPause = 500, HintShortPause = 50, HintHidePause = 2500;
  TColor HintColor = clInfoBk;

  // ---- help ----
  std::string HelpFile;
  bool HelpCommand(uint32_t command, intptr_t data);
  bool HelpContext(int32_t context);
  bool HelpKeyword(const std::string& keyword);

  // A form or control is going away: forget it.
  void FormDestroyed(TCustomForm* form);
  void ControlDestroyed(TControl* control);

  TNotifyEvent OnActivate, OnDeactivate, OnMinimize, OnRestore, OnHint;
  TMessageEvent OnMessage;
  TIdleEvent OnIdle;
  TShowHintEvent OnShowHint;
  THelpEvent OnHelp;
  TExceptionEvent OnException;
  // A shortcut the focused window's menus and form left: the program's own (its main
  // window's menu) may take it by setting the flag.
  TEvent<uint16_t, TShiftState, bool&> OnShortCut;
  // A key press or release the window that had the keyboard left, shortcut included: the
  // program's main window may take it (its transport and view keys work from every window).
  TEvent<TWinControl*, TMessage&, bool&> OnProgramKey;

 private:
  TCustomForm* fMainForm = nullptr;
  HWND fHandle = 0;
  bool fTerminated = false;
  bool fActive = false;
  bool fMinimized = false;
  std::vector<TWindowHook> fHooks;
  std::vector<HWND> fTopMosts;
  int32_t fTopMostLevel = 0;
  TControl* fMouseControl = nullptr;
  TControl* fHintControl = nullptr;
  bool fHintActive = false;
  TRect fHintCursorRect;
  std::unique_ptr<THintWindow> fHintWindow;
  std::string fHint;

  void Idle(const TMsg& msg);
  void WndProc(TMessage& m);
  void StartHintTimer(int32_t ms, uintptr_t id);
  void StopHintTimer();
  static intptr_t AppWndProc(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
};

extern TApplication* Application;

// A control is being destroyed: the application and the screen forget it.
void ControlDestroyed(TControl* control);

// Makes Application and Screen (load time) and frees them with their forms.
void InitForms();
void DoneForms();

}  // namespace kw
