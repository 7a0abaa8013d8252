// The message handlers of a window control: painting, mouse routing to windowless children,
// the cursor, the context menu, gestures, keys with dialog keys, focus and tab order.
#include <algorithm>

#include "gui/base/TouchInput.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Form.h"
#include "gui/vcl/Menus.h"
#include "gui/vcl/Messages.h"
#include "gui/vcl/Screen.h"
#include "gui/vcl/WinControl.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinPaint.h"

namespace kw {

namespace {

// A character nobody typed into goes to every control of the form, depth first, until one
// takes it as its accelerator (CM_DIALOGCHAR answered 1).
bool OfferDialogCharTo(TWinControl* parent, TMessage& m) {
  // A child is asked before its own children, and a hidden one is skipped with everything inside
  // it.
  for (int32_t i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (!c->Visible()) continue;
    if (c->Perform(CM_DIALOGCHAR, m.WParam, m.LParam)) return true;
    if (auto* w = dynamic_cast<TWinControl*>(c); w && OfferDialogCharTo(w, m)) return true;
  }
  return false;
}

bool OfferDialogChar(TWinControl* control, TMessage& m) {
  // The search starts at the form, not at this control, so accelerators in other branches are
  // found too. Without a form the character is left to the default handling.
  TCustomForm* form = GetParentForm(control);
  return form && OfferDialogCharTo(form, m);
}

}  // namespace

namespace {

TShiftState KeyDataShift(intptr_t keyData) {
  TShiftState s = KeyboardShiftState();
  if (keyData & (intptr_t(1) << 29)) s |= ssAlt;  // the context bit: Alt held
  return s;
}

}  // namespace

void TWinControl::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_SETFOCUS:
      // A refusal by the form ends the message here, so neither Dispatch nor the default procedure
      // sees the focus arrive.
      if (TCustomForm* form = GetParentForm(this); form && !form->SetFocusedControl(this)) return;
      break;
    case WM_KILLFOCUS:
      // While csFocusing is set, the loss of focus is swallowed and does not reach the handlers.
      if (ControlState & csFocusing) return;
      break;
    case WM_NCHITTEST:
      TControl::WndProc(m);
      // A window that answers HTTRANSPARENT would get no mouse messages for its children. Where a
      // child takes the point, the answer becomes HTCLIENT so that the messages arrive and can be
      // routed. The point comes in screen coordinates, hence the conversion.
      if (m.Result == HTTRANSPARENT && ControlAtPos(ScreenToClient(LParamToPoint(m.LParam)), false))
        m.Result = HTCLIENT;
      return;
    default:
      // Wheel messages are left out: they carry screen coordinates, unlike the other mouse
      // messages, and a windowless child is offered the wheel through CM_MOUSEWHEEL in Dispatch.
      if (m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST && m.Msg != WM_MOUSEWHEEL && m.Msg != WM_MOUSEHWHEEL &&
          IsControlMouseMsg(m)) {
        if (m.Result == 0 && fHandle) DefWindowProc(fHandle, m.Msg, m.WParam, m.LParam);
        return;
      }
      break;
  }
  TControl::WndProc(m);
}

bool TWinControl::IsControlMouseMsg(TMessage& m) {
  TControl* control = nullptr;
  const TControl* capture = GetCaptureControl();
  // While this window holds the capture, only the capturing child may get the message, even with
  // the mouse outside its bounds. If no direct child has the capture, control stays null and the
  // window handles the message itself.
  if (fHandle && GetCapture() == fHandle) {
    if (capture && capture != this && capture->Parent() == this) control = const_cast<TControl*>(capture);
  } else {
    control = ControlAtPos(LParamToPoint(m.LParam), false);
  }
  if (!control) return false;
  const TPoint p = LParamToPoint(m.LParam);
  // The child sees the point relative to its own corner: (50, 30) reaches a child at (40, 10) as
  // (10, 20). Returning true afterwards means the message was routed, whatever the child answered.
  m.Result = control->Perform(m.Msg, m.WParam, PointToLParam(p.X - control->Left(), p.Y - control->Top()));
  return true;
}

void TWinControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_PAINT: PaintHandler(m); return;
    case CM_MOUSEWHEEL: {
      // A windowless child under the mouse takes the wheel first (it has no focus to get it
      // by); what it leaves goes on to this window as usual. The guard stops the child's
      // hand-back from being offered to it again.
      static bool offering = false;
      auto* data = reinterpret_cast<TMouseWheelData*>(m.WParam);
      if (data && !offering) {
        // The search goes through all levels and includes windowed controls, so a windowed control
        // on top is found and stops the offer, rather than the wheel going to something windowless
        // beneath it.
        TControl* child = ControlAtPos(ScreenToClient(data->Pos), false, true, true);
        if (child && !dynamic_cast<TWinControl*>(child)) {
          offering = true;
          // A horizontal wheel is marked by ssDouble in the shift state, since DoMouseWheel is
          // passed only shift, delta and position.
          TShiftState shift = data->Shift | (data->Horizontal ? ssDouble : 0);
          const bool taken = child->DoMouseWheel(shift, data->WheelDelta, data->Pos);
          offering = false;
          if (taken) {
            m.Result = 1;
            return;
          }
        }
      }
      break;
    }
    case WM_ERASEBKGND:
      if (m.WParam) {
        const TRect r = ClientRect();
        FillRectDC(HDC(m.WParam), r, ColorToPixel(fBrush.Color()));
      }
      // The erase is answered as done even without a context, so the default procedure does not
      // fill the background with the class brush.
      m.Result = 1;
      return;
    case WM_WINDOWPOSCHANGED:
      // The default handling goes first because it is what sends WM_SIZE and WM_MOVE; the
      // control's own bounds are then read back from the window.
      DefaultHandler(m);
      UpdateBoundsFromWindow();
      return;
    case WM_SETCURSOR: HandleSetCursor(m); return;
    case WM_CONTEXTMENU: HandleContextMenu(m); return;
    case WM_GESTURE: HandleGesture(m); return;
    case WM_TABLET_QUERYSYSTEMGESTURESTATUS: {
      // A held finger turns into a right press only on a control that keeps press-and-hold (its
      // own option, or its parent's while it takes the parent's).
      TControl* c = ControlAtPos(ScreenToClient(LParamToPoint(m.LParam)), false, true, true);
      if (!c) c = this;
      while (!(c->Touch.TabletOptions & toPressAndHold) && c->Touch.ParentTabletOptions && c->Parent()) c = c->Parent();
      m.Result = (c->Touch.TabletOptions & toPressAndHold) ? 0 : TABLET_DISABLE_PRESSANDHOLD;
      return;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: DefaultHandler(m); return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // The order sets who wins the key: the form's preview and this control's handlers, then the
      // program's shortcuts, then its key hook, and last the default procedure. Each step runs
      // only if those before it left the key.
      if (!DoKeyDown(m) && !IsProgramShortCut(m) && !IsProgramKey(m)) DefaultHandler(m);
      return;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (!DoKeyUp(m) && !IsProgramKey(m)) DefaultHandler(m);
      return;
    case WM_CHAR:
      // The accelerator search comes after the key-press handlers, so a character that a control
      // takes as text never triggers another control.
      if (!DoKeyPress(m) && !OfferDialogChar(this, m)) DefaultHandler(m);
      return;
    case CN_KEYDOWN:
    // Menu shortcuts are tried before dialog keys. An answer of 0 lets the key go on as an
    // ordinary key-down.
    case CN_SYSKEYDOWN: m.Result = (IsMenuKey(m) || DialogKey(m)) ? 1 : 0; return;
    // Zero claims no special keys, so DialogKey hands Tab, arrows, Return and Escape to the form
    // unless a descendant class answers otherwise.
    case WM_GETDLGCODE: m.Result = 0; return;
    case CM_ENTER: DoEnter(); return;
    case CM_EXIT: DoExit(); return;
    case CM_COLORCHANGED:
      fBrush.SetColor(Color());
      NotifyControls(CM_PARENTCOLORCHANGED);
      Invalidate();
      return;
    case CM_FONTCHANGED:
      NotifyControls(CM_PARENTFONTCHANGED);
      Invalidate();
      return;
    case CM_SHOWHINTCHANGED: NotifyControls(CM_PARENTSHOWHINTCHANGED); return;
    case CM_TABLETOPTIONSCHANGED: NotifyControls(CM_PARENTTABLETOPTIONSCHANGED); return;
    case CM_ENABLEDCHANGED:
      // The form is told before the window is disabled, while the window can still give up the
      // focus in the normal way.
      if (!Enabled() && GetParentForm(this)) GetParentForm(this)->DefocusControl(this, false);
      if (fHandle) EnableWindow(fHandle, Enabled());
      return;
    case CM_VISIBLECHANGED:
      if (!IsLoading()) UpdateControlState();
      return;
    case CM_SHOWINGCHANGED:
      // The flags leave size, place, z-order and activation alone, so only the visible state
      // follows fShowing.
      if (fHandle)
        SetWindowPos(fHandle, 0, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE |
                         (fShowing ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
      return;
    case CM_CURSORCHANGED: {
      TPoint p;
      GetCursorPos(p);
      // With the pointer resting on this window, no mouse move would bring WM_SETCURSOR, so it is
      // sent by hand to show the new shape at once.
      if (fHandle && WindowFromPoint(p) == fHandle) SendMessage(fHandle, WM_SETCURSOR, fHandle, HTCLIENT);
      return;
    }
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
      TControl::Dispatch(m);
      return;
    default: break;
  }
  TControl::Dispatch(m);
}

void TWinControl::MouseWheelHandler(TMessage& m) {
  TCustomForm* form = GetParentForm(this);
  // The form handles the wheel for its controls. The second test ends the recursion when this
  // control is the form itself.
  if (form && form != this) {
    form->MouseWheelHandler(m);
    return;
  }
  TControl::MouseWheelHandler(m);
}

// ---- cursor, context menu and gestures ---------------------------------------------------------

void TWinControl::HandleSetCursor(TMessage& m) {
  // The low word holds the hit-test code and wParam the window under the pointer. Borders and
  // child windows go to the default handling.
  if (LoWordSigned(m.LParam) == HTCLIENT && HWND(m.WParam) == fHandle) {
    // crDefault means no preference at each stage: the screen-wide cursor wins, then the child's,
    // then this control's. If all three are crDefault, the default procedure picks the shape.
    TCursor cursor = Screen ? Screen->Cursor() : crDefault;
    if (cursor == crDefault) {
      TPoint p;
      GetCursorPos(p);
      TControl* control = GetCaptureControl();
      // A child that has captured the mouse keeps its cursor even when the pointer is over a
      // sibling.
      if (!control || control->Parent() != this) control = ControlAtPos(ScreenToClient(p), false);
      if (control) cursor = control->Cursor();
      if (cursor == crDefault) cursor = Cursor();
    }
    if (cursor != crDefault) {
      // The platform's shape, not this control's Cursor property of the same name.
      kw::SetCursor(GetScreenCursor(cursor));
      m.Result = 1;
      return;
    }
  }
  DefaultHandler(m);
}

void TWinControl::HandleContextMenu(TMessage& m) {
  if (m.Result) return;
  const TPoint screen = LParamToPoint(m.LParam);
  // Both coordinates are -1 when the menu was asked for from the keyboard. There is no point to
  // look up then, so no child is tried.
  if (!(screen.X == -1 && screen.Y == -1))
    if (TControl* c = ControlAtPos(ScreenToClient(screen), false)) m.Result = c->Perform(WM_CONTEXTMENU, 0, m.LParam);
  // Reached for the keyboard case and when the child left the request unanswered, so this
  // control's own handling serves as the fallback.
  if (m.Result == 0) TControl::Dispatch(m);
}

void TWinControl::HandleGesture(TMessage& m) {
  TGestureInfo gi;
  if (!GetGestureInfo(HGESTUREINFO(m.LParam), gi)) {
    DefaultHandler(m);
    return;
  }
  TGestureEventInfo info;
  info.GestureID = gi.Id;
  info.Flags = gi.Flags;
  info.Location = ScreenToClient({gi.X, gi.Y});
  info.Distance = int32_t(gi.Arguments & 0xFFFFFFFF);
  // Only direct children are searched, so taking off the target's Left and Top is enough to reach
  // its coordinates.
  TControl* target = ControlAtPos(info.Location, false);
  if (!target) target = this;
  if (target != this) info.Location = {info.Location.X - target->Left(), info.Location.Y - target->Top()};
  bool handled = target->Perform(CM_GESTURE, 0, intptr_t(&info)) != 0;
  // An unhandled gesture reaches this window only if the child opted in through
  // igoParentPassthrough. Both calls share info, so changes the child made to its other fields are
  // still there.
  if (!handled && target != this && (target->Touch.InteractiveGestureOptions & igoParentPassthrough)) {
    // What the control leaves goes on to this window, in its own coordinates.
    info.Location = {info.Location.X + target->Left(), info.Location.Y + target->Top()};
    handled = Perform(CM_GESTURE, 0, intptr_t(&info)) != 0;
  }
  if (handled) {
    // Whoever handles WM_GESTURE must close the handle. On the unhandled path it stays open,
    // because the default procedure closes it.
    CloseGestureInfoHandle(HGESTUREINFO(m.LParam));
    m.Result = 1;
    return;
  }
  DefaultHandler(m);
}

// ---- keys --------------------------------------------------------------------------------------

void TWinControl::KeyDown(uint16_t& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(uint16_t& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(char32_t& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

bool TWinControl::DoKeyDown(TMessage& m) { return DoKeyUpDown(m, true); }

bool TWinControl::DoKeyUp(TMessage& m) { return DoKeyUpDown(m, false); }

bool TWinControl::DoKeyUpDown(TMessage& m, bool down) {
  TCustomForm* form = GetParentForm(this);
  // The preview works on the same message, so a key the form replaces is what this control reads
  // next. The form != this test keeps the form from previewing its own keys endlessly.
  if (form && form != this && form->KeyPreview && (down ? form->DoKeyDown(m) : form->DoKeyUp(m))) return true;
  uint16_t key = uint16_t(m.WParam);
  if (!(ControlStyle & csNoStdEvents)) {
    if (down) KeyDown(key, KeyDataShift(m.LParam));
    else KeyUp(key, KeyDataShift(m.LParam));
    // A handler takes the key by setting it to 0. With csNoStdEvents no handler runs and the key
    // passes through untouched.
    if (key == 0) return true;
  }
  // A key changed by the handler is written back, so the shortcut checks and the default procedure
  // act on the new one.
  m.WParam = key;
  return false;
}

bool TWinControl::DoKeyPress(TMessage& m) {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->KeyPreview && form->DoKeyPress(m)) return true;
  char32_t key = char32_t(m.WParam);
  if (!(ControlStyle & csNoStdEvents)) {
    // The same rule as for key-down: 0 takes the character, and another value replaces it for the
    // steps that follow.
    KeyPress(key);
    if (key == 0) return true;
  }
  m.WParam = key;
  return false;
}

bool TWinControl::IsMenuKey(TMessage& m) {
  // The window being worked in wins a shortcut several windows offer: the pop-up menus of
  // the focused control and its parents within its form, then the form; the program's own
  // menu only gets what the window's keys left (IsProgramShortCut). A held key's repeats run
  // no menu command.
  if (m.LParam & (intptr_t(1) << 30)) return false;
  const uint16_t key = uint16_t(m.WParam);
  // Mouse buttons and other state bits are masked out, as they would spoil the comparison with a
  // menu's shortcut.
  const TShiftState shift = KeyDataShift(m.LParam) & (ssShift | ssCtrl | ssAlt);
  TCustomForm* form = GetParentForm(this);
  // The walk stops below the form, whose own shortcuts are asked last by IsShortCut. The nearest
  // pop-up menu therefore wins a shared shortcut.
  for (TWinControl* c = this; c && c != form; c = c->Parent())
    if (TPopupMenu* menu = c->GetPopupMenu(); menu && menu->IsShortCut(key, shift)) return true;
  return form && form->IsShortCut(key, shift);
}

bool TWinControl::IsProgramShortCut(TMessage& m) {
  // Repeats of a held key are dropped here as well, so holding a shortcut down runs its command
  // once.
  if ((m.LParam & (intptr_t(1) << 30)) || !Application || !Application->OnShortCut) return false;
  bool handled = false;
  Application->OnShortCut(uint16_t(m.WParam), KeyDataShift(m.LParam) & (ssShift | ssCtrl | ssAlt), handled);
  return handled;
}

namespace {
// The keys that type a character, or take one back, in a text field.
bool IsTypingKey(uint32_t key) {
  // Letters and digits are compared as key codes, which are the same with and without Shift, so
  // only the capitals are tested.
  return key == VK_SPACE || key == VK_BACK || key == VK_RETURN || (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') ||
         (key >= 0x60 && key <= 0x6F) || (key >= 0xBA && key <= 0xC0) || (key >= 0xDB && key <= 0xDF) || key == 0xE2;
}
}  // namespace

bool TWinControl::IsProgramKey(TMessage& m) {
  if (!Application || !Application->OnProgramKey) return false;
  // A control that takes typed text keeps the keys that type: its letters, digits and Space
  // are text, not the program's commands.
  if ((m.Msg == WM_KEYDOWN || m.Msg == WM_KEYUP) && GetKeyState(VK_CONTROL) >= 0 && IsTypingKey(uint32_t(m.WParam)) &&
      (Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS))
    return false;
  bool handled = false;
  Application->OnProgramKey(this, m, handled);
  return handled;
}

bool TWinControl::DialogKey(TMessage& m) {
  const uint32_t key = uint32_t(m.WParam);
  // The control itself is asked first, then each parent outward, so a container can claim a key
  // before the Tab and arrow rules apply.
  for (TWinControl* c = this; c; c = c->Parent())
    if (c->Perform(CM_CHILDKEY, key, intptr_t(this))) return true;
  intptr_t mask = 0;
  switch (key) {
    case VK_TAB: mask = DLGC_WANTTAB; break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: mask = DLGC_WANTARROWS; break;
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_CANCEL: mask = DLGC_WANTALLKEYS; break;
    default: return false;
  }
  // The control can keep the key in two ways: by answering CM_WANTSPECIALKEY, or by a matching bit
  // in its dialog code. An edit that returns DLGC_WANTTAB gets Tab as an ordinary key-down, and
  // the form does not move the focus.
  if (Perform(CM_WANTSPECIALKEY, key, m.LParam)) return false;
  if (Perform(WM_GETDLGCODE, 0, 0) & mask) return false;
  TCustomForm* form = GetParentForm(this);
  return form && form->Perform(CM_DIALOGKEY, key, m.LParam) != 0;
}

// ---- focus and tab order -----------------------------------------------------------------------

bool TWinControl::CanFocus() {
  TCustomForm* form = GetParentForm(this);
  if (!form) return false;
  // One hidden or disabled parent is enough to refuse the focus. The form is tested too, but
  // nothing above it.
  for (TWinControl* c = this; c; c = c->Parent()) {
    if (!c->Visible() || !c->Enabled()) return false;
    if (c == form) break;
  }
  return true;
}

bool TWinControl::Focused() const { return fHandle && GetFocus() == fHandle; }

void TWinControl::SetFocus() {
  // Going through the form lets it take part in the change of focus. The form itself, or a control
  // without one, sets the focus directly and does nothing if its window has not been made.
  if (TCustomForm* form = GetParentForm(this); form && form != this) {
    form->FocusControl(this);
    return;
  }
  if (Parent() || fParentWindow) {
    if (HandleAllocated()) kw::SetFocus(fHandle);
    return;
  }
  if (fHandle) kw::SetFocus(fHandle);
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

int32_t TWinControl::TabOrder() const {
  if (!Parent()) return -1;
  // The tab order is not stored in the control: it is the position in the parent's list, so moving
  // one control renumbers its siblings.
  const auto& list = Parent()->fTabList;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : int32_t(it - list.begin());
}

void TWinControl::SetTabOrder(int32_t order) {
  if (!Parent()) return;
  auto& list = Parent()->fTabList;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  // The control is removed before the limit is worked out, so order counts places among the
  // others. With three controls, order 9 is cut to 2, the end, and a negative order goes to the
  // front.
  list.erase(it);
  order = std::clamp(order, 0, int32_t(list.size()));
  list.insert(list.begin() + order, this);
}

void TWinControl::SetTabStop(bool on) {
  if (on == fTabStop) return;
  fTabStop = on;
  if (fHandle) {
    // The style bit of a live window is changed in place. Without a window only the field is set.
    const intptr_t style = GetWindowLongPtr(fHandle, GWL_STYLE);
    SetWindowLongPtr(fHandle, GWL_STYLE, on ? (style | WS_TABSTOP) : (style & ~intptr_t(WS_TABSTOP)));
  }
  Perform(CM_TABSTOPCHANGED, 0, 0);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) {
  // Each control comes before its descendants, so tabbing enters a container and goes through its
  // contents before reaching the next sibling.
  for (TWinControl* c : fTabList) {
    list.push_back(c);
    c->GetTabOrderList(list);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop,
                                          bool checkParent) {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  auto it = std::find(list.begin(), list.end(), current);
  // If current is not in the list, the start is chosen so that the first step lands on an end:
  // going forward from the last index reaches 0, and going back from 0 reaches the last.
  size_t start = it == list.end() ? (goForward ? list.size() - 1 : 0) : size_t(it - list.begin());
  for (size_t step = 1; step <= list.size(); ++step) {
    // The size is added before the step is subtracted because the indices are unsigned. With four
    // entries, one step back from 0 gives (0 + 4 - 1) % 4 = 3.
    const size_t i = goForward ? (start + step) % list.size() : (start + list.size() - step % list.size()) % list.size();
    TWinControl* c = list[i];
    // Meeting current again means a full circle without a candidate, so the result is null and not
    // current itself.
    if (c == current) break;
    if ((!checkTabStop || c->TabStop()) && (!checkParent || c->Parent() == this) && c->CanFocus()) return c;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
  // checkParent is the opposite of checkTabStop: a walk by tab stops may enter nested containers,
  // while one that ignores them stays among this control's direct children.
  if (TWinControl* next = FindNextControl(current, goForward, checkTabStop, !checkTabStop)) next->SetFocus();
}

}  // namespace kw
