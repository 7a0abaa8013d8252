/*
 * Ties each windowed control to a platform window and keeps the two in step. HandleNeeded makes
 * windows from the parent down through CreateParams, CreateWnd and CreateWindowHandle; InitWndProc
 * then finds the control for a message in a locked table and passes it to MainWndProc. Bounds and
 * text live both in fields and in the window, so the fields serve while no window exists and are
 * read back from it otherwise. Children sit in two lists ordered from bottom to top, windowless
 * ones in fControls and windowed ones in fWinControls, and painting, hit testing and z-order
 * depend on that order.
 */
#include "gui/vcl/WinControl.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "gui/vcl/Application.h"
#include "gui/vcl/Form.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinPaint.h"

namespace kw {

namespace {

// The window controls behind the windows the component model made. Windows may be made on
// other threads than the GUI thread (layered paint threads), so the table has a lock.
struct THandleTable {
  std::mutex Lock;
  std::unordered_map<HWND, TWinControl*> Controls;
};

THandleTable& Handles() {
  // Never freed, so the table and its lock stay usable for windows that go away during static
  // destruction.
  static THandleTable* t = new THandleTable;
  return *t;
}

void Register(HWND wnd, TWinControl* control) {
  auto& t = Handles();
  std::lock_guard<std::mutex> g(t.Lock);
  t.Controls[wnd] = control;
}

void Unregister(HWND wnd) {
  auto& t = Handles();
  std::lock_guard<std::mutex> g(t.Lock);
  t.Controls.erase(wnd);
}

// The control being made: its window's first messages come before CreateWindowEx returns.
thread_local TWinControl* tCreating = nullptr;

const char* const kDefaultClass = "TKwWinControl";

}  // namespace

// The lock covers the lookup only; the caller must know that the control outlives its use of the
// pointer.
TWinControl* FindControl(HWND wnd) {
  if (!wnd) return nullptr;
  auto& t = Handles();
  std::lock_guard<std::mutex> g(t.Lock);
  auto it = t.Controls.find(wnd);
  return it == t.Controls.end() ? nullptr : it->second;
}

// ---- life --------------------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {
  fBrush.SetColor(Color());
  fPadding.OnChange = {[](void* d, TObject*) { static_cast<TWinControl*>(d)->Realign(); }, this};
}

TWinControl::~TWinControl() {
  Destroying();
  SetDockSite(false);
  // Dock clients stay alive with their owner; they only lose their site.
  while (!fDockClients.empty()) DoRemoveDockClient(fDockClients.back());
  // Leave the parent while this is still a window control to it.
  if (Parent()) Parent()->RemoveControl(this);
  fPadding.OnChange = {};
  // The children stay alive (their owner frees them); they only lose their parent.
  while (!fWinControls.empty()) RemoveControl(fWinControls.back());
  while (!fControls.empty()) RemoveControl(fControls.back());
  DestroyHandle();
}

// ---- the window --------------------------------------------------------------------------------

void TWinControl::CreateParams(TCreateParams& p) {
  p.Caption = fText;
  p.Style = WS_CHILD | WS_CLIPSIBLINGS;
  if (ControlStyle & csAcceptsControls) p.Style |= WS_CLIPCHILDREN;
  if (!fEnabled) p.Style |= WS_DISABLED;
  if (fTabStop) p.Style |= WS_TABSTOP;
  if (ControlStyle & csTransparentStyle) p.ExStyle |= WS_EX_TRANSPARENT;
  p.X = Left();
  p.Y = Top();
  p.Width = Width();
  p.Height = Height();
  p.WndParent = Parent() ? Parent()->Handle() : fParentWindow;
  p.WindowClass.Style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  p.WindowClass.Cursor = 0;
  p.WinClassName = kDefaultClass;
}

void TWinControl::CreateWindowHandle(const TCreateParams& p) {
  // Creations can nest on one thread when a message handler makes another control's window, so the
  // outer value is put back afterwards.
  TWinControl* outer = tCreating;
  tCreating = this;
  const HWND wnd = CreateWindowEx(p.ExStyle, p.WinClassName, p.Caption, p.Style, p.X, p.Y, p.Width, p.Height,
                                  p.WndParent, 0, this);
  tCreating = outer;
  if (!fHandle) fHandle = wnd;
}

void TWinControl::CreateWnd() {
  TCreateParams p;
  CreateParams(p);
  if ((p.Style & WS_CHILD) && p.WndParent == 0) return;  // a child window needs its parent's
  TWndClass existing;
  // The class is registered when it is missing or belongs to another window procedure, because
  // InitWndProc is what connects a new window to its control.
  if (!GetClassInfo(p.WinClassName, existing) || existing.Proc != &TWinControl::InitWndProc) {
    TWndClass wc = p.WindowClass;
    wc.ClassName = p.WinClassName;
    wc.Proc = &TWinControl::InitWndProc;
    RegisterClass(wc);
  }
  fDefWndProc = &DefWindowProc;
  ControlState |= csCreating;
  CreateWindowHandle(p);
  ControlState &= ~csCreating;
  if (!fHandle) return;
  PlaceInZOrder();
  if (!fText.empty() && GetWindowText(fHandle) != fText) SetWindowText(fHandle, fText);
}

void TWinControl::CreateHandle() {
  if (fHandle) return;
  CreateWnd();
}

// Climbs to the topmost parent first, since a child window cannot be made without its parent's.
// CreateHandle checks fHandle again in case making the parents' windows already made this one.
void TWinControl::HandleNeeded() {
  if (fHandle) return;
  if (Parent()) Parent()->HandleNeeded();
  CreateHandle();
}

// Asking has a side effect: the window is made on demand. Code that must not create one tests
// fHandle instead. The result is 0 when no window can be made, as for a child without a parent
// window.
HWND TWinControl::Handle() {
  HandleNeeded();
  return fHandle;
}

void TWinControl::SetParentWindow(HWND wnd) {
  if (Parent() || wnd == fParentWindow) return;
  fParentWindow = wnd;
  if (fHandle) RecreateWnd();
  else UpdateControlState();
}

void TWinControl::DetachHandles() {
  for (TWinControl* child : fWinControls) child->DetachHandles();
  if (fHandle) Unregister(fHandle);
}

void TWinControl::DestroyWnd() {
  const HWND wnd = fHandle;
  // The window goes with the children's windows; none of their messages reaches a control
  // from here on.
  DetachHandles();
  // An explicit stack reaches each descendant. The handles are cleared before DestroyWindow, so
  // code that runs during the destruction sees controls without windows.
  std::vector<TWinControl*> stack(fWinControls.begin(), fWinControls.end());
  while (!stack.empty()) {
    TWinControl* c = stack.back();
    stack.pop_back();
    c->fHandle = 0;
    c->fShowing = false;
    stack.insert(stack.end(), c->fWinControls.begin(), c->fWinControls.end());
  }
  fHandle = 0;
  fShowing = false;
  if (wnd && IsWindow(wnd)) DestroyWindow(wnd);
}

void TWinControl::DestroyHandle() {
  if (!fHandle) return;
  ControlState |= csDestroyingHandle;
  // The window holds the current text; saved here, it becomes the caption when CreateParams runs
  // for the next window.
  if (IsWindow(fHandle)) fText = GetWindowText(fHandle);
  DestroyWnd();
  ControlState &= ~csDestroyingHandle;
}

void TWinControl::RecreateWnd() {
  if (!fHandle) return;
  ControlState |= csRecreating;
  DestroyHandle();
  UpdateControlState();
  ControlState &= ~csRecreating;
}

void TWinControl::PlaceInZOrder() {
  if (!fHandle || !Parent()) return;
  // The list runs from bottom to top, so siblings above come after this one. For B in [A, B, C]
  // the search finds C's window, and SetWindowPos puts B right below it; if C has no window, B
  // goes to the top.
  const auto& siblings = Parent()->fWinControls;
  auto it = std::find(siblings.begin(), siblings.end(), this);
  if (it == siblings.end()) return;
  // Below the nearest sibling above that has a window; at the top without one.
  HWND above = 0;
  for (auto up = it + 1; up != siblings.end(); ++up)
    if ((*up)->fHandle) {
      above = (*up)->fHandle;
      break;
    }
  SetWindowPos(fHandle, above ? above : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

intptr_t TWinControl::InitWndProc(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  TWinControl* control = FindControl(wnd);
  // WM_NCCREATE carries the pointer given to CreateWindowEx; from then on the table finds the
  // control. The pointer is accepted only if it is the control this thread is making now. Messages
  // before WM_NCCREATE, or after DetachHandles, go to DefWindowProc.
  if (!control && message == WM_NCCREATE && lParam) {
    const auto* cs = reinterpret_cast<const TCreateStruct*>(lParam);
    control = static_cast<TWinControl*>(cs->CreateParams);
    if (control && control == tCreating) {
      control->fHandle = wnd;
      Register(wnd, control);
    } else {
      control = nullptr;
    }
  }
  if (!control) return DefWindowProc(wnd, message, wParam, lParam);
  TMessage m{message, wParam, lParam, 0};
  control->MainWndProc(m);
  return m.Result;
}

void TWinControl::MainWndProc(TMessage& m) {
  // No error leaves a window procedure: it is the application's to report.
  try {
    if (WindowProc) WindowProc(m);
    else WndProc(m);
  } catch (const std::exception& e) {
    if (Application) Application->HandleException(this, e.what());
  } catch (...) {
    if (Application) Application->HandleException(this, "unknown error");
  }
}

void TWinControl::DefaultHandler(TMessage& m) {
  // Messages from CM_BASE to CM_BASE + 0xFFF belong to the component model, not to the window's
  // default procedure, so they go to TControl.
  if (fHandle && !(m.Msg >= CM_BASE && m.Msg < CM_BASE + 0x1000)) {
    m.Result = CallWindowProc(fDefWndProc ? fDefWndProc : &DefWindowProc, fHandle, m.Msg, m.WParam, m.LParam);
    return;
  }
  TControl::DefaultHandler(m);
}

// ---- showing -----------------------------------------------------------------------------------

bool TWinControl::Showing() const { return fShowing && (!Parent() || Parent()->Showing()); }

void TWinControl::UpdateShowing() {
  const bool show = fVisible && !(ComponentState() & csDestroying) && !IsLoading() &&
                    (Parent() || ShowsWithoutParent());
  if (show) {
    HandleNeeded();
    if (!fHandle) return;
    // Works on a copy, since messages handled by a child may change fWinControls. The children
    // come before this control's own CM_SHOWINGCHANGED.
    for (TWinControl* child : std::vector<TWinControl*>(fWinControls)) child->UpdateShowing();
  }
  // Hiding does not visit the children: their own fShowing stays as it was, and Showing() answers
  // false through the parent.
  if (fHandle && fShowing != show) {
    fShowing = show;
    Perform(CM_SHOWINGCHANGED, 0, 0);
  }
}

void TWinControl::UpdateControlState() {
  // Climbs to the root and gives up at the first parent that does not show, as nothing below it
  // can show. When that parent is shown later, its UpdateShowing comes down to this control.
  TWinControl* top = this;
  while (top->Parent()) {
    top = top->Parent();
    if (!top->Showing()) return;
  }
  // Every parent shows, or this is a window that may show on its own.
  if (top != this || ShowsWithoutParent()) UpdateShowing();
}

void TWinControl::Loaded() {
  TControl::Loaded();
  Realign();
  if (fVisible) UpdateControlState();
}

// ---- text, bounds, painting --------------------------------------------------------------------

std::string TWinControl::Text() const {
  // The window is the authority while it exists, since its text can change without SetText; fText
  // may lag behind.
  if (fHandle && IsWindow(fHandle)) return GetWindowText(fHandle);
  return fText;
}

void TWinControl::SetText(const std::string& text) {
  if (text == Text()) return;
  fText = text;
  if (fHandle) SetWindowText(fHandle, text);
  Perform(CM_TEXTCHANGED, 0, 0);
}

TRect TWinControl::ClientRect() {
  TRect r{0, 0, Width(), Height()};
  if (fHandle) GetClientRect(fHandle, r);
  return r;
}

TPoint TWinControl::ClientOrigin() {
  if (fHandle) {
    TPoint p{0, 0};
    kw::ClientToScreen(fHandle, p);
    return p;
  }
  return TControl::ClientOrigin();
}

bool TWinControl::WindowBoundsInParent(TRect& r) const {
  if (!fHandle || !GetWindowRect(fHandle, r)) return false;
  if (Parent() && Parent()->fHandle) {
    // GetWindowRect answers in screen coordinates. With the parent's client area at (100, 50), a
    // window at (110, 70)-(210, 95) becomes (10, 20)-(110, 45). Without a parent the screen
    // coordinates stay.
    TPoint pts[2] = {{r.Left, r.Top}, {r.Right, r.Bottom}};
    MapWindowPoints(0, Parent()->fHandle, pts, 2);
    r = {pts[0].X, pts[0].Y, pts[1].X, pts[1].Y};
  }
  return true;
}

void TWinControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  if (!CheckNewSize(width, height)) return;
  if (left == Left() && top == Top() && width == Width() && height == Height()) return;
  const int32_t oldWidth = Width(), oldHeight = Height();
  UpdateBoundsRect({left, top, left + width, top + height});
  if (fHandle) {
    // SetWindowPos can send messages that lead to UpdateBoundsFromWindow; the flag makes that
    // return at once, so the resize is handled a single time, below.
    fInSetBounds = true;
    SetWindowPos(fHandle, 0, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    fInSetBounds = false;
    // The window may have been placed elsewhere (snapping, limits).
    TRect actual;
    if (WindowBoundsInParent(actual)) UpdateBoundsRect(actual);
  }
  // A move made by alignment or anchoring leaves the anchor rules as they are; other moves renew
  // them.
  if (!(ControlState & (csAligning | csAnchorMoving))) UpdateAnchorRules();
  if (Width() != oldWidth || Height() != oldHeight) {
    Realign();
    if (!IsLoading()) Resize();
  }
  if (!(ControlState & csAligning)) RequestAlign();
}

void TWinControl::UpdateBoundsFromWindow() {
  if (fInSetBounds) return;
  TRect r;
  if (!WindowBoundsInParent(r) || r == BoundsRect()) return;
  const bool sized = r.Width() != Width() || r.Height() != Height();
  UpdateBoundsRect(r);
  if (!(ControlState & (csAligning | csAnchorMoving))) UpdateAnchorRules();
  if (sized) {
    Realign();
    if (!IsLoading()) Resize();
  }
}

void TWinControl::Invalidate() {
  if (fHandle) InvalidateRect(fHandle, nullptr, !(ControlStyle & csOpaque));
}

void TWinControl::Update() {
  if (fHandle) UpdateWindow(fHandle);
}

void TWinControl::Repaint() {
  Invalidate();
  Update();
}

void TWinControl::PaintWindow(HDC) {}

void TWinControl::PaintControls(HDC dc, TControl* first) {
  auto it = fControls.begin();
  if (first) {
    it = std::find(fControls.begin(), fControls.end(), first);
    if (it == fControls.end()) it = fControls.begin();
  }
  TRect clip;
  const bool any = GetClipBox(dc, clip) != NULLREGION;
  for (; any && it != fControls.end(); ++it) {
    TControl* c = *it;
    if (!c->Visible()) continue;
    const TRect b = c->BoundsRect();
    if (b.Right <= clip.Left || b.Left >= clip.Right || b.Bottom <= clip.Top || b.Top >= clip.Bottom) continue;
    // Each control gets its own origin and clip: one at (10, 20) sized 50 by 30 paints from (0, 0)
    // and is cut off at 50 by 30. RestoreDC undoes both before the next control, whose bounds are
    // again relative to this window.
    const int32_t saved = SaveDC(dc);
    OffsetViewportOrgEx(dc, b.Left, b.Top, nullptr);
    if (IntersectClipRect(dc, 0, 0, b.Width(), b.Height()) != NULLREGION) c->Perform(WM_PAINT, uintptr_t(dc), 0);
    RestoreDC(dc, saved);
  }
}

void TWinControl::PaintHandler(TMessage& m) {
  // A device context in WParam means painting into a surface the sender provides, the way
  // PaintControls paints its controls; BeginPaint and EndPaint are then left out.
  if (m.WParam) {
    PaintWindow(HDC(m.WParam));
    PaintControls(HDC(m.WParam), nullptr);
    return;
  }
  if (!fHandle) return;
  TPaintStruct ps;
  const HDC dc = BeginPaint(fHandle, ps);
  if (!dc) return;
  PaintWindow(dc);
  PaintControls(dc, nullptr);
  EndPaint(fHandle, ps);
}

void TWinControl::ScrollBy(int32_t dx, int32_t dy) {
  // Scrolls the pixels only; without SW_SCROLLCHILDREN the child windows stay where they are and
  // are moved by the loop below.
  if (fHandle) ScrollWindowEx(fHandle, dx, dy, nullptr, nullptr, 0, nullptr, SW_INVALIDATE | SW_ERASE);
  DisableAlign();
  for (TControl* c : fControls) {
    c->ControlState |= csAligning;
    c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
    c->ControlState &= ~csAligning;
  }
  for (TWinControl* c : fWinControls) {
    // The flag keeps SetBounds from renewing the anchor rules and from asking for an alignment for
    // each child.
    c->ControlState |= csAligning;
    c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
    c->ControlState &= ~csAligning;
  }
  EnableAlign();
}

// ---- children ----------------------------------------------------------------------------------

TControl* TWinControl::Controls(int32_t index) const {
  if (index < 0 || index >= ControlCount()) return nullptr;
  // Windowless controls come first: with two of them, index 3 is fWinControls[1].
  if (size_t(index) < fControls.size()) return fControls[size_t(index)];
  return fWinControls[size_t(index) - fControls.size()];
}

bool TWinControl::ContainsControl(const TControl* control) const {
  for (const TControl* c = control; c; c = c->Parent())
    if (c == this) return true;
  return false;
}

// The control is expected to be out of its former parent's lists already; only its fParent is
// overwritten here.
void TWinControl::InsertControl(TControl* control) {
  if (!control || control->fParent == this) return;
  Perform(CM_CONTROLLISTCHANGING, uintptr_t(control), 1);
  auto* windowed = dynamic_cast<TWinControl*>(control);
  if (windowed) {
    fWinControls.push_back(windowed);
    fTabList.push_back(windowed);
  } else {
    fControls.push_back(control);
  }
  control->fParent = this;
  control->UpdateAnchorRules();
  if (!control->IsLoading()) {
    control->Perform(CM_PARENTCOLORCHANGED, 0, 0);
    control->Perform(CM_PARENTFONTCHANGED, 0, 0);
    control->Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
  }
  if (windowed) {
    if (fHandle) windowed->UpdateControlState();
  } else {
    control->Invalidate();
  }
  AlignControl(control);
  Perform(CM_CONTROLCHANGE, uintptr_t(control), 1);
  Perform(CM_CONTROLLISTCHANGE, uintptr_t(control), 1);
}

void TWinControl::RemoveControl(TControl* control) {
  if (!control || control->fParent != this) return;
  Perform(CM_CONTROLCHANGE, uintptr_t(control), 0);
  Perform(CM_CONTROLLISTCHANGING, uintptr_t(control), 0);
  // The cast works only while the control is still a TWinControl, which is why ~TWinControl leaves
  // the parent itself and does not wait for the base destructor.
  auto* windowed = dynamic_cast<TWinControl*>(control);
  if (windowed) {
    if (!(ComponentState() & csDestroying))
      if (TCustomForm* form = GetParentForm(this)) form->DefocusControl(windowed, true);
    // Comes after DefocusControl and while the control still has its parent. DestroyHandle also
    // keeps the text for a window made under a later parent.
    windowed->DestroyHandle();
    fWinControls.erase(std::remove(fWinControls.begin(), fWinControls.end(), windowed), fWinControls.end());
    fTabList.erase(std::remove(fTabList.begin(), fTabList.end(), windowed), fTabList.end());
  } else {
    control->Invalidate();
    fControls.erase(std::remove(fControls.begin(), fControls.end(), control), fControls.end());
  }
  if (GetCaptureControl() == control) SetCaptureControl(nullptr);
  control->fParent = nullptr;
  if (!(ComponentState() & csDestroying)) {
    Realign();
    Perform(CM_CONTROLLISTCHANGE, uintptr_t(control), 0);
  }
}

TControl* TWinControl::ControlAtPos(TPoint p, bool allowDisabled, bool allowWinControls, bool allLevels) {
  // The right and bottom edges are outside, so neighbours that only touch do not both claim a
  // point. A control can also decline it by answering CM_HITTEST with HTNOWHERE.
  auto hit = [&](TControl* c) -> bool {
    if (!c->Visible() || (!c->Enabled() && !allowDisabled)) return false;
    const TRect b = c->BoundsRect();
    if (p.X < b.Left || p.X >= b.Right || p.Y < b.Top || p.Y >= b.Bottom) return false;
    return c->Perform(CM_HITTEST, 0, PointToLParam(p.X - b.Left, p.Y - b.Top)) != HTNOWHERE;
  };
  // Searched from the top down: windowed controls lie in front of windowless ones, and the last in
  // each list is topmost.
  TControl* found = nullptr;
  if (allowWinControls)
    for (auto it = fWinControls.rbegin(); it != fWinControls.rend() && !found; ++it)
      if (hit(*it)) found = *it;
  for (auto it = fControls.rbegin(); it != fControls.rend() && !found; ++it)
    if (hit(*it)) found = *it;
  if (allLevels)
    if (auto* inner = dynamic_cast<TWinControl*>(found)) {
      // The point is made relative to the inner control: (30, 40) in a control at (10, 15) becomes
      // (20, 25). When nothing deeper is hit, the inner control itself is the answer.
      const TPoint q{p.X - inner->Left(), p.Y - inner->Top()};
      if (TControl* deeper = inner->ControlAtPos(q, allowDisabled, allowWinControls, true)) return deeper;
    }
  return found;
}

TControl* TWinControl::FindChildControl(const std::string& name) const {
  for (int32_t i = 0; i < ControlCount(); ++i)
    if (Controls(i)->Name() == name) return Controls(i);
  return nullptr;
}

void TWinControl::NotifyControls(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  for (int32_t i = 0; i < ControlCount(); ++i) Controls(i)->Perform(message, wParam, lParam);
}

void TWinControl::SetZOrder(bool topMost) {
  if (!Parent()) {
    if (fHandle) SetWindowPos(fHandle, topMost ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0,
                              SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return;
  }
  auto& list = Parent()->fWinControls;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  if (topMost) list.push_back(this);
  else list.insert(list.begin(), this);
  if (fHandle)
    SetWindowPos(fHandle, topMost ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TWinControl::MoveNextTo(TWinControl* sibling, bool above) {
  if (!Parent() || !sibling || sibling == this || sibling->Parent() != Parent()) return;
  auto& list = Parent()->fWinControls;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  // Looked up after the erase, which shifts positions. In [A, B, C], moving A above B leaves [B,
  // C], then inserts after B: [B, A, C]. PlaceInZOrder then brings the window into line with the
  // list.
  auto at = std::find(list.begin(), list.end(), sibling);
  list.insert(above ? at + 1 : at, this);
  PlaceInZOrder();
}

}  // namespace kw
