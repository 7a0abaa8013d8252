/*
 * Gives a control its shared behaviour: setters compare, store the new value and then mostly
 * report the change as a message through Perform. Perform calls WindowProc, normally WndProc,
 * which filters mouse messages and hands the rest to Dispatch; from there they reach the On...
 * events, the parent or DefaultHandler. Size and place go through SetBounds, which checks them
 * with CheckNewSize before storing them and asking the parent for a new layout. A control without
 * a window borrows its parent's for painting and mouse capture, so the capture routines and the
 * destructor share gCaptureControl.
 */
#include "gui/vcl/Control.h"

#include <algorithm>
#include <cstdlib>

#include "gui/vcl/Application.h"
#include "gui/vcl/DragDockObject.h"
#include "gui/vcl/Form.h"
#include "gui/vcl/Menus.h"
#include "gui/vcl/WinControl.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"
#include "platform/WinPaint.h"

namespace kw {

namespace {

// The windowless control that captures the mouse through its parent's window; null when a window
// control has the capture itself. It counts only while the platform's capture is on that parent,
// which GetCaptureControl checks.
TControl* gCaptureControl = nullptr;

// The product is taken in 64 bits so it cannot overflow before the division, which cuts toward
// zero: 7 at 125 / 100 gives 8, -7 gives -8. A zero divisor returns the value as it is.
int32_t ScaleTrunc(int32_t v, int32_t m, int32_t d) { return d ? int32_t(int64_t(v) * m / d) : v; }

}  // namespace

// ---- small helpers -----------------------------------------------------------------------------

std::string GetShortHint(const std::string& hint) {
  // Only the first bar splits: "Save|Write|all" has the short hint "Save" and the long hint
  // "Write|all".
  const size_t bar = hint.find('|');
  return bar == std::string::npos ? hint : hint.substr(0, bar);
}

std::string GetLongHint(const std::string& hint) {
  const size_t bar = hint.find('|');
  return bar == std::string::npos ? hint : hint.substr(bar + 1);
}

TShiftState KeysToShiftState(uintptr_t keys) {
  TShiftState s = 0;
  if (keys & MK_SHIFT) s |= ssShift;
  if (keys & MK_CONTROL) s |= ssCtrl;
  if (keys & MK_LBUTTON) s |= ssLeft;
  if (keys & MK_RBUTTON) s |= ssRight;
  if (keys & MK_MBUTTON) s |= ssMiddle;
  // The key flags of a mouse message have no bit for Alt, so the keyboard is asked; a negative
  // result has the high bit set, which means the key is down.
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

TShiftState KeyboardShiftState() {
  TShiftState s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

// Equal values return early, so OnChange reports real changes only. All four sides are stored
// before it fires, so the handler sees the complete set.
void TMargins::SetBounds(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (left == fLeft && top == fTop && right == fRight && bottom == fBottom) return;
  fLeft = left;
  fTop = top;
  fRight = right;
  fBottom = bottom;
  if (OnChange) OnChange(this);
}

// A null source or one of another type fails the cast and is left to the base. OnChange is not
// copied: the target keeps its own listener.
bool TMargins::Assign(const TPersistent* source) {
  const auto* m = dynamic_cast<const TMargins*>(source);
  if (!m) return TPersistent::Assign(source);
  SetBounds(m->fLeft, m->fTop, m->fRight, m->fBottom);
  return true;
}

// Negative limits become 0, which is no limit, and a maximum below its minimum is raised to it: a
// minimum width of 100 with a maximum of 50 stores 100 for both. OnChange fires even when the
// values are the same as before.
void TSizeConstraints::Set(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight) {
  fMinWidth = std::max(0, minWidth);
  fMinHeight = std::max(0, minHeight);
  fMaxWidth = std::max(0, maxWidth);
  fMaxHeight = std::max(0, maxHeight);
  if (fMaxWidth && fMaxWidth < fMinWidth) fMaxWidth = fMinWidth;
  if (fMaxHeight && fMaxHeight < fMinHeight) fMaxHeight = fMinHeight;
  if (OnChange) OnChange(this);
}

bool TSizeConstraints::Assign(const TPersistent* source) {
  const auto* c = dynamic_cast<const TSizeConstraints*>(source);
  if (!c) return TPersistent::Assign(source);
  Set(c->fMinWidth, c->fMinHeight, c->fMaxWidth, c->fMaxHeight);
  return true;
}

// ---- life --------------------------------------------------------------------------------------

TControl::TControl(TComponent* owner) : TComponent(owner) {
  // The call inside is virtual, so a subclass's WndProc is reached even though the routine is
  // bound here in the base constructor.
  WindowProc = [this](TMessage& m) { WndProc(m); };
  fFont.OnChange = MakeEvent<&TControl::FontChanged>(this);
  fMargins.OnChange = MakeEvent<&TControl::MarginsChanged>(this);
  fConstraints.OnChange = MakeEvent<&TControl::ConstraintsChanged>(this);
}

TControl::~TControl() {
  Destroying();
  // From here a change of the font no longer reaches FontChanged, which would send a message
  // through a control that is being taken apart.
  fFont.OnChange = {};
  // The capture sits on the parent's window, which lives on, so both the pointer and the
  // platform's capture have to be given up here.
  if (gCaptureControl == this) {
    gCaptureControl = nullptr;
    ReleaseCapture();
  }
  ControlDestroyed(this);
  DockControlDestroyed(this);
  if (fParent) fParent->RemoveControl(this);
}

// Catches up with what waits while loading: SetParentColor and SetParentFont send no message then,
// and UpdateAnchorRules leaves the parent's size unknown.
void TControl::Loaded() {
  TComponent::Loaded();
  if (fParent) {
    if (fParentColor) Perform(CM_PARENTCOLORCHANGED, 0, 0);
    if (fParentFont) Perform(CM_PARENTFONTCHANGED, 0, 0);
  }
  UpdateAnchorRules();
  RequestAlign();
}

void TControl::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // The menu is not owned here. SetPopupMenu asked for this notice, and without it the pointer
  // would outlive the menu.
  if (operation == TOperation::opRemove && component == fPopupMenu) fPopupMenu = nullptr;
}

// ---- parent and bounds -------------------------------------------------------------------------

void TControl::SetParent(TWinControl* parent) {
  if (parent == fParent) return;
  // A parent that is this control or sits inside it is refused without a word. It would close the
  // parent chain into a loop, and walks up the chain such as ClientOrigin would not end.
  if (parent && (static_cast<TControl*>(parent) == this ||
                 (dynamic_cast<TWinControl*>(this) &&
                  static_cast<TWinControl*>(this)->ContainsControl(parent))))
    return;  // a control cannot hold itself
  // The old parent lets go before the new one takes the control. fParent is not written here; that
  // is left to the two parents' routines.
  if (fParent) fParent->RemoveControl(this);
  if (parent) parent->InsertControl(this);
}

void TControl::UpdateBoundsRect(const TRect& r) {
  fLeft = r.Left;
  fTop = r.Top;
  fWidth = r.Width();
  fHeight = r.Height();
}

// The handler gets the proposed size by reference, so it can alter it as well as refuse it.
// Without a handler the size is accepted.
bool TControl::CanResize(int32_t& width, int32_t& height) {
  bool resize = true;
  if (OnCanResize) OnCanResize(this, width, height, resize);
  return resize;
}

// The base has no content to measure and accepts the proposed size unchanged; subclasses that fit
// their content write the size they want.
bool TControl::CanAutoSize(int32_t&, int32_t&) { return true; }

void TControl::ConstrainedResize(int32_t& minWidth, int32_t& minHeight, int32_t& maxWidth, int32_t& maxHeight) {
  if (OnConstrainedResize) OnConstrainedResize(this, minWidth, minHeight, maxWidth, maxHeight);
}

// Works on copies, so a refusal leaves the caller's values untouched. The minimum is applied last
// and wins if the event makes the limits cross: a width of 300 with maximum 200 and minimum 250
// ends at 250. While the parent aligns the control, CanAutoSize is not asked.
bool TControl::CheckNewSize(int32_t& width, int32_t& height) {
  int32_t w = std::max(0, width), h = std::max(0, height);
  if (!CanResize(w, h)) return false;
  if (fAutoSize && !(ControlState & csAligning) && !CanAutoSize(w, h)) return false;
  int32_t minW = fConstraints.MinWidth(), minH = fConstraints.MinHeight(), maxW = fConstraints.MaxWidth(),
          maxH = fConstraints.MaxHeight();
  // The event gets copies of the limits, so what it changes holds for this one check and not for
  // fConstraints.
  ConstrainedResize(minW, minH, maxW, maxH);
  if (maxW > 0) w = std::min(w, maxW);
  if (maxH > 0) h = std::min(h, maxH);
  w = std::max(w, minW);
  h = std::max(h, minH);
  width = w;
  height = h;
  return true;
}

void TControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  // A refused size drops the whole call, the new position included. The next test compares the
  // size as corrected, not as asked for.
  if (!CheckNewSize(width, height)) return;
  if (left == fLeft && top == fTop && width == fWidth && height == fHeight) return;
  // Has to be worked out before UpdateBoundsRect overwrites the old size.
  const bool sized = width != fWidth || height != fHeight;
  Invalidate();  // the old place
  UpdateBoundsRect({left, top, left + width, top + height});
  // A move made by the layout must not become the reference the anchors measure from; other moves
  // set a new one.
  if (!(ControlState & (csAligning | csAnchorMoving))) UpdateAnchorRules();
  // The record lives on the stack and is valid only during the Perform call, so a handler must not
  // keep its address.
  TWindowPos wp{0, 0, fLeft, fTop, fWidth, fHeight, 0};
  Perform(WM_WINDOWPOSCHANGED, 0, intptr_t(&wp));
  // During alignment the parent is already laying out its children, so asking again would start
  // the layout from inside itself.
  if (!(ControlState & csAligning)) RequestAlign();
  Invalidate();  // the new place
  if (sized && !IsLoading()) Resize();
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

TRect TControl::ClientRect() { return {0, 0, fWidth, fHeight}; }

void TControl::SetClientSize(int32_t width, int32_t height) {
  const TRect c = ClientRect();
  // Keeps whatever the bounds add around the client area: with width 120 and client width 112,
  // asking for 200 gives 120 + 200 - 112 = 208.
  SetBounds(fLeft, fTop, fWidth + width - c.Width(), fHeight + height - c.Height());
}

// Adds positions up the parent chain until a subclass's override answers or a control has no
// parent. With the parent's origin at (100, 50), a control at (10, 20) starts at (110, 70).
TPoint TControl::ClientOrigin() {
  if (!fParent) return {fLeft, fTop};
  const TPoint o = fParent->ClientOrigin();
  return {o.X + fLeft, o.Y + fTop};
}

TPoint TControl::ClientToScreen(TPoint p) {
  const TPoint o = ClientOrigin();
  return {p.X + o.X, p.Y + o.Y};
}

TPoint TControl::ScreenToClient(TPoint p) {
  const TPoint o = ClientOrigin();
  return {p.X - o.X, p.Y - o.Y};
}

// Sums the positions from this control up to, but not including, the given parent. If that parent
// is not above the control, the walk goes on to the top and adds the topmost control's position
// too.
TPoint TControl::ClientToParent(TPoint p, TWinControl* parent) {
  if (!parent) parent = fParent;
  if (!parent) return p;
  TControl* c = this;
  while (c && c != parent) {
    p.X += c->fLeft;
    p.Y += c->fTop;
    c = c->fParent;
  }
  return p;
}

// ---- showing -----------------------------------------------------------------------------------

void TControl::SetVisible(bool visible) {
  if (visible == fVisible) return;
  VisibleChanging();
  // Must come before the flag is cleared, because Invalidate does nothing for a hidden control.
  // When showing, the CM_VISIBLECHANGED message does the repainting.
  if (!visible) Invalidate();
  fVisible = visible;
  Perform(CM_VISIBLECHANGED, visible ? 1 : 0, 0);
  RequestAlign();
}

bool TControl::Showing() const { return fVisible && fParent && fParent->Showing(); }

void TControl::SetEnabled(bool enabled) {
  if (enabled == fEnabled) return;
  fEnabled = enabled;
  Perform(CM_ENABLEDCHANGED, 0, 0);
}

// ---- layout ------------------------------------------------------------------------------------

void TControl::SetAlign(TAlign align) {
  if (align == fAlign) return;
  const TAlign old = fAlign;
  fAlign = align;
  // A control that takes a side joins the controls already there after them, so siblings
  // aligned one after the other stack in that order.
  if (align != TAlign::alNone && align != TAlign::alClient && align != TAlign::alCustom)
    ControlState |= csNewlyAligned;
  // An aligned control is anchored to the sides it is aligned to.
  switch (align) {
    case TAlign::alTop: fAnchors = akLeft | akTop | akRight; break;
    case TAlign::alBottom: fAnchors = akLeft | akRight | akBottom; break;
    case TAlign::alLeft: fAnchors = akLeft | akTop | akBottom; break;
    case TAlign::alRight: fAnchors = akRight | akTop | akBottom; break;
    case TAlign::alClient: fAnchors = akLeft | akTop | akRight | akBottom; break;
    default:
      // Only a control that leaves a side or the client area gets the default anchors back;
      // between alNone and alCustom the anchors set by hand stay.
      if (old != TAlign::alNone && old != TAlign::alCustom) fAnchors = akLeft | akTop;
      break;
  }
  RequestAlign();
}

void TControl::SetAnchors(TAnchors anchors) {
  if (anchors == fAnchors) return;
  fAnchors = anchors;
  UpdateAnchorRules();
}

void TControl::SetAlignWithMargins(bool on) {
  if (on == fAlignWithMargins) return;
  fAlignWithMargins = on;
  RequestAlign();
}

void TControl::MarginsChanged(TObject*) {
  if (fAlignWithMargins) RequestAlign();
}

// Sends the present bounds through SetBounds again so that the new limits apply: a width of 300
// under a new maximum of 200 shrinks to 200. If the size still fits, SetBounds returns early.
void TControl::ConstraintsChanged(TObject*) { SetBounds(fLeft, fTop, fWidth, fHeight); }

void TControl::SetAutoSize(bool on) {
  if (on == fAutoSize) return;
  fAutoSize = on;
  if (on) AdjustSize();
}

void TControl::AdjustSize() {
  if (!fAutoSize || IsLoading()) return;
  int32_t w = fWidth, h = fHeight;
  // SetBounds comes back to CanAutoSize through CheckNewSize, so an override is asked again with
  // the size it just fitted and should accept it unchanged.
  if (CanAutoSize(w, h)) SetBounds(fLeft, fTop, w, h);
}

void TControl::RequestAlign() {
  if (fParent) fParent->AlignControl(this);
}

void TControl::UpdateAnchorRules() {
  fAnchorBounds = BoundsRect();
  fAnchorParentSize = {};
  if (fParent && !IsLoading()) {
    const TRect pc = fParent->ClientRect();
    // A parent without any client area yet would give useless distances, so the size stays 0,
    // meaning not known.
    if (pc.Width() > 0 || pc.Height() > 0) fAnchorParentSize = {pc.Width(), pc.Height()};
  }
}

// ---- colour, font, hint, menu, cursor, text ----------------------------------------------------

void TControl::SetColor(TColor colour) {
  // Choosing the colour the control already has still counts as a choice of its own and ends
  // following the parent, but nothing needs repainting.
  if (colour == fColor) {
    fParentColor = false;
    return;
  }
  fColor = colour;
  fParentColor = false;
  Perform(CM_COLORCHANGED, 0, 0);
}

void TControl::SetParentColor(bool on) {
  if (on == fParentColor) return;
  fParentColor = on;
  if (on && fParent && !IsLoading()) Perform(CM_PARENTCOLORCHANGED, 0, 0);
}

// Any change the font reports ends following the parent. HandleParentNotice therefore sets the
// flag again after copying the parent's font.
void TControl::FontChanged(TObject*) {
  fParentFont = false;
  Perform(CM_FONTCHANGED, 0, 0);
}

void TControl::SetParentFont(bool on) {
  if (on == fParentFont) return;
  fParentFont = on;
  if (on && fParent && !IsLoading()) Perform(CM_PARENTFONTCHANGED, 0, 0);
}

void TControl::SetShowHint(bool on) {
  fParentShowHint = false;
  if (on == fShowHint) return;
  fShowHint = on;
  Perform(CM_SHOWHINTCHANGED, 0, 0);
}

// Unlike colour and font, this does not wait for loading to end, and Loaded sends nothing for it.
void TControl::SetParentShowHint(bool on) {
  if (on == fParentShowHint) return;
  fParentShowHint = on;
  if (on && fParent) Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
}

void TControl::SetPopupMenu(TPopupMenu* menu) {
  if (menu == fPopupMenu) return;
  // The old menu must stop reporting to this control before the pointer moves on; the new one is
  // asked to report so that Notification can clear the pointer.
  if (fPopupMenu) fPopupMenu->RemoveFreeNotification(this);
  fPopupMenu = menu;
  if (menu) menu->FreeNotification(this);
}

void TControl::SetCursor(TCursor cursor) {
  if (cursor == fCursor) return;
  fCursor = cursor;
  Perform(CM_CURSORCHANGED, 0, 0);
}

std::string TControl::Text() const { return fText; }

void TControl::SetText(const std::string& text) {
  if (text == fText) return;
  fText = text;
  Perform(CM_TEXTCHANGED, 0, 0);
}

TPopupMenu* TControl::GetPopupMenu() { return fPopupMenu; }

// ---- messages ----------------------------------------------------------------------------------

intptr_t TControl::Perform(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // The message is handled before Perform returns, so callers may pass pointers to their own
  // locals in it. The result stays 0 unless a handler sets it.
  TMessage m{message, wParam, lParam, 0};
  if (WindowProc) WindowProc(m);
  else WndProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage& m) {
  // A dock drag sees mouse messages first; one it takes goes no further, so neither states nor
  // events follow from it.
  if (m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST && DockDragMouseMessage(this, m)) return;
  if (m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST) {
    // A control that takes no double clicks sees the second press as an ordinary one. One
    // subtraction serves all three buttons because each double-click number is its button-down
    // number plus 2: 0x203 becomes 0x201, 0x206 becomes 0x204.
    if (!(ControlStyle & csDoubleClicks) &&
        (m.Msg == WM_LBUTTONDBLCLK || m.Msg == WM_RBUTTONDBLCLK || m.Msg == WM_MBUTTONDBLCLK))
      m.Msg -= WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
    if (m.Msg == WM_MOUSEMOVE && Application) Application->HintMouseMessage(this, m);
    // Set before Dispatch, so the handlers already see the new button state.
    if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) ControlState |= csLButtonDown;
    else if (m.Msg == WM_LBUTTONUP) ControlState &= ~csLButtonDown;
  }
  Dispatch(m);
}

void TControl::DoMouseDown(TMessage& m, TMouseButton button, TShiftState extra) {
  if (ControlStyle & csNoStdEvents) return;
  const TPoint p = LParamToPoint(m.LParam);
  MouseDown(button, KeysToShiftState(m.WParam) | extra, p.X, p.Y);
}

void TControl::DoMouseUp(TMessage& m, TMouseButton button) {
  if (ControlStyle & csNoStdEvents) return;
  const TPoint p = LParamToPoint(m.LParam);
  MouseUp(button, KeysToShiftState(m.WParam), p.X, p.Y);
}

// The extra mouse buttons arrive as the pseudo buttons 3 (first) and 4 (second).
TMouseButton ExtraMouseButton(uintptr_t wParam) {
  // The high word names the button: 0x00020000 gives XBUTTON2 and so mbIncrement, 0x00010000 gives
  // mbDecrement.
  return ((wParam >> 16) & 0xFFFF) == XBUTTON2 ? TMouseButton::mbIncrement : TMouseButton::mbDecrement;
}

void TControl::HandleMouseMessage(TMessage& m) {
  const TPoint p = LParamToPoint(m.LParam);
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // With the capture held, the release reaches this control even when the mouse has left it,
      // so the press can be completed.
      if (ControlStyle & csCaptureMouse) SetMouseCapture(true);
      if (ControlStyle & csClickEvents) ControlState |= csClicked;
      // DblClick runs before the mouse-down event, which then carries ssDouble.
      if (m.Msg == WM_LBUTTONDBLCLK && (ControlStyle & csDoubleClicks)) DblClick();
      DoMouseDown(m, TMouseButton::mbLeft, m.Msg == WM_LBUTTONDBLCLK ? ssDouble : 0);
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      DoMouseDown(m, TMouseButton::mbRight, m.Msg == WM_RBUTTONDBLCLK ? ssDouble : 0);
      break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      DoMouseDown(m, TMouseButton::mbMiddle, m.Msg == WM_MBUTTONDBLCLK ? ssDouble : 0);
      break;
    case WM_LBUTTONUP:
      // The capture is given up before Click runs, so a handler that opens a window or takes the
      // capture itself is not disturbed afterwards.
      if (ControlStyle & csCaptureMouse) SetMouseCapture(false);
      if (ControlState & csClicked) {
        // Cleared whether or not a click follows, and before the handler runs. A release without a
        // press on this control makes no click.
        ControlState &= ~csClicked;
        const TRect c = ClientRect();
        // Only a release inside the client area is a click; the right and bottom edges are
        // outside, so a width of 75 takes x from 0 to 74. Click comes before the mouse-up event.
        if (p.X >= c.Left && p.X < c.Right && p.Y >= c.Top && p.Y < c.Bottom) Click();
      }
      DoMouseUp(m, TMouseButton::mbLeft);
      break;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK:
      DoMouseDown(m, ExtraMouseButton(m.WParam), m.Msg == WM_XBUTTONDBLCLK ? ssDouble : 0);
      break;
    case WM_XBUTTONUP: DoMouseUp(m, ExtraMouseButton(m.WParam)); break;
    case WM_RBUTTONUP: DoMouseUp(m, TMouseButton::mbRight); break;
    case WM_MBUTTONUP: DoMouseUp(m, TMouseButton::mbMiddle); break;
    case WM_MOUSEMOVE:
      if (!(ControlStyle & csNoStdEvents)) MouseMove(KeysToShiftState(m.WParam), p.X, p.Y);
      break;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: MouseWheelHandler(m); break;
    default: break;
  }
}

void TControl::HandleParentNotice(TMessage& m) {
  switch (m.Msg) {
    case CM_PARENTCOLORCHANGED:
      if (fParentColor && fParent) {
        // A nonzero WParam means the sender brings the colour in LParam; otherwise the parent's is
        // read. The font notice works the same way, with LParam pointing at the font.
        SetColor(m.WParam ? TColor(m.LParam) : fParent->fColor);
        // SetColor takes the colour as the control's own choice and clears the flag, so it is set
        // again here.
        fParentColor = true;
      }
      break;
    case CM_PARENTFONTCHANGED:
      if (fParentFont && fParent) {
        fFont.Assign(m.WParam ? reinterpret_cast<TFont*>(m.LParam) : &fParent->fFont);
        fParentFont = true;
      }
      break;
    case CM_PARENTSHOWHINTCHANGED:
      if (fParentShowHint && fParent) {
        const bool on = fParent->fShowHint;
        if (on != fShowHint) {
          fShowHint = on;
          Perform(CM_SHOWHINTCHANGED, 0, 0);
        }
        fParentShowHint = true;
      }
      break;
    default: break;
  }
}

// Cases that return are finished; those that break, and messages not listed, go on to
// DefaultHandler.
void TControl::Dispatch(TMessage& m) {
  if (m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST) {
    HandleMouseMessage(m);
    return;
  }
  switch (m.Msg) {
    case CM_PARENTCOLORCHANGED:
    case CM_PARENTFONTCHANGED:
    case CM_PARENTSHOWHINTCHANGED: HandleParentNotice(m); return;
    case CM_HITTEST: m.Result = HTCLIENT; return;
    case CM_MOUSEENTER:
      // LParam remembers the control where the message started while it climbs through the
      // parents. Each of them sees it, but only that first control fires its event, and it does so
      // after the parents have been told.
      if (m.LParam == 0) m.LParam = intptr_t(this);
      if (fParent) fParent->Perform(CM_MOUSEENTER, 0, m.LParam);
      if (m.LParam == intptr_t(this)) DoMouseEnter();
      return;
    case CM_MOUSELEAVE:
      if (m.LParam == 0) m.LParam = intptr_t(this);
      if (fParent) fParent->Perform(CM_MOUSELEAVE, 0, m.LParam);
      if (m.LParam == intptr_t(this)) DoMouseLeave();
      return;
    case CM_VISIBLECHANGED:
    case CM_ENABLEDCHANGED:
    case CM_COLORCHANGED:
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED: Invalidate(); return;
    case CM_MOUSEWHEEL: {
      auto* data = reinterpret_cast<TMouseWheelData*>(m.WParam);
      if (!data) return;
      // The event has no parameter for the wheel's direction, so a horizontal turn is marked with
      // ssDouble in the shift state.
      TShiftState shift = data->Shift | (data->Horizontal ? ssDouble : 0);
      if (DoMouseWheel(shift, data->WheelDelta, data->Pos)) m.Result = 1;
      else if (fParent) m.Result = fParent->Perform(CM_MOUSEWHEEL, m.WParam, m.LParam);
      return;
    }
    case WM_CONTEXTMENU: {
      // A nonzero result means someone has already answered the request, so no second menu opens.
      if (m.Result) return;
      TPoint screen = LParamToPoint(m.LParam);
      // A menu asked for by keyboard comes with -1, -1 instead of a mouse position; the event then
      // gets (0, 0) and the menu opens at the control's top left corner.
      const bool keyboard = screen.X == -1 && screen.Y == -1;
      bool handled = false;
      DoContextPopup(keyboard ? TPoint{0, 0} : ScreenToClient(screen), handled);
      if (handled) {
        m.Result = 1;
        return;
      }
      if (TPopupMenu* menu = GetPopupMenu(); menu && menu->AutoPopup) {
        if (keyboard) screen = ClientToScreen({0, 0});
        // Set before the menu opens so that its handlers can tell which control it is for. The
        // next line has the menu told when this control is freed, since it now refers to it.
        menu->PopupComponent = this;
        FreeNotification(menu);
        menu->Popup(screen.X, screen.Y);
        m.Result = 1;
        return;
      }
      break;
    }
    case CM_GESTURE: {
      bool handled = false;
      if (auto* info = reinterpret_cast<const TGestureEventInfo*>(m.LParam)) DoGesture(*info, handled);
      m.Result = handled ? 1 : 0;
      return;
    }
    default: break;
  }
  DefaultHandler(m);
}

void TControl::DefaultHandler(TMessage& m) {
  switch (m.Msg) {
    case WM_GETTEXTLENGTH: m.Result = intptr_t(fText.size()); break;
    case WM_SETTEXT:
      // A null pointer empties the text. The field is written directly, so unlike SetText this
      // sends no CM_TEXTCHANGED.
      fText = m.LParam ? reinterpret_cast<const char*>(m.LParam) : "";
      m.Result = 1;
      break;
    default: break;
  }
}

void TControl::DoMouseEnter() {
  if (OnMouseEnter) OnMouseEnter(this);
}

void TControl::DoMouseLeave() {
  if (OnMouseLeave) OnMouseLeave(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

// Without a handler the answer is false, which lets Dispatch pass the turn to the parent.
bool TControl::DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, shift, delta, mousePos, handled);
  return handled;
}

void TControl::MouseWheelHandler(TMessage& m) {
  TMouseWheelData data;
  // The low word holds the key flags and the high word the signed distance: 0xFF880004 is Shift
  // held with a turn of -120.
  data.Shift = KeysToShiftState(uintptr_t(LoWordSigned(intptr_t(m.WParam))) & 0xFFFF);
  data.WheelDelta = HiWordSigned(intptr_t(m.WParam));
  data.Pos = LParamToPoint(m.LParam);
  data.Horizontal = m.Msg == WM_MOUSEHWHEEL;
  // The record stays on this stack frame, which is enough because Perform returns only after the
  // last parent has answered.
  m.Result = Perform(CM_MOUSEWHEEL, uintptr_t(&data), 0);
}

// Asks this control alone: the turn does not climb to the parents as it does through
// CM_MOUSEWHEEL.
bool CallMouseWheelHandler(TControl* control, TShiftState shift, int32_t delta, TPoint mousePos) {
  return control->DoMouseWheel(shift, delta, mousePos);
}

void CallGestureHandler(TControl* control, const TGestureEventInfo& info, bool& handled) {
  control->DoGesture(info, handled);
}

void TControl::DoContextPopup(TPoint mousePos, bool& handled) {
  if (OnContextPopup) OnContextPopup(this, mousePos, handled);
}

void TControl::DoGesture(const TGestureEventInfo& info, bool& handled) {
  if (OnGesture) OnGesture(this, info, handled);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

// ---- painting, order, scaling, capture ---------------------------------------------------------

void TControl::Invalidate() {
  // The control paints on its parent's window, so there is nothing to mark without a parent, while
  // hidden or before that window exists. The rectangle is therefore in the parent's coordinates.
  if (!fParent || !fVisible || !fParent->HandleAllocated()) return;
  const TRect r = BoundsRect();
  // An opaque control covers its whole area, so erasing the background first is left out and
  // spares flicker.
  InvalidateRect(fParent->fHandle, &r, !(ControlStyle & csOpaque));
}

TRect TControl::GetPaintRect() { return {0, 0, fWidth, fHeight}; }

TRect TControl::GetOpaqueRect() {
  if ((ControlStyle & csOpaque) && Opacity >= 256) return GetPaintRect();
  return {};
}

TRegion TControl::GetPaintRegion() { return TRegion(GetPaintRect()); }

void TControl::Update() {
  if (fParent) fParent->Update();
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

void TControl::SetZOrder(bool topMost) {
  if (!fParent) return;
  // The list runs from back to front, so the last control is the topmost.
  auto& list = fParent->fControls;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  // Already there: nothing changes on screen, so nothing repaints.
  if (topMost ? it + 1 == list.end() : it == list.begin()) return;
  list.erase(it);
  if (topMost) list.push_back(this);
  else list.insert(list.begin(), this);
  Invalidate();
}

void TControl::ChangeScale(int32_t m, int32_t d) {
  if (m == d || d == 0) return;
  fMargins.SetBounds(ScaleTrunc(fMargins.Left(), m, d), ScaleTrunc(fMargins.Top(), m, d),
                     ScaleTrunc(fMargins.Right(), m, d), ScaleTrunc(fMargins.Bottom(), m, d));
  fConstraints.Set(ScaleTrunc(fConstraints.MinWidth(), m, d), ScaleTrunc(fConstraints.MinHeight(), m, d),
                   ScaleTrunc(fConstraints.MaxWidth(), m, d), ScaleTrunc(fConstraints.MaxHeight(), m, d));
  // A font that follows the parent's is left alone, as it takes its size from there.
  if (!fParentFont) {
    fFont.SetHeight(ScaleTrunc(fFont.Height(), m, d));
    fParentFont = false;
  }
  const int32_t x = ScaleTrunc(fLeft, m, d), y = ScaleTrunc(fTop, m, d);
  // Scales the edges and takes the width between them, so neighbours that touch still touch. Left
  // 3 and width 5 at 3 / 2 give edges 4 and 12, width 8, and a neighbour at 8 moves to 12; scaling
  // the width alone would give 7 and leave a gap.
  const int32_t w = ScaleTrunc(fLeft + fWidth, m, d) - x, h = ScaleTrunc(fTop + fHeight, m, d) - y;
  SetBounds(x, y, w, h);
}

bool TControl::MouseCapture() { return GetCaptureControl() == this; }

void TControl::SetMouseCapture(bool on) {
  // Turning the capture off when another control holds it does nothing, so that control keeps it.
  if (on == MouseCapture()) return;
  SetCaptureControl(on ? this : nullptr);
}

// ---- unit routines -----------------------------------------------------------------------------

TCustomForm* GetParentForm(TControl* control) {
  while (control) {
    if (auto* form = dynamic_cast<TCustomForm*>(control)) return form;
    control = control->Parent();
  }
  return nullptr;
}

TControl* GetCaptureControl() {
  TWinControl* owner = FindControl(GetCapture());
  // The platform knows only the window. The remembered windowless control is the answer only if
  // that window is its parent; if the capture has moved elsewhere, the pointer is ignored.
  if (gCaptureControl && gCaptureControl->Parent() == owner && owner) return gCaptureControl;
  return owner;
}

void SetCaptureControl(TControl* control) {
  ReleaseCapture();
  gCaptureControl = nullptr;
  if (!control) return;
  auto* windowed = dynamic_cast<TWinControl*>(control);
  if (!windowed) {
    // A windowless control without a parent has no window to capture through, so the call ends
    // with the capture released.
    if (!control->Parent()) return;
    gCaptureControl = control;
    windowed = control->Parent();
  }
  if (windowed->HandleAllocated()) SetCapture(windowed->Handle());
}

// Finds the window first, then asks it for the child at the point in its own client coordinates;
// where no child takes the point, the window itself is the target. A window that is not one of
// these controls gives null.
TControl* FindDragTarget(TPoint screen, bool allowDisabled) {
  TWinControl* window = FindControl(WindowFromPoint(screen));
  if (!window) return nullptr;
  TControl* control = window->ControlAtPos(window->ScreenToClient(screen), allowDisabled);
  return control ? control : window;
}

}  // namespace kw
