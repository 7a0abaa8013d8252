#include "gui/base/QuickControl.h"

#include <cmath>

#include "gui/base/AnimTimer.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/TouchInput.h"
#include "gui/vcl/Form.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinPaint.h"
#include "platform/WinWindows.h"

namespace kw {

namespace {

TControl* gMouseCaptureControl = nullptr;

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

TRect Meet(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
  if (r.Right <= r.Left || r.Bottom <= r.Top) return {};
  return r;
}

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

// A font of its own scales with the control; one that follows the parent's takes its height.
void ScaleQuickFont(TQuickFont* font, bool parentFont, int32_t m, int32_t d) {
  if (parentFont || !font) return;
  const int32_t h = ScaledHeight(font->Height(), m, d);
  if (h == int32_t(font->Height())) return;
  font->SetHeight(float(h));
  font->InvalidateFont();
}

// The paint message with a bitmap: the canvas draws into it while Paint runs.
template <class F>
void PaintIntoBitmap(TQuickControlCanvasEx& canvas, TMessage& m, F paint) {
  auto* dib = reinterpret_cast<TDIB*>(m.LParam);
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

void AttachDispMetrics(TControl* control, TDispMetrics* metrics) {
  if (control->QuickCanvas) control->QuickCanvas->Metrics = metrics;
  if (auto* w = dynamic_cast<TWinControl*>(control))
    for (int32_t i = 0; i < w->ControlCount(); ++i) AttachDispMetrics(w->Controls(i), metrics);
}

void BeginControlScaling(TWinControl* control) {
  TPoint off;
  if (TWinControl* root = FindBufferRoot(control, off); IsBufferRoot(root)) ++QuickCanvasOf(root)->GetPaintList().LockCount;
  control->DisableAlign();
}

void EndControlScaling(TWinControl* control) {
  control->EnableAlign();
  TPoint off;
  if (TWinControl* root = FindBufferRoot(control, off); IsBufferRoot(root)) {
    TQuickPaintList& list = QuickCanvasOf(root)->GetPaintList();
    if (list.LockCount > 0) --list.LockCount;
    list.Valid = 0;
  }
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

TQuickGraphicControl::TQuickGraphicControl(TComponent* owner)
    : TControl(owner), fCanvas(new TQuickControlCanvasEx(this)) {
  ControlStyle |= csOpaque;
  QuickCanvas = fCanvas;
  fCanvas->Flags = fQuickFlags;
}

TQuickGraphicControl::~TQuickGraphicControl() {
  Destroying();
  AnimTimerRemoveObject(this);
  if (gMouseCaptureControl == this) gMouseCaptureControl = nullptr;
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
  TRect r = Meet(rect, fPaintBounds);
  if (r.Right <= r.Left) return;
  r = {r.Left + Left(), r.Top + Top(), r.Right + Left(), r.Bottom + Top()};
  InvalidateInRoot(Parent(), this, r);
}

void TQuickGraphicControl::Invalidate() { InvalidateRect(fPaintBounds); }

void TQuickGraphicControl::ScrollRect(int32_t dx, int32_t dy, uint32_t flags) {
  if (!Parent() || !Visible()) return;
  const TRect r{fPaintBounds.Left + Left(), fPaintBounds.Top + Top(), fPaintBounds.Right + Left(),
                fPaintBounds.Bottom + Top()};
  ScrollQuickControl(Parent(), r, dx, flags, dy);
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
  InvalidatePaintList(Parent());
  if (Visible()) Invalidate();
  if (sized && !IsLoading()) Resize();
}

void TQuickGraphicControl::ChangeScale(int32_t m, int32_t d) {
  if (m == d || d == 0) return;
  ScaleQuickFont(fQuickFont.get(), ParentFont(), m, d);
  const TRect before = fPaintBounds;
  const int32_t oldW = Width(), oldH = Height();
  TControl::ChangeScale(m, d);
  // The margins of the paint bounds beyond the size scale as well.
  fPaintBounds = {int32_t(int64_t(before.Left) * m / d), int32_t(int64_t(before.Top) * m / d),
                  Width() + int32_t(int64_t(before.Right - oldW) * m / d),
                  Height() + int32_t(int64_t(before.Bottom - oldH) * m / d)};
}

void TQuickGraphicControl::Dispatch(TMessage& m) {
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
      InvalidatePaintList(Parent());
      if (Visible()) Invalidate();
      break;
    case WM_RBUTTONDOWN: break;
    default: break;
  }
  TControl::Dispatch(m);
}

// ---- TQuickWinControl --------------------------------------------------------------------------

TQuickWinControl::TQuickWinControl(TComponent* owner) : TWinControl(owner) { ControlStyle |= csOpaque; }

TQuickWinControl::~TQuickWinControl() {
  if (gMouseCaptureControl == this) gMouseCaptureControl = nullptr;
}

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
  const TRect r = Meet(rect, GetPaintRect());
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
  ScaleQuickFont(fQuickFont.get(), ParentFont(), m, d);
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
  switch (m.Msg) {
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
        InvalidatePaintList(this);
        RepaintControl(child);
      } else {
        InvalidatePaintList(this);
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

TQuickCustomControl::TQuickCustomControl(TComponent* owner)
    : TQuickWinControl(owner), fCanvas(new TQuickControlCanvasEx(this)) {
  QuickCanvas = fCanvas;
  fCanvas->Flags = QuickFlags();
}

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
    // The names are whole UTF-8 paths, never cut or read through a code page.
    const HDROP drop = HDROP(m.WParam);
    std::vector<std::string> names;
    const uint32_t count = DragQueryFile(drop, 0xFFFFFFFF, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
      std::string name;
      DragQueryFile(drop, i, &name);
      names.push_back(std::move(name));
    }
    TPoint p;
    DragQueryPoint(drop, p);
    if (fOnDropFiles) fOnDropFiles(this, names, p);
    DragFinish(drop);
  }
  TQuickCustomControl::Dispatch(m);
}

}  // namespace kw
