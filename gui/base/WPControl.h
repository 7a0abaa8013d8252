// The window bases every window of the program stands on. TCustomWPForm gives a form its own
// frame sizes (the border is drawn by the program, so the form decides where its inner area
// begins), size limits with a size grid and a state collapsed to its caption, maximizing,
// snapping and reachable positions while it moves and sizes (FormSnap.h), child forms inside
// another window, showing without activation and the current form the user worked in last.
// TUnpaintedWPForm adds the link to its caption bar, the child-form activation rules and the
// modal mouse hook; TWPForm paints a wallpaper and a window border.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/QuickControl.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/Wallpaper.h"
#include "gui/vcl/Form.h"

namespace kw {

class TDIB;
class TDIBmp;
class TNewCaption;

using TWPControlOptions = uint16_t;
constexpr TWPControlOptions wpPlainBackground = 0x1, wpNoFlickerSizing = 0x2, wpWheelOnCapture = 0x4,
                            wpSnapChildren = 0x8, wpNoBorderAnimOnShow = 0x10, wpNoFocusAnim = 0x20,
                            wpNoGlass = 0x40, wpNoBlur = 0x80, wpNoMaximizedBorder = 0x100, wpSnapHResize = 0x200,
                            wpSnapVResize = 0x400, wpMovable = 0x800, wpNoMoveFromClient = 0x1000;

// The largest inner size any form may have, in either direction.
constexpr int32_t kMaxFormInnerSize = 8192;
// A left or top of SetInnerBounds that keeps the current outer one.
constexpr int32_t kKeepPosition = 2147483647;
// The private message a form posts to itself to release the window-update lock after sizing.
constexpr uint32_t WM_WPUNLOCKPARENT = 1388;

class TCustomWPForm : public TCustomForm {
 public:
  explicit TCustomWPForm(TComponent* owner);
  ~TCustomWPForm() override;

  TWPControlOptions Options = wpPlainBackground | wpMovable;

  // ---- frame sizes ----
  const TRect& WindowBorder() const { return fWindowBorder; }
  const TRect& NCBorder() const { return fNCBorder; }
  // The frame sizes while maximized or minimized.
  TRect UnborderedBorder;
  // The offset of the client area, kept by vector forms.
  TPoint ClientOffset;
  bool Bordered() const { return fBordered; }
  bool FrameRedrawPending = false;

  // ---- limits and states ----
  const TRect& MinMax() const { return fMinMax; }
  // Copies the limits, keeps the maximum at most 8192 and takes the minimum as CaptionSize.
  void SetMinMax(const TRect& r);
  // The same rectangle without the clamping and without touching CaptionSize.
  void SetDirectMinMax(const TRect& r) { fMinMax = r; }
  TPoint SizingSnap{1, 1};
  TPoint CaptionSize;
  bool NoActivate = false;
  // Whether showing the form places and sizes it inside its container (the work area, or its
  // parent's inner area) when it would not fit; windows that place themselves (menus) do not.
  bool FitOnShow = true;
  void FitIntoContainer();
  void SetSizeLimits(const TRect& minMax, TPoint snap);
  void ApplySizeLimits();
  void ResetSizeLimits();
  void LockSize();
  bool IsSizable();
  // The size on the grid from the minimum, rounded down, kept inside the limits.
  int32_t SnapWidth(int32_t width) const;
  int32_t SnapHeight(int32_t height) const;
  bool FixedWidth() const { return fMinMax.Left == fMinMax.Right; }
  bool FixedHeight() const { return fMinMax.Top == fMinMax.Bottom; }
  // Frame width and height (NCBorder left + right, top + bottom).
  int32_t FrameWidth() const { return fNCBorder.Left + fNCBorder.Right; }
  int32_t FrameHeight() const { return fNCBorder.Top + fNCBorder.Bottom; }

  // ---- inner bounds (r: left, top, width, height) ----
  // Answers 2 when maximized, else 0.
  int32_t GetRestoredInnerBounds(int32_t& left, int32_t& top, int32_t& width, int32_t& height);
  void SetInnerBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  void SetInnerBoundsEx(int32_t left, int32_t top, int32_t width, int32_t height);
  void GetRestoredBounds(int32_t& left, int32_t& top, int32_t& width, int32_t& height);
  void SetRestoredBounds(int32_t left, int32_t top, int32_t width, int32_t height);

  // ---- states ----
  bool Captionized();
  void SetCaptionized(bool on) { DoSetCaptionized(on, false); }
  void DoSetCaptionized(bool collapse, bool keepRight);
  bool Maximized() { return WindowState() == TWindowState::wsMaximized; }
  // Maximized over the monitor's whole area, the taskbar's part included (else its work area).
  bool FullMonitorMaximized = false;
  bool IsMaximizedPlacement();
  void SpanDesktop();
  void ShowNoActivate();
  void SetTakesMouse(bool on);
  bool GetTakesMouse() const { return (fFormQuickFlags & qcSolid) != 0; }
  uint32_t FormQuickFlags() const { return fFormQuickFlags; }
  void SetFormQuickFlags(uint32_t flags);
  void InvalidateFormRect(const TRect& r);
  void InvalidateForm();

  // ---- child forms ----
  void ActivateChildForm();
  void FocusNextSibling();
  // A shown child form that has the keyboard or that no other shown child form of its parent
  // covers: what the user sees in front (a view key hides such a window rather than raising it).
  bool InFront();

  // ---- virtual operations ----
  // Asks the system to recompute the frame.
  virtual void FrameChanged();
  virtual void SelectFrameSizes(bool bordered);
  virtual void SetWindowBorder(const TRect& r);
  virtual void StoreRestoreSize();
  // The inner area in client coordinates.
  virtual void GetFrameRect(TRect& r);
  virtual void UpdateWindowStyles();
  virtual bool TakesMouse() { return GetTakesMouse(); }
  virtual bool IsShowing() { return Showing(); }
  virtual void SetMaximized(bool on);
  // Corrects a proposed outer position so that the form stays reachable.
  virtual void ConstrainPosition(int32_t& x, int32_t& y, int32_t height, int32_t width);
  // Files offered to the form; the base takes none and becomes the current form.
  virtual bool DropFiles(const std::vector<std::string>& files, TPoint& point, int32_t& effect);
  // While files are dragged over the form: a mark where they would go (screen point; -1, -1
  // hides it). The base shows none.
  virtual void ShowDropMarker(TPoint screen) {}

  // The answer to the system's touch hit test: the frame bands of a sizable form, then the
  // touch targets among the windowless children.
  int64_t TouchHitTest(const TTouchHitTestingInput& input);
  // Whether an open popup menu blocked the gestures at the last gesture notification.
  bool GesturesBlocked() const { return fGesturesBlocked; }

  // A top-level form comes to the top (or goes to the bottom) activated, unless NoActivate.
  void SetZOrder(bool topMost) override;
  void ChangeScale(int32_t m, int32_t d) override;
  void MouseWheelHandler(TMessage& message) override;
  void Dispatch(TMessage& message) override;

 protected:
  void CreateWnd() override;
  // The form's own look, painted into its toolkit bitmap (QuickCanvas->DIB is set).
  virtual void PaintForm(TDIB& dib);
  bool fRescaling = false;
  TRect fMinMax{0, 0, kMaxFormInnerSize, kMaxFormInnerSize};
  TRect fWindowBorder;
  TRect fNCBorder;
  bool fBordered = true;
  int32_t fRestoreWidth = 0, fRestoreHeight = 0;

 private:
  uint32_t fFormQuickFlags = qcSolid;
  TQuickControlCanvasEx* fQuickCanvas = nullptr;
  bool fGesturesBlocked = false;

  void HandleNCHitTest(TMessage& m);
  void HandleWindowPosChanging(TWindowPos& pos);
  void HandleShowing(TMessage& m);
};

// A form with a caption bar, the child-form activation rules and the modal mouse hook.
class TUnpaintedWPForm : public TCustomWPForm {
 public:
  explicit TUnpaintedWPForm(TComponent* owner);
  ~TUnpaintedWPForm() override;
  // Set and cleared by the caption bar itself.
  TNewCaption* CaptionBar = nullptr;
  TModalResult ShowModal() override;
  void SetFocus() override;
  void Dispatch(TMessage& message) override;

 protected:
  void DoShow() override;
  void DoHide() override;
  void Deactivate() override;
};

// A form with a wallpaper background and a painted window border.
class TWPForm : public TUnpaintedWPForm {
 public:
  explicit TWPForm(TComponent* owner);
  TWallpaper Wallpaper;
  // The black outlines drawn when the border has no wallpaper bitmap.
  int32_t FrameLineCount = 1;
  // The wallpaper's fixed border and bitmap (kept, not owned).
  void SetBorder(const TRect& r) { SetWallpaperBorder(Wallpaper, r); }
  void SetBmp(TDIB* bitmap);
  void SetWindowBorder(const TRect& r) override;
  void Dispatch(TMessage& message) override;

 protected:
  void PaintForm(TDIB& dib) override;
};

// The toolkit's panel: a wallpaper or colour background, an optional border of its own outside
// its client area, and the parent of child forms that follow its right and bottom edges.
class TWPControl : public TExtraQuickCustomControl {
 public:
  explicit TWPControl(TComponent* owner);
  ~TWPControl() override;

  TWPControlOptions Options = 0;
  // The opacity of the plain colour fill, 256 opaque.
  int32_t FillAlpha = 256;
  TNotifyEvent OnMove, OnPaint;

  const TRect& WindowBorder() const { return fWindowBorder; }
  void SetWindowBorder(const TRect& r);
  TRect Border() const { return fWallpaper.Border; }
  void SetBorder(const TRect& r);
  TDIBmp& WallPaper() { return *fBitmap; }
  // Copies the bitmap into the panel's own.
  void SetWallPaper(const TDIB* bitmap);
  TWallpaper& WallpaperRecord() { return fWallpaper; }

  void ChangeScale(int32_t m, int32_t d) override;
  void Dispatch(TMessage& message) override;

 protected:
  void Paint() override;

 private:
  std::unique_ptr<TDIBmp> fBitmap;
  TRect fWindowBorder;
  TWallpaper fWallpaper;
  // The size a resize under way started from (zero: none).
  TPoint fSnapFrom;

  void MoveSnappedChildren(int32_t width, int32_t height, const TWindowPos& pos);
};

// An embedded frame: a container whose subclass builds its content in code; it paints
// nothing itself, its children cover it.
class TWPFrame : public TQuickCustomControl {
 public:
  explicit TWPFrame(TComponent* owner);
};

// The child forms of a parent window control.
void DeactivateChildForm(TCustomWPForm* form);
void DeactivateOtherChildForms(TWinControl* parent, TCustomWPForm* form);
// A docked form taking the focus is activated as its sibling child forms are: the others lose
// their active look, it comes to the front and becomes its top form's focused control.
void FocusDockedChildForm(TCustomWPForm* form);
TCustomWPForm* FindActiveChildWPForm(TWinControl* parent);

// The toolkit form the user worked in last (null: none).
TCustomWPForm* GetCurrentWPForm();
void SetCurrentWPForm(TCustomWPForm* form);

// Whether the modal mouse hook is installed now.
bool ModalMouseHookInstalled();

}  // namespace kw
