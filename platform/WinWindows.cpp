// Classes, creation and destruction, the tree, window longs and texts.
#include "platform/WinWindows.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/WinInternal.h"
#include "platform/WinMessages.h"
#include "platform/WinRegion.h"

namespace kw {

using namespace win;

namespace {

// Gives the key under which classes are stored, so class names match without regard to case. The
// cast matters: std::tolower is undefined for negative values, which a plain char above 0x7F may
// be. It goes byte by byte, so multi-byte characters are not folded as units.
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The casts to uint16_t cut each half and keep a negative low half from spreading its sign
// upwards: low -1 and high 2 give 0x0002FFFF.
intptr_t MakeLong(int32_t low, int32_t high) {
  return intptr_t(uint32_t(uint16_t(low)) | (uint32_t(uint16_t(high)) << 16));
}

// Call with the state lock held, as the reference points into shared tables. A child's parent must
// still be registered because the lookup is not checked, and message-only windows must be kept out
// by the caller, since they are in no list.
std::vector<HWND>& SiblingsL(TWindow* w) {
  if (w->IsChild()) return FindL(w->Parent)->Children;
  return State().TopLevels;
}

// Lists a window ahead of its own descendants, depth first. DestroyWindow relies on this: reading
// the result backwards gives children before parents.
void AddDescendantsL(const TWindow* w, std::vector<HWND>& out) {
  for (HWND h : w->Children) {
    out.push_back(h);
    if (TWindow* c = FindL(h)) AddDescendantsL(c, out);
  }
}

// Sends WM_DESTROY to a window and then its children, parent first.
void SendDestroy(HWND wnd) {
  CallWindow(wnd, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    // The children are copied after the handler has run and the lock is released before recursing.
    // Handlers run inside these calls and may call functions that take this non-recursive lock or
    // change the list.
    if (TWindow* w = FindL(wnd)) children = w->Children;
  }
  for (HWND c : children) SendDestroy(c);
}

// Sends WM_NCDESTROY to the children first, then the window.
void SendNcDestroy(HWND wnd) {
  std::vector<HWND> children;
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    if (TWindow* w = FindL(wnd)) children = w->Children;
  }
  for (HWND c : children) SendNcDestroy(c);
  CallWindow(wnd, WM_NCDESTROY, 0, 0);
}

// Takes a destroyed window out of every table: queued and sent messages, timers, painting.
void RemoveWindowL(TWindow* w, std::vector<std::function<void()>>& after) {
  // Runs under the lock. Work that must wait until the lock is free is collected in after, which
  // the caller runs later.
  auto& s = State();
  const HWND h = w->Handle;
  ForgetWindowL(w, after);
  if (TThreadQueue* q = FindQueueL(w->ThreadId)) {
    auto gone = [h](const TMsg& m) { return m.Wnd == h; };
    q->Posted.erase(std::remove_if(q->Posted.begin(), q->Posted.end(), gone), q->Posted.end());
    q->Input.erase(std::remove_if(q->Input.begin(), q->Input.end(), gone), q->Input.end());
    q->Timers.erase(std::remove_if(q->Timers.begin(), q->Timers.end(), [h](const TWinTimer& t) { return t.Wnd == h; }),
                    q->Timers.end());
    for (auto it = q->Sent.begin(); it != q->Sent.end();) {
      // A sender may be waiting for this message. It is given the answer 0 and its queue is woken,
      // since the window will not be there to reply.
      if ((*it)->Msg.Wnd == h) {
        (*it)->Result.set_value(0);
        if (TThreadQueue* from = FindQueueL((*it)->FromThread)) from->Ready.notify_all();
        it = q->Sent.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (!w->IsMessageOnly()) {
    auto& list = SiblingsL(w);
    list.erase(std::remove(list.begin(), list.end(), h), list.end());
  }
  // Windows still owned by this one become unowned, so no Owner field keeps the dead handle.
  for (auto& [other, win] : s.Windows)
    if (win->Owner == h) win->Owner = 0;
  DropPaintL(w);
}

}  // namespace

// ---- classes -----------------------------------------------------------------------------------

ATOM RegisterClass(const TWndClass& wc) {
  if (wc.ClassName.empty() || !wc.Proc) return 0;
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  const std::string key = Lower(wc.ClassName);
  auto it = s.Classes.find(key);
  // The same name with the same procedure counts as a duplicate and fails. With another procedure
  // the entry is replaced under its old atom, while existing windows go on using the earlier class
  // record.
  if (it != s.Classes.end() && it->second->Proc == wc.Proc) return 0;
  auto cls = std::make_shared<TWindowClass>();
  cls->Name = wc.ClassName;
  cls->Style = wc.Style;
  cls->Proc = wc.Proc;
  cls->Cursor = wc.Cursor;
  cls->Background = wc.Background;
  cls->Atom = it != s.Classes.end() ? it->second->Atom : s.NextAtom++;
  s.Classes[key] = cls;
  return cls->Atom;
}

bool UnregisterClass(const std::string& className) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  auto it = s.Classes.find(Lower(className));
  if (it == s.Classes.end()) return false;
  // A class in use cannot be removed. The test compares class records, not names.
  for (auto& [h, w] : s.Windows)
    if (w->Class == it->second) return false;
  s.Classes.erase(it);
  return true;
}

bool GetClassInfo(const std::string& className, TWndClass& wc) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  auto it = s.Classes.find(Lower(className));
  if (it == s.Classes.end()) return false;
  wc.Style = it->second->Style;
  wc.Proc = it->second->Proc;
  wc.ClassName = it->second->Name;
  wc.Cursor = it->second->Cursor;
  wc.Background = it->second->Background;
  return true;
}

std::string GetClassName(HWND wnd) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TWindow* w = FindL(wnd);
  return w && w->Class ? w->Class->Name : std::string();
}

// ---- creation and destruction ------------------------------------------------------------------

namespace {
TAppIcon gAppIcon;
}  // namespace

void SetApplicationIcon(TAppIcon icon) {
  // The pixel count must be width times height, with a negative side counted as 0. A 4 x 4 icon
  // with 15 pixels is replaced by an empty one.
  if (icon.Pixels.size() != size_t(std::max(icon.Width, 0)) * size_t(std::max(icon.Height, 0))) icon = TAppIcon();
  gAppIcon = std::move(icon);
}

const TAppIcon& ApplicationIcon() { return gAppIcon; }

// Registers the window under the lock, then releases it and sends WM_NCCREATE, WM_NCCALCSIZE,
// WM_CREATE, WM_SIZE and WM_MOVE, showing the window last. Returns 0 for an unknown class, a child
// without a valid parent, a refusal by a handler, or a window destroyed along the way.
HWND CreateWindowEx(uint32_t exStyle, const std::string& className, const std::string& name, uint32_t style,
                    int32_t x, int32_t y, int32_t width, int32_t height, HWND parent, intptr_t id, void* param) {
  HWND handle;
  TRect rect;
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    auto cls = s.Classes.find(Lower(className));
    if (cls == s.Classes.end()) return 0;
    const bool messageOnly = parent == HWND_MESSAGE;
    const bool child = (style & WS_CHILD) && !messageOnly;
    if (child && !FindL(parent)) return 0;
    auto win = std::make_unique<TWindow>();
    handle = s.NextHandle;
    s.NextHandle += 4;
    win->Handle = handle;
    win->Class = cls->second;
    win->Proc = cls->second->Proc;
    win->Style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    win->ExStyle = exStyle;
    if (messageOnly) {
      win->Parent = HWND_MESSAGE;
    } else if (child) {
      win->Parent = parent;
      win->Id = id;
    } else if (TWindow* owner = FindL(parent)) {
      // Owners are top-level: when the given parent is itself a child, the root above it becomes
      // the owner.
      win->Owner = RootL(owner)->Handle;
    }
    // A default x overrides y too, and a default width overrides the height below, whatever was
    // passed for them.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
      width = 640;
      height = 480;
    }
    rect = {x, y, x + std::max(0, width), y + std::max(0, height)};
    win->Rect = win->Client = win->NormalRect = rect;
    win->Text = name;
    win->ThreadId = CurrentThreadId();
    QueueL(win->ThreadId);
    TWindow* w = win.get();
    s.Windows[handle] = std::move(win);
    if (!messageOnly) {
      auto& list = SiblingsL(w);
      // The front of a sibling list is the top of the stacking order, so a new child starts above
      // its siblings. Other windows are then placed again according to WS_EX_TOPMOST.
      list.insert(list.begin(), handle);
      if (!child) PlaceInZOrderL(w, (exStyle & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_TOP);
      if (w->IsTopLevel()) ResizeSurfaceL(w);
    }
  }
  // Position and size have their defaults resolved by now, but a negative size is not clamped here
  // as it is in rect. The style is the caller's, with the show bits still in it.
  TCreateStruct cs{param, parent, height, width, y, x, style, name, className, exStyle};
  if (!SendMessage(handle, WM_NCCREATE, 0, intptr_t(&cs))) {
    DestroyWindow(handle);
    return 0;
  }
  // Starts as the whole window rectangle; the handler shrinks it in place. Without a change the
  // client area covers the window.
  TRect client = rect;
  SendMessage(handle, WM_NCCALCSIZE, 0, intptr_t(&client));
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    if (TWindow* w = FindL(handle)) w->Client = client;
  }
  if (SendMessage(handle, WM_CREATE, 0, intptr_t(&cs)) == -1) {
    DestroyWindow(handle);
    return 0;
  }
  if ((style & WS_CHILD) && parent != HWND_MESSAGE && !(exStyle & WS_EX_NOPARENTNOTIFY))
    SendMessage(parent, WM_PARENTNOTIFY, MakeLong(WM_CREATE, int32_t(id)), intptr_t(handle));
  SendMessage(handle, WM_SIZE, SIZE_RESTORED, MakeLong(client.Width(), client.Height()));
  SendMessage(handle, WM_MOVE, 0, MakeLong(client.Left, client.Top));
  // The handlers above may have destroyed the window, hence the check. If both show bits are
  // given, maximised wins over minimised.
  if ((style & WS_VISIBLE) && IsWindow(handle) && parent != HWND_MESSAGE)
    ShowWindow(handle, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW);
  return IsWindow(handle) ? handle : 0;
}

// Destroys owned windows first, hides the window, marks its subtree, sends the destruction
// messages and then clears the tables. Fails for an unknown window, one already being destroyed,
// or one of another thread.
bool DestroyWindow(HWND wnd) {
  std::vector<HWND> owned;
  HWND parent = 0;
  intptr_t id = 0;
  bool notify = false;
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    TWindow* w = FindL(wnd);
    if (!w || w->Destroying || w->ThreadId != CurrentThreadId()) return false;
    // Handles are gathered first, because destroying an owned window takes the lock and erases
    // from the table being walked.
    for (auto& [h, other] : s.Windows)
      if (other->Owner == wnd && !other->Destroying) owned.push_back(h);
    parent = w->Parent;
    id = w->Id;
    notify = w->IsChild() && !(w->ExStyle & WS_EX_NOPARENTNOTIFY);
  }
  for (HWND o : owned) DestroyWindow(o);
  if (IsWindowVisible(wnd))
    SetWindowPos(wnd, 0, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  std::vector<HWND> subtree{wnd};
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    // Looked up afresh: the handlers run by the steps above may have destroyed the window
    // meanwhile, and the earlier pointer would dangle.
    TWindow* w = FindL(wnd);
    if (!w) return false;
    AddDescendantsL(w, subtree);
    // The whole subtree is marked before a handler hears of it. A handler that calls DestroyWindow
    // on one of these then gets false, and no window is sent the messages twice.
    for (HWND h : subtree)
      if (TWindow* d = FindL(h)) d->Destroying = true;
  }
  if (notify) SendMessage(parent, WM_PARENTNOTIFY, MakeLong(WM_DESTROY, int32_t(id)), intptr_t(wnd));
  SendDestroy(wnd);
  SendNcDestroy(wnd);
  std::vector<std::function<void()>> after;
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    // Children leave before their parent, so each still finds its sibling list.
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
      if (TWindow* d = FindL(*it)) {
        RemoveWindowL(d, after);
        s.Windows.erase(*it);
      }
    }
  }
  // Run after the lock is released, so these calls may take it themselves.
  for (auto& f : after) f();
  return true;
}

bool IsWindow(HWND wnd) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  return FindL(wnd) != nullptr;
}

// ---- the tree ----------------------------------------------------------------------------------

bool IsChild(HWND parent, HWND wnd) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  // Climbs parent links and ignores owners. A window is not its own child, and the walk ends at
  // the first window that is not a child.
  for (TWindow* w = FindL(wnd); w && w->IsChild(); w = FindL(w->Parent))
    if (w->Parent == parent) return true;
  return false;
}

HWND GetParent(HWND wnd) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TWindow* w = FindL(wnd);
  if (!w) return 0;
  return w->IsChild() ? w->Parent : w->Owner;
}

// Returns the former parent, or 0 both on failure and when the window was top-level before, so 0
// alone does not prove an error.
HWND SetParent(HWND wnd, HWND newParent) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TWindow* w = FindL(wnd);
  TWindow* p = newParent ? FindL(newParent) : nullptr;
  if (!w || w->IsMessageOnly() || (newParent && !p) || newParent == wnd) return 0;
  for (TWindow* a = p; a; a = a->IsChild() ? FindL(a->Parent) : nullptr)
    if (a == w) return 0;  // a window cannot go below itself
  const HWND old = w->IsChild() ? w->Parent : 0;
  // Marks the area for repainting at the old place while the window is still linked there; the
  // same call after the move covers the new place.
  if (w->Style & WS_VISIBLE) InvalidateL(w, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
  auto& oldList = SiblingsL(w);
  oldList.erase(std::remove(oldList.begin(), oldList.end(), wnd), oldList.end());
  w->Parent = p ? newParent : 0;
  if (p) w->Style |= WS_CHILD;
  auto& list = SiblingsL(w);
  list.insert(list.begin(), wnd);
  if (w->IsTopLevel()) {
    PlaceInZOrderL(w, HWND_TOP);
    ResizeSurfaceL(w);
  } else {
    // A drawing surface belongs to top-level windows, so one that has become a child gives its own
    // up.
    w->Surface.reset();
  }
  if (w->Style & WS_VISIBLE) InvalidateL(w, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
  return old;
}

HWND GetAncestor(HWND wnd, uint32_t flags) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TWindow* w = FindL(wnd);
  if (!w) return 0;
  switch (flags) {
    case GA_PARENT: return w->IsChild() ? w->Parent : 0;
    case GA_ROOT: return RootL(w)->Handle;
    case GA_ROOTOWNER: {
      // Climbs to the root, then follows owners until one is 0 or gone. No further climb to a root
      // is needed on the way, because owners are stored as roots.
      TWindow* r = RootL(w);
      while (TWindow* o = FindL(r->Owner)) r = o;
      return r->Handle;
    }
    default: return 0;
  }
}

HWND GetWindow(HWND wnd, uint32_t cmd) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TWindow* w = FindL(wnd);
  if (!w) return 0;
  if (cmd == GW_CHILD) return w->Children.empty() ? 0 : w->Children.front();
  if (cmd == GW_OWNER) return w->Owner;
  if (w->IsMessageOnly()) return 0;
  // The window is in its own sibling list, so the list is not empty and the first and last lookups
  // below have an element to return.
  const auto& list = SiblingsL(w);
  auto it = std::find(list.begin(), list.end(), wnd);
  switch (cmd) {
    case GW_HWNDFIRST: return list.front();
    case GW_HWNDLAST: return list.back();
    case GW_HWNDNEXT: return it + 1 < list.end() ? *(it + 1) : 0;
    case GW_HWNDPREV: return it != list.begin() ? *(it - 1) : 0;
    default: return 0;
  }
}

HWND GetTopWindow(HWND wnd) {
  if (wnd) return GetWindow(wnd, GW_CHILD);
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  return s.TopLevels.empty() ? 0 : s.TopLevels.front();
}

std::vector<HWND> EnumWindows() {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  return s.TopLevels;
}

std::vector<HWND> EnumChildWindows(HWND parent) {
  std::vector<HWND> out;
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  if (TWindow* w = FindL(parent)) AddDescendantsL(w, out);
  return out;
}

HWND FindWindow(const std::string& className, const std::string& name) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  const std::string key = Lower(className);
  // Searches from the top of the stacking order and returns the first match. An empty class or
  // name matches anything; the class ignores case, the text does not. Children and message-only
  // windows are not searched.
  for (HWND h : s.TopLevels) {
    TWindow* w = FindL(h);
    if (!w || w->Destroying) continue;
    if (!className.empty() && (!w->Class || Lower(w->Class->Name) != key)) continue;
    if (!name.empty() && w->Text != name) continue;
    return h;
  }
  return 0;
}

uint32_t GetWindowThreadProcessId(HWND wnd, uint32_t* processId) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  if (processId) *processId = 1;
  TWindow* w = FindL(wnd);
  return w ? w->ThreadId : 0;
}

// ---- window longs and texts --------------------------------------------------------------------

intptr_t GetWindowLongPtr(HWND wnd, int32_t index) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TWindow* w = FindL(wnd);
  if (!w) return 0;
  switch (index) {
    case GWL_STYLE: return intptr_t(w->Style);
    case GWL_EXSTYLE: return intptr_t(w->ExStyle);
    case GWLP_WNDPROC: return reinterpret_cast<intptr_t>(w->Proc);
    case GWLP_USERDATA: return w->UserData;
    case GWLP_ID: return w->Id;
    case GWLP_HWNDPARENT: return intptr_t(w->IsChild() ? w->Parent : w->Owner);
    default: return 0;
  }
}

intptr_t SetWindowLongPtr(HWND wnd, int32_t index, intptr_t value) {
  if (index == GWL_STYLE || index == GWL_EXSTYLE) {
    const intptr_t old = GetWindowLongPtr(wnd, index);
    if (!IsWindow(wnd)) return 0;
    // The record of WM_STYLECHANGING and WM_STYLECHANGED: old and new style.
    uint32_t styles[2] = {uint32_t(old), uint32_t(value)};
    // Sent without the lock so that the handler can call back in. It may also destroy the window,
    // which is why the window is looked up again before the style is stored.
    SendMessage(wnd, WM_STYLECHANGING, uintptr_t(index), intptr_t(styles));
    {
      auto& s = State();
      std::lock_guard<std::mutex> g(s.Lock);
      TWindow* w = FindL(wnd);
      if (!w) return 0;
      (index == GWL_STYLE ? w->Style : w->ExStyle) = styles[1];
      if (w->IsTopLevel()) NotifySurfaceL(w, TRect{});  // the backend reads the new styles
    }
    SendMessage(wnd, WM_STYLECHANGED, uintptr_t(index), intptr_t(styles));
    return old;
  }
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TWindow* w = FindL(wnd);
  if (!w) return 0;
  intptr_t old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<intptr_t>(w->Proc);
      w->Proc = reinterpret_cast<WNDPROC>(value);
      w->Closure.reset();
      break;
    case GWLP_USERDATA:
      old = w->UserData;
      w->UserData = value;
      break;
    case GWLP_ID:
      old = w->Id;
      w->Id = value;
      break;
    case GWLP_HWNDPARENT:
      if (w->IsChild()) return 0;
      old = intptr_t(w->Owner);
      // Stores the root of the given window, as creation does. A value that names no window clears
      // the owner.
      w->Owner = FindL(HWND(value)) ? RootL(FindL(HWND(value)))->Handle : 0;
      break;
    default: return 0;
  }
  return old;
}

std::string GetWindowText(HWND wnd) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TWindow* w = FindL(wnd);
  return w ? w->Text : std::string();
}

bool SetWindowText(HWND wnd, const std::string& text) {
  if (!IsWindow(wnd)) return false;
  // The text is not stored here but left to the handling of WM_SETTEXT, so a window procedure can
  // intercept it. The pointer is good for the length of the call, and an embedded zero byte ends
  // the text for a reader of C strings.
  return SendMessage(wnd, WM_SETTEXT, 0, reinterpret_cast<intptr_t>(text.c_str())) != 0;
}

}  // namespace kw
