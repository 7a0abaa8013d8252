#include "gui/base/QuickControl.h"

#include <cmath>
#include <limits>

#include "core/VectorTypes.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/DroppedFiles.h"
#include "gui/base/TouchInput.h"
#include "gui/vcl/Form.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinPaint.h"
#include "platform/WinWindows.h"

namespace kw {

namespace {

TControl* gMouseCaptureControl = nullptr;
TControl* gRightClickControl = nullptr;

// What every base does with a control on its way out: no module data keeps pointing at it.
void ForgetControl(const TControl* control) {
  if (gMouseCaptureControl == control) gMouseCaptureControl = nullptr;
  if (gRightClickControl == control) gRightClickControl = nullptr;
}

bool HandlesTouchItself(const TControl* control) { return TouchEngine && TouchEngine->HandlesTouch(control); }

// A right press makes the control the one whose context menu may show, unless it is the
// system's touch-made press on a control that takes touch itself.
void RememberRightPress(TControl* control, uintptr_t keys) {
  if (HandlesTouchItself(control) && (MouseMessageShift(keys) & ssTouch)) return;
  gRightClickControl = control;
}

// The control the context menu belongs to, or one whose windowless children lead to it.
bool LeadsToRightClickControl(const TControl* control) {
  for (const TControl* c = gRightClickControl; c; c = c->Parent()) {
    if (c == control) return true;
    if (dynamic_cast<const TWinControl*>(c)) return c == control;
  }
  return false;
}

// A changed cursor shows at once on the control that has the mouse: the one holding the
// capture, or without a capture the one under the pointer.
void ShowChangedCursor(TControl* control) {
  const TControl* capture = GetCaptureControl();
  if (!capture) {
    TPoint p;
    GetCursorPos(p);
    if (FindDragTarget(p, true) != control) return;
  } else if (capture != control) {
    return;
  }
  SetCursor(GetScreenCursor(control->Cursor()));
}

// The takeover of the parent's tablet options, then a control asking for it drops its
// interactive gestures and no longer follows the parent.
void TakeParentTabletOptions(TControl* control) {
  if (control->Touch.ParentTabletOptions && control->Parent())
    control->Touch.TabletOptions = control->Parent()->Touch.TabletOptions;
  if (control->Touch.TabletOptions & toNoInteractiveGestures) {
    control->Touch.InteractiveGestures = 0;
    control->Touch.InteractiveGestureOptions &= ~igoParentPassthrough;
    control->Touch.ParentTabletOptions = false;
  }
}

// What both bases handle alike: the right-click control, the system's touch-made mouse input
// dropped for a control taking touch itself, a changed cursor, and the parent's tablet options
// after the inherited handling. Answers true when handled here.
template <class F>
bool SharedQuickMessage(TControl* control, TMessage& m, F inherited) {
  switch (m.Msg) {
    case CM_CURSORCHANGED: ShowChangedCursor(control); return true;
    case CM_PARENTTABLETOPTIONSCHANGED:
      inherited(m);
      TakeParentTabletOptions(control);
      return true;
    default: break;
  }
  if (m.Msg < WM_MOUSEFIRST || m.Msg > WM_MOUSELAST || m.Msg == WM_MOUSEWHEEL || m.Msg == WM_MOUSEHWHEEL) return false;
  if (m.Msg == WM_RBUTTONDOWN) RememberRightPress(control, m.WParam);
  return IgnoreTouchMouse(control, MouseMessageShift(m.WParam));
}

// One step of the disabled fade: towards 1 (disabled) in 600 ms, towards 0 in 300 ms.
// Answers false when the fade reached its end.
bool AdvanceFade(float& f) {
  const int32_t steps = std::max(1, AnimTimerPendingSteps());
  const double interval = std::abs(GetAnimTimerInterval()) * double(steps);
  if (f >= 0) {
    f = float((f - 1) * std::exp(std::log(0.01) * interval / 600) + 1);
    if (f >= 0.99358974f) {
      f = 1;
      return false;
    }
  } else {
    f = float(f * std::exp(std::log(0.01) * interval / 300));
    if (f >= -0.0064102564f) {
      f = 0;
      return false;
    }
  }
  return true;
}

int32_t FadeOpacity(float f) { return 256 - int32_t(std::nearbyint(std::fabs(f) * 156)); }

void SetOpaqueStyle(TControl* control, uint32_t flags) {
  if (flags & qcTransparent) {
    control->ControlStyle &= ~csOpaque;
    control->ControlStyle |= csTransparentStyle;
  } else {
    control->ControlStyle |= csOpaque;
    control->ControlStyle &= ~csTransparentStyle;
  }
}

bool IsReading(const TControl* control) { return control->ComponentState() & csReading; }

template <class C>
void QuickFontTouched(C* control) {
  if (!IsReading(control)) control->SetParentFont(false);
  control->Perform(CM_FONTCHANGED, 0, 0);
}

int32_t ScaledHeight(float height, int32_t m, int32_t d) {
  return std::clamp(int32_t(std::fabs(height * float(m) / float(d))), 1, 1000);
}

}  // namespace

namespace detail {

// The quick font of a control that follows its parent's takes the parent's again.
template <class C>
void TakeParentFont(C* control) {
  if (control->fTakingParentFont || !control->ParentFont() || control->IsLoading() || !control->HasQuickFont()) return;
  auto* parent = dynamic_cast<TQuickWinControl*>(control->Parent());
  if (!parent || !parent->HasQuickFont()) return;
  // The copy tells the control its font changed, which clears the flag; it is set again.
  control->fTakingParentFont = true;
  control->QuickFont().AssignFont(parent->QuickFont());
  control->SetParentFont(true);
  control->fTakingParentFont = false;
}

}  // namespace detail

using detail::TakeParentFont;

namespace {

// The quick font of either base, made on first use and telling its control of changes.
template <class C>
TQuickFont& OwnQuickFont(C* control, std::unique_ptr<TQuickFont>& font) {
  if (!font) {
    font = TQuickFont::CreateForControl();
    font->OnChange = [control](TQuickFont&) { QuickFontTouched(control); };
  }
  return *font;
}

// A font of its own scales with the control; one that follows a parent's toolkit font takes
// the parent's scaled one. A control whose parent has no toolkit font (a page, a form) has
// nothing to follow: its font scales with it, so that labels and boxes keep the density.
template <class C>
void ScaleQuickFont(C* control, TQuickFont* font, int32_t m, int32_t d) {
  if (!font) return;
  if (control->ParentFont()) {
    auto* parent = dynamic_cast<TQuickWinControl*>(control->Parent());
    if (parent && parent->HasQuickFont()) return;
  }
  const int32_t h = ScaledHeight(font->Height(), m, d);
  if (h == int32_t(font->Height())) return;
  font->SetHeight(float(h));
  font->InvalidateFont();
}

// The paint message with a bitmap: the canvas draws into it while Paint runs.
template <class F>
void PaintIntoBitmap(TQuickControlCanvasEx& canvas, TMessage& m, F paint) {
  auto* dib = reinterpret_cast<TDIB*>(m.LParam);
  // A vector renderer the bitmap already has follows it to this control's origin and clip.
  dib->OffsetOrigin(0, 0, 1);
  dib->SetClipRect(dib->GetClipRect(), 1);
  canvas.DIB = dib;
  canvas.SetBitmap(dib);
  paint();
  canvas.SetBitmap(nullptr);
  canvas.DIB = nullptr;
  m.Result = 1;
}

// The disabled look of either base: at once while the control does not show, else faded by
// its step on the animation timer (one step at once).
template <class C>
void ShowDisabled(C* control, float& fade, bool on, bool notShowing) {
  if (on == (fade > 0)) return;
  const TObjectProc step = MakeProc<&C::FadeStep>(control);
  if (notShowing) {
    fade = on ? 1 : 0;
    SetControlOpacity(control, FadeOpacity(fade));
    AnimTimerRemove(step);
    return;
  }
  fade = on ? std::fabs(fade) : -std::fabs(fade);
  AnimTimerAdd(true, step);
}

template <class C>
void StepFade(C* control, float& fade) {
  if (!AdvanceFade(fade)) AnimTimerRemove(MakeProc<&C::FadeStep>(control));
  SetControlOpacity(control, FadeOpacity(fade));
}

}  // namespace

// ---- flags -------------------------------------------------------------------------------------

void SetQuickControlFlags(TQuickGraphicControl* control, uint32_t flags) {
  control->fQuickFlags = flags;
  control->fCanvas->Flags = flags;
  SetOpaqueStyle(control, flags);
}

void SetToolkitFlags(TControl* control, uint32_t flags) {
  if (auto* g = dynamic_cast<TQuickGraphicControl*>(control)) SetQuickControlFlags(g, flags);
  else if (auto* w = dynamic_cast<TQuickWinControl*>(control)) w->SetQuickFlags(flags);
  else if (control->QuickCanvas) control->QuickCanvas->Flags = flags;
}

uint32_t GetToolkitFlags(const TControl* control) {
  if (auto* w = dynamic_cast<const TQuickWinControl*>(control)) return w->QuickFlags();
  return control && control->QuickCanvas ? control->QuickCanvas->Flags : 0;
}

void AddNoCanvasFlag(TControl* control) { SetToolkitFlags(control, GetToolkitFlags(control) | qcNoCanvasHandle); }

void SetBufferRoot(TWinControl* control, bool on) {
  InvalidatePaintList(control);
  const uint32_t flags = GetToolkitFlags(control);
  SetToolkitFlags(control, on ? flags | qcBufferRoot | qcNoFlicker : flags & ~qcBufferRoot);
  InvalidatePaintList(control);
}

// ---- opacity -----------------------------------------------------------------------------------

void SetControlOpacity(TControl* control, int32_t opacity) {
  opacity = std::clamp(opacity, 0, 256);
  const int32_t old = control->Opacity;
  if (opacity == old) return;
  control->Opacity = opacity;
  const bool crossed = (old >= 256) != (opacity >= 256) || (old <= 0) != (opacity <= 0);
  if (crossed && (control->ControlStyle & (csOpaque | csAcceptsControls)))
    InvalidatePaintList(control->Parent() ? control->Parent() : dynamic_cast<TWinControl*>(control));
  RepaintControl(control);
}

bool ControlNotShowing(const TControl* control) {
  if (IsReading(control) || !control->Parent() || !control->Visible()) return true;
  TWinControl* parent = control->Parent();
  return !parent->HandleAllocated() || !IsWindowVisible(parent->Handle());
}

// ---- mouse capture -----------------------------------------------------------------------------

void SetMouseCaptureControl(TControl* control) {
  if (GetCaptureControl() != control) SetCaptureControl(control);
  gMouseCaptureControl = control;
}

void ReleaseMouseCaptureControl(TControl* control) {
  if (!control || control != gMouseCaptureControl) return;
  gMouseCaptureControl = nullptr;
  if (GetCaptureControl() == control) SetCaptureControl(nullptr);
}

TControl* MouseCaptureControl() { return gMouseCaptureControl; }

// ---- scaling -----------------------------------------------------------------------------------

TDispMetrics* GetControlDispMetrics(const TControl* control) {
  return control && control->QuickCanvas ? control->QuickCanvas->Metrics : DefaultDispMetrics;
}

const TDispMetrics& ControlDispMetrics(const TControl* control) {
  const TDispMetrics* m = GetControlDispMetrics(control);
  return m ? *m : *DefaultDispMetrics;
}

void AttachDispMetrics(TControl* control, TDispMetrics* metrics) {
  if (control->QuickCanvas) control->QuickCanvas->Metrics = metrics;
  if (auto* w = dynamic_cast<TWinControl*>(control))
    for (int32_t i = 0; i < w->ControlCount(); ++i) AttachDispMetrics(w->Controls(i), metrics);
}

void BeginControlScaling(TWinControl* control) {
  LockPaintList(control);
  control->DisableAlign();
}

void EndControlScaling(TWinControl* control) {
  control->EnableAlign();
  TPoint off;
  UnlockPaintList(FindBufferRoot(control, off));
}

namespace {
void ApplyDispMetricsSet(TWinControl* control, TDispMetrics* metrics) {
  if (!metrics || GetControlDispMetrics(control) == metrics) return;
  AttachDispMetrics(control, metrics);
  if (metrics->PPI == 96) return;
  BeginControlScaling(control);
  control->ChangeScale(metrics->PPI, 96);
  EndControlScaling(control);
}
}  // namespace

void ApplyMainDispMetrics(TWinControl* control) { ApplyDispMetricsSet(control, MainDispMetrics); }
void ApplyPopupDispMetrics(TWinControl* control) { ApplyDispMetricsSet(control, PopupDispMetrics); }
void ApplyToolbarDispMetrics(TWinControl* control) { ApplyDispMetricsSet(control, ToolbarDispMetrics); }

TRect ControlClientRect(const TControl* control) { return {0, 0, control->Width(), control->Height()}; }

// ---- TQuickGraphicControl ----------------------------------------------------------------------

TQuickGraphicControl::TQuickGraphicControl(TComponent* owner) : TControl(owner) {
  ControlStyle |= csOpaque;
  CreateControlCanvas(this);
}

TQuickGraphicControl::~TQuickGraphicControl() {
  Destroying();
  AnimTimerRemoveObject(this);
  ForgetControl(this);
  fQuickFont.reset();
  QuickCanvas = nullptr;
  delete fCanvas;
  fCanvas = nullptr;
}

void TQuickGraphicControl::CreateQuickFont() { OwnQuickFont(this, fQuickFont); }

TQuickFont& TQuickGraphicControl::QuickFont() { return OwnQuickFont(this, fQuickFont); }

void TQuickGraphicControl::SetQuickFont(const TQuickFont& font) {
  QuickFont().AssignFont(font);
  Invalidate();
}

void TQuickGraphicControl::UpdatePaintBounds() {
  if (fQuickFlags & qcHotMargins)
    fPaintBounds = {-Margins().Left(), -Margins().Top(), Width() + Margins().Right(), Height() + Margins().Bottom()};
  else
    fPaintBounds = {0, 0, Width(), Height()};
}

void TQuickGraphicControl::SetNoFlicker(bool on) {
  SetQuickControlFlags(this, on ? fQuickFlags | qcNoFlicker : fQuickFlags & ~qcNoFlicker);
}
void TQuickGraphicControl::SetTransparent(bool on) {
  SetQuickControlFlags(this, on ? fQuickFlags | qcTransparent : fQuickFlags & ~qcTransparent);
}
void TQuickGraphicControl::SetSolid(bool on) {
  SetQuickControlFlags(this, on ? fQuickFlags | qcSolid : fQuickFlags & ~qcSolid);
  if (on) ControlStyle &= ~csNoStdEvents;
  else ControlStyle |= csNoStdEvents;
}
void TQuickGraphicControl::SetNoScroll(bool on) {
  SetQuickControlFlags(this, on ? fQuickFlags | qcNoScroll : fQuickFlags & ~qcNoScroll);
}

void TQuickGraphicControl::SetShowDisabled(bool on) { ShowDisabled(this, fFade, on, ControlNotShowing(this)); }

void TQuickGraphicControl::Blink() {
  fFade = -(1 + 156.0f / 256);
  // The dip shows at once; the step then brings the control back.
  SetControlOpacity(this, FadeOpacity(fFade));
  AnimTimerAdd(true, MakeProc<&TQuickGraphicControl::FadeStep>(this));
}

void TQuickGraphicControl::DoTouch(int32_t count) {
  if (OnTouch) OnTouch(this, count);
}

void TQuickGraphicControl::FadeStep() { StepFade(this, fFade); }

void TQuickGraphicControl::InvalidateRect(const TRect& rect) {
  if (!Parent() || !Visible()) return;
  TRect r = MeetRects(rect, fPaintBounds);
  if (r.Right <= r.Left) return;
  r = {r.Left + Left(), r.Top + Top(), r.Right + Left(), r.Bottom + Top()};
  InvalidateInRoot(Parent(), this, r);
}

void TQuickGraphicControl::Invalidate() { InvalidateRect(fPaintBounds); }

void TQuickGraphicControl::ScrollRect(int32_t dx, int32_t dy, uint32_t flags) {
  if (!Parent() || !Visible()) return;
  TRect r{fPaintBounds.Left + Left(), fPaintBounds.Top + Top(), fPaintBounds.Right + Left(),
          fPaintBounds.Bottom + Top()};
  // In a buffer root's own paint list the record to clip to is this control's, not one of the
  // root itself (there is none: nothing would move).
  TWinControl* root = Parent();
  if (!(flags & sqcNoClip) && IsBufferRoot(root)) {
    if (TQuickControlCanvasEx* canvas = PaintListUsable(root) ? QuickCanvasOf(root) : nullptr)
      if (TQuickPaintList* list = canvas->PaintListIfAny()) {
        TRect shown = r;
        TRegion unused;
        // No record shown: a list behind the times; the whole picture paints again.
        if (ClipToPaintList(*list, this, shown, unused) == TClipAnswer::Nothing) {
          Invalidate();
          return;
        }
        r = MeetRects(r, shown);
      }
    flags |= sqcNoClip;
  }
  ScrollQuickControl(root, r, dx, flags, dy);
}

void TQuickGraphicControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  if (!CheckNewSize(width, height)) return;
  if (left == Left() && top == Top() && width == Width() && height == Height()) return;
  const bool sized = width != Width() || height != Height();
  if (Visible()) Invalidate();
  UpdateBoundsRect({left, top, left + width, top + height});
  if (!(ControlState & (csAligning | csAnchorMoving))) UpdateAnchorRules();
  UpdatePaintBounds();
  TWindowPos wp{0, 0, Left(), Top(), Width(), Height(), 0};
  Perform(WM_WINDOWPOSCHANGED, 0, intptr_t(&wp));
  if (!(ControlState & csAligning)) RequestAlign();
  UpdatePaintRecordsOf(Parent(), this);
  if (Visible()) Invalidate();
  if (sized && !IsLoading()) Resize();
}

void TQuickGraphicControl::SetZOrder(bool topMost) {
  const auto place = [this] {
    const TWinControl* p = Parent();
    for (int32_t i = 0; p && i < p->WindowlessCount(); ++i)
      if (p->Controls(i) == this) return i;
    return -1;
  };
  const int32_t before = place();
  TControl::SetZOrder(topMost);
  // The paint list keeps the controls' order: the control takes its new place in it.
  if (place() != before) UpdatePaintRecordsOf(Parent(), this);
}

void TQuickGraphicControl::ChangeScale(int32_t m, int32_t d) {
  if (m == d || d == 0) return;
  ScaleQuickFont(this, fQuickFont.get(), m, d);
  const TRect before = fPaintBounds;
  const int32_t oldW = Width(), oldH = Height();
  TControl::ChangeScale(m, d);
  // The margins of the paint bounds beyond the size scale as well.
  fPaintBounds = {int32_t(int64_t(before.Left) * m / d), int32_t(int64_t(before.Top) * m / d),
                  Width() + int32_t(int64_t(before.Right - oldW) * m / d),
                  Height() + int32_t(int64_t(before.Bottom - oldH) * m / d)};
}

void TQuickGraphicControl::Dispatch(TMessage& m) {
  if (SharedQuickMessage(this, m, [this](TMessage& msg) { TControl::Dispatch(msg); })) return;
  switch (m.Msg) {
    case CM_HITTEST: m.Result = (fQuickFlags & qcSolid) ? HTCLIENT : HTNOWHERE; return;
    case CM_PAINTBITMAP: PaintIntoBitmap(*fCanvas, m, [this] { Paint(); }); return;
    case WM_PAINT:
      if (m.WParam) {
        // A parent of the platform alone hands its context over, moved to this control.
        fCanvas->SetHandle(HDC(m.WParam));
        fCanvas->DIB = fCanvas->Target();
        Paint();
        fCanvas->DIB = nullptr;
        fCanvas->SetHandle(0);
        return;
      }
      break;
    case CM_PARENTFONTCHANGED: TakeParentFont(this); break;
    case CM_VISIBLECHANGED:
      UpdatePaintRecordsOf(Parent(), this);
      if (Visible()) Invalidate();
      break;
    case WM_CONTEXTMENU:
      if (gRightClickControl != this) {
        m.Result = 1;
        return;
      }
      break;
    default: break;
  }
  TControl::Dispatch(m);
}

// ---- TQuickWinControl --------------------------------------------------------------------------

TQuickWinControl::TQuickWinControl(TComponent* owner) : TWinControl(owner) { ControlStyle |= csOpaque; }

TQuickWinControl::~TQuickWinControl() { ForgetControl(this); }

void TQuickWinControl::CreateQuickFont() { OwnQuickFont(this, fQuickFont); }

TQuickFont& TQuickWinControl::QuickFont() { return OwnQuickFont(this, fQuickFont); }

void TQuickWinControl::SetQuickFont(const TQuickFont& font) {
  QuickFont().AssignFont(font);
  Invalidate();
}

void TQuickWinControl::SetQuickFlags(uint32_t flags) {
  fQuickFlags = flags;
  SetOpaqueStyle(this, flags);
  UpdateWindowStyle();
}

void TQuickWinControl::SetNoScroll(bool on) { SetQuickFlags(on ? fQuickFlags | qcNoScroll : fQuickFlags & ~qcNoScroll); }

void TQuickWinControl::DoTouch(int32_t count) {
  if (OnTouch) OnTouch(this, count);
}

void TQuickWinControl::UpdateWindowStyle() {
  if (!HandleAllocated()) return;
  const intptr_t style = GetWindowLongPtr(fHandle, GWL_STYLE);
  const intptr_t wanted = (fQuickFlags & qcBufferRoot) ? style & ~intptr_t(WS_CLIPCHILDREN) : style | WS_CLIPCHILDREN;
  if (wanted != style) SetWindowLongPtr(fHandle, GWL_STYLE, wanted);
  // Touch hit testing is only remembered: the platform has no such registration.
  fTouchHitTesting = TouchAvailable() && ((ControlStyle & csAcceptsControls) || (fQuickFlags & qcTouchTarget));
}

void TQuickWinControl::MoveZOrderTo(int32_t item, bool above) {
  if (!Parent() || item < 0 || item >= Parent()->ControlCount()) return;
  auto* sibling = dynamic_cast<TWinControl*>(Parent()->Controls(item));
  if (!sibling || sibling == this) return;
  MoveNextTo(sibling, above);
  InvalidatePaintList(Parent());
  RepaintControl(this);
}

void TQuickWinControl::GetChildMarginBounds(int32_t kind, TRect& rect) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();
  rect = kind == 1 ? TRect{kMax, kMax, 0, 0} : TRect{kMax, kMax, kMin, kMin};
  for (int32_t i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (!c->Visible() || (GetToolkitFlags(c) & qcNoScroll)) continue;
    TMargins& mg = c->Margins();
    rect.Left = std::min(rect.Left, mg.Left());
    rect.Top = std::min(rect.Top, mg.Top());
    rect.Right = std::max(rect.Right, mg.Left() + mg.Right());
    rect.Bottom = std::max(rect.Bottom, mg.Top() + mg.Bottom());
  }
}

void TQuickWinControl::DropFocus() {
  if (!Focused()) return;
  if (TCustomForm* form = GetParentForm(this)) form->SetActiveControl(nullptr);
  else kw::SetFocus(HWND(0));
}

void TQuickWinControl::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  if (fQuickFlags & qcBufferRoot) params.Style &= ~WS_CLIPCHILDREN;
  else params.Style |= WS_CLIPCHILDREN;
}

void TQuickWinControl::CreateWnd() {
  TWinControl::CreateWnd();
  UpdateWindowStyle();
}

void TQuickWinControl::InvalidateRect(const TRect& rect) {
  const TRect r = MeetRects(rect, GetPaintRect());
  if (r.Right <= r.Left) return;
  if (IsBufferRoot(this) || !Parent() || !IsPaintListChild(this)) {
    if (HandleAllocated()) ::kw::InvalidateRect(fHandle, &r, false);
    return;
  }
  InvalidateInRoot(Parent(), this, {r.Left + Left(), r.Top + Top(), r.Right + Left(), r.Bottom + Top()});
}

void TQuickWinControl::InvalidateContent(const TRect& rect) {
  if (!QuickCanvas) {
    InvalidateRect(rect);
    return;
  }
  InvalidateInRoot(this, this, rect);
}

void TQuickWinControl::Invalidate() { InvalidateRect(GetPaintRect()); }

void TQuickWinControl::Update() {
  TPoint off;
  TWinControl* root = IsPaintListChild(this) && Parent() ? FindBufferRoot(Parent(), off) : this;
  if (root->HandleAllocated()) UpdateWindow(root->Handle());
}

void TQuickWinControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  if (left == Left() && top == Top() && width == Width() && height == Height()) return;
  if (!HandleAllocated() || IsIconic(fHandle)) {
    TWinControl::SetBounds(left, top, width, height);
    InvalidatePaintList(this);
    return;
  }
  const bool visible = Visible();
  if (visible) RepaintControl(this);
  TWinControl::SetBounds(left, top, width, height);
  InvalidatePaintList(this);
  if (visible && ((fQuickFlags & qcTransparent) || GetPaintRect() == ClientRect())) RepaintControl(this);
}

void TQuickWinControl::ChangeScale(int32_t m, int32_t d) {
  if (m == d || d == 0) return;
  ScaleQuickFont(this, fQuickFont.get(), m, d);
  TWinControl::ChangeScale(m, d);
}

void TQuickWinControl::WndProc(TMessage& m) {
  if (m.Msg == WM_CAPTURECHANGED && gMouseCaptureControl != this) {
    // A window losing the capture it took itself ends its press.
    MouseUp(TMouseButton::mbLeft, 0, -1, -1);
  }
  TWinControl::WndProc(m);
}

void TQuickWinControl::Dispatch(TMessage& m) {
  if (SharedQuickMessage(this, m, [this](TMessage& msg) { TWinControl::Dispatch(msg); })) return;
  switch (m.Msg) {
    case WM_CONTEXTMENU:
      // The window passes it on when the menu's control is itself or a windowless child the
      // routing hands it to.
      if (!LeadsToRightClickControl(this)) {
        m.Result = 1;
        return;
      }
      break;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      if (ForwardMouseWheel(this, m, false)) return;
      break;
    case WM_GESTURENOTIFY: {
      TOpenPopupMenu menu;
      if (GetOpenPopupMenu && GetOpenPopupMenu(menu) && !menu.ClosedByClick && fHandle != menu.Window &&
          !(menu.Window && IsChild(menu.Window, fHandle))) {
        // An open menu of ours keeps the window from starting gestures.
        fGestureConfig = {{0, 0, 1}};
        m.Result = 1;
        return;
      }
      break;
    }
    case WM_ERASEBKGND:
      if (!(fQuickFlags & qcEraseBackground)) {
        m.Result = 1;
        return;
      }
      break;
    case CM_CONTROLLISTCHANGE:
      if (m.LParam) {
        auto* child = reinterpret_cast<TControl*>(m.WParam);
        if (!dynamic_cast<TCustomForm*>(child)) AttachDispMetrics(child, GetControlDispMetrics(this));
        child->Perform(CM_PARENTTABLETOPTIONSCHANGED, 0, 0);
        UpdatePaintRecordsOf(this, child);
        RepaintControl(child);
      } else {
        // The child has left: its records go now, before it can be freed.
        UpdatePaintRecordsOf(this, reinterpret_cast<TControl*>(m.WParam));
      }
      break;
    case CM_PARENTFONTCHANGED: TakeParentFont(this); break;
    case WM_TOUCH:
      if (TouchEngine) TouchEngine->TouchMessage(this, m);
      break;
    case CM_VISIBLECHANGED:
      InvalidatePaintList(Parent() ? Parent() : this);
      TWinControl::Dispatch(m);
      if (Visible()) RepaintControl(this);
      return;
    default: break;
  }
  TWinControl::Dispatch(m);
}

// ---- TQuickCustomControl -----------------------------------------------------------------------

TQuickCustomControl::TQuickCustomControl(TComponent* owner) : TQuickWinControl(owner) { CreateControlCanvas(this); }

TQuickCustomControl::~TQuickCustomControl() {
  Destroying();
  AnimTimerRemoveObject(this);
  QuickCanvas = nullptr;
  delete fCanvas;
  fCanvas = nullptr;
}

void TQuickCustomControl::SetQuickFlags(uint32_t flags) {
  fCanvas->Flags = flags;
  TQuickWinControl::SetQuickFlags(flags);
}

void TQuickCustomControl::SetShowDisabled(bool on) {
  // The same test as ControlNotShowing, made on the control's own window.
  ShowDisabled(this, fFade, on, IsReading(this) || !Visible() || !HandleAllocated() || !IsWindowVisible(fHandle));
}

void TQuickCustomControl::FadeStep() { StepFade(this, fFade); }

int64_t TQuickCustomControl::TouchHitTest(const TTouchHitTestingInput& input) {
  int32_t best = 4095;
  int64_t answer = PackTouchEvaluation(best, input.Point);
  const auto consider = [&](const TRect& client) {
    const TPoint tl = ClientToScreen({client.Left, client.Top});
    const int64_t e = EvaluateTouchProximity({tl.X, tl.Y, tl.X + client.Width(), tl.Y + client.Height()}, input);
    if (TouchEvaluationScore(e) > best) return;
    best = TouchEvaluationScore(e);
    answer = e;
  };
  const uint32_t target = qcSolid | qcTouchTarget;
  if ((QuickFlags() & target) == target) consider(ClientRect());
  for (TControl* c : ControlList(this))
    if ((GetToolkitFlags(c) & target) == target && c->Visible() && c->Enabled())
      consider({c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()});
  return answer;
}

void TQuickCustomControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_PAINT:
      if (!m.WParam) {
        PaintWindowControl(this, nullptr);
        return;
      }
      break;
    case CM_PAINTBITMAP: PaintIntoBitmap(*fCanvas, m, [this] { Paint(); }); return;
    case WM_NCHITTEST: m.Result = (QuickFlags() & qcSolid) ? HTCLIENT : HTTRANSPARENT; return;
    case WM_TOUCHHITTESTING:
      if (m.LParam) {
        m.Result = intptr_t(TouchHitTest(*reinterpret_cast<const TTouchHitTestingInput*>(m.LParam)));
        return;
      }
      break;
    default: break;
  }
  TQuickWinControl::Dispatch(m);
}

// ---- TExtraQuickCustomControl ------------------------------------------------------------------

TExtraQuickCustomControl::TExtraQuickCustomControl(TComponent* owner) : TQuickCustomControl(owner) {}

void TExtraQuickCustomControl::SetSolidTransparent(bool solid) {
  const uint32_t flags = QuickFlags() | qcTransparent;
  SetQuickFlags(solid ? flags | qcSolid : flags & ~qcSolid);
  Invalidate();
}

void TExtraQuickCustomControl::SetTransparent(bool on) {
  SetQuickFlags(on ? QuickFlags() | qcTransparent : QuickFlags() & ~qcTransparent);
}

void TExtraQuickCustomControl::SetSolid(bool on) { SetQuickFlags(on ? QuickFlags() | qcSolid : QuickFlags() & ~qcSolid); }

void TExtraQuickCustomControl::SetOnDropFiles(const TOnDropFilesEvent& event) {
  fOnDropFiles = event;
  if (HandleAllocated()) DragAcceptFiles(fHandle, bool(fOnDropFiles));
}

void TExtraQuickCustomControl::CreateWnd() {
  TQuickCustomControl::CreateWnd();
  if (fOnDropFiles) DragAcceptFiles(fHandle, true);
}

void TExtraQuickCustomControl::Dispatch(TMessage& m) {
  if (m.Msg == WM_DROPFILES) {
    const TDroppedFiles dropped = TakeDroppedFiles(HDROP(m.WParam));
    if (fOnDropFiles) fOnDropFiles(this, dropped.Names, dropped.Point);
    m.Result = fOnDropFiles ? 1 : 0;  // 1: taken
    return;
  }
  TQuickCustomControl::Dispatch(m);
}

// ---- touch, gestures, wheel and the context menu ------------------------------------------------

bool (*GetOpenPopupMenu)(TOpenPopupMenu& menu) = nullptr;

int64_t PackTouchEvaluation(int32_t score, TPoint adjusted) {
  return (int64_t(score) << 32) | (int64_t(adjusted.Y & 0xFFFF) << 16) | int64_t(adjusted.X & 0xFFFF);
}
int32_t TouchEvaluationScore(int64_t packed) { return int32_t(packed >> 32); }
TPoint TouchEvaluationPoint(int64_t packed) { return {int16_t(packed & 0xFFFF), int16_t((packed >> 16) & 0xFFFF)}; }

int64_t EvaluateTouchProximity(const TRect& rect, const TTouchHitTestingInput& input) {
  if (rect.Right <= rect.Left || rect.Bottom <= rect.Top) return PackTouchEvaluation(4095, input.Point);
  // The nearest point of the rectangle; the score grows with its distance against the
  // contact's reach, and a rectangle outside the contact's area is no hit at all.
  const TPoint p = input.Point;
  const TPoint near{std::clamp(p.X, rect.Left, rect.Right - 1), std::clamp(p.Y, rect.Top, rect.Bottom - 1)};
  if (near == p) return PackTouchEvaluation(0, p);
  const TRect& box = input.BoundingBox;
  if (near.X < box.Left || near.X >= box.Right || near.Y < box.Top || near.Y >= box.Bottom)
    return PackTouchEvaluation(4095, p);
  const double reach = std::max(1.0, std::hypot(box.Width(), box.Height()) / 2);
  const double distance = std::hypot(near.X - p.X, near.Y - p.Y);
  return PackTouchEvaluation(std::min(4094, int32_t(std::lround(distance / reach * 4094))), near);
}

bool IgnoreTouchMouse(const TControl* control, TShiftState shift) {
  return HandlesTouchItself(control) && (shift & ssTouch) && !(shift & ssToolkit);
}

TShiftState TouchShiftState() { return TShiftState(KeyboardShiftState() | ssLeft | ssTouch | ssToolkit); }

TShiftState MouseMessageShift(uintptr_t keys) {
  const uintptr_t extra = GetMessageExtraInfo();
  // Marked input is a finger's (the touch bit) or a pen's, whose barrel button makes the
  // press a secondary one.
  if ((extra & SIGNATURE_MASK) != MI_WP_SIGNATURE) return KeysToShiftState(keys);
  const bool touch = (extra & 0x80) != 0;
  const TShiftState from = touch ? ssTouch : TShiftState(ssPen | ((extra & kPenBarrelExtra) ? ssSecondary : 0));
  return TShiftState(KeysToShiftState(keys) | from);
}

TPoint ConvertClientPoint(TControl* target, TControl* source, TPoint point) {
  return target->ScreenToClient(source->ClientToScreen(point));
}

void ForwardGestureEvent(TControl* target, TControl* source, TGestureEventInfo& event, bool& handled) {
  event.Location = ConvertClientPoint(target, source, event.Location);
  if (event.GestureID == 263) event.TapLocation = ConvertClientPoint(target, source, event.TapLocation);
  CallGestureHandler(target, event, handled);
}

bool ForwardMouseWheel(TWinControl* form, TMessage& wheel, bool asMessage) {
  const TPoint screen = LParamToPoint(wheel.LParam);
  TControl* under = FindDragTarget(screen, false);
  if (!under || under == form) return false;
  if (asMessage) {
    // As the control wheel message: the control and then its parents, up to the top form,
    // take it or leave it. A wheel message would come back to the form's handler and be
    // forwarded here again without end.
    TMouseWheelData data;
    data.Shift = KeysToShiftState(uintptr_t(wheel.WParam) & 0xFFFF);
    data.WheelDelta = HiWordSigned(intptr_t(wheel.WParam));
    data.Pos = screen;
    data.Horizontal = wheel.Msg == WM_MOUSEHWHEEL;
    wheel.Result = under->Perform(CM_MOUSEWHEEL, uintptr_t(&data), 0);
    return true;
  }
  const TShiftState shift = TShiftState(KeysToShiftState(uintptr_t(wheel.WParam) & 0xFFFF) |
                                        (wheel.Msg == WM_MOUSEHWHEEL ? ssDouble : 0));
  if (!CallMouseWheelHandler(under, shift, HiWordSigned(intptr_t(wheel.WParam)), screen)) return false;
  wheel.Result = 1;
  return true;
}

TControl* RightClickControl() { return gRightClickControl; }

// ---- bounds, children and canvases -------------------------------------------------------------

void SetBoundsAsAligned(TControl* control, int32_t left, int32_t top, int32_t width, int32_t height) {
  if (!control->Parent() || !control->Parent()->HandleAllocated()) return;
  const uint32_t was = control->ControlState & (csAligning | csAnchorMoving);
  control->ControlState |= csAligning | csAnchorMoving;
  control->SetBounds(left, top, width, height);
  control->ControlState = (control->ControlState & ~(csAligning | csAnchorMoving)) | was;
}

TColor GetParentBackColor(const TControl* control) {
  TWinControl* parent = control->Parent();
  if (!parent) return TColor(0xFF000000u);
  if (auto* q = dynamic_cast<TQuickWinControl*>(parent)) return q->GetBackColor();
  return parent->Color();
}

std::vector<TControl*> ControlList(const TWinControl* control) {
  std::vector<TControl*> list;
  for (int32_t i = 0; i < control->WindowlessCount(); ++i) list.push_back(control->Controls(i));
  return list;
}

int32_t ControlCount(const TWinControl* control) { return control->WindowlessCount(); }

namespace {
void ReplaceCanvas(TControl* control, TQuickControlCanvasEx*& owned, uint32_t flags) {
  auto* fresh = new TQuickControlCanvasEx(control);
  fresh->Flags = flags;
  if (owned) fresh->Metrics = owned->Metrics;
  delete owned;
  owned = fresh;
  control->QuickCanvas = fresh;
}
}  // namespace

bool CreateControlCanvas(TControl* control) {
  const bool replacing = control->QuickCanvas != nullptr;
  if (auto* g = dynamic_cast<TQuickGraphicControl*>(control)) ReplaceCanvas(g, g->fCanvas, g->fQuickFlags);
  else if (auto* c = dynamic_cast<TQuickCustomControl*>(control)) ReplaceCanvas(c, c->fCanvas, c->QuickFlags());
  else return false;  // a control of the platform alone owns no toolkit canvas to replace
  // The old canvas held a paint list the roots may have read.
  if (replacing) InvalidatePaintList(control->Parent() ? control->Parent() : dynamic_cast<TWinControl*>(control));
  return true;
}

}  // namespace kw
