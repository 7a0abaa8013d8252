// A control with a window of its own: it makes (and remakes) the window from its creation
// parameters, keeps its children - windowless ones first, then windowed ones, in one z-order
// - lays them out (alignment, anchors, margins, padding), paints the windowless ones and
// hands them the mouse (the topmost visible, enabled one whose hit test takes the point; one
// that answers "nowhere" lets the point through), and takes part in focus and tab order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/vcl/Control.h"
#include "platform/WinWindows.h"

namespace kw {

struct TCreateParams {
  std::string Caption;
  uint32_t Style = 0;
  uint32_t ExStyle = 0;
  int32_t X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = 0;  // the parent of a child window, the owner of a top-level one
  TWndClass WindowClass;
  std::string WinClassName;
};

// How alignment reached a control (OnAlignPosition's last argument).
struct TAlignInfo {
  const std::vector<TControl*>* AlignList = nullptr;
  int32_t ControlIndex = 0;
  TAlign Align = TAlign::alNone;
};

using TKeyEvent = TEvent<TObject*, uint16_t&, TShiftState>;
using TKeyPressEvent = TEvent<TObject*, char32_t&>;
using TAlignPositionEvent =
    TEvent<TWinControl*, TControl*, int32_t&, int32_t&, int32_t&, int32_t&, TRect&, const TAlignInfo&>;
using TAlignInsertBeforeEvent = TEvent<TWinControl*, TControl*, TControl*, bool&>;

// Notifications the component model reflects to a window control itself (a key-down before
// it is translated: CN_KEYDOWN answers 1 when the key was taken as a dialog key).
constexpr uint32_t CN_BASE = 0xBC00;
constexpr uint32_t CN_KEYDOWN = CN_BASE + WM_KEYDOWN;
constexpr uint32_t CN_SYSKEYDOWN = CN_BASE + WM_SYSKEYDOWN;

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  // ---- the window ----
  // The window, made (with every parent's) when there is none yet.
  HWND Handle();
  bool HandleAllocated() const { return fHandle != 0; }
  void HandleNeeded();
  // The owner window of a control without a parent control (0: none).
  HWND ParentWindow() const { return fParentWindow; }
  void SetParentWindow(HWND wnd);
  // Destroys the window and makes it again from new creation parameters (children too).
  void RecreateWnd();
  void DestroyHandle();

  // ---- children ----
  // Windowless children first (bottom to top), then windowed ones (bottom to top).
  int32_t ControlCount() const { return int32_t(fControls.size() + fWinControls.size()); }
  TControl* Controls(int32_t index) const;
  int32_t WindowlessCount() const { return int32_t(fControls.size()); }
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  bool ContainsControl(const TControl* control) const;
  // The topmost child at a client point whose hit test takes it.
  TControl* ControlAtPos(TPoint p, bool allowDisabled, bool allowWinControls = false, bool allLevels = false);
  TControl* FindChildControl(const std::string& name) const;
  // Sends a message to every child.
  void NotifyControls(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);

  // ---- layout ----
  void DisableAlign();
  void EnableAlign();
  bool AlignDisabled() const { return fAlignLevel > 0; }
  void Realign();
  TMargins& Padding() { return fPadding; }
  // Lays the children out in the rectangle (client coordinates).
  virtual void AlignControls(TControl* control, TRect& rect);
  // The part of the client area alignment uses (the client rectangle less Padding).
  virtual void AdjustClientRect(TRect& rect);
  TAlignPositionEvent OnAlignPosition;
  TAlignInsertBeforeEvent OnAlignInsertBefore;

  // ---- focus and keys ----
  virtual bool CanFocus();
  bool Focused() const;
  virtual void SetFocus();
  int32_t TabOrder() const;
  void SetTabOrder(int32_t order);
  bool TabStop() const { return fTabStop; }
  void SetTabStop(bool on);
  // Every windowed descendant in tab order.
  void GetTabOrderList(std::vector<TWinControl*>& list);
  TWinControl* FindNextControl(TWinControl* current, bool goForward, bool checkTabStop, bool checkParent);
  void SelectNext(TWinControl* current, bool goForward, bool checkTabStop);
  TKeyEvent OnKeyDown, OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnEnter, OnExit;

  // ---- painting ----
  TBrush& Brush() { return fBrush; }
  // Paints the windowless children (from `first` on; null: all) through a context.
  void PaintControls(HDC dc, TControl* first);
  void ScrollBy(int32_t dx, int32_t dy);

  // ---- overrides ----
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  TRect ClientRect() override;
  TPoint ClientOrigin() override;
  bool Showing() const override;
  void SetZOrder(bool topMost) override;
  // Places this window control just above or below a sibling window control.
  void MoveNextTo(TWinControl* sibling, bool above);
  void ChangeScale(int32_t m, int32_t d) override;
  void Invalidate() override;
  void Repaint() override;
  void Update() override;
  std::string Text() const override;
  void SetText(const std::string& text) override;
  void WndProc(TMessage& message) override;
  void Dispatch(TMessage& message) override;
  void DefaultHandler(TMessage& message) override;
  void MouseWheelHandler(TMessage& message) override;

  // The nesting of BeginRedrawLock (gui/base/WinTools).
  int32_t RedrawLockCount = 0;

  // ---- docking ----
  TGetSiteInfoEvent OnGetSiteInfo;
  TDockOverEvent OnDockOver;
  TDockDropEvent OnDockDrop;
  TUnDockEvent OnUnDock;
  bool DockSite() const { return fDockSite; }
  void SetDockSite(bool on);
  int32_t DockClientCount() const { return int32_t(fDockClients.size()); }
  TControl* DockClients(int32_t index) const { return fDockClients[size_t(index)]; }
  // Whether the client may dock here; the influence rectangle (screen) is where it would go.
  virtual bool GetSiteInfo(TControl* client, TRect& influenceRect, TPoint mousePos);
  // The dragged control lands at the client point.
  virtual void DockDrop(TDragDockObject& source, int32_t x, int32_t y);
  virtual void DoAddDockClient(TControl* client, const TRect& rect);
  virtual void DoRemoveDockClient(TControl* client);

  // A window of another kind placed in front of the window's own procedure (0: ours).
  WNDPROC DefWndProc() const { return fDefWndProc; }

 protected:
  virtual void CreateParams(TCreateParams& params);
  virtual void CreateWnd();
  virtual void CreateWindowHandle(const TCreateParams& params);
  virtual void DestroyWnd();
  virtual void CreateHandle();
  // Whether the control may show with no parent control (forms, hint windows).
  virtual bool ShowsWithoutParent() const { return fParentWindow != 0; }
  void UpdateControlState();
  void UpdateShowing();
  virtual void PaintWindow(HDC dc);
  virtual void KeyDown(uint16_t& key, TShiftState shift);
  virtual void KeyUp(uint16_t& key, TShiftState shift);
  virtual void KeyPress(char32_t& key);
  // Key-down: the form when it previews keys, then this control; true when taken.
  bool DoKeyDown(TMessage& message);
  bool DoKeyUp(TMessage& message);
  // Both of the above: the form's preview, then KeyDown or KeyUp.
  bool DoKeyUpDown(TMessage& message, bool down);
  bool DoKeyPress(TMessage& message);
  virtual void DoEnter();
  virtual void DoExit();
  // The position of a custom-aligned control (OnAlignPosition by default).
  virtual void CustomAlignPosition(TControl* control, int32_t& left, int32_t& top, int32_t& width, int32_t& height,
                                   TRect& alignRect, const TAlignInfo& info);
  virtual bool CustomAlignInsertBefore(TControl* c1, TControl* c2);
  bool CanAutoSize(int32_t& width, int32_t& height) override;
  void Loaded() override;
  // Called by the parent when its window was made, so a child can make its own.
  HWND fHandle = 0;

 private:
  bool fDockSite = false;
  std::vector<TControl*> fDockClients;
  WNDPROC fDefWndProc = nullptr;
  HWND fParentWindow = 0;
  std::vector<TControl*> fControls;       // windowless, bottom first
  std::vector<TWinControl*> fWinControls;  // windowed, bottom first
  std::vector<TWinControl*> fTabList;
  bool fTabStop = false;
  bool fShowing = false;
  bool fInSetBounds = false;
  int32_t fAlignLevel = 0;
  TMargins fPadding{0};
  TBrush fBrush;

  void AlignControl(TControl* control);
  void DoAlign(TAlign kind, TControl* control, TRect& rect);
  void DoAnchors(const TRect& rect);
  void PlaceInZOrder();
  void UpdateBoundsFromWindow();
  bool WindowBoundsInParent(TRect& r) const;
  bool IsControlMouseMsg(TMessage& m);
  void PaintHandler(TMessage& m);
  void HandleKeyMessage(TMessage& m);
  bool DialogKey(TMessage& m);
  bool IsMenuKey(TMessage& m);
  bool IsProgramShortCut(TMessage& m);
  bool IsProgramKey(TMessage& m);
  void HandleSetCursor(TMessage& m);
  void HandleContextMenu(TMessage& m);
  void HandleGesture(TMessage& m);
  void DetachHandles();
  static intptr_t InitWndProc(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
  void MainWndProc(TMessage& m);
  friend class TControl;
  friend class TCustomForm;
};

}  // namespace kw
