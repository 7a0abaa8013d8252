/*
 * This is the behaviour of a push button: its settings, down and hover states, effect animation,
 * input and menu opening. Mouse, touch and accelerator input ends in SetDown, SetHover or Click;
 * the first two may start AnimateDown, whose timer handler moves fLevel towards fTarget and
 * repaints. fPressState ties one press together: 0 or 1 records whether the button was down when
 * pressed, and 2 means moves and releases are to be ignored. FXWhen decides whether the level
 * follows the press or the hover. The two derived classes mainly keep fValue in step with the down
 * state.
 */
#include "gui/base/QuickBtn.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

#include "gui/base/AnimTimer.h"
#include "gui/base/DIBmpList.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/TouchInput.h"
#include "gui/base/WinTools.h"
#include "gui/vcl/Menus.h"
#include "gui/vcl/WinControl.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"

namespace kw {

namespace {

// Right and bottom edges are exclusive, so in a 32-pixel-wide button x = 31 is inside and x = 32
// is not.
bool QuickBtnInside(const TControl* c, int32_t x, int32_t y) {
  return x >= 0 && y >= 0 && x < c->Width() && y < c->Height();
}

}  // namespace

// Transparency and the canvas flag follow the style and the transparent option together.
void TCustomQuickBtn::ApplyStyleLook() {
  const TBtnFrameStyle style = fStyle;
  SetTransparent((fOptions & tbTransparent) || style == FS_Transparent || style == FS_VectorTransparent);
  const uint32_t f = QuickFlags();
  // Only the one flag is changed, so flags set elsewhere survive. This has to run again whenever
  // the style or tbTransparent changes.
  SetQuickControlFlags(this, style >= kFirstVectorFrameStyle ? f | qcNoCanvasHandle : f & ~qcNoCanvasHandle);
}

// ---- construction ------------------------------------------------------------------------------

TCustomQuickBtn::TCustomQuickBtn(TComponent* owner) : TCustomSelector(owner) {
  SetBounds(0, 0, 32, 32);
  SetRange(1, 1);
  fDefaultValue = 0;
  // The button raises its clicks itself.
  ControlStyle &= ~(csClickEvents | csDoubleClicks);
  RebuildShade();
}

TCustomQuickBtn::~TCustomQuickBtn() {
  // The timer holds handlers bound to this object, and they must be gone before it is, or the next
  // tick would call into freed memory.
  AnimTimerRemoveObject(this);
  fSharedGlyph = nullptr;
  fGlyph.reset();
}

void TCustomQuickBtn::RebuildShade() { InitColorShade(fShade, ColorToRGB(Color()), 86); }

// The same shade as RebuildShade makes, but with red and blue swapped first. It is built anew on
// each call, so it cannot go stale when the colour changes.
TColorShade TCustomQuickBtn::PixelShade() const {
  TColorShade s;
  InitColorShade(s, SwapRB(ColorToRGB(const_cast<TCustomQuickBtn*>(this)->Color())), 86);
  return s;
}

TDIB* TCustomQuickBtn::TargetDIB() { return Canvas().DIB; }

// ---- settings ----------------------------------------------------------------------------------

void TCustomQuickBtn::SetSpacing(int32_t value) {
  fSpacing = value;
  Invalidate();
}

void TCustomQuickBtn::SetStyle(TBtnFrameStyle value) {
  if (value == fStyle) return;
  fStyle = value;
  ApplyStyleLook();
  Invalidate();
}

void TCustomQuickBtn::SetTextAlign(TTextAlign value) {
  if (value == fTextAlign) return;
  fTextAlign = value;
  Invalidate();
}

void TCustomQuickBtn::SetOptions(TTransBtnOptions value) {
  const TTransBtnOptions old = fOptions;
  fOptions = value;
  // XOR leaves just the bits that differ, so the look and the glyph cells are recomputed only for
  // options that affect them. fOptions is already updated, because ApplyStyleLook reads it.
  if ((old ^ value) & tbTransparent) ApplyStyleLook();
  if ((old ^ value) & (tbHasDownGlyph | tbHasDisabledGlyph | tbHasOnOverGlyph | tbAutoSize)) UpdateGlyphCells();
  Invalidate();
}

void TCustomQuickBtn::SetBorderStyleEx(TQuickBorderStyleEx flags) {
  fBorderStyleEx = flags;
  Invalidate();
}

void TCustomQuickBtn::SetBorderStyle(TQuickBorderStyle style) {
  // bsUnknown stands for no named style and keeps the present flags.
  if (style == bsUnknown) return;
  SetBorderStyleEx(BorderStyleFlags(style));
}

void TCustomQuickBtn::SetFXType(TFXType value) {
  if (value == fFXType) return;
  fFXType = value;
  UpdateGlyphCells();
  Invalidate();
  // A button already down gets the full level at once, since no press will come to animate it
  // there.
  if (fDown) fLevel = kBtnLevelFull;
}

void TCustomQuickBtn::SetCorner(int index, uint8_t style) {
  // The mask keeps the index within the four corners: 4 wraps to 0 and -1 to 3.
  fCorners[index & 3] = style;
  Invalidate();
}

void TCustomQuickBtn::SetAllCorners(uint8_t style) {
  for (uint8_t& c : fCorners) c = style;
  Invalidate();
}

void TCustomQuickBtn::SetILIndex(int32_t value) {
  if (value == fILIndex) return;
  fILIndex = value;
  Invalidate();
}

// Changes the appearance only: the button still takes input as Enabled() says.
void TCustomQuickBtn::SetLookEnabled(bool on) {
  const TTransBtnOptions o = on ? fOptions & ~tbShowDisabled : fOptions | tbShowDisabled;
  if (o == fOptions) return;
  fOptions = o;
  Invalidate();
}

// ---- state ---------------------------------------------------------------------------------------

void TCustomQuickBtn::SetValue(int32_t value, bool notify) {
  // Any positive value means down. fValue is then read back from fDown, so it holds 0 or 1
  // whatever was passed: 5 is stored as 1.
  SetDownAndClick(value > 0, notify);
  fValue = fDown ? 1 : 0;
}

// Click comes only with a real change, and after it, so a handler that reads the down state sees
// the new one.
void TCustomQuickBtn::SetDownAndClick(bool value, bool click) {
  if (value == fDown) return;
  SetDown(value);
  if (click) Click();
}

void TCustomQuickBtn::SetDown(bool value) {
  if (value == fDown) return;
  fDown = value;
  fDownMemory = value;
  if (value && (fOptions & tbDownArrow)) Pulse();
  if (fFXType == TFXType::FX_None || FXWhen != TFXWhen::FX_OnPress) {
    // Without an animation of the press the level is the state at once, so what draws by the
    // level (a vector check box's LED) shows it too.
    if (FXWhen == TFXWhen::FX_OnPress) {
      fTarget = value;
      fLevel = value ? kBtnLevelFull : 0;
    }
    Invalidate();
    return;
  }
  // A release fades from the full level even if the press animation had not got that far, so a
  // quick click still shows its whole fade.
  if (!value) fLevel = kBtnLevelFull;
  AnimateDown(value, false);
}

// Changes the state without starting an animation. If the level is already partway, the normal
// SetDown takes over instead of making it jump.
void TCustomQuickBtn::SetDownNow(bool value) {
  if (fLevel > 0 && fLevel < kBtnLevelFull) {
    SetDown(value);
    return;
  }
  const TFXType kept = fFXType;
  // The field is changed directly, since SetFXType would rebuild the glyph cells and repaint. The
  // level is set afterwards because SetDown returns early for an unchanged state and skips the
  // level for hover effects.
  fFXType = TFXType::FX_None;
  SetDown(value);
  fTarget = value;
  fLevel = value ? kBtnLevelFull : 0;
  fFXType = kept;
}

// ---- animation ----------------------------------------------------------------------------------

bool TCustomQuickBtn::CanAnimate() const {
  if (IsLoading() || !Parent() || !Parent()->Showing()) return false;
  // tbHiddenAnim waives the button's own visibility, but not the need for a parent that is
  // showing.
  if (fOptions & tbHiddenAnim) return true;
  return Visible() && Parent()->Visible();
}

void TCustomQuickBtn::AnimateDown(bool target, bool toggleBack) {
  if (fFXType == TFXType::FX_None) return;
  // While a there-and-back run is on its way out, a request for the opposite end is dropped,
  // because the run will return there by itself.
  if (fToggleBack && uint8_t(target) != fTarget) return;
  fTarget = target;
  fToggleBack = toggleBack;
  if (!CanAnimate() || FancyAnimationsLevel <= 0) {
    // With no animation, a there-and-back run ends where it began: target 1 flips to 0 and the
    // level becomes 0.
    if (fToggleBack) {
      fTarget ^= 1;
      fToggleBack = false;
    }
    fLevel = fTarget * kBtnLevelFull;
    Invalidate();
    return;
  }
  AnimTimerAdd(true, MakeProc<&TCustomQuickBtn::AnimationStep>(this));
}

void TCustomQuickBtn::AnimateTo(bool target) {
  if (uint8_t(target) != fTarget) AnimateDown(target, false);
}

void TCustomQuickBtn::SnapAnimation() {
  fLevel = fTarget * kBtnLevelFull;
  // One ordinary step from the end position repaints and drops the timer handler if nothing else
  // is running; a blinking effect turns round there and goes on.
  AnimationStep();
}

void TCustomQuickBtn::Pulse() {
  // The pulse needs a higher animation level than the press and hover effects: at level 1 those
  // run and this does not.
  if (FancyAnimationsLevel <= 1) return;
  fPulse = 1;
  AnimTimerAdd(false, MakeProc<&TCustomQuickBtn::AnimationStep>(this));
}

void TCustomQuickBtn::AnimationStep() {
  // Steps the timer has fallen behind are made up in one call: with 3 pending and FXAttack 8 the
  // level moves by 24. At least one step is taken, so a direct call also advances.
  const int32_t n = std::max(1, AnimTimerPendingSteps());
  bool levelDone = true;
  if (fFXType != TFXType::FX_None) {
    const bool blink = (FXBlink == TFXBlink::FX_BlinkOnPress && fDown) ||
                       (FXBlink == TFXBlink::FX_BlinkOnOver && fHovered) || fToggleBack;
    levelDone = false;
    if (fTarget == 1) {
      fLevel += n * FXAttack;
      if (fLevel >= kBtnLevelFull) {
        fLevel = kBtnLevelFull;
        // At either end a blinking effect reverses instead of finishing. blink is worked out
        // afresh each step, so it lasts while the button is down or hovered; clearing fToggleBack
        // here limits a there-and-back run to one reversal.
        if (blink) {
          fTarget = 0;
          fToggleBack = false;
        } else {
          levelDone = true;
        }
      }
    } else {
      fLevel -= n * FXRelease;
      if (fLevel <= 0) {
        fLevel = 0;
        if (blink) {
          fTarget = 1;
          fToggleBack = false;
        } else {
          levelDone = true;
        }
      }
    }
  }
  bool pulsing = false;
  if (fPulse > 0) {
    fPulse = float(fPulse * AnimDecayFactor(650));
    // Repeated multiplication only creeps towards zero, so a small remainder is cut off to let the
    // timer stop.
    if (fPulse <= 1.0f / 4096) fPulse = 0;
    else pulsing = true;
  }
  Invalidate();
  // Level and pulse share one handler, so it may go only when both have finished.
  if (levelDone && !pulsing) AnimTimerRemove(MakeProc<&TCustomQuickBtn::AnimationStep>(this));
}

// ---- input ----------------------------------------------------------------------------------------

void TCustomQuickBtn::SetHover(bool on) {
  const HWND capture = GetCapture();
  // Hover is refused while a window other than the parent holds the mouse capture. Since this
  // turns on into false, a call with true can also end an existing hover.
  const bool captureOk = !capture || (Parent() && Parent()->HandleAllocated() && capture == Parent()->Handle());
  on = on && Enabled() && captureOk;
  if (on == fHovered) return;
  fHovered = on;
  if (FXWhen == TFXWhen::FX_OnOver) AnimateDown(on, false);
  if (fOptions & tbOnOver) Invalidate();
}

void TCustomQuickBtn::DoMouseEnter() {
  TCustomSelector::DoMouseEnter();
  SetHover(true);
}

void TCustomQuickBtn::DoMouseLeave() {
  TCustomSelector::DoMouseLeave();
  SetHover(false);
}

void TCustomQuickBtn::DoContextPopup(TPoint mousePos, bool& handled) {
  SetHover(false);
  TCustomSelector::DoContextPopup(mousePos, handled);
}

void TCustomQuickBtn::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TCustomSelector::MouseDown(button, shift, x, y);
  if (fPressHandling) Press(button, shift, x, y);
}

void TCustomQuickBtn::Press(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  const bool popupButton =
      button == PopupButton ||
      (PopupButton == TMouseButton::mbLeft && (shift & (ssTouch | ssPen)) && button == TMouseButton::mbLeft);
  // A BeforePopup handler alone is enough to make this a menu press, which never toggles the
  // button. With Popup_Normal nothing opens here, as GetPopupMenu then offers the menu to the
  // inherited context-menu handling.
  if (popupButton && (PopupMenu() || BeforePopup)) {
    if (PopupAlign != TPopupAlign::Popup_Normal) ShowPopupMenu(PopupMenu(), PopupAlign, 0);
    return;
  }
  if (button != TMouseButton::mbLeft) return;
  if ((fOptions & tbFocusParent) && Parent() && Parent()->CanFocus()) Parent()->SetFocus();
  // The state before the press is kept so that MouseMove can restore it when the pointer leaves.
  fPressState = fDown ? 1 : 0;
  // A button that may not be released by pressing it ignores the press: state 2 makes the
  // following moves and release do nothing.
  if ((fOptions & tbNoRelease) && fDown) {
    fPressState = 2;
    SetMouseCapture(false);
    return;
  }
  SetDown(!fPressState);
  SetHover(true);
  // The click is raised on the press instead of the release. For a button that stays down the
  // press is closed before Click, so dragging out afterwards cannot undo the toggle.
  if (fOptions & tbDirectClick) {
    if (StayDown()) {
      fPressState = 2;
      SetMouseCapture(false);
    } else if ((shift & ssTouch) && FXWhen == TFXWhen::FX_OnOver) {
      PulseDown(true);
    }
    Click();
  }
  if (shift & (ssTouch | ssPen)) SetHover(true);
}

void TCustomQuickBtn::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TCustomSelector::MouseMove(shift, x, y);
  if (fPressState == 2 || (fOptions & tbNoLostFocus)) return;
  const bool inside = QuickBtnInside(this, x, y);
  // Inside, the button shows the opposite of its state before the press; outside, it returns to
  // it. Pressed while up it is down inside and up outside; pressed while down it is the reverse.
  SetDown(inside != (fPressState == 1));
  SetHover(inside);
}

void TCustomQuickBtn::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  // Only a press of this button clicks it: a release after a refused press does not.
  if (button == TMouseButton::mbLeft && !(fOptions & tbDirectClick) && fHovered && fPressState != 2) {
    if ((shift & ssTouch) && !StayDown() && FXWhen == TFXWhen::FX_OnOver) PulseDown(true);
    // Click runs before the button is let up, so its handler still finds a momentary button down.
    // fHovered, kept current by MouseMove, tells whether the release was inside.
    Click();
  }
  TCustomSelector::MouseUp(button, shift, x, y);
  if (!Enabled() || fPressState == 2) return;
  // The press is closed before the button is raised, so later moves no longer toggle it.
  fPressState = 2;
  if (!StayDown() && !(fOptions & tbOnOver)) SetDown(false);
  if (shift & (ssTouch | ssPen)) SetHover(false);
  ReleaseMouseCaptureControl(this);
}

void TCustomQuickBtn::DoTouch(int32_t count) {
  TCustomSelector::DoTouch(count);
  if (!TouchEngine || count < 1) return;
  TTouchContact* c = TouchEngine->GetTouchContact(0);
  if (!c || !TouchContactWatched(*c)) return;
  // Flooring keeps a contact just outside the edge outside: -0.5 becomes -1, where truncation
  // would give 0 and count as inside.
  const int32_t x = int32_t(std::floor(c->X)), y = int32_t(std::floor(c->Y));
  const TShiftState shift = TouchShiftState();
  if (TouchContactIsDown(*c)) MouseDown(TMouseButton::mbLeft, shift, x, y);
  else if (TouchContactIsUp(*c)) MouseUp(TMouseButton::mbLeft, shift, x, y);
  else MouseMove(shift, x, y);
}

TPopupMenu* TCustomQuickBtn::GetPopupMenu() {
  // The platform's context menu shows the button's menu only where it is not the button's own.
  if (PopupAlign != TPopupAlign::Popup_Normal) return nullptr;
  return TCustomSelector::GetPopupMenu();
}

bool TCustomQuickBtn::HandleAccel(TMessage& m) {
  // 255 turns accelerators off altogether, including the one marked in the caption.
  if (AccelKey == 255) return false;
  if (m.LParam & (intptr_t(1) << 30)) return false;  // a repeat
  if (GetCapture()) return false;
  const char32_t key = char32_t(m.WParam);
  // Only ASCII is folded to upper case, because toupper is not defined for arbitrary wide values.
  const char32_t upper = key < 128 ? char32_t(std::toupper(int(key))) : key;
  const char32_t accel = CaptionAccelerator(Caption());
  if (upper != char32_t(AccelKey) && key != char32_t(AccelKey) && !(accel && upper == accel)) return false;
  // A disabled button does not act but still claims its key, so the character goes no further.
  if (Enabled()) {
    if (StayDown()) SetDownAndClick(!fDown, true);
    else Click();
  }
  return true;
}

void TCustomQuickBtn::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_HITTEST:
      // A solid vector shape is tested by its outline, so a point in a cut-off corner yields
      // HTNOWHERE. The scratch bitmap is at least 1 by 1, which covers an empty button, and is
      // released before returning.
      if ((QuickFlags() & qcPreciseHitTest) && fStyle > kFirstVectorFrameStyle && (QuickFlags() & qcSolid)) {
        const TPoint p = LParamToPoint(m.LParam);
        TDIB* tmp = AcquireTempDIB(std::max(1, Width()), std::max(1, Height()), true);
        TBtnFrameParams params;
        FillFrameParams(params, {0, 0, Width(), Height()});
        const bool in = PointInFrameShape(params, *tmp, float(p.X), float(p.Y));
        ReleaseTempDIB(tmp);
        m.Result = in ? HTCLIENT : HTNOWHERE;
        return;
      }
      break;
    case CM_TEXTCHANGED:
      TCustomSelector::Dispatch(m);
      Invalidate();
      return;
    case CM_ENABLEDCHANGED:
      TCustomSelector::Dispatch(m);
      if (!Enabled()) {
        // A press in progress must not outlast disabling. fHovered is cleared directly, so no
        // hover fade is started.
        SetDownNow(false);
        fHovered = false;
      }
      Invalidate();
      return;
    case CM_COLORCHANGED:
      TCustomSelector::Dispatch(m);
      // The inherited handling comes first so that the shade is built from the new colour.
      RebuildShade();
      Invalidate();
      return;
    case CM_DIALOGCHAR:
      if (HandleAccel(m)) {
        m.Result = 1;
        return;
      }
      break;
    case WM_CONTEXTMENU:
      TCustomSelector::Dispatch(m);
      m.Result = 1;
      return;
    case CM_REFUSETOUCH:
      m.Result = PopupMenu() && PopupButton != TMouseButton::mbRight ? 1 : 0;
      return;
    default: break;
  }
  TCustomSelector::Dispatch(m);
}

// ---- menus ----------------------------------------------------------------------------------------

void TCustomQuickBtn::PopupMenuAtCursor(bool atCursor) {
  if (!PopupMenu() && !BeforePopup) return;
  if (!PopupMenu()) return;
  if (atCursor) {
    TPoint p;
    GetCursorPos(p);
    p = ScreenToClient(p);
    if (BeforePopup) BeforePopup(this, p);
    OpenPopup(PopupMenu(), ClientToScreen(p), PopupButton == TMouseButton::mbLeft);
    return;
  }
  const TMouseButton kept = PopupButton;
  // Press opens the menu only for the popup button, so the left button plays that part for this
  // call and the setting is put back afterwards.
  PopupButton = TMouseButton::mbLeft;
  Press(TMouseButton::mbLeft, 0, 0, 0);
  PopupButton = kept;
}

void TCustomQuickBtn::ShowPopupMenu(TPopupMenu* menu, TPopupAlign align, uint32_t flags) {
  // The corners, down state and effect settings are changed only for the time the menu is being
  // shown, and each is restored below.
  uint8_t kept[4];
  std::copy(std::begin(fCorners), std::end(fCorners), kept);
  if ((fOptions & tbFlatCornersOnPopup) &&
      (align == TPopupAlign::Popup_Right || align == TPopupAlign::Popup_Bottom)) {
    const int a = align == TPopupAlign::Popup_Right ? 1 : 3;  // top-right or bottom-left
    bool changed = false;
    // Corner 2 is shared by the right and bottom edges; with a it makes up the side the menu opens
    // from, which is squared so that the two meet flush.
    for (int i : {2, a}) {
      const uint8_t c = fCorners[i];
      if (c != BC_Square && c != BC_Bulge_H && c != BC_Arrow_Out_H) {
        fCorners[i] = BC_Square;
        changed = true;
      }
    }
    if (changed) Invalidate();
  }
  const bool wasDown = fDown;
  SetDown(true);
  const int32_t border = GetBorderWidth();
  int32_t offset = 0, width = Width();
  GetPopupSpan(align, offset, width);
  TPoint p;
  if (align == TPopupAlign::Popup_Right) {
    p = {Width() - border, offset};
  } else {
    p.X = offset;
    if (menu && menu->Alignment == TPopupAlignment::paRight) p.X = Width() - 1;
    else if (menu && menu->Alignment == TPopupAlignment::paCenter) p.X = Width() / 2;
    p.Y = align == TPopupAlign::Popup_Top ? border : Height() - border;
  }
  // The own menu's minimum width (flags bit 0) and its look while open belong to the popup
  // menus; the platform menu here takes neither.
  const TFXWhen keptWhen = FXWhen;
  // Moving onto the menu ends the hover, which would fade a hover effect. Treating it as a press
  // effect without blinking holds the level up until the menu call returns.
  const TFXBlink keptBlink = FXBlink;
  const bool overAnim = FXWhen == TFXWhen::FX_OnOver;
  if (overAnim) {
    FXWhen = TFXWhen::FX_OnPress;
    FXBlink = TFXBlink::FX_NoBlink;
    AnimateTo(true);
  }
  if (BeforePopup) BeforePopup(this, p);
  if (menu) OpenPopup(menu, ClientToScreen(p), PopupButton == TMouseButton::mbLeft);
  if (overAnim) {
    FXWhen = keptWhen;
    FXBlink = keptBlink;
    AnimateTo(false);
    // A mouse move at the present cursor position lets the hover be judged again, since the
    // pointer may now be elsewhere.
    if (Parent() && Parent()->HandleAllocated()) SendMouseMoveAtCursor(Parent()->Handle());
  }
  std::copy(std::begin(kept), std::end(kept), fCorners);
  Invalidate();
  SetDown(wasDown);
  (void)flags;
}

void TCustomQuickBtn::OpenPopup(TPopupMenu* menu, TPoint p, bool) {
  // An own menu opens aligned as the button asks; any other popup menu only tells OnPopup.
  if (auto* own = dynamic_cast<TQuickPopupMenu*>(menu)) {
    own->PopupAlign = PopupAlign;
    own->PopupAt(p.X, p.Y, nullptr, this);
    // The alignment is reset so that a menu used by several controls does not keep this button's.
    own->PopupAlign = TPopupAlign::Popup_Normal;
    return;
  }
  menu->PopupComponent = this;
  menu->Popup(p.X, p.Y);
}

// ---- TQuickBtn, TQuickCheckBox ------------------------------------------------------------------

void TQuickBtn::SetDown(bool value) {
  TCustomQuickBtn::SetDown(value);
  // Down() is compared rather than value, so OnGetText runs only when the state has really
  // changed. The text starts as the present caption, which stays if the handler leaves it alone.
  if (fValue == int32_t(Down())) return;
  fValue = Down() ? 1 : 0;
  if (OnGetText) {
    std::string text = Caption();
    OnGetText(this, fValue, text);
    SetCaption(text);
  }
}

TQuickCheckBox::TQuickCheckBox(TComponent* owner) : TCustomQuickBtn(owner) {
  SetStyle(FS_Plain);
  SetTextAlign(ttaBitmapRight);
  SetSpacing(4);
  PopupAlign = TPopupAlign::Popup_Normal;
}

void TQuickCheckBox::SetDown(bool value) {
  TCustomQuickBtn::SetDown(value);
  // Keeps the value right when input toggles the box through SetDown, without going through
  // SetValue.
  if (fValue != int32_t(Down())) fValue = Down() ? 1 : 0;
}

}  // namespace kw
