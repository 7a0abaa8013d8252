// A form: a top-level window control (or one placed inside another control) with a border
// style, a place in the z-order (normal or stay-on-top), a position rule for its first
// showing, a window state, closing with a query and an action, modal showing that answers a
// ModalResult, a deferred Release, the active control and focus moves, key preview, a
// constant alpha and snapping to the work area's edges.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/vcl/Application.h"
#include "gui/vcl/Canvas.h"
#include "gui/vcl/WinControl.h"

namespace kw {

class TMainMenu;
class TMonitor;

enum class TFormBorderStyle : uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderIcons = uint8_t;
constexpr TBorderIcons biSystemMenu = 0x1, biMinimize = 0x2, biMaximize = 0x4, biHelp = 0x8;
enum class TFormStyle : uint8_t { fsNormal, fsStayOnTop };
enum class TPosition : uint8_t {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
enum class TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };
enum class TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };

using TModalResult = int32_t;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                       mrNo = 7, mrClose = 8, mrHelp = 9, mrTryAgain = 10, mrContinue = 11, mrAll = 12,
                       mrNoToAll = 13, mrYesToAll = 14;

// FormState bits.
constexpr uint32_t fsCreating = 0x1, fsVisible = 0x2, fsShowing = 0x4, fsModal = 0x8, fsActivated = 0x20;

using TCloseEvent = TEvent<TObject*, TCloseAction&>;
using TCloseQueryEvent = TEvent<TObject*, bool&>;

class TCustomForm : public TWinControl {
 public:
  explicit TCustomForm(TComponent* owner);
  ~TCustomForm() override;

  TFormBorderStyle BorderStyle() const { return fBorderStyle; }
  void SetBorderStyle(TFormBorderStyle style);
  TBorderIcons BorderIcons = biSystemMenu | biMinimize | biMaximize;
  TFormStyle FormStyle() const { return fFormStyle; }
  void SetFormStyle(TFormStyle style);
  TPosition Position = TPosition::poDesigned;
  TWindowState WindowState() const;
  void SetWindowState(TWindowState state);
  uint32_t FormState = 0;

  // ---- showing and closing ----
  void Close();
  virtual bool CloseQuery();
  // Shows the form modally and runs messages until ModalResult is set; answers it. Raises
  // EInvalidOperation for a visible or disabled form or one that is already modal.
  virtual TModalResult ShowModal();
  TModalResult ModalResult = mrNone;
  // Frees the form once the messages queued now are handled.
  void Release();
  bool Active() const { return fActive; }

  // ---- focus ----
  TWinControl* ActiveControl() const { return fActiveControl; }
  void SetActiveControl(TWinControl* control);
  void FocusControl(TWinControl* control);
  // A child window took the focus: CM_EXIT and CM_ENTER along the way. False when refused.
  bool SetFocusedControl(TWinControl* control);
  // The control (or one of its children) holds the active control and is going away.
  void DefocusControl(TWinControl* control, bool removing);
  void SetFocus() override;
  bool CanFocus() override;
  void SetWindowFocus();
  bool KeyPreview = false;
  // The key handlers a previewing form runs first; true when the key was taken.
  bool DoKeyDown(TMessage& m) { return TWinControl::DoKeyDown(m); }
  bool DoKeyUp(TMessage& m) { return TWinControl::DoKeyUp(m); }
  bool DoKeyPress(TMessage& m) { return TWinControl::DoKeyPress(m); }
  // A shortcut typed while the focus is in this form and none of the focused control's
  // pop-up menus took it: OnShortCut, then the form's own pop-up menu and its menu. True when
  // one of them ran it.
  virtual bool IsShortCut(uint16_t key, TShiftState shift);
  TEvent<uint16_t, TShiftState, bool&> OnShortCut;

  // ---- looks ----
  bool AlphaBlend() const { return fAlphaBlend; }
  void SetAlphaBlend(bool on);
  uint8_t AlphaBlendValue() const { return fAlphaBlendValue; }
  void SetAlphaBlendValue(uint8_t value);
  // While moving, the form snaps to the work area's edges within SnapBuffer pixels.
  bool ScreenSnap = false;
  int32_t SnapBuffer = 10;
  int32_t PixelsPerInch = 96;
  TMainMenu* Menu = nullptr;
  std::string HelpFile;
  TCanvas& Canvas() { return *fCanvas; }
  TMonitor* Monitor();

  void MouseWheelHandler(TMessage& message) override;
  void Dispatch(TMessage& message) override;

  TNotifyEvent OnCreate, OnDestroy, OnShow, OnHide, OnActivate, OnDeactivate, OnPaint;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  bool ShowsWithoutParent() const override { return true; }
  void PaintWindow(HDC dc) override;
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& action);
  virtual void Activate();
  virtual void Deactivate();
  virtual void Paint();
  // Ends a modal run once ModalResult is set (asks CloseQuery and OnClose).
  void CloseModal();
  void ShowingChanged();

 private:
  TFormBorderStyle fBorderStyle = TFormBorderStyle::bsSizeable;
  TFormStyle fFormStyle = TFormStyle::fsNormal;
  TWindowState fWindowState = TWindowState::wsNormal;
  TWinControl* fActiveControl = nullptr;
  TWinControl* fFocusedControl = nullptr;
  bool fActive = false;
  bool fAlphaBlend = false;
  uint8_t fAlphaBlendValue = 255;
  bool fPositioned = false;
  TControlCanvas* fCanvas;

  void ApplyPosition();
  void ApplyAlpha();
  void HandleActivate(TMessage& m);
  void SnapToWorkArea(TWindowPos& pos);
  bool DialogKeyOfForm(TMessage& m);
};

// A plain form.
class TForm : public TCustomForm {
 public:
  using TCustomForm::TCustomForm;
};

// Creates a form owned by the application and stores it in the reference before its creation
// handler (OnCreate) runs, so the handler's code already finds it there; the first form made
// this way becomes the application's main form.
template <class T>
void CreateAppForm(T*& reference) {
  T* form = new T(Application);
  reference = form;
  if (Application) Application->SetMainForm(form);
  if (form->OnCreate) form->OnCreate(form);
}

// Raised for an operation the control cannot do in its state.
class EInvalidOperation : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kw
