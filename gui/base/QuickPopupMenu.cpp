/*
 * Runs popup menus without the system's menu tracking. PopupAt opens the first window and enters
 * RunLoop, which takes the thread's messages and hands keys to HandleKey and mouse input to
 * HandleMouse; both end in highlighting, in ActivateItem or in closing windows. The open windows
 * stand in fWindows from the root menu up to the deepest submenu, and once that list is empty
 * EndWithLastWindow stops the loop. gOpenMenu names the one menu being shown, so that the hooks,
 * the gesture callback, the controller commands and the wheel can reach it. Handlers may free the
 * menu while it is open, so PopupAt keeps a flag on its stack that the destructor clears.
 */
#include "gui/base/QuickPopupMenu.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "core/VistaUtil.h"
#include "gui/base/DIB.h"
#include "gui/base/DragThumbForm.h"
#include "gui/base/FileDropSource.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickMenuProp.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/QuickScroller.h"
#include "gui/base/QuickTimer.h"
#include "gui/base/WinTools.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Screen.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinWindows.h"

namespace kw {

int32_t LayeredAnimMode = 0;
TQuickMenuProp* DefaultQuickMenuProp = nullptr;
TQuickPopupMenuWindow* CurrentMenuWindow = nullptr;
int32_t MenuSubmenuDelay = 300;
int32_t MenuFlashTime = 1152;
TRect ScreenEdgeMargins{1, 1, 1, 12};

// 2 stands for desktop composition switched on, 1 for a system without the composition query, 0
// for no layered effects. UpdateAlphas grades the opacity of stacked windows only above 0.
void UpdateLayeredAnimMode() {
  if (FancyAnimationsLevel <= 0) LayeredAnimMode = 0;
  else if (HasDwmCompositionQuery()) LayeredAnimMode = IsDwmCompositionEnabled() ? 2 : 0;
  else LayeredAnimMode = 1;
}

namespace {

// Stands in X for "no point"; Y is not looked at then.
constexpr int32_t kNoMousePoint = 2147483647;

// Set by PopupAt before the first window opens and cleared when PopupAt ends or the menu is
// destroyed, so for a moment it can name a menu whose windows are all closed already.
TQuickPopupMenu* gOpenMenu = nullptr;
TControl* gMenuBar = nullptr;
HWND gMenuBarWnd = 0;
// The window active when the menu popped up; ActivateItem makes it active again after opening a
// submenu.
HWND gActiveBeforeMenu = 0;
HHOOK gMenuCallHook = 0, gMenuMouseHook = 0;
TPoint gMenuLastMouse{kNoMousePoint, 0};
TPoint gMenuDragPoint{kNoMousePoint, 0};

// Takes null and answers false for it, so callers can pass a lookup's result unchecked. Separators
// count as not selectable even when enabled.
bool MenuItemSelectable(TMenuItem* item) {
  return item && item->Visible() && item->Enabled() && ItemSeparatorKind(item) == 0;
}

// Items that are not toolkit items, and null, answer 0 and so behave as if no flag were set.
uint16_t MenuFlagsOf(TMenuItem* item) {
  auto* q = dynamic_cast<TQuickMenuItem*>(item);
  return q ? q->Flags : 0;
}

bool MenuHasVisibleChild(TMenuItem* item) {
  for (int32_t i = 0; i < item->Count(); ++i)
    if (item->Items(i)->Visible()) return true;
  return false;
}

// The handles are zeroed so that a second call unhooks nothing.
void RemoveMenuHooks() {
  if (gMenuCallHook) UnhookWindowsHookEx(gMenuCallHook);
  if (gMenuMouseHook) UnhookWindowsHookEx(gMenuMouseHook);
  gMenuCallHook = gMenuMouseHook = 0;
}

// WM_ACTIVATEAPP is sent, not posted, so PeekMessage never returns it to RunLoop; the hook is how
// the menu learns of the switch between programs.
intptr_t MenuCallWndHook(int32_t code, uintptr_t wParam, intptr_t lParam) {
  if (code == HC_ACTION && gOpenMenu) {
    const auto* cwp = reinterpret_cast<const TCWPStruct*>(lParam);
    if (cwp->Message == WM_ACTIVATEAPP) CloseOpenQuickPopup();
  }
  return CallNextHookEx(gMenuCallHook, code, wParam, lParam);
}

// RunLoop closes on the same three messages, but only when it takes them itself; the hook also
// sees them when another message loop does.
intptr_t MenuMouseHook(int32_t code, uintptr_t wParam, intptr_t lParam) {
  if (code == HC_ACTION && gOpenMenu &&
      (wParam == WM_NCLBUTTONDOWN || wParam == WM_NCRBUTTONDOWN || wParam == WM_NCMBUTTONDOWN))
    CloseOpenQuickPopup();
  return CallNextHookEx(gMenuMouseHook, code, wParam, lParam);
}

// Right and bottom are outside the rectangle, so two windows that touch never both claim a pixel.
bool MenuPointInRect(const TRect& r, TPoint p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

bool IsMenuButtonPress(uint32_t m) {
  return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN;
}
bool IsMenuRelease(uint32_t m) {
  return m == WM_LBUTTONUP || m == WM_RBUTTONUP;
}
bool IsMenuDoubleClick(uint32_t m) {
  return m == WM_LBUTTONDBLCLK || m == WM_RBUTTONDBLCLK;
}

// Touch and pen input come as mouse messages marked in their extra information.
uint32_t MenuInputSourceFlags() {
  const uintptr_t extra = GetMessageExtraInfo();
  // Without the signature the input came from a real mouse, which is reported as 0.
  if ((extra & SIGNATURE_MASK) != MI_WP_SIGNATURE) return 0;
  return (extra & 0x80) ? kActivateTouch : kActivatePen;
}

// Asked as a gesture starts: a menu that takes clicks anywhere outside closes then, so the
// gesture goes ahead.
bool GetOpenMenuForGestures(TOpenPopupMenu& out) {
  if (!gOpenMenu || gOpenMenu->Windows().empty()) return false;
  // The handle is read before the close below, which empties the window list.
  out.Window = gOpenMenu->Windows().front()->Handle();
  out.ClosedByClick = CloseQuickPopupIfAnyOutside();
  return true;
}

}  // namespace

// ---- globals ------------------------------------------------------------------------------------

TQuickPopupMenu* GetOpenQuickPopup() { return gOpenMenu; }
bool IsQuickPopupOpen() { return gOpenMenu != nullptr; }

// Closing the first window takes its submenus along. The answer is true whenever a menu was open,
// even if its windows had gone already; gOpenMenu itself stays set until PopupAt unwinds.
bool CloseOpenQuickPopup() {
  if (!gOpenMenu) return false;
  TQuickPopupMenu* menu = gOpenMenu;
  if (!menu->Windows().empty()) menu->CloseWindow(nullptr);
  return true;
}

bool CloseQuickPopupIfAnyOutside() {
  if (!gOpenMenu || !(gOpenMenu->Options & poClickAnyOutside)) return false;
  return CloseOpenQuickPopup();
}

// A windowless bar is represented by its parent's window. That window gets the arrow keys the menu
// has no use for and the mouse moves over it; null ends this.
void SetPopupMenuBar(TControl* control) {
  gMenuBar = control;
  gMenuBarWnd = 0;
  if (!control) return;
  if (auto* w = dynamic_cast<TWinControl*>(control)) gMenuBarWnd = w->Handle();
  else if (control->Parent()) gMenuBarWnd = control->Parent()->Handle();
}

// The virtual key codes of digits and letters equal their upper-case characters, so they pass
// unchanged; the numeric pad is shifted down, VK_NUMPAD0 + 7 giving '7'. 0 means the key cannot be
// an accelerator.
char32_t KeyToAccelChar(uint32_t key) {
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return char32_t(key);
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9) return char32_t('0' + (key - VK_NUMPAD0));
  return 0;
}

// Turns a command into a key press for HandleKey. 1 means the command belongs to the menu, even
// when its value yields no key; 0 means no menu is running or the command is unknown.
int32_t QuickPopupControllerCommand(int32_t command, int32_t value) {
  if (!gOpenMenu || !gOpenMenu->Running()) return 0;
  uint32_t key = 0;
  switch (command) {
    case 0:
    case 1:
    case 3:
    case 7:
      // These four go by sign: -1 moves up, 1 moves down, 0 does nothing. The commands below act
      // only from 1 upwards.
      if (value != 0) key = value >= 1 ? VK_DOWN : VK_UP;
      break;
    case 10: key = value >= 1 ? VK_RETURN : 0; break;
    case 11: key = value >= 1 ? VK_ESCAPE : 0; break;
    case 13:
    case 40: key = value >= 1 ? VK_UP : 0; break;
    case 14:
    case 41: key = value >= 1 ? VK_DOWN : 0; break;
    case 42: key = value >= 1 ? VK_LEFT : 0; break;
    case 43: key = value >= 1 ? VK_RIGHT : 0; break;
    default: return 0;
  }
  if (key) {
    TMsg m(0, WM_KEYDOWN, key, 0);
    gOpenMenu->HandleKey(m);
  }
  return 1;
}

// Moves the selection by one item however large steps is, through the same path as the arrow keys,
// then brings the mouse pointer along. If the pointer stayed behind, the next mouse move would
// highlight the item under it and undo the step.
void MenuWheelStep(TQuickPopupMenuWindow* window, int32_t steps) {
  if (!gOpenMenu || !window) return;
  TMsg m(0, WM_KEYDOWN, steps < 1 ? VK_UP : VK_DOWN, 0);
  gOpenMenu->HandleKey(m);
  TMenuItem* h = window->Highlighted();
  if (!h) return;
  const TRect r = window->ItemScreenRect(h);
  TPoint p;
  GetCursorPos(p);
  // The pointer keeps its column while it is inside the item; otherwise it goes to three quarters
  // of the width, for an item from 100 to 300 to X = 250.
  if (p.X < r.Left + 4 || p.X > r.Right - 5) p.X = r.Left + r.Width() * 3 / 4;
  p.Y = (r.Top + r.Bottom) / 2;
  // Logical and physical pixels are the same here.
  SetCursorPos(p.X, p.Y);
}

void InitQuickPopupMenus() {
  InitQuickMenuProp();
  ScreenEdgeMargins = {1, 1, 1, 12};
  UpdateLayeredAnimMode();
  GetOpenPopupMenu = GetOpenMenuForGestures;
}

void DisplayChangedForQuickPopups() {
  UpdateLayeredAnimMode();
  if (DefaultQuickMenuProp) DefaultQuickMenuProp->SetDefaults();
}

void DoneQuickPopupMenus() {
  // The callback is taken back only while it is still the one installed here, so one set later by
  // other code stays.
  if (GetOpenPopupMenu == GetOpenMenuForGestures) GetOpenPopupMenu = nullptr;
  DoneQuickMenuProp();
}

// ---- the menu -----------------------------------------------------------------------------------

TQuickPopupMenu::TQuickPopupMenu(TComponent* owner) : TPopupMenu(owner) {}

// fDestroying is set first because closing the windows one by one moves the hot window down the
// list and would have UpdateAlphas set new opacities on the way.
TQuickPopupMenu::~TQuickPopupMenu() {
  fDestroying = true;
  if (!fWindows.empty()) CloseWindow(nullptr);
  if (gOpenMenu == this) gOpenMenu = nullptr;
  // Freed from inside its own loop: PopupAt can no longer free the timer or clear the state.
  if (fLoopAlive) {
    *fLoopAlive = false;
    StopDelay();
    delete fDelayTimer;
    fDelayTimer = nullptr;
  }
}

// StartItemDrag leaves fDragging set after the menu has closed; it is cleared here, before the
// inherited popup handling runs.
void TQuickPopupMenu::DoPopup(TObject* sender) {
  fDragging = false;
  TPopupMenu::DoPopup(sender);
}

void TQuickPopupMenu::Popup(int32_t x, int32_t y) { PopupAt(x, y, nullptr, nullptr); }

// Does nothing for a menu that is not a toolkit menu. With the option on, a starting gesture
// closes the menu, and an outside click is passed on even to the control the menu belongs to.
void TQuickPopupMenu::SetClickAnyOutside(TPopupMenu* menu, bool on) {
  auto* q = dynamic_cast<TQuickPopupMenu*>(menu);
  if (!q) return;
  if (on) q->Options |= poClickAnyOutside;
  else q->Options &= ~poClickAnyOutside;
}

// Returns only when the menu has closed again. With an item it shows that item's children, which
// may belong to another menu: that menu then gets this one's PopupComponent and runs its own popup
// handling first. Without an item it shows the menu's own items. A disabled item opens nothing.
void TQuickPopupMenu::PopupAt(int32_t x, int32_t y, TMenuItem* item, TComponent* component) {
  CloseOpenQuickPopup();
  if (!fWindows.empty()) return;
  if (component) PopupComponent = component;
  PopupPoint = {x, y};
  fIgnoreRelease = false;
  if (item) {
    if (!item->Enabled()) return;
    fRootItem = item;
    if (auto* own = dynamic_cast<TQuickPopupMenu*>(item->GetParentMenu())) {
      own->PopupComponent = PopupComponent;
      own->DoPopup(own);
    }
    if (OnSelectItem) OnSelectItem(this, item);
  } else {
    fRootItem = Items();
    DoPopup(this);
  }
  fDelayTimer = new TQuickTimer(nullptr);
  fDelayTimer->OnTimer = MakeEvent<&TQuickPopupMenu::DelayTimerFired>(this);
  fPendingItem = nullptr;
  gActiveBeforeMenu = GetActiveWindow();
  if (Screen) kw::SetCursor(Screen->Cursors(crArrow));
  gMenuLastMouse = {kNoMousePoint, 0};
  gOpenMenu = this;
  // Lives on the stack because the menu object may be gone when OpenWindow or RunLoop returns; the
  // destructor reaches it through fLoopAlive.
  bool alive = true;
  fLoopAlive = &alive;
  // An item without visible children opens no window; the loop is skipped and only the cleanup
  // below runs.
  if (OpenWindow(fRootItem, x, 0, y) && alive) {
    // If something holds the mouse capture, it is moved to the first window, since the old holder
    // would go on receiving the mouse messages.
    if (!gMenuBar && GetCapture() && !fWindows.empty()) SetCapture(fWindows.front()->Handle());
    // 0 means no button has gone down in the menu yet, so letting go of the opening click outside
    // the menu does not close it.
    fButtonState = 0;
    ClearDragPoint();
    gMenuCallHook = SetWindowsHookEx(WH_CALLWNDPROC, MenuCallWndHook, 0, 0);
    gMenuMouseHook = SetWindowsHookEx(WH_MOUSE, MenuMouseHook, 0, 0);
    // RunLoop answers false when the menu was freed; no member may be touched then.
    if (RunLoop()) StopDelay();
  }
  if (!alive) {
    // The owner freed the menu while it was open; its destructor closed the windows.
    if (Screen) kw::SetCursor(Screen->Cursors(crDefault));
    return;
  }
  fLoopAlive = nullptr;
  delete fDelayTimer;
  fDelayTimer = nullptr;
  fRootItem = nullptr;
  if (gOpenMenu == this) gOpenMenu = nullptr;
  if (Screen) kw::SetCursor(Screen->Cursors(crDefault));
}

// Answers null when the item has nothing visible to show or when a handler closed the new window
// while it was being set up. A submenu takes its look from the window below it, a first window
// from DefaultQuickMenuProp.
TQuickPopupMenuWindow* TQuickPopupMenu::OpenWindow(TMenuItem* item, int32_t x, int32_t level, int32_t y) {
  // Clicking comes before the test for visible children, so a handler can fill or change the
  // submenu as it opens. The menu's own root is left out, as DoPopup has announced it.
  if (item != Items()) item->Click();
  if (!MenuHasVisibleChild(item)) return nullptr;
  const TQuickMenuProp& source = level > 0 && !fWindows.empty() ? fWindows.back()->Props() : *DefaultQuickMenuProp;
  auto* w = new TQuickPopupMenuWindow(this, item, level, source);
  // The window is listed before any handler runs, so that a close from inside one finds it; the
  // search after Layout notices that.
  fWindows.push_back(w);
  // Colour, layout and opacity are read only after this event.
  if (OnOpenWindow) OnOpenWindow(this, w);
  w->SetColor(TColor(w->Props().BackColor));
  w->Layout(x, y, item == fRootItem ? int32_t(Alignment) : 0);
  if (std::find(fWindows.begin(), fWindows.end(), w) == fWindows.end()) return nullptr;  // closed meanwhile
  const int32_t alpha = w->Props().Alpha;
  w->SetAlphaBlendValue(uint8_t(std::clamp(alpha, 0, 255)));
  w->SetAlphaBlend(alpha < 255);
  w->RegisterAnimation();
  UpdateAlphas();
  w->ShowNoActivate();
  GetCursorPos(fOpenPoint);
  // A menu opened by a button still held down must not take that button's release for a choice.
  // The right button's release is ignored wherever the pointer is, the left one's only when the
  // window appeared under the pointer, inside its border. HandleMouse lifts this once the pointer
  // has moved away.
  if (!fIgnoreRelease) {
    if (GetKeyState(VK_RBUTTON) < 0) {
      fIgnoreRelease = true;
    } else if (GetKeyState(VK_LBUTTON) < 0) {
      const int32_t bw = w->Props().BorderWidth;
      const TRect b{w->Left() + bw, w->Top() + bw, w->Left() + w->Width() - bw, w->Top() + w->Height() - bw};
      fIgnoreRelease = MenuPointInRect(b, fOpenPoint);
    }
  }
  // The window below remembers which item its submenu came from: ActivateItem then does not open
  // it twice, and SetHotWindow can highlight that item again.
  if (level > 0 && fWindows.size() >= 2) fWindows[fWindows.size() - 2]->SetLeadsTo(item);
  return w;
}

// Answers false when the menu was freed while the loop ran, and the caller must then leave its
// members alone.
bool TQuickPopupMenu::RunLoop() {
  // Any handler below may free the menu (its owner closing): the flag on PopupAt's stack tells.
  bool* const alive = fLoopAlive;
  fRunning = true;
  try {
    // The flag is read first, because fRunning is a member and may no longer exist.
    while (*alive && fRunning) {
      TMsg msg;
      if (!PeekMessage(msg, 0, 0, 0, PM_REMOVE)) {
        bool done = true;
        if (Application && Application->OnIdle) Application->OnIdle(this, done);
        // OnIdle may have freed or closed the menu, so both conditions are tested again; waiting
        // regardless would block until some later message arrived. If OnIdle clears done, the loop
        // asks again without waiting.
        if (done && *alive && fRunning) WaitMessage();
        continue;
      }
      bool handled = false;
      if (Application && Application->OnMessage) Application->OnMessage(msg, handled);
      if (handled) continue;
      const uint32_t m = msg.Message;
      if (m == WM_CLOSE || m == WM_QUIT || m == WM_NCLBUTTONDOWN || m == WM_NCRBUTTONDOWN || m == WM_NCMBUTTONDOWN) {
        CloseAll();
        // WM_QUIT is posted again so that the message loop outside this one ends too. The other
        // messages still go to their window after the menu has closed.
        if (m == WM_QUIT) PostQuitMessage(int32_t(msg.WParam));
        else DispatchMessage(msg);
      } else if (m == WM_KEYDOWN && msg.WParam == VK_F1) {
        // F1 with Shift, Ctrl or Alt held is swallowed.
        if (GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0) HelpForTop();
      } else if (m >= WM_KEYFIRST && m <= WM_KEYLAST) {
        // Key messages are not dispatched, so the focused control sees none of them while the menu
        // is open.
        HandleKey(msg);
      } else if (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) {
        HandleMouse(msg);
      } else {
        TranslateMessage(msg);
        DispatchMessage(msg);
      }
    }
  } catch (...) {
    // The handler that threw may have freed the menu as well, so members are touched only while
    // the flag holds.
    if (*alive) {
      fRunning = false;
      if (!fWindows.empty()) CloseAll();
    }
    throw;
  }
  if (!*alive) return false;
  if (!fWindows.empty()) CloseAll();
  fRunning = false;
  return true;
}

// Climbs from the highlighted item through its parents to the first help context that is not 0, so
// an item without one shows its submenu's help.
void TQuickPopupMenu::HelpForTop() {
  TQuickPopupMenuWindow* top = TopWindow();
  int32_t context = 0;
  for (TMenuItem* it = top ? top->Highlighted() : nullptr; it && !context; it = it->Parent()) context = it->HelpContext;
  if (Application && context) Application->HelpContext(context);
}

// Closing the next window is enough, as CloseWindow takes all later ones with it. A window that is
// last or not listed changes nothing.
void TQuickPopupMenu::CloseWindowsAbove(TQuickPopupMenuWindow* window) {
  auto it = std::find(fWindows.begin(), fWindows.end(), window);
  if (it == fWindows.end() || it + 1 == fWindows.end()) return;
  CloseWindow(*(it + 1));
}

// Null stands for the first window and so for the whole menu. A window that has left the list, as
// FlashItem arranges, is only released. Otherwise the later windows close first, from the end:
// closing A in [A, B, C] raises OnCloseWindow for A, C and B, then removes C, B and A in that
// order as each one's turn finishes.
void TQuickPopupMenu::CloseWindow(TQuickPopupMenuWindow* window) {
  if (!window) {
    if (fWindows.empty()) return;
    window = fWindows.front();
  }
  auto it = std::find(fWindows.begin(), fWindows.end(), window);
  if (it == fWindows.end()) {
    window->Release();
    return;
  }
  if (OnCloseWindow) OnCloseWindow(this, window);
  while (fWindows.back() != window) CloseWindow(fWindows.back());
  fWindows.pop_back();
  // With its submenu gone, the window below leads nowhere, so the same item can open it again.
  if (!fWindows.empty()) fWindows.back()->SetLeadsTo(nullptr);
  if (window->ScrollBar() && window->ScrollBar()->HandleAllocated() && GetCapture() == window->ScrollBar()->Handle())
    ReleaseCapture();
  if (window == fHotWindow) {
    fHotWindow = nullptr;
    if (!fWindows.empty()) SetHotWindow(fWindows.back());
  }
  // A delay waiting for an item of this window must not fire once the window is gone.
  if (fPendingItem && window->ShownItem() == fPendingItem->Parent()) StopDelay();
  window->DetachMenu();
  window->Hide();
  window->Release();
  // The window is looked at once more after Release, so this relies on Release not freeing it at
  // once.
  if (fWindows.empty()) EndWithLastWindow(window);
}

// The common end of a menu, reached from CloseWindow or FlashItem when the list runs empty.
// RunLoop stops the next time it tests fRunning.
void TQuickPopupMenu::EndWithLastWindow(TQuickPopupMenuWindow* last) {
  if (OnSelectItem) OnSelectItem(this, nullptr);
  if (gMenuBar || (last->HandleAllocated() && GetCapture() == last->Handle())) ReleaseCapture();
  StopDelay();
  RemoveMenuHooks();
  fRunning = false;
}

// A window shows the children of one item, so the item's parent identifies it. Null, or an item no
// open window shows, answers null.
TQuickPopupMenuWindow* TQuickPopupMenu::WindowOf(TMenuItem* item) const {
  for (TQuickPopupMenuWindow* w : fWindows)
    if (item && w->ShownItem() == item->Parent()) return w;
  return nullptr;
}

bool TQuickPopupMenu::IsMenuWindow(HWND wnd) const {
  // HandleAllocated is asked first, because reading Handle could create a window just for the
  // comparison.
  for (TQuickPopupMenuWindow* w : fWindows)
    if (w->HandleAllocated() && (w->Handle() == wnd || IsChild(w->Handle(), wnd))) return true;
  return false;
}

// Searches from the deepest submenu down, so where windows overlap the submenu wins over its
// parent.
TQuickPopupMenuWindow* TQuickPopupMenu::WindowAtScreen(TPoint p) const {
  for (auto it = fWindows.rbegin(); it != fWindows.rend(); ++it) {
    TQuickPopupMenuWindow* w = *it;
    if (MenuPointInRect(TRect{w->Left(), w->Top(), w->Left() + w->Width(), w->Top() + w->Height()}, p)) return w;
  }
  return nullptr;
}

void TQuickPopupMenu::ClearDragPoint() { gMenuDragPoint = {kNoMousePoint, 0}; }

// Called for moves after a press on a draggable item. Up to 8 pixels either way is still a click:
// from a press at (100, 100), (108, 92) does nothing and (109, 100) starts the drag. The press
// point is cleared before the item is checked, so one press gets one attempt.
void TQuickPopupMenu::StartItemDrag(TQuickPopupMenuWindow* window, TPoint screen) {
  if (std::abs(screen.X - gMenuDragPoint.X) <= 8 && std::abs(screen.Y - gMenuDragPoint.Y) <= 8) return;
  ClearDragPoint();
  TQuickPopupMenuWindow* top = TopWindow();
  TMenuItem* h = top ? top->Highlighted() : nullptr;
  (void)window;
  if (!h || !(MenuFlagsOf(h) & qmfDraggable) || !MenuItemSelectable(h)) return;
  TPoint corner;
  // The picture is taken before ActivateItem, which may close the window showing the item.
  fDragImage = top->RenderItemImage(h, corner);
  fDragHotspot = {screen.X - corner.X + 1, screen.Y - corner.Y + 1};
  fDragging = true;
  ActivateItem(h, false, 0);
}

// The source only borrows the image: its pointer is cleared before the image is freed. An
// exception counts as no drop, which also lets the two global drag settings be put back.
int32_t TQuickPopupMenu::ExecuteDrag(TFileDropSource& source) {
  source.Image = fDragImage.get();
  source.Hotspot = fDragHotspot;
  // The program's own drag images keep their size and stay hidden while the file drag runs.
  DragThumbFitMode = 2;
  DragThumbNoShow = true;
  int32_t result = kDropEffectNone;
  try {
    result = source.Execute();
  } catch (...) {
    result = kDropEffectNone;
  }
  DragThumbFitMode = 0;
  DragThumbNoShow = false;
  source.Image = nullptr;
  fDragImage.reset();
  return result;
}

// ---- the delay timer ----------------------------------------------------------------------------

void TQuickPopupMenu::StartDelay(TMenuItem* item) {
  if (!fDelayTimer) return;
  fPendingItem = item;
  const int32_t interval = item->Count() > 0 ? MenuSubmenuDelay : MenuSubmenuDelay * 3 / 2;
  if (fDelayTimer->Interval() != interval) {
    fDelayTimer->SetEnabled(false);
    fDelayTimer->SetInterval(interval);
  }
  fDelayTimer->SetEnabled(true);
}

void TQuickPopupMenu::StopDelay() {
  if (fDelayTimer) fDelayTimer->SetEnabled(false);
  fPendingItem = nullptr;
}

void TQuickPopupMenu::DelayTimerFired(TObject*) {
  // Copied first, since StopDelay clears it.
  TMenuItem* item = fPendingItem;
  StopDelay();
  if (!item) return;
  // Resting on an item with children opens its submenu; resting on one without closes the submenus
  // still open above its window.
  if (item->Count() > 0) ActivateItem(item, true, 0);
  else if (TQuickPopupMenuWindow* w = WindowOf(item)) CloseWindowsAbove(w);
}

// ---- hot window and opacity ---------------------------------------------------------------------

void TQuickPopupMenu::SetHotWindow(TQuickPopupMenuWindow* window) {
  if (window == fHotWindow) return;
  fHotWindow = window;
  if (fPendingItem && WindowOf(fPendingItem) != window) StopDelay();
  for (TQuickPopupMenuWindow* w : fWindows) {
    if (w == window || !window || w->Level() >= window->Level()) break;
    if (w->LeadsTo() && w->LeadsTo() != w->Highlighted()) w->SetHighlight(w->LeadsTo(), false, false);
  }
  UpdateAlphas();
}

// Walks from the deepest window to the root. Down to and including the hot window each has its own
// opacity; each one below it is a step fainter than the window above, but never under one step.
// With Alpha 255, AlphaStep 40 and the deepest of three windows hot, the targets are 255, 215 and
// 175.
void TQuickPopupMenu::UpdateAlphas() {
  if (fDestroying) return;
  bool passedHot = false;
  int32_t a = 255;
  for (auto it = fWindows.rbegin(); it != fWindows.rend(); ++it) {
    TQuickPopupMenuWindow* w = *it;
    const TQuickMenuProp& p = w->Props();
    int32_t target = p.Alpha;
    if (passedHot && (Options & poMultiAlphaBlend) && LayeredAnimMode > 0) target = std::max(a - p.AlphaStep, p.AlphaStep);
    a = target;
    if (w == fHotWindow) passedHot = true;
    w->SetAlphaTarget(target);
  }
}

// ---- keys ---------------------------------------------------------------------------------------

void TQuickPopupMenu::HandleKey(const TMsg& msg) {
  StopDelay();
  if (msg.Message == WM_SYSKEYUP && msg.WParam == VK_MENU) {
    CloseAll();
    return;
  }
  if (msg.Message != WM_KEYDOWN && msg.Message != WM_SYSKEYDOWN) return;
  TQuickPopupMenuWindow* top = TopWindow();
  if (!top) return;
  TMenuItem* h = top->Highlighted();
  const uint32_t key = uint32_t(msg.WParam);
  switch (key) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END: StepSelection(top, key); return;
    case VK_LEFT:
      // In a one-column submenu, or one with nothing highlighted, Left goes back one level. In the
      // first window it changes column or, failing that, goes to the menu bar.
      if ((h && h->Parent() != fRootItem && top->ColumnCount() == 1) || (!h && top->Level() > 0)) CloseWindow(top);
      else MoveColumn(top, -1, msg);
      return;
    case VK_RIGHT:
      // Right prefers to open the highlighted submenu and otherwise acts as Left does, in the
      // other direction.
      if (h && h->Count() > 0 && MenuItemSelectable(h)) ActivateItem(h, true, 0);
      else if ((h && h->Parent() != fRootItem && top->ColumnCount() == 1) || (!h && top->Level() > 0)) CloseWindow(top);
      else MoveColumn(top, 1, msg);
      return;
    case VK_RETURN:
      if (h && !(MenuFlagsOf(h) & qmfNoClick)) ActivateItem(h, true, 0);
      return;
    case VK_ESCAPE:
    // VK_F1 + 2 is F3. Only the deepest window closes, so each press goes back one level.
    case VK_F1 + 2: CloseWindow(top); return;
    default:
      if (const char32_t c = KeyToAccelChar(key)) SearchAccelerator(top, c);
      return;
  }
}

void TQuickPopupMenu::StepSelection(TQuickPopupMenuWindow* top, uint32_t key) {
  TMenuItem* shown = top->ShownItem();
  const int32_t n = shown->Count();
  if (n == 0) return;
  const int32_t dir = (key == VK_DOWN || key == VK_NEXT || key == VK_HOME) ? 1 : -1;
  TMenuItem* h = top->Highlighted();
  // Home, End and a missing highlight start just outside the list, so the first step lands on an
  // end: with 5 items, Home goes from -1 to 0 and End from 0 to 4.
  int32_t index = (h && key != VK_HOME && key != VK_END) ? h->MenuIndex() : (dir > 0 ? -1 : 0);
  const int32_t steps = (key == VK_PRIOR || key == VK_NEXT) ? 8 : 1;
  // A page key is eight single steps, each skipping what cannot be selected and wrapping round at
  // the ends.
  for (int32_t s = 0; s < steps; ++s) {
    int32_t guard = 0;
    do {
      // n is added because % keeps the sign of a negative number in C++: (0 - 1) % 5 is -1, which
      // becomes 4.
      index = ((index + dir) % n + n) % n;
    } while (!MenuItemSelectable(shown->Items(index)) && ++guard < n);
  }
  TMenuItem* item = shown->Items(index);
  // If nothing is selectable, guard ends the search after n tries on an arbitrary item, so the
  // item is tested again.
  if (MenuItemSelectable(item)) top->SetHighlight(item, true, true);
}

// Without a neighbouring column the original key message goes to the menu bar's window, if there
// is one. Nothing of the menu is used after that call.
void TQuickPopupMenu::MoveColumn(TQuickPopupMenuWindow* top, int32_t direction, const TMsg& msg) {
  if (TMenuItem* next = top->FindItemInAdjacentColumn(top->Highlighted(), direction)) {
    top->SetHighlight(next, true, true);
  } else if (gMenuBarWnd) {
    SendMessage(gMenuBarWnd, msg.Message, msg.WParam, msg.LParam);
  }
}

// The first pass looks for marked accelerators; only if it finds none does the second compare the
// first letter of captions without one. The search starts behind the highlighted item and wraps,
// so pressing a shared key again moves on: with matches at 1 and 4 of 5 items and 1 highlighted,
// it picks 4, next time 1. A single match is activated at once, several are only highlighted.
void TQuickPopupMenu::SearchAccelerator(TQuickPopupMenuWindow* top, char32_t c) {
  TMenuItem* shown = top->ShownItem();
  const int32_t n = shown->Count();
  if (n == 0) return;
  TMenuItem* h = top->Highlighted();
  const int32_t start = h ? h->MenuIndex() + 1 : 0;
  std::vector<TMenuItem*> matches;
  for (int32_t pass = 1; pass <= 2 && matches.empty(); ++pass) {
    for (int32_t k = 0; k < n; ++k) {
      TMenuItem* it = shown->Items((start + k) % n);
      if (!it->Enabled()) continue;
      const char32_t accel = CaptionAccelerator(it->Caption());
      if (pass == 1) {
        if (it->Visible() && !(MenuFlagsOf(it) & qmfNormalCaption) && accel == c) matches.push_back(it);
      } else if (!accel && !it->Caption().empty() &&
                 char32_t(std::toupper(static_cast<unsigned char>(it->Caption()[0]))) == c) {
        matches.push_back(it);
      }
    }
  }
  if (matches.empty()) return;
  TMenuItem* match = matches.front();
  top->SetHighlight(match, true, true);
  if (matches.size() == 1 || match == h) ActivateItem(match, true, 0);
}

// ---- activation ---------------------------------------------------------------------------------

void TQuickPopupMenu::FlashItem(TMenuItem* item) {
  TQuickPopupMenuWindow* w = WindowOf(item);
  if (FancyAnimationsLevel <= 0 || !w || !w->StartFlash(item, fDragging)) return;
  // The flash is on its own now: it leaves the window list.
  fWindows.erase(std::find(fWindows.begin(), fWindows.end(), w));
  if (fHotWindow == w) fHotWindow = nullptr;
  if (GetCapture() == w->Handle()) ReleaseCapture();
  if (fWindows.empty()) EndWithLastWindow(w);
}

// Posted, not sent, so ActivateItem can finish closing the menu before the command's handler runs.
void TQuickPopupMenu::PostItemCommand(TMenuItem* item) {
  PostMessage(PopupListWindow(), WM_COMMAND, item->Command(), 0);
}

// An item without children posts its command; one with children opens its submenu, or on a double
// click runs its default child. The second parameter is unused.
void TQuickPopupMenu::ActivateItem(TMenuItem* item, bool, uint32_t flags) {
  if (!MenuItemSelectable(item)) return;
  TQuickPopupMenuWindow* w = WindowOf(item);
  if (item->Count() == 0) {
    // Only a qmfNoClose item activated by the right button, touch or pen keeps the menu open.
    const bool closes =
        !((MenuFlagsOf(item) & qmfNoClose) && (flags & (kActivateRight | kActivateTouch | kActivatePen)));
    if (!(flags & kActivateDouble)) {
      if (closes) FlashItem(item);
      PostItemCommand(item);
      if (closes) CloseAll();
      else if (w && w->HandleAllocated()) w->InvalidateForm();
    } else if (!closes) {
      CloseAll();
    }
    return;
  }
  if (flags & kActivateDouble) {
    for (int32_t i = 0; i < item->Count(); ++i) {
      TMenuItem* child = item->Items(i);
      // The first default child decides: if it cannot be selected, nothing happens and the submenu
      // is not opened either. Without any default child the submenu opens as usual.
      if (!child->Default()) continue;
      if (MenuItemSelectable(child)) {
        FlashItem(child);
        PostItemCommand(child);
        CloseAll();
      }
      return;
    }
  }
  // The submenu is already open.
  if (!w || w->LeadsTo() == item) return;
  // The list holds a single chain of windows, so a sibling's submenu has to go before this one is
  // added.
  CloseWindowsAbove(w);
  w->StartArrowPulse(item);
  const TRect r = w->ItemScreenRect(item);
  const TQuickMenuProp& p = w->Props();
  // The submenu starts to the right of the item and is raised by its border and top margin: an
  // item at 200 with border 1 and margin 3 gives 196.
  OpenWindow(item, r.Right + p.Margins.Right, w->Level() + 1, r.Top - p.BorderWidth - p.Margins.Top);
  if (!fWindows.empty()) DropPendingMouseMove(0);
  // The window may have been destroyed since the menu opened, hence the IsWindow test.
  if (gActiveBeforeMenu && IsWindow(gActiveBeforeMenu)) SetActiveWindow(gActiveBeforeMenu);
}

// ---- mouse --------------------------------------------------------------------------------------

void TQuickPopupMenu::HandleMouse(TMsg& msg) {
  const uint32_t m = msg.Message;
  for (TQuickPopupMenuWindow* w : fWindows) {
    if (w->HandleAllocated() && msg.Wnd != w->Handle() && IsChild(w->Handle(), msg.Wnd)) {
      DispatchMessage(msg);
      return;
    }
  }
  if (IsMenuRelease(m)) {
    ReleaseCapture();
    if (fIgnoreRelease) {
      fIgnoreRelease = false;
      return;
    }
  }
  TPoint screen;
  if (m == WM_MOUSEWHEEL || m == WM_MOUSEHWHEEL) {
    // Wheel messages carry screen coordinates, the others those of their window. The casts to
    // int16_t keep the sign for monitors left of or above the main one: 0xFFF6 is -10.
    screen = {int16_t(msg.LParam & 0xFFFF), int16_t((msg.LParam >> 16) & 0xFFFF)};
  } else {
    screen = {int16_t(msg.LParam & 0xFFFF), int16_t((msg.LParam >> 16) & 0xFFFF)};
    ClientToScreen(msg.Wnd, screen);
  }
  TQuickPopupMenuWindow* w = WindowAtScreen(screen);
  // The sideways scroll bar (a control of the window) takes its own mouse input.
  for (TControl* c = GetCaptureControl(); c; c = c->Parent()) {
    if (!w || c != w->ScrollBar()) continue;
    DispatchMessage(msg);
    return;
  }
  if (w && w->ScrollBar()->Visible() && m != WM_MOUSEWHEEL && m != WM_MOUSEHWHEEL) {
    TPoint c = screen;
    ScreenToClient(w->Handle(), c);
    const TRect bar = w->ScrollBar()->BoundsRect();
    if (c.X >= bar.Left && c.X < bar.Right && c.Y >= bar.Top && c.Y < bar.Bottom) {
      DispatchMessage(msg);
      return;
    }
  }
  const uint32_t source = MenuInputSourceFlags();
  if (m == WM_MOUSEMOVE) {
    if (std::abs(screen.X - fOpenPoint.X) > 16 || std::abs(screen.Y - fOpenPoint.Y) > 16) fIgnoreRelease = false;
    // Windows also sends mouse moves when the pointer has not moved; without this comparison they
    // would override a selection made by key.
    if (w && (screen.X != gMenuLastMouse.X || screen.Y != gMenuLastMouse.Y)) {
      // While a drag may be starting, the hot window stays as it is.
      if (gMenuDragPoint.X == kNoMousePoint) SetHotWindow(w);
      TPoint c = screen;
      ScreenToClient(w->Handle(), c);
      TMenuItem* item = w->ItemAt(c.X, c.Y);
      // A menu tracked by the held right button: a move onto an item arms its release there.
      if (item && TrackButton == TTrackButton::tbRightButton && GetKeyState(VK_RBUTTON) < 0 &&
          (screen.X != fOpenPoint.X || screen.Y != fOpenPoint.Y))
        fIgnoreRelease = false;
      if (item && item != w->Highlighted()) {
        w->SetHighlight(item, false, false);
        // An item with a submenu starts the delay afresh. Among plain items only the target
        // changes and the running time goes on, so crossing many of them does not put off closing
        // an open submenu. A plain item after a submenu item replaces the pending opening, and
        // with nothing pending the delay starts only if a submenu is open to be closed.
        if (item->Count() > 0) {
          StopDelay();
          StartDelay(item);
        } else if (fPendingItem && fPendingItem->Count() == 0) {
          fPendingItem = item;
        } else if (fPendingItem) {
          StopDelay();
          StartDelay(item);
        } else if (w->LeadsTo()) {
          StartDelay(item);
        }
      }
    }
    if (gMenuDragPoint.X != kNoMousePoint) StartItemDrag(w, screen);
    if (!w && gMenuBarWnd && msg.Wnd == gMenuBarWnd) DispatchMessage(msg);
    gMenuLastMouse = screen;
    return;
  }
  if (IsMenuButtonPress(m)) {
    if (!w) {
      // Closing comes first, as PassClickOn does nothing while the menu is running.
      CloseAll();
      PassClickOn(msg, screen);
      return;
    }
    if (w->ScrollBar()) w->ScrollBar()->StopSmoothScroll(false);
    fButtonState = m == WM_LBUTTONDOWN ? 1 : 2;
    if (m == WM_LBUTTONDOWN) {
      TPoint c = screen;
      ScreenToClient(w->Handle(), c);
      if (TMenuItem* item = w->ItemAt(c.X, c.Y); item && (MenuFlagsOf(item) & qmfDraggable)) gMenuDragPoint = screen;
    }
    return;
  }
  if (m == WM_MBUTTONDOWN || m == WM_XBUTTONDOWN) {
    if (!w) {
      CloseAll();
      PassClickOn(msg, screen);
    }
    return;
  }
  if (m == WM_MOUSEWHEEL) {
    TQuickPopupMenuWindow* top = TopWindow();
    if ((Options & poScrollOnMouseWheel) && top) {
      // The high word is the signed wheel turn, 120 for a notch. One notch away from the user
      // gives -1 and moves up, one towards the user gives 1 and moves down.
      if (top->ScrollBar()->Visible()) top->ScrollBar()->WheelBy(0, int16_t((msg.WParam >> 16) & 0xFFFF));
      else MenuWheelStep(top, -int16_t((msg.WParam >> 16) & 0xFFFF) / 120);
    }
    return;
  }
  if (IsMenuRelease(m) || IsMenuDoubleClick(m)) {
    ClearDragPoint();
    if (w) {
      TPoint c = screen;
      ScreenToClient(w->Handle(), c);
      TMenuItem* item = w->ItemAt(c.X, c.Y);
      if (item && !(MenuFlagsOf(item) & qmfNoClick)) {
        uint32_t flags = source;
        if (IsMenuDoubleClick(m)) flags |= kActivateDouble;
        if (m == WM_RBUTTONUP || m == WM_RBUTTONDBLCLK) flags |= kActivateRight;
        ActivateItem(item, false, flags);
      }
    } else if (fButtonState != 0 || IsMenuDoubleClick(m)) {
      StopDelay();
      CloseAll();
      PassClickOn(msg, screen);
    }
  }
}

// Repeats a click that closed the menu for the window beneath, unless poEatClicks is set. It must
// run after the close, so that WindowFromPoint no longer finds a menu window.
void TQuickPopupMenu::PassClickOn(const TMsg& msg, TPoint screen) {
  if (fRunning || (Options & poEatClicks)) return;
  HWND target = WindowFromPoint(screen);
  if (!target) return;
  if (PopupComponent && !(Options & poClickAnyOutside)) {
    if (auto* own = dynamic_cast<TControl*>(PopupComponent)) {
      TControl* under = FindDragTarget(screen, true);
      if (!under) under = FindControl(target);
      // A click on the control the menu belongs to is dropped, so clicking the button that opened
      // the menu closes it without opening it again.
      if (under == own) return;
    }
  }
  uintptr_t wParam = msg.WParam;
  const uint32_t source = MenuInputSourceFlags();
  // A posted message does not take the extra information along, so the source is marked in wParam:
  // 0x4000 for touch, 0x8000 for pen.
  if (source & kActivateTouch) wParam += 0x4000;
  else if (source & kActivatePen) wParam += 0x8000;
  TPoint c = screen;
  ScreenToClient(target, c);
  // Each coordinate is cut to 16 bits before packing, or a negative X would spill into Y: (-1, 5)
  // becomes 0x0005FFFF.
  const intptr_t lParam = intptr_t(uint32_t(uint16_t(c.X)) | (uint32_t(uint16_t(c.Y)) << 16));
  // The move goes first, so the target knows where the pointer is before the button message
  // arrives.
  PostMessage(target, WM_MOUSEMOVE, 0, lParam);
  PostMessage(target, msg.Message, wParam, lParam);
}

}  // namespace kw
