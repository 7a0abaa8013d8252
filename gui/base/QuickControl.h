// The four bases of the toolkit's controls: TQuickGraphicControl (windowless, painted into
// its parent), TQuickWinControl (with a window), TQuickCustomControl (a window that paints
// itself and its windowless children through one buffer) and TExtraQuickCustomControl (with
// transparency and dropped files). They add the toolkit flag word, a quick font that follows
// the parent's, an opacity with an animated disabled look, display-metrics scaling and the
// mouse-capture control.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/QuickFont.h"
#include "gui/base/QuickPaintList.h"
#include "gui/vcl/WinControl.h"

namespace kw {

class TDispMetrics;

// One entry of a window's gesture configuration: the gesture id, the gestures wanted and blocked.
struct TGestureConfig {
  uint32_t Id = 0, Want = 0, Block = 0;
  bool operator==(const TGestureConfig&) const = default;
};

// The LParam of WM_TOUCHHITTESTING: the contact point and its area, in screen coordinates.
struct TTouchHitTestingInput {
  uint32_t PointerId = 0;
  TPoint Point;
  TRect BoundingBox;
  TRect NonOccludedBoundingBox;
  uint32_t Orientation = 0;
};
// The answer to WM_TOUCHHITTESTING: a score 0 (hit) to 4095 (no hit) and the point the
// contact is moved to, packed as score << 32 | y << 16 | x.
int64_t PackTouchEvaluation(int32_t score, TPoint adjusted);
int32_t TouchEvaluationScore(int64_t packed);
TPoint TouchEvaluationPoint(int64_t packed);
// How close a contact comes to a rectangle (screen coordinates).
int64_t EvaluateTouchProximity(const TRect& rect, const TTouchHitTestingInput& input);

// A tablet option: a control with it drops its interactive gestures and stops following its
// parent's tablet options.
constexpr uint32_t toNoInteractiveGestures = 0x8;

// The popup menu the gesture-notify handler asks about. Filled by the popup menus; null
// answers that none is open.
struct TOpenPopupMenu {
  HWND Window = 0;            // the menu's window
  bool ClosedByClick = false; // the click that starts the gesture closed it
};
extern bool (*GetOpenPopupMenu)(TOpenPopupMenu& menu);

namespace detail {
template <class C>
void TakeParentFont(C* control);
}

class TQuickGraphicControl : public TControl {
 public:
  explicit TQuickGraphicControl(TComponent* owner);
  ~TQuickGraphicControl() override;

  uint32_t QuickFlags() const { return fQuickFlags; }
  TQuickControlCanvasEx& Canvas() { return *fCanvas; }
  TQuickFont& QuickFont();
  bool HasQuickFont() const { return fQuickFont != nullptr; }
  float Fade() const { return fFade; }
  TRect PaintBounds() const { return fPaintBounds; }

  virtual void UpdatePaintBounds();
  virtual void SetQuickFont(const TQuickFont& font);
  virtual void FadeStep();

  void SetNoFlicker(bool on);
  void SetTransparent(bool on);
  void SetSolid(bool on);
  void SetNoScroll(bool on);
  void SetShowDisabled(bool on);
  // Nearly vanishes (opacity 5) and fades back in.
  void Blink();
  // The touch engine hands over this control's contacts of a frame (GetTouchContact 0 to
  // count - 1 of the engine); fires OnTouch.
  virtual void DoTouch(int32_t count);
  TEvent<TObject*, int32_t> OnTouch;

  void InvalidateRect(const TRect& rect);
  void Invalidate() override;
  void ScrollRect(int32_t dx, int32_t dy, uint32_t flags);
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  void SetZOrder(bool topMost) override;
  void ChangeScale(int32_t m, int32_t d) override;
  TRect ClientRect() override { return fPaintBounds; }
  TRect GetPaintRect() override { return fPaintBounds; }
  void Dispatch(TMessage& message) override;

 protected:
  virtual void Paint() {}
  void CreateQuickFont();
  // For subclasses whose paint bounds reach past their own margins.
  void SetPaintBoundsRect(const TRect& r) { fPaintBounds = r; }
  friend void SetQuickControlFlags(TQuickGraphicControl* control, uint32_t flags);
  friend void PaintWindowlessControl(TControl* control, TDIB& dib);
  friend bool CreateControlCanvas(TControl* control);

 private:
  uint32_t fQuickFlags = qcSolid | qcTouchTarget;
  float fFade = 0;
  bool fTakingParentFont = false;
  TRect fPaintBounds;
  std::unique_ptr<TQuickFont> fQuickFont;
  TQuickControlCanvasEx* fCanvas = nullptr;
  template <class C>
  friend void detail::TakeParentFont(C* control);
};

class TQuickWinControl : public TWinControl {
 public:
  explicit TQuickWinControl(TComponent* owner);
  ~TQuickWinControl() override;

  uint32_t QuickFlags() const { return fQuickFlags; }
  TQuickFont& QuickFont();
  bool HasQuickFont() const { return fQuickFont != nullptr; }

  virtual void SetQuickFlags(uint32_t flags);
  virtual void UpdateWindowStyle();
  virtual void SetQuickFont(const TQuickFont& font);
  void SetNoScroll(bool on);
  virtual void DoTouch(int32_t count);
  TEvent<TObject*, int32_t> OnTouch;
  // Just above or below the sibling window control at item of the parent's Controls
  // (windowless children count first).
  void MoveZOrderTo(int32_t item, bool above);
  // Kind 1: least left and top margins, greatest left + right and top + bottom of the visible
  // children that scroll; from (max, max, 0, 0) for kind 1, else (max, max, min, min).
  void GetChildMarginBounds(int32_t kind, TRect& rect);
  // Gives the focus away when this control holds it.
  void DropFocus();
  // The colour children that paint the parent's background ask for.
  virtual TColor GetBackColor() { return Color(); }
  // Remembered only: the platform has no touch hit testing or gesture configuration.
  bool TouchHitTestingRegistered() const { return fTouchHitTesting; }
  const std::vector<TGestureConfig>& GestureConfig() const { return fGestureConfig; }

  void InvalidateRect(const TRect& rect);
  void InvalidateContent(const TRect& rect);
  void InvalidateAllContent() { InvalidateContent(GetPaintRect()); }
  void Invalidate() override;
  void Update() override;
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  void ChangeScale(int32_t m, int32_t d) override;
  void Dispatch(TMessage& message) override;
  void WndProc(TMessage& message) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void CreateQuickFont();

 private:
  uint32_t fQuickFlags = qcSolid;
  bool fTakingParentFont = false;
  bool fTouchHitTesting = false;
  std::vector<TGestureConfig> fGestureConfig;
  std::unique_ptr<TQuickFont> fQuickFont;
  template <class C>
  friend void detail::TakeParentFont(C* control);
};

class TQuickCustomControl : public TQuickWinControl {
 public:
  explicit TQuickCustomControl(TComponent* owner);
  ~TQuickCustomControl() override;

  TQuickControlCanvasEx& Canvas() { return *fCanvas; }
  float Fade() const { return fFade; }
  void SetQuickFlags(uint32_t flags) override;
  virtual void FadeStep();
  void SetShowDisabled(bool on);
  // The answer to the system's touch hit test: the best of this control and its windowless
  // touch targets for the contact.
  int64_t TouchHitTest(const TTouchHitTestingInput& input);
  void Dispatch(TMessage& message) override;

 protected:
  virtual void Paint() {}

 private:
  float fFade = 0;
  TQuickControlCanvasEx* fCanvas = nullptr;
  friend bool CreateControlCanvas(TControl* control);
};

using TOnDropFilesEvent = TEvent<TObject*, const std::vector<std::string>&, TPoint>;

class TExtraQuickCustomControl : public TQuickCustomControl {
 public:
  explicit TExtraQuickCustomControl(TComponent* owner);
  void SetSolidTransparent(bool solid);
  void SetTransparent(bool on);
  void SetSolid(bool on);
  const TOnDropFilesEvent& OnDropFiles() const { return fOnDropFiles; }
  void SetOnDropFiles(const TOnDropFilesEvent& event);
  void Dispatch(TMessage& message) override;

 protected:
  void CreateWnd() override;

 private:
  TOnDropFilesEvent fOnDropFiles;
  int32_t fReserved = 256;
};

// ---- flags ----
void SetQuickControlFlags(TQuickGraphicControl* control, uint32_t flags);
void SetToolkitFlags(TControl* control, uint32_t flags);
void AddNoCanvasFlag(TControl* control);
void SetBufferRoot(TWinControl* control, bool on);

// ---- opacity ----
void SetControlOpacity(TControl* control, int32_t opacity);
bool ControlNotShowing(const TControl* control);

// ---- mouse capture ----
void SetMouseCaptureControl(TControl* control);
void ReleaseMouseCaptureControl(TControl* control);
TControl* MouseCaptureControl();

// ---- scaling ----
TDispMetrics* GetControlDispMetrics(const TControl* control);
// The same as a reference: the default set where the control has none.
const TDispMetrics& ControlDispMetrics(const TControl* control);
void AttachDispMetrics(TControl* control, TDispMetrics* metrics);
void ApplyMainDispMetrics(TWinControl* control);
void ApplyPopupDispMetrics(TWinControl* control);
void ApplyToolbarDispMetrics(TWinControl* control);
void BeginControlScaling(TWinControl* control);
void EndControlScaling(TWinControl* control);

TRect ControlClientRect(const TControl* control);

// ---- touch, gestures, wheel and the context menu ----
// The system's mouse input made from touch, for a control that handles touch itself.
bool IgnoreTouchMouse(const TControl* control, TShiftState shift);
// The shift state of a press the toolkit makes from its own touch input.
TShiftState TouchShiftState();
// The shift state of the mouse message being handled, with ssTouch when the system made it
// from touch.
TShiftState MouseMessageShift(uintptr_t keys);
void ForwardGestureEvent(TControl* target, TControl* source, TGestureEventInfo& event, bool& handled);
TPoint ConvertClientPoint(TControl* target, TControl* source, TPoint point);
// Hands a wheel message to the control under its screen point unless that is the form;
// answers whether it went anywhere (the result is in the message). asMessage offers it as the
// control wheel message, which goes up the control's parents once and ends at the top form;
// otherwise the control's own wheel handler alone is called.
bool ForwardMouseWheel(TWinControl* form, TMessage& wheel, bool asMessage);
// The control that last took a right-button press; only it shows a context menu.
TControl* RightClickControl();

// ---- bounds, children and canvases ----
void SetBoundsAsAligned(TControl* control, int32_t left, int32_t top, int32_t width, int32_t height);
TColor GetParentBackColor(const TControl* control);
// The windowless children.
std::vector<TControl*> ControlList(const TWinControl* control);
int32_t ControlCount(const TWinControl* control);
// Gives a toolkit base a new toolkit canvas bound to it (keeping flags and metrics); false
// for a control that owns none.
bool CreateControlCanvas(TControl* control);

}  // namespace kw
